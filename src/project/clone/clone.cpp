#include "project/clone/clone.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/parallel.hpp"
#include "project/clone/normalize.hpp"
#include "project/clone/set_groups.hpp"

namespace tw::clone {

namespace {

// Calls `work(worker, item)` for every item in [0, items) on `workers` threads, each taking the
// next item once done with one. A worker's calls never overlap, so what it keeps under its
// number needs no lock. With one worker the calls run on the calling thread, in order.
void share_out(size_t items, size_t workers, const std::function<void(size_t, size_t)>& work) {
  if (workers <= 1) {
    for (size_t item = 0; item < items; ++item) work(0, item);
    return;
  }
  std::atomic<size_t> next{0};
  parallel_for(workers, static_cast<unsigned>(workers), [&](size_t worker) {
    for (size_t item = next.fetch_add(1); item < items; item = next.fetch_add(1)) {
      work(worker, item);
    }
  });
}

// How many slices a loop over `count` items is cut into for `threads` threads: one for one
// thread; else a few per thread, so that a slow slice does not leave the others idle, none
// so small that handing it out costs more than its work.
size_t slice_count(size_t count, unsigned threads) {
  if (threads <= 1) return 1;
  return std::clamp<size_t>(count / 1024, 1, size_t{threads} * 8);
}

// Item range [begin, end) of slice `s` of `slices` over `count` items.
std::pair<size_t, size_t> slice_bounds(size_t count, size_t slices, size_t s) {
  return {count * s / slices, count * (s + 1) / slices};
}

struct Seeds {
  std::array<uint64_t, kSignatureLength> values;
  constexpr Seeds() : values() {
    for (size_t h = 0; h < kSignatureLength; ++h) values[h] = splitmix64(h);
  }
};
constexpr Seeds kSeeds;

using BandHashes = std::array<uint64_t, kBands>;

// The fewest shared elements two sets of given sizes need for a similarity of `threshold`,
// found with the very division the similarity is judged by: J = s / (|A| + |B| - s) only grows
// with the shared count s, so the least s it keeps is exact, and a pair that shares fewer is
// dropped without a doubt. It depends only on |A| + |B|, so each sum is worked out once.
class SharedNeeded {
 public:
  explicit SharedNeeded(double threshold) : threshold_(threshold) {}

  size_t operator()(size_t a, size_t b) {
    size_t total = a + b;
    if (total >= by_total_.size()) by_total_.resize(total + 1, kUnknown);
    uint32_t& needed = by_total_[total];
    if (needed == kUnknown) needed = static_cast<uint32_t>(least_shared(total));
    return needed;
  }

 private:
  static constexpr uint32_t kUnknown = std::numeric_limits<uint32_t>::max();

  size_t least_shared(size_t total) const {
    if (!(threshold_ > 0.0)) return 0;
    // The estimate t·n / (1 + t) is off by far less than one; start safely below it.
    double estimate = threshold_ * static_cast<double>(total) / (1.0 + threshold_);
    size_t shared = estimate > 2.0 ? static_cast<size_t>(estimate) - 2 : 0;
    // Past half the total no pair of these sizes shares more: unreachable.
    while (shared <= total / 2 &&
           static_cast<double>(shared) / static_cast<double>(total - shared) < threshold_) {
      ++shared;
    }
    return shared;
  }

