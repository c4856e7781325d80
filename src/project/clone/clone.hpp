// Clone detection: functions reduced to shingle fingerprints, candidate pairs found with MinHash
// signatures and locality-sensitive banding, each candidate confirmed by the exact Jaccard
// similarity of the two fingerprint sets. Shared by the check run (TWK020) and the metrics
// command's duplication figures, which must agree: both build units with `clone_units` and run
// `find_clones` with the configuration's `[clone]` settings.
//
//   ClonePool pool;
//   for each parsed file:  pool.append(clone_units(module, config.clone.min_statements))
//   std::vector<ClonePair> pairs = find_clones(pool, config.clone);
//
// A unit's index in the pool is its identity in the pairs.
#pragma once

#include <array>
#include <cstdint>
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
  std::string name;         // the function's identifier
  TextRange range;          // the definition statement, decorators included
  uint32_t statements = 0;  // statements of the body at every depth
};

// Units with their fingerprint sets. Each set is a run of small numbers, each standing for one
// distinct shingle hash of the pool; the runs of one file lie in one array, which the pool
// takes over as it is when the file's units are appended. A run keeps one pool until its last
// file is done, so this is most of what clone detection holds, and it never holds it twice.
class ClonePool {
 public:
  ClonePool() = default;
  ClonePool(ClonePool&&) = default;
  ClonePool& operator=(ClonePool&&) = default;
  // The sets point into the pool's own arrays.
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

  // For the search. Unit i's set: numbers that ascend as the hashes they stand for do, so two
  // sets are compared by merging them. They are put in that order once, when first asked for
  // after units were added (not safe to call from several threads until then).
  std::span<const uint32_t> set(size_t i) const {
    order();
    return {sets_[i].ids, sets_[i].size};
  }
  // The hash each number stands for, by number.
  std::span<const uint64_t> shingles() const {
    order();
    return shingles_;
  }
  // How many distinct hashes the pool numbers: every number is below it.
  size_t shingle_count() const { return shingles_.size(); }

 private:
  friend ClonePool clone_units(const py::ParsedModule& module, uint64_t min_statements,
                               bool keep_small);

  struct SetRef {
    uint32_t* ids;
    size_t size;
  };

  void order() const {
    if (!ordered_) order_by_hash();
  }
  void order_by_hash() const;
  // A pool made by `clone_units` is only ever appended to another: its index is made when
  // something is added to it.
  void index_all();
  // Takes `ids` as a new array of sets and gives back where it lies.
  uint32_t* adopt(std::vector<uint32_t> ids);

  std::vector<CloneUnit> units_;
  std::vector<SetRef> sets_;  // by unit, into `arrays_`
  // Until `order`, numbered in the order the hashes first came.
  mutable std::vector<std::vector<uint32_t>> arrays_;
  mutable std::vector<uint64_t> shingles_;  // by number
  mutable ShingleIndex index_;              // hash to number
  mutable bool ordered_ = true;
  bool indexed_ = true;
};

// The units of every function definition of `module`, at any depth, in source pre-order. A
// function with fewer than `min_statements` statements never takes part in `find_clones` with
// that minimum: it is left out, or, with `keep_small`, kept without fingerprints (for counting
// every function). Pass the `min_statements` of the settings the pool will be searched with.
ClonePool clone_units(const py::ParsedModule& module, uint64_t min_statements = 0,
                      bool keep_small = false);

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
// `settings.similarity`, sorted by (first, second). Near-linear in the number of units: only
// units that share a band are compared.
std::vector<ClonePair> find_clones(const ClonePool& pool, const CloneSettings& settings);

// The MinHash signature of a non-empty fingerprint set: for hash function h, the minimum of
// splitmix64(splitmix64(h) ^ f) over the fingerprints f.
std::vector<uint64_t> minhash_signature(std::span<const uint64_t> fingerprints);

// The bucket key of each band of a signature: starting from the FNV offset basis, each of the
// band's kRowsPerBand values is mixed in with splitmix64(hash ^ value).
std::array<uint64_t, kBands> band_hashes(std::span<const uint64_t> signature);

}  // namespace tw::clone
