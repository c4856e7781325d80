#include "lint/engine.hpp"

#include <algorithm>

#include "config/selector.hpp"
#include "python/ast.hpp"
#include "python/collect.hpp"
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

// Parent before children, in source order. Depth is bounded by the parser's indentation
// limit, so plain recursion is safe.
void statement_pass(py::StmtList body, const LintContext& context, Rules rules,
                    std::vector<Diagnostic>& findings) {
  for (const py::Stmt* stmt : body) {
    for (const auto& rule : rules) rule->check_stmt(*stmt, context, findings);
    py::for_each_child_block(
        *stmt, [&](py::StmtList nested) { statement_pass(nested, context, rules, findings); });
  }
}

}  // namespace

std::vector<Diagnostic> check_file(const LintContext& context, Rules rules) {
  std::vector<Diagnostic> findings;
  if (rules.empty()) return findings;  // every path with all rules disabled costs no walk
  const auto& tokens = context.module.tokens();
  // Counted first: a list grown by doubling would, in a huge file, briefly hold the names twice.
  std::vector<TextRange> names;
  names.reserve(std::count_if(tokens.begin(), tokens.end(), [](const py::Token& token) {
    return token.kind() == py::TokenKind::Name;
  }));
  for (const py::Token& token : tokens) {
    if (token.kind() == py::TokenKind::Name) {
      names.push_back({token.start(), token.end()});
      continue;
    }
    if (token.kind() != py::TokenKind::Comment) continue;
    for (const auto& rule : rules) {
      rule->check_comment(context, token.start(), token.end(), findings);
    }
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
