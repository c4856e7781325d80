// The Python front end's entry point: a source text parsed into a syntax tree and its tokens.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error.hpp"
#include "python/arena.hpp"
#include "python/ast.hpp"
#include "python/collect.hpp"
#include "python/python_error.hpp"
#include "python/token.hpp"

namespace tw::py {

// One parsed file. Movable; owns the tree's arena and the tokens, and refers to the source
// text, which must outlive it (as must every string_view taken from its nodes).
class ParsedModule {
 public:
  ParsedModule(ParsedModule&&) noexcept = default;
  ParsedModule& operator=(ParsedModule&&) noexcept = default;

  std::string_view source() const { return source_; }
  // The top-level statements in source order.
  StmtList body() const { return body_; }
  // Every token, ending with EndOfFile; soft keywords that act as keywords are re-labelled
  // Match, Case and Type.
  const std::vector<Token>& tokens() const { return tokens_; }

 private:
  friend Expected<ParsedModule, PythonError> parse_module(std::string_view source);
  ParsedModule(std::string_view source, std::vector<Token> tokens, Arena arena,
               std::vector<Stmt*> body)
      : source_(source), tokens_(std::move(tokens)), arena_(std::move(arena)),
        body_(std::move(body)) {}

  std::string_view source_;
  std::vector<Token> tokens_;
  Arena arena_;
  // Its own vector, not an arena copy: the list of a huge module is not held twice.
  std::vector<Stmt*> body_;
};

// Tokenizes and parses a whole module (file input) with the newest grammar. Any syntax error
// gives a PythonError and no tree.
Expected<ParsedModule, PythonError> parse_module(std::string_view source);

// The module refers to its source text, so parsing a temporary string would leave every
// string_view in the tree dangling: refused at compile time.
template <class S>
requires std::is_same_v<S, std::string> Expected<ParsedModule, PythonError> parse_module(S&& source)
= delete;

}  // namespace tw::py
