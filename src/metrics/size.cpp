/*
 * Measures a parsed Python file: physical and code lines from its token stream, statement counts
 * of bodies, the statements a module runs at import time, and the exits of a body. LineCounter is
 * fed tokens in source order and keeps a cursor over the line feeds that moves forward with each
 * token. The statement figures recurse through nested blocks by way of ncss and statement_count,
 * while exits walks expressions with a visitor that stops at nested definitions.
 */
#include "metrics/size.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "python/collect.hpp"
#include "python/visitor.hpp"

namespace tw::metrics {

namespace {

bool is_definition(const py::Stmt& stmt) {
  return stmt.is<py::FunctionDef>() || stmt.is<py::ClassDef>();
}

bool is_constant(const py::Expr& expr);

bool all_constant(py::ExprList elts) {
  for (const py::Expr* elt : elts) {
    if (!is_constant(*elt)) return false;
  }
  return true;
}

// Literal data: strings, bytes, numbers, booleans, None, `...`, a sign on one of those, and
// lists, tuples, sets and dictionaries of them.
bool is_constant(const py::Expr& expr) {
  switch (expr.kind) {
    case py::ExprKind::StringLiteral:
    case py::ExprKind::BytesLiteral:
    case py::ExprKind::NumberLiteral:
    case py::ExprKind::BooleanLiteral:
    case py::ExprKind::NoneLiteral:
    case py::ExprKind::EllipsisLiteral:
      return true;
    case py::ExprKind::UnaryOp:
      // Any unary operator is accepted, so `-1` and also `not 0` count as constant.
      return is_constant(*static_cast<const py::UnaryOp&>(expr).operand);
    case py::ExprKind::List:
      return all_constant(static_cast<const py::List&>(expr).elts);
    case py::ExprKind::Tuple:
      return all_constant(static_cast<const py::Tuple&>(expr).elts);
    case py::ExprKind::Set:
      return all_constant(static_cast<const py::Set&>(expr).elts);
    case py::ExprKind::Dict: {
      const auto& dict = static_cast<const py::Dict&>(expr);
      for (size_t i = 0; i < dict.values.size(); ++i) {
        // An entry without a key is never constant.
        if (!dict.keys[i] || !is_constant(*dict.keys[i]) || !is_constant(*dict.values[i])) {
          return false;
        }
      }
      return true;
    }
    default:
      return false;
  }
}

bool is_name(const py::Expr& expr, std::string_view id) {
  const auto* name = expr.as<py::Name>();
  return name && name->id == id;
}

bool is_string(const py::Expr& expr, std::string_view value) {
  const auto* literal = expr.as<py::StringLiteral>();
  return literal && py::string_value(*literal) == value;
}

// `if __name__ == "__main__":`, either side first; the operator is not examined.
bool is_main_guard(const py::Stmt& stmt) {
  const auto* if_stmt = stmt.as<py::If>();
  const auto* compare = if_stmt ? if_stmt->test->as<py::Compare>() : nullptr;
  // A chained comparison such as `a == b == c` has two operators and is rejected.
  if (!compare || compare->ops.size() != 1 || compare->comparators.size() != 1) return false;
  const py::Expr& left = *compare->left;
  const py::Expr& right = *compare->comparators.front();
  return (is_name(left, "__name__") && is_string(right, "__main__")) ||
         (is_name(right, "__name__") && is_string(left, "__main__"));
}

bool is_constant_assignment(const py::Stmt& stmt) {
  if (const auto* assign = stmt.as<py::Assign>()) return is_constant(*assign->value);
  // A bare annotation `x: int` has no value and so counts as a statement.
  if (const auto* ann = stmt.as<py::AnnAssign>()) return ann->value && is_constant(*ann->value);
  return false;
}

bool is_import_time_noise(const py::Stmt& stmt, bool first) {
  switch (stmt.kind) {
    case py::StmtKind::FunctionDef:
    case py::StmtKind::ClassDef:
    case py::StmtKind::TypeAlias:
    case py::StmtKind::Import:
    case py::StmtKind::ImportFrom:
      return true;
    default:
      break;
  }
  // Only the module's first statement can be its docstring; a string expression further down is
  // counted.
  if (first) {
    const auto* expr_stmt = stmt.as<py::ExprStmt>();
    if (expr_stmt && expr_stmt->value->is<py::StringLiteral>()) return true;
  }
  return is_main_guard(stmt) || is_constant_assignment(stmt);
}

class ExitCounter : public py::RecursiveVisitor<ExitCounter> {
 public:
  uint64_t count = 0;

  // These empty overrides stop the walk at nested definitions, so the returns and yields inside
  // them are not counted here.
  void visit_function_def(const py::FunctionDef&) {}
  void visit_class_def(const py::ClassDef&) {}
  // A lambda has its parameters (and so their defaults) walked, but not its body.
  void visit_lambda(const py::Lambda& node) { visit_parameters(*node.parameters); }
  void visit_return(const py::Return& node) {
    ++count;
    // The walk continues into the returned value, so `return (yield x)` counts twice.
    walk_return(node);
  }
  void visit_raise(const py::Raise& node) {
    ++count;
    walk_raise(node);
  }
  void visit_yield(const py::Yield& node) {
    ++count;
    walk_yield(node);
  }
  void visit_yield_from(const py::YieldFrom& node) {
    ++count;
    walk_yield_from(node);
  }
};

}  // namespace

LineCounter::LineCounter(const LineTable& lines) : feeds_(lines.newlines()) {
  counts_.loc = lines.total_lines();
}

void LineCounter::add_code(const py::Token& token) {
  // line_ only moves forward, which holds because tokens arrive in source order. Example with
  // feeds at offsets 5 and 11 and a token over [7, 14): line_ stops at 1, last runs to 2 since no
  // feed follows 11, nloc gains 2, and settled_end_ becomes the maximum because that last line has
  // no closing feed.
  uint32_t start = token.start();
  uint32_t end = token.end();
  // A zero-width token covers no character and adds no line.
  if (start == end) return;
  while (line_ < feeds_.size() && feeds_[line_] < start) ++line_;
  size_t last = line_;
  while (last < feeds_.size() && feeds_[last] < end - 1) ++last;
  // Starting at counted_through_ when it lies past line_ keeps a line already reached by an
  // earlier multi-line token from being counted twice.
  counts_.nloc += last + 1 - std::max(line_, counted_through_);
  counted_through_ = last + 1;
  settled_end_ = last < feeds_.size() ? feeds_[last] + 1 : std::numeric_limits<uint32_t>::max();
}

uint64_t statement_count(const py::Stmt& stmt) {
  // A nested definition counts as one, without its body.
  if (is_definition(stmt)) return 1;
  uint64_t count = 1;
  // For example, a `for` whose body holds two simple statements counts 3.
  py::for_each_child_block(stmt, [&count](py::StmtList block) { count += ncss(block); });
  return count;
}

uint64_t ncss(py::StmtList body) {
  uint64_t count = 0;
  for (const py::Stmt* stmt : body) count += statement_count(*stmt);
  return count;
}

uint64_t top_level_statements(py::StmtList module) {
  uint64_t count = 0;
  for (size_t i = 0; i < module.size(); ++i) {
    // A skipped statement drops out whole, so the body of a `__main__` guard is never counted.
    if (is_import_time_noise(*module[i], i == 0)) continue;
    count += statement_count(*module[i]);
  }
  return count;
}

uint64_t exits(py::StmtList body) {
  ExitCounter counter;
  counter.visit_body(body);
  return counter.count;
}

}  // namespace tw::metrics
