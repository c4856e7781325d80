/*
 * Counts the CPUs the process may use, the lesser of its affinity set and any cgroup CPU quota,
 * and spreads work over threads. parallel_for hands out indices from a shared atomic counter.
 * feed_workers runs the producer in the calling thread while pool threads drain a WorkFeed, and it
 * closes the feed when the producer is done. Before starting threads, both raise the default
 * thread stack size once. After every thread has joined, both rethrow the first exception that any
 * call threw.
 */
#include "base/parallel.hpp"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <exception>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace tw {

namespace {

std::optional<long long> parse_number(std::string_view text) {
  long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing characters or an out-of-range value give no number.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

// The file's text without surrounding white space; empty when it cannot be read.
std::string read_small_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return std::string(trim_spaces(text.str()));
}

// The cgroup v2 directory of this process, from the "0::/path" line of /proc/self/cgroup.
std::string unified_cgroup_dir() {
  std::istringstream lines(read_small_file("/proc/self/cgroup"));
  for (std::string line; std::getline(lines, line);) {
    // The v2 path is relative to the mounted hierarchy: "0::/user.slice" gives
    // "/sys/fs/cgroup/user.slice".
    if (line.starts_with("0::")) return "/sys/fs/cgroup" + line.substr(3);
  }
  return "/sys/fs/cgroup";
}

std::optional<unsigned> quota_cpus() {
  for (const std::string& dir : {unified_cgroup_dir(), std::string("/sys/fs/cgroup")}) {
    std::string cpu_max = read_small_file(dir + "/cpu.max");
    // A cpu.max that exists ends the search, even when it holds "max" as its quota and so yields
    // no limit; the v1 files are not tried then.
    if (!cpu_max.empty()) return cpus_of_quota(cpu_max);
  }
  for (const char* dir : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
    std::string quota = read_small_file(std::string(dir) + "/cpu.cfs_quota_us");
    std::string period = read_small_file(std::string(dir) + "/cpu.cfs_period_us");
    // The v1 quota and period sit in two files; joined by a space, they parse like cpu.max.
    if (!quota.empty() && !period.empty()) return cpus_of_quota(quota + " " + period);
  }
  return std::nullopt;
}

unsigned affinity_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) {
    // When the affinity set cannot be read, the hardware thread count stands in for it, and at
    // least 1 is returned.
    return std::max(1u, std::thread::hardware_concurrency());
  }
  return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

// Threads started with the library's defaults (std::jthread) take the stack size from the
// process-wide default attributes.
void give_new_threads_analysis_stacks() {
  static std::once_flag once;
  std::call_once(once, [] {
    pthread_attr_t attr;
    if (pthread_getattr_default_np(&attr) != 0) return;
    size_t size = 0;
    // The default is only raised, never lowered.
    if (pthread_attr_getstacksize(&attr, &size) == 0 && size < kAnalysisStackBytes &&
        pthread_attr_setstacksize(&attr, kAnalysisStackBytes) == 0) {
      (void)pthread_setattr_default_np(&attr);
    }
    pthread_attr_destroy(&attr);
  });
}

}  // namespace

std::optional<unsigned> cpus_of_quota(std::string_view cpu_max) {
  cpu_max = trim_spaces(cpu_max);
  size_t space = cpu_max.find_first_of(" \t\n");
  if (space == std::string_view::npos) return std::nullopt;
  std::optional<long long> quota = parse_number(cpu_max.substr(0, space));
  std::optional<long long> period = parse_number(trim_spaces(cpu_max.substr(space)));
  // A quota of -1, meaning no limit in cgroup v1, or a period of zero gives no limit.
  if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
  // Rounded up: a quota of 150000 over a period of 100000 gives 2 CPUs.
  return static_cast<unsigned>(std::max(1LL, (*quota + *period - 1) / *period));
}

unsigned available_cpus() {
  unsigned cpus = affinity_cpus();
  if (std::optional<unsigned> quota = quota_cpus()) cpus = std::min(cpus, *quota);
  return std::max(1u, cpus);
}

void parallel_for(size_t count, unsigned threads, const std::function<void(size_t)>& work) {
  size_t workers = std::min<size_t>(threads, count);
  // With at most one worker, the calls run in the calling thread in index order, and no thread is
  // started.
  if (workers <= 1) {
    for (size_t i = 0; i < count; ++i) work(i);
    return;
  }
  give_new_threads_analysis_stacks();
  std::atomic<size_t> next{0};
  std::mutex failure_mutex;
  std::exception_ptr failure;  // the first exception a call threw, rethrown here
  auto drain = [&] {
    try {
      // fetch_add gives each index to exactly one thread.
      for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) work(i);
    } catch (...) {
      std::lock_guard lock(failure_mutex);
      if (!failure) failure = std::current_exception();
      next = count;  // the other threads stop at their next index
    }
  };
  {
    // Leaving this scope joins the jthreads, so `failure` is read only after every worker has
    // stopped.
    std::vector<std::jthread> pool;
    pool.reserve(workers);
    try {
      for (size_t t = 0; t < workers; ++t) pool.emplace_back(drain);
    } catch (const std::system_error&) {
      // The threads already running take every index; with none, this thread does the work.
      if (pool.empty()) drain();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

void WorkFeed::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  // Notified after the lock is released, so that every waiting worker can see that the feed is
  // closed.
  ready_.notify_all();
}

void feed_workers(WorkFeed& feed, unsigned threads, const std::function<void()>& produce,
                  const std::function<void()>& drain) {
  give_new_threads_analysis_stacks();
  std::mutex failure_mutex;
  std::exception_ptr failure;  // the first exception, rethrown here
  auto keep_first = [&] {
    std::lock_guard lock(failure_mutex);
    if (!failure) failure = std::current_exception();
  };
  {
    std::vector<std::jthread> pool;
    pool.reserve(threads);
    try {
      // With threads equal to 0, no worker starts, and the calling thread drains after producing.
      for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
          try {
            drain();
          } catch (...) {
            keep_first();
          }
        });
      }
    } catch (const std::system_error&) {
      // The threads already running take every item; with none, this thread does the work.
    }
    try {
      produce();
    } catch (...) {
      keep_first();
    }
    // Closed even when the producer threw, so that the draining threads, which are joined at the
    // end of the scope, can finish.
    feed.close();
    // With the feed already closed, this thread drains every item the producer queued.
    if (pool.empty()) {
      try {
        drain();
      } catch (...) {
        keep_first();
      }
    }
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tw
