#pragma once
// The common part of the sinusoidal and HNM analysers: two STFT analysers
// run one sample apart over the wave, and every frame gets a refined F0 from
// the phase advance of its strongest bin near a rough F0 curve (RefF0).
//
// Follows the iterator conventions of STFTIterlyzer.h; SetPosition(p) sets
// both LastPosition and InitPosition to p.
//
// IterNextTo(dest)  frames at LastPosition, + H, ... below dest (the first
//                   STFT analyser at the frame position, the second one
//                   sample later). Frame i's F0 is the phase-advance estimate
//                   of the strongest bin between 0.7 and 1.6 times the curve's
//                   value r there; an estimate of 1500 Hz or more, or 50 Hz or
//                   less (or none), takes the previous frame's F0, or r for
//                   the first frame.
// PrevTo(dest)      frames at InitPosition - H, - 2H, ... above dest, walked
//                   from the latest down, with the search range 0.7 .. 1.4
//                   times r and the later frame's F0 as fallback. LastPosition
//                   and the forward positions of the STFT analysers are kept,
//                   so the two walks run in either order; the frame at
//                   InitPosition itself belongs to IterNextTo.
// Both give back 1 when the call completes (broken preconditions abort).
// PosList and F0List hold the frames of the current call (transient: the
// derived analysers clear them after building their model frames).
//
// Checks (source unit "Mivo/src/Iterator/_SinusoidalBase"; a derived class
// reports under the base's function name):
//   SetPosition           wave set ("improper call sequence(Wave not set yet).")
//   IterNextTo, PrevTo    wave set ("require wave."), RefF0 set ("require
//                         pitch curve.")
//   IterNextTo            dest > LastPosition ("destination position earlier
//                         than last position.")
//   PrevTo                dest < InitPosition ("destination position later
//                         than initial position")
// The STFT analysers add theirs (notably "incompatible winsize of wave." when
// the wave's window size is not FrameSize).
//
// Every operation has a _Double twin, whose curve is a PMatch_Double_Double.

#include <cstdint>

#include "kesh/Compiler.h"
#include "kesh/Interp.h"
#include "mivo/Iterator/STFTIterlyzer.h"
#include "sorv/Container/ListInt.h"
#include "sorv/Container/Wave.h"

namespace mivo {

template <class T>
struct SinusoidalBase {
  Sorv_List_Int PosList;          // positions of the frames of the current call
  T* F0List;                      // refined F0 (Hz) per entry of PosList (owned)
  int32_t F0List_Index;           // last used slot
  int32_t F0List_Size;            // capacity
  sorv::IWave<T>* Wave;           // not owned; its window must be FrameSize long
  int32_t FrameSize;              // STFT frame size N; 2048 after Ctor
  int32_t LastPosition;           // next frame of the forward walk
  int32_t InitPosition;           // start of the backward walk
  kesh::PMatch<T, T>* RefF0;      // rough F0 over sample position (not owned)
  STFTIterlyzer<T> SubIterlyzer1; // frames at the frame positions (hop 256 after Ctor)
  STFTIterlyzer<T> SubIterlyzer2; // the same, one sample later
};

}  // namespace mivo

using Mivo_SinusoidalBase_Float = mivo::SinusoidalBase<float>;
using Mivo_SinusoidalBase_Double = mivo::SinusoidalBase<double>;

