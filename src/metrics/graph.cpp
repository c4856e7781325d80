/*
 * Runs graph algorithms over an adjacency list of directed edges: an iterative Tarjan search for
 * strongly connected components, a reachability count for propagation cost, and modularity with
 * Louvain community detection. Modularity and Louvain work on the undirected weighted form that
 * `undirected` builds. Louvain alternates local_moving, renumber and aggregate until a level
 * merges no nodes, and modularity_of scores any partition on that form.
 */
#include "metrics/graph.hpp"

#include <algorithm>
#include <map>

namespace tw::metrics {

namespace {

// Marks a node without an index or an old community without a new number; real indices stay below
// it while there are fewer than UINT32_MAX nodes.
constexpr uint32_t kUnvisited = UINT32_MAX;

// Neighbour lists of the undirected weighted graph; pair weights summed, self-weight apart.
struct Weighted {
  // Each linked pair appears in both endpoints' lists with the same weight; no node lists itself.
  std::vector<std::vector<std::pair<uint32_t, double>>> neighbours;
  std::vector<double> self;      // internal weight of an aggregated node
  std::vector<double> strength;  // k_i
  // The sum of all strengths, i.e. twice the total pair weight. Aggregation copies it unchanged,
  // so gains at every level keep the original graph's scale.
  double two_m = 0.0;
};

Weighted undirected(const Adjacency& graph) {
  // Keys put the lower node first, so a→b and b→a add to the same pair and a pair linked both ways
  // weighs 2; self-edges are dropped.
  std::map<std::pair<uint32_t, uint32_t>, double> pairs;
  for (uint32_t u = 0; u < graph.size(); ++u) {
    for (const Edge& e : graph[u]) {
      if (e.target == u) continue;
      pairs[{std::min(u, e.target), std::max(u, e.target)}] += 1.0;
    }
  }
  Weighted w;
  w.neighbours.resize(graph.size());
  w.self.assign(graph.size(), 0.0);
  w.strength.assign(graph.size(), 0.0);
  for (const auto& [pair, weight] : pairs) {
    w.neighbours[pair.first].push_back({pair.second, weight});
    w.neighbours[pair.second].push_back({pair.first, weight});
    w.strength[pair.first] += weight;
    w.strength[pair.second] += weight;
  }
  // Example: edges 0→1, 1→0 and 1→2 give pair (0,1) weight 2 and pair (1,2) weight 1, strengths 2,
  // 3 and 1, and two_m 6.
  for (double k : w.strength) w.two_m += k;
  return w;
}

// Renumbers communities 0, 1, ... by first appearance in node order; returns their count.
uint32_t renumber(std::vector<uint32_t>& community) {
  // Indexed by old community number. local_moving starts each node in its own community, so old
  // numbers stay below the node count. Example: {3,3,1,0} becomes {0,0,1,2} and 3 is returned.
  std::vector<uint32_t> fresh(community.size(), kUnvisited);
  uint32_t next = 0;
  for (uint32_t& c : community) {
    if (fresh[c] == kUnvisited) fresh[c] = next++;
    c = fresh[c];
  }
  return next;
}

// One level of local moving; returns the community of each node of `w`.
std::vector<uint32_t> local_moving(const Weighted& w) {
  const size_t n = w.neighbours.size();
  std::vector<uint32_t> community(n);
  std::vector<double> total(w.strength);
  for (uint32_t i = 0; i < n; ++i) community[i] = i;
  // Without edges no move can gain anything, so every node stays alone.
  if (w.two_m == 0.0) return community;
  // `link` is scratch space indexed by community and is all zero between nodes; `touched` lists
  // the communities that got a nonzero entry for the current node.
  std::vector<double> link(n, 0.0);
  std::vector<uint32_t> touched;
  for (bool moved = true; moved;) {
    moved = false;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t from = community[i];
      const double k = w.strength[i];
      // The node leaves its community before scoring, so staying and moving are judged by the same
      // formula.
      total[from] -= k;
      touched.clear();
      for (const auto& [j, weight] : w.neighbours[i]) {
        uint32_t c = community[j];
        // Weights are positive, so a zero entry means the community has not yet been seen for this
        // node.
        if (link[c] == 0.0) touched.push_back(c);
        link[c] += weight;
      }
      // Scanning candidates in ascending order with a strict comparison sends ties to the current
      // community first, then to the lowest number.
      std::ranges::sort(touched);
      touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
      uint32_t best = from;
      // With no neighbour in its own community, staying scores -k·total[from]/two_m, where
      // total[from] already excludes the node.
      double best_gain = link[from] - k * total[from] / w.two_m;
      for (uint32_t c : touched) {
        if (c == from) continue;
        double gain = link[c] - k * total[c] / w.two_m;
        // The margin demands a real improvement, so rounding noise alone moves no node.
        if (gain > best_gain + 1e-12) {
          best = c;
          best_gain = gain;
        }
      }
      // Only the entries this node set are cleared, which keeps `link` all zero without an O(n)
      // reset.
      for (const auto& [j, weight] : w.neighbours[i]) link[community[j]] = 0.0;
      total[best] += k;
      if (best != from) {
        community[i] = best;
        moved = true;
      }
    }
  }
  return community;
}

// Collapses each community into one node. Member strengths and self weights add up, pairs inside a
// community become self weight, and pairs across communities merge into one weighted pair.
Weighted aggregate(const Weighted& w, const std::vector<uint32_t>& community, uint32_t count) {
  Weighted next;
  next.neighbours.resize(count);
  next.self.assign(count, 0.0);
  next.strength.assign(count, 0.0);
  next.two_m = w.two_m;
  std::map<std::pair<uint32_t, uint32_t>, double> pairs;
  for (uint32_t i = 0; i < w.neighbours.size(); ++i) {
    uint32_t ci = community[i];
    next.strength[ci] += w.strength[i];
    next.self[ci] += w.self[i];
    for (const auto& [j, weight] : w.neighbours[i]) {
      // Each pair sits in both endpoints' lists, so taking it only from its lower endpoint counts
      // it once.
      if (j < i) continue;
      uint32_t cj = community[j];
      if (ci == cj) {
        next.self[ci] += weight;
      } else {
        pairs[{std::min(ci, cj), std::max(ci, cj)}] += weight;
      }
    }
  }
  for (const auto& [pair, weight] : pairs) {
    next.neighbours[pair.first].push_back({pair.second, weight});
    next.neighbours[pair.second].push_back({pair.first, weight});
  }
  return next;
}

}  // namespace

