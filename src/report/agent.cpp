#include "base/utf8.hpp"
#include "report/json_text.hpp"
#include "report/writers.hpp"

namespace tw {

using report_detail::append_number;

void write_agent(std::span<const FileReport> files, const ReportWriterSink& sink) {
  report_detail::PieceWriter writer(sink);
  std::string& out = writer.text;
  for (const FileReport& file : files) {
    if (file.diagnostics.empty()) continue;
    std::vector<Placement> scratch;
    std::span<const Placement> placements = placements_of(file, scratch);
    std::string path = escape_line_path(file.path);
    for (size_t i = 0; i < file.diagnostics.size(); ++i) {
      const Diagnostic& d = file.diagnostics[i];
      LineCol at = placements[i].start;
      out += path;
      out += ':';
      append_number(out, at.line);
      out += ':';
      append_number(out, at.column);
      out += ": ";
      out += d.code.view();
      out += ' ';
      out += d.message.view();
      out += '\n';
      writer.maybe_flush();
    }
  }
  writer.finish();
}

std::string to_agent(std::span<const FileReport> files) {
  return report_detail::whole_text(write_agent, files);
}

}  // namespace tw
