// Content words: the vocabulary TWK001 and TWK002 compare between a comment or docstring and
// the code it sits on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tw {

inline bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether the non-ASCII character starting at `pos` is alphabetic or numeric in Unicode. Sets
// `length` to its length in bytes (1 for a byte that starts no valid sequence).
bool is_non_ascii_word_character(std::string_view text, size_t pos, size_t& length);

// Calls f(piece) for each maximal run of alphanumeric characters in `text`, in order, until f
// returns false. The underscore and all punctuation separate pieces. Only non-ASCII characters
// go to ICU.
template <class F>
void for_each_word_piece(std::string_view text, F&& f) {
  // Whether the character at `pos` is alphanumeric; `length` is its length in bytes.
  auto word_at = [&](size_t pos, size_t& length) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    length = 1;
    return byte < 0x80 ? is_ascii_alnum(byte) : is_non_ascii_word_character(text, pos, length);
  };
  size_t pos = 0;
  size_t length = 1;
  while (pos < text.size()) {
    // Separators first, then the piece; each loop steps over ASCII without a call.
    while (pos < text.size() && !word_at(pos, length)) pos += length;
    if (pos == text.size()) return;
    const size_t piece = pos;
    pos += length;
    while (pos < text.size() && word_at(pos, length)) pos += length;
    if (!f(text.substr(piece, pos - piece))) return;
  }
}

constexpr size_t kMaxContentWords = 32;

// Content words as views of their first occurrences in the text they were taken from; two
// words that differ only in ASCII case are one word.
struct ContentWords {
  std::array<std::string_view, kMaxContentWords + 1> words;
  size_t size = 0;
  std::span<const std::string_view> view() const { return {words.data(), size}; }
};

// The content-word set of `text`: its pieces of at least 2 bytes without stop words and
// duplicates (both ignoring ASCII case), in order of first occurrence. There is no stemming.
// Collection stops once the set holds more than `limit` (at most kMaxContentWords) words, so a
// caller that only accepts small sets can learn that a long text is too long without reading
// all of it.
ContentWords content_words(std::string_view text, size_t limit = kMaxContentWords);

// Whether at least half the words of a small content-word set occur among the content words
// of code texts. The code is never turned into a set of its own: each of its pieces is
// compared with the words not yet found, ignoring ASCII case, and scanning stops as soon as
// half the words are found.
class WordOverlap {
 public:
  static constexpr size_t kMaxWords = kMaxContentWords;

  // `words` (at most kMaxWords, as content_words returns them) must outlive the object.
  explicit WordOverlap(std::span<const std::string_view> words);

  // Several texts add up, as if they were one text with a blank between them.
  void scan(std::string_view code);
  // The words found so far; once half are found, no more are looked for.
  size_t found() const;
  // The overlap ratio found / words is at least one half.
  bool at_least_half() const { return 2 * found() >= words_.size(); }

 private:
  std::span<const std::string_view> words_;
  uint64_t lengths_ = 0;  // bit n: some word is n bytes long (n < 64)
  uint32_t found_ = 0;
};

}  // namespace tw
