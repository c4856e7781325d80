/*
 * Sorts the `except` clauses of one `try` statement into bare, broad and swallowing handlers and
 * adds them to counts the caller keeps across every `try` it visits. One helper judges a handler's
 * type expression and the other judges its body.
 */
#include "metrics/exceptions.hpp"

#include <algorithm>

#include "metrics/syntax.hpp"

namespace tw::metrics {

namespace {

// A tuple of types is broad when any of its members is, checked recursively; any other expression
// is judged only by its terminal name.
bool is_broad_type(const py::Expr& type) {
  if (const auto* tuple = type.as<py::Tuple>()) {
    return std::ranges::any_of(tuple->elts, [](const py::Expr* elt) { return is_broad_type(*elt); });
  }
  std::string_view name = terminal_name(type);
  return name == "Exception" || name == "BaseException";
}

bool swallows(py::StmtList body) {
  // A handler with two or more statements never counts as swallowing, even when all of them are
  // `pass`.
  if (body.size() != 1) return false;
  const py::Stmt& only = *body.front();
  if (only.is<py::Pass>() || only.is<py::Continue>()) return true;
  const auto* expr_stmt = only.as<py::ExprStmt>();
  return expr_stmt && expr_stmt->value->is<py::EllipsisLiteral>();
}

}  // namespace

void add_handlers(const py::Try& stmt, HandlerCounts& counts) {
  for (const py::ExceptHandler& handler : stmt.handlers) {
    ++counts.handlers;
    if (!handler.type) {
      ++counts.bare;
    } else if (is_broad_type(*handler.type)) {
      ++counts.broad;
    }
    if (swallows(handler.body)) ++counts.swallowing;
  }
}

}  // namespace tw::metrics
