// Clone detection: functions reduced to shingle fingerprints, candidate pairs found with MinHash
// signatures and locality-sensitive banding, each candidate confirmed by the exact Jaccard
// similarity of the two fingerprint sets. Shared by the check run (TWK020) and the metrics
// command's duplication figures, which must agree: both build units with `clone_units` and run
// `find_clones` with the configuration's `[clone]` settings.
//
//   std::vector<CloneUnit> pool;
//   for each parsed file:  append clone_units(path, module, config.clone.min_statements)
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
#include "python/token.hpp"

namespace tw::py {
class ParsedModule;
}

namespace tw::clone {

inline constexpr size_t kSignatureLength = 64;
inline constexpr size_t kBands = 16;
inline constexpr size_t kRowsPerBand = kSignatureLength / kBands;

// One function prepared for clone detection. Holds no text of the file beyond the two names,
// so a run keeps only hashes per function.
struct CloneUnit {
  std::string path;                    // the file's display path
  std::string name;                    // the function's identifier
  std::vector<uint64_t> fingerprints;  // shingle hashes, sorted, without duplicates
  TextRange range;                     // the definition statement, decorators included
  uint32_t statements = 0;             // statements of the body at every depth
};

// The statements of a function's body at every depth: each counts 1 plus the statements of
// the blocks it holds (nested definitions included).
uint32_t statement_count(const py::FunctionDef& function);

// One unit per function definition of `module`, at any depth, in source pre-order. A function
// with fewer than `min_statements` statements never takes part in `find_clones` with that
// minimum, so it is left out: pass the `min_statements` of the settings the pool will be
// searched with (0 keeps every function).
std::vector<CloneUnit> clone_units(std::string_view path, const py::ParsedModule& module,
                                   uint64_t min_statements = 0);

// The unit of one function of a file, from the file's text and whole token stream; without
// fingerprints when it has fewer than `min_statements` statements.
CloneUnit clone_unit(std::string_view path, const py::FunctionDef& function,
                     std::span<const py::Token> tokens, std::string_view source,
                     uint64_t min_statements = 0);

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
std::vector<ClonePair> find_clones(std::span<const CloneUnit> units, const CloneSettings& settings);

// The MinHash signature of a non-empty fingerprint set: for hash function h, the minimum of
// splitmix64(splitmix64(h) ^ f) over the fingerprints f.
std::vector<uint64_t> minhash_signature(std::span<const uint64_t> fingerprints);

// The bucket key of each band of a signature: starting from the FNV offset basis, each of the
// band's kRowsPerBand values is mixed in with splitmix64(hash ^ value).
std::array<uint64_t, kBands> band_hashes(std::span<const uint64_t> signature);

}  // namespace tw::clone
