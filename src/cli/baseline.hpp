// The baseline of `check`: the findings a team accepts when it adopts the linter on existing
// code. `--write-baseline FILE` records a run's findings; `--baseline FILE` drops the findings
// recorded there, so that only new ones are reported. Findings are matched by their FindingKey
// (report/fingerprint.hpp) and display path, never by line number.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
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

// Whether a rule ran on a file of the run, and if not, why.
enum class RuleRun { Ran, PreviewOff, NotSelected };
using RuleRunOf = std::function<RuleRun(std::string_view code, std::string_view path)>;

// The unmatched entries of a run, by what their not matching means.
struct UnmatchedCounts {
  // Their file was checked in this run, the rule ran on it and no longer has such a finding; or
  // the file was not discovered and no longer exists.
  size_t stale = 0;
  // Their file was checked, but their rule did not run on it, so nothing is known of them: a
  // preview rule in a run without preview, or a rule not selected for the file.
  size_t preview_off = 0;
  size_t not_selected = 0;
};

// Sorts the unmatched entries by what their not matching means; `rule_run` says whether an
// entry's rule ran on its file. Entries for files this run did not look at (a narrower set of
// paths, a file that failed to parse) are not counted.
UnmatchedCounts count_unmatched(std::span<const BaselineEntry> unmatched,
                                std::span<const FileReport> reports,
                                std::span<const std::string> discovered, const RuleRunOf& rule_run);

// The baseline file for the findings of `reports`: {"entries": [...], "version": 1} with the
// entries sorted by path, code, line hash and occurrence, two-space indented, ending in a line
// break. Each entry also carries its finding's message for the reader; matching ignores it.
std::string baseline_document(std::span<const FileReport> reports);

}  // namespace tw::cli
