// Maps byte offsets to 1-based line numbers and back. Lines end as Python ends them: at "\n",
// "\r\n" or a lone "\r". (Positions in reports count line feeds only; see line_col.)
#pragma once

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

}  // namespace tw
