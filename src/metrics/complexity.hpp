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
// decorators, defaults and annotations count. One pass over the tokens for the whole file.
std::vector<uint64_t> cyclomatic_complexities(std::span<const py::Token> tokens,
                                              std::span<const TextRange> ranges);

// Cognitive complexity of a function's body: structural increments growing with nesting,
// plus boolean-operator sequences, conditional expressions and comprehension filters.
// Nested definitions are measured on their own.
uint64_t cognitive_complexity(py::StmtList body);

// Deepest block nesting of a body; its own statements are at depth 0. `match` case bodies and
// nested definitions are not entered.
uint64_t max_nesting(py::StmtList body);

}  // namespace tw::metrics
