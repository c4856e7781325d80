#include "diagnostics/file_report.hpp"

namespace tw {

namespace {

// Appends the placement of each finding to `out`, a PlacementList or a vector of placements.
template <class Out>
void place_from_source(const FileReport& report, PlacementNeeds needs, Out& out) {
  out.reserve(report.diagnostics.size());
  PositionMap positions(report.source);
  for (const Diagnostic& d : report.diagnostics) out.push_back(positions.place(d.range, needs));
}

}  // namespace

void place_findings(FileReport& report, PlacementNeeds needs) {
  PlacementList placements(needs);
  place_from_source(report, needs, placements);
  report.placements = std::move(placements);
}

PlacementView placements_of(const FileReport& report, std::vector<Placement>& scratch) {
  if (report.placements.size() == report.diagnostics.size()) return report.placements.view();
  scratch.clear();
  place_from_source(report, PlacementNeeds{}, scratch);
  return scratch;
}

}  // namespace tw
