#include "project/clone/clone.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "project/clone/normalize.hpp"
#include "python/collect.hpp"
#include "python/python.hpp"

namespace tw::clone {

namespace {

// Statement nesting is bounded by the indentation limit, so plain recursion is safe here.
uint32_t count_statements(py::StmtList stmts) {
  uint32_t count = 0;
  for (const py::Stmt* stmt : stmts) {
    count += 1;
    py::for_each_child_block(*stmt,
                             [&count](py::StmtList body) { count += count_statements(body); });
  }
  return count;
}

struct Seeds {
  std::array<uint64_t, kSignatureLength> values;
  constexpr Seeds() : values() {
    for (size_t h = 0; h < kSignatureLength; ++h) values[h] = splitmix64(h);
  }
};
constexpr Seeds kSeeds;

using BandHashes = std::array<uint64_t, kBands>;

// The fewest shared elements two sets of these sizes need for a similarity of `threshold`,
// rounded down past any error of the floating-point product: J = s / (|A| + |B| - s) grows with
// the shared count s, and reaches the threshold t only from s = t (|A| + |B|) / (1 + t) on.
size_t shared_needed(size_t a, size_t b, double threshold) {
  if (!(threshold > 0.0)) return 0;
  double exact = threshold * static_cast<double>(a + b) / (1.0 + threshold);
  return exact < 2.0 ? 0 : static_cast<size_t>(exact) - 1;
}

// |A ∩ B| and |A ∪ B| of two sorted sets; the count stops early, with a result below
// `needed`, once the elements left cannot bring the shared count up to `needed`.
std::pair<uint32_t, uint32_t> overlap(std::span<const uint64_t> a, std::span<const uint64_t> b,
                                      size_t needed) {
  size_t i = 0, j = 0, shared = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i] == b[j]) {
      ++shared, ++i, ++j;
      continue;
    }
    if (a[i] < b[j]) {
      ++i;
    } else {
      ++j;
    }
    if (shared + std::min(a.size() - i, b.size() - j) < needed) break;
  }
  return {static_cast<uint32_t>(shared), static_cast<uint32_t>(a.size() + b.size() - shared)};
}

struct BucketEntry {
  uint64_t hash;
  uint32_t size;  // of the fingerprint set
  uint32_t unit;  // position among the eligible units
  bool operator<(const BucketEntry& o) const {
    if (hash != o.hash) return hash < o.hash;
    return size != o.size ? size < o.size : unit < o.unit;
  }
};

}  // namespace

uint32_t statement_count(const py::FunctionDef& function) {
  return count_statements(function.body);
}

CloneUnit clone_unit(std::string_view path, const py::FunctionDef& function,
                     std::span<const py::Token> tokens, std::string_view source,
                     uint64_t min_statements) {
  CloneUnit unit{std::string(path),
                 std::string(function.name.text),
                 {},
                 function.range,
                 statement_count(function)};
  if (unit.statements >= min_statements) {
    unit.fingerprints = fingerprints(normalize_tokens(tokens, source, function.range));
  }
  return unit;
}

std::vector<CloneUnit> clone_units(std::string_view path, const py::ParsedModule& module,
                                   uint64_t min_statements) {
  std::vector<const py::FunctionDef*> functions;
  py::collect_functions(module.body(), functions);
  std::vector<CloneUnit> units;
  units.reserve(functions.size());
  for (const py::FunctionDef* function : functions) {
    units.push_back(clone_unit(path, *function, module.tokens(), module.source(), min_statements));
  }
  return units;
}

uint32_t similarity_percent(const ClonePair& pair) {
  if (pair.combined == 0) return 100;
  uint64_t twice = 2 * uint64_t{pair.combined};
  return static_cast<uint32_t>((200 * uint64_t{pair.shared} + pair.combined) / twice);
}

// The hot loop of a run: 64 hashes of every fingerprint of every eligible function. Built
// also for the x86-64 levels with wide vector multiplies, picked at load time.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void signature_into(
    std::span<const uint64_t> fingerprints, uint64_t* out) {
  uint64_t least[kSignatureLength];
  for (size_t h = 0; h < kSignatureLength; ++h) least[h] = std::numeric_limits<uint64_t>::max();
  for (uint64_t f : fingerprints) {
    for (size_t h = 0; h < kSignatureLength; ++h) {
      uint64_t value = splitmix64(kSeeds.values[h] ^ f);
      least[h] = value < least[h] ? value : least[h];
    }
  }
  std::copy(least, least + kSignatureLength, out);
}

