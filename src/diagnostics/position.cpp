#include "diagnostics/position.hpp"

#include <algorithm>
#include <cstring>

#include "base/line_index.hpp"
#include "base/utf8.hpp"

namespace tw {

namespace {

size_t clamp_offset(std::string_view text, uint32_t offset) {
  return std::min<size_t>(offset, text.size());
}

// Eight ASCII bytes, none a line feed: eight characters of one line. Most of a line is such
// blocks, so a column is counted eight bytes at a time.
bool is_plain_ascii_block(const char* bytes) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighBits = 0x8080808080808080ULL;
  uint64_t block;
  std::memcpy(&block, bytes, sizeof block);
  const uint64_t feeds = block ^ (kOnes * '\n');  // a zero byte where a line feed was
  const bool has_feed = ((feeds - kOnes) & ~feeds & kHighBits) != 0;
  return (block & kHighBits) == 0 && !has_feed;
}

// Counts the characters that start in [pos, limit) into `at`, leaving `pos` at the first
// character that starts at or after `limit`.
void walk(std::string_view text, size_t limit, size_t& pos, LineCol& at) {
  while (pos < limit) {
    if (limit - pos >= 8 && is_plain_ascii_block(text.data() + pos)) {
      pos += 8;
      at.column += 8;
      continue;
    }
    char32_t cp = decode_utf8(text, pos);
    if (cp == U'\n') {
      ++at.line;
      at.column = 1;
    } else {
      ++at.column;
    }
  }
}

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

uint64_t fnv1a(std::string_view bytes) {
  uint64_t hash = kFnvOffset;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
  return hash;
}

std::string_view line_at(std::string_view source, uint32_t offset) {
  size_t at = std::min<size_t>(offset, source.size());
  size_t newline = at == 0 ? std::string_view::npos : source.rfind('\n', at - 1);
  size_t begin = newline == std::string_view::npos ? 0 : newline + 1;
  size_t end = source.find('\n', at);
  if (end == std::string_view::npos) end = source.size();
  return source.substr(begin, end - begin);
}

uint64_t hash_line(std::string_view line) {
  return fnv1a(trim_unicode(line));
}

}  // namespace

uint64_t line_hash(std::string_view text, TextRange range) {
  bool whole_file = range.start == 0 && range.end == 0;
  return hash_line(whole_file ? std::string_view{} : line_at(text, range.start));
}

LineCol line_col(std::string_view text, uint32_t offset) {
  size_t pos = 0;
  LineCol at;
  walk(text, clamp_offset(text, offset), pos, at);
  return at;
}

void PositionMap::index_lines() {
  // About one line in forty bytes of Python; the vector grows past a guess that is short.
  line_starts_.reserve(text_.size() / 32 + 1);
  line_starts_.push_back(0);
  // A line feed byte is always a character of its own: the decoder never takes an ASCII byte
  // into a multi-byte sequence, so the byte scan agrees with the character walk.
  append_line_starts(text_, line_starts_);
}

std::string_view PositionMap::line_text(uint32_t line) const {
  size_t begin = line_starts_[line - 1];
  size_t end = line < line_starts_.size() ? line_starts_[line] - 1 : text_.size();
  return text_.substr(begin, end - begin);
}

LineCol PositionMap::line_col(uint32_t offset) {
  if (line_starts_.empty()) index_lines();
  size_t limit = clamp_offset(text_, offset);
  // Findings come in source order, so the offset is mostly on the cursor's line, further on.
  bool cursor_usable =
      pos_ <= limit && (at_.line >= line_starts_.size() || limit < line_starts_[at_.line]);
  if (!cursor_usable) {
    // The line holds every line feed that starts before the limit: count the line starts at or
    // before it.
    auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), limit);
    auto line = static_cast<uint32_t>(after - line_starts_.begin());
    pos_ = line_starts_[line - 1];
    at_ = LineCol{line, 1};
  }
  walk(text_, limit, pos_, at_);
  return at_;
}

Placement PositionMap::place(TextRange range, PlacementNeeds needs) {
  Placement placement;
  placement.start = line_col(range.start);
  if (needs.end) placement.end = line_col(std::max(range.start, range.end));
  if (!needs.line_hash) return placement;
  if (range.start == 0 && range.end == 0) {
    placement.line_hash = hash_line({});  // a whole-file range has no line of its own
  } else {
    if (placement.start.line != hashed_line_) {
      hashed_line_ = placement.start.line;
      line_hash_ = hash_line(line_text(hashed_line_));
    }
    placement.line_hash = line_hash_;
  }
  return placement;
}

}  // namespace tw
