#include "lint/comments.hpp"

#include <array>

#include "base/utf8.hpp"

namespace tw {

namespace {

// Compared with the body ignoring ASCII case; each prefix carries its colon, so `type` alone
// or `typed:` is prose. "ruff:" covers that linter's file-level `ruff: noqa` comments.
constexpr std::array<std::string_view, 11> kDirectivePrefixes = {
    "type:",  "mypy:", "pyright:", "tarnwick:", "pylint:", "pyre:",
    "isort:", "fmt:",  "yapf:",    "pragma:",   "ruff:",
};

// Words that are directives only when no further word character follows them.
constexpr std::array<std::string_view, 2> kStandaloneDirectives = {"noqa", "nosec"};

// Followed by `:` or `=`, it declares the encoding.
constexpr std::string_view kEncodingWord = "coding";

constexpr std::string_view kBom = "\xEF\xBB\xBF";

constexpr std::array<std::string_view, 4> kTicketPrefixes = {"TODO(", "FIXME(", "XXX(", "HACK("};

// The same markers opening a note that names its ticket further on: `TODO: see #2811`.
constexpr std::array<std::string_view, 4> kTodoMarkers = {"TODO", "FIXME", "XXX", "HACK"};

// Tracker prefixes that read as a ticket when a number follows: `gh-1234`, `bpo-4321`.
constexpr std::array<std::string_view, 2> kTrackerPrefixes = {"gh-", "bpo-"};

constexpr std::array<std::string_view, 2> kLinkSchemes = {"http://", "https://"};

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_ascii_word_byte(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Whether `text` names a ticket by number or by link: `#2811`, `gh-1234`, `bpo-4321` (each
// standing on its own, not the tail of a longer word) or an http(s) address.
bool names_ticket(std::string_view text) {
  for (size_t at = 0; at < text.size(); ++at) {
    if (at > 0 && is_ascii_word_byte(text[at - 1])) continue;
    std::string_view rest = text.substr(at);
    if (rest.size() > 1 && rest[0] == '#' && is_ascii_digit(rest[1])) return true;
    for (std::string_view tracker : kTrackerPrefixes) {
      if (rest.size() > tracker.size() && starts_with_ascii_nocase(rest, tracker) &&
          is_ascii_digit(rest[tracker.size()])) {
        return true;
      }
    }
    for (std::string_view scheme : kLinkSchemes) {
      if (rest.size() > scheme.size() && starts_with_ascii_nocase(rest, scheme)) return true;
    }
  }
  return false;
}

bool is_word_char(char32_t cp) {
  return cp == U'_' || is_unicode_alphabetic(cp) || is_unicode_numeric(cp);
}

// `text` starts with `word` (ignoring ASCII case) and the word ends there: `noqa`, `NOQA: E501`,
// not `noqanotes`.
bool starts_with_standalone_word(std::string_view text, std::string_view word) {
  if (!starts_with_ascii_nocase(text, word)) return false;
  if (text.size() == word.size()) return true;
  size_t pos = word.size();
  return !is_word_char(decode_utf8(text, pos));
}

// A bit per letter some directive prefix or word starts with: most prose comments start
// with another letter, and are not compared with every prefix.
constexpr uint32_t kDirectiveInitials = [] {
  uint32_t letters = 0;
  for (std::string_view prefix : kDirectivePrefixes) letters |= 1u << (prefix.front() - 'a');
  for (std::string_view word : kStandaloneDirectives) letters |= 1u << (word.front() - 'a');
  return letters;
}();

bool may_open_directive(std::string_view body) {
  if (body.empty()) return false;
  const auto letter =
      static_cast<unsigned>(static_cast<unsigned char>(ascii_to_lower(body[0])) - 'a');
  return letter < 26 && (kDirectiveInitials >> letter & 1) != 0;
}

}  // namespace

std::string_view comment_body(std::string_view comment) {
  size_t first = comment.find_first_not_of('#');
  if (first == std::string_view::npos) return {};
  return trim_unicode(comment.substr(first));
}

bool is_directive(std::string_view body) {
  if (body.starts_with('!')) return true;  // a shebang, wherever it stands
  if (may_open_directive(body)) {
    for (std::string_view prefix : kDirectivePrefixes) {
      if (starts_with_ascii_nocase(body, prefix)) return true;
    }
    for (std::string_view word : kStandaloneDirectives) {
      if (starts_with_standalone_word(body, word)) return true;
    }
  }
  // `coding:` or `coding=` anywhere, in one search.
  for (size_t at = find_ascii_nocase(body, kEncodingWord); at != std::string_view::npos;
       at = find_ascii_nocase(body, kEncodingWord, at + 1)) {
    size_t after = at + kEncodingWord.size();
    if (after < body.size() && (body[after] == ':' || body[after] == '=')) return true;
  }
  return false;
}

bool is_ticketed_todo(std::string_view body) {
  if (body.size() < 4) return false;
  for (std::string_view prefix : kTicketPrefixes) {
    if (!body.starts_with(prefix)) continue;
    // The ticket is what stands between the prefix's `(` and the first `)` after it.
    size_t close = body.find(')', prefix.size());
    if (close != std::string_view::npos && close > prefix.size()) return true;
    break;
  }
  for (std::string_view marker : kTodoMarkers) {
    if (!body.starts_with(marker)) continue;
    // The marker is a word of its own: `TODOS` and `FIXMEs` open no note.
    if (body.size() > marker.size() && is_ascii_word_byte(body[marker.size()])) return false;
    return names_ticket(body.substr(marker.size()));
  }
  return false;
}

bool is_attribute_doc(std::string_view comment) {
  return comment.starts_with("#:");
}

uint32_t line_start_of(std::string_view src, uint32_t pos) {
  while (pos > 0 && src[pos - 1] != '\n' && src[pos - 1] != '\r') --pos;
  return pos;
}

std::string_view code_before_comment(std::string_view src, uint32_t start) {
  uint32_t from = line_start_of(src, start);
  while (from < start && src.substr(from, start - from).starts_with(kBom)) from += kBom.size();
  return trim_unicode(src.substr(from, start - from));
}

}  // namespace tw
