#include "mivo/Phase.h"

#include <algorithm>
#include <cmath>

namespace mivo {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double k2Pi = 6.283185307179586;

template <class T>
void PhaseInterp(sorv::DataFrame<T>* dst, const sorv::DataFrame<T>* a, const sorv::DataFrame<T>* b, T x) {
  const int na = a->Size, nb = b->Size;
  const int small = std::min(na, nb), large = std::max(na, nb);
  const bool a_longer = na >= nb;
  // Keep the sources readable when dst is one of them: resizing keeps the
  // leading values, and each element is read before it is written.
  sorv::DataFrame_Resize(dst, large);
  const T* pa = a == dst ? dst->Data : a->Data;
  const T* pb = b == dst ? dst->Data : b->Data;
  for (int i = 0; i < small; i++) {
    const double p = pa[i], q = pb[i];
    if (std::fabs(p - q) < kPi) {
      dst->Data[i] = static_cast<T>(p + x * (q - p));
    } else {
      const double s = q > p ? p + k2Pi : p;
      const double e = q > p ? q : q + k2Pi;
      dst->Data[i] = static_cast<T>(std::fmod(s + x * (e - s), k2Pi));
    }
  }
  const T* longer = a_longer ? pa : pb;
  for (int i = small; i < large; i++) dst->Data[i] = longer[i];
}

// The rotation that takes phase a to b the short way, as (a, b) adjusted by a turn.
inline void ShortArc(double& a, double& b) {
  if (std::fabs(a - b) > kPi) {
    if (b > a)
      a += k2Pi;
    else
      b += k2Pi;
  }
}

template <class T>
void PhaseSync(sorv::DataFrame<T>* ph, const T* freq, T x) {
  if (ph->Size < 1) return;
  double a = ph->Data[0], b = x;
  ShortArc(a, b);
  const double per_hz = (b - a) / freq[0];
  for (int i = 0; i < ph->Size; i++)
    ph->Data[i] = static_cast<T>(std::fmod(ph->Data[i] + per_hz * freq[i] + k2Pi, k2Pi));
}

template <class T>
void PhaseSyncH(sorv::DataFrame<T>* ph, T x) {
  if (ph->Size < 1) return;
  double a = ph->Data[0], b = x;
  ShortArc(a, b);
  for (int i = 0; i < ph->Size; i++)
    ph->Data[i] = static_cast<T>(std::fmod(ph->Data[i] + (b - a) * (i + 1) + k2Pi, k2Pi));
}

template <class T>
void PhaseContract(sorv::DataFrame<T>* ph, T x) {
  for (int i = 0; i < ph->Size; i++) {
    const double p = ph->Data[i];
    ph->Data[i] = static_cast<T>(p < kPi ? x * p : x * (p - k2Pi) + k2Pi);
  }
}

template <class T>
void PhaseShift(sorv::DataFrame<T>* dst, const sorv::DataFrame<T>* src, const T* freq, T samples, T rate) {
  const int n = std::min(dst->Size, src->Size);
  const double seconds = static_cast<double>(samples) / rate;
  for (int i = 0; i < n; i++)
    dst->Data[i] = static_cast<T>(src->Data[i] + k2Pi + seconds * k2Pi * freq[i]);
}

template <class T>
void PhaseUnwrap(sorv::DataFrame<T>* dst, const sorv::DataFrame<T>* ref, const T* f0, const T* f1,
                 T samples, T rate, T direction) {
  const double t = static_cast<double>(samples) / rate;
  const int n = std::min(dst->Size, ref->Size);
  for (int i = 0; i < n; i++) {
    const double h = ref->Data[i] / k2Pi - dst->Data[i] / k2Pi +
                     direction * (t * f0[i] + (t * t / 2) * (f1[i] - f0[i]));
    const double turns = std::copysign(std::floor(std::fabs(h) + 0.5), h);
    dst->Data[i] = static_cast<T>(dst->Data[i] + k2Pi * turns);
  }
}

template <class T>
void PhaseWrap(sorv::DataFrame<T>* ph) {
  for (int i = 0; i < ph->Size; i++) ph->Data[i] = static_cast<T>(std::fmod(ph->Data[i] + k2Pi, k2Pi));
}

}  // namespace
}  // namespace mivo

#define MIVO_PHASE_DEFINE(TN, T)                                                            \
  void Mivo_PhaseInterp_##TN(Sorv_DataFrame_##TN* dst, const Sorv_DataFrame_##TN* a,        \
                             const Sorv_DataFrame_##TN* b, T x) {                           \
    mivo::PhaseInterp(dst, a, b, x);                                                        \
  }                                                                                         \
  void Mivo_PhaseSync_##TN(Sorv_DataFrame_##TN* ph, const T* freq, T x) {                   \
    mivo::PhaseSync(ph, freq, x);                                                           \
  }                                                                                         \
  void Mivo_PhaseSyncH_##TN(Sorv_DataFrame_##TN* ph, T x) { mivo::PhaseSyncH(ph, x); }      \
  void Mivo_PhaseContract_##TN(Sorv_DataFrame_##TN* ph, T x) { mivo::PhaseContract(ph, x); } \
  void Mivo_PhaseShift_##TN(Sorv_DataFrame_##TN* dst, const Sorv_DataFrame_##TN* src,       \
                            const T* freq, T samples, T rate) {                             \
    mivo::PhaseShift(dst, src, freq, samples, rate);                                        \
  }                                                                                         \
  void Mivo_PhaseUnwrap_##TN(Sorv_DataFrame_##TN* dst, const Sorv_DataFrame_##TN* ref,      \
                             const T* f0, const T* f1, T samples, T rate, T direction) {    \
    mivo::PhaseUnwrap(dst, ref, f0, f1, samples, rate, direction);                          \
  }                                                                                         \
  void Mivo_PhaseWrap_##TN(Sorv_DataFrame_##TN* ph) { mivo::PhaseWrap(ph); }

MIVO_PHASE_DEFINE(Float, float)
MIVO_PHASE_DEFINE(Double, double)
