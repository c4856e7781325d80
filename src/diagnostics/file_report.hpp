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

// The placements of a report's findings, parallel to them once placed. A run whose output reads
// neither a finding's end nor its line hash (most do not) keeps only the starts: a third of the
// room, for every finding until the report is written.
class PlacementList {
 public:
  PlacementList() = default;
  explicit PlacementList(PlacementNeeds needs) : starts_only_(!needs.end && !needs.line_hash) {}

  size_t size() const { return starts_only_ ? starts_.size() : whole_.size(); }
  PlacementView view() const {
    return starts_only_ ? PlacementView::of_starts(starts_) : PlacementView(whole_);
  }

  void push_back(const Placement& placement) {
    if (starts_only_) {
      starts_.push_back(placement.start);
    } else {
      whole_.push_back(placement);
    }
  }
  // Puts the placement at `from` at `to`, as retain_findings closes the gaps.
  void copy_within(size_t from, size_t to) {
    if (starts_only_) {
      starts_[to] = starts_[from];
    } else {
      whole_[to] = whole_[from];
    }
  }
  void reserve(size_t n) { starts_only_ ? starts_.reserve(n) : whole_.reserve(n); }
  void resize(size_t n) { starts_only_ ? starts_.resize(n) : whole_.resize(n); }
  void shrink_to_fit() { starts_only_ ? starts_.shrink_to_fit() : whole_.shrink_to_fit(); }

 private:
  bool starts_only_ = false;
  std::vector<Placement> whole_;
  std::vector<LineCol> starts_;
};

struct FileReport {
  std::string path;  // display path
  // The text as read, while the file is being worked on: every range refers to it, also after
  // --fix. A check run lets it go once the findings are placed.
  std::string source;
  std::vector<Diagnostic> diagnostics;
  // Parallel to `diagnostics` once the findings are placed (place_findings); empty before.
  PlacementList placements = {};
};

// Works out the placement of every finding of `report` from its source.
void place_findings(FileReport& report, PlacementNeeds needs = {});

// The placements of the report's findings: the recorded ones, or, for a report that still
// holds its text and has none recorded (the hook mode, tests), worked out into `scratch` now.
PlacementView placements_of(const FileReport& report, std::vector<Placement>& scratch);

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
      if (placed) report.placements.copy_within(i, kept);
    }
    ++kept;
  }
  report.diagnostics.resize(kept);
  if (placed) report.placements.resize(kept);
}

}  // namespace tw
