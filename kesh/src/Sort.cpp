#include "kesh/Sort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace kesh {
namespace {

template <class T> inline bool IsNaN(T x) {
  if constexpr (std::is_floating_point_v<T>) return std::isnan(x);
  else return false;
}

// Strict weak orders (std::sort needs one; a NaN compared with plain < or >
// would break it): numbers in the asked direction, NaNs after all numbers.
template <class T> struct Ascending {
  bool operator()(T x, T y) const { return x < y || (IsNaN(y) && !IsNaN(x)); }
};
template <class T> struct Descending {
  bool operator()(T x, T y) const { return x > y || (IsNaN(y) && !IsNaN(x)); }
};

template <class T, class Order> void SortValues(T* d, const T* a, int n) {
  if (n <= 0) return;
  if (d != a) std::memmove(d, a, static_cast<size_t>(n) * sizeof(T));
  std::sort(d, d + n, Order());
}

// Sorts the indices by their values (equal values keep their index order),
// then gathers the values; when d is a the permutation is applied cycle by
// cycle, marking visited indices by complementing them, so nothing is allocated.
template <class T, class Order> void SortIndexed(T* d, int32_t* idx, const T* a, int n) {
  if (n <= 0) return;
  for (int i = 0; i < n; i++) idx[i] = i;
  const Order order;
  std::sort(idx, idx + n, [a, &order](int32_t i, int32_t j) {
    if (order(a[i], a[j])) return true;
    if (order(a[j], a[i])) return false;
    return i < j;
  });
  if (d != a) {
    for (int k = 0; k < n; k++) d[k] = a[idx[k]];
    return;
  }
  for (int k = 0; k < n; k++) {
    if (idx[k] < 0) continue;
    const T first = d[k];
    int32_t j = k;
    for (;;) {
      const int32_t next = idx[j];
      idx[j] = ~next;
      if (next == k) {
        d[j] = first;
        break;
      }
      d[j] = d[next];
      j = next;
    }
  }
  for (int k = 0; k < n; k++) idx[k] = ~idx[k];
}

}  // namespace
}  // namespace kesh

#define KESH_DEFINE_SORT(Name, T)                                                                   \
  void Sort_Inc_##Name(T* d, const T* a, int n) { kesh::SortValues<T, kesh::Ascending<T>>(d, a, n); } \
  void Sort_Dec_##Name(T* d, const T* a, int n) { kesh::SortValues<T, kesh::Descending<T>>(d, a, n); } \
  void Sort_IncIndex_##Name(T* d, int32_t* idx, const T* a, int n) {                                \
    kesh::SortIndexed<T, kesh::Ascending<T>>(d, idx, a, n);                                         \
  }                                                                                                 \
  void Sort_DecIndex_##Name(T* d, int32_t* idx, const T* a, int n) {                                \
    kesh::SortIndexed<T, kesh::Descending<T>>(d, idx, a, n);                                        \
  }

KESH_VECTOR_TYPES(KESH_DEFINE_SORT)
