#include "project/project_pass.hpp"

#include <unordered_map>

#include "base/io.hpp"
#include "config/selector.hpp"
#include "python/python.hpp"

namespace tw {

namespace {

// Findings carry the display path of their file; each goes to the first report of that path.
void attach(std::string_view code, std::vector<PathFinding> findings, const Selector& selector,
            std::vector<FileReport>& reports) {
  std::unordered_map<std::string_view, size_t> index;
  for (size_t i = 0; i < reports.size(); ++i) index.try_emplace(reports[i].path, i);
  for (PathFinding& finding : findings) {
    if (!selector.is_enabled(code, finding.path)) continue;
    auto it = index.find(finding.path);
    if (it == index.end()) continue;
    reports[it->second].diagnostics.push_back(Diagnostic{
        std::string(code), std::move(finding.message), std::nullopt, finding.range,
        Severity::Warning});
  }
}

}  // namespace

bool ProjectPass::corrupted_active(std::string_view path) const {
  return config_.preview && selector_.is_enabled("TWK220", path);
}

std::optional<Diagnostic> ProjectPass::unparsed_finding(std::string_view /*path*/,
                                                        std::string_view /*source*/) const {
  return std::nullopt;
}

void ProjectPass::add_parsed_file(std::size_t /*report_index*/, FileReport& report,
                                  const py::ParsedModule& module) {
  if (!config_.preview) return;
  // Files where TWK180 is off could only give findings that would be dropped.
  if (selector_.is_enabled("TWK180", report.path)) {
    imports_.push_back({report.path, scan_imports(module)});
  }
  ghost_scans_.push_back(ghost::scan(report.path, module));
}

std::vector<std::string> ProjectPass::finish(std::span<const std::string> discovered,
                                             std::vector<FileReport>& reports) {
  if (!config_.preview) return {};
  std::vector<std::string> problems = attach_undeclared_imports(discovered, reports);
  attach_ghosts(reports);
  return problems;
}

// The manifest is looked for only when some file has TWK180 enabled: a run that does not
// ask for the rule never reads it.
std::vector<std::string> ProjectPass::attach_undeclared_imports(
    std::span<const std::string> discovered, std::vector<FileReport>& reports) const {
  if (imports_.empty()) return {};
  Expected<std::string> cwd = working_directory();
  if (!cwd) return {};
  UndeclaredImportsResult result =
      find_undeclared_imports(imports_, discovered, *cwd, config_.imports.extra);
  attach("TWK180", std::move(result.findings), selector_, reports);
  std::vector<std::string> lines;
  for (const std::string& problem : result.problems) lines.push_back("error: " + problem);
  return lines;
}

void ProjectPass::attach_ghosts(std::vector<FileReport>& reports) const {
  attach("TWK240", ghost::findings(ghost_scans_), selector_, reports);
}

}  // namespace tw
