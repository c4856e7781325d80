// Running the per-file work of a command on several threads.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace tw {

// Syntax trees of generated Python can nest hundreds of levels, and every analysis walks them
// recursively: every thread that analyses files gets a stack sized for that.
inline constexpr size_t kAnalysisStackBytes = size_t{256} << 20;

// How many CPUs a cgroup CPU quota allows: the quota over the period, rounded up. `cpu_max` is
// the text of a cgroup v2 `cpu.max` file ("max 100000" means no quota); for cgroup v1, pass
// "{cfs_quota_us} {cfs_period_us}" (a quota of -1 means none). Empty when there is no quota or
// the text cannot be read.
std::optional<unsigned> cpus_of_quota(std::string_view cpu_max);

// The CPUs this process may run on: its affinity mask, capped by the cgroup CPU quota; at
// least 1.
unsigned available_cpus();

// Calls `work(i)` for every i in [0, count) on `threads` threads, each taking the next index
// from a shared counter, and returns when all calls are done. With one thread (or one item) the
// calls run in the calling thread, in order. `work` must be safe to call concurrently for
// different indices.
void parallel_for(size_t count, unsigned threads, const std::function<void(size_t)>& work);

}  // namespace tw
