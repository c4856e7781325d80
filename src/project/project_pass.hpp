// The project-level analyses of a check run: what is gathered from each file during the
// per-file loop, and the pass after the last file that attaches their findings.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "diagnostics/diagnostic.hpp"
#include "diagnostics/file_report.hpp"
#include "project/ghost.hpp"
#include "project/imports.hpp"

namespace tw {

class Selector;
namespace py {
class ParsedModule;
}

// One per check run; lives until the findings are attached.
class ProjectPass {
 public:
  ProjectPass(const Config& config, const Selector& selector)
      : config_(config), selector_(selector) {}

  // Decided before parsing: TWK220 judges this file (preview on and enabled for the path).
  bool corrupted_active(std::string_view path) const;

  // The single TWK220 finding of a file that does not parse, when `corrupted_active`.
  // Empty while no corrupted-output check is available; the caller then reports the parse
  // error as usual.
  std::optional<Diagnostic> unparsed_finding(std::string_view path, std::string_view source) const;

  // Called for a parsed file after its per-file rules, while `module` is alive: appends the
  // TWK220 findings of a parsed file to `report` and keeps what the project step needs
  // (clone units, import and ghost scans). `report_index` is the report's position in the
  // run's list.
  void add_parsed_file(std::size_t report_index, FileReport& report,
                       const py::ParsedModule& module);

  // After the last file: runs the project-level analyses and appends each finding to the
  // report of its file. `discovered` holds the display paths of every discovered file.
  // Returns the problems that kept an analysis from running (a manifest that cannot be read
  // or parsed), each a complete "error: ..." line without its line break.
  std::vector<std::string> finish(std::span<const std::string> discovered,
                                  std::vector<FileReport>& reports);

 private:
  std::vector<std::string> attach_undeclared_imports(std::span<const std::string> discovered,
                                                     std::vector<FileReport>& reports) const;
  void attach_ghosts(std::vector<FileReport>& reports) const;

  const Config& config_;
  const Selector& selector_;
  std::vector<FileImports> imports_;           // files with TWK180 enabled, preview on
  std::vector<ghost::FileScan> ghost_scans_;  // every parsed file, preview on
};

}  // namespace tw
