#include "project/corrupted.hpp"

#include <algorithm>
#include <array>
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

bool is_code_char(unsigned char c) {
  switch (c) {
    case '=':
    case '(':
    case ')':
    case '{':
    case '}':
    case '[':
    case ']':
    case ':':
    case ';':
    case '@':
    case '%':
    case '<':
    case '>':
    case '/':
    case '\\':
    case '|':
    case '*':
    case '+':
    case '~':
    case '`':
    case '"':
      return true;
    default:
      return false;
  }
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
  // Indentation first, a byte at a time; then any other white space.
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
  while (start < text.size()) {
    size_t n = space_at(text, start);
    if (n == 0) break;
    start += n;
  }
  size_t end = text.size();
  while (end > start) {
    size_t last = last_char_start(text, end);
    if (last < start || space_at(text, last) != end - last) break;
    end = last;
  }
  return text.substr(start, end - start);
}

std::string_view line_text(std::string_view source, TextRange line) {
  return source.substr(line.start, line.end - line.start);
}

bool is_string_or_comment(py::TokenKind kind) {
  // Template strings are string literals as much as f-strings are.
  return py::is_string_piece(kind) || kind == py::TokenKind::Comment;
}

std::optional<MarkerKind> marker_kind(std::string_view t) {
  if (t.size() < 3) return std::nullopt;
  if (t.starts_with("```") || t.starts_with("~~~")) return MarkerKind::CodeFence;
  if (t.starts_with("<<<<<<<") || t.starts_with(">>>>>>>") || t.starts_with("|||||||")) {
    return MarkerKind::MergeMarker;
  }
  if (t.front() == '<' && t.back() == '>' && (t[1] == '/' || is_ascii_letter(t[1])) &&
      std::any_of(t.begin() + 1, t.end(), is_ascii_letter)) {
    return MarkerKind::ScaffoldingTag;
  }
  return std::nullopt;
}

}  // namespace

bool is_prose_line(std::string_view t) {
  if (std::any_of(t.begin(), t.end(), [](char c) { return is_code_char(c); })) return false;
  std::string_view first;
  size_t words = 0;
  size_t pos = 0;
  while (pos < t.size() && words < 4) {
    while (pos < t.size() && space_at(t, pos) != 0) pos += space_at(t, pos);
    if (pos == t.size()) break;
    size_t start = pos;
    while (pos < t.size() && space_at(t, pos) == 0) decode_utf8(t, pos);
    if (words++ == 0) first = t.substr(start, pos - start);
  }
  if (words < 4) return false;
  return std::find(kLineOpeningKeywords.begin(), kLineOpeningKeywords.end(), first) ==
         kLineOpeningKeywords.end();
}

LineScan scan_lines(std::string_view source, std::span<const py::Token> tokens) {
  LineScan scan;
  size_t token = 0;  // the first string or comment token that may touch this line or a later one
  size_t start = 0;
  while (true) {
    const size_t feed = source.find('\n', start);
    const size_t next = feed == std::string_view::npos ? std::string_view::npos : feed + 1;
    size_t end = feed == std::string_view::npos ? source.size() : feed;
    if (feed != std::string_view::npos && end > start && source[end - 1] == '\r') --end;
    const TextRange line{static_cast<uint32_t>(start), static_cast<uint32_t>(end)};
    if (start == 0) scan.first_line = line;
    // A token touches the lines from the one holding its start to the one holding its end.
    // Tokens come in text order, so those ending before this line are done with.
    while (token < tokens.size() &&
           (!is_string_or_comment(tokens[token].kind()) || tokens[token].end() < start)) {
      ++token;
    }
    const bool skipped = token < tokens.size() && tokens[token].start() < next;
    if (!skipped) {
      const std::string_view t = trim(line_text(source, line));
      if (!scan.marker) {
        if (auto kind = marker_kind(t)) scan.marker = Marker{*kind, line};
      }
      if (!t.empty() && t.front() != '#') {
        ++scan.prose.counted;
        if (is_prose_line(t)) ++scan.prose.prose;
      }
    }
    if (next == std::string_view::npos) break;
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
