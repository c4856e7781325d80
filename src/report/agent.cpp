/*
 * Prints one line per finding, as path:line:column: code message, with the path escaped by
 * escape_line_path and the position taken from the finding's placement.
 * report_detail::write_findings receives one callback per file and one per finding, and to_agent
 * gathers the output into a single string.
 */
#include "base/utf8.hpp"
#include "report/json_text.hpp"
#include "report/writers.hpp"

namespace tw {

void write_agent(std::span<const FileReport> files, const ReportWriterSink& sink) {
  report_detail::PieceWriter writer(sink);
  std::string& out = writer.text;
  std::string path;
  // The path is escaped once per file and reused by every finding line of that file.
  auto start_file = [&](const FileReport& file, PlacementView) {
    path = escape_line_path(file.path);
  };
  auto finding = [&](const FileReport& file, size_t i, const Placement& placement) {
    const Diagnostic& d = file.diagnostics[i];
    out += path;
    out += ':';
    append_decimal(out, placement.start.line);
    out += ':';
    append_decimal(out, placement.start.column);
    out += ": ";
    out += d.code.view();
    out += ' ';
    out += d.message.view();
    out += '\n';
  };
  report_detail::write_findings(files, writer, start_file, finding);
  writer.finish();
}

std::string to_agent(std::span<const FileReport> files) {
  return report_detail::whole_text(write_agent, files);
}

}  // namespace tw
