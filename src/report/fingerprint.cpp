#include "report/fingerprint.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <utility>


namespace tw {
namespace {

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

uint64_t fnv1a(std::string_view bytes, uint64_t hash) {
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
  return hash;
}

// FNV leaves inputs that differ only in their last byte differing in few bits; the finaliser
// of MurmurHash3 spreads every input bit over the whole fingerprint.
uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

std::string hex16(uint64_t value) {
  return fmt::format("{:016x}", value);
}

}  // namespace

std::string line_hash_hex(uint64_t line_hash) { return hex16(line_hash); }

std::vector<FindingKey> finding_keys(const FileReport& file) {
  std::vector<Placement> scratch;
  return finding_keys(file.diagnostics, placements_of(file, scratch));
}

std::vector<FindingKey> finding_keys(std::span<const Diagnostic> diagnostics,
                                     PlacementView placements) {
  std::vector<size_t> order(diagnostics.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return diagnostics[a].range.start < diagnostics[b].range.start;
  });
  std::vector<FindingKey> keys(diagnostics.size());
  std::map<std::pair<std::string_view, std::string>, uint32_t> seen;
  for (size_t i : order) {
    const Diagnostic& d = diagnostics[i];
    std::string hash = hex16(placements[i].line_hash);
    uint32_t& count = seen[{d.code.view(), hash}];
    keys[i] = FindingKey{std::move(hash), count++};
  }
  return keys;
}

std::string fingerprint(std::string_view path, std::string_view code, const FindingKey& key) {
  // The separators keep ("ab", "c") and ("a", "bc") apart; no part holds a NUL.
  uint64_t hash = fnv1a(path, kFnvOffset);
  hash = fnv1a(std::string_view("\0", 1), hash);
  hash = fnv1a(code, hash);
  hash = fnv1a(std::string_view("\0", 1), hash);
  hash = fnv1a(key.line_hash, hash);
  hash = fnv1a(std::string_view("\0", 1), hash);
  hash = fnv1a(std::to_string(key.occurrence), hash);
  return hex16(mix(hash));
}

}  // namespace tw
