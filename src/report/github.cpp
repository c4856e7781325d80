/*
 * Counts every file report's diagnostics per rule code and renders a Markdown summary: a table
 * with one row per code, or a single all-clear line when nothing was found.
 */
#include <fmt/format.h>

#include <map>

#include "report/writers.hpp"

namespace tw {

std::string to_github_markdown(std::span<const FileReport> files) {
  std::map<std::string_view, size_t> counts;  // ordered by code, byte-wise
  size_t total = 0;
  for (const FileReport& file : files) {
    for (const Diagnostic& d : file.diagnostics) ++counts[d.code.view()];
    total += file.diagnostics.size();
  }

  std::string out = "### tarnwick\n\n";
  // With no diagnostics at all, no table is written, not even its header.
  if (total == 0) return out + "No slop found. \u2705\n";

  auto sink = std::back_inserter(out);
  fmt::format_to(sink, "Found **{}** issue(s):\n\n| Rule | Count |\n| --- | ---: |\n", total);
  for (const auto& [code, count] : counts) fmt::format_to(sink, "| `{}` | {} |\n", code, count);
  return out;
}

}  // namespace tw
