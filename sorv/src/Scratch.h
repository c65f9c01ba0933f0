#pragma once
// Temporary arrays for one call: taken from the stack up to a fixed size, so
// that per-frame calls on ordinary frame sizes allocate nothing, and beyond it
// from heap buffers the thread keeps.

#include <cstddef>
#include <cstdlib>

namespace sorv {

// Values held on the stack before a call falls back to the heap (64 KiB of
// doubles: three working arrays of a 2048-point frame).
inline constexpr int kScratchStackValues = 8192;

// Larger arrays come from heap buffers kept per thread, one per nesting
// level (a spectrum call inside another), so frame after frame of a big
// transform allocates nothing once the buffers have grown. Deeper nesting
// than the pool holds falls back to an allocation per call.
inline constexpr int kScratchLevels = 8;

struct ScratchPool {
  void* buf[kScratchLevels] = {};
  size_t bytes[kScratchLevels] = {};
  int depth = 0;
  ScratchPool() = default;
  ScratchPool(const ScratchPool&) = delete;
  ScratchPool& operator=(const ScratchPool&) = delete;
  ~ScratchPool() {
    for (void* b : buf) std::free(b);
  }
};

inline ScratchPool& ThreadScratchPool() {
  thread_local ScratchPool pool;
  return pool;
}

template <class T>
class Scratch {
 public:
  explicit Scratch(long n) {
    if (n < 1) n = 1;
    if (n <= kScratchStackValues) {
      data_ = stack_;
      return;
    }
    const size_t need = sizeof(T) * static_cast<size_t>(n);
    ScratchPool& pool = ThreadScratchPool();
    if (pool.depth >= kScratchLevels) {
      data_ = static_cast<T*>(std::malloc(need));
      return;
    }
    const int level = pool.depth;
    if (pool.bytes[level] < need) {
      void* grown = std::malloc(need);
      if (!grown) return;  // data_ stays null
      std::free(pool.buf[level]);
      pool.buf[level] = grown;
      pool.bytes[level] = need;
    }
    pool.depth++;
    level_ = level;
    data_ = static_cast<T*>(pool.buf[level]);
  }
  ~Scratch() {
    if (level_ >= 0) ThreadScratchPool().depth--;
    else if (data_ != stack_) std::free(data_);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // Null only when the heap is exhausted.
  T* get() { return data_; }

 private:
  T stack_[kScratchStackValues];
  T* data_ = nullptr;
  int level_ = -1;  // the pool level lent, or -1
};

}  // namespace sorv
