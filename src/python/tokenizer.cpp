#include "python/tokenizer.hpp"

#include <unicode/uchar.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/utf8.hpp"
#include "python/codecs.hpp"
#include "python/literals.hpp"

namespace tw::py {
namespace {

// CPython's limits, kept so that a file is rejected exactly where Python rejects it.
constexpr int kTabSize = 8;
constexpr int kMaxIndent = 100;        // indentation stack, the module level included
constexpr int kMaxBracketDepth = 200;  // open brackets of all kinds
constexpr int kMaxExprNesting = 3;     // replacement fields nested in format specs
constexpr size_t kMaxStringNesting = 150;
constexpr size_t kMaxIntDigits = 4300;

// Byte classes for the dispatch of the main loop. Everything at or above 0x80 starts or
// continues an identifier and is checked against XID_Start / XID_Continue.
enum CharClass : uint8_t {
  kOther,
  kSpace,       // ' ', '\t', '\f'
  kIdentStart,  // ASCII letters and '_'
  kDigit,
  kNonAscii,
  kLineBreak,  // '\n', '\r'
  kQuote,
  kHash,
  kBackslash,
  kDot,
  kOperator,  // punctuation that forms tokens
};

constexpr std::array<CharClass, 256> make_char_classes() {
  std::array<CharClass, 256> t{};
  t[' '] = t['\t'] = t['\f'] = kSpace;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kIdentStart;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kIdentStart;
  t['_'] = kIdentStart;
  for (int c = '0'; c <= '9'; ++c) t[c] = kDigit;
  for (int c = 0x80; c < 0x100; ++c) t[c] = kNonAscii;
  t['\n'] = t['\r'] = kLineBreak;
  t['\''] = t['"'] = kQuote;
  t['#'] = kHash;
  t['\\'] = kBackslash;
  t['.'] = kDot;
  for (char c : std::string_view("()[]{}:,;!=<>+-*/%&|^~@"))
    t[static_cast<unsigned char>(c)] = kOperator;
  return t;
}
constexpr auto kCharClass = make_char_classes();

constexpr std::array<bool, 256> make_ident_chars() {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) {
    t[c] = kCharClass[c] == kIdentStart || kCharClass[c] == kDigit || kCharClass[c] == kNonAscii;
  }
  return t;
}
constexpr auto kIdentChar = make_ident_chars();

// Bytes that interrupt the scan of a plain string body.
constexpr std::array<bool, 256> make_string_stops() {
  std::array<bool, 256> t{};
  t['\''] = t['"'] = t['\\'] = t['\n'] = t['\r'] = t[0] = true;
  return t;
}
constexpr auto kStringStop = make_string_stops();

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr std::array<bool, 256> make_ascii_ident_chars() {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x80; ++c) t[c] = kIdentChar[c];
  return t;
}
constexpr auto kAsciiIdentChar = make_ascii_ident_chars();

bool is_ascii_ident_char(char c) {
  return kAsciiIdentChar[static_cast<unsigned char>(c)];
}

struct Keyword {
  std::string_view text;
  TokenKind kind;
};

constexpr Keyword kKeywords[] = {
#define KEYWORD(name, text) {text, TokenKind::name},
#include "python/token.def"
};

// The soft keywords come out as Name; the parser re-labels those that act as keywords.
constexpr bool is_soft_keyword(TokenKind kind) {
  return kind == TokenKind::Match || kind == TokenKind::Case || kind == TokenKind::Type;
}

// Keywords by a hash of first byte, last byte and length, which is collision-free for them.
constexpr size_t keyword_hash(char first, char last, size_t len) {
  return (static_cast<unsigned char>(first) + static_cast<unsigned char>(last) * 11u + len) & 127u;
}

struct KeywordTable {
  std::array<Keyword, 128> slots{};
  bool collision = false;
};

constexpr KeywordTable make_keyword_table() {
  KeywordTable t;
  for (const Keyword& k : kKeywords) {
    if (is_soft_keyword(k.kind)) continue;
    Keyword& slot = t.slots[keyword_hash(k.text.front(), k.text.back(), k.text.size())];
    if (!slot.text.empty()) t.collision = true;
    slot = k;
  }
  return t;
}
constexpr KeywordTable kKeywordTable = make_keyword_table();
static_assert(!kKeywordTable.collision, "the keyword hash must tell every keyword apart");

TokenKind keyword_or_name(const char* p, size_t len) {
  if (len < 2 || len > 8) return TokenKind::Name;
  const Keyword& k = kKeywordTable.slots[keyword_hash(p[0], p[len - 1], len)];
  if (k.text.size() == len && std::memcmp(k.text.data(), p, len) == 0) return k.kind;
  return TokenKind::Name;
}

