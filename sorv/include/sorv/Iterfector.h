#pragma once
// Iterative gain effects. Both walk a wave in time, like the analysis and
// synthesis iterators, and write a processed copy (or process in place).
//
// Sorv_GainIterfector multiplies every sample by the gain of a piecewise
// linear curve over sample positions. A step from LastPosition towards a
// target t treats the samples LastPosition .. t - 1 when going forwards and
// LastPosition down to t + 1 when going backwards, and ends at t.
//
// Sorv_NormIterfector builds such a curve on the fly, one gain point per hop,
// from the local level (an energy curve in dB, or the mean energy of the 512
// samples around the point), bringing it to Intensity dB but never raising it
// by more than the amplitude factor Gain; it drives its own Gainer to apply
// the curve. After IterNextTo(p) the output is written up to the newest gain
// point, which lies in [p - HopSize, p).

#include <cstdint>

#include "kesh/Compiler.h"
#include "kesh/Interp.h"
#include "sorv/Container/Wave.h"

namespace sorv {

template <class T>
struct GainIterfector {
  kesh::PMatch<T, T> GainCurve;  // (sample position, amplitude gain), owned
  IWave<T>* Wave;          // input, not owned
  IWave<T>* OutWave;       // output, not owned; null: in place
  int32_t LastPosition;
  int32_t InitPosition;
};

template <class T>
struct NormIterfector {
  T Gain;                  // largest amplitude boost; 2 after construction
  T Intensity;             // target level in dB; -45 after construction
  int32_t HopSize;         // distance of the gain points; 256 after construction
  GainIterfector<T> Gainer;
  IWave<T>* EnergyWave;    // energy curve in dB, one value per sample; null: measure Wave
  IWave<T>* Wave;          // input, not owned
  int32_t LastPosition;    // position of the last gain point
  int32_t InitPosition;
};

// Half of the stretch measured around a gain point when no energy curve is given.
inline constexpr int kNormMeasureHalf = 256;

template <class T> SORV_API void GainIterfector_Ctor(GainIterfector<T>* g);
template <class T> SORV_API void GainIterfector_Dtor(GainIterfector<T>* g);
template <class T> SORV_API void GainIterfector_SetWave(GainIterfector<T>* g, IWave<T>* wave);
template <class T> SORV_API void GainIterfector_SetOutWave(GainIterfector<T>* g, IWave<T>* wave);
template <class T> SORV_API void GainIterfector_SetPosition(GainIterfector<T>* g, int position);
template <class T> SORV_API void GainIterfector_Add(GainIterfector<T>* g, T gain, int position);
template <class T> SORV_API void GainIterfector_IterNextTo(GainIterfector<T>* g, int position);
template <class T> SORV_API void GainIterfector_IterPrevTo(GainIterfector<T>* g, int position);
template <class T> SORV_API void GainIterfector_PrevTo(GainIterfector<T>* g, int position);

template <class T> SORV_API void NormIterfector_Ctor(NormIterfector<T>* n);
template <class T> SORV_API void NormIterfector_Dtor(NormIterfector<T>* n);
template <class T> SORV_API void NormIterfector_SetWave(NormIterfector<T>* n, IWave<T>* wave);
template <class T> SORV_API void NormIterfector_SetOutWave(NormIterfector<T>* n, IWave<T>* wave);
template <class T> SORV_API void NormIterfector_SetEnergyWave(NormIterfector<T>* n, IWave<T>* wave);
template <class T> SORV_API void NormIterfector_SetHopSize(NormIterfector<T>* n, int hop);
template <class T> SORV_API void NormIterfector_SetGain(NormIterfector<T>* n, T gain);
template <class T> SORV_API void NormIterfector_SetIntensity(NormIterfector<T>* n, T intensity);
template <class T> SORV_API void NormIterfector_SetPosition(NormIterfector<T>* n, int position);
template <class T> SORV_API void NormIterfector_IterNextTo(NormIterfector<T>* n, int position);
template <class T> SORV_API void NormIterfector_IterPrevTo(NormIterfector<T>* n, int position);
template <class T> SORV_API void NormIterfector_PrevTo(NormIterfector<T>* n, int position);

}  // namespace sorv

using Sorv_GainIterfector_Float = sorv::GainIterfector<float>;
using Sorv_GainIterfector_Double = sorv::GainIterfector<double>;
using Sorv_NormIterfector_Float = sorv::NormIterfector<float>;
using Sorv_NormIterfector_Double = sorv::NormIterfector<double>;

