#pragma once
// Cosines of a steady phase ramp, four neighbouring samples at a time: a
// complex oscillator turned by four steps per block replaces a cosine per
// sample. Accumulates in double, whatever the twin.
// The loops that use it are built as vector clones (KESH_VECTOR_CLONES).

#include <cmath>
#include <cstring>

#include "kesh/Compiler.h"

namespace mivo::osc {

typedef kesh::Quad<double> Lanes4;

// p[0 .. 3] -= v, each lane rounded to the twin first.
template <class T> KESH_INLINE_IN_CLONES inline void Subtract4(T* p, const Lanes4& v) {
  kesh::Quad<T> o;
  std::memcpy(&o, p, sizeof o);
  o -= KESH_CONVERT_LANES(v, kesh::Quad<T>);
  std::memcpy(p, &o, sizeof o);
}

// p[0 .. 3] += a * c, the cosines rounded to the twin first.
template <class T> KESH_INLINE_IN_CLONES inline void AddScaled4(T* p, const Lanes4& c, T a) {
  kesh::Quad<T> o;
  std::memcpy(&o, p, sizeof o);
  o += KESH_CONVERT_LANES(c, kesh::Quad<T>) * a;
  std::memcpy(p, &o, sizeof o);
}

// Calls block(m, c) for m = 0, 4, 8 .. below n (c a const Lanes4&), lane j
// holding cos(start + (m + j) step); in the last block lanes at or past n
// are to be ignored. start and step must be finite.
//
// Each lane runs the three-term recurrence c[m + 4] = 2 cos(4 step) c[m] -
// c[m - 4], whose rounding errors grow like (blocks / |sin(4 step)|) ulps;
// where 4 step lies within an angle of sin 1/16 of a multiple of pi it turns
// a complex oscillator instead (about blocks ulps whatever the step).
template <class Block> KESH_INLINE_IN_CLONES inline void CosineBlocks(int n, double start, double step, Block block) {
  // Lanes 1 .. 3, the four samples before and the turn of a block follow
  // from the first sample and one step by complex products (a few ulps).
  const double sr = std::cos(step), si = std::sin(step);
  Lanes4 zr, zi;
  zr[0] = std::cos(start);
  zi[0] = std::sin(start);
  for (int j = 1; j < 4; j++) {
    zr[j] = zr[j - 1] * sr - zi[j - 1] * si;
    zi[j] = zr[j - 1] * si + zi[j - 1] * sr;
  }
  const double dr = sr * sr - si * si, di = 2 * sr * si;  // two steps
  const double rr = dr * dr - di * di, ri = 2 * dr * di;  // four steps
  if (std::fabs(ri) >= 1.0 / 16) {
    Lanes4 prev = zr * rr + zi * ri;  // cos(start + (j - 4) step)
    Lanes4 cur = zr;
    const double k = 2 * rr;
    for (int m = 0; m < n; m += 4) {
      block(m, cur);
      const Lanes4 next = k * cur - prev;
      prev = cur;
      cur = next;
    }
    return;
  }
  for (int m = 0; m < n; m += 4) {
    block(m, zr);
    const Lanes4 nr = zr * rr - zi * ri;
    zi = zr * ri + zi * rr;
    zr = nr;
  }
}

}  // namespace mivo::osc
