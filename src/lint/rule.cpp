#include "lint/rule.hpp"

#include <algorithm>
#include <ranges>

namespace tw {

void order_by_start_keep_first(std::vector<Diagnostic>& out, size_t first) {
  // Iterator algorithms rather than ranges over a subrange: clang's fuzzing build cannot
  // instantiate the latter with this standard library.
  const auto mine = out.begin() + static_cast<std::ptrdiff_t>(first);
  std::stable_sort(mine, out.end(), [](const Diagnostic& a, const Diagnostic& b) {
    return a.range.start < b.range.start;
  });
  out.erase(std::unique(mine, out.end(),
                        [](const Diagnostic& a, const Diagnostic& b) {
                          return a.range.start == b.range.start;
                        }),
            out.end());
}

}  // namespace tw
