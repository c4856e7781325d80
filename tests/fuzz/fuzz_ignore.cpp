// Ignore files (.gitignore, .ignore) matched against any path: the input holds the file's
// contents and the relative path, split at the first NUL. Each match must end within a time
// bound.
#include <chrono>
#include <string>
#include <string_view>

#include "discovery/ignore.hpp"
#include "fuzz_support.hpp"

namespace {

constexpr auto kMatchBudget = std::chrono::milliseconds(500);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Named views rather than a structured binding: clang 14 cannot capture one in a lambda.
  const auto parts = tw::fuzz::split_at_nul(tw::fuzz::as_text(data, size));
  const std::string_view contents = parts.first;
  const std::string_view path = parts.second;
  const tw::IgnoreList list = tw::IgnoreList::parse(contents);
  for (bool is_dir : {false, true}) {
    tw::fuzz::within_budget(kMatchBudget, [&] { list.match(path, is_dir); });
  }
  return 0;
}