// Names declared here through macros, listed so that a search finds them:
//   Sorv_GainIterfector_Float_Ctor            Sorv_GainIterfector_Double_Ctor
//   Sorv_GainIterfector_Float_Dtor            Sorv_GainIterfector_Double_Dtor
//   Sorv_GainIterfector_Float_SetWave         Sorv_GainIterfector_Double_SetWave
//   Sorv_GainIterfector_Float_SetOutWave      Sorv_GainIterfector_Double_SetOutWave
//   Sorv_GainIterfector_Float_SetPosition     Sorv_GainIterfector_Double_SetPosition
//   Sorv_GainIterfector_Float_Add             Sorv_GainIterfector_Double_Add
//   Sorv_GainIterfector_Float_IterNextTo      Sorv_GainIterfector_Double_IterNextTo
//   Sorv_GainIterfector_Float_IterPrevTo      Sorv_GainIterfector_Double_IterPrevTo
//   Sorv_GainIterfector_Float_PrevTo          Sorv_GainIterfector_Double_PrevTo
//   Sorv_NormIterfector_Float_Ctor            Sorv_NormIterfector_Double_Ctor
//   Sorv_NormIterfector_Float_Dtor            Sorv_NormIterfector_Double_Dtor
//   Sorv_NormIterfector_Float_SetWave         Sorv_NormIterfector_Double_SetWave
//   Sorv_NormIterfector_Float_SetOutWave      Sorv_NormIterfector_Double_SetOutWave
//   Sorv_NormIterfector_Float_SetEnergyWave   Sorv_NormIterfector_Double_SetEnergyWave
//   Sorv_NormIterfector_Float_SetHopSize      Sorv_NormIterfector_Double_SetHopSize
//   Sorv_NormIterfector_Float_SetGain         Sorv_NormIterfector_Double_SetGain
//   Sorv_NormIterfector_Float_SetIntensity    Sorv_NormIterfector_Double_SetIntensity
//   Sorv_NormIterfector_Float_SetPosition     Sorv_NormIterfector_Double_SetPosition
//   Sorv_NormIterfector_Float_IterNextTo      Sorv_NormIterfector_Double_IterNextTo
//   Sorv_NormIterfector_Float_IterPrevTo      Sorv_NormIterfector_Double_IterPrevTo
//   Sorv_NormIterfector_Float_PrevTo          Sorv_NormIterfector_Double_PrevTo

#define SORV_ITERFECTOR_DECLARE(Name, T)                                                                   \
  SORV_API void Sorv_GainIterfector_##Name##_Ctor(Sorv_GainIterfector_##Name* g);                          \
  SORV_API void Sorv_GainIterfector_##Name##_Dtor(Sorv_GainIterfector_##Name* g);                          \
  SORV_API void Sorv_GainIterfector_##Name##_SetWave(Sorv_GainIterfector_##Name* g, Sorv_IWave_##Name* w); \
  SORV_API void Sorv_GainIterfector_##Name##_SetOutWave(Sorv_GainIterfector_##Name* g,                     \
                                                        Sorv_IWave_##Name* w);                             \
  SORV_API void Sorv_GainIterfector_##Name##_SetPosition(Sorv_GainIterfector_##Name* g, int position);     \
  SORV_API void Sorv_GainIterfector_##Name##_Add(Sorv_GainIterfector_##Name* g, T gain, int position);     \
  SORV_API void Sorv_GainIterfector_##Name##_IterNextTo(Sorv_GainIterfector_##Name* g, int position);      \
  SORV_API void Sorv_GainIterfector_##Name##_IterPrevTo(Sorv_GainIterfector_##Name* g, int position);      \
  SORV_API void Sorv_GainIterfector_##Name##_PrevTo(Sorv_GainIterfector_##Name* g, int position);          \
                                                                                                           \
  SORV_API void Sorv_NormIterfector_##Name##_Ctor(Sorv_NormIterfector_##Name* n);                          \
  SORV_API void Sorv_NormIterfector_##Name##_Dtor(Sorv_NormIterfector_##Name* n);                          \
  SORV_API void Sorv_NormIterfector_##Name##_SetWave(Sorv_NormIterfector_##Name* n, Sorv_IWave_##Name* w); \
  SORV_API void Sorv_NormIterfector_##Name##_SetOutWave(Sorv_NormIterfector_##Name* n,                     \
                                                        Sorv_IWave_##Name* w);                             \
  SORV_API void Sorv_NormIterfector_##Name##_SetEnergyWave(Sorv_NormIterfector_##Name* n,                  \
                                                           Sorv_IWave_##Name* w);                          \
  SORV_API void Sorv_NormIterfector_##Name##_SetHopSize(Sorv_NormIterfector_##Name* n, int hop);           \
  SORV_API void Sorv_NormIterfector_##Name##_SetGain(Sorv_NormIterfector_##Name* n, T gain);               \
  SORV_API void Sorv_NormIterfector_##Name##_SetIntensity(Sorv_NormIterfector_##Name* n, T intensity);     \
  SORV_API void Sorv_NormIterfector_##Name##_SetPosition(Sorv_NormIterfector_##Name* n, int position);     \
  SORV_API void Sorv_NormIterfector_##Name##_IterNextTo(Sorv_NormIterfector_##Name* n, int position);      \
  SORV_API void Sorv_NormIterfector_##Name##_IterPrevTo(Sorv_NormIterfector_##Name* n, int position);      \
  SORV_API void Sorv_NormIterfector_##Name##_PrevTo(Sorv_NormIterfector_##Name* n, int position);

SORV_ITERFECTOR_DECLARE(Float, float)
SORV_ITERFECTOR_DECLARE(Double, double)
