#pragma once
// Harmonic-plus-noise analysis: one Mivo_HNMFrame per frame of the
// SinusoidalBase walk (see SinusoidalBase.h), with (int)(UpperFreq / f0)
// harmonics of the frame's refined F0 measured in the first STFT analyser's
// spectrum and the noise envelope of what they leave; the frame's SampleRate
// is the wave's. With GenPhase set, one phase frame per HNM frame (the peak
// bins' phases + pi) goes into PhaseList.
//
// IterNextTo / PrevTo run the base step, insert every frame's position into
// PulseList (ascending) and its frame (and phases) at the same index into
// HNMList (and PhaseList), then clear the base part: the result lists keep
// growing over calls. Both give back 1 when the call completes.
//
// Calling order of the unit-database generator: CtorSize(N); SetWave (a wave
// with an N-sample window); SetHopSize; SetPosition; SetUpperFreq; SetPitch;
// GenPhase = 1; PrevTo(start of the voiced part); IterNextTo(end); then
// PulseList, HNMList and PhaseList are read directly.
//
// From copies the base part, PulseList and HNMList (not PhaseList, GenPhase,
// UpperFreq); Clear clears the base part, PulseList and HNMList (not
// PhaseList); Dtor destroys everything. The checks are the base's, reported
// under the base's names.
//
// Method:
//   Harmonic-plus-noise model: Y. Stylianou, "Applying the harmonic plus noise
//   model in concatenative speech synthesis", IEEE Trans. Speech and Audio
//   Processing 9(1), 21-29, 2001.

#include <cstdint>

#include "kesh/Compiler.h"
#include "mivo/HNMFrame.h"
#include "mivo/Iterator/SinusoidalBase.h"
#include "sorv/Container/List.h"

namespace mivo {

template <class T>
struct HNMIterlyzer : SinusoidalBase<T> {
  int8_t GenPhase;                             // 1: also measure phases; 0 after Ctor
  Sorv_List_Int PulseList;                     // positions of all frames so far, ascending
  sorv::List<HNMFrame<T>> HNMList;             // the frames, parallel to PulseList
  sorv::List<sorv::DataFrame<T>> PhaseList;    // with GenPhase: phases per frame
  T UpperFreq;                                 // highest harmonic, Hz; 10000 after Ctor
};

}  // namespace mivo

using Mivo_HNMIterlyzer_Float = mivo::HNMIterlyzer<float>;
using Mivo_HNMIterlyzer_Double = mivo::HNMIterlyzer<double>;

// Names declared here through macros, listed so that a search finds them:
//   Mivo_HNMIterlyzer_Float_Ctor           Mivo_HNMIterlyzer_Double_Ctor
//   Mivo_HNMIterlyzer_Float_CtorSize       Mivo_HNMIterlyzer_Double_CtorSize
//   Mivo_HNMIterlyzer_Float_Dtor           Mivo_HNMIterlyzer_Double_Dtor
//   Mivo_HNMIterlyzer_Float_Resize         Mivo_HNMIterlyzer_Double_Resize
//   Mivo_HNMIterlyzer_Float_From           Mivo_HNMIterlyzer_Double_From
//   Mivo_HNMIterlyzer_Float_Clear          Mivo_HNMIterlyzer_Double_Clear
//   Mivo_HNMIterlyzer_Float_SetWave        Mivo_HNMIterlyzer_Double_SetWave
//   Mivo_HNMIterlyzer_Float_SetHopSize     Mivo_HNMIterlyzer_Double_SetHopSize
//   Mivo_HNMIterlyzer_Float_SetPosition    Mivo_HNMIterlyzer_Double_SetPosition
//   Mivo_HNMIterlyzer_Float_GetPosition    Mivo_HNMIterlyzer_Double_GetPosition
//   Mivo_HNMIterlyzer_Float_SetPitch       Mivo_HNMIterlyzer_Double_SetPitch
//   Mivo_HNMIterlyzer_Float_SetUpperFreq   Mivo_HNMIterlyzer_Double_SetUpperFreq
//   Mivo_HNMIterlyzer_Float_IterNextTo     Mivo_HNMIterlyzer_Double_IterNextTo
//   Mivo_HNMIterlyzer_Float_PrevTo         Mivo_HNMIterlyzer_Double_PrevTo

#define MIVO_HNMITERLYZER_DECLARE(TN, T)                                                               \
  MIVO_API void Mivo_HNMIterlyzer_##TN##_Ctor(Mivo_HNMIterlyzer_##TN* This);                           \
  MIVO_API void Mivo_HNMIterlyzer_##TN##_CtorSize(Mivo_HNMIterlyzer_##TN* This, int FrameSize);        \
  MIVO_API void Mivo_HNMIterlyzer_##TN##_Dtor(Mivo_HNMIterlyzer_##TN* This);                           \
  MIVO_API void Mivo_HNMIterlyzer_##TN##_Resize(Mivo_HNMIterlyzer_##TN* This, int FrameSize);          \
  MIVO_API void Mivo_HNMIterlyzer_##TN##_From(Mivo_HNMIterlyzer_##TN* This,                            \
                                              const Mivo_HNMIterlyzer_##TN* Sorc);                     \
  MIVO_API void Mivo_HNMIterlyzer_##TN##_Clear(Mivo_HNMIterlyzer_##TN* This);                          \
  MIVO_API void Mivo_HNMIterlyzer_##TN##_SetWave(Mivo_HNMIterlyzer_##TN* This, Sorv_IWave_##TN* Sorc); \
  MIVO_API void Mivo_HNMIterlyzer_##TN##_SetHopSize(Mivo_HNMIterlyzer_##TN* This, int HopSize);        \
  MIVO_API void Mivo_HNMIterlyzer_##TN##_SetPosition(Mivo_HNMIterlyzer_##TN* This, int Position);      \
  MIVO_API int Mivo_HNMIterlyzer_##TN##_GetPosition(const Mivo_HNMIterlyzer_##TN* This);               \
  MIVO_API void Mivo_HNMIterlyzer_##TN##_SetPitch(Mivo_HNMIterlyzer_##TN* This,                        \
                                                  PMatch_##TN##_##TN* Curve);                          \
  MIVO_API void Mivo_HNMIterlyzer_##TN##_SetUpperFreq(Mivo_HNMIterlyzer_##TN* This, T Freq);           \
  MIVO_API int Mivo_HNMIterlyzer_##TN##_IterNextTo(Mivo_HNMIterlyzer_##TN* This, int Position);        \
  MIVO_API int Mivo_HNMIterlyzer_##TN##_PrevTo(Mivo_HNMIterlyzer_##TN* This, int Position);

MIVO_HNMITERLYZER_DECLARE(Float, float)
MIVO_HNMITERLYZER_DECLARE(Double, double)
#undef MIVO_HNMITERLYZER_DECLARE
