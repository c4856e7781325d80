// The project's dependency manifest: pyproject.toml, or requirements*.txt beside it.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace tw {

struct DeclaredDeps {
  // How findings name the manifest: the pyproject.toml path, or the requirement file paths
  // joined with ", "; relative to the start directory when they lie in it, else absolute.
  std::string label;
  std::string root;             // the directory holding the manifest
  std::set<std::string> names;  // normalized distribution names, possibly none
};

// The normalized names of every dependency table of a pyproject.toml: [project]
// dependencies and optional-dependencies, [dependency-groups], and Poetry's dependencies and
// group dependencies (without `python`). Absent when the document has none of these tables;
// an error ("TOML parse error at line L, column C: ...") when it is not TOML.
Expected<std::optional<std::set<std::string>>> parse_pyproject_deps(std::string_view text);

// What the search for a manifest found. A manifest that exists but cannot be read or parsed
// leaves `declared` empty and says why in `problems` ("reading {label}: {error}",
// "parsing {label}: {error}"): guessing from the rest would report imports the broken file
// may well declare.
struct ManifestLookup {
  std::optional<DeclaredDeps> declared;
  std::vector<std::string> problems;
};

// Searches `start_dir` (absolute) and then each ancestor: a pyproject.toml with a dependency
// table wins; otherwise the requirements*.txt files of the same directory. The first
// directory with either ends the search.
ManifestLookup resolve_declared(const std::string& start_dir);

// The object an entry point's reference names, which the project defines: `pkg.cli:main` names
// `main`, `pkg.tools:Tool.run [extra]` names `Tool`; empty for a reference without ":" (a module).
std::string_view entry_point_object(std::string_view reference);

// The objects named by the entry points of a pyproject.toml: [project.scripts],
// [project.gui-scripts] and every [project.entry-points.GROUP]. None when it is not TOML.
std::vector<std::string> pyproject_entry_point_names(std::string_view text);

// The objects named by the `name = reference` lines of an entry_points.txt.
std::vector<std::string> entry_points_txt_names(std::string_view text);

// The entry point objects of the project's pyproject.toml: the first one found in `start_dir`
// (absolute) or an ancestor. None when there is none or it cannot be read or parsed (the
// manifest search reports such a file).
std::vector<std::string> project_entry_point_names(const std::string& start_dir);

}  // namespace tw
