// The aggregate of a set of files (one profile's panel) and the clone summary of a profile.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "metrics/records.hpp"

namespace tw::metrics {

// Counts per risk tier or band; every value falls in exactly one.
struct Tiers {
  uint64_t low = 0;
  uint64_t moderate = 0;
  uint64_t high = 0;
  uint64_t very_high = 0;
};

// Inclusive upper bounds of the low, moderate and high rows; above the last is very high.
// "very high", "high", "moderate", "low" for the worst non-empty tier; "n/a" when all are empty.
std::string_view worst_tier(const Tiers& tiers);

struct TierBounds {
  uint64_t low, moderate, high;
};

inline constexpr TierBounds kCyclomaticTiers{10, 20, 50};
inline constexpr TierBounds kCognitiveTiers{5, 15, 40};
inline constexpr TierBounds kArityBands{4, 6, 10};
inline constexpr TierBounds kModuleSizeBands{250, 500, 1000};
inline constexpr TierBounds kWmcBands{20, 50, 200};
inline constexpr TierBounds kNocBands{1, 5, 20};
inline constexpr TierBounds kCboBands{4, 9, 20};

struct Spread {
  double avg = 0.0;
  uint64_t p95 = 0;
  uint64_t max = 0;
};

struct TopLevelCode {
  double avg_ratio = 0.0;
  double max_ratio = 0.0;
  uint64_t undecomposed_modules = 0;
};

struct GodUnits {
  uint64_t very_high_cognitive_functions = 0;
  uint64_t very_high_cyclomatic_functions = 0;
  uint64_t very_high_wmc_classes = 0;
  uint64_t very_high_size_modules = 0;
  uint64_t total = 0;
};

struct ExceptionHandling {
  uint64_t handlers = 0;
  uint64_t bare = 0;
  uint64_t broad = 0;
  uint64_t swallow = 0;
  double broad_rate = 0.0;
  double swallow_rate = 0.0;
};

struct RepoMetrics {
  uint64_t files = 0;
  uint64_t functions = 0;
  uint64_t total_loc = 0;
  double avg_function_loc = 0.0;
  uint64_t max_function_loc = 0;
  uint64_t max_logic_function_loc = 0;
  Spread cyclomatic;
  Tiers cyclomatic_risk;
  Spread params;  // of arity
  Tiers param_count_risk;
  Spread cognitive;
  Tiers cognitive_risk;
  uint64_t max_nesting = 0;
  double comment_density = 0.0;
  double param_annotation_coverage = 0.0;
  double fully_annotated_function_rate = 0.0;
  Spread module_nloc;
  Tiers module_size_risk;
  TopLevelCode top_level_code;
  GodUnits god_units;
  uint64_t classes = 0;
  Spread wmc;
  Tiers wmc_risk;
  double avg_dit = 0.0;
  uint64_t max_dit = 0;
  Spread noc;
  Tiers noc_risk;
  Spread cbo;
  Tiers cbo_risk;
  double docstring_coverage = 0.0;
  double docstring_code_ratio = 0.0;
  ExceptionHandling exception_handling;
};

RepoMetrics aggregate(std::span<const FileMetrics* const> files);

// Nearest-rank 95th percentile; 0 for no values. Sorts `values`.
uint64_t percentile_95(std::span<uint64_t> values);

struct CloneSummary {
  uint64_t clone_pairs = 0;
  uint64_t functions_in_clones = 0;
  uint64_t functions = 0;
  uint64_t largest_clone_cluster = 0;
  double clone_ratio() const {
    return functions == 0 ? 0.0
                          : static_cast<double>(functions_in_clones) / static_cast<double>(functions);
  }
};

// `in_profile[u]` tells whether clone unit u's file belongs to the profile; `pairs` are the
// detector's (i, j) unit pairs in its order.
CloneSummary clone_summary(const std::vector<bool>& in_profile,
                           std::span<const std::pair<size_t, size_t>> pairs);

}  // namespace tw::metrics
