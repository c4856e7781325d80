#include "base/line_index.hpp"

#include <algorithm>

namespace tw {

LineIndex::LineIndex(std::string_view text) : length_(static_cast<uint32_t>(text.size())) {
  starts_.push_back(0);
  for (size_t i = 0; i < text.size(); ++i) {
    bool lone_cr = text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
    bool ends_line = text[i] == '\n' || lone_cr;
    if (ends_line) starts_.push_back(static_cast<uint32_t>(i + 1));
  }
}

uint32_t LineIndex::line_of(uint32_t offset) const {
  auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return static_cast<uint32_t>(it - starts_.begin());
}

uint32_t LineIndex::line_start(uint32_t line) const {
  if (line == 0) return 0;
  if (line > starts_.size()) return length_;
  return starts_[line - 1];
}

}  // namespace tw
