/*
 * Renders measured repository figures three ways. text_panel and three single-line builders
 * produce terminal text. markdown_summary writes one panel per profile for a summary page.
 * json_summary writes one object per profile, written on one line by dump_compact. The JSON
 * helpers nest tier, spread and import-graph figures into sub-objects, and the markdown helpers
 * pair each distribution sentence with a four-row tier table.
 */
#include "metrics/report.hpp"

#include <fmt/format.h>

#include "metrics/json.hpp"

namespace tw::metrics {

namespace {

// The four counts in tier order, separated by slashes, for one line of the text panel.
std::string tier_counts(const Tiers& t) {
  return fmt::format("low {} / moderate {} / high {} / very high {}", t.low, t.moderate, t.high,
                     t.very_high);
}

// The mean is printed to one decimal and p95 and max as given: a spread of 2.345, 7 and 12 prints
// "2.3 / 7 / 12".
std::string spread_line(const Spread& s) { return fmt::format("{:.1f} / {} / {}", s.avg, s.p95, s.max); }

nlohmann::json tiers_json(const Tiers& t) {
  return {{"low", t.low}, {"moderate", t.moderate}, {"high", t.high}, {"very_high", t.very_high}};
}

nlohmann::json spread_json(const Spread& s) {
  return {{"avg", s.avg}, {"max", s.max}, {"p95", s.p95}};
}

// Derives the cycle figures that PackageFigures does not hold (tangle count, largest tangle,
// modules in cycles and their share) and places them beside the stored runtime and load-bearing
// counts.
nlohmann::json packages_json(const PackageFigures& p) {
  uint64_t largest_tangle = 0;
  uint64_t in_cycles = 0;
  // modules_in_cycles adds up the sizes of all cycles: with cycles of 3 and 2 modules in a
  // 20-module graph, largest_tangle is 3 and pct_modules_in_cycles is 0.25. Without cycles both
  // stay 0, and ratio gives 0.0 for a graph without modules.
  for (const auto& cycle : p.cycles) {
    largest_tangle = std::max<uint64_t>(largest_tangle, cycle.size());
    in_cycles += cycle.size();
  }
  const GraphSummary& s = p.summary;
  const Modularity& m = p.modularity;
  const Concentration& c = p.concentration;
  // Written as JSON null when concentration has no largest package.
  nlohmann::json largest = nullptr;
  if (c.largest) largest = {{"package", c.largest->package}, {"modules", c.largest->modules}};
  // "members" writes the cycles as an array of arrays of module names.
  return {
      {"modules", s.modules},
      {"packages", s.packages},
      {"module_edges", s.module_edges},
      {"package_edges", s.package_edges},
      {"cycles",
       {{"tangles", p.cycles.size()},
        {"largest_tangle", largest_tangle},
        {"modules_in_cycles", in_cycles},
        {"pct_modules_in_cycles",
         ratio(static_cast<double>(in_cycles), static_cast<double>(s.modules))},
        {"runtime_tangles", p.runtime_tangles},
        {"load_bearing_tangles", p.load_bearing_tangles},
        {"members", p.cycles}}},
      {"propagation_cost", p.propagation_cost},
      {"modularity",
       {{"q_declared", m.q_declared},
        {"communities_declared", m.communities_declared},
        {"q_detected", m.q_detected},
        {"communities_detected", m.communities_detected}}},
      {"concentration",
       {{"total_modules", c.total_modules},
        {"packages", c.packages},
        {"max_package_share", c.max_package_share},
        {"module_count_gini", c.module_count_gini},
        {"largest_package", largest}}},
  };
}

// Pairs a band label with that band's count so the four rows print in one loop.
struct TableRow {
  const char* label;
  uint64_t count;
};

// A sentence, a blank line and a four-row table, then the blank line closing the section.
std::string markdown_section(const std::string& sentence, std::string_view header,
                             const Tiers& t, const char* const (&labels)[4]) {
  // labels binds an array of exactly four, one per tier, and header must be the complete first row
  // of the table.
  std::string out = sentence + "\n\n";
  out += header;
  // The separator row right-aligns the count column.
  out += "\n| --- | ---: |\n";
  const TableRow rows[] = {{labels[0], t.low},
                           {labels[1], t.moderate},
                           {labels[2], t.high},
                           {labels[3], t.very_high}};
  for (const TableRow& row : rows) out += fmt::format("| {} | {} |\n", row.label, row.count);
  // The final newline adds the blank line that ends the section, so sections can be concatenated
  // directly.
  return out + "\n";
}

// A bold title, an em dash and the mean to one decimal, as in "**Parameter count** — mean 2.3, p95
// 7, max 12".
std::string spread_sentence(std::string_view title, const Spread& s) {
  return fmt::format("**{}** \u2014 mean {:.1f}, p95 {}, max {}", title, s.avg, s.p95, s.max);
}

std::string markdown_panel(const Panel& panel) {
  const RepoMetrics& r = panel.repo;
  // Each panel opens with a fourth-level heading of its profile name.
  std::string out = "#### " + panel.profile + "\n\n";
  // The complexity sentences append worst_tier of their tiers. The ranges in every label are fixed
  // text and do not decide which tier a function or class falls in.
  out += markdown_section(
      fmt::format("{} (worst tier: {}).", spread_sentence("Cyclomatic complexity", r.cyclomatic),
                  worst_tier(r.cyclomatic_risk)),
      "| Risk tier | Functions |", r.cyclomatic_risk,
      {"low (1\u201310)", "moderate (11\u201320)", "high (21\u201350)", "very high (>50)"});
  out += markdown_section(
      fmt::format("{} (worst tier: {}).", spread_sentence("Cognitive complexity", r.cognitive),
                  worst_tier(r.cognitive_risk)),
      "| Risk tier | Functions |", r.cognitive_risk,
      {"low (\u22645)", "moderate (6\u201315)", "high (16\u201340)", "very high (>40)"});
  // Parameter count, WMC, NOC, CBO and module size end their sentence with a bare period instead
  // of a worst tier.
  out += markdown_section(spread_sentence("Parameter count", r.params) + ".",
                          "| Arity band | Functions |", r.param_count_risk,
                          {"low (\u22644)", "moderate (5\u20136)", "high (7\u201310)", "very high (>10)"});
  out += markdown_section(
      spread_sentence("Class weight (WMC)", r.wmc) + ".", "| WMC band | Classes |", r.wmc_risk,
      {"low (\u226420)", "moderate (21\u201350)", "high (51\u2013200)", "very high (>200)"});
  out += markdown_section(spread_sentence("Inheritance breadth (NOC)", r.noc) + ".",
                          "| NOC band | Classes |", r.noc_risk,
                          {"low (\u22641)", "moderate (2\u20135)", "high (6\u201320)", "very high (>20)"});
  // The CBO sentence carries a note that the figure is approximate.
  out += markdown_section(
      spread_sentence("Class coupling (CBO)", r.cbo) +
          " _(approximate \u2014 misses duck-typed coupling)_.",
      "| CBO band | Classes |", r.cbo_risk,
      {"low (\u22644)", "moderate (5\u20139)", "high (10\u201320)", "very high (>20)"});
  out += markdown_section(
      spread_sentence("Module size (NLOC)", r.module_nloc) + ".", "| NLOC band | Files |",
      r.module_size_risk,
      {"low (\u2264250)", "moderate (251\u2013500)", "high (501\u20131000)", "very high (>1000)"});
  // Exception handling and duplication get one paragraph each and no table; both paragraphs end in
  // a blank line, as the sections do.
  const ExceptionHandling& ex = r.exception_handling;
  out += fmt::format(
      "**Exception handling** \u2014 broad-except rate {:.2f} ({} of {} handlers), swallow rate "
      "{:.2f} ({} `pass`/`continue`/`...`), {} bare. Descriptive, never a gate.\n\n",
      ex.broad_rate, ex.broad, ex.handlers, ex.swallow_rate, ex.swallow, ex.bare);
  const CloneSummary& c = panel.clones;
  out += fmt::format(
      "**Duplication** \u2014 clone ratio {:.2f} ({} of {} functions in TWK020 clone pairs; {} "
      "pairs, largest cluster {}). Descriptive, never a gate.\n\n",
      c.clone_ratio(), c.functions_in_clones, c.functions, c.clone_pairs,
      c.largest_clone_cluster);
  return out;
}

}  // namespace

// Labels are padded to a fixed width so the values line up in one column, and every line ends in a
// newline.
std::string text_panel(std::string_view profile, const RepoMetrics& r) {
  const ExceptionHandling& ex = r.exception_handling;
  const GodUnits& god = r.god_units;
  std::string out;
  out += fmt::format("tarnwick metrics \u2014 {}\n", profile);
  out += fmt::format("  files               {}\n", r.files);
  out += fmt::format("  functions           {}\n", r.functions);
  out += fmt::format("  total lines         {}\n", r.total_loc);
  out += fmt::format("  avg function LoC    {:.1f}\n", r.avg_function_loc);
  out += fmt::format("  max function LoC    {}  (logic {})\n", r.max_function_loc,
                     r.max_logic_function_loc);
  out += fmt::format("  avg cyclomatic      {:.1f}\n", r.cyclomatic.avg);
  out += fmt::format("  p95 cyclomatic      {}\n", r.cyclomatic.p95);
  out += fmt::format("  max cyclomatic      {}\n", r.cyclomatic.max);
  out += fmt::format("  CC risk tiers       {}\n", tier_counts(r.cyclomatic_risk));
  out += fmt::format("  avg/p95/max params  {}\n", spread_line(r.params));
  out += fmt::format("  arity bands         {}\n", tier_counts(r.param_count_risk));
  out += fmt::format("  avg cognitive       {:.1f}\n", r.cognitive.avg);
  out += fmt::format("  p95 cognitive       {}\n", r.cognitive.p95);
  out += fmt::format("  max cognitive       {}\n", r.cognitive.max);
  out += fmt::format("  CoCo risk tiers     {}\n", tier_counts(r.cognitive_risk));
  out += fmt::format("  max nesting         {}\n", r.max_nesting);
  // Rates are multiplied by 100, so a comment_density of 0.123 shows as "12.3%".
  out += fmt::format("  comment density     {:.1f}%\n", r.comment_density * 100);
  out += fmt::format("  docstring coverage  {:.1f}%\n", r.docstring_coverage * 100);
  out += fmt::format("  docstring/code      {:.2f}\n", r.docstring_code_ratio);
  // Both rates print to two decimals, followed by the four raw counts.
  out += fmt::format(
      "  except broad/swallow {:.2f} / {:.2f}  ({} broad, {} swallow, {} bare / {} handlers)\n",
      ex.broad_rate, ex.swallow_rate, ex.broad, ex.swallow, ex.bare, ex.handlers);
  out += fmt::format("  classes             {}\n", r.classes);
  out += fmt::format("  avg/p95/max WMC     {}\n", spread_line(r.wmc));
  out += fmt::format("  WMC bands           {}\n", tier_counts(r.wmc_risk));
  out += fmt::format("  avg/p95/max NOC     {}\n", spread_line(r.noc));
  out += fmt::format("  NOC bands           {}\n", tier_counts(r.noc_risk));
  out += fmt::format("  avg/p95/max CBO     {}\n", spread_line(r.cbo));
  out += fmt::format("  CBO bands           {}\n", tier_counts(r.cbo_risk));
  out += fmt::format("  avg/p95/max module  {}  NLOC\n", spread_line(r.module_nloc));
  out += fmt::format("  module NLOC bands   {}\n", tier_counts(r.module_size_risk));
  // Top-level code ratios print with no decimals, so 0.456 shows as "46%".
  out += fmt::format("  top-level code      avg {:.0f}% / max {:.0f}%  ({} undecomposed module(s))\n",
                     r.top_level_code.avg_ratio * 100, r.top_level_code.max_ratio * 100,
                     r.top_level_code.undecomposed_modules);
  // The god-unit total is printed as stored, beside its four parts.
  out += fmt::format(
      "  god-unit tail       {}  (cognitive {} / cyclomatic {} / WMC {} / module {})\n", god.total,
      god.very_high_cognitive_functions, god.very_high_cyclomatic_functions,
      god.very_high_wmc_classes, god.very_high_size_modules);
  return out;
}

// Two indented lines in text_panel's layout; "n/a" is printed when concentration has no largest
// package.
std::string concentration_lines(const Concentration& c) {
  std::string largest = "n/a";
  if (c.largest) {
    largest = fmt::format("{}, {}/{} modules", c.largest->package, c.largest->modules,
                          c.total_modules);
  }
  return fmt::format("  max package share   {:.2f}  ({})\n", c.max_package_share, largest) +
         fmt::format("  module-count gini   {:.2f}  (over {} packages)\n", c.module_count_gini,
                     c.packages);
}

// One text line holding the clone_ratio that CloneSummary computes and the counts behind it.
std::string clone_ratio_line(const CloneSummary& c) {
  return fmt::format(
      "  clone ratio         {:.2f}  ({} fns in clones / {} ; {} pairs, largest cluster {})\n",
      c.clone_ratio(), c.functions_in_clones, c.functions, c.clone_pairs, c.largest_clone_cluster);
}

// Each panel is a flat object of repository figures, with tiers, spreads, god units, exception
// handling, packages and duplication nested as sub-objects.
nlohmann::json json_panel(const RepoMetrics& r, const PackageFigures& packages,
                          const CloneSummary& clones) {
  const ExceptionHandling& ex = r.exception_handling;
  const GodUnits& god = r.god_units;
  // The order of this initializer does not reach the output, because objects are written with keys
  // ascending.
  return {
      {"files", r.files},
      {"functions", r.functions},
      {"total_loc", r.total_loc},
      {"avg_function_loc", r.avg_function_loc},
      {"max_function_loc", r.max_function_loc},
      {"max_logic_function_loc", r.max_logic_function_loc},
      {"avg_cyclomatic", r.cyclomatic.avg},
      {"p95_cyclomatic", r.cyclomatic.p95},
      {"max_cyclomatic", r.cyclomatic.max},
      {"cyclomatic_risk", tiers_json(r.cyclomatic_risk)},
      {"params", spread_json(r.params)},
      {"param_count_risk", tiers_json(r.param_count_risk)},
      {"avg_cognitive", r.cognitive.avg},
      {"p95_cognitive", r.cognitive.p95},
      {"max_cognitive", r.cognitive.max},
      {"cognitive_risk", tiers_json(r.cognitive_risk)},
      {"max_nesting", r.max_nesting},
      {"comment_density", r.comment_density},
      {"param_annotation_coverage", r.param_annotation_coverage},
      {"fully_annotated_function_rate", r.fully_annotated_function_rate},
      {"module_nloc", spread_json(r.module_nloc)},
      {"module_size_risk", tiers_json(r.module_size_risk)},
      {"top_level_code",
       {{"avg_ratio", r.top_level_code.avg_ratio},
        {"max_ratio", r.top_level_code.max_ratio},
        {"undecomposed_modules", r.top_level_code.undecomposed_modules}}},
      {"god_units",
       {{"very_high_cognitive_functions", god.very_high_cognitive_functions},
        {"very_high_cyclomatic_functions", god.very_high_cyclomatic_functions},
        {"very_high_wmc_classes", god.very_high_wmc_classes},
        {"very_high_size_modules", god.very_high_size_modules},
        {"total", god.total}}},
      {"classes", r.classes},
      {"avg_wmc", r.wmc.avg},
      {"p95_wmc", r.wmc.p95},
      {"max_wmc", r.wmc.max},
      {"wmc_risk", tiers_json(r.wmc_risk)},
      {"avg_dit", r.avg_dit},
      {"max_dit", r.max_dit},
      {"avg_noc", r.noc.avg},
      {"p95_noc", r.noc.p95},
      {"max_noc", r.noc.max},
      {"noc_risk", tiers_json(r.noc_risk)},
      {"avg_cbo", r.cbo.avg},
      {"p95_cbo", r.cbo.p95},
      {"max_cbo", r.cbo.max},
      {"cbo_risk", tiers_json(r.cbo_risk)},
      {"docstring_coverage", r.docstring_coverage},
      {"docstring_code_ratio", r.docstring_code_ratio},
      {"exception_handling",
       {{"handlers", ex.handlers},
        {"bare", ex.bare},
        {"broad", ex.broad},
        {"swallow", ex.swallow},
        {"broad_rate", ex.broad_rate},
        {"swallow_rate", ex.swallow_rate}}},
      {"packages", packages_json(packages)},
      {"duplication",
       {{"clone_ratio", clones.clone_ratio()},
        {"functions_in_clones", clones.functions_in_clones},
        {"functions", clones.functions},
        {"clone_pairs", clones.clone_pairs},
        {"largest_clone_cluster", clones.largest_clone_cluster}}},
  };
}

std::string json_summary(std::span<const Panel> panels, const TestSummary& tests,
                         size_t unreadable) {
  // Starts as an explicit object, so an empty span still yields "profiles": {} instead of null.
  nlohmann::json profiles = nlohmann::json::object();
  for (const Panel& panel : panels) {
    // If two panels share a profile name, only the later one is kept.
    profiles[panel.profile] = json_panel(panel.repo, panel.packages, panel.clones);
  }
  // test_proxies comes from json_object of the test summary and sits beside profiles at the top
  // level.
  nlohmann::json doc = {{"profiles", std::move(profiles)}, {"test_proxies", json_object(tests)}};
  // The unreadable_files key appears only when some file could not be read.
  if (unreadable != 0) doc["unreadable_files"] = unreadable;
  return dump_compact(doc);
}

// Text line for files left unmeasured, with the label padded to the panel's value column.
std::string unreadable_line(size_t unreadable) {
  return "unreadable files    " + std::to_string(unreadable) +
         "  (not measured; see the error: lines)\n";
}

// A third-level heading, then every panel in span order.
std::string markdown_summary(std::span<const Panel> panels, const TestSummary& tests) {
  std::string out = "### tarnwick metrics\n\n";
  for (const Panel& panel : panels) out += markdown_panel(panel);
  // The tests paragraph follows the last panel directly, since each panel already ends in a blank
  // line.
  return out + markdown_paragraph(tests);
}

}  // namespace tw::metrics
