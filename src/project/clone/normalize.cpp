#include "project/clone/normalize.hpp"

#include <algorithm>
#include <array>

namespace tw::clone {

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

bool gives_no_value(py::TokenKind kind) {
  return kind == py::TokenKind::Comment || kind == py::TokenKind::NonLogicalNewline ||
         kind == py::TokenKind::EndOfFile;
}

}  // namespace

// The tokens within the range, less the edge layout. Edge layout lies only at either end of
// the run (Dedents come before the token they stand at), and so does a token running past the
// range's end, so trimming both ends leaves exactly the tokens that count, besides some that
// give no value.
std::pair<size_t, size_t> token_span(std::span<const py::Token> tokens, TextRange range) {
  auto by_start = [](const py::Token& t, uint32_t at) { return t.start() < at; };
  size_t first = std::lower_bound(tokens.begin(), tokens.end(), range.start, by_start) -
                 tokens.begin();
  size_t last = std::upper_bound(tokens.begin() + first, tokens.end(), range.end,
                                 [](uint32_t at, const py::Token& t) { return at < t.start(); }) -
                tokens.begin();
  while (first < last && is_edge_layout(tokens[first], range)) ++first;
  while (last > first) {
    const py::Token& back = tokens[last - 1];
    if (back.end() <= range.end && !is_edge_layout(back, range) && !gives_no_value(back.kind())) break;
    --last;
  }
  return {first, last};
}

std::vector<uint64_t> normalize_tokens(std::span<const py::Token> tokens, std::string_view source,
                                       TextRange range) {
  std::vector<uint64_t> values;
  auto [first, last] = token_span(tokens, range);
  for (size_t t = first; t < last; ++t) {
    if (uint64_t value = token_value(tokens[t], source)) values.push_back(value);
  }
  return values;
}

void normalize_span(std::span<const py::Token> tokens, std::string_view source, size_t first,
                    size_t last, FileValues& out) {
  for (size_t t = first; t < last; ++t) {
    out.before[t] = static_cast<uint32_t>(out.values.size());
    if (uint64_t value = token_value(tokens[t], source)) out.values.push_back(value);
  }
  out.before[last] = static_cast<uint32_t>(out.values.size());
}

std::vector<uint64_t> fingerprints(std::span<const uint64_t> values) {
  if (values.empty()) return {};
  if (values.size() < kShingleLength) return {fnv1a_values(values)};
  std::vector<uint64_t> windows;
  for (size_t i = 0; i + kShingleLength <= values.size(); ++i) {
    windows.push_back(fnv1a_values(values.subspan(i, kShingleLength)));
  }
  std::sort(windows.begin(), windows.end());
  windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
  return windows;
}

}  // namespace tw::clone
