#include "lint/engine.hpp"

#include "config/selector.hpp"
#include "python/ast.hpp"
#include "python/python.hpp"

namespace tw {

RuleSet rules_for_file(const Registry& registry, const Config& config,
                       const PathSelection& selection) {
  RuleSet rules;
  for (const RegistryEntry& entry : registry.per_file()) {
    if (entry.make == nullptr) continue;
    if (entry.preview && !config.preview) continue;
    if (!selection.is_enabled(entry.code)) continue;
    rules.push_back(entry.make());
  }
  return rules;
}

RuleSet rules_for_file(const Registry& registry, const Config& config, const Selector& selector,
                       std::string_view path) {
  return rules_for_file(registry, config, selector.for_path(path));
}

namespace {

using Rules = std::span<const std::unique_ptr<Rule>>;

// Calls `f` on each statement list nested directly in `stmt`, in source order.
template <class F>
void for_each_nested_block(const py::Stmt& stmt, F&& f) {
  switch (stmt.kind) {
    case py::StmtKind::FunctionDef:
      f(static_cast<const py::FunctionDef&>(stmt).body);
      return;
    case py::StmtKind::ClassDef:
      f(static_cast<const py::ClassDef&>(stmt).body);
      return;
    case py::StmtKind::For: {
      const auto& s = static_cast<const py::For&>(stmt);
      f(s.body);
      f(s.orelse);
      return;
    }
    case py::StmtKind::While: {
      const auto& s = static_cast<const py::While&>(stmt);
      f(s.body);
      f(s.orelse);
      return;
    }
    case py::StmtKind::If: {
      const auto& s = static_cast<const py::If&>(stmt);
      f(s.body);
      for (const py::ElifElseClause& clause : s.clauses) f(clause.body);
      return;
    }
    case py::StmtKind::With:
      f(static_cast<const py::With&>(stmt).body);
      return;
    case py::StmtKind::Match:
      for (const py::MatchCase& c : static_cast<const py::Match&>(stmt).cases) f(c.body);
      return;
    case py::StmtKind::Try: {
      const auto& s = static_cast<const py::Try&>(stmt);
      f(s.body);
      for (const py::ExceptHandler& handler : s.handlers) f(handler.body);
      f(s.orelse);
      f(s.finalbody);
      return;
    }
    default:
      return;
  }
}

// Parent before children, in source order. Depth is bounded by the parser's indentation
// limit, so plain recursion is safe.
void statement_pass(py::StmtList body, const LintContext& context, Rules rules,
                    std::vector<Diagnostic>& findings) {
  for (const py::Stmt* stmt : body) {
    for (const auto& rule : rules) rule->check_stmt(*stmt, context, findings);
    for_each_nested_block(
        *stmt, [&](py::StmtList nested) { statement_pass(nested, context, rules, findings); });
  }
}

}  // namespace

std::vector<Diagnostic> check_file(const LintContext& context, Rules rules) {
  std::vector<Diagnostic> findings;
  if (rules.empty()) return findings;  // every path with all rules disabled costs no walk
  std::vector<TextRange> names;
  for (const py::Token& token : context.module.tokens()) {
    if (token.kind == py::TokenKind::Name) {
      names.push_back({token.start, token.end});
      continue;
    }
    if (token.kind != py::TokenKind::Comment) continue;
    for (const auto& rule : rules) rule->check_comment(context, token.start, token.end, findings);
  }
  for (const auto& rule : rules) rule->check_names(context, names, findings);
  statement_pass(context.module.body(), context, rules, findings);
  for (const auto& rule : rules) rule->check_source(context, findings);
  return findings;
}

std::vector<Diagnostic> lint_module(const Registry& registry, const Config& config,
                                    const PathSelection& selection, std::string_view path,
                                    const py::ParsedModule& module) {
  RuleSet rules = rules_for_file(registry, config, selection);
  LintContext context{path, module.source(), module, selection.limits(), config};
  return check_file(context, rules);
}

}  // namespace tw
