// Numbering distinct shingle hashes: an open-addressing table from a 64-bit hash to the small
// number it was given. A tree holds few distinct shingles (tens of thousands over a whole
// site-packages), so sets kept as these numbers take half the room of the hashes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace tw::clone {

class ShingleIndex {
 public:
  static constexpr uint32_t kAbsent = std::numeric_limits<uint32_t>::max();

  // The number of `hash`, given as `next` when the hash is new.
  uint32_t find_or_add(uint64_t hash, uint32_t next) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    for (size_t at = slot_of(hash);; at = (at + 1) & mask_) {
      Slot& slot = slots_[at];
      if (slot.id == kAbsent) {
        slot = {hash, next};
        ++count_;
        return next;
      }
      if (slot.hash == hash) return slot.id;
    }
  }

  uint32_t find(uint64_t hash) const {
    if (slots_.empty()) return kAbsent;
    for (size_t at = slot_of(hash);; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (slot.id == kAbsent || slot.hash == hash) return slot.id;
    }
  }

  // Gives every number a new one: `renumber[id]`.
  void renumber(const std::vector<uint32_t>& renumber) {
    for (Slot& slot : slots_) {
      if (slot.id != kAbsent) slot.id = renumber[slot.id];
    }
  }

  // Empties the table, keeping its room when it is about the size `expected` needs.
  void reset(size_t expected) {
    size_t wanted = 16;
    while (wanted < 2 * expected) wanted *= 2;
    if (slots_.size() != wanted) {
      slots_.assign(wanted, Slot{});
    } else {
      std::fill(slots_.begin(), slots_.end(), Slot{});
    }
    mask_ = wanted - 1;
    count_ = 0;
  }

 private:
  struct Slot {
    uint64_t hash = 0;
    uint32_t id = kAbsent;
  };

  // Hashes in tests are small numbers: mixed, they spread like real ones.
  size_t slot_of(uint64_t hash) const {
    return static_cast<size_t>((hash * 0x9e3779b97f4a7c15ULL) >> 20) & mask_;
  }

  void grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 16 : 2 * old.size(), Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.id == kAbsent) continue;
      size_t at = slot_of(slot.hash);
      while (slots_[at].id != kAbsent) at = (at + 1) & mask_;
      slots_[at] = slot;
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

}  // namespace tw::clone
