// TWK130: an `if`/`elif` chain longer than the limit whose every condition tests one and the
// same value, either for equality with a literal or with `isinstance`. The value is "the same"
// when its source text is byte for byte the same; any other shape of condition, or a mix of
// the two forms, is left alone.
#include <memory>
#include <string>
#include <vector>

#include "lint/rule.hpp"
#include "python/ast.hpp"

namespace tw {

namespace {

std::string_view text_of(const LintContext& ctx, const py::Expr& expr) {
  return ctx.source.substr(expr.range.start, expr.range.end - expr.range.start);
}

// `value == "literal"` or `value == 3`: the tested value is the left operand.
const py::Expr* equality_subject(const py::Expr& condition) {
  const auto* compare = condition.as<py::Compare>();
  if (!compare || compare->ops.size() != 1 || compare->ops[0] != py::CmpOperator::Eq) {
    return nullptr;
  }
  if (compare->comparators.size() != 1) return nullptr;
  const py::Expr& right = *compare->comparators[0];
  if (!right.is<py::StringLiteral>() && !right.is<py::NumberLiteral>()) return nullptr;
  return compare->left;
}

// `isinstance(value, types)` with two plain positional arguments: the tested value is the first.
const py::Expr* isinstance_subject(const py::Expr& condition) {
  const auto* call = condition.as<py::Call>();
  if (!call || !call->keywords.empty() || call->args.size() != 2) return nullptr;
  const auto* callee = call->func->as<py::Name>();
  if (!callee || callee->id != "isinstance") return nullptr;
  if (call->args[0]->is<py::Starred>() || call->args[1]->is<py::Starred>()) return nullptr;
  return call->args[0];
}

// True when `subject` finds a tested value in every condition and all of them read alike.
template <class Subject>
bool tests_one_value(const LintContext& ctx, const std::vector<const py::Expr*>& conditions,
                     Subject subject) {
  const py::Expr* first = subject(*conditions.front());
  if (!first) return false;
  std::string_view expected = text_of(ctx, *first);
  for (const py::Expr* condition : conditions) {
    const py::Expr* value = subject(*condition);
    if (!value || text_of(ctx, *value) != expected) return false;
  }
  return true;
}

class DispatchLadder final : public Rule {
 public:
  std::string_view name() const override { return "DispatchLadder"; }
  std::string_view code() const override { return "TWK130"; }

  void check_stmt(const py::Stmt& stmt, const LintContext& ctx,
                  std::vector<Diagnostic>& out) const override {
    const auto* if_stmt = stmt.as<py::If>();
    if (!if_stmt) return;
    std::vector<const py::Expr*> conditions{if_stmt->test};
    for (const py::ElifElseClause& clause : if_stmt->clauses) {
      if (clause.test) conditions.push_back(clause.test);
    }
    const uint64_t n = conditions.size();
    if (n <= ctx.limits.dispatch_max_branches) return;

    std::string message;
    if (tests_one_value(ctx, conditions, equality_subject)) {
      message = "dispatch ladder: " + std::to_string(n) +
                " `==` branches on the same value — use a lookup table (dict) or `match` "
                "instead of an if/elif chain";
    } else if (tests_one_value(ctx, conditions, isinstance_subject)) {
      message = "isinstance ladder: " + std::to_string(n) +
                " type checks on the same value — use polymorphism or `match` instead of an "
                "if/elif chain";
    } else {
      return;
    }
    out.push_back(Diagnostic{.code = std::string(code()),
                             .severity = Severity::Warning,
                             .message = std::move(message),
                             .fix = std::nullopt,
                             .range = if_stmt->test->range});
  }
};

}  // namespace

std::unique_ptr<Rule> make_DispatchLadder() {
  return std::make_unique<DispatchLadder>();
}

}  // namespace tw
