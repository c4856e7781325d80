#include "project/clone/normalize.hpp"

#include <algorithm>
#include <array>
#include <bit>

namespace tw::clone {

uint64_t fnv1a_values(std::span<const uint64_t> values) {
  uint64_t hash = kFnvOffsetBasis;
  for (uint64_t value : values) hash = (hash ^ value) * kFnvPrime;
  return hash;
}

namespace {

constexpr uint64_t kHighBit = uint64_t{1} << 63;

// Keywords and operators always have the same text, so their values are fixed per kind; 0
// for the other kinds.
constexpr std::array<uint64_t, 256> kFixedTextValues = [] {
  std::array<uint64_t, 256> values{};
#define KEYWORD(name, text) \
  values[static_cast<size_t>(py::TokenKind::name)] = fnv1a_bytes(text) | kHighBit;
#define OPERATOR(name, text) KEYWORD(name, text)
#include "python/token.def"
  return values;
}();

// 0 for a dropped token.
uint64_t token_value(const py::Token& token, std::string_view source) {
  using py::TokenKind;
  if (py::is_string_piece(token.kind())) return kStringValue;
  switch (token.kind()) {
    case TokenKind::Name:
      return kNameValue;
    case TokenKind::Int:
    case TokenKind::Float:
    case TokenKind::Complex:
      return kNumberValue;
    case TokenKind::Newline:
      return kNewlineValue;
    case TokenKind::Indent:
      return kIndentValue;
    case TokenKind::Dedent:
      return kDedentValue;
    case TokenKind::Comment:
    case TokenKind::NonLogicalNewline:
    case TokenKind::EndOfFile:
      return 0;
    default:
      if (uint64_t fixed = kFixedTextValues[static_cast<size_t>(token.kind())]) return fixed;
      return fnv1a_bytes(source.substr(token.start(), token.end() - token.start())) | kHighBit;
  }
}

// Zero-width layout tokens on the range's edges: Dedents at its first byte, or a Newline or
// Dedent at its last byte (only at the end of a text without a final line feed).
bool is_edge_layout(const py::Token& token, TextRange range) {
  if (token.start() != token.end()) return false;
  if (token.kind() == py::TokenKind::Dedent) {
    return token.start() == range.start || token.start() == range.end;
  }
  return token.kind() == py::TokenKind::Newline && token.start() == range.end;
}

}  // namespace

void normalize_tokens(std::span<const py::Token> tokens, std::string_view source, TextRange range,
                      std::vector<uint64_t>& values) {
  values.clear();
  auto it = std::lower_bound(tokens.begin(), tokens.end(), range.start,
                             [](const py::Token& t, uint32_t at) { return t.start() < at; });
  for (; it != tokens.end() && it->start() <= range.end; ++it) {
    if (it->end() > range.end || is_edge_layout(*it, range)) continue;
    if (uint64_t value = token_value(*it, source)) values.push_back(value);
  }
}

std::vector<uint64_t> normalize_tokens(std::span<const py::Token> tokens, std::string_view source,
                                       TextRange range) {
  std::vector<uint64_t> values;
  normalize_tokens(tokens, source, range, values);
  return values;
}

// One pass places each hash by its top bits into one of about as many slots as there are
// hashes, which leaves hashes spread evenly nearly sorted, and one insertion pass finishes with
// few moves. Should the moves pile up, a general sort takes over.
void sort_hashes(std::vector<uint64_t>& hashes) {
  constexpr size_t kSmall = 32;
  const size_t n = hashes.size();
  if (n < kSmall) {
    std::sort(hashes.begin(), hashes.end());
    return;
  }
  thread_local std::vector<uint32_t> slot_start;
  thread_local std::vector<uint64_t> scratch;
  const int bits = std::bit_width(n);
  const int shift = 64 - bits;
  slot_start.assign((size_t{1} << bits) + 1, 0);
  for (uint64_t hash : hashes) ++slot_start[(hash >> shift) + 1];
  for (size_t s = 1; s < slot_start.size(); ++s) slot_start[s] += slot_start[s - 1];
  scratch.resize(n);
  for (uint64_t hash : hashes) scratch[slot_start[hash >> shift]++] = hash;
  size_t moves = 0;
  for (size_t k = 1; k < n; ++k) {
    uint64_t value = scratch[k];
    size_t hole = k;
    for (; hole > 0 && scratch[hole - 1] > value; --hole) scratch[hole] = scratch[hole - 1];
    scratch[hole] = value;
    moves += k - hole;
    if (moves > 8 * n) {
      std::sort(scratch.begin(), scratch.end());
      break;
    }
  }
  hashes.swap(scratch);
}

std::vector<uint64_t> fingerprints(std::span<const uint64_t> values) {
  if (values.empty()) return {};
  if (values.size() < kShingleLength) return {fnv1a_values(values)};
  // Reused from function to function: a run fingerprints every function it sees.
  thread_local std::vector<uint64_t> windows;
  windows.clear();
  for (size_t i = 0; i + kShingleLength <= values.size(); ++i) {
    windows.push_back(fnv1a_values(values.subspan(i, kShingleLength)));
  }
  sort_hashes(windows);
  auto end = std::unique(windows.begin(), windows.end());
  // Exactly sized: a run keeps these for every function until its last file is done.
  return std::vector<uint64_t>(windows.begin(), end);
}

}  // namespace tw::clone
