#pragma once
// Resizing of the heap arrays the containers own.

#include <cstddef>
#include <cstdlib>

namespace sorv {

// *p becomes an array of n values (freed and null for n <= 0), keeping the
// first values. Returns false, leaving *p as it was, when memory runs out.
template <class T>
bool ReallocArray(T** p, int n) {
  if (n <= 0) {
    std::free(*p);
    *p = nullptr;
    return true;
  }
  T* q = static_cast<T*>(std::realloc(*p, sizeof(T) * static_cast<size_t>(n)));
  if (!q) return false;
  *p = q;
  return true;
}

}  // namespace sorv
