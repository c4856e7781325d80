// Internal to metrics/: syntax helpers shared by the families of figures.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "python/ast.hpp"
#include "python/collect.hpp"

namespace tw::metrics {

// Line feeds of a text, for line counts and line numbers without rescanning it.
class LineTable {
 public:
  explicit LineTable(std::string_view text);

  // Lines of the whole text: its line feeds, plus one when text follows the last.
  uint64_t total_lines() const { return lines_in(0, size_); }
  // Lines of text[start, end) as a line iterator yields them (the end clamped to the text):
  // split at line feeds, no empty piece after a final line feed. 0 for an empty slice.
  uint64_t lines_in(uint32_t start, uint32_t end) const;
  // Line feeds before `offset` (clamped), i.e. the 0-based line of the offset.
  uint64_t line_of(uint32_t offset) const;
  const std::vector<uint32_t>& newlines() const { return newlines_; }

 private:
  std::vector<uint32_t> newlines_;
  uint32_t size_;
};

// The name a reference ends in: a name's own, an attribute's, a subscripted value's; empty
// for anything else (a call, a literal).
std::string_view terminal_name(const py::Expr& expr);

// The string literal that opens a body as its docstring, if any (f-strings and bytes do not
// qualify).
const py::StringLiteral* docstring_of(py::StmtList body);

// Every statement of `body` and of the blocks nested in it, definitions' bodies included,
// in source pre-order. Statement nesting is bounded by the indentation limit.
template <class F>
void for_each_statement(py::StmtList body, F&& f) {
  for (const py::Stmt* stmt : body) {
    f(*stmt);
    py::for_each_child_block(*stmt, [&f](py::StmtList block) { for_each_statement(block, f); });
  }
}

}  // namespace tw::metrics
