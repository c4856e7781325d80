#include "lint/words.hpp"

#include <algorithm>
#include <array>
#include <cassert>

#include "base/utf8.hpp"

namespace tw {

namespace {

constexpr std::array<std::string_view, 47> kStopWords = {
    "the",  "a",     "an",   "and",   "or",   "to",   "of",    "in",   "is",   "it",
    "this", "that",  "for",  "on",    "with", "as",   "by",    "at",   "from", "into",
    "be",   "are",   "was",  "were",  "will", "can",  "we",    "you",  "its",  "their",
    "here", "there", "if",   "else",  "then", "so",   "but",   "not",  "no",   "yes",
    "do",   "does",  "when", "where", "which", "all", "any",
};

char ascii_lower(char c) {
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

bool is_stop_word(std::string_view lowered) {
  return std::ranges::find(kStopWords, lowered) != kStopWords.end();
}

std::vector<std::string> content_words(std::string_view text, size_t limit) {
  std::vector<std::string> words;
  std::string lowered;
  for_each_word_piece(text, [&](std::string_view piece) {
    if (piece.size() < 2) return true;
    lowered.assign(piece);
    std::ranges::transform(lowered, lowered.begin(), ascii_lower);
    if (is_stop_word(lowered) || std::ranges::find(words, lowered) != words.end()) return true;
    words.push_back(lowered);
    return words.size() <= limit;
  });
  return words;
}

WordOverlap::WordOverlap(std::span<const std::string> words) : words_(words) {
  assert(words.size() <= kMaxWords && "the overlap is kept in a 32-bit mask");
}

void WordOverlap::scan(std::string_view code) {
  const uint32_t all = words_.size() == kMaxWords ? ~0u : (1u << words_.size()) - 1;
  if (found_ == all) return;
  for_each_word_piece(code, [&](std::string_view piece) {
    if (piece.size() < 2) return true;
    for (size_t i = 0; i < words_.size(); ++i) {
      if (found_ & (1u << i)) continue;
      if (equals_lowered(words_[i], piece)) found_ |= 1u << i;
    }
    return found_ != all;
  });
}

size_t WordOverlap::found() const {
  return static_cast<size_t>(__builtin_popcount(found_));
}

}  // namespace tw
