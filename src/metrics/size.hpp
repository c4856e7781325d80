// Size figures: line counts of a file, statement counts, top-level code and exits.
#pragma once

#include <cstdint>
#include <span>

#include "metrics/syntax.hpp"
#include "python/ast.hpp"
#include "python/token.hpp"

namespace tw::metrics {

struct LineCounts {
  uint64_t loc = 0;
  uint64_t comment_lines = 0;  // comment tokens
  uint64_t nloc = 0;           // lines touched by a token other than a comment or a blank line
};

LineCounts line_counts(const LineTable& lines, std::span<const py::Token> tokens);

// A statement and the statements of its nested blocks; a nested definition counts as one.
uint64_t statement_count(const py::Stmt& stmt);

// The statements of a function's body (its `ncss`).
uint64_t ncss(py::StmtList body);

// Statements of the module run at import time outside any definition, leaving out imports,
// definitions, the docstring, the `__main__` guard and assignments of constants.
uint64_t top_level_statements(py::StmtList module);

// `return` and `raise` statements and `yield` expressions of a body, outside nested
// definitions and lambdas.
uint64_t exits(py::StmtList body);

}  // namespace tw::metrics
