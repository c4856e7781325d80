/*
 * Finds the third-party imports a project does not declare. scan_imports collects each file's
 * top-level absolute imports, and drop_never_reported trims that list. find_undeclared_imports
 * then resolves the manifest and gathers the project's own top-level names from the discovered
 * paths and from a walk of the manifest's directory. It normalizes the configured extra names and
 * hands everything to undeclared_imports, which checks each import's name and its known
 * distribution aliases against the declared set.
 */
#include "project/imports.hpp"

#include "discovery/walker.hpp"
#include "project/dist_names.hpp"
#include "project/manifest.hpp"
#include "python/python.hpp"

namespace tw {

namespace {

// The top-level package of a dotted name: `a.b.c` gives `a`. With no dot, find returns npos, so
// the whole name is kept.
std::string_view first_segment(std::string_view dotted) {
  return dotted.substr(0, dotted.find('.'));
}

// The modules that install and run the packaging itself, present wherever Python is.
bool is_packaging_tool(std::string_view module) {
  return module == "pip" || module == "wheel" || module == "setuptools" ||
         module == "pkg_resources" || module == "_distutils_hack";
}

// True when the module's own normalized name or any of its aliases is declared, either by the
// manifest or by the configuration's extra names.
bool any_declared(const std::vector<std::string>& candidates, const DeclaredDeps& declared,
                  const std::set<std::string>& extra) {
  for (const std::string& candidate : candidates) {
    if (declared.names.contains(candidate) || extra.contains(candidate)) return true;
  }
  return false;
}

// "`yaml` (distribution `pyyaml`) is imported but not declared ... ({label})".
std::string finding_message(std::string_view module, std::span<const std::string_view> aliases,
                            std::string_view label) {
  std::string message = "`";
  message.append(module).append("`");
  // Only the first alias is named in the message, though any of the aliases would have satisfied
  // the check.
  if (!aliases.empty()) message.append(" (distribution `").append(aliases.front()).append("`)");
  message.append(" is imported but not declared in the project dependencies (")
      .append(label)
      .append(")");
  return message;
}

// The Python files below the manifest's directory, relative to it: a project run on part of
// its tree, or with absolute paths, still knows all of its own packages.
std::vector<std::string> files_below(const std::string& root) {
  Discovery walked;
  Walker().walk(root, walked);
  // The trailing slash keeps a sibling such as `/proj-old/x.py` from matching the root `/proj`,
  // and a root given with its slash is not doubled. Paths outside the root stay as walked.
  std::string prefix = root.ends_with('/') ? root : root + "/";
  for (std::string& path : walked.files) {
    if (path.starts_with(prefix)) path.erase(0, prefix.size());
  }
  return std::move(walked.files);
}

}  // namespace

std::vector<ImportEntry> scan_imports(const py::ParsedModule& module) {
  std::vector<ImportEntry> entries;
  for (const py::Stmt* stmt : module.body()) {
    if (const auto* import = stmt->as<py::Import>()) {
      for (const py::Alias& alias : import->names) {
        // `import a.b, c` adds one entry per alias, `a` and `c`, each with its alias's range.
        std::string_view name = first_segment(alias.name.text);
        if (!name.empty()) entries.push_back({std::string(name), alias.range});
      }
    } else if (const auto* from = stmt->as<py::ImportFrom>()) {
      // Relative imports such as `from . import x` name the project's own modules, so they can
      // never be undeclared.
      if (from->level != 0) continue;
      std::string_view name = first_segment(from->module.text);
      if (!name.empty()) entries.push_back({std::string(name), from->module.range});
    }
  }
  return entries;
}

void drop_never_reported(std::vector<ImportEntry>& entries) {
  std::erase_if(entries, [](const ImportEntry& entry) {
    // undeclared_imports repeats this test, so the classification does not depend on this call;
    // here it only shrinks what each file keeps.
    return is_stdlib(entry.module) || is_packaging_tool(entry.module);
  });
}

void add_first_party_names(std::span<const std::string> paths, std::set<std::string>& names) {
  constexpr std::string_view kPy = ".py";
  for (std::string_view path : paths) {
    // Only one leading `src/` is stripped: `src/pkg/mod.py` gives `pkg` and `src/tool.py` gives
    // `tool`.
    if (path.starts_with("src/")) path.remove_prefix(4);
    size_t slash = path.find('/');
    // Any path with a directory yields that directory, whatever the file's extension:
    // `docs/conf.py` adds `docs`.
    if (slash != std::string_view::npos) {
      names.emplace(path.substr(0, slash));
    } else if (path.size() > kPy.size() && path.ends_with(kPy)) {
      names.emplace(path.substr(0, path.size() - kPy.size()));
    }
  }
}

std::set<std::string> first_party_names(std::span<const std::string> paths) {
  std::set<std::string> names;
  add_first_party_names(paths, names);
  return names;
}

std::vector<PathFinding> undeclared_imports(std::span<const FileImports> files,
                                            const std::set<std::string>& first_party,
                                            const DeclaredDeps& declared,
                                            const std::set<std::string>& extra) {
  std::vector<PathFinding> findings;
  // Reused across imports so its storage is allocated once. assign(1, ...) resets it to the
  // module's own name before the aliases are appended.
  std::vector<std::string> candidates;
  for (const FileImports& file : files) {
    for (const ImportEntry& entry : file.imports) {
      const std::string& module = entry.module;
      if (is_stdlib(module) || is_packaging_tool(module) || first_party.contains(module)) {
        continue;
      }
      std::span<const std::string_view> aliases = distribution_aliases(module);
      candidates.assign(1, normalize_dist(module));
      for (std::string_view alias : aliases) candidates.push_back(normalize_dist(alias));
      if (any_declared(candidates, declared, extra)) continue;
      findings.push_back({file.path, finding_message(module, aliases, declared.label),
                          entry.range});
    }
  }
  return findings;
}

UndeclaredImportsResult find_undeclared_imports(std::span<const FileImports> files,
                                                std::span<const std::string> discovered,
                                                const std::string& start_dir,
                                                std::span<const std::string> extra) {
  ManifestLookup lookup = resolve_declared(start_dir);
  // Without a usable manifest, no import is reported. The problems are passed on, and they are
  // empty when no manifest exists anywhere up the tree.
  if (!lookup.declared) return {{}, std::move(lookup.problems)};
  std::set<std::string> first_party = first_party_names(discovered);
  // The walk's relative paths go through the same naming rules as the discovered ones, so both
  // feed one set.
  add_first_party_names(files_below(lookup.declared->root), first_party);
  std::set<std::string> extra_names;
  // Configuration names are taken as written, so they are normalized here to compare equal with
  // the normalized candidates.
  for (const std::string& name : extra) extra_names.insert(normalize_dist(name));
  return {undeclared_imports(files, first_party, *lookup.declared, extra_names), {}};
}

}  // namespace tw
