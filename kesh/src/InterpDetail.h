#pragma once
// Templates shared by the interpolation, pair-match and window sources.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kesh/FFT.h"
#include "kesh/Interp.h"

namespace kesh::detail {

// The shared cosine table, built on first use.
template <class T>
inline const T* CosTable() {
  return CosTableOf(T());
}

// Truncation toward zero that saturates instead of overflowing (NaN gives 0),
// for positions and sizes that come from floating-point values.
template <class T>
inline int SaturatingTrunc(T v) {
  if (!(v == v)) return 0;
  if (v >= T(2147483647.0)) return 2147483647;
  if (v <= T(-2147483648.0)) return -2147483647 - 1;
  return static_cast<int>(v);
}

template <class T>
inline int SaturatingFloor(T v) {
  return SaturatingTrunc(std::floor(v));
}

// The three blends between neighbours a (offset 0) and b (offset 1).
enum class InterpKind { Non, Linear, Cosine };

template <InterpKind K, class T, class F>
inline T Blend(T a, T b, F f) {
  if constexpr (K == InterpKind::Non) {
    (void)f;
    return (a + b) / T(2);
  } else if constexpr (K == InterpKind::Linear) {
    return a + (b - a) * static_cast<T>(f);
  } else {
    // cos(pi f) = cos(2 pi (f / 2)): the table entry for the fraction of f / 2,
    // without interpolation between entries.
    const F half = f / F(2);
    // Weights in [0, 2) (every blend between neighbours) need no reduction.
    const F frac = half >= F(0) && half < F(1) ? half : half - std::floor(half);
    int i = SaturatingTrunc(frac * F(Kesh_SinCosTable_Steps));
    if (i < 0 || i > Kesh_SinCosTable_Steps) i = 0;
    const T c = static_cast<T>(CosTable<T>()[i]);
    return a + (b - a) * (T(0.5) * (T(1) - c));
  }
}

// ---- pair-match curves -------------------------------------------------------

constexpr int kPMatchInitialSize = 8;
constexpr int kPMatchGrowth = 96;

template <class TX, class TY>
void PMatchCtor(PMatch<TX, TY>* p) {
  p->X = static_cast<TX*>(std::malloc(sizeof(TX) * kPMatchInitialSize));
  p->Y = static_cast<TY*>(std::malloc(sizeof(TY) * kPMatchInitialSize));
  p->X_Size = p->X ? kPMatchInitialSize : 0;
  p->Y_Size = p->Y ? kPMatchInitialSize : 0;
  p->X_Index = -1;
  p->Y_Index = -1;
  p->QueryHint = 0;
}

template <class TX, class TY>
void PMatchDtor(PMatch<TX, TY>* p) {
  std::free(p->X);
  std::free(p->Y);
  p->X = nullptr;
  p->Y = nullptr;
  p->X_Size = p->Y_Size = 0;
  p->X_Index = p->Y_Index = -1;
  p->QueryHint = 0;
}

// Pairs held: both arrays are read up to the shorter one's end.
template <class TX, class TY>
inline int PMatchCount(const PMatch<TX, TY>* p) {
  const int n = (p->X_Index < p->Y_Index ? p->X_Index : p->Y_Index) + 1;
  return n < 0 ? 0 : n;
}

// Makes room for `count` pairs; false (nothing changed) when memory runs out.
template <class TX, class TY>
bool PMatchReserve(PMatch<TX, TY>* p, int count) {
  if (count <= p->X_Size && count <= p->Y_Size) return true;
  if (count > p->X_Size) {
    TX* x = static_cast<TX*>(std::realloc(p->X, sizeof(TX) * static_cast<size_t>(count)));
    if (!x) return false;
    p->X = x;
    p->X_Size = count;
  }
  if (count > p->Y_Size) {
    TY* y = static_cast<TY*>(std::realloc(p->Y, sizeof(TY) * static_cast<size_t>(count)));
    if (!y) return false;
    p->Y = y;
    p->Y_Size = count;
  }
  return true;
}

template <class TX, class TY>
void PMatchFrom(PMatch<TX, TY>* dst, const PMatch<TX, TY>* src) {
  if (dst == src) return;
  const int n = PMatchCount(src);
  if (!PMatchReserve(dst, n)) return;
  if (n > 0) {
    std::memcpy(dst->X, src->X, sizeof(TX) * static_cast<size_t>(n));
    std::memcpy(dst->Y, src->Y, sizeof(TY) * static_cast<size_t>(n));
  }
  dst->X_Index = dst->Y_Index = n - 1;
  dst->QueryHint = src->QueryHint;
}

template <class TX, class TY>
int PMatchAddPair(PMatch<TX, TY>* p, TX x, TY y) {
  const int n = PMatchCount(p);
  if (n == p->X_Size || n == p->Y_Size) {
    if (!PMatchReserve(p, n + kPMatchGrowth)) return -1;
  }
  // Scanning down from the end finds the same place as "before the first
  // greater x" on a sorted curve, and costs nothing for ascending inserts.
  int at = n;
  while (at > 0 && p->X[at - 1] > x) at--;
  if (at < n) {
    std::memmove(p->X + at + 1, p->X + at, sizeof(TX) * static_cast<size_t>(n - at));
    std::memmove(p->Y + at + 1, p->Y + at, sizeof(TY) * static_cast<size_t>(n - at));
  }
  p->X[at] = x;
  p->Y[at] = y;
  p->X_Index = p->Y_Index = n;
  return at;
}

template <class TX, class TY>
void PMatchClear(PMatch<TX, TY>* p) {
  p->X_Index = p->Y_Index = -1;
  p->QueryHint = 0;
}

template <class TX, class TY>
void PMatchPrint(const PMatch<TX, TY>* p) {
  const int n = PMatchCount(p);
  for (int i = 0; i < n; i++)
    std::printf("%lf, %lf\n", static_cast<double>(p->X[i]), static_cast<double>(p->Y[i]));
}

template <class TX, class TY>
PMatchResult<TX, TY> PMatchQuery(PMatch<TX, TY>* p, TX x) {
  const int n = PMatchCount(p);
  if (n == 0) return {TX(0), TY(0), -1};
  const TX* X = p->X;
  int hint = p->QueryHint;
  if (hint < 0) hint = 0;
  if (hint > n) hint = n;
  int i = hint;
  while (i < n && X[i] <= x) i++;
  if (i > 0 && X[i - 1] > x) {
    // The hint was past the position: search again from the start.
    i = 0;
    while (i < n && X[i] <= x) i++;
  }
  const int c = i > 0 ? i - 1 : 0;
  p->QueryHint = c + 1;
  const int last = n - 1;
  if (c < last) {
    const TX t = (x - X[c]) / (X[c + 1] - X[c]);
    if (x < X[0]) return {t, p->Y[0], c};
    const TY ty = static_cast<TY>(t);
    return {t, (TY(1) - ty) * p->Y[c] + ty * p->Y[c + 1], c};
  }
  return {TX(1), p->Y[last], c};
}

}  // namespace kesh::detail
