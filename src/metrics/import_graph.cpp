/*
 * Builds the module import graph from per-module import records and derives package-level figures
 * from it. `build` indexes modules by name, expands each import record into candidate dotted
 * names, resolves each candidate to a measured module or its longest measured prefix, and merges
 * the hits into one flagged edge per target. The query methods run the shared graph algorithms
 * over `edges_`, with flag masks choosing which imports count. `package_rows` and `concentration`
 * group modules by package name to compute coupling and distribution figures.
 */
#include "metrics/import_graph.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string_view>
#include <utility>

namespace tw::metrics {

namespace {

// Empty parts are kept: "a..b" gives {"a", "", "b"} and "" gives {""}.
std::vector<std::string_view> split_dotted(std::string_view dotted) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t dot = dotted.find('.', start);
    // When no dot is left, `dot - start` wraps around and substr takes the rest of the name.
    parts.push_back(dotted.substr(start, dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

std::string join_dotted(std::span<const std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) {
    if (!joined.empty()) joined += '.';
    joined.append(part);
  }
  return joined;
}

// The dotted names an import may refer to, before they are matched against the modules.
std::vector<std::string> candidates(const ModuleEntry& importer, const ImportRecord& record) {
  // A relative import starts from the importer's package: its own name when it is a package, else
  // its name without the last part. Example: module a.b.c with `from ..x import y` (level 2) gives
  // {a,b}, climbs to {a}, then builds "a.x.y".
  std::vector<std::string_view> base;
  if (record.level > 0) {
    base = split_dotted(importer.name);
    if (!importer.is_package) base.pop_back();
    // Each dot past the first climbs one package; climbing out of the top level names nothing.
    if (base.size() < record.level - 1) return {};
    base.resize(base.size() - (record.level - 1));
  }
  if (record.module) {
    for (std::string_view part : split_dotted(*record.module)) base.push_back(part);
  }
  // Without imported names the single candidate is the base itself; an empty base yields no
  // candidate.
  if (record.names.empty()) {
    if (base.empty()) return {};
    return {join_dotted(base)};
  }
  std::vector<std::string> out;
  // Each name extends the base in turn: `from a import b, c` gives "a.b" and "a.c".
  for (const std::string& name : record.names) {
    base.push_back(name);
    out.push_back(join_dotted(base));
    base.pop_back();
  }
  return out;
}

using NameIndex = std::unordered_map<std::string, uint32_t>;

// The module a dotted name reaches: itself if measured, else its longest measured prefix
// (`from a import b` names the submodule a.b when there is one, else a name inside a).
std::optional<uint32_t> resolve(std::string candidate, const NameIndex& index) {
  // Example: with only "a" measured, "a.b.c" tries a.b.c, then a.b, then a, and resolves to a.
  while (true) {
    if (auto it = index.find(candidate); it != index.end()) return it->second;
    size_t dot = candidate.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    candidate.resize(dot);
  }
}

uint8_t record_flags(const ImportRecord& record) {
  uint8_t flags = 0;
  if (record.type_checking) flags |= kTypeCheckingImport;
  if (record.in_function) flags |= kFunctionImport;
  // An import that is both type-checking and inside a function carries both bits; the runtime bit
  // is set only when neither applies.
  if (!record.type_checking && !record.in_function) flags |= kRuntimeImport;
  return flags;
}

// Larger cycles first; equal sizes are ordered by their first name, which is the smallest since
// names are sorted.
bool larger_cycle_first(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return a.size() > b.size();
  return a.front() < b.front();
}

}  // namespace

Concentration concentration_of(std::span<const std::string> packages) {
  Concentration c;
  if (packages.empty()) return c;
  std::map<std::string_view, uint64_t> per_package;
  for (const std::string& package : packages) ++per_package[package];
  c.total_modules = packages.size();
  c.packages = per_package.size();
  std::vector<uint64_t> counts;
  for (const auto& [package, count] : per_package) {
    // Ascending names, so a tie keeps the name that sorts first.
    if (!c.largest || count > c.largest->modules) c.largest = {std::string(package), count};
    counts.push_back(count);
  }
  const double total = static_cast<double>(c.total_modules);
  const double n = static_cast<double>(c.packages);
  c.max_package_share = static_cast<double>(c.largest->modules) / total;
  std::ranges::sort(counts);
  double weighted = 0.0;
  for (size_t k = 0; k < counts.size(); ++k) {
    weighted += static_cast<double>(k + 1) * static_cast<double>(counts[k]);
  }
  // Gini coefficient of module counts per package over counts sorted ascending. Example: counts 1
  // and 3 give weighted 7, 2·7/(2·4) − 3/2 = 0.25. The clamp absorbs small negative rounding when
  // counts are equal.
  c.module_count_gini = std::max(0.0, 2.0 * weighted / (n * total) - (n + 1.0) / n);
  return c;
}

double PackageRow::instability() const {
  size_t ce = imports.size();
  size_t ca = imported_by.size();
  // Ce/(Ce+Ca); a package with no coupling is 0. Example: 3 imports and 1 importer give 0.75.
  return ce + ca == 0 ? 0.0 : static_cast<double>(ce) / static_cast<double>(ce + ca);
}

double PackageRow::abstractness() const {
  return classes == 0 ? 0.0
                      : static_cast<double>(abstract_classes) / static_cast<double>(classes);
}

// Distance from the line A + I = 1. Example: abstractness 0 and instability 0.75 give 0.25.
double PackageRow::distance() const { return std::abs(abstractness() + instability() - 1.0); }

// The pointers live only for this call; the graph copies each module's name and figures.
ImportGraph ImportGraph::build(std::span<const ModuleEntry> entries) {
  std::vector<const ModuleEntry*> pointers;
  pointers.reserve(entries.size());
  for (const ModuleEntry& entry : entries) pointers.push_back(&entry);
  return build(pointers);
}

ImportGraph ImportGraph::build(std::span<const ModuleEntry* const> entries) {
  ImportGraph graph;
  NameIndex index;
  graph.modules_.reserve(entries.size());
  for (const ModuleEntry* entry : entries) {
    // When two entries share a name, the later one wins the index, so imports resolve to it.
    index[entry->name] = static_cast<uint32_t>(graph.modules_.size());
    graph.modules_.push_back({entry->name, package_of(entry->name, entry->is_package), entry->loc,
                              entry->classes, entry->abstract_classes});
  }
  graph.edges_.resize(entries.size());
  // The importer's edges, merged per target and ascending by the target's name.
  std::map<std::string_view, Edge> pending;
  for (size_t from = 0; from < entries.size(); ++from) {
    const ModuleEntry& importer = *entries[from];
    pending.clear();
    for (const ImportRecord& record : importer.imports) {
      for (std::string& candidate : candidates(importer, record)) {
        std::optional<uint32_t> target = resolve(std::move(candidate), index);
        if (!target) continue;
        const std::string& name = graph.modules_[*target].name;
        // Self-imports are dropped, including relative imports that resolve back to the importer.
        if (name == importer.name) continue;
        Edge& edge = pending.try_emplace(name, Edge{*target, 0}).first->second;
        // Several records reaching the same target OR their flags, so one edge can be runtime and
        // type-checking at once.
        edge.flags |= record_flags(record);
      }
    }
    for (const auto& [name, edge] : pending) graph.edges_[from].push_back(edge);
  }
  return graph;
}

GraphSummary ImportGraph::summary() const {
  GraphSummary s;
  s.modules = modules_.size();
  std::set<std::string_view> packages;
  for (const Module& module : modules_) packages.insert(module.package);
  s.packages = packages.size();
  // Package edges count distinct ordered pairs of different packages, however many module edges
  // link them.
  std::set<std::pair<std::string_view, std::string_view>> package_pairs;
  for (size_t from = 0; from < edges_.size(); ++from) {
    s.module_edges += edges_[from].size();
    for (const Edge& edge : edges_[from]) {
      const std::string& source = modules_[from].package;
      const std::string& target = modules_[edge.target].package;
      if (source != target) package_pairs.insert({source, target});
    }
  }
  s.package_edges = package_pairs.size();
  return s;
}

// An edge is kept when it has any of the required bits. `build` never creates self-edges, so a
// lone module is never a tangle.
std::vector<std::vector<uint32_t>> ImportGraph::tangles(uint8_t required) const {
  auto components =
      strongly_connected(edges_, [required](uint8_t flags) { return (flags & required) != 0; });
  std::erase_if(components, [](const std::vector<uint32_t>& c) { return c.size() < 2; });
  return components;
}

Cycles ImportGraph::named(const std::vector<std::vector<uint32_t>>& components) const {
  Cycles cycles;
  for (const std::vector<uint32_t>& component : components) {
    std::vector<std::string> names;
    for (uint32_t node : component) names.push_back(modules_[node].name);
    std::ranges::sort(names);
    cycles.push_back(std::move(names));
  }
  // A stable sort keeps the component order for cycles of equal size and equal first name.
  std::ranges::stable_sort(cycles, larger_cycle_first);
  return cycles;
}

// Every import counts, including those under type checking only.
Cycles ImportGraph::cycles() const {
  return named(tangles(kRuntimeImport | kTypeCheckingImport | kFunctionImport));
}

// Ignores imports seen only under type checking.
Cycles ImportGraph::runtime_cycles() const {
  return named(tangles(kRuntimeImport | kFunctionImport));
}

// Only module-level runtime imports count.
Cycles ImportGraph::load_bearing_cycles() const { return named(tangles(kRuntimeImport)); }

double ImportGraph::propagation_cost() const { return metrics::propagation_cost(edges_); }

Modularity ImportGraph::modularity() const {
  Modularity m;
  std::map<std::string_view, uint32_t> numbers;
  std::vector<uint32_t> declared;
  declared.reserve(modules_.size());
  for (const Module& module : modules_) {
    // Packages are numbered by first appearance in module order, so `numbers.size()` is the
    // package count.
    auto [it, added] = numbers.try_emplace(module.package, static_cast<uint32_t>(numbers.size()));
    declared.push_back(it->second);
  }
  m.communities_declared = numbers.size();
  m.q_declared = modularity_of(edges_, declared);
  std::vector<uint32_t> detected = louvain(edges_);
  for (uint32_t community : detected) {
    // Louvain numbers its communities densely from 0, so the highest number plus one is their
    // count.
    m.communities_detected = std::max<uint64_t>(m.communities_detected, community + 1);
  }
  m.q_detected = modularity_of(edges_, detected);
  return m;
}

Concentration ImportGraph::concentration() const {
  std::vector<std::string> packages;
  packages.reserve(modules_.size());
  for (const Module& module : modules_) packages.push_back(module.package);
  return concentration_of(packages);
}

std::vector<PackageRow> ImportGraph::package_rows() const {
  std::vector<bool> in_cycle(modules_.size(), false);
  // Membership in a cycle uses every import kind.
  for (const auto& component : tangles(kRuntimeImport | kTypeCheckingImport | kFunctionImport)) {
    for (uint32_t node : component) in_cycle[node] = true;
  }
  struct Coupling {
    std::set<std::string_view> imports, imported_by;
  };
  std::map<std::string_view, PackageRow> rows;
  // Sets count each coupled package once, however many module edges link the two packages; the map
  // keys give rows in ascending package order.
  std::map<std::string_view, Coupling> coupling;
  for (size_t i = 0; i < modules_.size(); ++i) {
    const Module& module = modules_[i];
    PackageRow& row = rows[module.package];
    row.package = module.package;
    row.modules += 1;
    row.loc += module.loc;
    row.classes += module.classes;
    row.abstract_classes += module.abstract_classes;
    row.in_cycle = row.in_cycle || in_cycle[i];
    for (const Edge& edge : edges_[i]) {
      const std::string& target = modules_[edge.target].package;
      if (target == module.package) continue;
      coupling[module.package].imports.insert(target);
      coupling[target].imported_by.insert(module.package);
    }
  }
  std::vector<PackageRow> out;
  out.reserve(rows.size());
  for (auto& [package, row] : rows) {
    // A package with no cross-package imports gets an empty entry here and so empty lists.
    const Coupling& c = coupling[package];
    row.imports.assign(c.imports.begin(), c.imports.end());
    row.imported_by.assign(c.imported_by.begin(), c.imported_by.end());
    out.push_back(std::move(row));
  }
  return out;
}

// The two cycle counts are the numbers of runtime and load-bearing tangles, each computed by a
// fresh search.
PackageFigures ImportGraph::figures() const {
  return {summary(),
          cycles(),
          tangles(kRuntimeImport | kFunctionImport).size(),
          tangles(kRuntimeImport).size(),
          propagation_cost(),
          modularity(),
          concentration()};
}

}  // namespace tw::metrics