// Python's str.isprintable() for one character, which decides the wording of an error.
bool is_printable(char32_t cp) {
  if (cp == ' ') return true;
  switch (u_charType(static_cast<UChar32>(cp))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

std::string invalid_character_message(char32_t cp) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
  if (!is_printable(cp)) return std::string("invalid non-printable character ") + hex;
  std::string text;
  append_utf8(text, cp);
  return "invalid character '" + text + "' (" + hex + ")";
}

// Length of a well-formed UTF-8 sequence at `pos`, or 0.
size_t utf8_sequence_length(std::string_view s, size_t pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  size_t len = b0 >= 0xC2 && b0 <= 0xDF   ? 2
               : b0 >= 0xE0 && b0 <= 0xEF ? 3
               : b0 >= 0xF0 && b0 <= 0xF4 ? 4
                                          : 0;
  if (len == 0 || pos + len > s.size()) return 0;
  const auto b1 = static_cast<unsigned char>(s[pos + 1]);
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 == 0xE0) lo = 0xA0;
  if (b0 == 0xED) hi = 0x9F;
  if (b0 == 0xF0) lo = 0x90;
  if (b0 == 0xF4) hi = 0x8F;
  if (b1 < lo || b1 > hi) return 0;
  for (size_t i = 2; i < len; ++i) {
    if ((static_cast<unsigned char>(s[pos + i]) & 0xC0) != 0x80) return 0;
  }
  return len;
}

// Offset of the first NUL byte or ill-formed UTF-8 sequence, or npos.
size_t find_invalid_byte(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    i += ascii_prefix_length(s.substr(i), /*stop_at_nul=*/true);
    if (i >= n) break;
    if (s[i] == '\0') return i;
    const size_t len = utf8_sequence_length(s, i);
    if (len == 0) return i;
    i += len;
  }
  return std::string_view::npos;
}

// One open f-string or t-string: CPython's tokenizer mode, which flips between scanning
// literal text and scanning the expressions of replacement fields.
struct StringMode {
  uint32_t start;     // the prefix
  uint32_t open_end;  // after the opening quotes
  char quote;
  uint8_t quote_size;  // 1 or 3
  bool raw;
  bool templated;
  bool in_literal;      // scanning literal text (or a format spec), not an expression
  bool in_format_spec;  // the literal text is a format spec
  int bracket_depth;    // brackets open inside this string, replacement-field braces included
  int field_depth;      // bracket depth at which the innermost replacement field opened; -1
};

// The buffer kept from one file to the next: the text followed by NUL padding, so that the lexer
// may look a few bytes ahead without bounds checks.
struct Scratch {
  std::string text;
};
constexpr size_t kPadding = 16;

class Lexer {
 public:
  Lexer(std::string_view source, Scratch& scratch)
      : n_(static_cast<uint32_t>(source.size())) {
    scratch.text.assign(source.data(), source.size());
    scratch.text.append(kPadding, '\0');
    s_ = scratch.text.data();
    // Real code averages about six bytes per token. The tokens are written straight into the
    // vector the caller keeps, so there is no copy; pages of capacity never written stay untouched.
    tokens_.reserve(source.size() / 4 + 16);
  }

