#include "lint/words.hpp"

#include <algorithm>
#include <array>
#include <cassert>

#include "base/utf8.hpp"

namespace tw {

namespace {

constexpr std::array<std::string_view, 47> kStopWords = {
    "the",  "a",   "an",   "and", "or",  "to",    "of",   "in",    "is",    "it",   "this", "that",
    "for",  "on",  "with", "as",  "by",  "at",    "from", "into",  "be",    "are",  "was",  "were",
    "will", "can", "we",   "you", "its", "their", "here", "there", "if",    "else", "then", "so",
    "but",  "not", "no",   "yes", "do",  "does",  "when", "where", "which", "all",  "any",
};

}  // namespace

bool is_non_ascii_word_character(std::string_view text, size_t pos, size_t& length) {
  size_t next = pos;
  char32_t cp = decode_utf8(text, next);
  length = next - pos;
  return is_unicode_alphabetic(cp) || is_unicode_numeric(cp);
}

namespace {

constexpr size_t kLongestStopWord =
    std::ranges::max(kStopWords, {}, &std::string_view::size).size();
static_assert(kLongestStopWord <= 8, "a stop word must fit the packed comparison");

// Up to eight bytes of a word, ASCII-lowercased, packed into an integer.
constexpr uint64_t pack_lowered(std::string_view word) {
  uint64_t packed = 0;
  for (char c : word) {
    packed = packed << 8 | static_cast<unsigned char>(ascii_to_lower(c));
  }
  return packed;
}

// Sorted for binary search. A piece holds no zero byte, so for pieces of up to eight bytes the
// packed value alone tells them apart.
constexpr std::array<uint64_t, kStopWords.size()> kPackedStopWords = [] {
  std::array<uint64_t, kStopWords.size()> packed{};
  for (size_t i = 0; i < kStopWords.size(); ++i) packed[i] = pack_lowered(kStopWords[i]);
  std::ranges::sort(packed);
  return packed;
}();

// The stop-word test on a piece as it stands in the text, without a lowercased copy.
bool is_stop_piece(std::string_view piece) {
  if (piece.size() > kLongestStopWord) return false;
  return std::ranges::binary_search(kPackedStopWords, pack_lowered(piece));
}

}  // namespace

ContentWords content_words(std::string_view text, size_t limit) {
  assert(limit <= kMaxContentWords && "a set is kept in a fixed array");
  ContentWords result;
  for_each_word_piece(text, [&](std::string_view piece) {
    if (piece.size() < 2 || is_stop_piece(piece)) return true;
    std::span<const std::string_view> seen = result.view();
    bool known = std::ranges::any_of(
        seen, [&](std::string_view word) { return equals_ascii_nocase(piece, word); });
    if (known) return true;
    result.words[result.size++] = piece;
    return result.size <= limit;
  });
  return result;
}

WordOverlap::WordOverlap(std::span<const std::string_view> words) : words_(words) {
  assert(words.size() <= kMaxWords && "the overlap is kept in a 32-bit mask");
  for (std::string_view word : words) {
    if (word.size() < 64) lengths_ |= uint64_t{1} << word.size();
  }
}

void WordOverlap::scan(std::string_view code) {
  if (at_least_half()) return;
  for_each_word_piece(code, [&](std::string_view piece) {
    // Most pieces have no word of their length to compare with.
    if (piece.size() < 64 && !(lengths_ & (uint64_t{1} << piece.size()))) return true;
    for (size_t i = 0; i < words_.size(); ++i) {
      if (found_ & (1u << i)) continue;
      if (equals_ascii_nocase(piece, words_[i])) found_ |= 1u << i;
    }
    return !at_least_half();
  });
}

size_t WordOverlap::found() const {
  return static_cast<size_t>(__builtin_popcount(found_));
}

}  // namespace tw
