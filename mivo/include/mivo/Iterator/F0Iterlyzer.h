#pragma once
// F0 tracking: turns a wave into an F0 curve, a PMatch of (sample position,
// F0 in Hz) points, one per analysed frame that passed its checks.
//
// It follows the iterator conventions described in STFTIterlyzer.h, with
// these departures:
//   - Results go to one curve (F0Curve, kept in ascending X order even for
//     backward walks) instead of two lists. Its first point (0, 0) is a
//     placeholder that Mivo_F0PostProcess_* overwrites.
//   - SetPosition sets both LastPosition and InitPosition.
//   - The frame at p is the WinSize samples from p (not centred) for the
//     silence test; the estimators look at p as they define it.
//   - IterPrevTo stops above max(dest, HopSize) instead of dest, so every
//     analysed position is above 0.
//   - PrevTo also starts tracking at InitF0 and restores RefF0 afterwards.
//   - A destination on the wrong side is not an error: nothing happens.
//
// Calling order: Ctor; write the settings; SetHopSize; SetWave;
// SetPosition(p0); PreAnalysisTo(p1) (stop when it returns 0); PrevTo(start of
// the voiced part); IterNextTo(end); Mivo_F0PostProcess_* on F0Curve.
//
// Per-frame step at p = LastPosition, r = Tolerance:
//   1. the WinSize samples from p (samples outside the wave read as 0); if
//      their largest (signed) value is below AmpThreshold the frame is skipped;
//   2. FixedRange 1: f = SpecStep (Method 0) over [0.5 MinF0, MaxF0] or YIN
//      (Method 1) with MinFreq 0.5 MinF0; the point (p, f) is added when
//      MinF0 < f < MaxF0;
//   3. FixedRange 0: g = SpecStep over [RefF0 / (1 + r), RefF0 (1 + r)] or YIN
//      with MinFreq RefF0 / (1 + r); when |g - RefF0| < RefF0 r the point
//      (p, g) is added and RefF0 = g.
//
// Checks (source unit "Mivo/src/Iterator/_F0Iterlyzer"): IterNextTo and
// IterPrevTo need RefF0 != 0, PrevTo needs InitF0 != 0 ("require
// pre-analysis."); the walks need a positive HopSize ("require hopsize.");
// a Method other than 0 or 1 aborts at the first non-silent frame ("No
// method assigned."). The wave must carry a window (checked by the
// estimators).
//
// The Double twin has a PMatch_Double_Double curve and double InitF0 and
// RefF0; its other settings are float, as in the Float twin.

#include <cstdint>

#include "kesh/Compiler.h"
#include "kesh/Interp.h"
#include "sorv/Container/Wave.h"

namespace mivo {

// Defaults of the settings.
constexpr float kF0DefaultMaxF0 = 1500.0f;
constexpr float kF0DefaultMinF0 = 50.0f;
constexpr float kF0DefaultTolerance = 0.3f;
constexpr float kF0DefaultAmpThreshold = 0.001f;
constexpr int kF0DefaultYINWinSize = 500;
constexpr float kF0DefaultYINThreshold = 0.2f;
constexpr int kF0DefaultHopSize = 256;

template <class T>
struct F0Iterlyzer {
  kesh::PMatch<T, T> F0Curve;  // X = sample position, Y = F0 in Hz (owned)
  float MaxF0;                 // upper F0 bound (Hz), fixed-range mode
  float MinF0;                 // lower F0 bound (Hz), fixed-range mode
  float Tolerance;             // relative F0 tolerance of tracking
  float AmpThreshold;          // frames whose largest sample is below this are silent
  uint8_t FixedRange;          // 1: fixed range; 0: track around RefF0
  uint8_t Method;              // 0 SpecStep, 1 YIN
  int32_t YINWinSize;          // YIN integration length (samples)
  float YINThreshold;          // YIN dip threshold
  sorv::Wave<T>* Wave;         // analysed wave with a window (not owned)
  int32_t HopSize;
  int32_t LastPosition;
  int32_t InitPosition;
  T InitF0;                    // F0 of the pre-analysis; 0 = not found
  T RefF0;                     // running reference of tracking; 0 = none yet
};

}  // namespace mivo

using Mivo_F0Iterlyzer_Float = mivo::F0Iterlyzer<float>;
using Mivo_F0Iterlyzer_Double = mivo::F0Iterlyzer<double>;

// Names declared here through macros, listed so that a search finds them:
//   Mivo_F0Iterlyzer_Float_Ctor            Mivo_F0Iterlyzer_Double_Ctor
//   Mivo_F0Iterlyzer_Float_Dtor            Mivo_F0Iterlyzer_Double_Dtor
//   Mivo_F0Iterlyzer_Float_From            Mivo_F0Iterlyzer_Double_From
//   Mivo_F0Iterlyzer_Float_Clear           Mivo_F0Iterlyzer_Double_Clear
//   Mivo_F0Iterlyzer_Float_SetWave         Mivo_F0Iterlyzer_Double_SetWave
//   Mivo_F0Iterlyzer_Float_SetHopSize      Mivo_F0Iterlyzer_Double_SetHopSize
//   Mivo_F0Iterlyzer_Float_SetPosition     Mivo_F0Iterlyzer_Double_SetPosition
//   Mivo_F0Iterlyzer_Float_GetPosition     Mivo_F0Iterlyzer_Double_GetPosition
//   Mivo_F0Iterlyzer_Float_SetRefFreq      Mivo_F0Iterlyzer_Double_SetRefFreq
//   Mivo_F0Iterlyzer_Float_PreAnalysisTo   Mivo_F0Iterlyzer_Double_PreAnalysisTo
//   Mivo_F0Iterlyzer_Float__IterProcess    Mivo_F0Iterlyzer_Double__IterProcess
//   Mivo_F0Iterlyzer_Float_IterNextTo      Mivo_F0Iterlyzer_Double_IterNextTo
//   Mivo_F0Iterlyzer_Float_IterPrevTo      Mivo_F0Iterlyzer_Double_IterPrevTo
//   Mivo_F0Iterlyzer_Float_PrevTo          Mivo_F0Iterlyzer_Double_PrevTo
//   Mivo_F0PostProcess_Double

