#include "base/utf8.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace tw {

namespace {

// Length of the sequence introduced by `lead`, or 0 when `lead` cannot start one.
int sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Decodes one well-formed sequence at `pos`; returns its length, or 0 when ill-formed.
int decode_one(std::string_view s, size_t pos, char32_t& cp) {
  auto b0 = static_cast<unsigned char>(s[pos]);
  int len = sequence_length(b0);
  if (len == 0 || pos + static_cast<size_t>(len) > s.size()) return 0;
  if (len == 1) {
    cp = b0;
    return 1;
  }
  auto b1 = static_cast<unsigned char>(s[pos + 1]);
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 == 0xE0) lo = 0xA0;
  if (b0 == 0xED) hi = 0x9F;
  if (b0 == 0xF0) lo = 0x90;
  if (b0 == 0xF4) hi = 0x8F;
  if (b1 < lo || b1 > hi) return 0;
  for (int i = 2; i < len; ++i) {
    auto b = static_cast<unsigned char>(s[pos + static_cast<size_t>(i)]);
    if ((b & 0xC0) != 0x80) return 0;
  }
  if (len == 2) {
    cp = (char32_t(b0 & 0x1F) << 6) | (b1 & 0x3F);
  } else if (len == 3) {
    cp = (char32_t(b0 & 0x0F) << 12) | (char32_t(b1 & 0x3F) << 6) | (s[pos + 2] & 0x3F);
  } else {
    cp = (char32_t(b0 & 0x07) << 18) | (char32_t(b1 & 0x3F) << 12) |
         (char32_t(s[pos + 2] & 0x3F) << 6) | (s[pos + 3] & 0x3F);
  }
  return len;
}

// Length of the maximal ill-formed subpart at `pos` (at least 1): the bytes that began a
// valid sequence before it broke off. Each such subpart becomes one U+FFFD, as in the
// Unicode standard's recommended practice.
size_t maximal_subpart(std::string_view s, size_t pos) {
  auto b0 = static_cast<unsigned char>(s[pos]);
  int len = sequence_length(b0);
  if (len <= 1) return 1;
  size_t n = 1;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 == 0xE0) lo = 0xA0;
  if (b0 == 0xED) hi = 0x9F;
  if (b0 == 0xF0) lo = 0x90;
  if (b0 == 0xF4) hi = 0x8F;
  while (n < static_cast<size_t>(len) && pos + n < s.size()) {
    auto b = static_cast<unsigned char>(s[pos + n]);
    if (n == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) break;
    ++n;
  }
  return n;
}

}  // namespace

size_t ascii_prefix_length(std::string_view bytes, bool stop_at_nul) {
  const char* data = bytes.data();
  const size_t n = bytes.size();
  size_t i = 0;
#ifdef __SSE2__
  // 32 bytes a step: a byte stops the run when its high bit is set, or when it is NUL and NUL
  // stops it (compared equal to zero, the byte becomes 0xFF).
  const __m128i zero = _mm_setzero_si128();
  const __m128i nul_stops = stop_at_nul ? _mm_set1_epi8(-1) : zero;
  auto stoppers = [&](size_t at) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    return _mm_or_si128(v, _mm_and_si128(_mm_cmpeq_epi8(v, zero), nul_stops));
  };
  for (; i + 32 <= n; i += 32) {
    __m128i a = stoppers(i);
    __m128i b = stoppers(i + 16);
    auto mask = static_cast<uint32_t>(_mm_movemask_epi8(a)) |
                static_cast<uint32_t>(_mm_movemask_epi8(b)) << 16;
    if (mask != 0) return i + static_cast<size_t>(std::countr_zero(mask));
  }
#endif
  for (; i < n; ++i) {
    auto byte = static_cast<unsigned char>(data[i]);
    if (byte >= 0x80 || (stop_at_nul && byte == 0)) return i;
  }
  return n;
}

bool is_valid_utf8(std::string_view bytes) {
  size_t pos = 0;
  while (pos < bytes.size()) {
    pos += ascii_prefix_length(bytes.substr(pos));
    if (pos >= bytes.size()) break;
    char32_t cp;
    int len = decode_one(bytes, pos, cp);
    if (len == 0) return false;
    pos += static_cast<size_t>(len);
  }
  return true;
}

