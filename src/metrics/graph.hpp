// Graph algorithms of the import graph: strongly connected components over a chosen subset of
// edges, propagation cost, and Newman modularity of a given and of a Louvain-detected
// partition. Nodes are 0..n-1; a node's outgoing edges keep their insertion order.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tw::metrics {

struct Edge {
  uint32_t target;
  uint8_t flags;  // what the caller filters on
};

using Adjacency = std::vector<std::vector<Edge>>;

// Tarjan's components over the edges `keep` accepts, each listing its nodes; iterative, so a
// long chain of modules cannot exhaust the stack.
std::vector<std::vector<uint32_t>> strongly_connected(const Adjacency& graph,
                                                      const std::function<bool(uint8_t)>& keep);

// Mean share of the nodes reachable from a node (itself included): the sum of the reachable
// counts over n squared; 0.0 without nodes.
double propagation_cost(const Adjacency& graph);

// Q of a partition (community number per node) on the undirected weighted graph: weight 1 per
// directed edge between distinct nodes, 2 for a pair linked both ways. 0.0 without edges.
double modularity_of(const Adjacency& graph, const std::vector<uint32_t>& community);

// Louvain communities, numbered by first appearance in node order; ties between candidate
// communities go to the current one, then to the lowest number.
std::vector<uint32_t> louvain(const Adjacency& graph);

}  // namespace tw::metrics
