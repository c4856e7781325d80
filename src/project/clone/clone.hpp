// Clone detection: functions reduced to shingle fingerprints, candidate pairs found with MinHash
// signatures and locality-sensitive banding, each candidate confirmed by the exact Jaccard
// similarity of the two fingerprint sets. Shared by the check run (TWK020) and the metrics
// command's duplication figures, which must agree: both build units with `clone_units` and run
// `find_clones` with the configuration's `[clone]` settings.
//
//   ClonePool pool(std::make_shared<ShingleNumbering>());
//   for each parsed file (on any thread):
//     units[file] = clone_units(module, config.clone.min_statements, false, pool.numbering())
//   for each file in order:  pool.append(std::move(units[file]))
//   std::vector<ClonePair> pairs = find_clones(pool, config.clone, threads);
//
// A unit's index in the pool is its identity in the pairs.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "diagnostics/diagnostic.hpp"
#include "python/ast.hpp"
#include "project/clone/shingle_index.hpp"
#include "python/token.hpp"

namespace tw::py {
class ParsedModule;
}

namespace tw::clone {

inline constexpr size_t kSignatureLength = 64;
inline constexpr size_t kBands = 16;
inline constexpr size_t kRowsPerBand = kSignatureLength / kBands;

// One function prepared for clone detection; its fingerprints are kept by the pool.
struct CloneUnit {
  std::string_view name;    // the function's identifier; a pool keeps its own copy
  TextRange range;          // the definition statement, decorators included
  uint32_t statements = 0;  // statements of the body at every depth
  // How many places back in the pool the nearest unit whose range holds this one lies (the
  // function it is nested in, at any depth); 0 for none. Such a pair is never a clone.
  uint32_t enclosing = 0;
};

// The run's distinct shingle hashes, each numbered the first time any file brings it. The
// files of one run share one numbering, from any thread, so a file's sets are final numbers
// as soon as the file is done. Which file came first decides the numbers, so nothing in the
// output may depend on them beyond telling shingles apart.
class ShingleNumbering {
 public:
  // The number of each of `hashes` (distinct) into `ids`, under one lock.
  void number(std::span<const uint64_t> hashes, uint32_t* ids);
  // Every number is below it.
  size_t size() const;
  // The hash a number stands for; only once no file is being numbered any more.
  uint64_t hash(uint32_t id) const { return hashes_[id]; }
  // Every hash, by number; only once no file is being numbered any more.
  std::span<const uint64_t> hashes() const { return hashes_; }

 private:
  mutable std::mutex mutex_;
  ShingleIndex index_;
  std::vector<uint64_t> hashes_;  // by number
};

// Units with their fingerprint sets. A set is kept as its shingle numbers, ascending, each
// written as its distance from the one before in 7-bit groups, so most take one byte; the sets
// and the names of one file lie in one array, which the pool takes over as it is when the
// file's units are appended. A run keeps one pool until its last file is done, so this is most of what clone
// detection holds, and it never holds it twice.
class ClonePool {
 public:
  // Pools appended to one another share a numbering; a pool without one makes its own.
  ClonePool() = default;
  explicit ClonePool(std::shared_ptr<ShingleNumbering> numbering)
      : numbering_(std::move(numbering)) {}
  ClonePool(ClonePool&&) = default;
  ClonePool& operator=(ClonePool&&) = default;
  // The sets and names point into the pool's own arrays.
  ClonePool(const ClonePool&) = delete;
  ClonePool& operator=(const ClonePool&) = delete;

  size_t size() const { return units_.size(); }
  const CloneUnit& unit(size_t i) const { return units_[i]; }
  // How many fingerprints unit i has.
  size_t set_size(size_t i) const { return sets_[i].size; }
  // The fingerprints of unit i, ascending.
  std::vector<uint64_t> fingerprints(size_t i) const;

  // Adds a unit with its fingerprints (shingle hashes; order and repeats do not matter).
  void add(CloneUnit unit, std::span<const uint64_t> fingerprints);
  // Adds the units of `other` after this pool's own, in order.
  void append(ClonePool&& other);
  // Room for this many more units.
  void reserve(size_t units);

  // For the search. Unit i's set as its numbers, ascending, read into `out`.
  std::span<const uint32_t> read_set(size_t i, std::vector<uint32_t>& out) const;
  // Unit i's set as stored: equal sets, and only they, have equal bytes.
  std::span<const uint8_t> encoded_set(size_t i) const {
    return {sets_[i].bytes, sets_[i].length};
  }
  // The hash a number stands for.
  uint64_t shingle(uint32_t id) const { return numbering_->hash(id); }
  // The hashes of every number.
  std::span<const uint64_t> shingles() const {
    return numbering_ ? numbering_->hashes() : std::span<const uint64_t>();
  }
  // Every number is below it.
  size_t shingle_count() const { return numbering_ ? numbering_->size() : 0; }
  // The numbering of this pool's sets, made on first use.
  const std::shared_ptr<ShingleNumbering>& numbering();

 private:
  friend ClonePool clone_units(const py::ParsedModule& module, uint64_t min_statements,
                               bool keep_small, std::shared_ptr<ShingleNumbering> numbering);

