/*
 * Answers line questions about a source text by binary search over its line feed offsets, computed
 * once, and extracts small syntax facts used across the metrics: the name a reference ends in and
 * the docstring opening a body.
 */
#include "metrics/syntax.hpp"

#include <algorithm>

#include "base/line_index.hpp"

namespace tw::metrics {

LineTable::LineTable(std::string_view text) : size_(static_cast<uint32_t>(text.size())) {
  // The shared scan finds the offsets just after each line feed; the feeds are one before.
  append_line_starts(text, newlines_);
  for (uint32_t& offset : newlines_) --offset;
}

uint64_t LineTable::lines_in(uint32_t start, uint32_t end) const {
  end = std::min(end, size_);
  if (start >= end) return 0;
  auto first = std::lower_bound(newlines_.begin(), newlines_.end(), start);
  auto last = std::lower_bound(first, newlines_.end(), end);
  auto feeds = static_cast<uint64_t>(last - first);
  if (feeds == 0) return 1;
  // Example with "ab\ncd" (feed at 2): lines_in(0, 5) finds one feed with text after it and
  // returns 2, while lines_in(0, 3) finds the same feed with nothing after it and returns 1.
  bool text_after_last_feed = *(last - 1) + 1 < end;
  return feeds + (text_after_last_feed ? 1 : 0);
}

uint64_t LineTable::line_of(uint32_t offset) const {
  offset = std::min(offset, size_);
  return static_cast<uint64_t>(std::lower_bound(newlines_.begin(), newlines_.end(), offset) -
                               newlines_.begin());
}

std::string_view terminal_name(const py::Expr& expr) {
  const py::Expr* at = &expr;
  // Subscripts chain (`a[0][1]`), so this is a loop rather than a recursion.
  while (const auto* subscript = at->as<py::Subscript>()) at = subscript->value;
  if (const auto* name = at->as<py::Name>()) return name->id;
  if (const auto* attribute = at->as<py::Attribute>()) return attribute->attr.text;
  return {};
}

const py::StringLiteral* docstring_of(py::StmtList body) {
  if (body.empty()) return nullptr;
  const auto* expr_stmt = body.front()->as<py::ExprStmt>();
  return expr_stmt ? expr_stmt->value->as<py::StringLiteral>() : nullptr;
}

}  // namespace tw::metrics
