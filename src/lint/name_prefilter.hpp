// A one-lookup test that turns away nearly every name not in a small fixed list, for rules that
// look up every callee or attribute of a module in such a list.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tw {

// Per first byte, a bit for each length a listed name comes in. Names are ASCII and shorter
// than 64 bytes (a longer one fails to compile where the table is built).
class NamePrefilter {
 public:
  template <class Names, class Project>
  constexpr NamePrefilter(const Names& names, Project project) {
    for (const auto& entry : names) {
      std::string_view name = project(entry);
      lengths_[static_cast<unsigned char>(name.front()) & 0x7F] |= uint64_t{1} << name.size();
    }
  }

  // False when `name` is surely not listed; true when it may be.
  constexpr bool may_hold(std::string_view name) const {
    if (name.empty() || name.size() >= 64) return false;
    const auto first = static_cast<unsigned char>(name.front());
    return first < 0x80 && (lengths_[first] >> name.size() & 1) != 0;
  }

 private:
  std::array<uint64_t, 128> lengths_{};
};

}  // namespace tw
