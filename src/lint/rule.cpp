#include "lint/rule.hpp"

#include <algorithm>
#include <ranges>

namespace tw {

void order_by_start_keep_first(std::vector<Diagnostic>& out, size_t first) {
  auto mine = std::ranges::subrange(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
  auto start_of = [](const Diagnostic& d) { return d.range.start; };
  std::ranges::stable_sort(mine, {}, start_of);
  auto duplicates = std::ranges::unique(mine, {}, start_of);
  out.erase(duplicates.begin(), duplicates.end());
}

}  // namespace tw
