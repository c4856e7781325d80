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

// |A ∩ B| and |A ∪ B| of two sorted sets.
std::pair<uint32_t, uint32_t> overlap(std::span<const uint64_t> a, std::span<const uint64_t> b) {
  size_t i = 0, j = 0, shared = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i] < b[j]) {
      ++i;
    } else if (b[j] < a[i]) {
      ++j;
    } else {
      ++shared, ++i, ++j;
    }
  }
  return {static_cast<uint32_t>(shared), static_cast<uint32_t>(a.size() + b.size() - shared)};
}

struct BucketEntry {
  uint64_t hash;
  uint32_t unit;  // pool index
  bool operator<(const BucketEntry& o) const {
    return hash != o.hash ? hash < o.hash : unit < o.unit;
  }
};

}  // namespace

uint32_t statement_count(const py::FunctionDef& function) {
  return count_statements(function.body);
}

CloneUnit clone_unit(std::string_view path, const py::FunctionDef& function,
                     std::span<const py::Token> tokens, std::string_view source) {
  std::vector<uint64_t> values = normalize_tokens(tokens, source, function.range);
  return CloneUnit{std::string(path), std::string(function.name.text), fingerprints(values),
                   function.range, statement_count(function)};
}

std::vector<CloneUnit> clone_units(std::string_view path, const py::ParsedModule& module) {
  std::vector<const py::FunctionDef*> functions;
  py::collect_functions(module.body(), functions);
  std::vector<CloneUnit> units;
  units.reserve(functions.size());
  for (const py::FunctionDef* function : functions) {
    units.push_back(clone_unit(path, *function, module.tokens(), module.source()));
  }
  return units;
}

uint32_t similarity_percent(const ClonePair& pair) {
  if (pair.combined == 0) return 100;
  uint64_t twice = 2 * uint64_t{pair.combined};
  return static_cast<uint32_t>((200 * uint64_t{pair.shared} + pair.combined) / twice);
}

std::vector<uint64_t> minhash_signature(std::span<const uint64_t> fingerprints) {
  std::vector<uint64_t> signature(kSignatureLength, std::numeric_limits<uint64_t>::max());
  for (size_t h = 0; h < kSignatureLength; ++h) {
    uint64_t seed = kSeeds.values[h];
    uint64_t least = std::numeric_limits<uint64_t>::max();
    for (uint64_t f : fingerprints) least = std::min(least, splitmix64(seed ^ f));
    signature[h] = least;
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

std::vector<ClonePair> find_clones(std::span<const CloneUnit> units,
                                   const CloneSettings& settings) {
  // Band hashes of the eligible units, and one bucket list per band.
  std::vector<uint32_t> eligible;
  std::vector<BandHashes> bands;
  for (size_t i = 0; i < units.size(); ++i) {
    const CloneUnit& unit = units[i];
    if (unit.statements < settings.min_statements || unit.fingerprints.empty()) continue;
    eligible.push_back(static_cast<uint32_t>(i));
    bands.push_back(band_hashes(minhash_signature(unit.fingerprints)));
  }
  std::vector<ClonePair> kept;
  std::vector<BucketEntry> buckets(eligible.size());
  for (size_t b = 0; b < kBands; ++b) {
    for (size_t e = 0; e < eligible.size(); ++e)
      buckets[e] = {bands[e][b], static_cast<uint32_t>(e)};
    std::sort(buckets.begin(), buckets.end());
    for (size_t lo = 0; lo < buckets.size();) {
      size_t hi = lo + 1;
      while (hi < buckets.size() && buckets[hi].hash == buckets[lo].hash) ++hi;
      for (size_t x = lo; x < hi; ++x) {
        for (size_t y = x + 1; y < hi; ++y) {
          uint32_t a = buckets[x].unit, c = buckets[y].unit;
          // A pair that met in an earlier band was judged there.
          bool met_before = false;
          for (size_t earlier = 0; earlier < b && !met_before; ++earlier) {
            met_before = bands[a][earlier] == bands[c][earlier];
          }
          if (met_before) continue;
          const CloneUnit& ua = units[eligible[a]];
          const CloneUnit& uc = units[eligible[c]];
          auto [shared, combined] = overlap(ua.fingerprints, uc.fingerprints);
          double similarity =
              combined == 0 ? 1.0 : static_cast<double>(shared) / static_cast<double>(combined);
          if (similarity < settings.similarity) continue;
          kept.push_back({eligible[a], eligible[c], similarity, shared, combined});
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
