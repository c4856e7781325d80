// Cyclomatic and cognitive complexity and block nesting of one function.
#pragma once

#include <cstdint>
#include <span>

#include "diagnostics/diagnostic.hpp"
#include "python/ast.hpp"
#include "python/token.hpp"

namespace tw::metrics {

// 1 plus the decision keywords (`if`, `elif`, `for`, `while`, `except`, `and`, `or`, `case`)
// among the tokens lying inside `range` and outside every range of `nested` (the functions
// defined inside it, sorted by start). Lexical: comprehensions, conditional expressions,
// decorators, defaults and annotations count.
uint64_t cyclomatic_complexity(std::span<const py::Token> tokens, TextRange range,
                               std::span<const TextRange> nested);

// Cognitive complexity of a function's body: structural increments growing with nesting,
// plus boolean-operator sequences, conditional expressions and comprehension filters.
// Nested definitions are measured on their own.
uint64_t cognitive_complexity(py::StmtList body);

// Deepest block nesting of a body; its own statements are at depth 0. `match` case bodies and
// nested definitions are not entered.
uint64_t max_nesting(py::StmtList body);

}  // namespace tw::metrics
