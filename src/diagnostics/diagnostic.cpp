#include "diagnostics/diagnostic.hpp"

#include <algorithm>
#include <limits>
#include <ostream>

namespace tw {

void Message::copy_from(std::string_view text) {
  // Offsets into a file are 32-bit, so no message quoting the file comes near this.
  text = text.substr(0, std::numeric_limits<uint32_t>::max());
  if (text.empty()) return;
  char* block = new char[text.size()];
  std::copy(text.begin(), text.end(), block);
  data_ = block;
  size_ = static_cast<uint32_t>(text.size());
  owned_ = true;
}

std::ostream& operator<<(std::ostream& os, const RuleCode& code) { return os << code.view(); }

std::ostream& operator<<(std::ostream& os, const Message& message) {
  return os << message.view();
}

}  // namespace tw
