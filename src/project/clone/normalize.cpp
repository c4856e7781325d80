#include "project/clone/normalize.hpp"

#include <algorithm>
#include <array>

namespace tw::clone {

namespace {

constexpr uint64_t kHighBit = uint64_t{1} << 63;

// The value of every token kind, read with one load per token: the fixed values, 0 for the
// dropped kinds, and kFromText for the kinds whose text varies (unrecognized characters,
// IPython escapes), hashed from the text. Keywords and operators always have the same text,
// so their hashes are worked out here once.
constexpr uint64_t kFromText = ~uint64_t{0};

constexpr std::array<uint64_t, 128> kKindValues = [] {
  using py::TokenKind;
  std::array<uint64_t, 128> values{};
  for (int kind = 0; kind < py::kTokenKindCount; ++kind) {
    values[static_cast<size_t>(kind)] =
        py::is_string_piece(static_cast<TokenKind>(kind)) ? kStringValue : kFromText;
  }
#define KEYWORD(name, text) \
  values[static_cast<size_t>(TokenKind::name)] = fnv1a_bytes(text) | kHighBit;
#define OPERATOR(name, text) KEYWORD(name, text)
#include "python/token.def"
  values[static_cast<size_t>(TokenKind::Name)] = kNameValue;
  values[static_cast<size_t>(TokenKind::Int)] = kNumberValue;
  values[static_cast<size_t>(TokenKind::Float)] = kNumberValue;
  values[static_cast<size_t>(TokenKind::Complex)] = kNumberValue;
  values[static_cast<size_t>(TokenKind::Newline)] = kNewlineValue;
  values[static_cast<size_t>(TokenKind::Indent)] = kIndentValue;
  values[static_cast<size_t>(TokenKind::Dedent)] = kDedentValue;
  values[static_cast<size_t>(TokenKind::Comment)] = 0;
  values[static_cast<size_t>(TokenKind::NonLogicalNewline)] = 0;
  values[static_cast<size_t>(TokenKind::EndOfFile)] = 0;
  return values;
}();

// 0 for a dropped token.
uint64_t token_value(const py::Token& token, std::string_view source) {
  uint64_t value = kKindValues[static_cast<size_t>(token.kind())];
  if (value != kFromText) [[likely]] return value;
  return fnv1a_bytes(source.substr(token.start(), token.end() - token.start())) | kHighBit;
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
  // Room for every token; a dropped one is overwritten by the next.
  size_t count = out.values.size();
  out.values.resize(count + (last - first));
  uint64_t* values = out.values.data();
  // The marks at tokens up to `t` take the place the next value goes to.
  auto place_marks = [&](size_t t) {
    for (; out.next_mark < out.marks.size() && out.marks[out.next_mark].token <= t;
         ++out.next_mark) {
      out.places[out.marks[out.next_mark].slot] = static_cast<uint32_t>(count);
    }
  };
  for (size_t t = first; t < last; ++t) {
    place_marks(t);
    uint64_t value = token_value(tokens[t], source);
    values[count] = value;
    count += value != 0;
  }
  place_marks(last);
  out.values.resize(count);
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