  struct SetRef {
    const uint8_t* bytes;
    uint32_t length;  // of the bytes
    uint32_t size;    // numbers
  };

  // Takes `bytes` as a new array of sets and gives back where it lies.
  const uint8_t* adopt(std::vector<uint8_t> bytes);

  std::vector<CloneUnit> units_;
  std::vector<SetRef> sets_;  // by unit, into `arrays_`
  std::vector<std::vector<uint8_t>> arrays_;
  std::shared_ptr<ShingleNumbering> numbering_;
};

// Writes ascending, distinct numbers as the pool stores a set, after what `out` holds.
void encode_set(std::span<const uint32_t> ascending, std::vector<uint8_t>& out);

// Reads a stored set one number at a time, so that a comparison that stops early decodes only
// what it looked at.
class SetCursor {
 public:
  explicit SetCursor(std::span<const uint8_t> bytes) : at_(bytes.data()) {}
  // The next number; only as many times as the set has numbers.
  uint32_t next() {
    uint32_t gap = *at_++;
    if (gap >= 0x80) [[unlikely]] {
      gap &= 0x7f;
      for (int shift = 7;; shift += 7) {
        uint32_t byte = *at_++;
        gap |= (byte & 0x7f) << shift;
        if (byte < 0x80) break;
      }
    }
    least_ += gap;
    return least_++;
  }

 private:
  const uint8_t* at_;
  uint32_t least_ = 0;  // the least the next number can be
};

// The units of every function definition of `module`, at any depth, in source pre-order. A
// function with fewer than `min_statements` statements never takes part in `find_clones` with
// that minimum: it is left out, or, with `keep_small`, kept without fingerprints (for counting
// every function). Pass the `min_statements` of the settings the pool will be searched with,
// and the numbering of the pool the units will be appended to (without one, a new one).
ClonePool clone_units(const py::ParsedModule& module, uint64_t min_statements = 0,
                      bool keep_small = false,
                      std::shared_ptr<ShingleNumbering> numbering = nullptr);

// Lets go of the room the calling thread kept for building units from file to file; the
// search does this first, as the units are all built by then.
void release_unit_scratch();

struct ClonePair {
  uint32_t first = 0;   // pool index, smaller
  uint32_t second = 0;  // pool index, larger
  double similarity = 0.0;
  // The Jaccard fraction, |A ∩ B| over |A ∪ B|, kept exact for the percentage.
  uint32_t shared = 0;
  uint32_t combined = 0;
};

// The similarity as a whole percentage, halves rounded away from zero, computed from the exact
// fraction (a double product would turn 23/40 into 57.4999…).
uint32_t similarity_percent(const ClonePair& pair);

// The pairs of eligible units (at least `min_statements` statements and some fingerprint)
// that share a full band of their MinHash signatures and whose similarity is at least
// `settings.similarity`, sorted by (first, second). A unit never pairs with a unit it is
// nested in: a function is not a copy of the function that holds it. Near-linear in the number of units: only
// units that share a band are compared. The search runs on up to `threads` threads (one runs
// it on the calling thread alone); the pairs do not depend on how many.
std::vector<ClonePair> find_clones(const ClonePool& pool, const CloneSettings& settings,
                                   unsigned threads = 1);

// The MinHash signature of a non-empty fingerprint set: for hash function h, the minimum of
// splitmix64(splitmix64(h) ^ f) over the fingerprints f.
std::vector<uint64_t> minhash_signature(std::span<const uint64_t> fingerprints);

// MinHash signatures of many sets drawn from one pool's shingles. Each hash function is a
// bijection, so a set's least value comes from the shingle whose value is least, and that
// shingle's top byte is the least top byte in the set: the top bytes of the values of every
// shingle, worked out once, find the few shingles worth hashing in full. A set's signature
// then costs a pass of byte minima and a pass of byte compares over its shingles, not 64
// hashes of each. A table serves a range of the signature's values, so that the table of a
// few of them stays in cache while the sets' shingles are looked up at random.
class SignatureTable {
 public:
  // Ranges go by blocks of this many values.
  static constexpr size_t kRowBlock = 16;
  // Values [first, first + count) of every shingle of `pool`, both multiples of kRowBlock,
  // worked out on up to `threads` threads.
  SignatureTable(const ClonePool& pool, size_t first = 0, size_t count = kSignatureLength,
                 unsigned threads = 1);
  // Values [first, first + count) of the signature of a non-empty set of the pool's shingle
  // numbers, as `minhash_signature` gives it for their hashes, written to the same places of
  // `out` (kSignatureLength values).
  void signature(std::span<const uint32_t> ids, uint64_t* out) const;

 private:
  const ClonePool& pool_;
  size_t first_;
  size_t count_;
  std::vector<uint8_t> tops_;  // count_ bytes by shingle number
};

// The bucket key of each band of a signature: starting from the FNV offset basis, each of the
// band's kRowsPerBand values is mixed in with splitmix64(hash ^ value).
std::array<uint64_t, kBands> band_hashes(std::span<const uint64_t> signature);

}  // namespace tw::clone
