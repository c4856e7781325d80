// TWK084: container displays and comprehensions stacked directly inside each other deeper than
// the limit. A chain is measured once, at its outermost container; anything that is not a
// container (a call, a subscript, a comprehension's `for` clause) breaks the chain, and what
// lies below it is measured as a chain of its own.
#include <algorithm>
#include <memory>
#include <string>

#include "lint/rule.hpp"
#include "python/ast.hpp"
#include "python/python.hpp"
#include "python/visitor.hpp"

namespace tw {

namespace {

// Lists and tuples count only when read: `[a, [b, c]] = value` unpacks, it builds no data.
bool is_container(const py::Expr& expr) {
  switch (expr.kind) {
    case py::ExprKind::Dict:
    case py::ExprKind::Set:
    case py::ExprKind::ListComp:
    case py::ExprKind::SetComp:
    case py::ExprKind::DictComp:
      return true;
    case py::ExprKind::List:
      return expr.as<py::List>()->ctx == py::ExprContext::Load;
    case py::ExprKind::Tuple:
      return expr.as<py::Tuple>()->ctx == py::ExprContext::Load;
    default:
      return false;
  }
}

// Calls `f` on each element child of a container, in source order.
template <class F>
void for_each_element(const py::Expr& container, F&& f) {
  switch (container.kind) {
    case py::ExprKind::Dict: {
      const auto& dict = *container.as<py::Dict>();
      for (size_t i = 0; i < dict.values.size(); ++i) {
        if (dict.keys[i]) f(*dict.keys[i]);
        f(*dict.values[i]);
      }
      return;
    }
    case py::ExprKind::Set:
      for (const py::Expr* e : container.as<py::Set>()->elts) f(*e);
      return;
    case py::ExprKind::List:
      for (const py::Expr* e : container.as<py::List>()->elts) f(*e);
      return;
    case py::ExprKind::Tuple:
      for (const py::Expr* e : container.as<py::Tuple>()->elts) f(*e);
      return;
    case py::ExprKind::ListComp:
      f(*container.as<py::ListComp>()->elt);
      return;
    case py::ExprKind::SetComp:
      f(*container.as<py::SetComp>()->elt);
      return;
    case py::ExprKind::DictComp: {
      const auto& comp = *container.as<py::DictComp>();
      f(*comp.key);
      f(*comp.value);
      return;
    }
    default:
      return;
  }
}

// The recursion follows container elements only, so it is bounded by the tree's height.
uint64_t container_depth(const py::Expr& expr) {
  if (!is_container(expr)) return 0;
  uint64_t deepest = 0;
  for_each_element(
      expr, [&](const py::Expr& child) { deepest = std::max(deepest, container_depth(child)); });
  return deepest + 1;
}

class ChainFinder : public py::RecursiveVisitor<ChainFinder> {
 public:
  ChainFinder(uint64_t limit, std::string_view code, std::vector<Diagnostic>& out)
      : limit_(limit), code_(code), out_(out) {}

  void visit_expr(const py::Expr& expr) {
    const bool element = element_child_;
    element_child_ = false;
    if (!is_container(expr)) {
      RecursiveVisitor::visit_expr(expr);
      return;
    }
    if (!element) measure(expr);
    for_each_element(expr, [&](const py::Expr& child) {
      element_child_ = true;
      visit_expr(child);
    });
    // The `for`/`if` parts are ordinary positions: a container there starts a new chain.
    visit_generators(generators_of(expr));
  }

 private:
  static std::span<const py::Comprehension> generators_of(const py::Expr& expr) {
    if (const auto* comp = expr.as<py::ListComp>()) return comp->generators;
    if (const auto* comp = expr.as<py::SetComp>()) return comp->generators;
    if (const auto* comp = expr.as<py::DictComp>()) return comp->generators;
    return {};
  }

  void measure(const py::Expr& root) {
    uint64_t depth = container_depth(root);
    if (depth <= limit_) return;
    out_.push_back(Diagnostic{
        .code = std::string(code_),
        .severity = Severity::Warning,
        .message = "data-structure literal nested " + std::to_string(depth) + " levels deep (max " +
                   std::to_string(limit_) +
                   "); model it with a named type (e.g. a dataclass) instead of an inline literal",
        .fix = std::nullopt,
        .range = root.range});
  }

  const uint64_t limit_;
  std::string_view code_;
  std::vector<Diagnostic>& out_;
  bool element_child_ = false;
};

class DeepDataNesting final : public Rule {
 public:
  std::string_view name() const override { return "DeepDataNesting"; }
  std::string_view code() const override { return "TWK084"; }

  void check_source(const LintContext& ctx, std::vector<Diagnostic>& out) const override {
    const size_t first = out.size();
    ChainFinder finder(ctx.limits.data_nesting_max_depth, code(), out);
    finder.visit_body(ctx.module.body());
    // The walk goes in source order, so this only guards the contract: ordered by start, at
    // most one finding per start.
    order_by_start_keep_first(out, first);
  }
};

}  // namespace

std::unique_ptr<Rule> make_DeepDataNesting() {
  return std::make_unique<DeepDataNesting>();
}

}  // namespace tw
