// The first-party import graph: one node per measured module, one edge per imported measured
// module, and the architecture figures drawn from it (cycles, propagation cost, modularity,
// package concentration, per-package coupling).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "metrics/graph.hpp"
#include "metrics/module_imports.hpp"

namespace tw::metrics {

// How modules spread over their packages.
struct Concentration {
  struct Largest {
    std::string package;
    uint64_t modules = 0;
  };
  uint64_t total_modules = 0;
  uint64_t packages = 0;
  double max_package_share = 0.0;
  double module_count_gini = 0.0;
  std::optional<Largest> largest;  // none without modules
};

// Concentration over the package of each module, one name per module.
Concentration concentration_of(std::span<const std::string> packages);

// Sorted module names of each import cycle, largest first.
using Cycles = std::vector<std::vector<std::string>>;

struct GraphSummary {
  uint64_t modules = 0;
  uint64_t packages = 0;
  uint64_t module_edges = 0;
  uint64_t package_edges = 0;  // distinct pairs of different packages linked by an edge
};

// Newman's Q of the declared packages and of the Louvain communities.
struct Modularity {
  double q_declared = 0.0;
  uint64_t communities_declared = 0;
  double q_detected = 0.0;
  uint64_t communities_detected = 0;
};

// The architecture figures of a first-party import graph. Default-constructed, they are those
// of a graph without modules.
struct PackageFigures {
  GraphSummary summary;
  Cycles cycles;
  uint64_t runtime_tangles = 0;
  uint64_t load_bearing_tangles = 0;
  double propagation_cost = 0.0;
  Modularity modularity;
  Concentration concentration;
};

// One row of the `packages` feed.
struct PackageRow {
  std::string package;
  uint64_t modules = 0;
  uint64_t loc = 0;
  std::vector<std::string> imports;      // other packages its modules import, ascending
  std::vector<std::string> imported_by;  // packages importing one of its modules, ascending
  bool in_cycle = false;
  uint64_t classes = 0;
  uint64_t abstract_classes = 0;

  double instability() const;
  double abstractness() const;
  double distance() const;  // from the main sequence: |A + I - 1|
};

// What an edge records about the imports behind it.
enum EdgeFlag : uint8_t {
  kRuntimeImport = 1,       // some import runs when the module loads
  kTypeCheckingImport = 2,  // some import is under `if TYPE_CHECKING:`
  kFunctionImport = 4,      // some import sits in a function body
};

class ImportGraph {
 public:
  struct Module {
    std::string name;
    std::string package;
    uint64_t loc = 0;
    uint64_t classes = 0;
    uint64_t abstract_classes = 0;
  };

  // Nodes in entry order; a name carried by two entries resolves to the later one.
  static ImportGraph build(std::span<const ModuleEntry* const> entries);
  static ImportGraph build(std::span<const ModuleEntry> entries);

  const std::vector<Module>& modules() const { return modules_; }
  // Outgoing edges of each module, targets ascending by name, flags from `EdgeFlag`.
  const Adjacency& edges() const { return edges_; }

  GraphSummary summary() const;
  // Cycles over every edge, over the imports that run at some point (at load time or in a
  // function), and over the load-time imports only.
  Cycles cycles() const;
  Cycles runtime_cycles() const;
  Cycles load_bearing_cycles() const;
  double propagation_cost() const;
  Modularity modularity() const;
  Concentration concentration() const;
  // One row per package, ascending by name.
  std::vector<PackageRow> package_rows() const;
  // Everything the JSON report shows of the graph.
  PackageFigures figures() const;

 private:
  std::vector<std::vector<uint32_t>> tangles(uint8_t required) const;
  Cycles named(const std::vector<std::vector<uint32_t>>& components) const;

  std::vector<Module> modules_;
  Adjacency edges_;
};

}  // namespace tw::metrics
