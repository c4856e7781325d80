#include "python/literals.hpp"

#include <unicode/uchar.h>

#include <array>
#include <cstring>

#include "base/utf8.hpp"

namespace tw::py {
namespace {

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_upper_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

uint32_t hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
  return static_cast<uint32_t>(c - 'A' + 10);
}

bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool starts_with_ignoring_case(std::string_view s, std::string_view upper_prefix) {
  if (s.size() < upper_prefix.size()) return false;
  for (size_t i = 0; i < upper_prefix.size(); ++i) {
    if (ascii_upper(s[i]) != upper_prefix[i]) return false;
  }
  return true;
}

// Length of the line break at `pos` ("\r\n" counts as one), or 0.
size_t line_break_length(std::string_view s, size_t pos) {
  if (pos >= s.size()) return 0;
  if (s[pos] == '\n') return 1;
  if (s[pos] != '\r') return 0;
  return pos + 1 < s.size() && s[pos + 1] == '\n' ? 2 : 1;
}

std::optional<char32_t> icu_lookup(UCharNameChoice choice, const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  UChar32 cp = u_charFromName(choice, name, &status);
  if (U_FAILURE(status) || cp < 0) return std::nullopt;
  return static_cast<char32_t>(cp);
}

// Control-character aliases Python accepts that ICU's alias table lacks.
struct NameAlias {
  std::string_view name;
  char32_t cp;
};
constexpr NameAlias kExtraAliases[] = {
    {"NUL", 0x00}, {"NULL", 0x00}, {"SOH", 0x01}, {"START OF HEADING", 0x01},
    {"START OF TEXT", 0x02}, {"STX", 0x02},
};

// Python spells out the hexadecimal names of CJK unified ideographs and Hangul syllables
// itself, in upper case only, while ICU would also take them in lower case.
std::optional<char32_t> lookup_algorithmic_name(std::string_view name, bool& handled) {
  handled = true;
  constexpr std::string_view kCjk = "CJK UNIFIED IDEOGRAPH-";
  constexpr std::string_view kHangul = "HANGUL SYLLABLE ";
  if (starts_with(name, kCjk)) {
    std::string_view digits = name.substr(kCjk.size());
    if (digits.size() != 4 && digits.size() != 5) return std::nullopt;
    uint32_t value = 0;
    for (char c : digits) {
      if (!is_upper_hex_digit(c)) return std::nullopt;
      value = value * 16 + hex_value(c);
    }
    char canonical[40];
    std::snprintf(canonical, sizeof canonical, "CJK UNIFIED IDEOGRAPH-%04X", value);
    auto cp = icu_lookup(U_UNICODE_CHAR_NAME, canonical);
    if (cp && *cp == value) return cp;
    return std::nullopt;
  }
  if (starts_with(name, kHangul)) {
    for (char c : name) {
      if (c >= 'a' && c <= 'z') return std::nullopt;
    }
    handled = false;  // upper case: ICU's lookup agrees with Python's
    return std::nullopt;
  }
  if (starts_with_ignoring_case(name, kCjk) || starts_with_ignoring_case(name, kHangul) ||
      starts_with_ignoring_case(name, "TANGUT IDEOGRAPH-") ||
      starts_with_ignoring_case(name, "KHITAN SMALL SCRIPT CHARACTER-") ||
      starts_with_ignoring_case(name, "NUSHU CHARACTER-")) {
    return std::nullopt;
  }
  handled = false;
  return std::nullopt;
}

// Appends one decoded character: UTF-8 for text, the low byte for bytes literals.
void put_char(std::string& out, char32_t cp, bool bytes) {
  if (bytes) {
    out += static_cast<char>(cp & 0xFF);
    return;
  }
  if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
  append_utf8(out, cp);
}

// Decodes a literal body. Escapes are resolved unless `raw`; with `braces`, doubled braces
// (an f-string piece) read as one.
std::string decode_body(std::string_view body, bool raw, bool bytes, bool braces) {
  std::string out;
  out.reserve(body.size());
  size_t i = 0;
  while (i < body.size()) {
    const char c = body[i];
    if (size_t br = line_break_length(body, i)) {
      out += '\n';
      i += br;
      continue;
    }
    if (braces && (c == '{' || c == '}') && i + 1 < body.size() && body[i + 1] == c) {
      out += c;
      i += 2;
      continue;
    }
    if (c != '\\' || i + 1 >= body.size()) {
      out += c;
      ++i;
      continue;
    }
    if (raw) {
      // A raw literal keeps the backslash and whatever it escapes, quotes included.
      out += c;
      ++i;
      if (line_break_length(body, i) == 0) {
        out += body[i];
        ++i;
      }
      continue;
    }
    const char e = body[i + 1];
    i += 2;
    switch (e) {
      case '\n':
        continue;
      case '\r':
        if (i < body.size() && body[i] == '\n') ++i;
        continue;
      case '\\': out += '\\'; continue;
      case '\'': out += '\''; continue;
      case '"': out += '"'; continue;
      case 'a': out += '\a'; continue;
      case 'b': out += '\b'; continue;
      case 'f': out += '\f'; continue;
      case 'n': out += '\n'; continue;
      case 'r': out += '\r'; continue;
      case 't': out += '\t'; continue;
      case 'v': out += '\v'; continue;
      default:
        break;
    }
    if (is_octal_digit(e)) {
      uint32_t value = static_cast<uint32_t>(e - '0');
      for (int k = 0; k < 2 && i < body.size() && is_octal_digit(body[i]); ++k, ++i) {
        value = value * 8 + static_cast<uint32_t>(body[i] - '0');
      }
      put_char(out, value, bytes);
      continue;
    }
    size_t digits = e == 'x' ? 2 : (!bytes && e == 'u') ? 4 : (!bytes && e == 'U') ? 8 : 0;
    if (digits != 0) {
      uint32_t value = 0;
      size_t k = 0;
      for (; k < digits && i + k < body.size() && is_hex_digit(body[i + k]); ++k) {
        value = value * 16 + hex_value(body[i + k]);
      }
      if (k == digits && value <= 0x10FFFF) {
        put_char(out, value, bytes);
        i += digits;
        continue;
      }
    }
    if (!bytes && e == 'N' && i < body.size() && body[i] == '{') {
      size_t close = body.find('}', i + 1);
      if (close != std::string_view::npos) {
        if (auto cp = lookup_character_name(body.substr(i + 1, close - i - 1))) {
          put_char(out, *cp, false);
          i = close + 1;
          continue;
        }
      }
    }
    // Unknown escape: Python keeps both characters.
    out += '\\';
    i -= 1;
  }
  return out;
}

}  // namespace

