#include <string_view>

#include "base/utf8.hpp"
#include "report/json_text.hpp"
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

void write_github_actions(std::span<const FileReport> files, const ReportWriterSink& sink) {
  report_detail::PieceWriter writer(sink);
  std::string& out = writer.text;
  std::string path;
  auto start_file = [&](const FileReport& file, PlacementView) {
    path.clear();
    append_escaped_path(path, file.path);
  };
  auto finding = [&](const FileReport& file, size_t i, const Placement& placement) {
    const Diagnostic& d = file.diagnostics[i];
    out += "::";
    out += severity_name(d.severity);
    out += " file=";
    out += path;
    out += ",line=";
    append_decimal(out, placement.start.line);
    out += ",col=";
    append_decimal(out, placement.start.column);
    out += ",endLine=";
    append_decimal(out, placement.end.line);
    out += ",endColumn=";
    append_decimal(out, placement.end.column);
    out += ",title=";
    append_escaped(out, d.code, /*property=*/true);
    out += "::";
    append_escaped(out, d.message, /*property=*/false);
    out += '\n';
  };
  report_detail::write_findings(files, writer, start_file, finding);
  writer.finish();
}

std::string to_github_actions(std::span<const FileReport> files) {
  return report_detail::whole_text(write_github_actions, files);
}

}  // namespace tw
