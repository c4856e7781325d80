// Shared by the fuzz targets: reporting a broken property and splitting an input in two.
#pragma once

#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace tw::fuzz {

inline std::string_view as_text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A broken property is a crash, so that libFuzzer saves the input that broke it.
[[noreturn]] inline void fail(std::string_view what) {
  std::fprintf(stderr, "property broken: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

// The processor time this thread has used: unlike the wall clock, it does not grow while the
// (niced) fuzzer waits for a busy machine.
inline std::chrono::nanoseconds thread_cpu_time() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Runs `work` and fails when it took more than `budget` of processor time: for matchers that
// must not backtrack into exponential time, a bound far above what a polynomial one needs.
template <class Work>
void within_budget(std::chrono::milliseconds budget, Work&& work) {
  const auto start = thread_cpu_time();
  work();
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(thread_cpu_time() - start);
  if (spent > budget) fail("took " + std::to_string(spent.count()) + " ms");
}

// Inputs made of two texts hold them separated by the first NUL; without one the second is
// empty.
inline std::pair<std::string_view, std::string_view> split_at_nul(std::string_view input) {
  size_t nul = input.find('\0');
  if (nul == std::string_view::npos) return {input, {}};
  return {input.substr(0, nul), input.substr(nul + 1)};
}

}  // namespace tw::fuzz
