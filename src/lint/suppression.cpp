#include "lint/suppression.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <optional>

#include "base/line_index.hpp"
#include "base/utf8.hpp"

namespace tw {

namespace {

constexpr std::string_view kNoqa = "noqa";

bool is_word_char(char32_t cp) {
  return cp == U'_' || is_unicode_alphabetic(cp) || is_unicode_numeric(cp);
}

// A listed code is ASCII uppercase letters and digits with at least one of each.
bool is_code_token(std::string_view token) {
  bool letter = false;
  bool digit = false;
  for (char c : token) {
    if (c >= 'A' && c <= 'Z') {
      letter = true;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else {
      return false;
    }
  }
  return letter && digit;
}

// The leading run of codes in the text after "noqa:"; free text after it is ignored.
std::vector<std::string> leading_codes(std::string_view rest) {
  std::vector<std::string> codes;
  size_t pos = 0;
  size_t token_start = 0;
  auto take = [&](size_t token_end) {
    if (token_end == token_start) return true;
    std::string_view token = rest.substr(token_start, token_end - token_start);
    if (!is_code_token(token)) return false;
    codes.emplace_back(token);
    return true;
  };
  while (pos < rest.size()) {
    size_t here = pos;
    char32_t cp = decode_utf8(rest, pos);
    if (cp == U',' || is_unicode_whitespace(cp)) {
      if (!take(here)) return codes;
      token_start = pos;
    }
  }
  take(rest.size());
  return codes;
}

// The suppression a comment's text expresses, if any. `codes` empty means every code.
std::optional<std::vector<std::string>> parse_comment(std::string_view comment) {
  size_t hashes = comment.find_first_not_of('#');
  std::string_view text =
      trim_start_unicode(hashes == std::string_view::npos ? "" : comment.substr(hashes));
  if (!text.starts_with(kNoqa)) return std::nullopt;
  if (text.size() == kNoqa.size()) return std::vector<std::string>{};
  size_t pos = kNoqa.size();
  char32_t next = decode_utf8(text, pos);
  if (next == U':') return leading_codes(text.substr(pos));
  if (is_word_char(next)) return std::nullopt;  // a longer word such as "noqa_foo"
  return std::vector<std::string>{};
}

// Findings about the whole file or its directory sit at line 1, column 1: a bare `noqa` there
// was written for that line's code (an import, most often), so only one naming them counts.
bool is_whole_file_finding(const Diagnostic& diagnostic) {
  return diagnostic.code == "TWK080" || diagnostic.code == "TWK090";
}

}  // namespace

Suppressions Suppressions::parse(std::string_view source, std::span<const py::Token> tokens) {
  Suppressions result;
  std::optional<LineIndex> lines;  // built only when there is an entry: most files have none
  for (const py::Token& token : tokens) {
    if (token.kind() != py::TokenKind::Comment) continue;
    auto codes = parse_comment(source.substr(token.start(), token.end() - token.start()));
    if (!codes) continue;
    if (!lines) lines.emplace(source);
    uint32_t line = lines->line_of(token.start());
    uint32_t next = line < lines->line_count() ? lines->line_start(line + 1)
                                               : std::numeric_limits<uint32_t>::max();
    result.entries_.push_back({line, lines->line_start(line), next, std::move(*codes)});
  }
  return result;
}

bool Suppressions::suppresses(const Diagnostic& diagnostic) const {
  uint32_t at = diagnostic.range.start;
  // Entries are in source order, at most one per line: the candidate is the last one whose
  // line starts at or before the finding.
  auto after = std::upper_bound(entries_.begin(), entries_.end(), at,
                                [](uint32_t offset, const Suppression& s) {
                                  return offset < s.line_start;
                                });
  if (after == entries_.begin()) return false;
  auto it = std::prev(after);
  if (at >= it->next_line_start) return false;
  if (it->all_codes()) return !is_whole_file_finding(diagnostic);
  return std::find(it->codes.begin(), it->codes.end(), diagnostic.code) != it->codes.end();
}

namespace {

constexpr size_t kGeneratedHeaderLines = 40;
constexpr std::array<std::string_view, 4> kGeneratedMarkers = {
    "@generated", "do not edit", "openapi-generator", "swagger-codegen"};

std::string_view file_name(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// No marker holds a line feed, so the head is searched whole rather than line by line.
bool has_generated_marker(std::string_view head) {
  std::string lowered = to_lower_ascii(head);
  return std::any_of(kGeneratedMarkers.begin(), kGeneratedMarkers.end(),
                     [&](std::string_view m) { return lowered.find(m) != std::string::npos; });
}

}  // namespace

bool is_generated(std::string_view source, std::string_view path) {
  std::string_view name = file_name(path);
  if (name.ends_with("_pb2.py") || name.ends_with("_pb2_grpc.py")) return true;
  size_t end = 0;
  for (size_t n = 0; n < kGeneratedHeaderLines && end < source.size(); ++n) {
    size_t newline = source.find('\n', end);
    end = newline == std::string_view::npos ? source.size() : newline + 1;
  }
  return has_generated_marker(source.substr(0, end));
}

}  // namespace tw
