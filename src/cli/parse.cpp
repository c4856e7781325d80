/*
 * Reads a Python source file, parses it, and writes its syntax tree followed by each token's kind
 * and start..end offsets to standard output. A read or parse failure comes back as an error naming
 * the file, with the position for a syntax error.
 */
#include "base/io.hpp"
#include "cli/commands.hpp"
#include "cli/syntax_error.hpp"
#include "python/dump.hpp"
#include "python/python.hpp"
#include "python/source_encoding.hpp"

namespace tw::cli {

Expected<void> run_parse(const std::string& file) {
  Expected<py::SourceText> text = py::read_source_file(file);
  if (!text) return std::move(text).error().context("reading " + file);
  const std::string* source = &text->text;
  auto module = py::parse_module(*source);
  if (!module) {
    return Error(module.error().message)
        .context("parsing " + file + ":" + syntax_error_position(*source, module.error()));
  }

  // Written as it is rendered: the dump of a large file is many times its size.
  tw::out("=== AST ===\n");
  py::dump_module(module->body(), [](std::string_view text) { tw::out(text); });
  std::string out = "\n\n=== TOKENS ===\n";
  for (const py::Token& token : module->tokens()) {
    out += py::token_kind_name(token.kind());
    out += ' ';
    out += std::to_string(token.start());
    out += "..";
    out += std::to_string(token.end());
    out += '\n';
    // Tokens are written in batches of about 64 KiB, so the buffer stays bounded however many
    // tokens the file has.
    if (out.size() >= 64 * 1024) {
      tw::out(out);
      out.clear();
    }
  }
  tw::out(out);
  return {};
}

}  // namespace tw::cli