std::vector<uint64_t> minhash_signature(std::span<const uint64_t> fingerprints) {
  std::vector<uint64_t> signature(kSignatureLength);
  signature_into(fingerprints, signature.data());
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

// The eligible units with their band hashes; a unit is known below by its position here.
// How many of a set's hashes fall in each of 64 ranges (by their top six bits), for a set of
// fewer than 256. Two sets share at most, range by range, the smaller of their two counts: a
// bound read from one cache line per set, far cheaper than walking the sets, and most pairs
// that meet in a band fail it.
struct alignas(64) Sketch {
  uint8_t count[64];
};

Sketch sketch_of(std::span<const uint64_t> set) {
  Sketch sketch{};
  if (set.size() < 256) {
    for (uint64_t f : set) sketch.count[f >> 58] += 1;
  }
  return sketch;
}

size_t shared_at_most(const Sketch& a, const Sketch& b) {
  unsigned sum = 0;
  for (int k = 0; k < 64; ++k) sum += std::min(a.count[k], b.count[k]);
  return sum;
}

struct Candidates {
  std::vector<uint32_t> pool_index;
  std::vector<BandHashes> bands;
  std::vector<Sketch> sketches;
};

// Whether two units already met in a band before `band`, where their pair was judged.
bool met_before(const Candidates& c, uint32_t a, uint32_t b, size_t band) {
  for (size_t earlier = 0; earlier < band; ++earlier) {
    if (c.bands[a][earlier] == c.bands[b][earlier]) return true;
  }
  return false;
}

// The Jaccard similarity of two sets is at most the smaller size over the larger, so two sets
// whose sizes lie that far apart cannot reach the threshold. Both sides of the test are
// correctly rounded divisions, as the similarity itself is, so no pair that would be kept is
// ever skipped. This keeps the work near-linear where one band value is common to thousands
// of unlike functions (a frequent shingle winning a hash for all of them).
bool sizes_can_reach(size_t smaller, size_t larger, double threshold) {
  return !(static_cast<double>(smaller) / static_cast<double>(larger) < threshold);
}

}  // namespace

std::vector<ClonePair> find_clones(std::span<const CloneUnit> units,
                                   const CloneSettings& settings) {
  Candidates c;
  for (size_t i = 0; i < units.size(); ++i) {
    const CloneUnit& unit = units[i];
    if (unit.statements < settings.min_statements || unit.fingerprints.empty()) continue;
    c.pool_index.push_back(static_cast<uint32_t>(i));
    c.bands.push_back(band_hashes(minhash_signature(unit.fingerprints)));
    c.sketches.push_back(sketch_of(unit.fingerprints));
  }
  auto set_of = [&](uint32_t candidate) -> const std::vector<uint64_t>& {
    return units[c.pool_index[candidate]].fingerprints;
  };

  std::vector<ClonePair> kept;
  std::vector<BucketEntry> entries(c.pool_index.size());
  for (size_t band = 0; band < kBands; ++band) {
    // Buckets are runs of equal hashes, each ordered by set size.
    for (uint32_t e = 0; e < entries.size(); ++e) {
      entries[e] = {c.bands[e][band], static_cast<uint32_t>(set_of(e).size()), e};
    }
    std::sort(entries.begin(), entries.end());
    for (size_t lo = 0; lo < entries.size();) {
      size_t hi = lo + 1;
      while (hi < entries.size() && entries[hi].hash == entries[lo].hash) ++hi;
      for (size_t x = lo; x < hi; ++x) {
        for (size_t y = x + 1; y < hi; ++y) {
          if (!sizes_can_reach(entries[x].size, entries[y].size, settings.similarity)) break;
          uint32_t a = std::min(entries[x].unit, entries[y].unit);
          uint32_t b = std::max(entries[x].unit, entries[y].unit);
          size_t needed = shared_needed(entries[x].size, entries[y].size, settings.similarity);
          bool sketched = entries[y].size < 256;  // the larger of the two
          if (sketched && shared_at_most(c.sketches[a], c.sketches[b]) < needed) continue;
          if (met_before(c, a, b, band)) continue;
          auto [shared, combined] = overlap(set_of(a), set_of(b), needed);
          double similarity =
              combined == 0 ? 1.0 : static_cast<double>(shared) / static_cast<double>(combined);
          if (similarity < settings.similarity) continue;
          kept.push_back({c.pool_index[a], c.pool_index[b], similarity, shared, combined});
        }
      }
      lo = hi;
    }
  }
  std::sort(kept.begin(), kept.end(), [](const ClonePair& x, const ClonePair& y) {
    return x.first != y.first ? x.first < y.first : x.second < y.second;
  });
  return kept;
}

}  // namespace tw::clone
