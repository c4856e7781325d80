/*
 * Turns a measured file into its entry in the import graph. module_name_of splits the path and
 * climbs the directories holding an __init__.py to find the dotted name, and module_entry copies
 * the file's figures beside it. collect_imports walks the syntax tree with two flags that record
 * whether each import sits under a TYPE_CHECKING guard or inside a function. PackageDirs caches
 * the __init__.py checks across files.
 */
#include "metrics/module_imports.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <span>

#include "base/utf8.hpp"
#include "python/collect.hpp"

namespace tw::metrics {

namespace {

bool is_regular_file(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The components of a path; empty and "." components say nothing about where a file lies.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // The `<=` lets the text after the last slash form a part: "./a//b/c.py" gives a, b and c.py,
  // and ".." is kept.
  while (start <= path.size()) {
    size_t slash = std::min(path.find('/', start), path.size());
    std::string_view part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = slash + 1;
  }
  return parts;
}

// Whether the directory made of the first `depth` components holds an __init__.py.
bool is_package_dir(bool absolute, std::span<const std::string_view> parts, size_t depth,
                    PackageDirs* dirs) {
  // Joins the first depth parts back with a trailing slash, so depth 2 of "/a/b/c.py" asks about
  // "/a/b/".
  std::string dir = absolute ? "/" : "";
  for (size_t i = 0; i < depth; ++i) dir.append(parts[i]).push_back('/');
  if (dirs) return dirs->is_package(dir);
  return is_regular_file(dir + "__init__.py");
}

bool is_type_checking_test(const py::Expr* test) {
  // Matches the bare name and any attribute ending in it, such as typing.TYPE_CHECKING; a negated
  // or compound test does not count as a guard.
  if (const auto* name = test->as<py::Name>()) return name->id == "TYPE_CHECKING";
  if (const auto* attribute = test->as<py::Attribute>()) {
    return attribute->attr.text == "TYPE_CHECKING";
  }
  return false;
}

class ImportCollector {
 public:
  std::vector<ImportRecord> records;

  void walk(py::StmtList body, bool type_checking, bool in_function) {
    for (const py::Stmt* stmt : body) visit(*stmt, type_checking, in_function);
  }

 private:
  void visit(const py::Stmt& stmt, bool type_checking, bool in_function) {
    if (const auto* import = stmt.as<py::Import>()) {
      for (const py::Alias& alias : import->names) {
        records.push_back({std::string(alias.name.text), {}, 0, type_checking, in_function});
      }
      return;
    }
    if (const auto* from = stmt.as<py::ImportFrom>()) {
      ImportRecord record{std::nullopt, {}, from->level, type_checking, in_function};
      if (from->module) record.module = std::string(from->module.text);
      for (const py::Alias& alias : from->names) record.names.emplace_back(alias.name.text);
      records.push_back(std::move(record));
      return;
    }
    if (const auto* def = stmt.as<py::FunctionDef>()) {
      // Nested statements of a function body inherit in_function, while type_checking passes
      // through unchanged.
      walk(def->body, type_checking, true);
      return;
    }
    if (const auto* branch = stmt.as<py::If>()) {
      // Only the guarded body is typing-only: an `else:` runs when the checker is off.
      walk(branch->body, type_checking || is_type_checking_test(branch->test), in_function);
      for (const py::ElifElseClause& clause : branch->clauses) {
        walk(clause.body, type_checking, in_function);
      }
      return;
    }
    // Any other statement passes its nested blocks down with both flags unchanged.
    py::for_each_child_block(stmt, [&](py::StmtList block) {
      walk(block, type_checking, in_function);
    });
  }
};

}  // namespace

bool PackageDirs::is_package(const std::string& dir) {
  // The entry is inserted as false first and filled only when new, so each distinct directory
  // string costs one stat.
  auto [at, fresh] = known_.try_emplace(dir, false);
  if (fresh) at->second = is_regular_file(dir + "__init__.py");
  return at->second;
}

std::optional<ModuleName> module_name_of(std::string_view path, PackageDirs* dirs) {
  const bool absolute = path.starts_with('/');
  std::vector<std::string_view> parts = components(path);
  if (parts.empty()) return std::nullopt;
  // The import root is the nearest ancestor that is not a package. A relative path is walked
  // up to the working directory at most, and never lexically past a "..".
  size_t root = parts.size() - 1;
  while (root > 0 && parts[root - 1] != ".." && is_package_dir(absolute, parts, root, dirs)) --root;
  // With pkg/ and pkg/sub/ holding an __init__.py but src/ not, "src/pkg/sub/mod.py" stops the
  // climb at pkg, so the names are pkg, sub and mod.py.
  std::vector<std::string> names;
  for (size_t i = root; i < parts.size(); ++i) names.push_back(utf8_lossy(parts[i]));
  // Requiring two names leaves at least one after the erase, so names.back() below always has an
  // element to take.
  if (names.size() >= 2 && names.front() == "src") names.erase(names.begin());

  ModuleName module;
  std::string last = std::move(names.back());
  names.pop_back();
  // An __init__.py names its directory's package; one directly under the import root has no
  // package and yields no module.
  if (last == "__init__.py") {
    if (names.empty()) return std::nullopt;
    module.is_package = true;
  } else if (last.size() > 3 && last.ends_with(".py")) {
    last.resize(last.size() - 3);
    names.push_back(std::move(last));
  } else {
    return std::nullopt;
  }
  for (const std::string& name : names) {
    // Joins with dots, so pkg, sub and mod give "pkg.sub.mod".
    if (!module.name.empty()) module.name += '.';
    module.name += name;
  }
  return module;
}

std::vector<ImportRecord> collect_imports(py::StmtList body) {
  ImportCollector collector;
  collector.walk(body, false, false);
  return std::move(collector.records);
}

std::optional<ModuleEntry> module_entry(std::string_view path, const FileMetrics& metrics,
                                        PackageDirs* dirs) {
  std::optional<ModuleName> name = module_name_of(path, dirs);
  if (!name) return std::nullopt;
  ModuleEntry entry;
  entry.name = std::move(name->name);
  entry.is_package = name->is_package;
  entry.loc = metrics.loc;
  entry.classes = metrics.classes.size();
  entry.abstract_classes = static_cast<uint64_t>(
      std::ranges::count_if(metrics.classes, [](const ClassMetrics& c) { return c.is_abstract; }));
  return entry;
}

std::string package_of(std::string_view name, bool is_package) {
  if (is_package) return std::string(name);
  size_t dot = name.rfind('.');
  // "pkg.sub.mod" belongs to "pkg.sub" and a top-level "mod" to "."; a package "pkg" stays "pkg".
  if (dot == std::string_view::npos) return ".";
  return std::string(name.substr(0, dot));
}

}  // namespace tw::metrics
