/*
 * Tokenizes the source, then parses the tokens into a statement list; a tokenizer or parser error
 * is returned as is, and success moves the tokens, arena and statements into the module.
 */
#include "python/python.hpp"

#include "python/parser.hpp"
#include "python/tokenizer.hpp"

namespace tw::py {

Expected<ParsedModule, PythonError> parse_module(std::string_view source) {
  auto tokens = tokenize(source);
  if (!tokens) return std::move(tokens).error();
  Arena arena;
  std::vector<Stmt*> body;
  if (auto error = parse_tokens(source, *tokens, arena, body)) return std::move(*error);
  return ParsedModule(source, std::move(tokens).value(), std::move(arena), std::move(body));
}

}  // namespace tw::py