std::vector<std::vector<uint32_t>> strongly_connected(const Adjacency& graph,
                                                      const std::function<bool(uint8_t)>& keep) {
  const uint32_t n = static_cast<uint32_t>(graph.size());
  std::vector<uint32_t> index(n, kUnvisited), low(n, 0);
  std::vector<bool> on_stack(n, false);
  std::vector<uint32_t> stack;
  // These frames stand in for recursion: each holds a node and the position of its next unexamined
  // edge.
  std::vector<std::pair<uint32_t, size_t>> calls;  // node, next edge to look at
  std::vector<std::vector<uint32_t>> components;
  uint32_t next_index = 0;
  for (uint32_t root = 0; root < n; ++root) {
    if (index[root] != kUnvisited) continue;
    calls.push_back({root, 0});
    index[root] = low[root] = next_index++;
    stack.push_back(root);
    on_stack[root] = true;
    while (!calls.empty()) {
      // `v` and `edge` refer into `calls`; after a push_back they must not be used, which is why
      // the branch continues at once.
      auto& [v, edge] = calls.back();
      if (edge < graph[v].size()) {
        const Edge& e = graph[v][edge++];
        // A filtered edge is treated as absent, so a component only joins nodes linked through
        // kept edges.
        if (!keep(e.flags)) continue;
        uint32_t w = e.target;
        if (index[w] == kUnvisited) {
          index[w] = low[w] = next_index++;
          stack.push_back(w);
          on_stack[w] = true;
          calls.push_back({w, 0});
        } else if (on_stack[w]) {
          // Only a neighbour still on the stack lowers the low-link; finished nodes already belong
          // to other components.
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      uint32_t done = v;
      calls.pop_back();
      // The finished child passes its low-link to its parent, as a returning recursive call would.
      if (!calls.empty()) low[calls.back().first] = std::min(low[calls.back().first], low[done]);
      // A node whose low-link equals its own index roots a component, and its members are the
      // stack down to it. Tarjan emits a component only after every component it reaches.
      if (low[done] != index[done]) continue;
      std::vector<uint32_t> component;
      uint32_t w;
      do {
        w = stack.back();
        stack.pop_back();
        on_stack[w] = false;
        component.push_back(w);
      } while (w != done);
      components.push_back(std::move(component));
    }
  }
  return components;
}

// Modules of one import cycle reach the same modules, so the search runs once per strongly
// connected component over the graph of components: a tangle of thousands of modules costs one
// search, not thousands.
double propagation_cost(const Adjacency& graph) {
  const size_t n = graph.size();
  if (n == 0) return 0.0;
  std::vector<std::vector<uint32_t>> components =
      strongly_connected(graph, [](uint8_t) { return true; });
  const size_t count = components.size();
  std::vector<uint32_t> component_of(n);
  for (uint32_t c = 0; c < count; ++c) {
    for (uint32_t node : components[c]) component_of[node] = c;
  }
  std::vector<std::vector<uint32_t>> successors(count);
  // All edges leaving one component are scanned together, so recording the last source per target
  // is enough to drop repeated component edges.
  std::vector<uint32_t> last_source(count, kUnvisited);  // dedupes edges between components
  for (uint32_t c = 0; c < count; ++c) {
    for (uint32_t node : components[c]) {
      for (const Edge& e : graph[node]) {
        uint32_t d = component_of[e.target];
        if (d == c || last_source[d] == c) continue;
        last_source[d] = c;
        successors[c].push_back(d);
      }
    }
  }
  // One bit per component marks what the current start has reached.
  std::vector<uint64_t> seen((count + 63) / 64);
  std::vector<uint32_t> todo;
  uint64_t reached = 0;
  for (uint32_t start = 0; start < count; ++start) {
    std::ranges::fill(seen, 0);
    seen[start / 64] |= uint64_t{1} << (start % 64);
    todo.assign(1, start);
    uint64_t modules = 0;
    while (!todo.empty()) {
      uint32_t c = todo.back();
      todo.pop_back();
      modules += components[c].size();
      for (uint32_t d : successors[c]) {
        uint64_t bit = uint64_t{1} << (d % 64);
        if (seen[d / 64] & bit) continue;
        seen[d / 64] |= bit;
        todo.push_back(d);
      }
    }
    // Every module of the start component reaches the same modules. Example: chain a→b→c gives
    // 3+2+1 = 6 over 9, about 0.667.
    reached += modules * components[start].size();
  }
  return static_cast<double>(reached) / (static_cast<double>(n) * static_cast<double>(n));
}

double modularity_of(const Adjacency& graph, const std::vector<uint32_t>& community) {
  Weighted w = undirected(graph);
  if (w.two_m == 0.0) return 0.0;
  uint32_t count = 0;
  // Numbers need not be dense; an unused number has zero inside and total weight and adds nothing
  // to Q.
  for (uint32_t c : community) count = std::max(count, c + 1);
  std::vector<double> inside(count, 0.0), total(count, 0.0);
  for (uint32_t i = 0; i < w.neighbours.size(); ++i) {
    total[community[i]] += w.strength[i];
    for (const auto& [j, weight] : w.neighbours[i]) {
      // Counting each inside pair from both of its ends doubles it, which matches two_m.
      if (community[j] == community[i]) inside[community[i]] += weight;  // each pair twice
    }
  }
  double q = 0.0;
  for (uint32_t c = 0; c < count; ++c) {
    double share = total[c] / w.two_m;
    // Example: two nodes linked both ways have two_m 4. In one community inside is 4 and share is
    // 1, so Q is 0. Apart, Q is 2·(0 − 0.25) = −0.5.
    q += inside[c] / w.two_m - share * share;
  }
  return q;
}

std::vector<uint32_t> louvain(const Adjacency& graph) {
  Weighted level = undirected(graph);
  std::vector<uint32_t> module_community(graph.size());
  // Maps each original node to its node at the current level; it starts as the identity.
  for (uint32_t i = 0; i < graph.size(); ++i) module_community[i] = i;
  while (true) {
    std::vector<uint32_t> community = local_moving(level);
    uint32_t count = renumber(community);
    // Composes the level's result into the original nodes' communities.
    for (uint32_t& c : module_community) c = community[c];
    // When every node of a level stays alone, renumbering yields the identity and nothing is left
    // to merge.
    if (count == level.neighbours.size()) break;
    level = aggregate(level, community, count);
  }
  return module_community;
}

}  // namespace tw::metrics
