#include <fmt/format.h>

#include <string_view>

#include "base/utf8.hpp"
#include "report/writers.hpp"

namespace tw {
namespace {

// The runner splits a command at line breaks and unescapes "%25", "%0D" and "%0A" in the
// message; in a property it also splits at "," and ":", so those are escaped there too.
void append_escaped(std::string& out, std::string_view text, bool property) {
  for (char c : text) {
    switch (c) {
      case '%':
        out += "%25";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      case ':':
        out += property ? "%3A" : ":";
        break;
      case ',':
        out += property ? "%2C" : ",";
        break;
      default:
        out += c;
    }
  }
}

// A path keeps its line breaks as the runner's own "%0D" and "%0A", so the annotation names
// the real file; every other control character is shown escaped as in the text output, so a
// file name cannot slip a terminal sequence into the log.
void append_escaped_path(std::string& out, std::string_view path) {
  while (!path.empty()) {
    size_t cut = path.find_first_of("\r\n");
    append_escaped(out, escape_line_path(path.substr(0, cut)), /*property=*/true);
    if (cut == path.npos) break;
    out += path[cut] == '\r' ? "%0D" : "%0A";
    path.remove_prefix(cut + 1);
  }
}

}  // namespace

std::string to_github_actions(std::span<const FileReport> files) {
  std::string out;
  for (const FileReport& file : files) {
    std::vector<Placement> scratch;
    std::span<const Placement> placements = placements_of(file, scratch);
    for (size_t i = 0; i < file.diagnostics.size(); ++i) {
      const Diagnostic& d = file.diagnostics[i];
      LineCol start = placements[i].start;
      LineCol end = placements[i].end;
      out += "::";
      out += severity_name(d.severity);
      out += " file=";
      append_escaped_path(out, file.path);
      fmt::format_to(std::back_inserter(out),
                     ",line={},col={},endLine={},endColumn={},title=", start.line, start.column,
                     end.line, end.column);
      append_escaped(out, d.code, /*property=*/true);
      out += "::";
      append_escaped(out, d.message, /*property=*/false);
      out += '\n';
    }
  }
  return out;
}

}  // namespace tw
