#include "project/clone/normalize.hpp"

#include <algorithm>
#include <array>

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
  if (py::is_string_piece(token.kind)) return kStringValue;
  switch (token.kind) {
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
      if (uint64_t fixed = kFixedTextValues[static_cast<size_t>(token.kind)]) return fixed;
      return fnv1a_bytes(source.substr(token.start, token.end - token.start)) | kHighBit;
  }
}

// Zero-width layout tokens on the range's edges: Dedents at its first byte, or a Newline or
// Dedent at its last byte (only at the end of a text without a final line feed).
bool is_edge_layout(const py::Token& token, TextRange range) {
  if (token.start != token.end) return false;
  if (token.kind == py::TokenKind::Dedent) {
    return token.start == range.start || token.start == range.end;
  }
  return token.kind == py::TokenKind::Newline && token.start == range.end;
}

}  // namespace

std::vector<uint64_t> normalize_tokens(std::span<const py::Token> tokens, std::string_view source,
                                       TextRange range) {
  auto it = std::lower_bound(tokens.begin(), tokens.end(), range.start,
                             [](const py::Token& t, uint32_t at) { return t.start < at; });
  std::vector<uint64_t> values;
  for (; it != tokens.end() && it->start <= range.end; ++it) {
    if (it->end > range.end || is_edge_layout(*it, range)) continue;
    if (uint64_t value = token_value(*it, source)) values.push_back(value);
  }
  return values;
}

std::vector<uint64_t> fingerprints(std::span<const uint64_t> values) {
  if (values.empty()) return {};
  if (values.size() < kShingleLength) return {fnv1a_values(values)};
  std::vector<uint64_t> windows;
  windows.reserve(values.size() - kShingleLength + 1);
  for (size_t i = 0; i + kShingleLength <= values.size(); ++i) {
    windows.push_back(fnv1a_values(values.subspan(i, kShingleLength)));
  }
  std::sort(windows.begin(), windows.end());
  auto end = std::unique(windows.begin(), windows.end());
  // Exactly sized: a run keeps these for every function until its last file is done.
  return std::vector<uint64_t>(windows.begin(), end);
}

}  // namespace tw::clone
