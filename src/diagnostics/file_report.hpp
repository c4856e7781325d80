// The findings of one checked file, with what the writers need to place them.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/diagnostic.hpp"
#include "diagnostics/position.hpp"

namespace tw {

struct FileReport {
  std::string path;  // display path
  // The text as read, while the file is being worked on: every range refers to it, also after
  // --fix. A check run lets it go once the findings are placed.
  std::string source;
  std::vector<Diagnostic> diagnostics;
  // Parallel to `diagnostics` once the findings are placed (place_findings); empty before.
  std::vector<Placement> placements = {};
};

// Works out the placement of every finding of `report` from its source.
void place_findings(FileReport& report, PlacementNeeds needs = {});

// The placements of the report's findings: the recorded ones, or, for a report that still
// holds its text and has none recorded (the hook mode, tests), worked out into `scratch` now.
std::span<const Placement> placements_of(const FileReport& report,
                                         std::vector<Placement>& scratch);

// Keeps the findings (and their placements, when placed) for which `keep(index)` holds, in
// their order.
template <class Keep>
void retain_findings(FileReport& report, Keep keep) {
  bool placed = report.placements.size() == report.diagnostics.size();
  size_t kept = 0;
  for (size_t i = 0; i < report.diagnostics.size(); ++i) {
    if (!keep(i)) continue;
    if (kept != i) {
      report.diagnostics[kept] = std::move(report.diagnostics[i]);
      if (placed) report.placements[kept] = report.placements[i];
    }
    ++kept;
  }
  report.diagnostics.resize(kept);
  if (placed) report.placements.resize(kept);
}

}  // namespace tw
