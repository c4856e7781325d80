// UTF-8 decoding and the Unicode character properties the rules need (through ICU).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

bool is_valid_utf8(std::string_view bytes);

// Decodes the scalar value starting at `pos` and advances `pos` past it. Invalid bytes decode
// as U+FFFD and advance by one byte, so a loop over any input terminates.
char32_t decode_utf8(std::string_view text, size_t& pos);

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

bool is_unicode_whitespace(char32_t cp);
bool is_unicode_alphabetic(char32_t cp);
bool is_unicode_numeric(char32_t cp);
bool is_unicode_uppercase(char32_t cp);
bool is_unicode_lowercase(char32_t cp);
bool is_xid_start(char32_t cp);
bool is_xid_continue(char32_t cp);

// Full Unicode lower-casing of a UTF-8 text.
std::string to_lower_unicode(std::string_view text);
// ASCII-only lower-casing.
std::string to_lower_ascii(std::string_view text);

// Trims Unicode white space at both ends.
std::string_view trim_unicode(std::string_view text);
std::string_view trim_start_unicode(std::string_view text);
std::string_view trim_end_unicode(std::string_view text);

}  // namespace tw
