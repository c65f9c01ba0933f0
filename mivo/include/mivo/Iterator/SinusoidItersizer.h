#pragma once
// Additive synthesis of sinusoid frames queued at pulse positions. Between two
// pulses every partial is a cosine whose amplitude moves linearly and whose
// phase runs linearly from the phase reached at the first pulse to a target
// phase at the second. Targets are derived from a reference phase vector (the
// initial phase, or with PhaseControl set the phase anchors, interpolated)
// and the time since the fundamental last completed a cycle (PhaseOrigin), so
// the harmonics stay locked to the reference: the voice keeps its waveform.
//
// Iterator conventions as for the STFT classes: SetPosition fixes
// InitPosition and LastPosition; IterNextTo(p) renders [LastPosition, p) and
// moves LastPosition to p; PrevTo(p) renders [p, InitPosition) from the
// initial state and leaves the forward state (LastPosition, PhaseOrigin,
// CurrPhase) as it was. Samples are set, not added. Rendering needs frames on
// both sides of the rendered range; without them nothing is rendered (result 0).
//
// Checks (source unit "Mivo/src/Iterator/_SinusoidItersizer", abort):
//   a wave ("require wave."), one frame per pulse ("unmatching number of
//   pulses and sinusoidal frames."), IterNextTo past LastPosition
//   ("destination position earlier than source position."), PrevTo before
//   InitPosition ("destination position later than source position.").
//
// Every operation has a _Double twin.

#include <cstdint>

#include "kesh/Compiler.h"
#include "kesh/Interp.h"
#include "mivo/Sinusoid.h"
#include "sorv/Container/DataFrame.h"
#include "sorv/Container/List.h"
#include "sorv/Container/ListInt.h"
#include "sorv/Container/Wave.h"

namespace mivo {

template <class T>
struct SinusoidItersizer {
  Sorv_List_Int PulseList;                  // positions of the queued frames, ascending
  sorv::List<Sinusoid<T>> SinuList;         // one frame per pulse
  int32_t PhaseControl;                     // 1: targets from the anchors, 0: from InitPhase
  kesh::PMatch<T, T> PhseMatch;             // (p, p) per phase anchor: the sorted anchor positions
  sorv::List<sorv::DataFrame<T>> PhseList;  // one phase vector per anchor, in PhseMatch order
  sorv::IWave<T>* Wave;                     // output (not owned)
  int32_t LastPosition;
  double PhaseOrigin;                       // a time (samples) at a whole cycle of the fundamental (double:
                                            // a float loses its fraction in long notes)
  int32_t InitPosition;
  sorv::DataFrame<T> CurrPhase;             // phases at LastPosition
  sorv::DataFrame<T> InitPhase;             // the reference set by SetInitPhase
};

}  // namespace mivo

using Mivo_SinusoidItersizer_Float = mivo::SinusoidItersizer<float>;
using Mivo_SinusoidItersizer_Double = mivo::SinusoidItersizer<double>;

// Names declared here through macros, listed so that a search finds them:
//   Mivo_SinusoidItersizer_Float_Ctor           Mivo_SinusoidItersizer_Double_Ctor
//   Mivo_SinusoidItersizer_Float_Dtor           Mivo_SinusoidItersizer_Double_Dtor
//   Mivo_SinusoidItersizer_Float_From           Mivo_SinusoidItersizer_Double_From
//   Mivo_SinusoidItersizer_Float_Clear          Mivo_SinusoidItersizer_Double_Clear
//   Mivo_SinusoidItersizer_Float_PPClear        Mivo_SinusoidItersizer_Double_PPClear
//   Mivo_SinusoidItersizer_Float_SetWave        Mivo_SinusoidItersizer_Double_SetWave
//   Mivo_SinusoidItersizer_Float_SetPosition    Mivo_SinusoidItersizer_Double_SetPosition
//   Mivo_SinusoidItersizer_Float_GetPosition    Mivo_SinusoidItersizer_Double_GetPosition
//   Mivo_SinusoidItersizer_Float_SetInitPhase   Mivo_SinusoidItersizer_Double_SetInitPhase
//   Mivo_SinusoidItersizer_Float_AddPhase       Mivo_SinusoidItersizer_Double_AddPhase
//   Mivo_SinusoidItersizer_Float_Add            Mivo_SinusoidItersizer_Double_Add
//   Mivo_SinusoidItersizer_Float_IterNextTo     Mivo_SinusoidItersizer_Double_IterNextTo
//   Mivo_SinusoidItersizer_Float_PrevTo         Mivo_SinusoidItersizer_Double_PrevTo

