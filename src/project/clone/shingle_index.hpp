// Numbering distinct shingle hashes: an open-addressing table from a 64-bit hash to the small
// number it was given. A tree holds few distinct shingles (tens of thousands over a whole
// site-packages), so sets kept as these numbers take half the room of the hashes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tw::clone {

class ShingleIndex {
 public:
  // The number of `hash`, given as `next` when the hash is new.
  uint32_t find_or_add(uint64_t hash, uint32_t next) {
    if (2 * (count_ + 1) > mask_ + 1) grow();
    for (size_t at = slot_of(hash);; at = (at + 1) & mask_) {
      Slot& slot = slots_[at];
      if (slot.round != round_) {
        slot = {hash, next, round_};
        ++count_;
        return next;
      }
      if (slot.hash == hash) return slot.id;
    }
  }

  // How many slots the table has room for without taking more memory.
  size_t slot_room() const { return slots_.size(); }

  // Starts loading the slot where a lookup of `hash` begins, so that a run of lookups in a
  // table larger than the cache waits for several slots at once.
  void prefetch(uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[slot_of(hash)]);
  }

  // Empties the table, which will take about `expected` hashes. Slots of an earlier round count
  // as empty, so a table reused from file to file is not cleared slot by slot; only as many
  // slots as the expected count needs are used, so a small file after a large one stays in
  // cache.
  void reset(size_t expected) {
    count_ = 0;
    size_t wanted = 16;
    while (wanted < 2 * expected) wanted *= 2;
    if (slots_.size() < wanted) slots_.resize(wanted);
    mask_ = wanted - 1;
    if (++round_ != 0) return;
    std::fill(slots_.begin(), slots_.end(), Slot{});
    round_ = 1;
  }

 private:
  struct Slot {
    uint64_t hash = 0;
    uint32_t id = 0;
    uint32_t round = 0;
  };

  // Hashes in tests are small numbers: mixed, they spread like real ones.
  size_t slot_of(uint64_t hash) const {
    return static_cast<size_t>((hash * 0x9e3779b97f4a7c15ULL) >> 32) & mask_;
  }

  // Twice the slots in use, the earlier ones among them: the table's entries are set aside,
  // the slots emptied by a new round rather than slot by slot, and the entries put back.
  void grow() {
    moved_.clear();
    if (!slots_.empty()) {
      for (size_t at = 0; at <= mask_; ++at) {
        if (slots_[at].round == round_) moved_.push_back(slots_[at]);
      }
    }
    const size_t wanted = slots_.empty() ? 16 : 2 * (mask_ + 1);
    if (slots_.size() < wanted) slots_.resize(wanted);
    mask_ = wanted - 1;
    if (++round_ == 0) {
      std::fill(slots_.begin(), slots_.end(), Slot{});
      round_ = 1;
    }
    for (Slot slot : moved_) {
      size_t at = slot_of(slot.hash);
      while (slots_[at].round == round_) at = (at + 1) & mask_;
      slot.round = round_;
      slots_[at] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::vector<Slot> moved_;  // while growing
  size_t mask_ = 0;  // the slots in use are [0, mask_]
  size_t count_ = 0;
  uint32_t round_ = 1;  // the slots in use carry it
};

}  // namespace tw::clone
