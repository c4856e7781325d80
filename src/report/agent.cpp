#include <fmt/format.h>

#include "base/utf8.hpp"
#include "report/writers.hpp"

namespace tw {

std::string to_agent(std::span<const FileReport> files) {
  std::string out;
  auto sink = std::back_inserter(out);
  for (const FileReport& file : files) {
    std::vector<Placement> scratch;
    std::span<const Placement> placements = placements_of(file, scratch);
    std::string path = escape_line_path(file.path);
    for (size_t i = 0; i < file.diagnostics.size(); ++i) {
      const Diagnostic& d = file.diagnostics[i];
      LineCol at = placements[i].start;
      fmt::format_to(sink, "{}:{}:{}: {} {}\n", path, at.line, at.column, d.code.view(),
                     d.message.view());
    }
  }
  return out;
}

}  // namespace tw
