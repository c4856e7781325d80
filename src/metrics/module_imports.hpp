// What one file contributes to the first-party import graph: its dotted module name, found by
// walking up the package directories, and its import statements with where they sit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "metrics/records.hpp"
#include "python/ast.hpp"

namespace tw::metrics {

// One imported module or name: `import a.b` gives module "a.b"; `from .a import x, y` gives
// module "a", names {"x", "y"}, level 1; `from . import x` has no module.
struct ImportRecord {
  std::optional<std::string> module;
  std::vector<std::string> names;  // "*" included; empty for `import`
  uint32_t level = 0;              // leading dots
  bool type_checking = false;      // in the body of `if TYPE_CHECKING:`
  bool in_function = false;        // in a function body, at any depth

  bool operator==(const ImportRecord&) const = default;
};

struct ModuleName {
  std::string name;
  bool is_package = false;  // the file is a package's __init__.py

  bool operator==(const ModuleName&) const = default;
};

// One measured file with a module name.
struct ModuleEntry {
  std::string name;
  bool is_package = false;
  std::vector<ImportRecord> imports;  // in source order
  uint64_t loc = 0;
  uint64_t classes = 0;
  uint64_t abstract_classes = 0;
};

// Which directories are packages (hold a regular file named __init__.py), each asked of the
// file system once: the files of one directory share their ancestors. Not for use on several
// threads at once.
class PackageDirs {
 public:
  bool is_package(const std::string& dir);

 private:
  std::unordered_map<std::string, bool> known_;
};

// The dotted name under which Python would import the file at `path` (bytes, as discovered):
// relative to the nearest ancestor directory without an __init__.py, a leading "src" dropped.
// None for a file that is not a `.py` module or an __init__.py with no package around it.
// Looks at the file system, through `dirs` when given.
std::optional<ModuleName> module_name_of(std::string_view path, PackageDirs* dirs = nullptr);

// Every import statement of a module, at any depth, in source order. Pure: safe to run on
// many files at once.
std::vector<ImportRecord> collect_imports(py::StmtList body);

// The entry of a measured file at `path`, without its imports (which only some outputs need);
// none when the file has no module name.
std::optional<ModuleEntry> module_entry(std::string_view path, const FileMetrics& metrics,
                                        PackageDirs* dirs = nullptr);

// A package module is its own package; any other belongs to the text before its last ".",
// or to the root package "." at top level.
std::string package_of(std::string_view name, bool is_package);

}  // namespace tw::metrics
