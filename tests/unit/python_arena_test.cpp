// The tree arena: chunks of a finished arena serve the thread's next one, up to a bound.
#include <gtest/gtest.h>

#include <thread>

#include "python/arena.hpp"

namespace tw::py {
namespace {

TEST(Arena, NextArenaOfTheThreadTakesTheChunksOfTheLast) {
  void* first = nullptr;
  {
    Arena arena;
    first = arena.allocate(64, 8);
  }
  EXPECT_GT(Arena::cached_bytes(), 0u);
  Arena next;
  EXPECT_EQ(next.allocate(64, 8), first);
  // Another thread has a cache of its own and cannot take this thread's chunks.
  std::thread([] { EXPECT_EQ(Arena::cached_bytes(), 0u); }).join();
}

TEST(Arena, AHugeArenaLeavesNoMoreThanTheBoundCached) {
  {
    Arena huge;
    for (int i = 0; i < 64; ++i) huge.allocate(1024 * 1024, 8);
    EXPECT_GE(huge.reserved_bytes(), 64u * 1024 * 1024);
  }
  EXPECT_GT(Arena::cached_bytes(), 0u);
  EXPECT_LE(Arena::cached_bytes(), size_t{8} * 1024 * 1024);
  // Memory taken from the cache is accounted to the arena like fresh memory.
  Arena next;
  auto* numbers = static_cast<int*>(next.allocate(sizeof(int) * 1000, alignof(int)));
  for (int i = 0; i < 1000; ++i) numbers[i] = i;
  EXPECT_EQ(numbers[999], 999);
  EXPECT_GT(next.reserved_bytes(), 0u);
}

}  // namespace
}  // namespace tw::py
