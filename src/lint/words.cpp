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

constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `lowered` equals `piece` with its ASCII letters lowercased.
bool equals_lowered(std::string_view lowered, std::string_view piece) {
  if (lowered.size() != piece.size()) return false;
  for (size_t i = 0; i < piece.size(); ++i) {
    if (lowered[i] != ascii_lower(piece[i])) return false;
  }
  return true;
}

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
    packed = packed << 8 | static_cast<unsigned char>(ascii_lower(c));
  }
  return packed;
}

struct PackedStopWords {
  std::array<uint64_t, kStopWords.size()> packed{};
  std::array<uint8_t, kStopWords.size()> length{};
};

constexpr PackedStopWords kPackedStopWords = [] {
  PackedStopWords table;
  for (size_t i = 0; i < kStopWords.size(); ++i) {
    table.packed[i] = pack_lowered(kStopWords[i]);
    table.length[i] = static_cast<uint8_t>(kStopWords[i].size());
  }
  return table;
}();

// The stop-word test on a piece as it stands in the text: one integer comparison per stop
// word, no lowercased copy.
bool is_stop_piece(std::string_view piece) {
  if (piece.size() > kLongestStopWord) return false;
  const uint64_t packed = pack_lowered(piece);
  for (size_t i = 0; i < kStopWords.size(); ++i) {
    if (kPackedStopWords.packed[i] == packed && kPackedStopWords.length[i] == piece.size()) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<std::string> content_words(std::string_view text, size_t limit) {
  std::vector<std::string> words;
  words.reserve(std::min<size_t>(limit, 15) + 1);
  for_each_word_piece(text, [&](std::string_view piece) {
    if (piece.size() < 2 || is_stop_piece(piece)) return true;
    bool seen = std::ranges::any_of(
        words, [&](const std::string& word) { return equals_lowered(word, piece); });
    if (seen) return true;
    std::string& word = words.emplace_back(piece);
    std::ranges::transform(word, word.begin(), ascii_lower);
    return words.size() <= limit;
  });
  return words;
}

WordOverlap::WordOverlap(std::span<const std::string> words) : words_(words) {
  assert(words.size() <= kMaxWords && "the overlap is kept in a 32-bit mask");
  for (const std::string& word : words) {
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
      if (equals_lowered(words_[i], piece)) found_ |= 1u << i;
    }
    return !at_least_half();
  });
}

size_t WordOverlap::found() const {
  return static_cast<size_t>(__builtin_popcount(found_));
}

}  // namespace tw
