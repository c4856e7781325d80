// TWK120: a class whose methods fall apart into groups that share no receiver state (LCOM4
// above the limit), measured exactly as the class metrics measure it. Data and interface
// classes (dataclasses, attrs classes, enums, protocols, ABCs, named tuples, typed dicts)
// are left alone whatever their methods, and so are the classes of test files: a test case
// groups test methods by subject, not by the state they share.
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "lint/rule.hpp"
#include "metrics/cohesion.hpp"
#include "python/ast.hpp"

namespace tw {

namespace {

// A decorator or base names what its callee or subscripted value names: `f(...)` and `g[T]`
// name what `f` and `g` name.
const py::Expr& named_part(const py::Expr& expr) {
  const py::Expr* e = &expr;
  while (true) {
    if (const auto* call = e->as<py::Call>()) {
      e = call->func;
    } else if (const auto* sub = e->as<py::Subscript>()) {
      e = sub->value;
    } else {
      return *e;
    }
  }
}

// `dataclasses.dataclass(frozen=True)` ends in "dataclass", `Protocol[T]` in "Protocol".
std::string_view terminal_name(const py::Expr& expr) {
  const py::Expr& e = named_part(expr);
  if (const auto* attr = e.as<py::Attribute>()) return attr->attr.text;
  if (const auto* name = e.as<py::Name>()) return name->id;
  return {};
}

// `attr.s(auto_attribs=True)` starts from "attr".
std::string_view root_name(const py::Expr& expr) {
  const py::Expr* e = &named_part(expr);
  while (const auto* attr = e->as<py::Attribute>()) e = &named_part(*attr->value);
  if (const auto* name = e->as<py::Name>()) return name->id;
  return {};
}

constexpr std::array<std::string_view, 10> kDataAndInterfaceBases = {
    "ABC",      "Enum",    "Flag",     "ABCMeta",   "IntEnum",
    "IntFlag",  "StrEnum", "Protocol", "TypedDict", "NamedTuple"};

bool allowlisted(const py::ClassDef& cls) {
  for (const py::Expr* decorator : cls.decorator_list) {
    if (terminal_name(*decorator) == "dataclass") return true;
    std::string_view root = root_name(*decorator);
    if (root == "attrs" || root == "attr") return true;
  }
  for (const py::Expr* base : cls.bases) {
    if (std::ranges::find(kDataAndInterfaceBases, terminal_name(*base)) !=
        kDataAndInterfaceBases.end()) {
      return true;
    }
  }
  return std::ranges::any_of(cls.keywords, [](const py::Keyword& kw) {
    return kw.arg.text == "metaclass" && terminal_name(*kw.value) == "ABCMeta";
  });
}

class GodClass final : public Rule {
 public:
  std::string_view name() const override { return "GodClass"; }
  std::string_view code() const override { return "TWK120"; }

  void check_stmt(const py::Stmt& stmt, const LintContext& ctx,
                  std::vector<Diagnostic>& out) const override {
    const auto* cls = stmt.as<py::ClassDef>();
    if (!cls || allowlisted(*cls) || is_test_file(ctx)) return;
    metrics::Cohesion cohesion = metrics::class_cohesion(*cls);
    if (cohesion.considered < ctx.limits.lcom4_min_methods) return;
    if (cohesion.lcom4 <= ctx.limits.lcom4_max_components) return;
    std::string groups = std::to_string(cohesion.lcom4);
    out.push_back(Diagnostic{.code = std::string(code()),
                             .severity = Severity::Warning,
                             .message = "class `" + std::string(cls->name.text) +
                                        "` has low cohesion: its methods split into " + groups +
                                        " unrelated groups (LCOM4=" + groups +
                                        ") — consider splitting it",
                             .fix = std::nullopt,
                             .range = cls->name.range});
  }
};

}  // namespace

std::unique_ptr<Rule> make_GodClass() {
  return std::make_unique<GodClass>();
}

}  // namespace tw
