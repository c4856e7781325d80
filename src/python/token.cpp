#include "python/token.hpp"

namespace tw::py {

std::string_view token_kind_name(TokenKind kind) {
  switch (kind) {
#define TOKEN(name)     \
  case TokenKind::name: \
    return #name;
#include "python/token.def"
  }
  return "Unknown";
}

}  // namespace tw::py
