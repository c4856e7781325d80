// The comment helpers and `noqa` suppressions on any UTF-8 text: the comment body is a part of
// the comment, the tests on it end, and the suppressions read from a file's comments name
// lines of that file.
#include <algorithm>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "fuzz_support.hpp"
#include "lint/comments.hpp"
#include "lint/suppression.hpp"
#include "python/tokenizer.hpp"

namespace {

bool is_within(std::string_view part, std::string_view whole) {
  return part.empty() ||
         (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

void check_comment(std::string_view comment) {
  const std::string_view body = tw::comment_body(comment);
  if (!is_within(body, comment)) tw::fuzz::fail("comment body outside its comment");
  tw::is_directive(body);
  tw::is_ticketed_todo(body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view source = tw::fuzz::as_text(data, size);
  if (!tw::is_valid_utf8(source)) return -1;

  // The helpers take any one line, as a comment token's text is.
  const std::string_view first_line = source.substr(0, source.find_first_of("\r\n"));
  check_comment(first_line);

  tw::is_generated(source, "module.py");
  auto tokens = tw::py::tokenize(source);
  if (!tokens) return 0;
  for (const tw::py::Token& token : *tokens) {
    if (token.kind() != tw::py::TokenKind::Comment) continue;
    check_comment(source.substr(token.start(), token.end() - token.start()));
  }

  const tw::Suppressions suppressions = tw::Suppressions::parse(source, *tokens);
  if (suppressions.empty()) return 0;
  // Whichever line ends count (LF only, or CR and CR LF too), no file has more lines than this.
  const size_t most_lines =
      1 + std::count(source.begin(), source.end(), '\n') + std::count(source.begin(), source.end(), '\r');
  for (const tw::Suppression& entry : suppressions.entries()) {
    if (entry.line == 0 || entry.line > most_lines) {
      tw::fuzz::fail("suppression on line " + std::to_string(entry.line) + " of a file of at most " +
                     std::to_string(most_lines) + " line(s)");
    }
  }
  // A finding at every token start, under codes a suppression may or may not name.
  for (const tw::py::Token& token : *tokens) {
    for (const char* code : {"TWK010", "TWK999"}) {
      tw::Diagnostic finding{
          .code = code, .message = "m", .fix = std::nullopt, .range = {token.start(), token.end()}};
      suppressions.suppresses(finding);
    }
  }
  return 0;
}
