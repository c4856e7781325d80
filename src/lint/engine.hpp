// Per-file dispatch: which rules run on a file, and running them over its parsed module.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "diagnostics/diagnostic.hpp"
#include "lint/registry.hpp"
#include "lint/rule.hpp"

namespace tw {

namespace py {
class ParsedModule;
}
class PathSelection;
class Selector;

using RuleSet = std::vector<std::unique_ptr<Rule>>;

// Whether the findings keep the fixes their rules attach. Only a run that applies fixes needs
// them, and a generated file can have a fixable finding on every line: without it each fix is
// let go as soon as its rule has made it.
enum class FixUse : uint8_t { Keep, Drop };

// Fresh rule objects for one file, in registry order: preview rules only with the
// configuration's preview on, then only those the selection enables for the file's path.
// Entries without an implementation yet are skipped.
RuleSet rules_for_file(const Registry& registry, const Config& config,
                       const PathSelection& selection);
RuleSet rules_for_file(const Registry& registry, const Config& config, const Selector& selector,
                       std::string_view path);

// Runs the comment, names, statement and whole-source passes, in that order, and returns the
// findings in the order the rules appended them.
std::vector<Diagnostic> check_file(const LintContext& context,
                                   std::span<const std::unique_ptr<Rule>> rules,
                                   FixUse fixes = FixUse::Keep);

// The per-file rule findings of one parsed file: its rules chosen and run with the limits of
// its path. `path` is the display path the selection was made for.
std::vector<Diagnostic> lint_module(const Registry& registry, const Config& config,
                                    const PathSelection& selection, std::string_view path,
                                    const py::ParsedModule& module,
                                    FixUse fixes = FixUse::Keep);

}  // namespace tw
