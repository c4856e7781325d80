#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "report/json_text.hpp"
#include "report/writers.hpp"

namespace tw {

namespace {

using report_detail::append_json_string;

// Characters that stand for themselves in a URI path (RFC 3986 unreserved and sub-delims, "@"
// and "/"). ":" is left out so that a first segment like "c:x.py" is not read as a scheme.
bool is_uri_path_char(unsigned char c) {
  bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  if (alnum) return true;
  return std::string_view("-._~!$&'()*+,;=@/").find(static_cast<char>(c)) != std::string_view::npos;
}

// The display path as a relative URI reference. Code-scanning services reject a log whose uri is
// not one, so a space, "%", "#", non-ASCII and the like are percent-encoded; an ordinary path
// comes out unchanged.
std::string artifact_uri(std::string_view path) {
  std::string uri;
  uri.reserve(path.size());
  // "//srv/a.py" is "/srv/a.py" to the system, but a URI reference starting with "//" names a
  // host ("srv"): one slash is kept.
  if (path.starts_with("//")) {
    size_t slashes = std::min(path.find_first_not_of('/'), path.size());
    path.remove_prefix(slashes - 1);
  }
  for (char ch : path) {
    auto c = static_cast<unsigned char>(ch);
    if (is_uri_path_char(c)) {
      uri += ch;
      continue;
    }
    fmt::format_to(std::back_inserter(uri), "%{:02X}", c);
  }
  return uri;
}

}  // namespace

// Written result by result, in the layout of the library's pretty dump (keys in order, two
// spaces a level), for the reason write_json is.
void write_sarif(std::span<const FileReport> files, const ReportWriterSink& sink) {
  report_detail::PieceWriter writer(sink);
  std::string& out = writer.text;
  out = "{\n  \"$schema\": ";
  append_json_string(out, kSarifSchemaUri);
  out += ",\n  \"runs\": [\n    {\n      \"results\": [";
  bool first = true;
  std::string uri;
  auto start_file = [&](const FileReport& file, PlacementView) {
    uri.clear();
    append_json_string(uri, artifact_uri(file.path));
  };
  auto finding = [&](const FileReport& file, size_t i, const Placement& placement) {
    const Diagnostic& d = file.diagnostics[i];
    LineCol at = placement.start;
    out += first ? "\n" : ",\n";
    first = false;
    out += "        {\n          \"level\": ";
    append_json_string(out, severity_name(d.severity));
    out +=
        ",\n          \"locations\": [\n            {\n              \"physicalLocation\": {\n"
        "                \"artifactLocation\": {\n                  \"uri\": ";
    out += uri;
    out += "\n                },\n                \"region\": {\n                  \"startColumn\": ";
    append_decimal(out, at.column);
    out += ",\n                  \"startLine\": ";
    append_decimal(out, at.line);
    out +=
        "\n                }\n              }\n            }\n          ],\n"
        "          \"message\": {\n            \"text\": ";
    append_json_string(out, d.message.view());
    out += "\n          },\n          \"ruleId\": ";
    append_json_string(out, d.code.view());
    out += "\n        }";
  };
  report_detail::write_findings(files, writer, start_file, finding);
  out += first ? "]" : "\n      ]";
  out += ",\n      \"tool\": {\n        \"driver\": {\n          \"informationUri\": ";
  append_json_string(out, kInformationUri);
  out +=
      ",\n          \"name\": \"tarnwick\",\n          \"rules\": []\n        }\n      }\n    }\n"
      "  ],\n  \"version\": \"2.1.0\"\n}";
  writer.finish();
}

std::string to_sarif(std::span<const FileReport> files) {
  return report_detail::whole_text(write_sarif, files);
}

}  // namespace tw
