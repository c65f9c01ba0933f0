/*
 * Blends, aligns, contracts, shifts, unwraps and wraps vectors of phases in radians. Blending,
 * frequency-proportional alignment and contraction are templates here; the other entry points
 * forward to the plain-array helpers in mivo::phase. The macro at the end defines each entry point
 * for float and double, with arithmetic in double and rounding on store. Only the blend resizes
 * its destination, and no state is kept between calls.
 */
#include "mivo/Phase.h"

#include <algorithm>
#include <cmath>

#include "PhaseCore.h"

namespace mivo {
namespace {

using phase::k2Pi;
using phase::kPi;

template <class T>
void PhaseInterp(sorv::DataFrame<T>* dst, const sorv::DataFrame<T>* a, const sorv::DataFrame<T>* b, T x) {
  // Both sizes are read before the resize, which changes one of them when dst is also a source.
  const int na = a->Size, nb = b->Size;
  const int small = std::min(na, nb), large = std::max(na, nb);
  const bool a_longer = na >= nb;
  // Keep the sources readable when dst is one of them: resizing keeps the
  // leading values, and each element is read before it is written.
  sorv::DataFrame_Resize(dst, large);
  // Taken after the resize, so that storage moved by it leaves no stale pointer.
  const T* pa = a == dst ? dst->Data : a->Data;
  const T* pb = b == dst ? dst->Data : b->Data;
  for (int i = 0; i < small; i++) {
    const double p = pa[i], q = pb[i];
    if (std::fabs(p - q) < kPi) {
      dst->Data[i] = static_cast<T>(p + x * (q - p));
    } else {
      // The smaller phase is raised by a turn so the blend crosses zero the short way: p = 6, q =
      // 0.5, x = 0.5 runs from 6 to 6.783, and 6.392 wraps to 0.108.
      const double s = q > p ? p + k2Pi : p;
      const double e = q > p ? q : q + k2Pi;
      dst->Data[i] = static_cast<T>(std::fmod(s + x * (e - s), k2Pi));
    }
  }
  const T* longer = a_longer ? pa : pb;
  for (int i = small; i < large; i++) dst->Data[i] = longer[i];
}

// Rotates ph[0] to x the short way and every other phase in proportion to its frequency. freq
// needs ph->Size entries and a nonzero freq[0].
template <class T>
void PhaseSync(sorv::DataFrame<T>* ph, const T* freq, T x) {
  if (ph->Size < 1) return;
  double a = ph->Data[0], b = x;
  phase::ShortArc(a, b);
  const double per_hz = (b - a) / freq[0];
  // fmod keeps the dividend's sign; the added turn makes sums from -2 pi up come out nonnegative.
  for (int i = 0; i < ph->Size; i++)
    ph->Data[i] = static_cast<T>(std::fmod(ph->Data[i] + per_hz * freq[i] + k2Pi, k2Pi));
}

// Scales each phase's distance to the nearer of 0 and 2 pi: with x = 0.5, 5 becomes 5.642.
template <class T>
void PhaseContract(sorv::DataFrame<T>* ph, T x) {
  for (int i = 0; i < ph->Size; i++) {
    const double p = ph->Data[i];
    ph->Data[i] = static_cast<T>(p < kPi ? x * p : x * (p - k2Pi) + k2Pi);
  }
}

}  // namespace
}  // namespace mivo

// Shift and Unwrap handle only the entries both frames have.
#define MIVO_PHASE_DEFINE(TN, T)                                                            \
  void Mivo_PhaseInterp_##TN(Sorv_DataFrame_##TN* dst, const Sorv_DataFrame_##TN* a,        \
                             const Sorv_DataFrame_##TN* b, T x) {                           \
    mivo::PhaseInterp(dst, a, b, x);                                                        \
  }                                                                                         \
  void Mivo_PhaseSync_##TN(Sorv_DataFrame_##TN* ph, const T* freq, T x) {                   \
    mivo::PhaseSync(ph, freq, x);                                                           \
  }                                                                                         \
  void Mivo_PhaseSyncH_##TN(Sorv_DataFrame_##TN* ph, T x) { mivo::phase::SyncH(ph->Data, ph->Size, x); } \
  void Mivo_PhaseContract_##TN(Sorv_DataFrame_##TN* ph, T x) { mivo::PhaseContract(ph, x); } \
  void Mivo_PhaseShift_##TN(Sorv_DataFrame_##TN* dst, const Sorv_DataFrame_##TN* src,       \
                            const T* freq, T samples, T rate) {                             \
    mivo::phase::Shift(dst->Data, src->Data, freq, std::min(dst->Size, src->Size),           \
                       static_cast<double>(samples) / rate);                                \
  }                                                                                         \
  void Mivo_PhaseUnwrap_##TN(Sorv_DataFrame_##TN* dst, const Sorv_DataFrame_##TN* ref,      \
                             const T* f0, const T* f1, T samples, T rate, T direction) {    \
    mivo::phase::Unwrap(dst->Data, ref->Data, f0, f1, std::min(dst->Size, ref->Size),        \
                        static_cast<double>(samples) / rate, static_cast<double>(direction)); \
  }                                                                                         \
  void Mivo_PhaseWrap_##TN(Sorv_DataFrame_##TN* ph) { mivo::phase::Wrap(ph->Data, ph->Size); }

MIVO_PHASE_DEFINE(Float, float)
MIVO_PHASE_DEFINE(Double, double)
