#include "project/clone/normalize.hpp"

#include <algorithm>

namespace tw::clone {

uint64_t fnv1a_bytes(std::string_view bytes) {
  uint64_t hash = kFnvOffsetBasis;
  for (unsigned char byte : bytes) hash = (hash ^ byte) * kFnvPrime;
  return hash;
}

uint64_t fnv1a_values(std::span<const uint64_t> values) {
  uint64_t hash = kFnvOffsetBasis;
  for (uint64_t value : values) hash = (hash ^ value) * kFnvPrime;
  return hash;
}

namespace {

constexpr uint64_t kHighBit = uint64_t{1} << 63;

// 0 for a dropped token.
uint64_t token_value(const py::Token& token, std::string_view source) {
  using py::TokenKind;
  switch (token.kind) {
    case TokenKind::Name:
      return kNameValue;
    case TokenKind::Int:
    case TokenKind::Float:
    case TokenKind::Complex:
      return kNumberValue;
    case TokenKind::String:
    case TokenKind::FStringStart:
    case TokenKind::FStringMiddle:
    case TokenKind::FStringEnd:
    case TokenKind::TStringStart:
    case TokenKind::TStringMiddle:
    case TokenKind::TStringEnd:
      return kStringValue;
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
  std::vector<uint64_t> out;
  if (values.empty()) return out;
  if (values.size() < kShingleLength) {
    out.push_back(fnv1a_values(values));
    return out;
  }
  out.reserve(values.size() - kShingleLength + 1);
  for (size_t i = 0; i + kShingleLength <= values.size(); ++i) {
    out.push_back(fnv1a_values(values.subspan(i, kShingleLength)));
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace tw::clone