  double threshold_;
  std::vector<uint32_t> by_total_;
};

// |A ∩ B| and |A ∪ B| of two sets of the pool, merged as they are decoded; the count stops
// early, with a result below `needed`, once the elements left cannot bring the shared count up
// to `needed`.
std::pair<uint32_t, uint32_t> overlap(const ClonePool& pool, uint32_t unit_a, uint32_t unit_b,
                                      size_t needed) {
  const size_t size_a = pool.set_size(unit_a);
  const size_t size_b = pool.set_size(unit_b);
  const uint32_t total = static_cast<uint32_t>(size_a + size_b);
  if (size_a == 0 || size_b == 0) return {0, total};
  SetCursor cursor_a(pool.encoded_set(unit_a));
  SetCursor cursor_b(pool.encoded_set(unit_b));
  size_t left_a = size_a - 1, left_b = size_b - 1, shared = 0;  // past the current numbers
  uint32_t a = cursor_a.next(), b = cursor_b.next();
  while (true) {
    if (a == b) {
      ++shared;
      if (left_a == 0 || left_b == 0) break;
      --left_a, --left_b;
      a = cursor_a.next();
      b = cursor_b.next();
      continue;
    }
    if (a < b) {
      if (left_a == 0) break;
      --left_a;
      a = cursor_a.next();
    } else {
      if (left_b == 0) break;
      --left_b;
      b = cursor_b.next();
    }
    if (shared + std::min(left_a, left_b) + 1 < needed) break;
  }
  return {static_cast<uint32_t>(shared), static_cast<uint32_t>(total - shared)};
}

// |A ∩ B| over |A ∪ B|, the similarity every pair is kept or dropped by.
double jaccard(uint32_t shared, uint32_t combined) {
  return combined == 0 ? 1.0 : static_cast<double>(shared) / static_cast<double>(combined);
}

// The Jaccard similarity of two sets is at most the smaller size over the larger, so two sets
// whose sizes lie that far apart cannot reach the threshold. Both sides of the test are
// correctly rounded divisions, as the similarity itself is, so no pair that would be kept is
// ever skipped. This keeps the work near-linear where one band value is common to thousands
// of unlike functions (a frequent shingle winning a hash for all of them).
bool sizes_can_reach(size_t smaller, size_t larger, double threshold) {
  return !(static_cast<double>(smaller) / static_cast<double>(larger) < threshold);
}

// The largest size that `sizes_can_reach` accepts beside `smaller`: the test only fails more
// often as the larger size grows, so a pair loop over growing sizes can compare integers.
uint32_t largest_reaching(uint32_t smaller, double threshold) {
  constexpr uint32_t kMost = std::numeric_limits<uint32_t>::max();
  if (!(threshold > 0.0)) return kMost;
  double estimate = std::floor(static_cast<double>(smaller) / threshold);
  uint32_t larger = estimate >= static_cast<double>(kMost) ? kMost
                                                           : static_cast<uint32_t>(estimate);
  while (larger < kMost && sizes_can_reach(smaller, uint64_t{larger} + 1, threshold)) ++larger;
  while (larger > 0 && !sizes_can_reach(smaller, larger, threshold)) --larger;
  return larger;
}

}  // namespace

uint32_t similarity_percent(const ClonePair& pair) {
  if (pair.combined == 0) return 100;
  uint64_t twice = 2 * uint64_t{pair.combined};
  return static_cast<uint32_t>((200 * uint64_t{pair.shared} + pair.combined) / twice);
}

// The top bytes of values [first, first + count) of one shingle. Built also for the x86-64
// levels with wide vector multiplies, picked at load time.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void tops_into(
    uint64_t fingerprint, size_t first, size_t count, uint8_t* out) {
  for (size_t h = 0; h < count; ++h) {
    out[h] = static_cast<uint8_t>(splitmix64(kSeeds.values[first + h] ^ fingerprint) >> 56);
  }
}

SignatureTable::SignatureTable(const ClonePool& pool, size_t first, size_t count,
                               unsigned threads)
    : pool_(pool), first_(first), count_(count), tops_(pool.shingle_count() * count) {
  const size_t shingles = pool.shingle_count();
  const size_t slices = slice_count(shingles, threads);
  share_out(slices, std::min<size_t>(threads, slices), [&](size_t, size_t s) {
    auto [begin, end] = slice_bounds(shingles, slices, s);
    for (size_t id = begin; id < end; ++id) {
      tops_into(pool.shingle(static_cast<uint32_t>(id)), first, count, tops_.data() + id * count);
    }
  });
}

