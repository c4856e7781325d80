#include "diagnostics/file_report.hpp"

namespace tw {

namespace {

std::vector<Placement> placements_from_source(const FileReport& report,
                                              PlacementNeeds needs = {}) {
  std::vector<Placement> placements;
  placements.reserve(report.diagnostics.size());
  PositionMap positions(report.source);
  for (const Diagnostic& d : report.diagnostics) placements.push_back(positions.place(d.range, needs));
  return placements;
}

}  // namespace

void place_findings(FileReport& report, PlacementNeeds needs) {
  report.placements = placements_from_source(report, needs);
}

std::span<const Placement> placements_of(const FileReport& report,
                                         std::vector<Placement>& scratch) {
  if (report.placements.size() == report.diagnostics.size()) return report.placements;
  scratch = placements_from_source(report);
  return scratch;
}

}  // namespace tw
