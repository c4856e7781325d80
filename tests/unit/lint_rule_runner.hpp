// Runs one shipped rule over a snippet through check_file, for the rule tests' tables.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "diagnostics/position.hpp"
#include "lint/engine.hpp"
#include "lint/registry.hpp"
#include "python/python.hpp"

namespace tw::testing {

struct RuleRun {
  std::string_view path = "pkg/mod.py";
  Config config = {};
};

// The rule's findings in the order it appended them. Each is checked on the way: the rule's
// code, severity warning, no fix, and a range inside the source.
inline std::vector<Diagnostic> run_rule(std::string_view code, std::string_view source,
                                        const RuleRun& run = {}) {
  static const Registry registry = Registry::shipped();
  const RegistryEntry* entry = registry.find(code);
  EXPECT_TRUE(entry && entry->make) << code << " has no implementation";
  if (!entry || !entry->make) return {};
  auto module = py::parse_module(source);
  EXPECT_TRUE(module.ok()) << module.error().display() << "\n" << source;
  if (!module) return {};
  RuleSet rules;
  rules.push_back(entry->make());
  LintContext ctx{run.path, source, *module, run.config.limits, run.config};
  std::vector<Diagnostic> found = check_file(ctx, rules);
  for (const Diagnostic& d : found) {
    EXPECT_EQ(d.code, code);
    EXPECT_EQ(d.severity, Severity::Warning) << d.message;
    EXPECT_FALSE(d.fix.has_value()) << d.message;
    EXPECT_LE(d.range.start, d.range.end) << d.message;
    EXPECT_LE(d.range.end, source.size()) << d.message;
  }
  return found;
}

// "{line}:{column} {message}" per finding.
inline std::vector<std::string> findings_of(std::string_view code, std::string_view source,
                                            const RuleRun& run = {}) {
  std::vector<std::string> lines;
  for (const Diagnostic& d : run_rule(code, source, run)) {
    LineCol at = line_col(source, d.range.start);
    lines.push_back(std::to_string(at.line) + ":" + std::to_string(at.column) + " " + d.message);
  }
  return lines;
}

// The source text each finding's range covers.
inline std::vector<std::string> finding_texts(std::string_view code, std::string_view source,
                                              const RuleRun& run = {}) {
  std::vector<std::string> texts;
  for (const Diagnostic& d : run_rule(code, source, run)) {
    texts.emplace_back(source.substr(d.range.start, d.range.end - d.range.start));
  }
  return texts;
}

}  // namespace tw::testing
