#include "project/imports.hpp"

#include "project/dist_names.hpp"
#include "project/manifest.hpp"
#include "python/python.hpp"

namespace tw {

namespace {

std::string_view first_segment(std::string_view dotted) {
  return dotted.substr(0, dotted.find('.'));
}

// The modules that install and run the packaging itself, present wherever Python is.
bool is_packaging_tool(std::string_view module) {
  return module == "pip" || module == "wheel" || module == "setuptools" ||
         module == "pkg_resources" || module == "_distutils_hack";
}

bool any_declared(const std::vector<std::string>& candidates, const DeclaredDeps& declared,
                  const std::set<std::string>& extra) {
  for (const std::string& candidate : candidates) {
    if (declared.names.contains(candidate) || extra.contains(candidate)) return true;
  }
  return false;
}

std::string finding_subject(std::string_view module,
                            std::span<const std::string_view> aliases) {
  std::string subject = "`" + std::string(module) + "`";
  if (!aliases.empty()) subject += " (distribution `" + std::string(aliases.front()) + "`)";
  return subject;
}

}  // namespace

std::vector<ImportEntry> scan_imports(const py::ParsedModule& module) {
  std::vector<ImportEntry> entries;
  for (const py::Stmt* stmt : module.body()) {
    if (const auto* import = stmt->as<py::Import>()) {
      for (const py::Alias& alias : import->names) {
        std::string_view name = first_segment(alias.name.text);
        if (!name.empty()) entries.push_back({std::string(name), alias.range});
      }
    } else if (const auto* from = stmt->as<py::ImportFrom>()) {
      if (from->level != 0) continue;
      std::string_view name = first_segment(from->module.text);
      if (!name.empty()) entries.push_back({std::string(name), from->module.range});
    }
  }
  return entries;
}

void add_first_party_names(std::span<const std::string> paths, std::set<std::string>& names) {
  constexpr std::string_view kPy = ".py";
  for (std::string_view path : paths) {
    if (path.starts_with("src/")) path.remove_prefix(4);
    size_t slash = path.find('/');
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
      findings.push_back({file.path,
                          finding_subject(module, aliases) +
                              " is imported but not declared in the project dependencies (" +
                              declared.label + ")",
                          entry.range});
    }
  }
  return findings;
}

}  // namespace tw
