#include <nlohmann/json.hpp>

#include "report/fingerprint.hpp"
#include "report/json_text.hpp"
#include "report/writers.hpp"

namespace tw {
namespace {

// GitLab's scale runs info, minor, major, critical, blocker.
const char* gitlab_severity(Severity severity) {
  return severity == Severity::Error ? "major" : "minor";
}

}  // namespace

std::string to_gitlab(std::span<const FileReport> files) {
  nlohmann::json issues = nlohmann::json::array();
  for (const FileReport& file : files) {
    std::vector<Placement> scratch;
    std::span<const Placement> placements = placements_of(file, scratch);
    std::vector<FindingKey> keys = finding_keys(file.diagnostics, placements);
    for (size_t i = 0; i < file.diagnostics.size(); ++i) {
      const Diagnostic& d = file.diagnostics[i];
      LineCol at = placements[i].start;
      issues.push_back({
          {"check_name", d.code.view()},
          {"description", d.code + " " + d.message},
          {"fingerprint", fingerprint(file.path, d.code, keys[i])},
          {"location", {{"lines", {{"begin", at.line}}}, {"path", file.path}}},
          {"severity", gitlab_severity(d.severity)},
      });
    }
  }
  return report_detail::dump_pretty(issues);
}

}  // namespace tw
