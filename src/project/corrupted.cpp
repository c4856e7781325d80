#include "project/corrupted.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "base/utf8.hpp"

namespace tw::corrupted {

namespace {

constexpr std::string_view kEmDash = "\u2014";

std::string_view description(MarkerKind kind) {
  switch (kind) {
    case MarkerKind::CodeFence:
      return "a leftover Markdown code fence (```)";
    case MarkerKind::MergeMarker:
      return "a merge-conflict marker";
    case MarkerKind::ScaffoldingTag:
      return "a stray scaffolding tag (e.g. `<file \u2026>`)";
  }
  return "";
}

constexpr std::array<std::string_view, 31> kLineOpeningKeywords = {
    "and",  "assert", "async",  "await",  "break",   "class",    "continue", "def",
    "del",  "elif",   "else",   "except", "finally", "for",      "from",     "global",
    "if",   "import", "in",     "is",     "lambda",  "nonlocal", "not",      "or",
    "pass", "raise",  "return", "try",    "while",   "with",     "yield"};

// What a byte is to the line scan.
enum ByteClass : uint8_t {
  kAsciiSpace = 1,  // white space: tab to carriage return, and space
  kCode = 2,        // one of the 21 code characters
  kNonAscii = 4,    // part of a character past ASCII, which may be white space
};

constexpr std::array<uint8_t, 256> kByteClass = [] {
  std::array<uint8_t, 256> table{};
  for (unsigned char c : std::string_view(" \t\n\v\f\r")) table[c] = kAsciiSpace;
  for (unsigned char c : std::string_view("=(){}[]:;@%<>/\\|*+~`\"")) table[c] = kCode;
  for (int c = 0x80; c < 0x100; ++c) table[c] = kNonAscii;
  return table;
}();

uint8_t byte_class(char c) {
  return kByteClass[static_cast<unsigned char>(c)];
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The length of the white-space character at `pos`, or 0.
size_t space_at(std::string_view text, size_t pos) {
  auto c = static_cast<unsigned char>(text[pos]);
  if (c < 0x80) return (c == ' ' || (c >= '\t' && c <= '\r')) ? 1 : 0;
  size_t next = pos;
  char32_t cp = decode_utf8(text, next);
  return is_unicode_whitespace(cp) ? next - pos : 0;
}

// The start of the character that ends at `end` (after any UTF-8 continuation bytes).
size_t last_char_start(std::string_view text, size_t end) {
  size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    --start;
  }
  return start;
}

std::string_view trim(std::string_view text) {
  size_t start = 0;
  // Indentation eight spaces at a time.
  constexpr uint64_t kSpaces = 0x2020202020202020ULL;
  while (start + 8 <= text.size()) {
    uint64_t word;
    std::memcpy(&word, text.data() + start, sizeof word);
    if (word != kSpaces) break;
    start += 8;
  }
  while (start < text.size()) {
    const uint8_t cls = byte_class(text[start]);
    if (cls == kAsciiSpace) {
      ++start;
      continue;
    }
    const size_t n = cls == kNonAscii ? space_at(text, start) : 0;
    if (n == 0) break;
    start += n;
  }
  size_t end = text.size();
  while (end > start) {
    const uint8_t cls = byte_class(text[end - 1]);
    if (cls == kAsciiSpace) {
      --end;
      continue;
    }
    if (cls != kNonAscii) break;
    size_t last = last_char_start(text, end);
    if (last < start || space_at(text, last) != end - last) break;
    end = last;
  }
  return text.substr(start, end - start);
}

std::string_view line_text(std::string_view source, TextRange line) {
  return source.substr(line.start, line.end - line.start);
}

// The token kinds whose lines are skipped. Template strings are string literals as much as
// f-strings are.
constexpr std::array<bool, 128> kSkipsLines = [] {
  std::array<bool, 128> table{};
  for (size_t kind = 0; kind < table.size(); ++kind) {
    auto k = static_cast<py::TokenKind>(kind);
    table[kind] = py::is_string_piece(k) || k == py::TokenKind::Comment;
  }
  return table;
}();

bool is_string_or_comment(py::TokenKind kind) {
  return kSkipsLines[static_cast<size_t>(kind)];
}

bool opens_bracket(py::TokenKind kind) {
  return kind == py::TokenKind::Lpar || kind == py::TokenKind::Lsqb ||
         kind == py::TokenKind::Lbrace;
}

bool closes_bracket(py::TokenKind kind) {
  return kind == py::TokenKind::Rpar || kind == py::TokenKind::Rsqb ||
         kind == py::TokenKind::Rbrace;
}

bool has_code_char(std::string_view t) {
  return std::any_of(t.begin(), t.end(), [](char c) { return byte_class(c) == kCode; });
}

// Whether `t` starts with `n` copies of its first character.
bool opens_with_run(std::string_view t, size_t n) {
  return t.size() >= n && std::all_of(t.begin(), t.begin() + n, [&](char c) { return c == t[0]; });
}

std::optional<MarkerKind> marker_kind(std::string_view t) {
  if (t.size() < 3) return std::nullopt;
  // Every marker opens with one of five characters, which few lines of code do.
  switch (t[0]) {
    case '`':
    case '~':
      if (opens_with_run(t, 3)) return MarkerKind::CodeFence;
      return std::nullopt;
    case '>':
    case '|':
      if (opens_with_run(t, 7)) return MarkerKind::MergeMarker;
      return std::nullopt;
    case '<':
      if (opens_with_run(t, 7)) return MarkerKind::MergeMarker;
      if (t.back() == '>' && (t[1] == '/' || is_ascii_letter(t[1])) &&
          std::any_of(t.begin() + 1, t.end(), is_ascii_letter)) {
        return MarkerKind::ScaffoldingTag;
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace

bool is_prose_line(std::string_view t) {
  if (has_code_char(t)) return false;
  std::string_view first;
  size_t words = 0;
  size_t pos = 0;
  while (pos < t.size() && words < 4) {
    while (pos < t.size()) {
      const size_t n = byte_class(t[pos]) == kAsciiSpace ? 1 : space_at(t, pos);
      if (n == 0) break;
      pos += n;
    }
    if (pos == t.size()) break;
    size_t start = pos;
    while (pos < t.size()) {
      const uint8_t cls = byte_class(t[pos]);
      if (cls == kAsciiSpace) break;
      if (cls != kNonAscii) {
        ++pos;
      } else if (space_at(t, pos) == 0) {
        decode_utf8(t, pos);
      } else {
        break;
      }
    }
    if (words++ == 0) first = t.substr(start, pos - start);
  }
  if (words < 4) return false;
  return std::find(kLineOpeningKeywords.begin(), kLineOpeningKeywords.end(), first) ==
         kLineOpeningKeywords.end();
}

LineScan scan_lines(std::string_view source, std::span<const py::Token> tokens) {
  constexpr size_t npos = std::string_view::npos;
  LineScan scan;
  // The first string or comment token that may touch this line or a later one.
  const py::Token* token = tokens.data();
  const py::Token* const tokens_end = token + tokens.size();
  // The first token not yet counted into the bracket depth at the current line's start.
  const py::Token* bracketed = tokens.data();
  size_t depth = 0;
  // A line that starts inside an open bracket continues a statement: the names of an import
  // list or the numbers of a table are code, however few code characters they hold. Counted
  // only when a line reads as prose, which few do.
  auto inside_brackets = [&](size_t line_start) {
    for (; bracketed != tokens_end && bracketed->start() < line_start; ++bracketed) {
      depth += opens_bracket(bracketed->kind());
      if (closes_bracket(bracketed->kind()) && depth > 0) --depth;
    }
    return depth > 0;
  };
  size_t start = 0;
  while (true) {
    const size_t feed = source.find('\n', start);
    const size_t next = feed == npos ? npos : feed + 1;
    size_t end = feed == npos ? source.size() : feed;
    if (feed != npos && end > start && source[end - 1] == '\r') --end;
    const TextRange line{static_cast<uint32_t>(start), static_cast<uint32_t>(end)};
    if (start == 0) scan.first_line = line;
    // A token touches the lines from the one holding its start to the one holding its end.
    // Tokens come in text order, so those ending before this line are done with.
    while (token != tokens_end &&
           (!is_string_or_comment(token->kind()) || token->end() < start)) {
      ++token;
    }
    if (token != tokens_end && token->start() < next) {
      // Skipped, and so is every line up to the one that holds the token's end: a docstring's
      // lines are passed over at once.
      if (next == npos) break;
      const size_t last_feed = source.find('\n', std::max<size_t>(token->end(), feed));
      if (last_feed == npos) break;
      start = last_feed + 1;
      continue;
    }
    const std::string_view t = trim(line_text(source, line));
    if (!scan.marker) {
      if (auto kind = marker_kind(t)) scan.marker = Marker{*kind, line};
    }
    if (!t.empty() && t.front() != '#') {
      ++scan.prose.counted;
      // Most lines of code hold a code character; only the others are split into words.
      if (!has_code_char(t) && is_prose_line(t) && !inside_brackets(start)) ++scan.prose.prose;
    }
    if (next == npos) break;
    start = next;
  }
  return scan;
}

namespace {

bool mostly_prose(ProseCount count, double ratio) {
  return count.counted > 7 &&
         static_cast<double>(count.prose) / static_cast<double>(count.counted) >= ratio;
}

std::string fraction(ProseCount count) {
  return std::to_string(count.prose) + "/" + std::to_string(count.counted);
}

}  // namespace

std::vector<ProjectFinding> check_parsed(std::string_view source, std::span<const py::Token> tokens,
                                         double prose_ratio) {
  const LineScan scan = scan_lines(source, tokens);
  std::vector<ProjectFinding> out;
  if (scan.marker) {
    out.push_back({std::string(description(scan.marker->kind)) + " outside any string or comment " +
                       std::string(kEmDash) + " corrupted or truncated AI output",
                   scan.marker->line});
  }
  if (mostly_prose(scan.prose, prose_ratio)) {
    out.push_back({fraction(scan.prose) + " code lines look like natural-language prose " +
                       std::string(kEmDash) +
                       " likely pasted LLM explanation left in executable space",
                   scan.first_line});
  }
  return out;
}

ProjectFinding check_unparsed(std::string_view source, double prose_ratio) {
  // Without tokens no line is skipped.
  const LineScan scan = scan_lines(source, {});
  if (scan.marker) {
    return {std::string(description(scan.marker->kind)) + " in a Python file that does not parse " +
                std::string(kEmDash) + " corrupted or truncated AI output",
            scan.marker->line};
  }
  if (mostly_prose(scan.prose, prose_ratio)) {
    return {"file does not parse and " + fraction(scan.prose) +
                " lines look like natural-language prose " + std::string(kEmDash) +
                " likely pasted LLM explanation, not code",
            scan.first_line};
  }
  return {
      "file does not parse " + std::string(kEmDash) + " likely truncated or corrupted AI output",
      scan.first_line};
}

}  // namespace tw::corrupted
