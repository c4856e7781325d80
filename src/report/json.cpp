#include "report/json_text.hpp"
#include "report/writers.hpp"

namespace tw {

using report_detail::append_json_string;

// Written finding by finding rather than built as one JSON value: a generated file can carry
// millions of findings, and a document tree costs a kilobyte or more for each of them. The text
// goes to the sink in pieces of about 64 KiB, so the report is never held whole either.
void write_json(std::span<const FileReport> files, const ReportWriterSink& sink) {
  report_detail::PieceWriter writer(sink);
  std::string& out = writer.text;
  out = "{\n  \"findings\": [";
  bool first = true;
  std::string path;
  auto start_file = [&](const FileReport& file, PlacementView) {
    path.clear();
    append_json_string(path, file.path);
  };
  auto finding = [&](const FileReport& file, size_t i, const Placement& placement) {
    const Diagnostic& d = file.diagnostics[i];
    LineCol at = placement.start;
    out += first ? "\n" : ",\n";
    first = false;
    out += "    {\n      \"code\": ";
    append_json_string(out, d.code.view());
    out += ",\n      \"column\": ";
    append_decimal(out, at.column);
    out += ",\n      \"line\": ";
    append_decimal(out, at.line);
    out += ",\n      \"message\": ";
    append_json_string(out, d.message.view());
    out += ",\n      \"path\": ";
    out += path;
    out += ",\n      \"severity\": \"";
    out += severity_name(d.severity);
    out += "\"\n    }";
  };
  report_detail::write_findings(files, writer, start_file, finding);
  out += first ? "]\n}" : "\n  ]\n}";
  writer.finish();
}

std::string to_json(std::span<const FileReport> files) {
  return report_detail::whole_text(write_json, files);
}

}  // namespace tw
