/*
 * Reads, matches and writes the baseline of known findings: a JSON object holding a version and an
 * array of entries, each keyed by path, code, line hash and occurrence. parse validates strictly
 * and sorts the entries so drop_known can binary-search them. drop_known removes the matched
 * findings from the reports and records which entries were used, and unmatched returns the rest.
 * count_unmatched sorts those leftovers into stale, preview-off and not-selected counts, and
 * baseline_document writes the current findings back in the sorted form that parse reads.
 */
#include "cli/baseline.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "base/io.hpp"
#include "cli/json_input.hpp"
#include "report/fingerprint.hpp"

namespace tw::cli {
namespace {

using nlohmann::json;

// The only version parse accepts and the one baseline_document writes.
constexpr int kVersion = 1;

// Exactly 16 characters, each 0-9 or a-f, so an uppercase hash is refused.
bool is_line_hash(const json& value) {
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  return text.size() == 16 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Unknown keys are rejected before any field is read, so a misspelt key fails instead of being
// ignored; `message` is type-checked but never stored, so matching uses path, code, line hash and
// occurrence alone.
Expected<BaselineEntry> parse_entry(const json& item) {
  if (!item.is_object()) return Error("not an object");
  for (const auto& [key, value] : item.items()) {
    if (key != "code" && key != "line_hash" && key != "message" && key != "occurrence" &&
        key != "path") {
      return Error("unknown key `" + key + "`");
    }
  }
  BaselineEntry entry;
  // Both string fields share one check; the ternary on the key picks which member receives the
  // value.
  for (const char* key : {"code", "path"}) {
    auto it = item.find(key);
    if (it == item.end() || !it->is_string()) {
      return Error(std::string("`") + key + "` must be a string");
    }
    (std::string_view(key) == "code" ? entry.code : entry.path) = it->get<std::string>();
  }
  auto hash = item.find("line_hash");
  if (hash == item.end() || !is_line_hash(*hash)) {
    return Error("`line_hash` must be 16 lowercase hexadecimal digits");
  }
  entry.line_hash = hash->get<std::string>();
  // Must be an unsigned JSON number no larger than 4294967295, so -1 and 2.5 fail, and 4294967296
  // fails before the narrowing get<uint32_t>.
  auto occurrence = item.find("occurrence");
  if (occurrence == item.end() || !occurrence->is_number_unsigned() ||
      occurrence->get<uint64_t>() > std::numeric_limits<uint32_t>::max()) {
    return Error("`occurrence` must be a whole number");
  }
  entry.occurrence = occurrence->get<uint32_t>();
  auto message = item.find("message");
  if (message != item.end() && !message->is_string()) return Error("`message` must be a string");
  return entry;
}

}  // namespace

Expected<Baseline> Baseline::parse(std::string_view text) {
  Expected<json> doc = parse_json(text);
  if (!doc) return std::move(doc).error();
  if (!doc->is_object()) return Error("expected a JSON object with `entries` and `version`");
  for (const auto& [key, value] : doc->items()) {
    if (key != "entries" && key != "version") return Error("unknown key `" + key + "`");
  }
  auto version = doc->find("version");
  // is_number_integer rejects 1.0, so the version must be written as a bare integer.
  if (version == doc->end() || !version->is_number_integer()) {
    return Error("`version` must be a whole number");
  }
  if (version->get<int64_t>() != kVersion) {
    return Error("unsupported version " + version->dump() + " (expected " +
                 std::to_string(kVersion) + ")");
  }
  auto entries = doc->find("entries");
  if (entries == doc->end() || !entries->is_array()) return Error("`entries` must be an array");
  Baseline baseline;
  baseline.entries_.reserve(entries->size());
  for (size_t i = 0; i < entries->size(); ++i) {
    Expected<BaselineEntry> entry = parse_entry((*entries)[i]);
    // The error is wrapped with the failing item's index, for example entries[3].
    if (!entry) return std::move(entry).error().context("entries[" + std::to_string(i) + "]");
    baseline.entries_.push_back(std::move(*entry));
  }
  // Sorting by BaselineEntry's ordering is what lets drop_known use lower_bound.
  std::sort(baseline.entries_.begin(), baseline.entries_.end());
  return baseline;
}

Expected<Baseline> Baseline::load(const std::string& path) {
  Expected<std::string> text = read_binary_file(path);
  if (!text) return std::move(text).error().context("reading baseline " + path);
  Expected<Baseline> baseline = parse(*text);
  if (!baseline) return std::move(baseline).error().context("parsing baseline " + path);
  return baseline;
}

std::vector<BaselineEntry> Baseline::drop_known(std::vector<FileReport>& reports) const {
  // Indexed like entries_; an entry matched in any report is marked used.
  std::vector<bool> used(entries_.size(), false);
  for (FileReport& report : reports) {
    for (size_t entry : drop_known(report)) used[entry] = true;
  }
  return unmatched(used);
}

// Keys are unique within one report's findings (the occurrence tells equal lines apart), and a
// path names one report: each finding can only take the first of its equal entries.
std::vector<size_t> Baseline::drop_known(FileReport& report, size_t first) const {
  std::vector<Placement> scratch;
  PlacementView placements = placements_of(report, scratch);
  // Only diagnostics from index `first` on are looked up; placements are gathered for the whole
  // report and offset by the same `first` so the keys line up with `considered`.
  std::span<const Diagnostic> considered = std::span(report.diagnostics).subspan(first);
  std::vector<FindingKey> keys = finding_keys(considered, placements.subspan(first));
  std::vector<size_t> matched;
  std::vector<bool> known(report.diagnostics.size(), false);
  for (size_t i = 0; i < considered.size(); ++i) {
    BaselineEntry probe{report.path, std::string(considered[i].code.view()), keys[i].line_hash,
                        keys[i].occurrence};
    auto it = std::lower_bound(entries_.begin(), entries_.end(), probe);
    // lower_bound gives the first entry not less than the probe, so equality must still be
    // checked.
    if (it == entries_.end() || *it != probe) continue;
    // The index of the first equal entry, so a duplicated entry's later copies are never marked
    // used and come back from unmatched.
    matched.push_back(static_cast<size_t>(it - entries_.begin()));
    known[first + i] = true;
  }
  // known covers every diagnostic, so those before `first` stay false and are kept.
  if (!matched.empty()) retain_findings(report, [&](size_t i) { return !known[i]; });
  return matched;
}

std::vector<BaselineEntry> Baseline::unmatched(const std::vector<bool>& matched) const {
  std::vector<BaselineEntry> left;
  for (size_t i = 0; i < entries_.size(); ++i) {
    // matched must have one flag per entry, as drop_known builds it.
    if (!matched[i]) left.push_back(entries_[i]);
  }
  return left;
}

UnmatchedCounts count_unmatched(std::span<const BaselineEntry> unmatched,
                                std::span<const FileReport> reports,
                                std::span<const std::string> discovered, const RuleRunOf& rule_run) {
  // These views point into reports and discovered, which must outlive the sets.
  std::set<std::string_view> checked;
  for (const FileReport& report : reports) checked.insert(report.path);
  std::set<std::string_view> seen(discovered.begin(), discovered.end());
  UnmatchedCounts counts;
  for (const BaselineEntry& entry : unmatched) {
    // For a checked file, the callback decides why the entry went unmatched; only a rule that ran
    // makes it stale.
    if (checked.contains(entry.path)) {
      switch (rule_run(entry.code, entry.path)) {
        case RuleRun::Ran:
          ++counts.stale;
          break;
        case RuleRun::PreviewOff:
          ++counts.preview_off;
          break;
        case RuleRun::NotSelected:
          ++counts.not_selected;
          break;
      }
      continue;
    }
    struct stat st {};
    // An unchecked path is stale only when lstat fails with ENOENT and discovery did not list it;
    // any other stat error, or a file that exists, leaves it uncounted.
    bool gone = ::lstat(entry.path.c_str(), &st) != 0 && errno == ENOENT;
    if (gone && !seen.contains(entry.path)) ++counts.stale;
  }
  return counts;
}

std::string baseline_document(std::span<const FileReport> reports) {
  struct Row {
    BaselineEntry entry;
    // A view into the report's message, valid while reports lives, which covers the sort and the
    // JSON build below.
    std::string_view message;
  };
  std::vector<Row> rows;
  for (const FileReport& report : reports) {
    // Keys align by index with the diagnostics; each line hash is moved out because keys is not
    // read again.
    std::vector<FindingKey> keys = finding_keys(report);
    for (size_t i = 0; i < report.diagnostics.size(); ++i) {
      const Diagnostic& d = report.diagnostics[i];
      rows.push_back(
          {{report.path, std::string(d.code.view()), std::move(keys[i].line_hash), keys[i].occurrence},
           d.message.view()});
    }
  }
  // Sorted by entry, the order parse also establishes, so the output does not depend on report
  // order.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.entry < b.entry; });
  json entries = json::array();
  for (const Row& row : rows) {
    entries.push_back({
        {"code", row.entry.code},
        {"line_hash", row.entry.line_hash},
        {"message", row.message},
        {"occurrence", row.entry.occurrence},
        {"path", row.entry.path},
    });
  }
  json doc = {{"entries", std::move(entries)}, {"version", kVersion}};
  // Two-space indent plus a final newline; non-ASCII text stays UTF-8, and invalid UTF-8 is
  // replaced rather than throwing.
  return doc.dump(2, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace) + "\n";
}

}  // namespace tw::cli
