// How the import-graph figures grow with the number of modules, on synthetic repositories with
// about 3.4 imports per module like site-packages: packages of ten modules, imports within a
// package or down the package layers, and one module in fifty importing a later one, which
// closes cycles. Two shapes: site-packages (independent projects of 200 modules, each also
// importing from earlier ones now and then) and a monolith (one project: its cycles join into
// one tangle of nearly every module, the hardest case for reachability). Google Benchmark fits
// each figure's growth (the "BigO" rows).
//
//   graph_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "metrics/import_graph.hpp"

namespace {

using tw::metrics::ImportGraph;
using tw::metrics::ImportRecord;
using tw::metrics::ModuleEntry;

std::string module_name(size_t i) {
  std::string name = "p";
  name += std::to_string(i / 10);
  name += ".m";
  name += std::to_string(i);
  return name;
}

ImportRecord import_of(size_t module, bool in_function = false) {
  return {module_name(module), {}, 0, false, in_function};
}

// `project` modules per project; a project as large as the repository makes a monolith.
std::vector<ModuleEntry> synthetic_repository(size_t modules, size_t project) {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state](size_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<size_t>((state >> 33) % bound);
  };
  std::vector<ModuleEntry> entries(modules);
  for (size_t i = 0; i < modules; ++i) {
    ModuleEntry& e = entries[i];
    e.name = module_name(i);
    size_t package = i / 10 * 10;
    size_t first = i / project * project;
    size_t last = std::min(first + project, modules);
    for (int k = 0; k < 2 && i > package; ++k) e.imports.push_back(import_of(package + next(i - package)));
    if (package > first) e.imports.push_back(import_of(first + next(package - first)));
    if (first > 0 && next(20) == 0) e.imports.push_back(import_of(next(first)));
    if (next(50) == 0) e.imports.push_back(import_of(first + next(last - first), next(2) == 0));
  }
  return entries;
}

constexpr size_t kProject = 200;

template <class Measure>
void run(benchmark::State& state, Measure measure) {
  const size_t modules = static_cast<size_t>(state.range(0));
  std::vector<ModuleEntry> entries =
      synthetic_repository(modules, state.range(1) == 0 ? kProject : modules);
  ImportGraph graph = ImportGraph::build(entries);
  for (auto _ : state) benchmark::DoNotOptimize(measure(graph, entries));
}

void BM_Build(benchmark::State& state) {
  run(state, [](const ImportGraph&, const std::vector<ModuleEntry>& entries) {
    return ImportGraph::build(entries).edges().size();
  });
}

void BM_Cycles(benchmark::State& state) {
  run(state, [](const ImportGraph& g, const std::vector<ModuleEntry>&) {
    return g.cycles().size() + g.runtime_cycles().size() + g.load_bearing_cycles().size();
  });
}

void BM_PropagationCost(benchmark::State& state) {
  run(state, [](const ImportGraph& g, const std::vector<ModuleEntry>&) {
    return g.propagation_cost();
  });
}

void BM_Modularity(benchmark::State& state) {
  run(state, [](const ImportGraph& g, const std::vector<ModuleEntry>&) {
    return g.modularity().q_detected;
  });
}

void BM_Figures(benchmark::State& state) {
  run(state, [](const ImportGraph& g, const std::vector<ModuleEntry>&) {
    return g.figures().summary.modules;
  });
}

constexpr int64_t kSmallest = 1250;
constexpr int64_t kLargest = 20000;

void sizes(benchmark::internal::Benchmark* b) {
  for (int64_t monolith : {0, 1}) {
    for (int64_t n = kSmallest; n <= kLargest; n *= 2) b->Args({n, monolith});
  }
  b->ArgNames({"modules", "monolith"});
}

}  // namespace

BENCHMARK(BM_Build)->Apply(sizes);
BENCHMARK(BM_Cycles)->Apply(sizes);
BENCHMARK(BM_PropagationCost)->Apply(sizes);
BENCHMARK(BM_Modularity)->Apply(sizes);
BENCHMARK(BM_Figures)->Apply(sizes);

BENCHMARK_MAIN();
