#include "project/project_pass.hpp"

#include <iterator>
#include <unordered_map>

#include "base/io.hpp"
#include "config/selector.hpp"
#include "project/clones.hpp"
#include "project/corrupted.hpp"
#include "project/fanout.hpp"
#include "python/python.hpp"

namespace tw {

namespace {

Diagnostic project_diagnostic(std::string_view code, std::string message, TextRange range) {
  return Diagnostic{std::string(code), std::move(message), std::nullopt, range, Severity::Warning};
}

// Findings carry the display path of their file; each goes to the first report of that path.
void attach(std::string_view code, std::vector<PathFinding> findings, const Selector& selector,
            std::vector<FileReport>& reports) {
  std::unordered_map<std::string_view, size_t> index;
  for (size_t i = 0; i < reports.size(); ++i) index.try_emplace(reports[i].path, i);
  for (PathFinding& finding : findings) {
    if (!selector.is_enabled(code, finding.path)) continue;
    auto it = index.find(finding.path);
    if (it == index.end()) continue;
    reports[it->second].diagnostics.push_back(
        project_diagnostic(code, std::move(finding.message), finding.range));
  }
}

}  // namespace

FileMaterial collect_file(std::string_view path, const py::ParsedModule& module,
                          const PathSelection& selection, const Config& config) {
  FileMaterial material;
  if (config.preview && selection.is_enabled("TWK220")) {
    for (ProjectFinding& finding : corrupted::check_parsed(
             module.source(), module.tokens(), selection.limits().corrupted_prose_ratio)) {
      material.corrupted.push_back(
          project_diagnostic("TWK220", std::move(finding.message), finding.range));
    }
  }
  if (selection.is_enabled("TWK020")) {
    material.clone_units = clone::clone_units(path, module, config.clone.min_statements);
  }
  if (config.preview) {
    // Files where TWK180 is off could only give findings that would be dropped.
    if (selection.is_enabled("TWK180")) {
      material.imports = FileImports{std::string(path), scan_imports(module)};
    }
    material.ghost_scan = ghost::scan(std::string(path), module);
  }
  return material;
}

bool ProjectPass::corrupted_active(std::string_view path) const {
  return config_.preview && selector_.is_enabled("TWK220", path);
}

Diagnostic ProjectPass::unparsed_finding(std::string_view path, std::string_view source) const {
  ProjectFinding finding =
      corrupted::check_unparsed(source, selector_.limits(path).corrupted_prose_ratio);
  return project_diagnostic("TWK220", std::move(finding.message), finding.range);
}

void ProjectPass::add(size_t report_index, FileReport& report, FileMaterial material) {
  std::move(material.corrupted.begin(), material.corrupted.end(),
            std::back_inserter(report.diagnostics));
  clone_files_.insert(clone_files_.end(), material.clone_units.size(),
                      static_cast<uint32_t>(report_index));
  std::move(material.clone_units.begin(), material.clone_units.end(),
            std::back_inserter(clone_pool_));
  if (material.imports) imports_.push_back(std::move(*material.imports));
  if (material.ghost_scan) ghost_scans_.push_back(std::move(*material.ghost_scan));
}

std::vector<std::string> ProjectPass::finish(std::span<const std::string> discovered,
                                             std::vector<FileReport>& reports) {
  attach_clones(reports);
  attach_fanout(reports);
  if (!config_.preview) return {};
  std::vector<std::string> problems = attach_undeclared_imports(discovered, reports);
  attach_ghosts(reports);
  return problems;
}

// Only files with TWK020 enabled contributed units, so every finding stands.
void ProjectPass::attach_clones(std::vector<FileReport>& reports) const {
  for (clones::Finding& finding :
       clones::findings(clone_pool_, clone_files_, reports, config_.clone)) {
    reports[finding.file].diagnostics.push_back(
        project_diagnostic("TWK020", std::move(finding.message), finding.range));
  }
}

// Every report counts, also an unparseable file's; the limit is the base one, as a directory
// has no single path for a profile to match.
void ProjectPass::attach_fanout(std::vector<FileReport>& reports) const {
  std::vector<std::string_view> paths;
  paths.reserve(reports.size());
  for (const FileReport& report : reports) paths.push_back(report.path);
  attach("TWK090", fanout::findings(paths, config_.limits.dir_max_modules), selector_, reports);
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
