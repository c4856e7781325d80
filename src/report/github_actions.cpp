#include <string_view>

#include "base/utf8.hpp"
#include "report/json_text.hpp"
#include "report/writers.hpp"

namespace tw {
namespace {

using report_detail::append_number;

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

void write_github_actions(std::span<const FileReport> files, const ReportWriterSink& sink) {
  report_detail::PieceWriter writer(sink);
  std::string& out = writer.text;
  std::string path;
  for (const FileReport& file : files) {
    if (file.diagnostics.empty()) continue;
    std::vector<Placement> scratch;
    std::span<const Placement> placements = placements_of(file, scratch);
    path.clear();
    append_escaped_path(path, file.path);
    for (size_t i = 0; i < file.diagnostics.size(); ++i) {
      const Diagnostic& d = file.diagnostics[i];
      LineCol start = placements[i].start;
      LineCol end = placements[i].end;
      out += "::";
      out += severity_name(d.severity);
      out += " file=";
      out += path;
      out += ",line=";
      append_number(out, start.line);
      out += ",col=";
      append_number(out, start.column);
      out += ",endLine=";
      append_number(out, end.line);
      out += ",endColumn=";
      append_number(out, end.column);
      out += ",title=";
      append_escaped(out, d.code, /*property=*/true);
      out += "::";
      append_escaped(out, d.message, /*property=*/false);
      out += '\n';
      writer.maybe_flush();
    }
  }
  writer.finish();
}

std::string to_github_actions(std::span<const FileReport> files) {
  return report_detail::whole_text(write_github_actions, files);
}

}  // namespace tw
