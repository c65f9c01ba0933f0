#pragma once
// Temporary arrays for one call: taken from the stack up to a fixed size, so
// that per-frame calls on ordinary frame sizes allocate nothing, and from the
// heap beyond it.

#include <cstddef>
#include <cstdlib>

namespace sorv {

// Values held on the stack before a call falls back to the heap (64 KiB of
// doubles: three working arrays of a 2048-point frame).
inline constexpr int kScratchStackValues = 8192;

template <class T>
class Scratch {
 public:
  explicit Scratch(long n) {
    if (n < 1) n = 1;
    data_ = n <= kScratchStackValues ? stack_ : static_cast<T*>(std::malloc(sizeof(T) * static_cast<size_t>(n)));
  }
  ~Scratch() {
    if (data_ != stack_) std::free(data_);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // Null only when the heap is exhausted.
  T* get() { return data_; }

 private:
  T stack_[kScratchStackValues];
  T* data_;
};

}  // namespace sorv
