// UTF-8 decoding and the Unicode character properties the rules need (through ICU).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

bool is_valid_utf8(std::string_view bytes);

// The length of the run of ASCII bytes at the start of `bytes`; with `stop_at_nul`, of ASCII
// bytes other than NUL. Source text is mostly ASCII, so validating it is mostly this scan.
size_t ascii_prefix_length(std::string_view bytes, bool stop_at_nul = false);

namespace utf8_detail {
char32_t decode_multibyte(std::string_view text, size_t& pos);
}

// Decodes the scalar value starting at `pos` and advances `pos` past it. Invalid bytes decode
// as U+FFFD and advance by one byte, so a loop over any input terminates. Inline for ASCII,
// which is nearly every character the rules decode.
inline char32_t decode_utf8(std::string_view text, size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  return utf8_detail::decode_multibyte(text, pos);
}

void append_utf8(std::string& out, char32_t cp);

// Bytes that are not valid UTF-8 become U+FFFD (used for display paths).
std::string utf8_lossy(std::string_view bytes);

// A display path made safe for output read line by line (text and agent formats, messages):
// a control character (U+0000 to U+001F, U+007F to U+009F) becomes "\xHH" (its code in two
// lowercase hex digits), the line and paragraph separators become "\u2028" and "\u2029", and
// a backslash becomes "\\", so that a file name can neither break a line nor pass for an
// escape. Any other text is unchanged.
std::string escape_line_path(std::string_view path);

// Number of scalar values in a UTF-8 text.
size_t utf8_length(std::string_view text);

// The ICU lookups behind the character properties below, for characters past ASCII.
namespace utf8_detail {
bool icu_whitespace(char32_t cp);
bool icu_alphabetic(char32_t cp);
bool icu_numeric(char32_t cp);
bool icu_uppercase(char32_t cp);
bool icu_lowercase(char32_t cp);
bool icu_xid_start(char32_t cp);
bool icu_xid_continue(char32_t cp);
inline bool ascii_letter(char32_t cp) { return (cp | 0x20) >= 'a' && (cp | 0x20) <= 'z'; }
inline bool ascii_digit(char32_t cp) { return cp >= '0' && cp <= '9'; }
}  // namespace utf8_detail

// Unicode character properties. Source text is overwhelmingly ASCII and these are asked per
// character, so ASCII is answered inline and only other characters go to ICU.
// White_Space: tab, line feed, vertical tab, form feed, carriage return and space in ASCII.
inline bool is_unicode_whitespace(char32_t cp) {
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  return utf8_detail::icu_whitespace(cp);
}
inline bool is_unicode_alphabetic(char32_t cp) {
  if (cp < 0x80) return utf8_detail::ascii_letter(cp);
  return utf8_detail::icu_alphabetic(cp);
}
// General categories Nd, Nl and No.
inline bool is_unicode_numeric(char32_t cp) {
  if (cp < 0x80) return utf8_detail::ascii_digit(cp);
  return utf8_detail::icu_numeric(cp);
}
inline bool is_unicode_uppercase(char32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z';
  return utf8_detail::icu_uppercase(cp);
}
inline bool is_unicode_lowercase(char32_t cp) {
  if (cp < 0x80) return cp >= 'a' && cp <= 'z';
  return utf8_detail::icu_lowercase(cp);
}
inline bool is_xid_start(char32_t cp) {
  if (cp < 0x80) return utf8_detail::ascii_letter(cp);
  return utf8_detail::icu_xid_start(cp);
}
inline bool is_xid_continue(char32_t cp) {
  if (cp < 0x80) return utf8_detail::ascii_letter(cp) || utf8_detail::ascii_digit(cp) || cp == '_';
  return utf8_detail::icu_xid_continue(cp);
}

// Full Unicode lower-casing of a UTF-8 text.
std::string to_lower_unicode(std::string_view text);
// ASCII-only lower-casing.
std::string to_lower_ascii(std::string_view text);

// The comparisons to_lower_ascii would allow, without the lowered copy: ASCII letters compare
// ignoring case, every other byte as itself.
constexpr char ascii_to_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
inline bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_to_lower(a[i]) != ascii_to_lower(b[i])) return false;
  }
  return true;
}
inline bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ascii_nocase(text.substr(0, prefix.size()), prefix);
}
// The first offset at or after `from` where `needle` occurs ignoring ASCII case, or npos.
size_t find_ascii_nocase(std::string_view text, std::string_view needle, size_t from = 0);

// Trims Unicode white space at both ends.
std::string_view trim_unicode(std::string_view text);
std::string_view trim_start_unicode(std::string_view text);
std::string_view trim_end_unicode(std::string_view text);

}  // namespace tw
