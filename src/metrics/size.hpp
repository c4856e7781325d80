// Size figures: line counts of a file, statement counts, top-level code and exits.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "metrics/syntax.hpp"
#include "python/ast.hpp"
#include "python/token.hpp"

namespace tw::metrics {

struct LineCounts {
  uint64_t loc = 0;
  uint64_t comment_lines = 0;  // comment tokens
  uint64_t nloc = 0;           // lines touched by a token other than a comment or a blank line
};

// Counts the lines of a file fed its tokens in source order.
class LineCounter {
 public:
  explicit LineCounter(const LineTable& lines);

  void add(const py::Token& token) {
    py::TokenKind kind = token.kind();
    if (kind == py::TokenKind::Comment) {
      ++counts_.comment_lines;
      return;
    }
    // Most tokens share a line with the one before them: one that ends by `settled_end_`
    // adds nothing.
    if (token.end() <= settled_end_ || kind == py::TokenKind::NonLogicalNewline) return;
    add_code(token);
  }

  const LineCounts& counts() const { return counts_; }

 private:
  // Adds the lines a code token reaches beyond the settled ones.
  void add_code(const py::Token& token);

  const std::vector<uint32_t>& feeds_;
  LineCounts counts_;
  size_t line_ = 0;             // the line of the last token start looked up
  size_t counted_through_ = 0;  // lines [0, counted_through_) are settled
  uint32_t settled_end_ = 0;    // one past the line feed closing the last settled line
};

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