namespace {

// SignatureTable::signature for a table of kBlocks blocks, with the block loops unrolled;
// `tops` holds kBlocks blocks a shingle, for the values from `first`; `shingles` are the hashes
// by number.
template <size_t kBlocks>
void signature_blocks(std::span<const uint32_t> ids, const uint8_t* tops, size_t first,
                      const uint64_t* shingles, uint64_t* out) {
  constexpr size_t kBlock = SignatureTable::kRowBlock;
  constexpr size_t kRows = kBlocks * kBlock;
  auto tops_of = [tops](uint32_t id) { return tops + size_t{id} * kRows; };
  // The least top byte of each hash function over the set.
  uint8_t least_top[kRows];
#ifdef __SSE2__
  static_assert(kBlock == sizeof(__m128i));
  __m128i least[kBlocks];
  for (size_t k = 0; k < kBlocks; ++k) least[k] = _mm_set1_epi8(static_cast<char>(0xff));
  for (uint32_t id : ids) {
    const uint8_t* of_id = tops_of(id);
    for (size_t k = 0; k < kBlocks; ++k) {
      least[k] = _mm_min_epu8(
          least[k], _mm_loadu_si128(reinterpret_cast<const __m128i*>(of_id + k * kBlock)));
    }
  }
  for (size_t k = 0; k < kBlocks; ++k) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(least_top + k * kBlock), least[k]);
  }
#else
  std::fill(least_top, least_top + kRows, uint8_t{0xff});
  for (uint32_t id : ids) {
    for (size_t h = 0; h < kRows; ++h) least_top[h] = std::min(least_top[h], tops_of(id)[h]);
  }
#endif
  // Only a shingle with the least top byte of a hash function can give its least value. They
  // are a few, found without a branch per shingle, then hashed.
  uint64_t* least_value = out + first;
  std::fill(least_value, least_value + kRows, std::numeric_limits<uint64_t>::max());
  constexpr size_t kChunk = 64;
  uint32_t hit_ids[kChunk];
  uint64_t hit_rows[kChunk];  // bit h: the shingle's top byte for value first + h is the least
  for (size_t from = 0; from < ids.size(); from += kChunk) {
    const size_t to = std::min(ids.size(), from + kChunk);
    size_t hits = 0;
    for (size_t at = from; at < to; ++at) {
      const uint32_t id = ids[at];
      uint64_t rows = 0;
#ifdef __SSE2__
      const uint8_t* of_id = tops_of(id);
      for (size_t k = 0; k < kBlocks; ++k) {
        __m128i same = _mm_cmpeq_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(of_id + k * kBlock)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(least_top + k * kBlock)));
        rows |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(same))} << (kBlock * k);
      }
#else
      for (size_t h = 0; h < kRows; ++h) {
        rows |= static_cast<uint64_t>(tops_of(id)[h] == least_top[h]) << h;
      }
#endif
      hit_ids[hits] = id;
      hit_rows[hits] = rows;
      hits += rows != 0;
    }
    for (size_t hit = 0; hit < hits; ++hit) {
      const uint64_t fingerprint = shingles[hit_ids[hit]];
      for (uint64_t rows = hit_rows[hit]; rows != 0; rows &= rows - 1) {
        const int h = std::countr_zero(rows);
        least_value[h] =
            std::min(least_value[h], splitmix64(kSeeds.values[first + h] ^ fingerprint));
      }
    }
  }
}

}  // namespace

void SignatureTable::signature(std::span<const uint32_t> ids, uint64_t* out) const {
  static_assert(kSignatureLength == 4 * kRowBlock);
  const uint64_t* shingles = pool_.shingles().data();
  switch (count_ / kRowBlock) {
    case 1: return signature_blocks<1>(ids, tops_.data(), first_, shingles, out);
    case 2: return signature_blocks<2>(ids, tops_.data(), first_, shingles, out);
    case 3: return signature_blocks<3>(ids, tops_.data(), first_, shingles, out);
    default: return signature_blocks<4>(ids, tops_.data(), first_, shingles, out);
  }
}

