// Undeclared imports (TWK180): the per-file scan of module-level imports, the project's own
// top-level names, and the classification of every import against the declared
// distributions.
#pragma once

#include <set>
#include <span>
#include <string>
#include <vector>

#include "diagnostics/diagnostic.hpp"
#include "project/path_finding.hpp"

namespace tw {

namespace py {
class ParsedModule;
}

struct DeclaredDeps;

// One imported top-level module: `a` of `import a.b as c` (range: the alias) or of
// `from a.b import c` (range: the module name).
struct ImportEntry {
  std::string module;
  TextRange range;
  bool operator==(const ImportEntry&) const = default;
};

// The imports of one file, kept for the project step.
struct FileImports {
  std::string path;
  std::vector<ImportEntry> imports;
};

// The absolute imports among the module's top-level statements, in order, duplicates kept.
// Imports inside functions, classes, `if` and `try` blocks are deliberately skipped: those are
// the optional and type-checking-only imports.
std::vector<ImportEntry> scan_imports(const py::ParsedModule& module);

// Drops the imports that the classification never reports whatever the project declares:
// the standard library's and the packaging tools'.
void drop_never_reported(std::vector<ImportEntry>& entries);

// Adds the top-level names that files at these relative paths make importable: the package
// directory (`pkg/mod.py` -> `pkg`, `src/pkg/mod.py` -> `pkg`) or the module (`tool.py` ->
// `tool`).
void add_first_party_names(std::span<const std::string> paths, std::set<std::string>& names);
std::set<std::string> first_party_names(std::span<const std::string> paths);

// The TWK180 findings over the imports of every file, in file order then import order.
// `extra` holds normalized distribution names declared in the configuration.
std::vector<PathFinding> undeclared_imports(std::span<const FileImports> files,
                                            const std::set<std::string>& first_party,
                                            const DeclaredDeps& declared,
                                            const std::set<std::string>& extra);

// The whole TWK180 step of a run: the manifest searched upwards from `start_dir`, the
// project's names from `discovered` and from a walk of the manifest's directory, then the
// classification. `extra` holds the configuration's names as written.
struct UndeclaredImportsResult {
  std::vector<PathFinding> findings;
  std::vector<std::string> problems;  // the manifest problems of ManifestLookup
};
UndeclaredImportsResult find_undeclared_imports(std::span<const FileImports> files,
                                                std::span<const std::string> discovered,
                                                const std::string& start_dir,
                                                std::span<const std::string> extra);

}  // namespace tw
