/*
 * Counts diagnostics per rule code across all file reports and prints one line per code, highest
 * count first, with counts right-aligned to the width of the largest.
 */
#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "report/writers.hpp"

namespace tw {

std::string to_statistics(std::span<const FileReport> files, const RuleNameOf& name_of) {
  struct Tally {
    std::string_view code;
    size_t count = 0;
  };
  std::map<std::string_view, Tally> by_code;
  for (const FileReport& file : files) {
    for (const Diagnostic& d : file.diagnostics) {
      Tally& tally = by_code[d.code.view()];
      tally.code = d.code.view();
      ++tally.count;
    }
  }
  std::vector<Tally> rows;
  for (const auto& [code, tally] : by_code) rows.push_back(tally);
  // The map already orders by code, so a stable sort by count keeps ties in code order.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Tally& a, const Tally& b) { return a.count > b.count; });
  // Rows are sorted by descending count, so the first count is the largest and sets the width; for
  // counts 120 and 7, width is 3 and 7 prints as "  7".
  size_t width = rows.empty() ? 0 : std::to_string(rows.front().count).size();
  std::string out;
  for (const Tally& row : rows) {
    fmt::format_to(std::back_inserter(out), "{:>{}}  {}", row.count, width, row.code);
    std::string name = name_of(row.code);
    if (!name.empty()) out += "  " + name;
    out += '\n';
  }
  return out;
}

}  // namespace tw
