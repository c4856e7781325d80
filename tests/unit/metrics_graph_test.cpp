// Graph algorithms of the import graph: components over filtered edges, propagation cost and
// modularity, on small graphs whose answers are worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "metrics/graph.hpp"

namespace tw::metrics {
namespace {

constexpr uint8_t kRuntime = 1;
constexpr uint8_t kTyping = 2;

Adjacency graph_of(size_t n, std::initializer_list<std::tuple<uint32_t, uint32_t, uint8_t>> edges) {
  Adjacency g(n);
  for (auto [from, to, flags] : edges) g[from].push_back({to, flags});
  return g;
}

std::vector<std::vector<uint32_t>> sorted_components(const Adjacency& g, uint8_t required) {
  auto components = strongly_connected(g, [required](uint8_t f) { return (f & required) != 0; });
  for (auto& c : components) std::ranges::sort(c);
  std::erase_if(components, [](const auto& c) { return c.size() < 2; });
  std::ranges::sort(components);
  return components;
}

TEST(StronglyConnected, ComponentsOverTheKeptEdges) {
  // 0 <-> 1 at run time; 1 -> 2 -> 3 -> 1 with 3 -> 1 for type checking only; 4 alone.
  Adjacency g = graph_of(5, {{0, 1, kRuntime}, {1, 0, kRuntime}, {1, 2, kRuntime},
                             {2, 3, kRuntime}, {3, 1, kTyping}});
  using C = std::vector<std::vector<uint32_t>>;
  EXPECT_EQ(sorted_components(g, kRuntime | kTyping), (C{{0, 1, 2, 3}}));
  EXPECT_EQ(sorted_components(g, kRuntime), (C{{0, 1}}));
  EXPECT_EQ(strongly_connected(g, [](uint8_t) { return true; }).size(), 2u);  // with {4}
}

TEST(StronglyConnected, LongChainAndRingDoNotExhaustTheStack) {
  const uint32_t n = 300000;
  Adjacency g(n);
  for (uint32_t i = 0; i + 1 < n; ++i) g[i].push_back({i + 1, kRuntime});
  EXPECT_EQ(strongly_connected(g, [](uint8_t) { return true; }).size(), n);
  g[n - 1].push_back({0, kRuntime});
  auto ring = strongly_connected(g, [](uint8_t) { return true; });
  ASSERT_EQ(ring.size(), 1u);
  EXPECT_EQ(ring[0].size(), n);
}

TEST(PropagationCost, ReachableShare) {
  EXPECT_EQ(propagation_cost(Adjacency{}), 0.0);
  EXPECT_DOUBLE_EQ(propagation_cost(Adjacency(3)), 1.0 / 3);
  // 0 -> 1 -> 2 reaches 3, 2 and 1 nodes; 3 -> 0 adds a fourth node reaching all four.
  EXPECT_DOUBLE_EQ(propagation_cost(graph_of(3, {{0, 1, 1}, {1, 2, 1}})), 6.0 / 9);
  EXPECT_DOUBLE_EQ(propagation_cost(graph_of(4, {{0, 1, 1}, {1, 2, 1}, {3, 0, 1}})), 10.0 / 16);
  // A cycle reaches everything from everywhere.
  EXPECT_DOUBLE_EQ(propagation_cost(graph_of(3, {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}})), 1.0);
}

// Reachable counts by one plain search per node, to check the search over import cycles.
double naive_propagation_cost(const Adjacency& g) {
  uint64_t reached = 0;
  for (uint32_t start = 0; start < g.size(); ++start) {
    std::vector<bool> seen(g.size());
    std::vector<uint32_t> todo = {start};
    seen[start] = true;
    while (!todo.empty()) {
      uint32_t v = todo.back();
      todo.pop_back();
      ++reached;
      for (const Edge& e : g[v]) {
        if (!seen[e.target]) {
          seen[e.target] = true;
          todo.push_back(e.target);
        }
      }
    }
  }
  return static_cast<double>(reached) / static_cast<double>(g.size() * g.size());
}

TEST(PropagationCost, AgreesWithOneSearchPerNodeOnRandomGraphs) {
  uint64_t state = 42;
  auto next = [&state](uint32_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>((state >> 33) % bound);
  };
  for (int round = 0; round < 300; ++round) {
    const uint32_t n = 1 + next(70);  // past 64 nodes the visited set takes a second word
    Adjacency g(n);
    const uint32_t edges = next(3 * n);
    for (uint32_t i = 0; i < edges; ++i) g[next(n)].push_back({next(n), kRuntime});
    ASSERT_DOUBLE_EQ(propagation_cost(g), naive_propagation_cost(g)) << "round " << round;
  }
}

TEST(Modularity, TwoTrianglesJoinedByOneEdge) {
  Adjacency g = graph_of(6, {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}, {3, 4, 1}, {4, 5, 1}, {5, 3, 1},
                             {2, 3, 1}});
  std::vector<uint32_t> detected = louvain(g);
  EXPECT_EQ(detected, (std::vector<uint32_t>{0, 0, 0, 1, 1, 1}));
  // 2m = 14; each triangle holds 6 of it inside and totals 7: Q = 2 (6/14 - (7/14)^2).
  EXPECT_NEAR(modularity_of(g, detected), 2 * (6.0 / 14 - 0.25), 1e-12);
  EXPECT_NEAR(modularity_of(g, {0, 0, 0, 0, 0, 0}), 0.0, 1e-12);
}

TEST(Modularity, NoEdgesAndTies) {
  EXPECT_EQ(louvain(Adjacency(3)), (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(modularity_of(Adjacency(3), {0, 1, 2}), 0.0);
  // A pair imported both ways weighs 2 and stays one community.
  Adjacency both = graph_of(2, {{0, 1, 1}, {1, 0, 1}});
  EXPECT_EQ(louvain(both), (std::vector<uint32_t>{0, 0}));
  // Star 1 - 0 - 2: node 0 gains 0.5 from either leaf and takes the lower-numbered one, 1;
  // leaf 2 then follows (0.25 > 0): one community, Q 0.
  Adjacency star = graph_of(3, {{0, 1, 1}, {0, 2, 1}});
  EXPECT_EQ(louvain(star), (std::vector<uint32_t>{0, 0, 0}));
  // Two disjoint edges: 0-1 and 2-3, each its own community; numbered by first appearance.
  Adjacency pairs = graph_of(4, {{1, 0, 1}, {3, 2, 1}});
  EXPECT_EQ(louvain(pairs), (std::vector<uint32_t>{0, 0, 1, 1}));
  EXPECT_NEAR(modularity_of(pairs, louvain(pairs)), 2 * (2.0 / 4 - 0.25), 1e-12);
}

}  // namespace
}  // namespace tw::metrics
