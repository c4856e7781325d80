// The baseline of `check`: the findings a team accepts when it adopts the linter on existing
// code. `--write-baseline FILE` records a run's findings; `--baseline FILE` drops the findings
// recorded there, so that only new ones are reported. Findings are matched by their FindingKey
// (report/fingerprint.hpp) and display path, never by line number.
#pragma once

#include <compare>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "diagnostics/file_report.hpp"

namespace tw::cli {

struct BaselineEntry {
  std::string path;
  std::string code;
  std::string line_hash;
  uint32_t occurrence = 0;
  auto operator<=>(const BaselineEntry&) const = default;
};

class Baseline {
 public:
  // Reads a baseline file. A missing or unreadable file is "reading baseline {path}: ...", a
  // file that is not a baseline "parsing baseline {path}: ..."; neither is ever taken as empty.
  static Expected<Baseline> load(const std::string& path);
  static Expected<Baseline> parse(std::string_view text);

  // Removes from each report the findings the baseline holds (each entry accounts for one
  // finding) and returns the entries that matched none, in entry order.
  std::vector<BaselineEntry> drop_known(std::vector<FileReport>& reports) const;

  // The same for the findings of one report from position `first` on, which are keyed among
  // themselves: the findings before `first` must have codes of their own (a check run drops
  // the per-file findings of a file first, and the project-wide ones later). Returns the
  // positions in the baseline of the entries that matched, for `unmatched`.
  std::vector<size_t> drop_known(FileReport& report, size_t first = 0) const;

  // The entries whose position is not marked in `matched`, in entry order.
  std::vector<BaselineEntry> unmatched(const std::vector<bool>& matched) const;

  size_t size() const { return entries_.size(); }

 private:
  std::vector<BaselineEntry> entries_;  // sorted
};

// How many of the unmatched entries are stale: their file was checked in this run and no longer
// has such a finding, or it was not discovered and no longer exists. Entries for files this
// run did not look at (a narrower set of paths, a file that failed to parse) are not counted.
size_t count_stale(std::span<const BaselineEntry> unmatched, std::span<const FileReport> reports,
                   std::span<const std::string> discovered);

// The baseline file for the findings of `reports`: {"entries": [...], "version": 1} with the
// entries sorted by path, code, line hash and occurrence, two-space indented, ending in a line
// break. Each entry also carries its finding's message for the reader; matching ignores it.
std::string baseline_document(std::span<const FileReport> reports);

}  // namespace tw::cli
