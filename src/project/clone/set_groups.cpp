/*
 * Groups the eligible pool units whose stored fingerprint sets are byte-for-byte equal. Each unit
 * is keyed by set size and a hash of its encoded bytes, and the keys are sorted. Each run of equal
 * keys is then split by comparing bytes against each group's first member. Groups come out ordered
 * by set size, and one last start entry marks where the final group ends.
 */
#include "project/clone/set_groups.hpp"

#include <algorithm>

#include "project/clone/normalize.hpp"

namespace tw::clone {

uint64_t set_hash(std::span<const uint8_t> set) {
  uint64_t hash = kFnvOffsetBasis;
  for (uint8_t byte : set) hash = (hash ^ byte) * kFnvPrime;
  return hash;
}

SetGroups group_equal_sets(const ClonePool& pool, std::span<const uint32_t> eligible,
                           uint64_t (*hash)(std::span<const uint8_t>)) {
  struct Keyed {
    size_t size;
    uint64_t hash;
    uint32_t unit;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(eligible.size());
  for (uint32_t unit : eligible) {
    keyed.push_back({pool.set_size(unit), hash(pool.encoded_set(unit)), unit});
  }
  // Ties broken by unit keep each group's members ascending, since a run is scanned in this order.
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.size != b.size) return a.size < b.size;
    return a.hash != b.hash ? a.hash < b.hash : a.unit < b.unit;
  });
  SetGroups groups;
  groups.members.reserve(eligible.size());
  std::vector<std::vector<uint32_t>> run_groups;
  for (size_t lo = 0, hi = 0; lo < keyed.size(); lo = hi) {
    while (hi < keyed.size() && keyed[hi].size == keyed[lo].size &&
           keyed[hi].hash == keyed[lo].hash) {
      ++hi;
    }
    // A lone key is its own group, with no byte comparison needed.
    if (hi - lo == 1) {
      groups.start.push_back(static_cast<uint32_t>(groups.members.size()));
      groups.members.push_back(keyed[lo].unit);
      continue;
    }
    // Equal hashes nearly always mean equal sets; a collision splits the run.
    run_groups.clear();
    for (size_t k = lo; k < hi; ++k) {
      std::span<const uint8_t> set = pool.encoded_set(keyed[k].unit);
      auto same = std::find_if(run_groups.begin(), run_groups.end(), [&](const auto& group) {
        return std::ranges::equal(pool.encoded_set(group[0]), set);
      });
      if (same == run_groups.end()) {
        run_groups.push_back({keyed[k].unit});
      } else {
        same->push_back(keyed[k].unit);
      }
    }
    for (const std::vector<uint32_t>& group : run_groups) {
      groups.start.push_back(static_cast<uint32_t>(groups.members.size()));
      groups.members.insert(groups.members.end(), group.begin(), group.end());
    }
  }
  // This closing entry lets of(g) read start[g + 1] for the last group; with no eligible units,
  // start holds just 0 and size() is 0.
  groups.start.push_back(static_cast<uint32_t>(groups.members.size()));
  return groups;
}

}  // namespace tw::clone
