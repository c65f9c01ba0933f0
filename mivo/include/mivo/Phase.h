#pragma once
// Utilities on phase vectors. A phase vector is a Sorv_DataFrame holding one
// phase in radians per harmonic, the fundamental first. "fmod" below keeps the
// sign of the dividend. Unless stated, the first argument changes in place.
//
// PhaseInterp(dst, a, b, x)   per harmonic, the phase a fraction x of the way
//     from a to b along the shorter arc; dst gets the larger size, and beyond
//     the smaller one the values of the longer vector. dst may be a or b.
// PhaseSync(ph, freq, x)      rotates the fundamental to x and every harmonic
//     by the same time shift at the frequencies freq[i].
// PhaseSyncH(ph, x)           the same for exactly harmonic partials.
// PhaseContract(ph, x)        scales each phase's signed offset from 0 by x.
// PhaseShift(dst, src, freq, samples, rate)
//     dst[i] := src[i] + 2 pi + 2 pi freq[i] samples / rate, for i below the
//     smaller size (dst is not resized).
// PhaseUnwrap(dst, ref, f0, f1, samples, rate, direction)
//     moves each dst phase by whole turns to lie closest to ref plus the
//     advance expected over `samples` for a frequency gliding from f0[i] to
//     f1[i]; direction 1 when rendering forwards, -1 backwards.
// PhaseWrap(ph)               fmod(ph[i] + 2 pi, 2 pi).

#include "kesh/Compiler.h"
#include "sorv/Container/DataFrame.h"

// Names declared here through macros, listed so that a search finds them:
//   Mivo_PhaseInterp_Float     Mivo_PhaseInterp_Double
//   Mivo_PhaseSync_Float       Mivo_PhaseSync_Double
//   Mivo_PhaseSyncH_Float      Mivo_PhaseSyncH_Double
//   Mivo_PhaseContract_Float   Mivo_PhaseContract_Double
//   Mivo_PhaseShift_Float      Mivo_PhaseShift_Double
//   Mivo_PhaseUnwrap_Float     Mivo_PhaseUnwrap_Double
//   Mivo_PhaseWrap_Float       Mivo_PhaseWrap_Double

#define MIVO_PHASE_DECLARE(TN, T)                                                                \
  MIVO_API void Mivo_PhaseInterp_##TN(Sorv_DataFrame_##TN* dst, const Sorv_DataFrame_##TN* a,    \
                                      const Sorv_DataFrame_##TN* b, T x);                        \
  MIVO_API void Mivo_PhaseSync_##TN(Sorv_DataFrame_##TN* ph, const T* freq, T x);                \
  MIVO_API void Mivo_PhaseSyncH_##TN(Sorv_DataFrame_##TN* ph, T x);                              \
  MIVO_API void Mivo_PhaseContract_##TN(Sorv_DataFrame_##TN* ph, T x);                           \
  MIVO_API void Mivo_PhaseShift_##TN(Sorv_DataFrame_##TN* dst, const Sorv_DataFrame_##TN* src,   \
                                     const T* freq, T samples, T rate);                          \
  MIVO_API void Mivo_PhaseUnwrap_##TN(Sorv_DataFrame_##TN* dst, const Sorv_DataFrame_##TN* ref,  \
                                      const T* f0, const T* f1, T samples, T rate, T direction); \
  MIVO_API void Mivo_PhaseWrap_##TN(Sorv_DataFrame_##TN* ph);

MIVO_PHASE_DECLARE(Float, float)
MIVO_PHASE_DECLARE(Double, double)
#undef MIVO_PHASE_DECLARE