// Ctor          empty lists, PhaseControl 0, no wave, positions 0, CurrPhase
//               and InitPhase 100 zeros
// Dtor, From (deep copy; the wave is shared), Clear (empties pulses, frames
//               and anchors; keeps phases and positions), PPClear (pulses and
//               frames only)
// SetWave, SetPosition (also PhaseOrigin), GetPosition (LastPosition)
// SetInitPhase  InitPhase := copy; CurrPhase too while LastPosition is
//               InitPosition; then an anchor at InitPosition
// AddPhase      an anchor (phase vector) at a position
// Add           a sinusoid frame at a position
// IterNextTo, PrevTo  render; 1 when something was rendered, else 0
#define MIVO_SINUSOIDITERSIZER_DECLARE(TN, T)                                                                    \
  MIVO_API void Mivo_SinusoidItersizer_##TN##_Ctor(Mivo_SinusoidItersizer_##TN* This);                           \
  MIVO_API void Mivo_SinusoidItersizer_##TN##_Dtor(Mivo_SinusoidItersizer_##TN* This);                           \
  MIVO_API void Mivo_SinusoidItersizer_##TN##_From(Mivo_SinusoidItersizer_##TN* This,                            \
                                                   const Mivo_SinusoidItersizer_##TN* Sorc);                     \
  MIVO_API void Mivo_SinusoidItersizer_##TN##_Clear(Mivo_SinusoidItersizer_##TN* This);                          \
  MIVO_API void Mivo_SinusoidItersizer_##TN##_PPClear(Mivo_SinusoidItersizer_##TN* This);                        \
  MIVO_API void Mivo_SinusoidItersizer_##TN##_SetWave(Mivo_SinusoidItersizer_##TN* This, Sorv_IWave_##TN* Dest); \
  MIVO_API void Mivo_SinusoidItersizer_##TN##_SetPosition(Mivo_SinusoidItersizer_##TN* This, int Position);      \
  MIVO_API int Mivo_SinusoidItersizer_##TN##_GetPosition(const Mivo_SinusoidItersizer_##TN* This);               \
  MIVO_API void Mivo_SinusoidItersizer_##TN##_SetInitPhase(Mivo_SinusoidItersizer_##TN* This,                    \
                                                           const Sorv_DataFrame_##TN* Phase);                    \
  MIVO_API void Mivo_SinusoidItersizer_##TN##_AddPhase(Mivo_SinusoidItersizer_##TN* This,                        \
                                                       const Sorv_DataFrame_##TN* Phase, int Position);          \
  MIVO_API void Mivo_SinusoidItersizer_##TN##_Add(Mivo_SinusoidItersizer_##TN* This,                             \
                                                  const Mivo_Sinusoid_##TN* Sinu, int Position);                 \
  MIVO_API int Mivo_SinusoidItersizer_##TN##_IterNextTo(Mivo_SinusoidItersizer_##TN* This, int Position);        \
  MIVO_API int Mivo_SinusoidItersizer_##TN##_PrevTo(Mivo_SinusoidItersizer_##TN* This, int Position);

MIVO_SINUSOIDITERSIZER_DECLARE(Float, float)
MIVO_SINUSOIDITERSIZER_DECLARE(Double, double)
#undef MIVO_SINUSOIDITERSIZER_DECLARE