namespace {

// The signature of a set of shingle numbers, each of its hashes hashed for every value. Built
// also for the x86-64 levels with wide vector multiplies, picked at load time.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void
signature_hashed(std::span<const uint32_t> ids, const uint64_t* shingles, uint64_t* out) {
  uint64_t least[kSignatureLength];
  std::fill(least, least + kSignatureLength, std::numeric_limits<uint64_t>::max());
  for (uint32_t id : ids) {
    const uint64_t f = shingles[id];
    for (size_t h = 0; h < kSignatureLength; ++h) {
      uint64_t value = splitmix64(kSeeds.values[h] ^ f);
      least[h] = value < least[h] ? value : least[h];
    }
  }
  std::copy(least, least + kSignatureLength, out);
}

// Where 64-bit vector multiplies are done in hardware, hashing every shingle for every value
// is as fast as the table, which is then not made (nor are the bands hashed in halves).
bool hashing_is_cheap() {
  static const bool cheap = __builtin_cpu_supports("avx512dq");
  return cheap;
}

}  // namespace

std::vector<uint64_t> minhash_signature(std::span<const uint64_t> fingerprints) {
  std::vector<uint64_t> signature(kSignatureLength, std::numeric_limits<uint64_t>::max());
  for (uint64_t f : fingerprints) {
    for (size_t h = 0; h < kSignatureLength; ++h) {
      signature[h] = std::min(signature[h], splitmix64(kSeeds.values[h] ^ f));
    }
  }
  return signature;
}

BandHashes band_hashes(std::span<const uint64_t> signature) {
  BandHashes out{};
  for (size_t b = 0; b < kBands; ++b) {
    uint64_t hash = kFnvOffsetBasis;
    for (size_t r = b * kRowsPerBand; r < (b + 1) * kRowsPerBand && r < signature.size(); ++r) {
      hash = splitmix64(hash ^ signature[r]);
    }
    out[b] = hash;
  }
  return out;
}

namespace {

// How many of a set's shingles fall in each of 64 ranges (by the top six bits of their hashes),
// for a set of fewer than 256. Two sets share at most, range by range, the smaller of their two
// counts: a bound read from one cache line per set, far cheaper than walking the sets, and most
// pairs that meet in a band fail it. The ranges go by hash, not by number: numbers are given as
// shingles first come, so the common ones would crowd the first ranges and the bound would
// hardly ever tell.
struct alignas(64) Sketch {
  uint8_t count[64];
};

Sketch sketch_of(const ClonePool& pool, std::span<const uint32_t> set) {
  Sketch sketch{};
  if (set.size() < 256) {
    for (uint32_t id : set) sketch.count[pool.shingle(id) >> 58] += 1;
  }
  return sketch;
}

size_t shared_at_most(const Sketch& a, const Sketch& b) {
#ifdef __SSE2__
  __m128i sum = _mm_setzero_si128();
  for (int k = 0; k < 64; k += 16) {
    __m128i least =
        _mm_min_epu8(_mm_load_si128(reinterpret_cast<const __m128i*>(a.count + k)),
                     _mm_load_si128(reinterpret_cast<const __m128i*>(b.count + k)));
    sum = _mm_add_epi64(sum, _mm_sad_epu8(least, _mm_setzero_si128()));
  }
  return static_cast<size_t>(_mm_cvtsi128_si64(sum) + _mm_extract_epi16(sum, 4));
#else
  unsigned sum = 0;
  for (int k = 0; k < 64; ++k) sum += std::min(a.count[k], b.count[k]);
  return sum;
#endif
}

// Gives each group, in one band, the number of its bucket: groups whose band hashes are equal
// share a number, numbers go by ascending hash, and a group alone with its hash gets none
// (kAlone). The hashes are spread by their top 16 bits, then each slice is put in order on
// its own: band hashes are uniform, so slices hold a few groups, or one bucket that many share.
class BucketNumbering {
 public:
  static constexpr uint32_t kAlone = std::numeric_limits<uint32_t>::max();

  explicit BucketNumbering(size_t groups)
      : order_(groups), slice_start_(kSlices + 1), slice_next_(kSlices) {}

