// The profile glob matcher on any pattern and path (the input holds both, split at the first
// NUL): compiling ends with a matcher or an error in the documented form, and matching takes
// time bounded by the pattern's size times the path's, never backtracking into exponential
// time, and the bit-set matcher of small patterns answers as the step-by-step one does.
#include <chrono>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "config/glob.hpp"
#include "fuzz_support.hpp"

namespace {

// Generous for a few kilobytes of pattern and path under the sanitizers; an exponential
// matcher passes it within a few dozen characters.
constexpr auto kMatchBudget = std::chrono::milliseconds(500);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Named views rather than a structured binding: clang 14 cannot capture one in a lambda.
  const auto parts = tw::fuzz::split_at_nul(tw::fuzz::as_text(data, size));
  const std::string_view pattern = parts.first;
  const std::string_view path = parts.second;
  // Patterns come from TOML strings and paths are shown as UTF-8: both are always UTF-8.
  if (!tw::is_valid_utf8(pattern) || !tw::is_valid_utf8(path)) return -1;
  auto glob = tw::Glob::compile(pattern);
  if (!glob) {
    const std::string message = glob.error().display();
    if (message.rfind("error parsing glob '", 0) != 0) {
      tw::fuzz::fail("glob error not in the documented form: " + message);
    }
    return 0;
  }
  if (glob->pattern() != pattern) tw::fuzz::fail("the compiled glob lost its pattern");
  tw::fuzz::within_budget(kMatchBudget, [&] { glob->matches(path); });
  // Small patterns take a faster road; both roads must agree.
  if (glob->matches(path) != glob->matches_by_steps(path)) {
    tw::fuzz::fail("the two matchers disagree");
  }
  // The pattern against itself and a path of its own shape reaches the deep paths of matching
  // far more often than an unrelated path does.
  tw::fuzz::within_budget(kMatchBudget, [&] { glob->matches(pattern); });
  return 0;
}
