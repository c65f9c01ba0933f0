#pragma once
// Pitch-synchronous overlap-add synthesis.
//
// Mivo_PSOLAItersizer holds grains (data frames, each cut from a source wave
// around one analysed pulse) queued at the output pulse positions where they
// are to be placed. Walking the output wave, it renders every queued pulse it
// passes: the grain times a window of the grain's own length, added into the
// wave over pulse - size/2 .. pulse - size/2 + size - 1. Rendered grains leave
// the queue. Overlapping grains simply sum (no normalisation).
//
// Positions: IterNextTo(p) renders the pulses in (LastPosition, p] and moves
// to p; IterPrevTo(p) renders those in (p, LastPosition] and moves to p;
// PrevTo(p) renders those in (p, InitPosition] and keeps LastPosition. A step
// that finds no queued pulse at or before its upper end changes nothing.
// Pulses at or before LastPosition when a forward step starts stay queued.
//
// Typical use: Ctor, SetWave, SetPosition, SetWindow, any number of Add, then
// IterNextTo and/or PrevTo, then Dtor. Broken calling orders (no wave, no
// window, a destination on the wrong side, lists out of step) print the
// "RAssert failed: ..." line and abort.
//
// Method:
//   PSOLA: E. Moulines and F. Charpentier, "Pitch-synchronous waveform
//   processing techniques for text-to-speech synthesis using diphones", Speech
//   Communication 9(5-6), 453-467, 1990.

#include <cstdint>

#include "kesh/Compiler.h"
#include "kesh/Window.h"
#include "sorv/Container/DataFrame.h"
#include "sorv/Container/List.h"
#include "sorv/Container/ListInt.h"
#include "sorv/Container/Wave.h"

namespace mivo {

template <class T>
struct PSOLAItersizer {
  sorv::List<sorv::DataFrame<T>> DataList;  // queued grains, one per pulse (owned)
  Sorv_List_Int PulseList;                  // queued output pulses, ascending (owned)
  sorv::IWave<T>* Wave;                     // output wave (not owned)
  kesh::FWindow<T>* Window;                 // grain window generator (not owned)
  int32_t LastPosition;
  int32_t InitPosition;
};

}  // namespace mivo

using Mivo_PSOLAItersizer_Float = mivo::PSOLAItersizer<float>;
using Mivo_PSOLAItersizer_Double = mivo::PSOLAItersizer<double>;

// Names declared here through macros, listed so that a search finds them:
//   Mivo_PSOLAItersizer_Float_Ctor             Mivo_PSOLAItersizer_Double_Ctor
//   Mivo_PSOLAItersizer_Float_Dtor             Mivo_PSOLAItersizer_Double_Dtor
//   Mivo_PSOLAItersizer_Float_From             Mivo_PSOLAItersizer_Double_From
//   Mivo_PSOLAItersizer_Float_SetWave          Mivo_PSOLAItersizer_Double_SetWave
//   Mivo_PSOLAItersizer_Float_SetWindow        Mivo_PSOLAItersizer_Double_SetWindow
//   Mivo_PSOLAItersizer_Float_SetPosition      Mivo_PSOLAItersizer_Double_SetPosition
//   Mivo_PSOLAItersizer_Float_GetPosition      Mivo_PSOLAItersizer_Double_GetPosition
//   Mivo_PSOLAItersizer_Float_RepositionFrom   Mivo_PSOLAItersizer_Double_RepositionFrom
//   Mivo_PSOLAItersizer_Float_Add              Mivo_PSOLAItersizer_Double_Add
//   Mivo_PSOLAItersizer_Float_IterNextTo       Mivo_PSOLAItersizer_Double_IterNextTo
//   Mivo_PSOLAItersizer_Float_IterPrevTo       Mivo_PSOLAItersizer_Double_IterPrevTo
//   Mivo_PSOLAItersizer_Float_PrevTo           Mivo_PSOLAItersizer_Double_PrevTo

// Operations (Float spelling; the Double twin behaves alike):
//   Ctor                 empty lists, no wave, no window, positions 0
//   Dtor                 destroys the two lists
//   From(src)            deep copy of the lists; the wave and window references
//                        and both positions copied
//   SetWave / SetWindow  the output wave / the window generator
//   SetPosition(p)       LastPosition = InitPosition = p
//   GetPosition          LastPosition
//   RepositionFrom(p)    shifts every queued pulse so the first lies at p
//   Add(grain, p)        queues a copy of the grain at pulse p, after any
//                        pulses equal to p
//   IterNextTo / IterPrevTo / PrevTo  render, see above; return nothing
#define MIVO_PSOLAITERSIZER_DECLARE(Name, T)                                                             \
  MIVO_API void Mivo_PSOLAItersizer_##Name##_Ctor(Mivo_PSOLAItersizer_##Name* This);                     \
  MIVO_API void Mivo_PSOLAItersizer_##Name##_Dtor(Mivo_PSOLAItersizer_##Name* This);                     \
  MIVO_API void Mivo_PSOLAItersizer_##Name##_From(Mivo_PSOLAItersizer_##Name* This,                      \
                                                  const Mivo_PSOLAItersizer_##Name* Sorc);               \
  MIVO_API void Mivo_PSOLAItersizer_##Name##_SetWave(Mivo_PSOLAItersizer_##Name* This,                   \
                                                     Sorv_IWave_##Name* Dest);                           \
  MIVO_API void Mivo_PSOLAItersizer_##Name##_SetWindow(Mivo_PSOLAItersizer_##Name* This,                 \
                                                       Kesh_FWindow_##Name* Window);                     \
  MIVO_API void Mivo_PSOLAItersizer_##Name##_SetPosition(Mivo_PSOLAItersizer_##Name* This,               \
                                                         int Position);                                  \
  MIVO_API int Mivo_PSOLAItersizer_##Name##_GetPosition(const Mivo_PSOLAItersizer_##Name* This);         \
  MIVO_API void Mivo_PSOLAItersizer_##Name##_RepositionFrom(Mivo_PSOLAItersizer_##Name* This,            \
                                                            int Position);                               \
  MIVO_API void Mivo_PSOLAItersizer_##Name##_Add(Mivo_PSOLAItersizer_##Name* This,                       \
                                                 const Sorv_DataFrame_##Name* Sorc, int Position);       \
  MIVO_API void Mivo_PSOLAItersizer_##Name##_IterNextTo(Mivo_PSOLAItersizer_##Name* This, int Position); \
  MIVO_API void Mivo_PSOLAItersizer_##Name##_IterPrevTo(Mivo_PSOLAItersizer_##Name* This, int Position); \
  MIVO_API void Mivo_PSOLAItersizer_##Name##_PrevTo(Mivo_PSOLAItersizer_##Name* This, int Position);

MIVO_PSOLAITERSIZER_DECLARE(Float, float)
MIVO_PSOLAITERSIZER_DECLARE(Double, double)
#undef MIVO_PSOLAITERSIZER_DECLARE
