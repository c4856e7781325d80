#include "base/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tw {
namespace {

TEST(CpusOfQuota, ReadsTheQuotaOverThePeriodRoundedUp) {
  struct Case {
    const char* text;
    std::optional<unsigned> cpus;
  };
  const Case cases[] = {
      {"max 100000\n", std::nullopt},      // cgroup v2 without a quota
      {"200000 100000\n", 2u},
      {"150000 100000", 2u},               // a CPU and a half still needs two threads
      {"50000 100000\n", 1u},              // less than one CPU is one thread
      {"-1 100000", std::nullopt},         // cgroup v1 without a quota
      {"400000\n100000\n", 4u},            // v1's two files, joined
      {"", std::nullopt},
      {"junk 100000", std::nullopt},
      {"100000 0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(cpus_of_quota(c.text), c.cpus) << c.text;
  EXPECT_GE(available_cpus(), 1u);
}

TEST(ParallelFor, EveryIndexOnceWhateverTheThreads) {
  for (unsigned threads : {1u, 2u, 8u}) {
    for (size_t count : {size_t{0}, size_t{1}, size_t{3}, size_t{1000}}) {
      std::vector<std::atomic<int>> calls(count);
      parallel_for(count, threads, [&](size_t i) { ++calls[i]; });
      for (size_t i = 0; i < count; ++i) {
        ASSERT_EQ(calls[i].load(), 1) << threads << " threads, index " << i << " of " << count;
      }
    }
  }
}

TEST(ParallelFor, AnExceptionReachesTheCaller) {
  for (unsigned threads : {1u, 4u}) {
    EXPECT_THROW(parallel_for(100, threads,
                              [](size_t i) {
                                if (i == 42) throw std::runtime_error("boom");
                              }),
                 std::runtime_error);
  }
}

// Items published while the workers run are each taken once, whenever they come.
TEST(FeedWorkers, EveryPublishedItemOnce) {
  for (unsigned threads : {1u, 2u, 8u}) {
    WorkFeed feed;
    std::deque<std::atomic<int>> calls;  // published under the feed's lock, so never moved
    auto produce = [&] {
      for (int i = 0; i < 500; ++i) {
        feed.publish([&] { calls.emplace_back(0); });
        if (i % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    };
    auto drain = [&] {
      std::atomic<int>* call = nullptr;
      while (feed.take([&](size_t i) { call = &calls[i]; })) ++*call;
    };
    feed_workers(feed, threads, produce, drain);
    ASSERT_EQ(calls.size(), 500u);
    for (size_t i = 0; i < calls.size(); ++i) {
      ASSERT_EQ(calls[i].load(), 1) << threads << " threads, item " << i;
    }
  }
}

// A producer that fails still closes the feed, so that no worker waits for ever.
TEST(FeedWorkers, AnExceptionReachesTheCaller) {
  WorkFeed failing_producer;
  EXPECT_THROW(feed_workers(
                   failing_producer, 2,
                   [&] {
                     failing_producer.publish([] {});
                     throw std::runtime_error("walk failed");
                   },
                   [&] { while (failing_producer.take([](size_t) {})) {} }),
               std::runtime_error);
  WorkFeed failing_worker;
  EXPECT_THROW(feed_workers(
                   failing_worker, 2,
                   [&] {
                     for (int i = 0; i < 10; ++i) failing_worker.publish([] {});
                   },
                   [&] {
                     while (failing_worker.take([](size_t i) {
                       if (i == 3) throw std::runtime_error("check failed");
                     })) {
                     }
                   }),
               std::runtime_error);
}

}  // namespace
}  // namespace tw
