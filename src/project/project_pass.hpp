// The project-level analyses of a check run: what is gathered from each file during the
// per-file loop, and the pass after the last file that attaches their findings.
//
// Per file, `ProjectPass::collect_file` looks at that file alone (its path, module and
// selection), so files can be analysed apart, on any thread, and merged in discovery order
// with `ProjectPass::add`. The one thing it shares is the union of the names files use, which
// does not depend on the order files are added in. After the last file,
// `ProjectPass::finish` runs the analyses in their fixed order: clones (TWK020), directory
// fan-out (TWK090), then, with preview on, undeclared imports (TWK180) and ghost scaffolding
// (TWK240). TWK220 (corrupted output) is judged per file and its findings go straight to the
// file's report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "diagnostics/diagnostic.hpp"
#include "diagnostics/file_report.hpp"
#include "lint/rules/cross_language.hpp"
#include "project/clone/clone.hpp"
#include "project/ghost.hpp"
#include "project/imports.hpp"
#include "project/path_finding.hpp"

namespace tw {

class PathSelection;
class Selector;
namespace py {
class ParsedModule;
}

// The placement of a range a project-wide finding may have in its file.
struct Anchor {
  TextRange range;
  Placement placement;
};

// What the project pass keeps of one parsed file: findings, hashes, names and the placements
// its findings may need, never the text or the tree. A new per-file analysis adds its slot
// here, fills it in `collect_file` (anchoring every range its findings may carry) and consumes
// it in `ProjectPass::finish`.
// The project rules whose findings are attached by path, as bits: whether each is enabled for
// a file is answered once, with the file's selection.
enum AttachedRule : uint8_t {
  kFanoutRule = 1,             // TWK090
  kUndeclaredImportsRule = 2,  // TWK180
  kGhostRule = 4,              // TWK240
};

struct FileMaterial {
  uint8_t attached_rules = 0;         // AttachedRule bits enabled for the path
  std::vector<Diagnostic> corrupted;  // TWK220, with preview on and TWK220 enabled
  clone::ClonePool clone_units;       // with TWK020 enabled for the path
  std::vector<uint32_t> clone_lines;  // the start line of each clone unit
  bool imports_scanned = false;       // preview on and TWK180 enabled for the path
  // The two below are held by pointer: every file waits in its slot with its material, and
  // most files have neither.
  // Those of its imports that a manifest may have to declare, when there are any.
  std::unique_ptr<FileImports> imports;
  // With preview on and TWK240 not off everywhere: the definitions and flag reads that may
  // still give a finding, when there are any. Its names went to the run's union.
  std::unique_ptr<ghost::FileScan> ghost_scan;
  std::vector<Anchor> anchors;  // sorted by range
  // With preview on and TWK250 not off everywhere: the listed names of foreign idioms that
  // the file gives meaning to, which no file of the run reports.
  IdiomSet idioms_given_meaning = 0;

  // Whether a finding of the pass after the last file may come to this file: it has clone
  // units, fan-out is on for it, or it kept imports or ghost material that may be reported.
  // (TWK220's findings are judged with the file's own.)
  bool may_receive_findings() const {
    return clone_units.size() != 0 || (attached_rules & kFanoutRule) != 0 || imports != nullptr ||
           ghost_scan != nullptr;
  }
};

// Moves the file's TWK220 findings to the end of its report's list: they are judged with the
// file's own findings (suppressions, fixes), before the report lets its text go.
void take_corrupted(FileMaterial& material, FileReport& report);

// One per check run; lives until the findings are attached.
class ProjectPass {
 public:
  ProjectPass(const Config& config, const Selector& selector)
      : config_(config), selector_(selector) {}

  // Decided before parsing: TWK220 judges this file (preview on and enabled for its path).
  bool corrupted_active(const PathSelection& selection) const;

  // The single TWK220 finding of a file that does not parse, when `corrupted_active`. Such a
  // file takes part in nothing else but fan-out.
  Diagnostic unparsed_finding(const PathSelection& selection, std::string_view source) const;

  // The material of one parsed file. `path` is its display path, `selection` the answers for
  // it. Safe to call from several threads at once: the clone units take the run's shingle
  // numbering and the names go to the run's union as they come.
  FileMaterial collect_file(std::string_view path, const py::ParsedModule& module,
                            const PathSelection& selection) const;

  // Merges a parsed file's material (after take_corrupted), kept for `finish`. `report_index`
  // is the report's position in the run's list; files are added in that order.
  void add(size_t report_index, FileMaterial material);

  // Room for this many more reports and clone units, so that the lists do not grow by doubling
  // while the materials are added (the clone pool is the largest thing a run keeps).
  void reserve(size_t reports, size_t clone_units);

  // After the last file, before `finish`: takes back the TWK250 findings about a listed name
  // that some file of the run gives meaning to (defines, assigns as an attribute, sets in a
  // class body). Every other finding stays, in its order.
  void withdraw_idioms_given_meaning(std::vector<FileReport>& reports) const;

  // The entry_points.txt files the run came across: the objects they name count as referenced
  // for TWK240, like those of the project's pyproject.toml.
  void set_entry_point_files(std::vector<std::string> files) {
    entry_point_files_ = std::move(files);
  }

  // After the last file: runs the project-level analyses and appends each finding, placed, to
  // the report of its file. The reports' texts are not needed. `discovered` holds the display
  // paths of every discovered file. Returns the problems that kept an analysis from running (a
  // manifest that cannot be read or parsed), each a complete "error: ..." line without its
  // line break. The analyses that can use them run on up to `threads` threads.
  std::vector<std::string> finish(std::span<const std::string> discovered,
                                  std::vector<FileReport>& reports, unsigned threads = 1);

 private:
  void attach(std::string_view code, AttachedRule rule, std::vector<PathFinding> findings,
              std::vector<FileReport>& reports) const;
  void append(FileReport& report, size_t report_index, std::string_view code, Message message,
              TextRange range) const;
  void attach_clones(std::vector<FileReport>& reports, unsigned threads) const;
  void attach_fanout(std::vector<FileReport>& reports) const;
  std::vector<std::string> attach_undeclared_imports(std::span<const std::string> discovered,
                                                     std::vector<FileReport>& reports) const;
  void attach_ghosts(std::vector<FileReport>& reports) const;

  const Config& config_;
  const Selector& selector_;
  std::vector<std::vector<Anchor>> anchors_;  // per FileReport index
  // Per FileReport index: AttachedRule bits, with kAnswered once they are known (an unparseable
  // file brings no material, and its path is asked about when a finding comes).
  static constexpr uint8_t kAnswered = 0x80;
  std::vector<uint8_t> attached_rules_;
  std::shared_ptr<clone::ShingleNumbering> clone_numbering_ =
      std::make_shared<clone::ShingleNumbering>();
  clone::ClonePool clone_pool_{clone_numbering_};
  std::vector<uint32_t> clone_files_;         // the FileReport index of each unit of the pool
  std::vector<uint32_t> clone_lines_;         // the start line of each unit of the pool
  bool imports_scanned_ = false;              // some file has TWK180 enabled, preview on
  std::vector<FileImports> imports_;          // the files with imports left to classify
  std::vector<ghost::FileScan> ghost_scans_;  // the files with something left to report
  mutable ghost::NameIndex ghost_names_;      // the names of every parsed file, preview on
  IdiomSet idioms_given_meaning_ = 0;         // the union of the files' own
  std::vector<std::string> entry_point_files_;
};

}  // namespace tw
