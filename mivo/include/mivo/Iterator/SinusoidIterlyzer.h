#pragma once
// Sinusoidal analysis: one Mivo_Sinusoid per frame of the SinusoidalBase
// walk (see SinusoidalBase.h), with (int)(UpperFreq / f0) harmonics of the
// frame's refined F0, each the strongest peak within +-f0/2 of its nominal
// frequency in the first STFT analyser's spectrum. With GenPhase set, one
// phase frame per sinusoid (the peak bins' phases + pi) goes into PhaseList.
//
// IterNextTo / PrevTo run the base step, insert every frame's position into
// PulseList (ascending) and its sinusoid (and phases) at the same index into
// SinuList (and PhaseList), then clear the base part: the result lists keep
// growing over calls. Both give back 1 when the call completes.
//
// From copies the base part, PulseList and SinuList (not PhaseList,
// GenPhase, UpperFreq); Clear clears the base part, PulseList and SinuList
// (not PhaseList); Dtor destroys everything. The checks are the base's,
// reported under the base's names.

#include <cstdint>

#include "kesh/Compiler.h"
#include "mivo/Iterator/SinusoidalBase.h"
#include "mivo/Sinusoid.h"
#include "sorv/Container/List.h"

namespace mivo {

template <class T>
struct SinusoidIterlyzer : SinusoidalBase<T> {
  int8_t GenPhase;                             // 1: also measure phases; 0 after Ctor
  Sorv_List_Int PulseList;                     // positions of all frames so far, ascending
  sorv::List<Sinusoid<T>> SinuList;            // the frames, parallel to PulseList
  sorv::List<sorv::DataFrame<T>> PhaseList;    // with GenPhase: phases per frame
  T UpperFreq;                                 // highest harmonic, Hz; 10000 after Ctor
};

}  // namespace mivo

using Mivo_SinusoidIterlyzer_Float = mivo::SinusoidIterlyzer<float>;
using Mivo_SinusoidIterlyzer_Double = mivo::SinusoidIterlyzer<double>;

// Names declared here through macros, listed so that a search finds them:
//   Mivo_SinusoidIterlyzer_Float_Ctor           Mivo_SinusoidIterlyzer_Double_Ctor
//   Mivo_SinusoidIterlyzer_Float_CtorSize       Mivo_SinusoidIterlyzer_Double_CtorSize
//   Mivo_SinusoidIterlyzer_Float_Dtor           Mivo_SinusoidIterlyzer_Double_Dtor
//   Mivo_SinusoidIterlyzer_Float_Resize         Mivo_SinusoidIterlyzer_Double_Resize
//   Mivo_SinusoidIterlyzer_Float_From           Mivo_SinusoidIterlyzer_Double_From
//   Mivo_SinusoidIterlyzer_Float_Clear          Mivo_SinusoidIterlyzer_Double_Clear
//   Mivo_SinusoidIterlyzer_Float_SetWave        Mivo_SinusoidIterlyzer_Double_SetWave
//   Mivo_SinusoidIterlyzer_Float_SetHopSize     Mivo_SinusoidIterlyzer_Double_SetHopSize
//   Mivo_SinusoidIterlyzer_Float_SetPosition    Mivo_SinusoidIterlyzer_Double_SetPosition
//   Mivo_SinusoidIterlyzer_Float_GetPosition    Mivo_SinusoidIterlyzer_Double_GetPosition
//   Mivo_SinusoidIterlyzer_Float_SetPitch       Mivo_SinusoidIterlyzer_Double_SetPitch
//   Mivo_SinusoidIterlyzer_Float_SetUpperFreq   Mivo_SinusoidIterlyzer_Double_SetUpperFreq
//   Mivo_SinusoidIterlyzer_Float_IterNextTo     Mivo_SinusoidIterlyzer_Double_IterNextTo
//   Mivo_SinusoidIterlyzer_Float_PrevTo         Mivo_SinusoidIterlyzer_Double_PrevTo

#define MIVO_SINUSOIDITERLYZER_DECLARE(TN, T)                                                               \
  MIVO_API void Mivo_SinusoidIterlyzer_##TN##_Ctor(Mivo_SinusoidIterlyzer_##TN* This);                      \
  MIVO_API void Mivo_SinusoidIterlyzer_##TN##_CtorSize(Mivo_SinusoidIterlyzer_##TN* This, int FrameSize);   \
  MIVO_API void Mivo_SinusoidIterlyzer_##TN##_Dtor(Mivo_SinusoidIterlyzer_##TN* This);                      \
  MIVO_API void Mivo_SinusoidIterlyzer_##TN##_Resize(Mivo_SinusoidIterlyzer_##TN* This, int FrameSize);     \
  MIVO_API void Mivo_SinusoidIterlyzer_##TN##_From(Mivo_SinusoidIterlyzer_##TN* This,                       \
                                                   const Mivo_SinusoidIterlyzer_##TN* Sorc);                \
  MIVO_API void Mivo_SinusoidIterlyzer_##TN##_Clear(Mivo_SinusoidIterlyzer_##TN* This);                     \
  MIVO_API void Mivo_SinusoidIterlyzer_##TN##_SetWave(Mivo_SinusoidIterlyzer_##TN* This,                    \
                                                      Sorv_IWave_##TN* Sorc);                               \
  MIVO_API void Mivo_SinusoidIterlyzer_##TN##_SetHopSize(Mivo_SinusoidIterlyzer_##TN* This, int HopSize);   \
  MIVO_API void Mivo_SinusoidIterlyzer_##TN##_SetPosition(Mivo_SinusoidIterlyzer_##TN* This, int Position); \
  MIVO_API int Mivo_SinusoidIterlyzer_##TN##_GetPosition(const Mivo_SinusoidIterlyzer_##TN* This);          \
  MIVO_API void Mivo_SinusoidIterlyzer_##TN##_SetPitch(Mivo_SinusoidIterlyzer_##TN* This,                   \
                                                       PMatch_##TN##_##TN* Curve);                          \
  MIVO_API void Mivo_SinusoidIterlyzer_##TN##_SetUpperFreq(Mivo_SinusoidIterlyzer_##TN* This, T Freq);      \
  MIVO_API int Mivo_SinusoidIterlyzer_##TN##_IterNextTo(Mivo_SinusoidIterlyzer_##TN* This, int Position);   \
  MIVO_API int Mivo_SinusoidIterlyzer_##TN##_PrevTo(Mivo_SinusoidIterlyzer_##TN* This, int Position);

MIVO_SINUSOIDITERLYZER_DECLARE(Float, float)
MIVO_SINUSOIDITERLYZER_DECLARE(Double, double)
#undef MIVO_SINUSOIDITERLYZER_DECLARE
