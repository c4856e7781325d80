// Maps byte offsets to 1-based line numbers and back. Lines end as Python ends them: at "\n",
// "\r\n" or a lone "\r". (Positions in reports count line feeds only; see line_col.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tw {

class LineIndex {
 public:
  explicit LineIndex(std::string_view text);

  // 1-based line of a byte offset (offsets past the end give the last line).
  uint32_t line_of(uint32_t offset) const;
  // Byte offset where a 1-based line starts; the text's length for lines past the end.
  uint32_t line_start(uint32_t line) const;
  uint32_t line_count() const { return static_cast<uint32_t>(starts_.size()); }

 private:
  std::vector<uint32_t> starts_;
  uint32_t length_;
};

// Appends the offset just after each line feed of `text`, in order. Scans sixteen bytes at a
// time where SSE2 is there (every x86-64 processor), as count_line_feeds does.
void append_line_starts(std::string_view text, std::vector<uint32_t>& starts);

size_t count_line_feeds(std::string_view text);

}  // namespace tw
