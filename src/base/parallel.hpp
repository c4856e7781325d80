// Running the per-file work of a command on several threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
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

// Work handed out while it is still being found: a producer publishes items one at a time and
// workers take them in the order published.
class WorkFeed {
 public:
  // Makes one more item available. `add()` stores it where the workers will look for it; it
  // runs under the lock `take` holds, so the store need not be safe against concurrent reads.
  template <class Add>
  void publish(Add&& add) {
    {
      std::lock_guard lock(mutex_);
      add();
      ++published_;
    }
    ready_.notify_one();
  }

  // No more items will come.
  void close();

  // Waits for the next item and calls `get(index)` under the lock; false once the feed is
  // closed and every item has been taken.
  template <class Get>
  bool take(Get&& get) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return taken_ < published_ || closed_; });
    if (taken_ == published_) return false;
    get(taken_++);
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  size_t published_ = 0;
  size_t taken_ = 0;
  bool closed_ = false;
};

// Runs `produce` on the calling thread, then closes `feed` (also when `produce` throws), while
// `threads` new threads each run `drain`, which takes items from the feed until it is done.
// Returns when all have returned, rethrowing the first exception any of them threw.
void feed_workers(WorkFeed& feed, unsigned threads, const std::function<void()>& produce,
                  const std::function<void()>& drain);

}  // namespace tw
