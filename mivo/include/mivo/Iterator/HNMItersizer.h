#pragma once
// Harmonic-plus-noise synthesis: HNM frames queued at positions one hop
// apart render their harmonics through a sinusoid itersizer (SubsizerS) and
// their noise envelopes, as spectra with random phases, through an STFT
// itersizer (SubsizerN, weighting every frame by the wave's window). The
// harmonics set the samples, the noise is added on top.
//
// Iterator conventions as for the sinusoid itersizer; PrevTo renders the part
// before InitPosition. A forward step to a position with no new frame in
// between renders nothing and moves nothing. Frames more than 1024 samples
// past the start and more than 1024 samples behind the current position are
// dropped as rendering goes on.
//
// The forward render owns the samples from the start position on, the
// backward render those before it: noise frames whose windows reach across
// the start are rendered by both, each keeping only its own side, so the
// noise is at full level right from the start.
//
// Noise phases are uniform in [-pi, pi], drawn from the runtime's rand()
// (never seeded here, so every run repeats the same noise).
//
// Checks (source unit "Mivo/src/Iterator/_HNMItersizer", abort): a wave
// ("require wave."), a hop size ("require hopsize."), and the destination
// side as for the sinusoid itersizer.
//
// Every operation has a _Double twin.
//
// Method:
//   Harmonic-plus-noise model: Y. Stylianou, "Applying the harmonic plus noise
//   model in concatenative speech synthesis", IEEE Trans. Speech and Audio
//   Processing 9(1), 21-29, 2001.

#include <cstdint>

#include "kesh/Compiler.h"
#include "mivo/HNMFrame.h"
#include "mivo/Iterator/STFTItersizer.h"
#include "mivo/Iterator/SinusoidItersizer.h"

namespace mivo {

template <class T>
struct HNMItersizer {
  Sorv_List_Int PulseList;           // positions of the queued frames
  sorv::List<HNMFrame<T>> HNMList;   // one frame per pulse
  int32_t PhaseControl;              // copied into SubsizerS before every step
  SinusoidItersizer<T> SubsizerS;    // harmonics
  STFTItersizer<T> SubsizerN;        // noise
  int32_t HopSize;                   // 0 = not set
  int32_t FFTSize;                   // size of the noise spectra
  int32_t InitPosition;
};

}  // namespace mivo

using Mivo_HNMItersizer_Float = mivo::HNMItersizer<float>;
using Mivo_HNMItersizer_Double = mivo::HNMItersizer<double>;

// Names declared here through macros, listed so that a search finds them:
//   Mivo_HNMItersizer_Float_Ctor           Mivo_HNMItersizer_Double_Ctor
//   Mivo_HNMItersizer_Float_CtorSize       Mivo_HNMItersizer_Double_CtorSize
//   Mivo_HNMItersizer_Float_Dtor           Mivo_HNMItersizer_Double_Dtor
//   Mivo_HNMItersizer_Float_Resize         Mivo_HNMItersizer_Double_Resize
//   Mivo_HNMItersizer_Float_From           Mivo_HNMItersizer_Double_From
//   Mivo_HNMItersizer_Float_Clear          Mivo_HNMItersizer_Double_Clear
//   Mivo_HNMItersizer_Float_SetWave        Mivo_HNMItersizer_Double_SetWave
//   Mivo_HNMItersizer_Float_SetHopSize     Mivo_HNMItersizer_Double_SetHopSize
//   Mivo_HNMItersizer_Float_SetPosition    Mivo_HNMItersizer_Double_SetPosition
//   Mivo_HNMItersizer_Float_GetPosition    Mivo_HNMItersizer_Double_GetPosition
//   Mivo_HNMItersizer_Float_SetInitPhase   Mivo_HNMItersizer_Double_SetInitPhase
//   Mivo_HNMItersizer_Float_AddPhase       Mivo_HNMItersizer_Double_AddPhase
//   Mivo_HNMItersizer_Float_Add            Mivo_HNMItersizer_Double_Add
//   Mivo_HNMItersizer_Float_IterNextTo     Mivo_HNMItersizer_Double_IterNextTo
//   Mivo_HNMItersizer_Float_PrevTo         Mivo_HNMItersizer_Double_PrevTo

#define MIVO_HNMITERSIZER_DECLARE(TN, T)                                                                               \
  MIVO_API void Mivo_HNMItersizer_##TN##_Ctor(Mivo_HNMItersizer_##TN* This);                                           \
  MIVO_API void Mivo_HNMItersizer_##TN##_CtorSize(Mivo_HNMItersizer_##TN* This, int Size);                             \
  MIVO_API void Mivo_HNMItersizer_##TN##_Dtor(Mivo_HNMItersizer_##TN* This);                                           \
  MIVO_API void Mivo_HNMItersizer_##TN##_Resize(Mivo_HNMItersizer_##TN* This, int Size);                               \
  MIVO_API void Mivo_HNMItersizer_##TN##_From(Mivo_HNMItersizer_##TN* This, const Mivo_HNMItersizer_##TN* Sorc);       \
  MIVO_API void Mivo_HNMItersizer_##TN##_Clear(Mivo_HNMItersizer_##TN* This);                                          \
  MIVO_API void Mivo_HNMItersizer_##TN##_SetWave(Mivo_HNMItersizer_##TN* This, Sorv_IWave_##TN* Dest);                 \
  MIVO_API void Mivo_HNMItersizer_##TN##_SetHopSize(Mivo_HNMItersizer_##TN* This, int HopSize);                        \
  MIVO_API void Mivo_HNMItersizer_##TN##_SetPosition(Mivo_HNMItersizer_##TN* This, int Position);                      \
  MIVO_API int Mivo_HNMItersizer_##TN##_GetPosition(const Mivo_HNMItersizer_##TN* This);                               \
  MIVO_API void Mivo_HNMItersizer_##TN##_SetInitPhase(Mivo_HNMItersizer_##TN* This, const Sorv_DataFrame_##TN* Phase); \
  MIVO_API void Mivo_HNMItersizer_##TN##_AddPhase(Mivo_HNMItersizer_##TN* This, const Sorv_DataFrame_##TN* Phase,      \
                                                  int Position);                                                       \
  MIVO_API void Mivo_HNMItersizer_##TN##_Add(Mivo_HNMItersizer_##TN* This, const Mivo_HNMFrame_##TN* Frame,            \
                                             int Position);                                                            \
  MIVO_API int Mivo_HNMItersizer_##TN##_IterNextTo(Mivo_HNMItersizer_##TN* This, int Position);                        \
  MIVO_API int Mivo_HNMItersizer_##TN##_PrevTo(Mivo_HNMItersizer_##TN* This, int Position);

MIVO_HNMITERSIZER_DECLARE(Float, float)
MIVO_HNMITERSIZER_DECLARE(Double, double)
#undef MIVO_HNMITERSIZER_DECLARE
