#pragma once
// Radix-2 fast Fourier transforms and the sine / cosine tables.
//
// Sizes are powers of two passed as the exponent: `power` p means N = 2^p
// points (0 <= p <= 30; other values do nothing). Complex data is two arrays
// of N values (real parts, imaginary parts).
//
// Forward: X[k] = sum_n x[n] e^(-2 pi i k n / N), unscaled. The inverse
// transforms divide by N, so forward then inverse returns the input. Bin k
// stands for frequency k * rate / N; bins above N/2 are the negative
// frequencies.
//
//   RFFT(re, im, x, p)          re, im := spectrum of the N real samples x;
//                               re may be x.
//   CFFT(re, im, xre, xim, p)   forward complex transform; in-place allowed.
//   IRFFT(y, re, im, p)         y := real part of the inverse of a spectrum
//                               known to be conjugate-symmetric (only bins
//                               0 .. N/2 are read); y may be re; im is not
//                               changed.
//   ICFFT(yre, yim, re, im, p)  inverse complex transform; in-place allowed.
//   FFTReflect(re, im, p)       for i = 1 .. N/2-1: re[N/2+i] := re[N/2-i],
//                               im[N/2+i] := -im[N/2-i].
//   RBitRev(dst, src, p)        dst[i] := src[bit reverse of i over p bits];
//                               dst may be src.
//   CBitRev(dre, dim, sre, sim, p)  the same for a complex pair.
//   Radix2(re, im, p)           in-place butterfly passes on input already in
//                               bit-reversed order.
//
// Twiddle factors come from tables built on first use, stage by stage up to
// the largest transform asked for (exact for every N <= 65536), so no routine
// calls sin or cos per butterfly. Every table is safe to build from several
// threads at once.

#include <atomic>

#include "kesh/Compiler.h"

// Names declared here through macros, listed so that a search finds them:
//   Kesh_RFFT_Gnrc_Float            Kesh_RFFT_Gnrc_Double
//   Kesh_CFFT_Gnrc_Float            Kesh_CFFT_Gnrc_Double
//   Kesh_IRFFT_Gnrc_Float           Kesh_IRFFT_Gnrc_Double
//   Kesh_ICFFT_Gnrc_Float           Kesh_ICFFT_Gnrc_Double
//   Kesh_FFTReflect_Gnrc_Float      Kesh_FFTReflect_Gnrc_Double
//   Kesh_RBitRev_Gnrc_Float         Kesh_RBitRev_Gnrc_Double
//   Kesh_CBitRev_Gnrc_Float         Kesh_CBitRev_Gnrc_Double
//   Kesh_Radix2_Gnrc_Float          Kesh_Radix2_Gnrc_Double
//   __Kesh_Init_SinCosTable_Float   __Kesh_Init_SinCosTable_Double
//   __Kesh_Exit_SinCosTable_Float   __Kesh_Exit_SinCosTable_Double

#define KESH_DECLARE_FFT(Name, T)                                                                \
  KESH_API void Kesh_RFFT_Gnrc_##Name(T* re, T* im, const T* x, int power);                      \
  KESH_API void Kesh_CFFT_Gnrc_##Name(T* re, T* im, const T* xre, const T* xim, int power);      \
  KESH_API void Kesh_IRFFT_Gnrc_##Name(T* y, const T* re, const T* im, int power);               \
  KESH_API void Kesh_ICFFT_Gnrc_##Name(T* yre, T* yim, const T* re, const T* im, int power);     \
  KESH_API void Kesh_FFTReflect_Gnrc_##Name(T* re, T* im, int power);                            \
  KESH_API void Kesh_RBitRev_Gnrc_##Name(T* dst, const T* src, int power);                       \
  KESH_API void Kesh_CBitRev_Gnrc_##Name(T* dre, T* dim, const T* sre, const T* sim, int power); \
  KESH_API void Kesh_Radix2_Gnrc_##Name(T* re, T* im, int power);                                \
  KESH_API void __Kesh_Init_SinCosTable_##Name();                                                \
  KESH_API void __Kesh_Exit_SinCosTable_##Name();

KESH_DECLARE_FFT(Float, float)
KESH_DECLARE_FFT(Double, double)

// Sine and cosine tables: 65537 entries each, 16-byte aligned; entry i holds
// sin / cos (2 pi i / 65536), so one period takes 65536 steps and entry 65536
// repeats entry 0. Built on first use by the routines that read them, or by
// the Init routines above (which do nothing when a table exists); code that
// reads the pointers directly calls Init first. Freed by Exit and when kesh
// is unloaded.
constexpr int Kesh_SinCosTable_Steps = 65536;
extern KESH_API const float* __Kesh_SinTable_Float;
extern KESH_API const float* __Kesh_CosTable_Float;
extern KESH_API const double* __Kesh_SinTable_Double;
extern KESH_API const double* __Kesh_CosTable_Double;

// The cosine table alone, built on first use (the sine table is built by
// the Init routines); null only when memory runs out.
KESH_API const float* __Kesh_CosTableOnFirstUse_Float();
KESH_API const double* __Kesh_CosTableOnFirstUse_Double();

namespace kesh {
// The cosine table of a twin, built on first use (the argument picks the twin).
inline const float* CosTableOf(float) {
  const float* c = std::atomic_ref<const float*>(__Kesh_CosTable_Float).load(std::memory_order_acquire);
  return c ? c : __Kesh_CosTableOnFirstUse_Float();
}
inline const double* CosTableOf(double) {
  const double* c = std::atomic_ref<const double*>(__Kesh_CosTable_Double).load(std::memory_order_acquire);
  return c ? c : __Kesh_CosTableOnFirstUse_Double();
}
}  // namespace kesh
