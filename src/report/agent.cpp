#include <fmt/format.h>

#include "base/utf8.hpp"
#include "diagnostics/position.hpp"
#include "report/writers.hpp"

namespace tw {

std::string to_agent(std::span<const FileReport> files) {
  std::string out;
  auto sink = std::back_inserter(out);
  for (const FileReport& file : files) {
    PositionMap positions(file.source);
    std::string path = escape_line_path(file.path);
    for (const Diagnostic& d : file.diagnostics) {
      LineCol at = positions.line_col(d.range.start);
      fmt::format_to(sink, "{}:{}:{}: {} {}\n", path, at.line, at.column, d.code, d.message);
    }
  }
  return out;
}

}  // namespace tw
