// Cyclomatic and cognitive complexity and block nesting of one function.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "diagnostics/diagnostic.hpp"
#include "python/ast.hpp"
#include "python/token.hpp"

namespace tw::metrics {

// The cyclomatic complexity of each definition of `ranges` (every function of a file, in
// source pre-order, so each is followed by those nested in it): 1 plus the decision keywords
// (`if`, `elif`, `for`, `while`, `except`, `and`, `or`, `case`) lying inside its range and
// outside the ranges nested in it. Lexical: comprehensions, conditional expressions,
// decorators, defaults and annotations count. Fed the file's tokens in source order, so one
// pass over them serves every function (and the line counts beside).
class CyclomaticCounter {
 public:
  explicit CyclomaticCounter(std::span<const TextRange> ranges);

  void add(const py::Token& token) {
    switch (token.kind()) {
      case py::TokenKind::If:
      case py::TokenKind::Elif:
      case py::TokenKind::For:
      case py::TokenKind::While:
      case py::TokenKind::Except:
      case py::TokenKind::And:
      case py::TokenKind::Or:
      case py::TokenKind::Case:
        count(token);
        return;
      default:
        return;
    }
  }

  // Per definition of `ranges`, in order.
  const std::vector<uint64_t>& complexities() const { return complexity_; }
  // The start of every decision keyword of the file, in order.
  const std::vector<uint32_t>& keyword_starts() const { return keyword_starts_; }

 private:
  // A keyword counts for the innermost definition holding it whole. Definitions nest, so one
  // that ends before a keyword ends can hold no later token either.
  void count(const py::Token& keyword);

  std::span<const TextRange> ranges_;
  std::vector<uint64_t> complexity_;
  std::vector<uint32_t> keyword_starts_;
  std::vector<size_t> open_;  // the definitions holding the last keyword, innermost last
  size_t next_ = 0;           // the first definition not yet reached
};

// The figures of a function's body that come from walking its statements.
struct BodyFigures {
  // Statements of the body and its nested blocks; a nested definition counts as one.
  uint64_t ncss = 0;
  // Structural increments growing with nesting, plus boolean-operator sequences, conditional
  // expressions and comprehension filters. Nested definitions are measured on their own.
  uint64_t cognitive = 0;
  // Deepest block nesting; the body's own statements are at depth 0. `match` case bodies and
  // nested definitions are not entered.
  uint64_t max_nesting = 0;
};

// One walk over the body gives all three. `keywords` holds the start of every decision
// keyword of the file (CyclomaticCounter::keyword_starts): an expression without one adds
// nothing to the cognitive complexity and is not walked.
BodyFigures body_figures(py::StmtList body, std::span<const uint32_t> keywords);

}  // namespace tw::metrics
