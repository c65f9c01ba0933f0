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

// The first block of a ramp of cosines, cos(start + j step) + i sin(..) in
// lane j, and the turn of a block, e^(4 i step), from the first sample and
// one step by complex products (a few ulps). start and step must be finite.
struct Ramp {
  Lanes4 zr, zi;
  double rr, ri;
  KESH_INLINE_IN_CLONES Ramp(double start, double step) {
    const double sr = std::cos(step), si = std::sin(step);
    zr[0] = std::cos(start);
    zi[0] = std::sin(start);
    for (int j = 1; j < 4; j++) {
      zr[j] = zr[j - 1] * sr - zi[j - 1] * si;
      zi[j] = zr[j - 1] * si + zi[j - 1] * sr;
    }
    const double dr = sr * sr - si * si, di = 2 * sr * si;  // two steps
    rr = dr * dr - di * di;                                 // four steps
    ri = 2 * dr * di;
  }
  // Whether the three-term recurrence serves (see CosineBlocks).
  KESH_INLINE_IN_CLONES bool Recurs() const { return std::fabs(ri) >= 1.0 / 16; }
};

// The three-term recurrence c[m + 4] = 2 cos(4 step) c[m] - c[m - 4] of a
// ramp: Cur holds the cosines of the current block.
struct Recurrence {
  Lanes4 Prev, Cur;  // cos(start + (j - 4) step), cos(start + j step) at first
  double K;
  KESH_INLINE_IN_CLONES explicit Recurrence(const Ramp& r) : Prev(r.zr * r.rr + r.zi * r.ri), Cur(r.zr), K(2 * r.rr) {}
  KESH_INLINE_IN_CLONES void Advance() {
    const Lanes4 next = K * Cur - Prev;
    Prev = Cur;
    Cur = next;
  }
};

// Calls block(m, c) for m = 0, 4, 8 .. below n (c a const Lanes4&), lane j
// holding cos(start + (m + j) step); in the last block lanes at or past n
// are to be ignored. start and step must be finite.
//
// Each lane runs the three-term recurrence c[m + 4] = 2 cos(4 step) c[m] -
// c[m - 4], whose rounding errors grow like (blocks / |sin(4 step)|) ulps;
// where 4 step lies within an angle of sin 1/16 of a multiple of pi it turns
// a complex oscillator instead (about blocks ulps whatever the step).
template <class Block> KESH_INLINE_IN_CLONES inline void CosineBlocks(int n, double start, double step, Block block) {
  const Ramp ramp(start, step);
  if (ramp.Recurs()) {
    Recurrence q(ramp);
    for (int m = 0; m < n; m += 4) {
      block(m, q.Cur);
      q.Advance();
    }
    return;
  }
  Lanes4 zr = ramp.zr, zi = ramp.zi;
  for (int m = 0; m < n; m += 4) {
    block(m, zr);
    const Lanes4 nr = zr * ramp.rr - zi * ramp.ri;
    zi = zr * ramp.ri + zi * ramp.rr;
    zr = nr;
  }
}

// p[0 .. 3] -= v, then -= w, each lane rounded to the twin first: two
// partials in one pass, in the order two Subtract4 calls would take.
template <class T> KESH_INLINE_IN_CLONES inline void Subtract4Twice(T* p, const Lanes4& v, const Lanes4& w) {
  kesh::Quad<T> o;
  std::memcpy(&o, p, sizeof o);
  o -= KESH_CONVERT_LANES(v, kesh::Quad<T>);
  o -= KESH_CONVERT_LANES(w, kesh::Quad<T>);
  std::memcpy(p, &o, sizeof o);
}

}  // namespace mivo::osc
