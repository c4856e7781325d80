// Units with equal fingerprint sets, found once. All pairs within a group have similarity 1
// and share every band; a pair of groups is judged once for all its members.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "project/clone/clone.hpp"

namespace tw::clone {

struct SetGroups {
  std::vector<uint32_t> members;  // pool indices, group after group, ascending within each
  std::vector<uint32_t> start;    // group g is members[start[g]] up to members[start[g + 1]]

  size_t size() const { return start.empty() ? 0 : start.size() - 1; }
  std::span<const uint32_t> of(size_t group) const {
    return std::span(members).subspan(start[group], start[group + 1] - start[group]);
  }
};

// FNV-1a over a set's stored bytes: equal sets have equal hashes.
uint64_t set_hash(std::span<const uint8_t> set);

// The groups of the units of `pool` named by `eligible` (pool indices), ordered by set size,
// smallest first, so that a group's position orders groups by size. Sets are told apart by
// `hash` first and compared only when it is equal.
SetGroups group_equal_sets(const ClonePool& pool, std::span<const uint32_t> eligible,
                           uint64_t (*hash)(std::span<const uint8_t>) = set_hash);

}  // namespace tw::clone
