#include "python/token.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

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

namespace detail {

namespace {

// Only tokens of 16 MiB or more come here, so the table stays tiny however long the run; it
// is shared by every thread, and entries are never taken back (a token may be copied anywhere).
struct LongTokens {
  std::mutex mutex;
  std::vector<uint32_t> ends;
};
LongTokens& long_tokens() {
  static LongTokens table;
  return table;
}

}  // namespace

uint32_t long_token_entry(uint32_t end) {
  LongTokens& table = long_tokens();
  std::lock_guard lock(table.mutex);
  // 2^24 entries stand for at least 256 TiB of source text read by one process.
  if (table.ends.size() >= (size_t{1} << 24)) {
    std::fputs("tarnwick: internal error: too many tokens of 16 MiB or more\n", stderr);
    std::abort();
  }
  table.ends.push_back(end);
  return static_cast<uint32_t>(table.ends.size() - 1);
}

uint32_t long_token_end(uint32_t entry) {
  LongTokens& table = long_tokens();
  std::lock_guard lock(table.mutex);
  return table.ends[entry];
}

}  // namespace detail

}  // namespace tw::py
