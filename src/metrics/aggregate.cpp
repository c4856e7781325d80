/*
 * Folds the per-file metrics of a repository into one RepoMetrics: aggregate runs a file pass, a
 * function pass and a class pass over the same span, each adding counts, risk tiers and spreads
 * into the shared result. The function and class passes feed one Documentation tally, from which
 * docstring coverage is derived at the end. Collected keeps every value of a distribution so that
 * its mean, 95th percentile and maximum can be taken once a pass ends. clone_summary groups clone
 * pairs into clusters with a union-find.
 */
#include "metrics/aggregate.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "metrics/json.hpp"

namespace tw::metrics {

namespace {

// Bounds are inclusive upper limits checked from the lowest up: with bounds 10/20/30, a value of
// 20 is moderate, 30 is high and 31 is very high.
void add_to_tier(Tiers& tiers, TierBounds bounds, uint64_t value) {
  if (value <= bounds.low) {
    ++tiers.low;
  } else if (value <= bounds.moderate) {
    ++tiers.moderate;
  } else if (value <= bounds.high) {
    ++tiers.high;
  } else {
    ++tiers.very_high;
  }
}

// One distribution's values, gathered to derive its spread.
struct Collected {
  std::vector<uint64_t> values;
  uint64_t max = 0;
  double sum = 0;
  void add(uint64_t value) {
    values.push_back(value);
    max = std::max(max, value);
    sum += static_cast<double>(value);
  }
  // percentile_95 reorders `values` in place, so their insertion order is not kept after this
  // call.
  Spread spread() {
    return {ratio(sum, static_cast<double>(values.size())), percentile_95(values), max};
  }
};

// Any name that does not start with an underscore counts as public, an empty name included.
bool is_public(const std::string& name) { return name.empty() || name.front() != '_'; }

void add_files(RepoMetrics& repo, std::span<const FileMetrics* const> files) {
  Collected nloc;
  uint64_t comments = 0;
  double ratio_sum = 0;
  uint64_t ratio_files = 0;
  ExceptionHandling& ex = repo.exception_handling;
  for (const FileMetrics* file : files) {
    ++repo.files;
    repo.total_loc += file->loc;
    comments += file->comment_lines;
    ex.handlers += file->except_handlers;
    ex.bare += file->bare_excepts;
    ex.broad += file->broad_excepts;
    ex.swallow += file->swallowing_excepts;
    add_to_tier(repo.module_size_risk, kModuleSizeBands, file->nloc);
    nloc.add(file->nloc);
    uint64_t top = file->top_level_statements;
    uint64_t all = top + file->function_statements;
    // A file with no statements skips only the top-level share; its lines, comments, handlers and
    // size tier are already counted. For example, 20 top-level and 10 function statements give a
    // share of about 0.67, and since 20 > 14 the module counts as undecomposed.
    if (all == 0) continue;
    double share = static_cast<double>(top) / static_cast<double>(all);
    ratio_sum += share;
    ++ratio_files;
    repo.top_level_code.max_ratio = std::max(repo.top_level_code.max_ratio, share);
    if (top > 14 && share >= 0.6) ++repo.top_level_code.undecomposed_modules;
  }
  repo.module_nloc = nloc.spread();
  repo.top_level_code.avg_ratio = ratio(ratio_sum, static_cast<double>(ratio_files));
  // Density is taken over the summed lines of all files, not averaged per file.
  repo.comment_density = ratio(static_cast<double>(comments), static_cast<double>(repo.total_loc));
  ex.broad_rate = ratio(static_cast<double>(ex.broad), static_cast<double>(ex.handlers));
  ex.swallow_rate = ratio(static_cast<double>(ex.swallow), static_cast<double>(ex.handlers));
}

// Shared by the function and class passes, so coverage covers both kinds of unit; private names
// are left out of both counts.
struct Documentation {
  uint64_t public_units = 0;
  uint64_t documented = 0;
  void add(const std::string& name, bool has_docstring) {
    if (!is_public(name)) return;
    ++public_units;
    if (has_docstring) ++documented;
  }
};

void add_functions(RepoMetrics& repo, std::span<const FileMetrics* const> files,
                   Documentation& docs) {
  Collected cyclomatic, arity, cognitive;
  double loc_sum = 0;
  uint64_t typed = 0, annotatable = 0, fully_annotated = 0, statements = 0, docstring_lines = 0;
  for (const FileMetrics* file : files) {
    for (const FunctionMetrics& fn : file->functions) {
      ++repo.functions;
      loc_sum += static_cast<double>(fn.loc);
      cyclomatic.add(fn.cyclomatic);
      arity.add(fn.arity);
      cognitive.add(fn.cognitive);
      add_to_tier(repo.cyclomatic_risk, kCyclomaticTiers, fn.cyclomatic);
      add_to_tier(repo.param_count_risk, kArityBands, fn.arity);
      add_to_tier(repo.cognitive_risk, kCognitiveTiers, fn.cognitive);
      repo.max_function_loc = std::max(repo.max_function_loc, fn.loc);
      // Only functions whose cognitive score is above 4 take part in this maximum.
      if (fn.cognitive > 4) repo.max_logic_function_loc = std::max(repo.max_logic_function_loc, fn.loc);
      repo.max_nesting = std::max(repo.max_nesting, fn.max_nesting);
      typed += fn.typed_params;
      annotatable += fn.annotatable_params;
      statements += fn.ncss;
      docstring_lines += fn.docstring_lines;
      // A function with no annotatable parameters counts as fully annotated once its return is
      // annotated, since 0 == 0.
      if (fn.has_return_annotation && fn.typed_params == fn.annotatable_params) ++fully_annotated;
      docs.add(fn.name, fn.has_docstring);
    }
  }
  auto count = static_cast<double>(repo.functions);
  repo.avg_function_loc = ratio(loc_sum, count);
  repo.cyclomatic = cyclomatic.spread();
  repo.params = arity.spread();
  repo.cognitive = cognitive.spread();
  repo.param_annotation_coverage = ratio(static_cast<double>(typed), static_cast<double>(annotatable));
  repo.fully_annotated_function_rate = ratio(static_cast<double>(fully_annotated), count);
  repo.docstring_code_ratio =
      ratio(static_cast<double>(docstring_lines), static_cast<double>(statements));
}

void add_classes(RepoMetrics& repo, std::span<const FileMetrics* const> files,
                 Documentation& docs) {
  Collected wmc, noc, cbo;
  double dit_sum = 0;
  for (const FileMetrics* file : files) {
    for (const ClassMetrics& cls : file->classes) {
      ++repo.classes;
      wmc.add(cls.wmc);
      noc.add(cls.noc);
      cbo.add(cls.cbo);
      dit_sum += static_cast<double>(cls.dit);
      repo.max_dit = std::max(repo.max_dit, cls.dit);
      add_to_tier(repo.wmc_risk, kWmcBands, cls.wmc);
      add_to_tier(repo.noc_risk, kNocBands, cls.noc);
      add_to_tier(repo.cbo_risk, kCboBands, cls.cbo);
      docs.add(cls.name, cls.has_docstring);
    }
  }
  repo.wmc = wmc.spread();
  repo.noc = noc.spread();
  repo.cbo = cbo.spread();
  repo.avg_dit = ratio(dit_sum, static_cast<double>(repo.classes));
}

// Union-find over clone units, with path halving.
size_t find_root(std::vector<size_t>& parent, size_t u) {
  while (parent[u] != u) {
    // Path halving: each step points u at its grandparent, which shortens later searches.
    parent[u] = parent[parent[u]];
    u = parent[u];
  }
  return u;
}

}  // namespace

std::string_view worst_tier(const Tiers& t) {
  // Returns the highest tier that holds any value, and "n/a" when every tier is empty.
  if (t.very_high != 0) return "very high";
  if (t.high != 0) return "high";
  if (t.moderate != 0) return "moderate";
  if (t.low != 0) return "low";
  return "n/a";
}

uint64_t percentile_95(std::span<uint64_t> values) {
  if (values.empty()) return 0;
  // Nearest-rank method: with 10 values, k = ceil(9.5) = 10, so the result is the 10th smallest
  // value, the maximum.
  auto k = static_cast<size_t>(std::ceil(0.95 * static_cast<double>(values.size())));
  size_t rank = std::min(k, values.size());
  // The value of that rank in ascending order: a partial ordering finds it without a sort.
  auto at = values.begin() + static_cast<std::ptrdiff_t>(rank == 0 ? 0 : rank - 1);
  // Reorders the caller's span: only the element at `at` ends up in its sorted place.
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

RepoMetrics aggregate(std::span<const FileMetrics* const> files) {
  RepoMetrics repo;
  Documentation docs;
  // The god-unit counts below read very-high tiers filled by these passes, so they must run first.
  add_files(repo, files);
  add_functions(repo, files, docs);
  add_classes(repo, files, docs);
  repo.docstring_coverage =
      ratio(static_cast<double>(docs.documented), static_cast<double>(docs.public_units));
  GodUnits& god = repo.god_units;
  god.very_high_cognitive_functions = repo.cognitive_risk.very_high;
  god.very_high_cyclomatic_functions = repo.cyclomatic_risk.very_high;
  god.very_high_wmc_classes = repo.wmc_risk.very_high;
  god.very_high_size_modules = repo.module_size_risk.very_high;
  // A function in both the very-high cognitive and the very-high cyclomatic tier is counted twice
  // in the total.
  god.total = god.very_high_cognitive_functions + god.very_high_cyclomatic_functions +
              god.very_high_wmc_classes + god.very_high_size_modules;
  return repo;
}

CloneSummary clone_summary(const std::vector<bool>& in_profile,
                           std::span<const std::pair<size_t, size_t>> pairs) {
  CloneSummary summary;
  summary.functions = static_cast<uint64_t>(std::count(in_profile.begin(), in_profile.end(), true));
  std::vector<size_t> parent(in_profile.size());
  std::iota(parent.begin(), parent.end(), size_t{0});
  std::vector<bool> marked(in_profile.size(), false);
  for (auto [i, j] : pairs) {
    // `in_profile` is indexed by function; a pair with either side outside the profile adds
    // neither a pair nor a cluster member.
    if (!in_profile[i] || !in_profile[j]) continue;
    ++summary.clone_pairs;
    marked[i] = marked[j] = true;
    // Joins the two clusters by hanging i's root under j's root.
    parent[find_root(parent, i)] = find_root(parent, j);
  }
  std::vector<uint64_t> cluster(in_profile.size(), 0);
  for (size_t u = 0; u < in_profile.size(); ++u) {
    if (!marked[u]) continue;
    ++summary.functions_in_clones;
    // Counts members per root. Pairs (0,1), (1,2) and (3,4) give 3 clone pairs, 5 functions in
    // clones and a largest cluster of 3.
    uint64_t size = ++cluster[find_root(parent, u)];
    summary.largest_clone_cluster = std::max(summary.largest_clone_cluster, size);
  }
  return summary;
}

}  // namespace tw::metrics
