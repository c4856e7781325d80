#include "base/io.hpp"
#include "cli/commands.hpp"
#include "python/dump.hpp"
#include "python/python.hpp"

namespace tw::cli {

Expected<void> run_parse(const std::string& file) {
  Expected<std::string> source = read_text_file(file);
  if (!source) return std::move(source).error().context("reading " + file);
  auto module = py::parse_module(*source);
  if (!module) return Error(module.error().display()).context("parsing " + file);

  std::string out = "=== AST ===\n";
  out += py::dump_module(module->body());
  out += "\n\n=== TOKENS ===\n";
  for (const py::Token& token : module->tokens()) {
    out += py::token_kind_name(token.kind);
    out += ' ';
    out += std::to_string(token.start);
    out += "..";
    out += std::to_string(token.end);
    out += '\n';
  }
  tw::out(out);
  return {};
}

}  // namespace tw::cli
