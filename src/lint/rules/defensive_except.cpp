// TWK030: a catch-all handler whose whole body only passes, logs or re-raises. Such a handler
// either hides every failure or does nothing the exception would not do on its own.
#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "lint/rule.hpp"
#include "python/ast.hpp"

namespace tw {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kMessage =
    "broad except whose body only passes, logs, or re-raises adds no value";

constexpr std::array kLoggingMethods = {"log"sv,   "info"sv,    "warn"sv,     "debug"sv,
                                        "error"sv, "warning"sv, "critical"sv, "exception"sv};

bool is_bare_name(const py::Expr* expr, std::string_view id) {
  const auto* name = expr ? expr->as<py::Name>() : nullptr;
  return name && name->id == id;
}

// Only the bare catch-alls: a tuple or a dotted `builtins.Exception` is a deliberate choice.
bool is_broad(const py::ExceptHandler& handler) {
  return handler.type == nullptr || is_bare_name(handler.type, "Exception") ||
         is_bare_name(handler.type, "BaseException");
}

bool is_print_or_log_call(const py::Stmt& stmt) {
  const auto* expr_stmt = stmt.as<py::ExprStmt>();
  const auto* call = expr_stmt ? expr_stmt->value->as<py::Call>() : nullptr;
  if (!call) return false;
  if (is_bare_name(call->func, "print")) return true;
  const auto* attribute = call->func->as<py::Attribute>();
  return attribute &&
         std::ranges::find(kLoggingMethods, attribute->attr.text) != kLoggingMethods.end();
}

// `raise Other from err` where `err` is the handler's own name: the failure is translated into
// another exception that keeps it as its cause. Raising the caught exception itself, or
// chaining from anything else, translates nothing.
bool is_translation(const py::Raise& raise, const py::ExceptHandler& handler) {
  const auto* exc = raise.exc ? raise.exc->as<py::Name>() : nullptr;
  return exc && handler.name && is_bare_name(raise.cause, handler.name.text) &&
         exc->id != handler.name.text;
}

bool is_plain_reraise(const py::Stmt& stmt, const py::ExceptHandler& handler) {
  const auto* raise = stmt.as<py::Raise>();
  return raise && (raise->exc == nullptr || raise->exc->is<py::Name>()) &&
         !is_translation(*raise, handler);
}

bool is_useless_body(const py::ExceptHandler& handler) {
  if (handler.body.size() != 1) return false;
  const py::Stmt& only = *handler.body.front();
  return only.is<py::Pass>() || is_print_or_log_call(only) || is_plain_reraise(only, handler);
}

class DefensiveExcept final : public Rule {
 public:
  std::string_view name() const override { return "DefensiveExcept"; }
  std::string_view code() const override { return "TWK030"; }

  void check_stmt(const py::Stmt& stmt, const LintContext& /*ctx*/,
                  std::vector<Diagnostic>& out) const override {
    const auto* try_stmt = stmt.as<py::Try>();
    if (!try_stmt) return;
    for (const py::ExceptHandler& handler : try_stmt->handlers) {
      if (!is_broad(handler) || !is_useless_body(handler)) continue;
      out.push_back(Diagnostic{.code = std::string(code()),
                               .severity = Severity::Warning,
                               .message = kMessage,
                               .fix = std::nullopt,
                               .range = handler.range});
    }
  }
};

}  // namespace

std::unique_ptr<Rule> make_DefensiveExcept() {
  return std::make_unique<DefensiveExcept>();
}

}  // namespace tw