// Operations (Float spelling):
//   Ctor               defaults above; the curve holds the point (0, 0)
//   Dtor               destroys the curve
//   From(src)          deep copy of the curve, Wave, positions, F0 values, settings
//   Clear              the curve back to the single point (0, 0); the rest stays
//   SetWave, SetHopSize, SetPosition, GetPosition
//   SetRefFreq(f0)     RefF0 = f0 (lets the walks run without pre-analysis)
//   PreAnalysisTo(p)   InitF0 = RefF0 = the secure estimate at InitPosition
//                      voted over [InitPosition, p); returns 1, or 0 (nothing
//                      changed) when it is below MinF0
//   _IterProcess(buf)  the per-frame step at LastPosition without moving; buf
//                      holds at least the wave's WinSize samples; returns 1
//                      when a point was added
//   IterNextTo(p)      frames LastPosition, + HopSize, ... below p; LastPosition
//                      ends at the first value >= p
//   IterPrevTo(p)      while LastPosition > max(p, HopSize): LastPosition -=
//                      HopSize, then the frame there
//   PrevTo(p)          IterPrevTo from InitPosition with RefF0 = InitF0, then
//                      LastPosition and RefF0 restored
// The walks return 0.
//
// Mivo_F0PostProcess_Float(curve, Window, Threshold, MinF0, MaxF0): with more
// than five points, the placeholder takes the second point's F0, then every
// point but the last is removed when it departs from the median (the upper
// middle) of the points within Window samples of it by more than Threshold
// times that median, when no other point lies within that reach, or when it
// is outside [MinF0, MaxF0]. Decisions use the values before any removal.
#define MIVO_F0ITERLYZER_DECLARE(Name, T)                                                                           \
  MIVO_API void Mivo_F0Iterlyzer_##Name##_Ctor(Mivo_F0Iterlyzer_##Name* This);                                      \
  MIVO_API void Mivo_F0Iterlyzer_##Name##_Dtor(Mivo_F0Iterlyzer_##Name* This);                                      \
  MIVO_API void Mivo_F0Iterlyzer_##Name##_From(Mivo_F0Iterlyzer_##Name* This, const Mivo_F0Iterlyzer_##Name* Sorc); \
  MIVO_API void Mivo_F0Iterlyzer_##Name##_Clear(Mivo_F0Iterlyzer_##Name* This);                                     \
  MIVO_API void Mivo_F0Iterlyzer_##Name##_SetWave(Mivo_F0Iterlyzer_##Name* This, Sorv_Wave_##Name* Sorc);           \
  MIVO_API void Mivo_F0Iterlyzer_##Name##_SetHopSize(Mivo_F0Iterlyzer_##Name* This, int HopSize);                   \
  MIVO_API void Mivo_F0Iterlyzer_##Name##_SetPosition(Mivo_F0Iterlyzer_##Name* This, int Position);                 \
  MIVO_API int Mivo_F0Iterlyzer_##Name##_GetPosition(const Mivo_F0Iterlyzer_##Name* This);                          \
  MIVO_API void Mivo_F0Iterlyzer_##Name##_SetRefFreq(Mivo_F0Iterlyzer_##Name* This, T F0);                          \
  MIVO_API int Mivo_F0Iterlyzer_##Name##_PreAnalysisTo(Mivo_F0Iterlyzer_##Name* This, int Position);                \
  MIVO_API int Mivo_F0Iterlyzer_##Name##__IterProcess(Mivo_F0Iterlyzer_##Name* This, T* Buffer);                    \
  MIVO_API int Mivo_F0Iterlyzer_##Name##_IterNextTo(Mivo_F0Iterlyzer_##Name* This, int Position);                   \
  MIVO_API int Mivo_F0Iterlyzer_##Name##_IterPrevTo(Mivo_F0Iterlyzer_##Name* This, int Position);                   \
  MIVO_API int Mivo_F0Iterlyzer_##Name##_PrevTo(Mivo_F0Iterlyzer_##Name* This, int Position);                       \
  MIVO_API void Mivo_F0PostProcess_##Name(PMatch_##Name##_##Name* Curve, int Window, T Threshold, T MinF0,          \
                                          T MaxF0);

MIVO_F0ITERLYZER_DECLARE(Float, float)
MIVO_F0ITERLYZER_DECLARE(Double, double)
#undef MIVO_F0ITERLYZER_DECLARE
