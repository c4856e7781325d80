// TWK040: `count: int = 0` and the like, where the annotation only repeats what the literal on
// the right already says. Only a bare builtin name against its own literal kind counts: a
// qualified or generic annotation, or a value that needs any evaluation, may say more. Directly
// in a class body the annotation declares a field (dataclasses, NamedTuple, TypedDict, settings
// and model classes): there it is never redundant, and dropping it would drop the field.
#include <memory>
#include <string>

#include "lint/rule.hpp"
#include "python/ast.hpp"
#include "python/collect.hpp"
#include "python/python.hpp"

namespace tw {

namespace {

bool is_number(const py::Expr& value, py::NumberKind kind) {
  const auto* number = value.as<py::NumberLiteral>();
  return number && number->number_kind == kind;
}

bool literal_matches(std::string_view type, const py::Expr& value) {
  if (type == "int") return is_number(value, py::NumberKind::Int);
  if (type == "float") return is_number(value, py::NumberKind::Float);
  if (type == "complex") return is_number(value, py::NumberKind::Complex);
  if (type == "str") return value.is<py::StringLiteral>();
  if (type == "bytes") return value.is<py::BytesLiteral>();
  if (type == "bool") return value.is<py::BooleanLiteral>();
  return false;
}

bool declares_field(const LintContext& ctx, const py::Stmt& stmt) {
  const py::Stmt* owner = py::enclosing_statement(ctx.module.body(), stmt);
  return owner && owner->is<py::ClassDef>();
}

class RedundantTypeHint final : public Rule {
 public:
  std::string_view name() const override { return "RedundantTypeHint"; }
  std::string_view code() const override { return "TWK040"; }

  void check_stmt(const py::Stmt& stmt, const LintContext& ctx,
                  std::vector<Diagnostic>& out) const override {
    const auto* assign = stmt.as<py::AnnAssign>();
    if (!assign || !assign->value) return;
    const auto* type = assign->annotation->as<py::Name>();
    if (!type || !literal_matches(type->id, *assign->value)) return;
    if (declares_field(ctx, stmt)) return;
    out.push_back(Diagnostic{
        .code = std::string(code()),
        .severity = Severity::Warning,
        .message = "type hint `" + std::string(type->id) + "` restates the literal value",
        .fix = std::nullopt,
        .range = type->range});
  }
};

}  // namespace

std::unique_ptr<Rule> make_RedundantTypeHint() {
  return std::make_unique<RedundantTypeHint>();
}

}  // namespace tw