// Names declared here through macros, listed so that a search finds them:
//   Mivo_SinusoidalBase_Float_Ctor          Mivo_SinusoidalBase_Double_Ctor
//   Mivo_SinusoidalBase_Float_CtorSize      Mivo_SinusoidalBase_Double_CtorSize
//   Mivo_SinusoidalBase_Float_Dtor          Mivo_SinusoidalBase_Double_Dtor
//   Mivo_SinusoidalBase_Float_Resize        Mivo_SinusoidalBase_Double_Resize
//   Mivo_SinusoidalBase_Float_From          Mivo_SinusoidalBase_Double_From
//   Mivo_SinusoidalBase_Float_Clear         Mivo_SinusoidalBase_Double_Clear
//   Mivo_SinusoidalBase_Float_SetWave       Mivo_SinusoidalBase_Double_SetWave
//   Mivo_SinusoidalBase_Float_SetHopSize    Mivo_SinusoidalBase_Double_SetHopSize
//   Mivo_SinusoidalBase_Float_SetPosition   Mivo_SinusoidalBase_Double_SetPosition
//   Mivo_SinusoidalBase_Float_GetPosition   Mivo_SinusoidalBase_Double_GetPosition
//   Mivo_SinusoidalBase_Float_SetPitch      Mivo_SinusoidalBase_Double_SetPitch
//   Mivo_SinusoidalBase_Float_IterNextTo    Mivo_SinusoidalBase_Double_IterNextTo
//   Mivo_SinusoidalBase_Float_PrevTo        Mivo_SinusoidalBase_Double_PrevTo

// Ctor          frame size 2048, STFT analysers of that size with hop 256,
//               empty lists, no wave, no curve, positions 0
// CtorSize(N)   the same with frame size N
// Dtor          destroys the lists and the STFT analysers
// Resize(N)     nothing when N equals FrameSize; else FrameSize = N and both
//               STFT analysers resized (their frames dropped)
// From(src)     copies PosList, both STFT analysers (with their frame size,
//               which FrameSize follows), Wave, both positions and RefF0
// Clear         empties PosList, F0List and both STFT analysers
// SetWave       Wave = wave; both STFT analysers get it (their positions 0)
// SetHopSize    hop of both STFT analysers
// SetPosition   LastPosition = InitPosition = p; analysers at p and p + 1
// GetPosition   LastPosition
// SetPitch      RefF0 = curve
#define MIVO_SINUSOIDALBASE_DECLARE(TN, T)                                                                 \
  MIVO_API void Mivo_SinusoidalBase_##TN##_Ctor(Mivo_SinusoidalBase_##TN* This);                           \
  MIVO_API void Mivo_SinusoidalBase_##TN##_CtorSize(Mivo_SinusoidalBase_##TN* This, int FrameSize);        \
  MIVO_API void Mivo_SinusoidalBase_##TN##_Dtor(Mivo_SinusoidalBase_##TN* This);                           \
  MIVO_API void Mivo_SinusoidalBase_##TN##_Resize(Mivo_SinusoidalBase_##TN* This, int FrameSize);          \
  MIVO_API void Mivo_SinusoidalBase_##TN##_From(Mivo_SinusoidalBase_##TN* This,                            \
                                                const Mivo_SinusoidalBase_##TN* Sorc);                     \
  MIVO_API void Mivo_SinusoidalBase_##TN##_Clear(Mivo_SinusoidalBase_##TN* This);                          \
  MIVO_API void Mivo_SinusoidalBase_##TN##_SetWave(Mivo_SinusoidalBase_##TN* This, Sorv_IWave_##TN* Sorc); \
  MIVO_API void Mivo_SinusoidalBase_##TN##_SetHopSize(Mivo_SinusoidalBase_##TN* This, int HopSize);        \
  MIVO_API void Mivo_SinusoidalBase_##TN##_SetPosition(Mivo_SinusoidalBase_##TN* This, int Position);      \
  MIVO_API int Mivo_SinusoidalBase_##TN##_GetPosition(const Mivo_SinusoidalBase_##TN* This);               \
  MIVO_API void Mivo_SinusoidalBase_##TN##_SetPitch(Mivo_SinusoidalBase_##TN* This,                        \
                                                    PMatch_##TN##_##TN* Curve);                            \
  MIVO_API int Mivo_SinusoidalBase_##TN##_IterNextTo(Mivo_SinusoidalBase_##TN* This, int Position);        \
  MIVO_API int Mivo_SinusoidalBase_##TN##_PrevTo(Mivo_SinusoidalBase_##TN* This, int Position);

MIVO_SINUSOIDALBASE_DECLARE(Float, float)
MIVO_SINUSOIDALBASE_DECLARE(Double, double)
#undef MIVO_SINUSOIDALBASE_DECLARE