StringPrefix parse_string_prefix(std::string_view token_text) {
  StringPrefix p;
  for (char c : token_text) {
    switch (c) {
      case 'r': case 'R': p.raw = true; break;
      case 'b': case 'B': p.bytes = true; break;
      case 'f': case 'F': p.formatted = true; break;
      case 't': case 'T': p.templated = true; break;
      case 'u': case 'U': break;
      default: return p;
    }
  }
  return p;
}

std::optional<char32_t> lookup_character_name(std::string_view name) {
  if (name.empty() || name.size() > 200) return std::nullopt;
  bool handled = false;
  auto algorithmic = lookup_algorithmic_name(name, handled);
  if (handled) return algorithmic;
  char upper[256];
  for (size_t i = 0; i < name.size(); ++i) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (b >= 0x80 || b == 0) return std::nullopt;
    upper[i] = ascii_upper(name[i]);
  }
  upper[name.size()] = '\0';
  if (auto cp = icu_lookup(U_UNICODE_CHAR_NAME, upper)) return cp;
  if (auto cp = icu_lookup(U_CHAR_NAME_ALIAS, upper)) return cp;
  const std::string_view key(upper, name.size());
  for (const NameAlias& alias : kExtraAliases) {
    if (alias.name == key) return alias.cp;
  }
  return std::nullopt;
}

std::optional<LiteralIssue> check_escapes(std::string_view body, bool bytes) {
  size_t i = 0;
  while (true) {
    const void* hit = std::memchr(body.data() + i, '\\', body.size() - i);
    if (hit == nullptr) return std::nullopt;
    const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - body.data());
    if (at + 1 >= body.size()) return std::nullopt;
    const char e = body[at + 1];
    i = at + 2;
    auto issue = [&](const char* message, size_t end) {
      return LiteralIssue{message, static_cast<uint32_t>(at), static_cast<uint32_t>(end)};
    };
    if (e == 'x' || (!bytes && (e == 'u' || e == 'U'))) {
      const size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : 8;
      size_t k = 0;
      uint32_t value = 0;
      while (k < digits && i + k < body.size() && is_hex_digit(body[i + k])) {
        value = value * 16 + hex_value(body[i + k]);
        ++k;
      }
      if (k < digits) {
        if (bytes) return issue("invalid \\x escape", i + k);
        return issue(e == 'x'   ? "truncated \\xXX escape"
                     : e == 'u' ? "truncated \\uXXXX escape"
                                : "truncated \\UXXXXXXXX escape",
                     i + k);
      }
      if (value > 0x10FFFF) return issue("illegal Unicode character", i + k);
      i += digits;
      continue;
    }
    if (bytes || e != 'N') {
      // Skip the escaped character so that "\\" does not start a new escape; a line break
      // (two bytes for "\r\n") never matters here.
      continue;
    }
    if (i >= body.size() || body[i] != '{') return issue("malformed \\N character escape", i);
    const size_t close = body.find('}', i + 1);
    if (close == std::string_view::npos) {
      return issue("malformed \\N character escape", body.size());
    }
    if (close == i + 1) return issue("malformed \\N character escape", close + 1);
    if (!lookup_character_name(body.substr(i + 1, close - i - 1))) {
      return issue("unknown Unicode character name", close + 1);
    }
    i = close + 1;
  }
}

std::optional<LiteralIssue> check_bytes_ascii(std::string_view body) {
  for (size_t i = 0; i < body.size(); ++i) {
    if (static_cast<unsigned char>(body[i]) >= 0x80) {
      size_t end = i + 1;
      while (end < body.size() && (static_cast<unsigned char>(body[end]) & 0xC0) == 0x80) ++end;
      return LiteralIssue{"bytes can only contain ASCII literal characters",
                          static_cast<uint32_t>(i), static_cast<uint32_t>(end)};
    }
  }
  return std::nullopt;
}

std::string decode_string_literal(std::string_view token_text) {
  const StringPrefix prefix = parse_string_prefix(token_text);
  size_t open = 0;
  while (open < token_text.size() && token_text[open] != '\'' && token_text[open] != '"') ++open;
  if (open >= token_text.size()) return {};
  const char quote = token_text[open];
  size_t quote_len = 1;
  if (token_text.size() >= open + 6 && token_text[open + 1] == quote &&
      token_text[open + 2] == quote) {
    quote_len = 3;
  }
  if (token_text.size() < open + 2 * quote_len) return {};
  std::string_view body =
      token_text.substr(open + quote_len, token_text.size() - open - 2 * quote_len);
  return decode_body(body, prefix.raw, prefix.bytes, false);
}

std::string decode_fstring_middle(std::string_view piece, bool raw) {
  return decode_body(piece, raw, false, true);
}

}  // namespace tw::py
