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
#include "metrics/import_graph.hpp"
#include "metrics/test_proxies.hpp"

namespace tw::metrics {

struct Panel {
  std::string profile;
  RepoMetrics repo;
  CloneSummary clones;
  PackageFigures packages;  // JSON; the text panel shows the concentration
};

// The 32 lines of a profile's text panel.
std::string text_panel(std::string_view profile, const RepoMetrics& repo);
// The two package-concentration lines printed after a text panel.
std::string concentration_lines(const Concentration& concentration);
// The clone-ratio line that closes a text panel.
std::string clone_ratio_line(const CloneSummary& clones);

nlohmann::json json_panel(const RepoMetrics& repo, const PackageFigures& packages,
                          const CloneSummary& clones);
// The whole JSON document on one line, without a line feed. `unreadable` files (that could not
// be read or decoded) are counted under "unreadable_files", which is there only when some were.
std::string json_summary(std::span<const Panel> panels, const TestSummary& tests,
                         size_t unreadable = 0);
// The line that closes a text report when files could not be read or decoded.
std::string unreadable_line(size_t unreadable);
// The GitHub Markdown summary, without the final line feed the command adds.
std::string markdown_summary(std::span<const Panel> panels, const TestSummary& tests);

}  // namespace tw::metrics
