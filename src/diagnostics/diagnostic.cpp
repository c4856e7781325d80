#include "diagnostics/diagnostic.hpp"

#include <cstring>
#include <limits>
#include <ostream>

namespace tw {

namespace {

// An owned message's address is marked in its top bit, which no user-space address of a
// 64-bit Linux process has (they stay below 2^57 even with five-level paging). Fixed text is a
// plain address: a compile-time constant cannot be made from arithmetic on one.
static_assert(sizeof(uintptr_t) == 8, "the owned mark needs a 64-bit address");
constexpr uintptr_t kOwnedBit = uintptr_t{1} << 63;

uintptr_t bits_of(const char* ptr) { return reinterpret_cast<uintptr_t>(ptr); }

char* block_of(const char* ptr) { return reinterpret_cast<char*>(bits_of(ptr) & ~kOwnedBit); }

}  // namespace

bool Message::is_owned() const { return (bits_of(ptr_) & kOwnedBit) != 0; }

std::string_view Message::view() const {
  if (ptr_ == nullptr) return {};
  if (!is_owned()) return std::string_view(ptr_);
  const char* block = block_of(ptr_);
  uint32_t size = 0;
  std::memcpy(&size, block, sizeof size);
  return {block + sizeof size, size};
}

void Message::copy_from(std::string_view text) {
  // Offsets into a file are 32-bit, so no message quoting the file comes near this.
  text = text.substr(0, std::numeric_limits<uint32_t>::max());
  if (text.empty()) return;
  auto size = static_cast<uint32_t>(text.size());
  char* block = new char[sizeof size + text.size()];
  std::memcpy(block, &size, sizeof size);
  std::memcpy(block + sizeof size, text.data(), text.size());
  ptr_ = reinterpret_cast<const char*>(bits_of(block) | kOwnedBit);
}

void Message::release() {
  if (is_owned()) delete[] block_of(ptr_);
  ptr_ = nullptr;
}

std::ostream& operator<<(std::ostream& os, const RuleCode& code) { return os << code.view(); }

std::ostream& operator<<(std::ostream& os, const Message& message) {
  return os << message.view();
}

}  // namespace tw