  // Writes the number of group g's bucket to `out(g)`; returns how many buckets are shared.
  template <class Out>
  uint32_t number(std::span<const uint64_t> keys, Out out) {
    std::fill(slice_start_.begin(), slice_start_.end(), 0);
    for (uint64_t key : keys) ++slice_start_[(key >> 48) + 1];
    for (size_t s = 0; s < kSlices; ++s) slice_start_[s + 1] += slice_start_[s];
    std::copy(slice_start_.begin(), slice_start_.end() - 1, slice_next_.begin());
    for (uint32_t g = 0; g < keys.size(); ++g) order_[slice_next_[keys[g] >> 48]++] = g;
    auto by_key = [&keys](uint32_t a, uint32_t b) { return keys[a] < keys[b]; };
    uint32_t shared = 0;
    for (size_t s = 0; s < kSlices; ++s) {
      auto lo = order_.begin() + slice_start_[s];
      auto hi = order_.begin() + slice_start_[s + 1];
      if (hi - lo <= kSmallSlice) {
        insertion_sort(lo, hi, by_key);
      } else {
        std::sort(lo, hi, by_key);
      }
      for (auto run = lo; run != hi;) {
        auto end = std::find_if(run, hi, [&](uint32_t g) { return keys[g] != keys[*run]; });
        const uint32_t bucket = end - run >= 2 ? shared++ : kAlone;
        for (auto it = run; it != end; ++it) out(*it, bucket);
        run = end;
      }
    }
    return shared;
  }

 private:
  static constexpr size_t kSlices = size_t{1} << 16;
  static constexpr ptrdiff_t kSmallSlice = 16;

  // Without the buffer a library sort may allocate, for the many small slices.
  template <class Less>
  static void insertion_sort(std::vector<uint32_t>::iterator lo, std::vector<uint32_t>::iterator hi,
                             Less less) {
    if (hi - lo < 2) return;
    for (auto it = lo + 1; it != hi; ++it) {
      uint32_t value = *it;
      auto hole = it;
      for (; hole != lo && less(value, *(hole - 1)); --hole) *hole = *(hole - 1);
      *hole = value;
    }
  }

  std::vector<uint32_t> order_;
  std::vector<uint32_t> slice_start_;
  std::vector<uint32_t> slice_next_;
};

constexpr uint32_t kAlone = BucketNumbering::kAlone;

// The groups of equal sets with what the search reads of each, by group position, which
// orders the groups by set size. A group keeps, per band, only the number of the bucket it
// shares with other groups: a quarter of the room of the band hashes, and a pair that met in
// an earlier band is found on one cache line.
struct Candidates {
  SetGroups groups;
  std::vector<uint32_t> sizes;
  // By group: one cache line each.
  struct alignas(64) GroupBuckets {
    std::array<uint32_t, kBands> of_band;
  };
  // The tables by group are written whole before they are read; left unset until then, their
  // pages are first touched by the threads that fill them.
  std::unique_ptr<GroupBuckets[]> buckets;
  std::array<uint32_t, kBands> shared_buckets{};      // how many, by band
  std::unique_ptr<Sketch[]> sketches;

