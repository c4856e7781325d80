#include "project/project_pass.hpp"

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "base/io.hpp"
#include "config/selector.hpp"
#include "project/clones.hpp"
#include "project/corrupted.hpp"
#include "project/fanout.hpp"
#include "project/manifest.hpp"
#include "python/python.hpp"

namespace tw {

namespace {

Diagnostic project_diagnostic(std::string_view code, Message message, TextRange range) {
  return Diagnostic{.code = std::string(code),
                    .severity = Severity::Warning,
                    .message = std::move(message),
                    .fix = std::nullopt,
                    .range = range};
}

bool range_before(const Anchor& a, TextRange b) {
  if (a.range.start != b.start) return a.range.start < b.start;
  return a.range.end < b.end;
}

// Every range a project-wide finding of this file may carry, placed while the text is here.
std::vector<Anchor> anchors_of(const FileMaterial& material, std::string_view source) {
  std::vector<TextRange> ranges;
  for (size_t u = 0; u < material.clone_units.size(); ++u) {
    ranges.push_back(material.clone_units.unit(u).range);
  }
  if (material.imports) {
    for (const ImportEntry& entry : material.imports->imports) ranges.push_back(entry.range);
  }
  if (material.ghost_scan) {
    for (const ghost::Definition& def : material.ghost_scan->definitions) {
      ranges.push_back(def.range);
    }
    for (const ghost::FlagRead& read : material.ghost_scan->flag_reads) {
      ranges.push_back(read.range);
    }
  }
  std::sort(ranges.begin(), ranges.end(), [](TextRange a, TextRange b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
  // The map scans the whole text: a file with nothing to anchor needs none.
  if (ranges.empty()) return {};
  PositionMap positions(source);
  std::vector<Anchor> anchors;
  anchors.reserve(ranges.size());
  for (TextRange range : ranges) anchors.push_back({range, positions.place(range)});
  return anchors;
}

}  // namespace

FileMaterial ProjectPass::collect_file(std::string_view path, const py::ParsedModule& module,
                                       const PathSelection& selection) const {
  FileMaterial material;
  if (selection.is_enabled("TWK090")) material.attached_rules |= kFanoutRule;
  if (selection.is_enabled("TWK180")) material.attached_rules |= kUndeclaredImportsRule;
  if (selection.is_enabled("TWK240")) material.attached_rules |= kGhostRule;
  if (config_.preview && selection.is_enabled("TWK220")) {
    for (ProjectFinding& finding : corrupted::check_parsed(
             module.source(), module.tokens(), selection.limits().corrupted_prose_ratio)) {
      material.corrupted.push_back(
          project_diagnostic("TWK220", std::move(finding.message), finding.range));
    }
  }
  if (selection.is_enabled("TWK020")) {
    material.clone_units =
        clone::clone_units(module, config_.clone.min_statements, false, clone_numbering_);
  }
  if (config_.preview) {
    // Files where TWK180 is off could only give findings that would be dropped.
    if ((material.attached_rules & kUndeclaredImportsRule) != 0) {
      material.imports_scanned = true;
      std::vector<ImportEntry> imports = scan_imports(module);
      drop_never_reported(imports);
      if (!imports.empty()) {
        imports.shrink_to_fit();
        material.imports =
            std::make_unique<FileImports>(FileImports{std::string(path), std::move(imports)});
      }
    }
    // Every file's names count against every other's definitions, whatever its own selection;
    // only a rule off everywhere spares the walk.
    if (enabled_anywhere(config_, "TWK240")) {
      ghost::FileScan scan = ghost::scan(std::string(path), module);
      ghost_names_.absorb(scan);
      if (!scan.definitions.empty() || !scan.flag_reads.empty()) {
        scan.definitions.shrink_to_fit();
        scan.flag_reads.shrink_to_fit();
        material.ghost_scan = std::make_unique<ghost::FileScan>(std::move(scan));
      }
    }
  }
  if (config_.preview && enabled_anywhere(config_, "TWK250")) {
    material.idioms_given_meaning = idioms_given_meaning(module);
  }
  material.anchors = anchors_of(material, module.source());
  // A partner's line in a clone message is counted as positions are: every unit is anchored.
  for (size_t u = 0; u < material.clone_units.size(); ++u) {
    auto it = std::lower_bound(material.anchors.begin(), material.anchors.end(),
                               material.clone_units.unit(u).range, range_before);
    material.clone_lines.push_back(it->placement.start.line);
  }
  return material;
}

void take_corrupted(FileMaterial& material, FileReport& report) {
  std::move(material.corrupted.begin(), material.corrupted.end(),
            std::back_inserter(report.diagnostics));
  material.corrupted.clear();
}

bool ProjectPass::corrupted_active(const PathSelection& selection) const {
  return config_.preview && selection.is_enabled("TWK220");
}

Diagnostic ProjectPass::unparsed_finding(const PathSelection& selection,
                                         std::string_view source) const {
  ProjectFinding finding =
      corrupted::check_unparsed(source, selection.limits().corrupted_prose_ratio);
  return project_diagnostic("TWK220", std::move(finding.message), finding.range);
}

void ProjectPass::reserve(size_t reports, size_t clone_units) {
  anchors_.reserve(anchors_.size() + reports);
  attached_rules_.reserve(attached_rules_.size() + reports);
  clone_pool_.reserve(clone_units);
  clone_files_.reserve(clone_files_.size() + clone_units);
  clone_lines_.reserve(clone_lines_.size() + clone_units);
}

void ProjectPass::add(size_t report_index, FileMaterial material) {
  if (anchors_.size() <= report_index) anchors_.resize(report_index + 1);
  anchors_[report_index] = std::move(material.anchors);
  if (attached_rules_.size() <= report_index) attached_rules_.resize(report_index + 1);
  attached_rules_[report_index] = material.attached_rules | kAnswered;
  clone_files_.insert(clone_files_.end(), material.clone_units.size(),
                      static_cast<uint32_t>(report_index));
  clone_lines_.insert(clone_lines_.end(), material.clone_lines.begin(),
                      material.clone_lines.end());
  clone_pool_.append(std::move(material.clone_units));
  imports_scanned_ |= material.imports_scanned;
  if (material.imports) imports_.push_back(std::move(*material.imports));
  if (material.ghost_scan) ghost_scans_.push_back(std::move(*material.ghost_scan));
  idioms_given_meaning_ |= material.idioms_given_meaning;
}

void ProjectPass::withdraw_idioms_given_meaning(std::vector<FileReport>& reports) const {
  if (idioms_given_meaning_ == 0) return;
  for (FileReport& report : reports) {
    auto given_meaning = [&](size_t i) {
      return (idiom_of_finding(report.diagnostics[i]) & idioms_given_meaning_) != 0;
    };
    bool any = false;
    for (size_t i = 0; i < report.diagnostics.size() && !any; ++i) any = given_meaning(i);
    if (any) retain_findings(report, [&](size_t i) { return !given_meaning(i); });
  }
}

// A finding's range is one its file anchored; fan-out's whole-file range needs no anchor.
void ProjectPass::append(FileReport& report, size_t report_index, std::string_view code,
                         Message message, TextRange range) const {
  Placement placement{};
  placement.line_hash = line_hash({}, TextRange{});
  if (report_index < anchors_.size()) {
    const std::vector<Anchor>& anchors = anchors_[report_index];
    auto it = std::lower_bound(anchors.begin(), anchors.end(), range, range_before);
    if (it != anchors.end() && it->range == range) placement = it->placement;
  }
  // The report's lists come from the worker at their exact size; doubling them for a file's
  // first project finding would hold room for as many findings again, in every such file.
  if (report.diagnostics.size() == report.diagnostics.capacity()) {
    size_t room = report.diagnostics.size() + report.diagnostics.size() / 8 + 4;
    report.diagnostics.reserve(room);
    report.placements.reserve(room);
  }
  report.diagnostics.push_back(project_diagnostic(code, std::move(message), range));
  report.placements.push_back(placement);
}

// Findings carry the display path of their file; each goes to the first report of that path,
// if the rule is enabled for it (as the file's selection answered when it was collected).
void ProjectPass::attach(std::string_view code, AttachedRule rule,
                         std::vector<PathFinding> findings,
                         std::vector<FileReport>& reports) const {
  if (findings.empty()) return;
  std::unordered_map<std::string_view, size_t> index;
  for (size_t i = 0; i < reports.size(); ++i) index.try_emplace(reports[i].path, i);
  for (PathFinding& finding : findings) {
    auto it = index.find(finding.path);
    if (it == index.end()) continue;
    const size_t i = it->second;
    const uint8_t answered = i < attached_rules_.size() ? attached_rules_[i] : 0;
    const bool enabled = (answered & kAnswered) != 0 ? (answered & rule) != 0
                                                      : selector_.is_enabled(code, finding.path);
    if (enabled) append(reports[i], i, code, std::move(finding.message), finding.range);
  }
}

std::vector<std::string> ProjectPass::finish(std::span<const std::string> discovered,
                                             std::vector<FileReport>& reports, unsigned threads) {
  attach_clones(reports, threads);
  // The fingerprints have served; the analyses after them need room of their own.
  clone_pool_ = clone::ClonePool();
  clone_numbering_.reset();
  std::vector<uint32_t>().swap(clone_files_);
  std::vector<uint32_t>().swap(clone_lines_);
  attach_fanout(reports);
  std::vector<std::string> problems;
  if (config_.preview) {
    // Each analysis's material goes as soon as its findings are attached.
    problems = attach_undeclared_imports(discovered, reports);
    std::vector<FileImports>().swap(imports_);
    attach_ghosts(reports);
    std::vector<ghost::FileScan>().swap(ghost_scans_);
    ghost_names_.clear();
  }
  // Every finding is placed now; the report writers do not need the anchors.
  std::vector<std::vector<Anchor>>().swap(anchors_);
  return problems;
}

// Only files with TWK020 enabled contributed units, so every finding stands.
void ProjectPass::attach_clones(std::vector<FileReport>& reports, unsigned threads) const {
  std::vector<std::string_view> paths;
  paths.reserve(reports.size());
  for (const FileReport& report : reports) paths.push_back(report.path);
  clones::findings(clone_pool_, clone_files_, clone_lines_, paths, config_.clone,
                   [&](const clones::Finding& finding) {
                     append(reports[finding.file], finding.file, "TWK020",
                            Message::copy_of(finding.message), finding.range);
                   },
                   threads);
}

// Every report counts, also an unparseable file's; the limit is the base one, as a directory
// has no single path for a profile to match.
void ProjectPass::attach_fanout(std::vector<FileReport>& reports) const {
  std::vector<std::string_view> paths;
  paths.reserve(reports.size());
  for (const FileReport& report : reports) paths.push_back(report.path);
  attach("TWK090", kFanoutRule, fanout::findings(paths, config_.limits.dir_max_modules), reports);
}

// The manifest is looked for only when some file has TWK180 enabled: a run that does not
// ask for the rule never reads it.
std::vector<std::string> ProjectPass::attach_undeclared_imports(
    std::span<const std::string> discovered, std::vector<FileReport>& reports) const {
  if (!imports_scanned_) return {};
  Expected<std::string> cwd = working_directory();
  if (!cwd) return {};
  UndeclaredImportsResult result =
      find_undeclared_imports(imports_, discovered, *cwd, config_.imports.extra);
  attach("TWK180", kUndeclaredImportsRule, std::move(result.findings), reports);
  std::vector<std::string> lines;
  for (const std::string& problem : result.problems) lines.push_back("error: " + problem);
  return lines;
}

// Entry points name functions and classes that the installed scripts and plugin hosts call.
void ProjectPass::attach_ghosts(std::vector<FileReport>& reports) const {
  if (!ghost_scans_.empty()) {
    if (Expected<std::string> cwd = working_directory()) {
      for (const std::string& name : project_entry_point_names(*cwd)) {
        ghost_names_.add_reference(name);
      }
    }
    for (const std::string& file : entry_point_files_) {
      Expected<std::string> text = read_text_file(file);
      if (!text) continue;
      for (const std::string& name : entry_points_txt_names(*text)) ghost_names_.add_reference(name);
    }
  }
  attach("TWK240", kGhostRule, ghost::findings(ghost_scans_, ghost_names_), reports);
}

}  // namespace tw
