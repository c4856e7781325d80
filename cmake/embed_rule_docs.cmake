# Turns docs/rules/TWKnnn.md into a C++ source that holds each text as a string literal, so the
# binary carries the rule documentation without reading files at run time.
#   cmake -DDOCS_DIR=<docs/rules> -DOUTPUT=<file.cpp> -P embed_rule_docs.cmake
# A file's one trailing line break is dropped: a rule's text ends with its example's closing
# fence. Every byte is written as a \x escape, so any text (quotes, backslashes, UTF-8) embeds
# unchanged; each escape is followed by another escape or the closing quote, never by a
# character that could extend it.
if(NOT DOCS_DIR OR NOT OUTPUT)
  message(FATAL_ERROR "embed_rule_docs.cmake needs DOCS_DIR and OUTPUT")
endif()

file(GLOB docs RELATIVE ${DOCS_DIR} ${DOCS_DIR}/*.md)
list(SORT docs)

set(entries "")
foreach(doc ${docs})
  string(REGEX REPLACE "\\.md$" "" code ${doc})
  if(NOT code MATCHES "^TWK[0-9][0-9][0-9]$")
    message(FATAL_ERROR "${DOCS_DIR}/${doc}: a rule document is named after its code, TWKnnn.md")
  endif()
  file(READ ${DOCS_DIR}/${doc} hex HEX)
  string(REGEX REPLACE "0a$" "" hex "${hex}")
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # Lines of 32 bytes keep the generated file readable in a debugger.
  string(REGEX REPLACE "(................................................................)"
         "\\1\"\n     \"" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" literal "${hex}")
  string(APPEND entries "    {\"${code}\",\n     std::string_view(\"${literal}\", ${size})},\n")
endforeach()

set(content "// Generated from docs/rules/*.md by cmake/embed_rule_docs.cmake; do not edit.
#include \"lint/rule_docs.hpp\"

namespace tw {

namespace {
constexpr EmbeddedRuleDoc kDocs[] = {
${entries}};
}  // namespace

std::span<const EmbeddedRuleDoc> embedded_rule_docs() {
  return kDocs;
}

}  // namespace tw
")

# Rewritten only when it changes, so an unrelated reconfigure does not rebuild the library.
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE ${OUTPUT} "${content}")