  // Each group's signature, band hashes and sketch depend on its set alone, and each band's
  // numbering on that band's hashes alone: they are shared out to `threads` threads by slices
  // of the groups and by bands, each thread with its own scratch.
  Candidates(const ClonePool& pool, std::span<const uint32_t> eligible, unsigned threads)
      : groups(group_equal_sets(pool, eligible)), sizes(groups.size()) {
    // Each thread writes the tables of a range of groups, so that two threads do not write to
    // the same cache lines; within its range it reads the sets in pool order, the order they
    // lie in memory.
    const size_t slices = slice_count(groups.size(), threads);
    const size_t slice_workers = std::min<size_t>(threads, slices);
    std::vector<std::pair<uint32_t, uint32_t>> by_unit;  // (first member, group), by slice
    by_unit.reserve(groups.size());
    for (uint32_t g = 0; g < groups.size(); ++g) by_unit.emplace_back(groups.of(g)[0], g);
    share_out(slices, slice_workers, [&](size_t, size_t s) {
      auto [begin, end] = slice_bounds(by_unit.size(), slices, s);
      std::sort(by_unit.begin() + begin, by_unit.begin() + end);
    });
    auto slice = [&](size_t s) {
      auto [begin, end] = slice_bounds(by_unit.size(), slices, s);
      return std::span<const std::pair<uint32_t, uint32_t>>(by_unit).subspan(begin, end - begin);
    };
    {
      // Every band hash is needed before any band's buckets are known. With a signature table
      // the bands are hashed in two halves, each numbered before the next is hashed: half the
      // room for hashes beside the table. Each band's hashes go as soon as they are numbered.
      const bool with_table = !hashing_is_cheap();
      const size_t per_pass = with_table ? kBands / 2 : kBands;
      static_assert(kBands / 2 * kRowsPerBand % SignatureTable::kRowBlock == 0);
      std::array<std::vector<uint32_t>, kBands> numbers;
      std::vector<std::optional<BucketNumbering>> numberings(std::min<size_t>(threads, per_pass));
      for (size_t from = 0; from < kBands; from += per_pass) {
        std::array<std::unique_ptr<uint64_t[]>, kBands> hashes;
        for (size_t k = 0; k < per_pass; ++k) {
          hashes[k] = std::make_unique_for_overwrite<uint64_t[]>(groups.size());
        }
        const size_t first_row = from * kRowsPerBand;
        const size_t rows = per_pass * kRowsPerBand;
        std::optional<SignatureTable> signatures;
        if (with_table) signatures.emplace(pool, first_row, rows, threads);
        const uint64_t* shingles = pool.shingles().data();
        share_out(slices, slice_workers, [&](size_t, size_t s) {
          std::vector<uint32_t> ids;
          uint64_t signature[kSignatureLength];
          for (auto [unit, g] : slice(s)) {
            std::span<const uint32_t> set = pool.read_set(unit, ids);
            sizes[g] = static_cast<uint32_t>(set.size());
            if (signatures) {
              signatures->signature(set, signature);
            } else {
              signature_hashed(set, shingles, signature);  // every band in one pass
            }
            for (size_t k = 0; k < per_pass; ++k) {
              uint64_t hash = kFnvOffsetBasis;
              for (size_t r = (from + k) * kRowsPerBand; r < (from + k + 1) * kRowsPerBand; ++r) {
                hash = splitmix64(hash ^ signature[r]);
              }
              hashes[k][g] = hash;
            }
          }
        });
        signatures.reset();
        share_out(per_pass, numberings.size(), [&](size_t worker, size_t k) {
          std::optional<BucketNumbering>& numbering = numberings[worker];
          if (!numbering) numbering.emplace(groups.size());
          const size_t band = from + k;
          numbers[band].resize(groups.size());
          shared_buckets[band] = numbering->number(
              std::span<const uint64_t>(hashes[k].get(), groups.size()),
              [&](uint32_t g, uint32_t bucket) { numbers[band][g] = bucket; });
          hashes[k].reset();
        });
      }
      numberings.clear();
      buckets = std::make_unique_for_overwrite<GroupBuckets[]>(groups.size());
      share_out(slices, slice_workers, [&](size_t, size_t s) {
        auto [begin, end] = slice_bounds(groups.size(), slices, s);
        for (size_t band = 0; band < kBands; ++band) {
          for (size_t g = begin; g < end; ++g) buckets[g].of_band[band] = numbers[band][g];
        }
      });
      for (std::vector<uint32_t>& of_band : numbers) std::vector<uint32_t>().swap(of_band);
    }
    sketches = std::make_unique_for_overwrite<Sketch[]>(groups.size());
    share_out(slices, slice_workers, [&](size_t, size_t s) {
      std::vector<uint32_t> ids;
      for (auto [unit, g] : slice(s)) sketches[g] = sketch_of(pool, pool.read_set(unit, ids));
    });
  }
};

// Whether two groups already met in a band before `band`, where their pair was judged.
bool met_before(const Candidates& c, uint32_t a, uint32_t b, size_t band) {
  for (size_t earlier = 0; earlier < band; ++earlier) {
    uint32_t bucket = c.buckets[a].of_band[earlier];
    if (bucket != kAlone && bucket == c.buckets[b].of_band[earlier]) return true;
  }
  return false;
}

// The shared buckets of one band, each its groups in group order, so by set size.
class BandBuckets {
 public:
  // Calls `visit(members)` for every bucket of the band.
  template <class Visit>
  void for_each_bucket(const Candidates& c, size_t band, Visit visit) {
    const uint32_t count = c.shared_buckets[band];
    start_.assign(size_t{count} + 1, 0);
    const std::span<const Candidates::GroupBuckets> buckets(c.buckets.get(), c.groups.size());
    for (const Candidates::GroupBuckets& of_group : buckets) {
      if (of_group.of_band[band] != kAlone) ++start_[of_group.of_band[band] + 1];
    }
    for (uint32_t k = 0; k < count; ++k) start_[k + 1] += start_[k];
    members_.resize(start_[count]);
    next_.assign(start_.begin(), start_.end() - 1);
    for (uint32_t g = 0; g < buckets.size(); ++g) {
      uint32_t bucket = buckets[g].of_band[band];
      if (bucket != kAlone) members_[next_[bucket]++] = g;
    }
    for (uint32_t k = 0; k < count; ++k) {
      visit(std::span<const uint32_t>(members_).subspan(start_[k], start_[k + 1] - start_[k]));
    }
  }

