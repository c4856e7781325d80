// A bump allocator for the syntax tree: nodes and spans are carved from large chunks and freed
// all at once when the arena goes away, into a small per-thread cache that the thread's next
// arena draws from. Only trivially destructible objects live here.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace tw::py {

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  Arena(Arena&& other) noexcept { steal(other); }
  Arena& operator=(Arena&& other) noexcept {
    if (this != &other) {
      release();
      steal(other);
    }
    return *this;
  }
  ~Arena() { release(); }

  void* allocate(size_t size, size_t align) {
    uintptr_t p = (reinterpret_cast<uintptr_t>(cur_) + align - 1) & ~(uintptr_t(align) - 1);
    if (cur_ == nullptr || p + size > reinterpret_cast<uintptr_t>(end_)) {
      grow(size + align);
      p = (reinterpret_cast<uintptr_t>(cur_) + align - 1) & ~(uintptr_t(align) - 1);
    }
    cur_ = reinterpret_cast<char*>(p + size);
    return reinterpret_cast<void*>(p);
  }

  template <class T, class... Args>
  T* make(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
    return new (allocate(sizeof(T), alignof(T))) T{std::forward<Args>(args)...};
  }

  // A copy of `items` that lives as long as the arena.
  template <class T>
  std::span<const T> copy(std::span<const T> items) {
    static_assert(std::is_trivially_copyable_v<T>, "arena spans hold plain values");
    if (items.empty()) return {};
    T* out = static_cast<T*>(allocate(sizeof(T) * items.size(), alignof(T)));
    std::memcpy(static_cast<void*>(out), items.data(), sizeof(T) * items.size());
    return {out, items.size()};
  }

  // Bytes handed out by the chunks so far (for measurements).
  size_t reserved_bytes() const { return reserved_; }
  // Bytes of finished arenas' chunks this thread keeps for its next arena.
  static size_t cached_bytes() { return cache().bytes(); }

 private:
  struct Chunk {
    Chunk* next;
    size_t size;  // bytes, this header included
  };
  // Chunks start small, so that a small file takes little, and double up to a cap, so that a
  // large file needs few of them.
  static constexpr size_t kFirstChunkSize = 16 * 1024;
  static constexpr size_t kMaxChunkSize = 1024 * 1024;

  // Chunks of finished arenas wait here for the next arena of the same thread, instead of going
  // back to the system and faulting in afresh for every file. Bounded, so that one huge file
  // does not keep its memory for the rest of the run.
  class ChunkCache {
   public:
    static constexpr size_t kMaxBytes = 8 * 1024 * 1024;
    ChunkCache() = default;
    ChunkCache(const ChunkCache&) = delete;
    ChunkCache& operator=(const ChunkCache&) = delete;
    ~ChunkCache() {
      while (head_ != nullptr) std::free(std::exchange(head_, head_->next));
    }
    // A cached chunk of at least `size` bytes, or null.
    Chunk* take(size_t size) {
      for (Chunk** link = &head_; *link != nullptr; link = &(*link)->next) {
        Chunk* chunk = *link;
        if (chunk->size < size) continue;
        *link = chunk->next;
        bytes_ -= chunk->size;
        return chunk;
      }
      return nullptr;
    }
    // Keeps `chunk` when it fits the bound, else frees it.
    void give(Chunk* chunk) {
      if (bytes_ + chunk->size > kMaxBytes) {
        std::free(chunk);
        return;
      }
      bytes_ += chunk->size;
      chunk->next = head_;
      head_ = chunk;
    }

    size_t bytes() const { return bytes_; }

   private:
    Chunk* head_ = nullptr;
    size_t bytes_ = 0;
  };
  static ChunkCache& cache() {
    thread_local ChunkCache chunks;
    return chunks;
  }

  void grow(size_t at_least) {
    size_t next = reserved_ == 0 ? kFirstChunkSize : std::min(reserved_, kMaxChunkSize);
    size_t size = at_least + sizeof(Chunk) > next ? at_least + sizeof(Chunk) : next;
    Chunk* chunk = cache().take(size);
    if (chunk == nullptr) {
      chunk = static_cast<Chunk*>(std::malloc(size));
      if (chunk == nullptr) throw std::bad_alloc();
      chunk->size = size;
    }
    chunk->next = head_;
    head_ = chunk;
    cur_ = reinterpret_cast<char*>(chunk + 1);
    end_ = reinterpret_cast<char*>(chunk) + chunk->size;
    reserved_ += chunk->size;
  }
  void release() {
    ChunkCache& chunks = cache();
    while (head_ != nullptr) chunks.give(std::exchange(head_, head_->next));
    cur_ = end_ = nullptr;
    reserved_ = 0;
  }
  void steal(Arena& other) {
    head_ = std::exchange(other.head_, nullptr);
    cur_ = std::exchange(other.cur_, nullptr);
    end_ = std::exchange(other.end_, nullptr);
    reserved_ = std::exchange(other.reserved_, 0);
  }

  Chunk* head_ = nullptr;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  size_t reserved_ = 0;
};

}  // namespace tw::py
