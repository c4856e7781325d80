/*
 * Writes a GitLab Code Quality JSON array with one issue object per diagnostic, through the shared
 * finding loop and piece writer. For each file, start_file works out the finding keys and the
 * quoted path once. Each finding then appends its object, with a fingerprint built from the raw
 * path, the code and keys[i]. The first flag picks the separator before each object and how the
 * array is closed.
 */
#include "report/fingerprint.hpp"
#include "report/json_text.hpp"
#include "report/writers.hpp"

namespace tw {
namespace {

using report_detail::append_json_string;

// GitLab's scale runs info, minor, major, critical, blocker.
const char* gitlab_severity(Severity severity) {
  // Only two steps of that scale are used: an error maps to major, every other severity to minor.
  return severity == Severity::Error ? "major" : "minor";
}

}  // namespace

// Written issue by issue, in the layout of the library's pretty dump, as write_json is.
void write_gitlab(std::span<const FileReport> files, const ReportWriterSink& sink) {
  report_detail::PieceWriter writer(sink);
  std::string& out = writer.text;
  out = "[";
  bool first = true;
  std::string path;
  std::vector<FindingKey> keys;
  auto start_file = [&](const FileReport& file, PlacementView placements) {
    // keys is indexed by the same i as the file's diagnostics, so it must be rebuilt before any
    // finding of that file is written.
    keys = finding_keys(file.diagnostics, placements);
    path.clear();
    append_json_string(path, file.path);
  };
  auto finding = [&](const FileReport& file, size_t i, const Placement& placement) {
    const Diagnostic& d = file.diagnostics[i];
    out += first ? "\n" : ",\n";
    first = false;
    out += "  {\n    \"check_name\": ";
    append_json_string(out, d.code.view());
    out += ",\n    \"description\": ";
    append_json_string(out, d.code + " " + d.message);
    out += ",\n    \"fingerprint\": ";
    append_json_string(out, fingerprint(file.path, d.code, keys[i]));
    out += ",\n    \"location\": {\n      \"lines\": {\n        \"begin\": ";
    append_decimal(out, placement.start.line);
    out += "\n      },\n      \"path\": ";
    out += path;
    out += "\n    },\n    \"severity\": ";
    append_json_string(out, gitlab_severity(d.severity));
    out += "\n  }";
  };
  report_detail::write_findings(files, writer, start_file, finding);
  out += first ? "]" : "\n]";
  writer.finish();
}

std::string to_gitlab(std::span<const FileReport> files) {
  return report_detail::whole_text(write_gitlab, files);
}

}  // namespace tw
