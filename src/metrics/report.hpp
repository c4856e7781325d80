// The renderings of profile panels: the text panel, the JSON document and the GitHub
// Markdown summary.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "metrics/aggregate.hpp"
#include "metrics/test_proxies.hpp"

namespace tw::metrics {

// How a profile's modules spread over its packages.
struct Concentration {
  struct Largest {
    std::string package;
    uint64_t modules = 0;
  };
  uint64_t total_modules = 0;
  uint64_t packages = 0;
  double max_package_share = 0.0;
  double module_count_gini = 0.0;
  std::optional<Largest> largest;  // none without modules
};

// The architecture figures of a profile's first-party import graph. Default-constructed,
// they are those of a graph without modules.
struct PackageFigures {
  uint64_t modules = 0;
  uint64_t packages = 0;
  uint64_t module_edges = 0;
  uint64_t package_edges = 0;
  std::vector<std::vector<std::string>> cycles;  // each sorted, largest first
  uint64_t runtime_tangles = 0;
  uint64_t load_bearing_tangles = 0;
  double propagation_cost = 0.0;
  double q_declared = 0.0;
  uint64_t communities_declared = 0;
  double q_detected = 0.0;
  uint64_t communities_detected = 0;
  Concentration concentration;
};

struct Panel {
  std::string profile;
  RepoMetrics repo;
  CloneSummary clones;
  PackageFigures packages;  // JSON only
};

// The 32 lines of a profile's text panel.
std::string text_panel(std::string_view profile, const RepoMetrics& repo);
// The two package-concentration lines printed after a text panel.
std::string concentration_lines(const Concentration& concentration);
// The clone-ratio line that closes a text panel.
std::string clone_ratio_line(const CloneSummary& clones);

nlohmann::json json_panel(const RepoMetrics& repo, const PackageFigures& packages,
                          const CloneSummary& clones);
// The whole JSON document on one line, without a line feed.
std::string json_summary(std::span<const Panel> panels, const TestSummary& tests);
// The GitHub Markdown summary, without the final line feed the command adds.
std::string markdown_summary(std::span<const Panel> panels, const TestSummary& tests);

}  // namespace tw::metrics