  Expected<std::vector<Token>, PythonError> run() {
    if (n_ >= 3 && std::memcmp(s_, "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
    indent_cols_[0] = 0;
    alt_cols_[0] = 0;
    while (!done_) {
      const bool ok =
          !modes_.empty() && modes_.back().in_literal ? lex_string_part() : lex_normal();
      if (!ok) return std::move(error_);
    }
    return std::move(tokens_);
  }

 private:
  // The byte at `i`: NUL from the end of the text on (the text itself holds no NUL bytes: they
  // are rejected first), so every scan stops there.
  char at(uint32_t i) const { return s_[i]; }

  // Length of the line break at `i` ("\r\n" is one), or 0.
  uint32_t line_break_length(uint32_t i) const {
    const char c = at(i);
    if (c == '\n') return 1;
    if (c != '\r') return 0;
    return at(i + 1) == '\n' ? 2 : 1;
  }

  // 1-based line of `offset`; the end of the text counts as its last line, as Python reports
  // a literal left open there.
  uint32_t line_of(uint32_t offset) const {
    if (offset >= n_ && n_ > 0) offset = n_ - 1;
    uint32_t line = 1;
    for (uint32_t i = 0; i < offset && i < n_; ++i) {
      if (s_[i] == '\n' || (s_[i] == '\r' && at(i + 1) != '\n')) ++line;
    }
    return line;
  }

  [[gnu::always_inline]] void emit(TokenKind kind, uint32_t start, uint32_t end) {
    tokens_.push_back(Token{kind, start, end});
  }

  bool fail(std::string message, uint32_t start, uint32_t end) {
    error_ = PythonError{std::move(message), start, end};
    return false;
  }

  char string_letter() const { return !modes_.empty() && modes_.back().templated ? 't' : 'f'; }
  std::string string_kind_prefix() const { return std::string(1, string_letter()) + "-string: "; }

  // -- layout ----------------------------------------------------------------------------

  // At the start of a physical line: notes whether the line is blank (white space and perhaps
  // a comment) and, outside brackets, measures the indentation and emits the Indent or Dedents
  // it implies. Tabs go to the next multiple of 8; the alternate measure counts a tab as one
  // column, and the two must agree on every comparison.
  bool start_line() {
    const uint32_t line_start = pos_;
    int col = 0;
    int alt_col = 0;
    int continuation_col = 0;
    for (;;) {
      const char c = at(pos_);
      if (c == ' ') {
        ++col;
        ++alt_col;
      } else if (c == '\t') {
        col = (col / kTabSize + 1) * kTabSize;
        ++alt_col;
      } else if (c == '\f') {
        col = alt_col = 0;
      } else if (c == '\\') {
        // The first continued line fixes the indentation of what follows.
        continuation_col = continuation_col != 0 ? continuation_col : col;
        if (!skip_continuation()) return false;
        continue;
      } else {
        break;
      }
      ++pos_;
    }
    const char c = at(pos_);
    blank_line_ = c == '#' || c == '\n' || c == '\r' || pos_ >= n_;
    if (blank_line_ || level_ > 0) return true;
    if (continuation_col != 0) col = alt_col = continuation_col;
    if (col == indent_cols_[indent_]) {
      if (alt_col != alt_cols_[indent_]) return fail_tabs(line_start);
      return true;
    }
    if (col > indent_cols_[indent_]) {
      if (indent_ + 1 >= kMaxIndent) {
        return fail("too many levels of indentation", line_start, pos_);
      }
      if (alt_col <= alt_cols_[indent_]) return fail_tabs(line_start);
      ++indent_;
      indent_cols_[indent_] = col;
      alt_cols_[indent_] = alt_col;
      emit(TokenKind::Indent, line_start, pos_);
      return true;
    }
    while (indent_ > 0 && col < indent_cols_[indent_]) {
      --indent_;
      emit(TokenKind::Dedent, pos_, pos_);
    }
    if (col != indent_cols_[indent_]) {
      return fail("unindent does not match any outer indentation level", line_start, pos_);
    }
    if (alt_col != alt_cols_[indent_]) return fail_tabs(line_start);
    return true;
  }

  bool fail_tabs(uint32_t line_start) {
    return fail("inconsistent use of tabs and spaces in indentation", line_start, pos_);
  }

  // At a backslash outside any literal: it must end the line, and more text must follow.
  bool skip_continuation() {
    const uint32_t backslash = pos_;
    const uint32_t br = line_break_length(pos_ + 1);
    if (br == 0 && backslash + 1 >= n_) {
      return fail("unexpected EOF while parsing", backslash, n_);
    }
    if (br == 0) {
      return fail("unexpected character after line continuation character", backslash,
                  backslash + 1);
    }
    pos_ += 1 + br;
    if (pos_ >= n_) return fail("unexpected EOF while parsing", backslash, pos_);
    return true;
  }

  // The end of the text outside any literal: close the last logical line and every block.
  bool finish() {
    if (level_ > 0) {
      const uint32_t open = paren_pos_[level_ - 1];
      return fail(std::string("'") + paren_[level_ - 1] + "' was never closed", open, open + 1);
    }
    if (!blank_line_) emit(TokenKind::Newline, n_, n_);
    for (; indent_ > 0; --indent_) emit(TokenKind::Dedent, n_, n_);
    emit(TokenKind::EndOfFile, n_, n_);
    done_ = true;
    return true;
  }

  // -- normal mode ---------------------------------------------------------------------

  // Lexes the next token outside literal text (possibly preceded by layout tokens).
  bool lex_normal() {
    if (at_bol_) {
      at_bol_ = false;
      if (!start_line()) return false;
    }
    for (;;) {
      while (kCharClass[static_cast<unsigned char>(at(pos_))] == kSpace) ++pos_;
      const uint32_t start = pos_;
      const char c = at(pos_);
      switch (kCharClass[static_cast<unsigned char>(c)]) {
        case kIdentStart:
        case kNonAscii:
          return lex_name_or_prefixed_string(start);
        case kOperator:
          return lex_operator(start, c);
        case kDigit:
          return lex_number(start);
        case kLineBreak: {
          pos_ += line_break_length(pos_);
          at_bol_ = true;
          emit(blank_line_ || level_ > 0 ? TokenKind::NonLogicalNewline : TokenKind::Newline, start,
               pos_);
          return true;
        }
        case kQuote:
          return lex_string(start, start, false, false);
        case kHash: {
          const void* nl = std::memchr(s_ + pos_, '\n', n_ - pos_);
          uint32_t end = nl ? static_cast<uint32_t>(static_cast<const char*>(nl) - s_) : n_;
          // A lone "\r" also ends the comment.
          const void* cr = std::memchr(s_ + pos_, '\r', end - pos_);
          if (cr != nullptr) end = static_cast<uint32_t>(static_cast<const char*>(cr) - s_);
          pos_ = end;
          emit(TokenKind::Comment, start, end);
          return true;
        }
        case kDot:
          if (is_digit(at(pos_ + 1))) return lex_number(start);
          if (at(pos_ + 1) == '.' && at(pos_ + 2) == '.') {
            pos_ += 3;
            emit(TokenKind::Ellipsis, start, pos_);
            return true;
          }
          ++pos_;
          emit(TokenKind::Dot, start, pos_);
          return true;
        case kBackslash:
          if (!skip_continuation()) return false;
          continue;
        case kSpace:
        case kOther:
          break;
      }
      if (pos_ >= n_) return finish();
      const auto byte = static_cast<unsigned char>(c);
      return fail(invalid_character_message(byte), start, start + 1);
    }
  }

  // An identifier, a keyword, or a literal with a prefix (b"", rb"", f"", t"", ...).
  bool lex_name_or_prefixed_string(uint32_t start) {
    bool saw_b = false, saw_r = false, saw_u = false, saw_f = false, saw_t = false;
    for (uint32_t p = start;; ++p) {
      bool* flag = nullptr;
      switch (at(p)) {
        case 'b':
        case 'B':
          flag = &saw_b;
          break;
        case 'r':
        case 'R':
          flag = &saw_r;
          break;
        case 'u':
        case 'U':
          flag = &saw_u;
          break;
        case 'f':
        case 'F':
          flag = &saw_f;
          break;
        case 't':
        case 'T':
          flag = &saw_t;
          break;
        default:
          break;
      }
      if (flag == nullptr || *flag) break;
      *flag = true;
      const char next = at(p + 1);
      if (next != '"' && next != '\'') continue;
      if (const char* clash = incompatible_prefixes(saw_b, saw_r, saw_u, saw_f, saw_t)) {
        return fail(clash, start, p + 1);
      }
      if (saw_f || saw_t) return lex_formatted_start(start, p + 1, saw_t, saw_r);
      return lex_string(start, p + 1, saw_b, saw_r);
    }
    return lex_name(start);
  }

  static const char* incompatible_prefixes(bool b, bool r, bool u, bool f, bool t) {
    if (u && b) return "'u' and 'b' prefixes are incompatible";
    if (u && r) return "'u' and 'r' prefixes are incompatible";
    if (u && f) return "'u' and 'f' prefixes are incompatible";
    if (u && t) return "'u' and 't' prefixes are incompatible";
    if (b && f) return "'b' and 'f' prefixes are incompatible";
    if (b && t) return "'b' and 't' prefixes are incompatible";
    if (f && t) return "'f' and 't' prefixes are incompatible";
    return nullptr;
  }

  bool lex_name(uint32_t start) {
    uint32_t p = start;
    while (is_ascii_ident_char(s_[p])) ++p;
    if (static_cast<unsigned char>(s_[p]) >= 0x80) {
      while (kIdentChar[static_cast<unsigned char>(s_[p])]) ++p;
      if (!verify_identifier(start, p)) return false;
    }
    pos_ = p;
    emit(keyword_or_name(s_ + start, p - start), start, p);
    return true;
  }

  // PEP 3131: XID_Start (or '_') first, XID_Continue after.
  bool verify_identifier(uint32_t start, uint32_t end) {
    const std::string_view text(s_, n_);
    size_t p = start;
    while (p < end) {
      const size_t at_char = p;
      const char32_t cp = decode_utf8(text, p);
      const bool ok = at_char == start ? (cp == '_' || is_xid_start(cp)) : is_xid_continue(cp);
      if (!ok) {
        return fail(invalid_character_message(cp), static_cast<uint32_t>(at_char),
                    static_cast<uint32_t>(p));
      }
    }
    return true;
  }

  // A plain or bytes literal; `quote_pos` is its first quote.
  bool lex_string(uint32_t start, uint32_t quote_pos, bool bytes, bool raw) {
    const char quote = at(quote_pos);
    uint32_t p = quote_pos + 1;
    uint32_t quote_size = 1;
    if (at(p) == quote) {
      if (at(p + 1) != quote) {
        pos_ = p + 1;
        emit(TokenKind::String, start, pos_);
        return true;
      }
      quote_size = 3;
      p += 2;
    }
    const uint32_t body_start = p;
    uint32_t end_quotes = 0;
    bool backslash = false;
    bool escaped_quote = false;
    while (end_quotes != quote_size) {
      const uint32_t run_start = p;
      while (!kStringStop[static_cast<unsigned char>(s_[p])]) ++p;
      if (p != run_start) end_quotes = 0;
      if (p >= n_)
        return fail_unterminated_string(start, body_start, p, quote, quote_size, escaped_quote);
      const char c = s_[p];
      if (c == quote) {
        ++end_quotes;
        ++p;
        continue;
      }
      end_quotes = 0;
      if (c == '\\') {
        backslash = true;
        ++p;
        if (p < n_) {
          escaped_quote |= s_[p] == quote;
          p += std::max<uint32_t>(1, line_break_length(p));
        }
        continue;
      }
      if ((c == '\n' || c == '\r') && quote_size == 1) {
        return fail_unterminated_string(start, body_start, p, quote, quote_size, escaped_quote);
      }
      ++p;
    }
    pos_ = p;
    emit(TokenKind::String, start, p);
    const std::string_view body(s_ + body_start, p - quote_size - body_start);
    if (bytes) {
      if (auto issue = check_bytes_ascii(body)) return fail_literal(*issue, body_start);
    }
    if (backslash && !raw) {
      if (auto issue = check_escapes(body, bytes)) return fail_literal(*issue, body_start);
    }
    return true;
  }

  bool fail_literal(const LiteralIssue& issue, uint32_t body_start) {
    return fail(issue.message, body_start + issue.start, body_start + issue.end);
  }

  bool fail_unterminated_string(uint32_t start, uint32_t body_start, uint32_t detected_at,
                                char quote, uint32_t quote_size, bool escaped_quote) {
    // Inside a replacement field, a quote like the enclosing f-string's own is more likely
    // its end than a new literal: the field was never closed.
    if (!modes_.empty() && modes_.back().quote == quote && modes_.back().quote_size == quote_size) {
      return fail(string_kind_prefix() + "expecting '}'", start, body_start);
    }
    const std::string line = std::to_string(line_of(detected_at));
    if (quote_size == 3) {
      return fail("unterminated triple-quoted string literal (detected at line " + line + ")",
                  start, body_start);
    }
    std::string message = "unterminated string literal (detected at line " + line + ")";
    if (escaped_quote) message += "; perhaps you escaped the end quote?";
    return fail(std::move(message), start, body_start);
  }

  // The opening of an f-string or t-string; `quote_pos` is its first quote.
  bool lex_formatted_start(uint32_t start, uint32_t quote_pos, bool templated, bool raw) {
    const char quote = at(quote_pos);
    uint32_t p = quote_pos + 1;
    uint8_t quote_size = 1;
    if (at(p) == quote && at(p + 1) == quote) {
      quote_size = 3;
      p += 2;
    }
    if (modes_.size() + 1 >= kMaxStringNesting) {
      return fail("too many nested f-strings or t-strings", start, p);
    }
    pos_ = p;
    emit(templated ? TokenKind::TStringStart : TokenKind::FStringStart, start, p);
    modes_.push_back(StringMode{start, p, quote, quote_size, raw, templated, true, false, 0, -1});
    return true;
  }

  bool lex_operator(uint32_t start, char c) {
    const char c1 = at(start + 1);
    const char c2 = at(start + 2);
    if (c == ':' && !modes_.empty()) {
      StringMode& m = modes_.back();
      // A colon at the top level of a replacement field starts its format spec.
      if (m.field_depth >= 0 && m.bracket_depth - 1 == m.field_depth) {
        m.in_literal = true;
        m.in_format_spec = true;
        return op(TokenKind::Colon, start, 1);
      }
    }
    switch (c) {
      case '(':
      case '[':
      case '{':
        return open_bracket(start, c);
      case ')':
      case ']':
      case '}':
        return close_bracket(start, c);
      case ':':
        return c1 == '=' ? op(TokenKind::ColonEqual, start, 2) : op(TokenKind::Colon, start, 1);
      case ',':
        return op(TokenKind::Comma, start, 1);
      case ';':
        return op(TokenKind::Semi, start, 1);
      case '~':
        return op(TokenKind::Tilde, start, 1);
      case '!':
        return c1 == '=' ? op(TokenKind::NotEqual, start, 2) : op(TokenKind::Exclamation, start, 1);
      case '=':
        return c1 == '=' ? op(TokenKind::EqEqual, start, 2) : op(TokenKind::Equal, start, 1);
      case '<':
        if (c1 == '<') {
          return c2 == '=' ? op(TokenKind::LeftShiftEqual, start, 3)
                           : op(TokenKind::LeftShift, start, 2);
        }
        return c1 == '=' ? op(TokenKind::LessEqual, start, 2) : op(TokenKind::Less, start, 1);
      case '>':
        if (c1 == '>') {
          return c2 == '=' ? op(TokenKind::RightShiftEqual, start, 3)
                           : op(TokenKind::RightShift, start, 2);
        }
        return c1 == '=' ? op(TokenKind::GreaterEqual, start, 2) : op(TokenKind::Greater, start, 1);
      case '+':
        return c1 == '=' ? op(TokenKind::PlusEqual, start, 2) : op(TokenKind::Plus, start, 1);
      case '-':
        if (c1 == '>') return op(TokenKind::Rarrow, start, 2);
        return c1 == '=' ? op(TokenKind::MinusEqual, start, 2) : op(TokenKind::Minus, start, 1);
      case '*':
        if (c1 == '*') {
          return c2 == '=' ? op(TokenKind::DoubleStarEqual, start, 3)
                           : op(TokenKind::DoubleStar, start, 2);
        }
        return c1 == '=' ? op(TokenKind::StarEqual, start, 2) : op(TokenKind::Star, start, 1);
      case '/':
        if (c1 == '/') {
          return c2 == '=' ? op(TokenKind::DoubleSlashEqual, start, 3)
                           : op(TokenKind::DoubleSlash, start, 2);
        }
        return c1 == '=' ? op(TokenKind::SlashEqual, start, 2) : op(TokenKind::Slash, start, 1);
      case '%':
        return c1 == '=' ? op(TokenKind::PercentEqual, start, 2) : op(TokenKind::Percent, start, 1);
      case '&':
        return c1 == '=' ? op(TokenKind::AmperEqual, start, 2) : op(TokenKind::Amper, start, 1);
      case '|':
        return c1 == '=' ? op(TokenKind::VbarEqual, start, 2) : op(TokenKind::Vbar, start, 1);
      case '^':
        return c1 == '=' ? op(TokenKind::CircumflexEqual, start, 2)
                         : op(TokenKind::CircumFlex, start, 1);
      case '@':
        return c1 == '=' ? op(TokenKind::AtEqual, start, 2) : op(TokenKind::At, start, 1);
      default:
        return fail(invalid_character_message(static_cast<unsigned char>(c)), start, start + 1);
    }
  }

  bool op(TokenKind kind, uint32_t start, uint32_t len) {
    pos_ = start + len;
    emit(kind, start, pos_);
    return true;
  }

  bool open_bracket(uint32_t start, char c) {
    if (level_ >= kMaxBracketDepth) return fail("too many nested parentheses", start, start + 1);
    paren_[level_] = c;
    paren_pos_[level_] = start;
    ++level_;
    if (!modes_.empty()) ++modes_.back().bracket_depth;
    const TokenKind kind = c == '('   ? TokenKind::Lpar
                           : c == '[' ? TokenKind::Lsqb
                                      : TokenKind::Lbrace;
    return op(kind, start, 1);
  }

  bool close_bracket(uint32_t start, char c) {
    StringMode* m = modes_.empty() ? nullptr : &modes_.back();
    if (m != nullptr && m->bracket_depth == 0 && c == '}') {
      return fail(string_kind_prefix() + "single '}' is not allowed", start, start + 1);
    }
    if (level_ == 0) return fail(std::string("unmatched '") + c + "'", start, start + 1);
    --level_;
    const char opening = paren_[level_];
    const bool matches = (opening == '(' && c == ')') || (opening == '[' && c == ']') ||
                         (opening == '{' && c == '}');
    if (!matches) {
      if (m != nullptr && opening == '{' && m->bracket_depth - 1 == m->field_depth) {
        return fail(string_kind_prefix() + "unmatched '" + c + "'", start, start + 1);
      }
      std::string message = std::string("closing parenthesis '") + c +
                            "' does not match opening parenthesis '" + opening + "'";
      const uint32_t open_line = line_of(paren_pos_[level_]);
      if (open_line != line_of(start)) message += " on line " + std::to_string(open_line);
      return fail(std::move(message), start, start + 1);
    }
    if (m != nullptr) {
      --m->bracket_depth;
      if (m->bracket_depth < 0) {
        return fail(string_kind_prefix() + "unmatched '" + c + "'", start, start + 1);
      }
      if (c == '}' && m->bracket_depth == m->field_depth) {
        // The replacement field is closed: back to literal text.
        --m->field_depth;
        m->in_literal = true;
        m->in_format_spec = false;
      }
    }
    const TokenKind kind = c == ')'   ? TokenKind::Rpar
                           : c == ']' ? TokenKind::Rsqb
                                      : TokenKind::Rbrace;
    return op(kind, start, 1);
  }

  // -- numbers ---------------------------------------------------------------------------

  // Digits with single underscores between them, from `p`; returns the end, or fails.
  bool decimal_tail(uint32_t& p, uint32_t start) {
    for (;;) {
      while (is_digit(at(p))) ++p;
      if (at(p) != '_') return true;
      ++p;
      if (!is_digit(at(p))) return fail("invalid decimal literal", start, p);
    }
  }

  // What may follow a number: not a letter, digit or '_' -- except a keyword that can follow a
  // number in valid code ("1if x else 2"), which Python still accepts with a warning.
  bool verify_end_of_number(uint32_t start, uint32_t p, const char* kind) {
    const char c = at(p);
    auto followed_by = [&](std::string_view rest) {
      for (size_t i = 0; i < rest.size(); ++i) {
        if (at(p + 1 + static_cast<uint32_t>(i)) != rest[i]) return false;
      }
      const char after = at(p + 1 + static_cast<uint32_t>(rest.size()));
      return !kIdentChar[static_cast<unsigned char>(after)];
    };
    bool keyword = false;
    switch (c) {
      case 'a':
        keyword = followed_by("nd");
        break;
      case 'e':
        keyword = followed_by("lse");
        break;
      case 'f':
        keyword = followed_by("or");
        break;
      case 'i':
        keyword = at(p + 1) == 'f' || at(p + 1) == 'n' || at(p + 1) == 's';
        break;
      case 'o':
        keyword = followed_by("r");
        break;
      case 'n':
        keyword = followed_by("ot");
        break;
      default:
        break;
    }
    if (!keyword && is_ascii_ident_char(c)) {
      return fail(std::string("invalid ") + kind + " literal", start, p + 1);
    }
    return true;
  }

  // A number starting at `start` (a digit, or '.' before a digit).
  bool lex_number(uint32_t start) {
    uint32_t p = start;
    TokenKind kind = TokenKind::Int;
    bool leading_zero_error = false;
    if (at(p) == '.') {
      ++p;
      return lex_fraction(start, p);
    }
    if (at(p) == '0') {
      const char c = at(p + 1);
      if (c == 'x' || c == 'X') return lex_radix(start, p + 2, 16, "hexadecimal");
      if (c == 'o' || c == 'O') return lex_radix(start, p + 2, 8, "octal");
      if (c == 'b' || c == 'B') return lex_radix(start, p + 2, 2, "binary");
      // Zeros, then perhaps other digits: only valid as a float or imaginary number.
      ++p;
      for (;;) {
        if (at(p) == '_') {
          ++p;
          if (!is_digit(at(p))) return fail("invalid decimal literal", start, p);
        }
        if (at(p) != '0') break;
        ++p;
      }
      const uint32_t zeros_end = p;
      if (is_digit(at(p))) {
        leading_zero_error = true;
        if (!decimal_tail(p, start)) return false;
      }
      const char next = at(p);
      if (next == '.') return lex_fraction(start, p + 1);
      if (next == 'e' || next == 'E') return lex_exponent(start, p);
      if (next == 'j' || next == 'J') return lex_imaginary(start, p);
      if (leading_zero_error) {
        return fail(
            "leading zeros in decimal integer literals are not permitted; use an 0o prefix for "
            "octal integers",
            start, zeros_end);
      }
      if (!verify_end_of_number(start, p, "decimal")) return false;
      return number(kind, start, p);
    }
    if (!decimal_tail(p, start)) return false;
    const char next = at(p);
    if (next == '.') return lex_fraction(start, p + 1);
    if (next == 'e' || next == 'E') return lex_exponent(start, p);
    if (next == 'j' || next == 'J') return lex_imaginary(start, p);
    if (!verify_end_of_number(start, p, "decimal")) return false;
    if (!check_int_digits(start, p)) return false;
    return number(kind, start, p);
  }

  // After the '.' of a float, at `p`.
  bool lex_fraction(uint32_t start, uint32_t p) {
    if (is_digit(at(p)) && !decimal_tail(p, start)) return false;
    const char next = at(p);
    if (next == 'e' || next == 'E') return lex_exponent(start, p);
    if (next == 'j' || next == 'J') return lex_imaginary(start, p);
    if (!verify_end_of_number(start, p, "decimal")) return false;
    return number(TokenKind::Float, start, p);
  }

  // At the 'e' of an exponent.
  bool lex_exponent(uint32_t start, uint32_t e) {
    uint32_t p = e + 1;
    const char c = at(p);
    if (c == '+' || c == '-') {
      ++p;
      if (!is_digit(at(p))) return fail("invalid decimal literal", start, p);
    } else if (!is_digit(c)) {
      // "1else": the number ends before the 'e'.
      if (!verify_end_of_number(start, e, "decimal")) return false;
      const bool is_float = std::memchr(s_ + start, '.', e - start) != nullptr;
      if (!is_float && !check_int_digits(start, e)) return false;
      return number(is_float ? TokenKind::Float : TokenKind::Int, start, e);
    }
    if (!decimal_tail(p, start)) return false;
    if (at(p) == 'j' || at(p) == 'J') return lex_imaginary(start, p);
    if (!verify_end_of_number(start, p, "decimal")) return false;
    return number(TokenKind::Float, start, p);
  }

  // At the 'j' of an imaginary number.
  bool lex_imaginary(uint32_t start, uint32_t j) {
    if (!verify_end_of_number(start, j + 1, "imaginary")) return false;
    return number(TokenKind::Complex, start, j + 1);
  }

  // Hexadecimal, octal or binary digits after the prefix, at `p`.
  bool lex_radix(uint32_t start, uint32_t p, int radix, const char* kind) {
    auto is_radix_digit = [radix](char c) {
      if (radix == 16) return is_hex_digit(c);
      return c >= '0' && c < static_cast<char>('0' + radix);
    };
    auto bad_digit = [&](uint32_t at_pos) {
      return fail(std::string("invalid digit '") + at(at_pos) + "' in " + kind + " literal", start,
                  at_pos + 1);
    };
    do {
      if (at(p) == '_') ++p;
      if (!is_radix_digit(at(p))) {
        if (radix != 16 && is_digit(at(p))) return bad_digit(p);
        return fail(std::string("invalid ") + kind + " literal", start, p);
      }
      while (is_radix_digit(at(p))) ++p;
    } while (at(p) == '_');
    if (radix != 16 && is_digit(at(p))) return bad_digit(p);
    if (!verify_end_of_number(start, p, kind)) return false;
    return number(TokenKind::Int, start, p);
  }

  // Python refuses to convert decimal integers of more than 4300 digits.
  bool check_int_digits(uint32_t start, uint32_t end) {
    if (end - start <= kMaxIntDigits) return true;
    size_t digits = 0;
    uint32_t i = start;
    while (i < end && (s_[i] == '0' || s_[i] == '_')) ++i;
    for (; i < end; ++i) digits += is_digit(s_[i]);
    if (digits <= kMaxIntDigits) return true;
    return fail("Exceeds the limit (4300 digits) for integer string conversion: value has " +
                    std::to_string(digits) +
                    " digits; use sys.set_int_max_str_digits() to increase the limit - Consider "
                    "hexadecimal for huge integer literals to avoid decimal conversion limits.",
                start, end);
  }

  bool number(TokenKind kind, uint32_t start, uint32_t end) {
    pos_ = end;
    emit(kind, start, end);
    return true;
  }

  // -- f-strings and t-strings -----------------------------------------------------------

  // In the literal text of the innermost f-string or t-string: a piece of text, its end, or
  // the start of a replacement field (handed to the normal mode).
  bool lex_string_part() {
    StringMode& m = modes_.back();
    const uint32_t start = pos_;
    if (at(pos_) == '{' && at(pos_ + 1) != '{') return open_field();
    if (at_quotes(pos_, m)) {
      pos_ += m.quote_size;
      emit(m.templated ? TokenKind::TStringEnd : TokenKind::FStringEnd, start, pos_);
      modes_.pop_back();
      return true;
    }
    uint32_t p = pos_;
    uint32_t end_quotes = 0;
    bool named_escape = false;  // inside \N{...}, where '}' is not a field's end
    bool backslash = false;
    while (end_quotes != m.quote_size) {
      const bool in_spec = m.in_format_spec && m.field_depth >= 0;
      if (p >= n_) return fail_unterminated_formatted(m, p);
      const char c = s_[p];
      if (m.quote_size == 1 && (c == '\n' || c == '\r')) {
        if (in_spec) {
          return fail(string_kind_prefix() +
                          "newlines are not allowed in format specifiers for single quoted " +
                          string_letter() + "-strings",
                      p, p + line_break_length(p));
        }
        return fail_unterminated_formatted(m, p);
      }
      if (c == m.quote) {
        ++end_quotes;
        ++p;
        continue;
      }
      end_quotes = 0;
      if (c == '{') {
        if (at(p + 1) != '{' || in_spec) {
          if (!emit_piece(m, start, p, backslash)) return false;
          pos_ = p;
          return open_field();
        }
        p += 2;
        continue;
      }
      if (c == '}') {
        if (named_escape) {
          named_escape = false;
          ++p;
          continue;
        }
        if (at(p + 1) == '}' && !in_spec && m.bracket_depth == 0) {
          p += 2;
          continue;
        }
        // The '}' closes a replacement field (or is a stray one): the normal mode decides.
        if (!emit_piece(m, start, p, backslash)) return false;
        pos_ = p;
        m.in_literal = false;
        m.in_format_spec = false;
        return true;
      }
      if (c == '\\') {
        backslash = true;
        ++p;
        const char next = at(p);
        if (next == '{' || next == '}') continue;
        if (!m.raw && next == 'N') {
          ++p;
          if (at(p) == '{') {
            named_escape = true;
            ++p;
          }
          continue;
        }
        if (p < n_) p += std::max<uint32_t>(1, line_break_length(p));
        continue;
      }
      ++p;
    }
    p -= m.quote_size;
    if (!emit_piece(m, start, p, backslash)) return false;
    pos_ = p;
    return true;
  }

  bool at_quotes(uint32_t p, const StringMode& m) const {
    for (uint32_t i = 0; i < m.quote_size; ++i) {
      if (at(p + i) != m.quote) return false;
    }
    return true;
  }

  // At the '{' of a replacement field.
  bool open_field() {
    StringMode& m = modes_.back();
    if (++m.field_depth >= kMaxExprNesting) {
      return fail(string_kind_prefix() + "expressions nested too deeply", pos_, pos_ + 1);
    }
    m.in_literal = false;
    m.in_format_spec = false;
    return lex_normal();
  }

  bool emit_piece(const StringMode& m, uint32_t start, uint32_t end, bool backslash) {
    if (end == start) return true;
    emit(m.templated ? TokenKind::TStringMiddle : TokenKind::FStringMiddle, start, end);
    if (!backslash || m.raw) return true;
    if (auto issue = check_escapes(std::string_view(s_ + start, end - start), false)) {
      return fail_literal(*issue, start);
    }
    return true;
  }

  bool fail_unterminated_formatted(const StringMode& m, uint32_t detected_at) {
    const std::string kind = std::string(1, m.templated ? 't' : 'f') + "-string literal";
    const std::string line = " (detected at line " + std::to_string(line_of(detected_at)) + ")";
    if (m.quote_size == 3) {
      return fail("unterminated triple-quoted " + kind + line, m.start, m.open_end);
    }
    return fail("unterminated " + kind + line, m.start, m.open_end);
  }

  const char* s_ = nullptr;
  uint32_t n_;
  uint32_t pos_ = 0;
  std::vector<Token> tokens_;
  PythonError error_;
  bool done_ = false;

  bool at_bol_ = true;
  bool blank_line_ = false;  // the current line holds only white space and perhaps a comment
  int indent_ = 0;
  int indent_cols_[kMaxIndent + 1];
  int alt_cols_[kMaxIndent + 1];

  int level_ = 0;
  char paren_[kMaxBracketDepth];
  uint32_t paren_pos_[kMaxBracketDepth];

  std::vector<StringMode> modes_;
};

}  // namespace

Expected<std::vector<Token>, PythonError> tokenize(std::string_view source) {
  if (source.size() >= UINT32_MAX) {
    return PythonError{"source text larger than 4 GiB", 0, 0};
  }
  const size_t bad = find_invalid_byte(source);
  if (bad != std::string_view::npos) {
    const auto at = static_cast<uint32_t>(bad);
    if (source[bad] == '\0')
      return PythonError{"source code cannot contain null bytes", at, at + 1};
    char message[48];
    std::snprintf(message, sizeof message, "invalid UTF-8 byte 0x%02x",
                  static_cast<unsigned>(static_cast<unsigned char>(source[bad])));
    return PythonError{message, at, at + 1};
  }
  if (auto error = check_coding_declaration(source)) return std::move(*error);
  thread_local Scratch scratch;
  auto tokens = Lexer(source, scratch).run();
  // The scratch text is kept for the next file, but not at the size a huge one needed: it would
  // stay beside that file's tokens and tree while it is parsed, and to the end of the run.
  constexpr size_t kKeptText = size_t{1} << 20;
  if (scratch.text.capacity() > kKeptText) std::string().swap(scratch.text);
  return tokens;
}

}  // namespace tw::py
