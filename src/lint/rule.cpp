/*
 * Two helpers for rules: one that orders and deduplicates a rule's own findings, one that decides
 * whether a file's path is test code.
 */
#include "lint/rule.hpp"

#include <algorithm>
#include <ranges>

namespace tw {

void order_by_start_keep_first(std::vector<Diagnostic>& out, size_t first) {
  // Iterator algorithms rather than ranges over a subrange: clang's fuzzing build cannot
  // instantiate the latter with this standard library.
  const auto mine = out.begin() + static_cast<std::ptrdiff_t>(first);
  // stable_sort keeps append order among equal starts, so unique, which keeps the first of each
  // run, keeps the finding appended first; entries before `first` stay untouched.
  std::stable_sort(mine, out.end(), [](const Diagnostic& a, const Diagnostic& b) {
    return a.range.start < b.range.start;
  });
  out.erase(std::unique(mine, out.end(),
                        [](const Diagnostic& a, const Diagnostic& b) {
                          return a.range.start == b.range.start;
                        }),
            out.end());
}

bool is_test_file(const LintContext& ctx) {
  if (ctx.tests_profile) return true;
  std::string_view path = ctx.path;
  // With no separator, npos + 1 wraps to 0 and the whole path is the file name.
  std::string_view file = path.substr(path.find_last_of("/\\") + 1);
  if (file == "conftest.py" || file.ends_with("_test.py") ||
      (file.starts_with("test_") && file.ends_with(".py"))) {
    return true;
  }
  // For `pkg/tests/util.py`, dirs is `pkg/tests/`; the loop reads `pkg`, then `tests`, and returns
  // true.
  std::string_view dirs = path.substr(0, path.size() - file.size());
  while (!dirs.empty()) {
    size_t end = dirs.find_first_of("/\\");
    std::string_view dir = dirs.substr(0, end);
    if (dir == "tests" || dir == "test") return true;
    if (end == std::string_view::npos) break;
    dirs.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace tw
