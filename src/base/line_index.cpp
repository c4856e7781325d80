/*
 * Builds the table of line starts behind LineIndex and answers offset-to-line and line-to-offset
 * questions from it by binary search. The two free scanners look at line feeds only: sixteen bytes
 * at a time where SSE2 is available, then byte by byte for the tail.
 */
#include "base/line_index.hpp"

#include <algorithm>
#include <bit>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tw {

LineIndex::LineIndex(std::string_view text) : length_(static_cast<uint32_t>(text.size())) {
  starts_.push_back(0);
  for (size_t i = 0; i < text.size(); ++i) {
    // A "\r" directly before "\n" ends nothing itself; the "\n" ends that line, so "a\r\nb" gives
    // the starts 0 and 3.
    bool lone_cr = text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
    bool ends_line = text[i] == '\n' || lone_cr;
    if (ends_line) starts_.push_back(static_cast<uint32_t>(i + 1));
  }
}

void append_line_starts(std::string_view text, std::vector<uint32_t>& starts) {
  const char* data = text.data();
  size_t i = 0;
#ifdef __SSE2__
  const __m128i feed = _mm_set1_epi8('\n');
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, feed)));
    // Each set bit marks a line feed in that lane; `mask &= mask - 1` clears the lowest one, so
    // the starts are appended in order.
    for (; mask != 0; mask &= mask - 1) {
      starts.push_back(static_cast<uint32_t>(i + static_cast<size_t>(std::countr_zero(mask)) + 1));
    }
  }
#endif
  for (; i < text.size(); ++i) {
    if (data[i] == '\n') starts.push_back(static_cast<uint32_t>(i + 1));
  }
}

size_t count_line_feeds(std::string_view text) {
  const char* data = text.data();
  size_t count = 0;
  size_t i = 0;
#ifdef __SSE2__
  const __m128i feed = _mm_set1_epi8('\n');
  while (i + 16 <= text.size()) {
    // Each byte lane counts up to 255 line feeds before the lanes are summed.
    __m128i lanes = _mm_setzero_si128();
    // After 255 rounds a byte lane could wrap around, so the lanes are summed and reset.
    for (size_t round = 0; round < 255 && i + 16 <= text.size(); ++round, i += 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      // A matching lane compares as all ones, that is -1, so subtracting it adds one.
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(chunk, feed));
    }
    // Sums the eight lanes of each half into that half's low bits; the two halves are added below.
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  for (; i < text.size(); ++i) count += data[i] == '\n' ? 1 : 0;
  return count;
}

uint32_t LineIndex::line_of(uint32_t offset) const {
  auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return static_cast<uint32_t>(it - starts_.begin());
}

uint32_t LineIndex::line_start(uint32_t line) const {
  if (line == 0) return 0;
  // starts_.size() is the last line, so any line beyond it maps to the end of the text.
  if (line > starts_.size()) return length_;
  return starts_[line - 1];
}

}  // namespace tw
