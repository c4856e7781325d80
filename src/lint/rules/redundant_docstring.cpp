// TWK002: a function docstring of a few words, most of which the function's own source already
// says. The docstring is compared with the definition around it, never with itself.
#include <memory>
#include <string>

#include "lint/rule.hpp"
#include "lint/words.hpp"
#include "python/ast.hpp"

namespace tw {

namespace {

constexpr std::string_view kMessage = "docstring restates the signature (redundant docstring)";
constexpr size_t kMinWords = 2;
constexpr size_t kMaxWords = 12;

const py::StringLiteral* docstring_of(const py::FunctionDef& def) {
  if (def.body.empty()) return nullptr;
  const auto* expr = def.body.front()->as<py::ExprStmt>();
  return expr ? expr->value->as<py::StringLiteral>() : nullptr;
}

class RedundantDocstring final : public Rule {
 public:
  std::string_view name() const override { return "RedundantDocstring"; }
  std::string_view code() const override { return "TWK002"; }

  void check_stmt(const py::Stmt& stmt, const LintContext& ctx,
                  std::vector<Diagnostic>& out) const override {
    const auto* def = stmt.as<py::FunctionDef>();
    if (!def) return;
    const py::StringLiteral* doc = docstring_of(*def);
    if (!doc) return;
    const TextRange at = doc->range;
    const ContentWords words =
        content_words(ctx.source.substr(at.start, at.end - at.start), kMaxWords);
    if (words.size < kMinWords || words.size > kMaxWords) return;
    // The function's text with the docstring replaced by a space: words cannot join across it.
    WordOverlap overlap(words.view());
    overlap.scan(ctx.source.substr(def->range.start, at.start - def->range.start));
    overlap.scan(ctx.source.substr(at.end, def->range.end - at.end));
    if (!overlap.at_least_half()) return;
    out.push_back(Diagnostic{.code = std::string(code()),
                             .severity = Severity::Warning,
                             .message = kMessage,
                             .fix = std::nullopt,
                             .range = at});
  }
};

}  // namespace

std::unique_ptr<Rule> make_RedundantDocstring() {
  return std::make_unique<RedundantDocstring>();
}

}  // namespace tw
