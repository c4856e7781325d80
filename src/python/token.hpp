// The token stream of a Python source text. Offsets are bytes into the text as read.
#pragma once

#include <cstdint>
#include <string_view>

namespace tw::py {

enum class TokenKind : uint8_t {
#define TOKEN(name) name,
#include "python/token.def"
};

struct Token {
  TokenKind kind;
  uint32_t start;
  uint32_t end;
};
static_assert(sizeof(Token) == 12, "Token is copied in bulk; keep it small");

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
