/*
 * Locates a project's dependency manifest and reads the distribution names it declares, plus the
 * object names its entry points reference. resolve_declared climbs from the start directory and
 * asks lookup_in at each level. lookup_in prefers pyproject.toml, read by parse_pyproject_deps,
 * and otherwise falls back to the sorted requirements*.txt files of the same directory.
 * Requirements pass through requirement_dist_name and Poetry keys through normalize_dist. The
 * entry-point functions climb the same way to the first pyproject.toml, or read an
 * entry_points.txt text, and cut each reference down with entry_point_object.
 */
#include "project/manifest.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <toml++/toml.h>

#include "base/io.hpp"
#include "config/config.hpp"
#include "project/dist_names.hpp"

namespace tw {

namespace {

using NameSet = std::set<std::string>;

void add_requirement(std::string_view requirement, NameSet& names) {
  // A requirement for which requirement_dist_name gives no name adds nothing, and the manifest
  // still counts as read.
  if (auto name = requirement_dist_name(requirement)) names.insert(std::move(*name));
}

// The string elements of every array value of a table (non-strings, such as the
// `{include-group = ...}` entries of dependency groups, declare nothing themselves).
void add_requirement_arrays(const toml::table& table, NameSet& names) {
  // The keys, which are extra or group names, are not distributions and are ignored; only the
  // array values count.
  for (const auto& [key, value] : table) {
    const toml::array* array = value.as_array();
    if (!array) continue;
    for (const toml::node& element : *array) {
      if (auto text = element.value<std::string_view>()) add_requirement(*text, names);
    }
  }
}

void add_poetry_keys(const toml::table& dependencies, NameSet& names) {
  for (const auto& [key, value] : dependencies) {
    // Poetry lists the interpreter constraint under `python`, beside the real dependencies.
    if (key.str() == "python") continue;
    std::string name = normalize_dist(key.str());
    if (!name.empty()) names.insert(std::move(name));
  }
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links. A missing path or a directory gives false.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_requirements_name(std::string_view name) {
  // `requirements.txt` and `requirements-dev.txt` match; `dev-requirements.txt` and
  // `requirements.in` do not.
  return name.size() > 11 && name.starts_with("requirements") && name.ends_with(".txt");
}

// Paths in the start directory are shown relative to it, the others in full.
std::string manifest_label(const std::filesystem::path& dir, const std::filesystem::path& start,
                           const std::string& name) {
  // With start `/p`, dir `/p` gives `pyproject.toml`, while dir `/` gives `/pyproject.toml`.
  return dir == start ? name : (dir / name).string();
}

// Why `lookup` gives no answer for the directory: the problem is recorded and the search ends.
ManifestLookup failed(std::string problem) {
  ManifestLookup lookup;
  lookup.problems.push_back(std::move(problem));
  return lookup;
}

// The requirements*.txt files of `dir`, or absent when it has none.
std::optional<ManifestLookup> requirements_fallback(const std::filesystem::path& dir,
                                                    const std::filesystem::path& start) {
  std::vector<std::string> files;
  std::error_code ec;
  // A failure to open or advance the listing ends the loop quietly, keeping the names found so
  // far.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    // Directories with a matching name are skipped; any other entry is kept.
    if (is_requirements_name(name) && !it->is_directory(ec)) files.push_back(std::move(name));
  }
  if (files.empty()) return std::nullopt;
  // Directory order is unspecified, so sorting fixes the order of the label and of the problems.
  std::sort(files.begin(), files.end());

  DeclaredDeps declared{{}, dir.string(), {}};
  ManifestLookup lookup;
  for (const std::string& name : files) {
    std::string label = manifest_label(dir, start, name);
    // The label lists every file, unreadable ones included, for example `requirements-dev.txt,
    // requirements.txt`.
    if (!declared.label.empty()) declared.label += ", ";
    declared.label += label;
    Expected<std::string> text = read_binary_file((dir / name).string());
    if (!text) {
      lookup.problems.push_back("reading " + label + ": " + text.error().display());
      // Reading goes on so that every unreadable file is reported in the same run.
      continue;
    }
    std::string_view rest = *text;
    while (!rest.empty()) {
      size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      // For CRLF files, `flask\r\n` yields the line `flask`.
      if (line.ends_with('\r')) line.remove_suffix(1);
      add_requirement(line, declared.names);
      // A last line without a newline is used, and then the loop ends.
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
  }
  // A single unreadable file withholds the whole set. The lookup is still returned, so the search
  // ends here with its problems.
  if (lookup.problems.empty()) lookup.declared = std::move(declared);
  return lookup;
}

// The pyproject.toml of `dir` with its requirements fallback; absent when `dir` has neither.
std::optional<ManifestLookup> lookup_in(const std::filesystem::path& dir,
                                        const std::filesystem::path& start) {
  std::string pyproject = (dir / "pyproject.toml").string();
  // A missing file, or a directory of that name, goes straight to the requirement files.
  if (!is_regular_file(pyproject)) return requirements_fallback(dir, start);

  std::string label = manifest_label(dir, start, "pyproject.toml");
  Expected<std::string> text = read_text_file(pyproject);
  if (!text) return failed("reading " + label + ": " + text.error().display());
  auto names = parse_pyproject_deps(*text);
  if (!names) return failed("parsing " + label + ": " + names.error().display());
  // A pyproject.toml without dependency tables defers to the requirement files. If there are none,
  // an empty lookup is returned rather than an absent one, so the search still stops here with
  // nothing declared.
  if (!*names) return requirements_fallback(dir, start).value_or(ManifestLookup{});
  return ManifestLookup{DeclaredDeps{label, dir.string(), std::move(**names)}, {}};
}

// `name = value` lines of an entry point table's value: the object names its values hold.
void add_entry_point_values(const toml::table& table, std::vector<std::string>& names) {
  for (const auto& [key, value] : table) {
    if (auto reference = value.value<std::string_view>()) {
      // Values that are not strings are skipped, and a reference without an object adds nothing.
      std::string_view object = entry_point_object(*reference);
      if (!object.empty()) names.emplace_back(object);
    }
  }
}

// Strips spaces and tabs from both ends, and a trailing '\r' left by a CRLF line.
std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

std::string_view entry_point_object(std::string_view reference) {
  size_t colon = reference.find(':');
  if (colon == std::string_view::npos) return {};
  std::string_view object = trim_spaces(reference.substr(colon + 1));
  // For `pkg.tools:Tool.run [extra]`, the text after the colon is trimmed and cut at the first
  // `.`, `[` or blank, which leaves `Tool`.
  return trim_spaces(object.substr(0, object.find_first_of(".[ \t")));
}

std::vector<std::string> pyproject_entry_point_names(std::string_view text) {
  std::vector<std::string> names;
  toml::table doc;
  try {
    doc = toml::parse(text);
  } catch (const std::exception&) {
    // Any exception from parsing yields an empty list rather than an error.
    return names;
  }
  const toml::table* project = doc["project"].as_table();
  if (!project) return names;
  // Both tables map a script name to a reference; only the values are read.
  for (std::string_view key : {"scripts", "gui-scripts"}) {
    if (const toml::table* table = (*project)[key].as_table()) {
      add_entry_point_values(*table, names);
    }
  }
  if (const toml::table* groups = (*project)["entry-points"].as_table()) {
    for (const auto& [group, table] : *groups) {
      // Each group is a table of name = reference pairs. A group whose value is not a table is
      // skipped.
      if (const toml::table* entries = table.as_table()) add_entry_point_values(*entries, names);
    }
  }
  return names;
}

std::vector<std::string> entry_points_txt_names(std::string_view text) {
  std::vector<std::string> names;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = trim_spaces(text.substr(0, end));
    // The text advances before the checks, so every `continue` still moves on to the next line.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Blank lines, section headers such as `[console_scripts]`, and `#` or `;` comments name
    // nothing.
    if (line.empty() || line.front() == '[' || line.front() == '#' || line.front() == ';') continue;
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    // `main = pkg.cli:main` gives `main`; a line without `=` was already skipped.
    std::string_view object = entry_point_object(line.substr(equals + 1));
    if (!object.empty()) names.emplace_back(object);
  }
  return names;
}

std::vector<std::string> project_entry_point_names(const std::string& start_dir) {
  std::filesystem::path dir = std::filesystem::path(start_dir).lexically_normal();
  // `/a/b/` normalizes to a path with an empty filename, and dropping it gives `/a/b`. A root such
  // as `/` has no relative path and is kept.
  if (!dir.has_filename() && dir.has_relative_path()) dir = dir.parent_path();
  for (;;) {
    std::string pyproject = (dir / "pyproject.toml").string();
    if (is_regular_file(pyproject)) {
      Expected<std::string> text = read_text_file(pyproject);
      // The first pyproject.toml found ends the search, even when it cannot be read or has no
      // entry points.
      return text ? pyproject_entry_point_names(*text) : std::vector<std::string>{};
    }
    // The search stops at the root; the parent comparison also stops any path that is its own
    // parent.
    if (!dir.has_relative_path()) return {};
    std::filesystem::path parent = dir.parent_path();
    if (parent == dir) return {};
    dir = std::move(parent);
  }
}

Expected<std::optional<std::set<std::string>>> parse_pyproject_deps(std::string_view text) {
  toml::table doc;
  try {
    doc = toml::parse(text);
  } catch (const toml::parse_error& e) {
    // The start of the bad region supplies the line and column of the error text.
    const toml::source_position& at = e.source().begin;
    return Error(toml_error_text(at.line, at.column, e.description()));
  } catch (const std::exception& e) {
    // Other exceptions carry no position, so the line and column are 0.
    return Error(toml_error_text(0, 0, e.what()));
  }

  NameSet names;
  // Records whether any dependency table exists, even an empty one. `dependencies = []` yields an
  // empty set, so every third-party import counts as undeclared. No table yields absent, which
  // hands over to the requirement files.
  bool found = false;
  if (const toml::table* project = doc["project"].as_table()) {
    if (const toml::array* deps = (*project)["dependencies"].as_array()) {
      found = true;
      for (const toml::node& element : *deps) {
        if (auto requirement = element.value<std::string_view>()) {
          add_requirement(*requirement, names);
        }
      }
    }
    if (const toml::table* optional = (*project)["optional-dependencies"].as_table()) {
      found = true;
      add_requirement_arrays(*optional, names);
    }
  }
  if (const toml::table* groups = doc["dependency-groups"].as_table()) {
    found = true;
    add_requirement_arrays(*groups, names);
  }
  // Chained lookups through a missing `tool` give an empty view, so as_table returns null rather
  // than throwing.
  if (const toml::table* poetry = doc["tool"]["poetry"].as_table()) {
    if (const toml::table* deps = (*poetry)["dependencies"].as_table()) {
      found = true;
      add_poetry_keys(*deps, names);
    }
    if (const toml::table* groups = (*poetry)["group"].as_table()) {
      for (const auto& [name, group] : *groups) {
        const toml::table* group_table = group.as_table();
        // Group entries that are not tables declare nothing.
        if (!group_table) continue;
        if (const toml::table* deps = (*group_table)["dependencies"].as_table()) {
          found = true;
          add_poetry_keys(*deps, names);
        }
      }
    }
  }
  if (!found) return std::optional<NameSet>();
  return std::optional<NameSet>(std::move(names));
}

ManifestLookup resolve_declared(const std::string& start_dir) {
  std::filesystem::path start = std::filesystem::path(start_dir).lexically_normal();
  // Trims a trailing separator as project_entry_point_names does. `start` stays fixed, so files in
  // it keep bare-name labels while ancestors get full paths.
  if (!start.has_filename() && start.has_relative_path()) start = start.parent_path();
  std::filesystem::path dir = start;
  for (;;) {
    // A directory with either kind of manifest ends the search, even when its lookup holds only
    // problems, or nothing at all.
    if (auto lookup = lookup_in(dir, start)) return std::move(*lookup);
    // The root was reached without a manifest, which gives no declaration and no problems.
    if (!dir.has_relative_path()) return {};
    std::filesystem::path parent = dir.parent_path();
    if (parent == dir) return {};
    dir = std::move(parent);
  }
}

}  // namespace tw
