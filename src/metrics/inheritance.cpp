/*
 * Fills depth of inheritance, child count and coupling of classes matched by bare name.
 * resolve_inheritance numbers the distinct names and turns bases into index lists for the
 * iterative walk in depths. It then counts children and coupled names, and writes all three
 * figures into every record.
 */
#include "metrics/inheritance.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace tw::metrics {

namespace {

constexpr size_t kUnknown = static_cast<size_t>(-1);

// One class pending on the walk: next_base is the next base to visit, and depth is the largest
// depth found so far.
struct Frame {
  size_t name;
  size_t next_base = 0;
  uint64_t depth = 0;
};

// Depth of every name, with an explicit stack: a generated chain of classes can be far
// deeper than the call stack allows.
std::vector<uint64_t> depths(const std::vector<std::vector<size_t>>& bases) {
  const size_t n = bases.size();
  std::vector<uint64_t> depth(n, 0);
  std::vector<bool> done(n, false);
  std::vector<bool> on_path(n, false);
  std::vector<Frame> stack;
  for (size_t root = 0; root < n; ++root) {
    if (done[root]) continue;
    stack.push_back({root});
    on_path[root] = true;
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next_base < bases[top.name].size()) {
        size_t base = bases[top.name][top.next_base++];
        // A base already on the current path closes a loop and counts as one level: with A->B->A,
        // walking from A gives B depth 1 and A depth 2.
        if (on_path[base]) {
          top.depth = std::max<uint64_t>(top.depth, 1);
        } else if (done[base]) {
          top.depth = std::max(top.depth, depth[base] + 1);
        } else {
          on_path[base] = true;
          stack.push_back({base});
        }
        continue;
      }
      // Copied because pop_back ends top's life. With A based on B and B based on C, C finishes at
      // 0, B at 1 and A at 2.
      Frame finished = top;
      stack.pop_back();
      on_path[finished.name] = false;
      done[finished.name] = true;
      depth[finished.name] = finished.depth;
      if (!stack.empty()) {
        Frame& caller = stack.back();
        caller.depth = std::max(caller.depth, finished.depth + 1);
      }
    }
  }
  return depth;
}

}  // namespace

void resolve_inheritance(const std::vector<ClassMetrics*>& classes) {
  std::unordered_map<std::string_view, size_t> id;
  std::vector<const ClassMetrics*> defining;
  for (const ClassMetrics* cls : classes) {
    // Later duplicates of a name keep the first index.
    if (id.try_emplace(cls->name, defining.size()).second) defining.push_back(cls);
  }
  auto known = [&id](std::string_view name) {
    auto it = id.find(name);
    return it == id.end() ? kUnknown : it->second;
  };

  std::vector<std::vector<size_t>> bases(defining.size());
  for (size_t i = 0; i < defining.size(); ++i) {
    for (const std::string& base : defining[i]->bases) {
      if (size_t b = known(base); b != kUnknown) bases[i].push_back(b);
    }
  }
  std::vector<uint64_t> dit = depths(bases);

  std::vector<uint64_t> noc(defining.size(), 0);
  // Every record, duplicates included, adds one child to each distinct known parent.
  for (const ClassMetrics* cls : classes) {
    std::vector<size_t> parents;
    for (const std::string& base : cls->bases) {
      if (size_t b = known(base); b != kUnknown) parents.push_back(b);
    }
    std::ranges::sort(parents);
    parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
    for (size_t parent : parents) ++noc[parent];
  }

  for (ClassMetrics* cls : classes) {
    size_t self = id.at(cls->name);
    cls->dit = dit[self];
    cls->noc = noc[self];
    // A coupled name counts only when a measured class defines it and it is not the class's own
    // name.
    cls->cbo = static_cast<uint64_t>(std::ranges::count_if(
        cls->coupled_names, [&](const std::string& name) {
          size_t other = known(name);
          return other != kUnknown && other != self;
        }));
  }
}

}  // namespace tw::metrics
