// The token stream of a Python source text. Offsets are bytes into the text as read.
#pragma once

#include <cstdint>
#include <string_view>

namespace tw::py {

enum class TokenKind : uint8_t {
#define TOKEN(name) name,
#include "python/token.def"
};
inline constexpr int kTokenKindCount = 0
#define TOKEN(name) +1
#include "python/token.def"
    ;
static_assert(kTokenKindCount <= 0x80, "a token keeps its kind in 7 bits");

namespace detail {
// Ends of tokens too long for a token's length field, by entry (see Token).
[[gnu::cold]] uint32_t long_token_entry(uint32_t end);
[[gnu::cold]] uint32_t long_token_end(uint32_t entry);
}  // namespace detail

// One token: its kind and its byte range [start(), end()). Tokens are kept by the million, so
// one takes 8 bytes: the start, and a word holding the kind in its low 7 bits and the length in
// its high 24. A token of 16 MiB or more (a huge literal or comment) sets bit 7 and keeps its
// end in a process-wide table instead, where the high 24 bits point.
class Token {
 public:
  Token() = default;
  [[gnu::always_inline]] Token(TokenKind kind, uint32_t start, uint32_t end)
      : start_(start), bits_((end - start) << kLengthShift | static_cast<uint32_t>(kind)) {
    if (end - start >= kLongLength) [[unlikely]]
      bits_ = detail::long_token_entry(end) << kLengthShift | kLongBit | static_cast<uint32_t>(kind);
  }

  TokenKind kind() const { return static_cast<TokenKind>(bits_ & kKindMask); }
  uint32_t start() const { return start_; }
  uint32_t end() const {
    if ((bits_ & kLongBit) != 0) [[unlikely]]
      return detail::long_token_end(bits_ >> kLengthShift);
    return start_ + (bits_ >> kLengthShift);
  }
  uint32_t length() const { return end() - start_; }
  // The parser re-labels soft keywords that act as keywords.
  void set_kind(TokenKind kind) { bits_ = (bits_ & ~kKindMask) | static_cast<uint32_t>(kind); }

 private:
  static constexpr uint32_t kKindMask = 0x7F;
  static constexpr uint32_t kLongBit = 0x80;
  static constexpr uint32_t kLengthShift = 8;
  static constexpr uint32_t kLongLength = uint32_t{1} << 24;

  uint32_t start_ = 0;
  uint32_t bits_ = 0;
};
static_assert(sizeof(Token) == 8, "Token is kept by the million; keep it small");

// The kind's printed name, e.g. "Name", "FStringStart", "Def".
std::string_view token_kind_name(TokenKind kind);

// A string literal, or the start, a literal piece or the end of an f-string or t-string (the
// tokens of its replacement fields are ordinary tokens).
constexpr bool is_string_piece(TokenKind kind) {
  switch (kind) {
    case TokenKind::String:
    case TokenKind::FStringStart:
    case TokenKind::FStringMiddle:
    case TokenKind::FStringEnd:
    case TokenKind::TStringStart:
    case TokenKind::TStringMiddle:
    case TokenKind::TStringEnd:
      return true;
    default:
      return false;
  }
}

}  // namespace tw::py
