#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>

#include "report/json_text.hpp"
#include "report/writers.hpp"

namespace tw {

namespace {

using nlohmann::json;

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

json sarif_result(const std::string& uri, const Diagnostic& d, LineCol at) {
  json region = {{"startColumn", at.column}, {"startLine", at.line}};
  json physical = {
      {"artifactLocation", {{"uri", uri}}},
      {"region", std::move(region)},
  };
  return {
      {"level", severity_name(d.severity)},
      {"locations", json::array({{{"physicalLocation", std::move(physical)}}})},
      {"message", {{"text", d.message.view()}}},
      {"ruleId", d.code.view()},
  };
}

}  // namespace

std::string to_sarif(std::span<const FileReport> files) {
  json results = json::array();
  for (const FileReport& file : files) {
    std::vector<Placement> scratch;
    std::span<const Placement> placements = placements_of(file, scratch);
    std::string uri = artifact_uri(file.path);
    for (size_t i = 0; i < file.diagnostics.size(); ++i) {
      results.push_back(sarif_result(uri, file.diagnostics[i], placements[i].start));
    }
  }
  json driver = {
      {"informationUri", kInformationUri},
      {"name", "tarnwick"},
      {"rules", json::array()},
  };
  json run = {{"results", std::move(results)}, {"tool", {{"driver", std::move(driver)}}}};
  json log = {
      {"$schema", kSarifSchemaUri},
      {"runs", json::array({std::move(run)})},
      {"version", "2.1.0"},
  };
  return report_detail::dump_pretty(log);
}

}  // namespace tw
