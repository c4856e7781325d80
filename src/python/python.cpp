#include "python/python.hpp"

#include "python/parser.hpp"
#include "python/tokenizer.hpp"

namespace tw::py {

Expected<ParsedModule, PythonError> parse_module(std::string_view source) {
  auto tokens = tokenize(source);
  if (!tokens) return std::move(tokens).error();
  Arena arena;
  auto body = parse_tokens(source, *tokens, arena);
  if (!body) return std::move(body).error();
  return ParsedModule(source, std::move(tokens).value(), std::move(arena), *body);
}

}  // namespace tw::py