 private:
  std::vector<uint32_t> start_;
  std::vector<uint32_t> next_;
  std::vector<uint32_t> members_;
};

// A kept pair while the search runs, its similarity left for the end: the list grows beside
// the search's own tables, at the peak of a run's memory.
struct Kept {
  uint32_t first;
  uint32_t second;
  uint32_t shared;
  uint32_t combined;
};

// What one thread of the search keeps to itself: its scratch and the pairs it kept, on cache
// lines of its own.
struct alignas(64) BandSearch {
  explicit BandSearch(double threshold) : shared_needed(threshold) {}

  BandBuckets buckets;
  SharedNeeded shared_needed;
  // A bucket's sizes and sketches, side by side for its pair loop.
  std::vector<uint32_t> bucket_sizes;
  std::vector<Sketch> bucket_sketches;
  std::vector<Kept> kept;
};

// Judges the pairs of groups that share a bucket of `band` and met in no band before it, so
// that each pair is judged in one band only, whichever thread searches the others.
void search_band(const ClonePool& pool, const Candidates& c, double threshold, size_t band,
                 BandSearch& search) {
  auto unit_of = [&](uint32_t group) { return c.groups.of(group)[0]; };
  auto keep_all = [&](uint32_t a, uint32_t b, uint32_t shared, uint32_t combined) {
    for (uint32_t first : c.groups.of(a)) {
      for (uint32_t second : c.groups.of(b)) {
        search.kept.push_back({std::min(first, second), std::max(first, second), shared, combined});
      }
    }
  };
  constexpr size_t kGatherFrom = 8;
  std::vector<uint32_t>& bucket_sizes = search.bucket_sizes;
  std::vector<Sketch>& bucket_sketches = search.bucket_sketches;
  search.buckets.for_each_bucket(c, band, [&](std::span<const uint32_t> bucket) {
    // In the many small buckets most pairs fail on their sizes, before any sketch is read.
    const bool gathered = bucket.size() > kGatherFrom;
    bucket_sizes.clear();
    bucket_sketches.clear();
    for (uint32_t g : bucket) {
      bucket_sizes.push_back(c.sizes[g]);
      if (gathered) bucket_sketches.push_back(c.sketches[g]);
    }
    auto sketch = [&](size_t at) -> const Sketch& {
      return gathered ? bucket_sketches[at] : c.sketches[bucket[at]];
    };
    for (size_t x = 0; x < bucket.size(); ++x) {
      const uint32_t largest = largest_reaching(bucket_sizes[x], threshold);
      for (size_t y = x + 1; y < bucket.size(); ++y) {
        if (bucket_sizes[y] > largest) break;  // and so are the sizes after it
        size_t needed = search.shared_needed(bucket_sizes[x], bucket_sizes[y]);
        bool sketched = bucket_sizes[y] < 256;  // the larger of the two
        if (sketched && shared_at_most(sketch(x), sketch(y)) < needed) {
          continue;
        }
        uint32_t a = bucket[x];
        uint32_t b = bucket[y];
        if (met_before(c, a, b, band)) continue;
        auto [shared, combined] = overlap(pool, unit_of(a), unit_of(b), needed);
        if (jaccard(shared, combined) < threshold) continue;
        keep_all(a, b, shared, combined);
      }
    }
  });
}

// The kept pairs, in no particular order: a pair is kept once, in one band or in its group.
std::vector<Kept> search(const ClonePool& pool, const CloneSettings& settings, unsigned threads) {
  release_unit_scratch();
  const double threshold = settings.similarity;
  std::vector<uint32_t> eligible;
  for (size_t i = 0; i < pool.size(); ++i) {
    if (pool.unit(i).statements < settings.min_statements || pool.set_size(i) == 0) continue;
    eligible.push_back(static_cast<uint32_t>(i));
  }
  // The band tables below have a fixed cost, which a run with clone detection off would pay.
  if (eligible.size() < 2) return {};
  threads = std::max(threads, 1u);
  Candidates c(pool, eligible, threads);
  eligible = {};

  // The bands are shared out whole: a band's search reads the tables and writes its own.
  std::vector<BandSearch> searches;
  const size_t workers = std::min<size_t>(threads, kBands);
  searches.reserve(workers);
  for (size_t w = 0; w < workers; ++w) searches.emplace_back(threshold);
  // Equal sets share every band, so each pair of them is a candidate.
  std::vector<Kept>& kept = searches[0].kept;
  for (uint32_t g = 0; g < c.groups.size(); ++g) {
    std::span<const uint32_t> members = c.groups.of(g);
    if (jaccard(c.sizes[g], c.sizes[g]) < threshold) continue;
    for (size_t i = 0; i < members.size(); ++i) {
      for (size_t j = i + 1; j < members.size(); ++j) {
        kept.push_back({members[i], members[j], c.sizes[g], c.sizes[g]});
      }
    }
  }
  share_out(kBands, workers, [&](size_t worker, size_t band) {
    search_band(pool, c, threshold, band, searches[worker]);
  });
  size_t total = 0;
  for (const BandSearch& search : searches) total += search.kept.size();
  kept.reserve(total);
  for (size_t w = 1; w < workers; ++w) {
    kept.insert(kept.end(), searches[w].kept.begin(), searches[w].kept.end());
    std::vector<Kept>().swap(searches[w].kept);
  }
  return std::move(kept);
}

}  // namespace

namespace {

// Whether unit `inner` lies nested, at any depth, in unit `outer`, which comes before it.
bool nested_in(const ClonePool& pool, uint32_t outer, uint32_t inner) {
  for (uint32_t at = inner; at > outer;) {
    const uint32_t back = pool.unit(at).enclosing;
    if (back == 0) return false;
    at -= back;
    if (at == outer) return true;
  }
  return false;
}

}  // namespace

std::vector<ClonePair> find_clones(const ClonePool& pool, const CloneSettings& settings,
                                   unsigned threads) {
  std::vector<Kept> kept = search(pool, settings, threads);
  // A function and one nested in it share the inner one's shingles, however unlike the rest.
  std::erase_if(kept, [&](const Kept& k) { return nested_in(pool, k.first, k.second); });
  std::sort(kept.begin(), kept.end(), [](const Kept& x, const Kept& y) {
    return x.first != y.first ? x.first < y.first : x.second < y.second;
  });
  std::vector<ClonePair> pairs;
  pairs.reserve(kept.size());
  for (const Kept& k : kept) {
    pairs.push_back({k.first, k.second, jaccard(k.shared, k.combined), k.shared, k.combined});
  }
  return pairs;
}

}  // namespace tw::clone