char32_t utf8_detail::decode_multibyte(std::string_view text, size_t& pos) {
  char32_t cp;
  int len = decode_one(text, pos, cp);
  if (len == 0) {
    ++pos;
    return 0xFFFD;
  }
  pos += static_cast<size_t>(len);
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string escape_line_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  size_t pos = 0;
  while (pos < path.size()) {
    size_t start = pos;
    char32_t cp = decode_utf8(path, pos);
    bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
    if (control) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[cp >> 4];
      out += kHex[cp & 0xF];
    } else if (cp == 0x2028 || cp == 0x2029) {
      out += cp == 0x2028 ? "\\u2028" : "\\u2029";
    } else if (cp == U'\\') {
      out += "\\\\";
    } else {
      out.append(path.substr(start, pos - start));
    }
  }
  return out;
}

std::string utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  size_t pos = 0;
  while (pos < bytes.size()) {
    char32_t cp;
    int len = decode_one(bytes, pos, cp);
    if (len == 0) {
      pos += maximal_subpart(bytes, pos);
      append_utf8(out, 0xFFFD);
      continue;
    }
    out.append(bytes.substr(pos, static_cast<size_t>(len)));
    pos += static_cast<size_t>(len);
  }
  return out;
}

size_t utf8_length(std::string_view text) {
  size_t n = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

namespace utf8_detail {

bool icu_whitespace(char32_t cp) { return u_isUWhiteSpace(static_cast<UChar32>(cp)); }
bool icu_alphabetic(char32_t cp) { return u_isUAlphabetic(static_cast<UChar32>(cp)); }
bool icu_numeric(char32_t cp) {
  // Rust's char::is_numeric: general categories Nd, Nl, No.
  auto cat = u_charType(static_cast<UChar32>(cp));
  return cat == U_DECIMAL_DIGIT_NUMBER || cat == U_LETTER_NUMBER || cat == U_OTHER_NUMBER;
}
bool icu_uppercase(char32_t cp) { return u_isUUppercase(static_cast<UChar32>(cp)); }
bool icu_lowercase(char32_t cp) { return u_isULowercase(static_cast<UChar32>(cp)); }
bool icu_xid_start(char32_t cp) {
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_XID_START);
}
bool icu_xid_continue(char32_t cp) {
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_XID_CONTINUE);
}

}  // namespace utf8_detail

std::string to_lower_unicode(std::string_view text) {
  bool ascii = true;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) return to_lower_ascii(text);
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_to_lower(c);
  return out;
}

size_t find_ascii_nocase(std::string_view text, std::string_view needle, size_t from) {
  if (needle.empty()) return from <= text.size() ? from : std::string_view::npos;
  if (text.size() < needle.size()) return std::string_view::npos;
  const size_t last = text.size() - needle.size();  // the last offset a match may start at
  // With bit 0x20 set, both cases of a letter are one byte. The filter lets a few other bytes
  // through (`\x08` for `(`), and the full comparison turns them away.
  const char folded_first = static_cast<char>(needle.front() | 0x20);
  auto matches_at = [&](size_t at) {
    return equals_ascii_nocase(text.substr(at, needle.size()), needle);
  };
  size_t at = from;
#ifdef __SSE2__
  const __m128i first = _mm_set1_epi8(folded_first);
  const __m128i case_bit = _mm_set1_epi8(0x20);
  for (; at <= last && at + 16 <= text.size(); at += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(chunk, case_bit), first)));
    for (; mask != 0; mask &= mask - 1) {
      const size_t candidate = at + static_cast<size_t>(std::countr_zero(mask));
      if (candidate > last) return std::string_view::npos;
      if (matches_at(candidate)) return candidate;
    }
  }
#endif
  for (; at <= last; ++at) {
    if ((text[at] | 0x20) == folded_first && matches_at(at)) return at;
  }
  return std::string_view::npos;
}

namespace {

// White_Space among ASCII: tab, line feed, vertical tab, form feed, carriage return, space.
bool is_ascii_white_space(unsigned char b) {
  return b == ' ' || (b >= 0x09 && b <= 0x0D);
}

}  // namespace

// ASCII is judged without ICU; most text trimmed here is ASCII.
std::string_view trim_start_unicode(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      if (!is_ascii_white_space(b)) break;
      ++pos;
      continue;
    }
    size_t next = pos;
    char32_t cp = decode_utf8(text, next);
    if (!is_unicode_whitespace(cp)) break;
    pos = next;
  }
  return text.substr(pos);
}

std::string_view trim_end_unicode(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    const auto b = static_cast<unsigned char>(text[end - 1]);
    if (b < 0x80) {
      if (!is_ascii_white_space(b)) break;
      --end;
      continue;
    }
    // Back up to the lead byte of the last character; a sequence that does not decode to
    // exactly these bytes is not white space.
    size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    size_t next = start;
    char32_t cp = decode_utf8(text, next);
    if (next != end || !is_unicode_whitespace(cp)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_unicode(std::string_view text) {
  return trim_end_unicode(trim_start_unicode(text));
}

}  // namespace tw
