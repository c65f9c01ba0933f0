#pragma once
// Ideal (brick-wall) filters acting on the magnitudes of a spectrum, and the
// same filters applied to every spectrum of a spectrum list. Phases are never
// touched.
//
// A cut-off f maps to bin b = (int)(f * N / SampleRate) of the spectrum's own
// N and rate. Silenced bins are set to -1000 when the magnitudes are
// logarithmic (natural log or dB) and to 0 when they are linear.
//
//   LowPass(f)         bins b .. N/2 silenced
//   HighPass(f)        bins 0 .. b - 1 silenced
//   BandPass(f1, f2)   bins 0 .. b1 - 1 and b2 .. N/2 silenced
//   BandStop(f1, f2)   bins b1 .. b2 - 1 silenced
//   Filter(response)   magnitudes converted to linear, multiplied bin by bin
//                      by the N/2 + 1 linear gains, converted back
//
// Bins are clamped to 0 .. N/2 + 1, so a cut-off below 0 Hz or above the
// Nyquist frequency (or f1 > f2) never writes outside the spectrum: a
// negative cut-off acts as 0 Hz, one beyond Nyquist as Nyquist, and a
// reversed band silences nothing (BandStop) or everything (BandPass).
//
// The list forms (Mivo_LSpec...) run the filter on spectra 0 .. Frames_Index.
// Every routine has a _Double twin that behaves alike.

#include "kesh/Compiler.h"
#include "sorv/Container/List.h"
#include "sorv/Container/Spectrum.h"

namespace mivo {

// Written into silenced bins of a logarithmic spectrum.
constexpr double kSpecSilenceLog = -1000.0;

template <class T> MIVO_API void SpecLowPass(sorv::Spectrum<T>* s, T f);
template <class T> MIVO_API void SpecHighPass(sorv::Spectrum<T>* s, T f);
template <class T> MIVO_API void SpecBandPass(sorv::Spectrum<T>* s, T f1, T f2);
template <class T> MIVO_API void SpecBandStop(sorv::Spectrum<T>* s, T f1, T f2);
template <class T> MIVO_API void SpecFilter(sorv::Spectrum<T>* s, const T* response);

}  // namespace mivo

// Names declared here through macros, listed so that a search finds them:
//   Mivo_SpecLowPass_Float     Mivo_SpecLowPass_Double
//   Mivo_SpecHighPass_Float    Mivo_SpecHighPass_Double
//   Mivo_SpecBandPass_Float    Mivo_SpecBandPass_Double
//   Mivo_SpecBandStop_Float    Mivo_SpecBandStop_Double
//   Mivo_SpecFilter_Float      Mivo_SpecFilter_Double
//   Mivo_LSpecLowPass_Float    Mivo_LSpecLowPass_Double
//   Mivo_LSpecHighPass_Float   Mivo_LSpecHighPass_Double
//   Mivo_LSpecBandPass_Float   Mivo_LSpecBandPass_Double
//   Mivo_LSpecBandStop_Float   Mivo_LSpecBandStop_Double
//   Mivo_LSpecFilter_Float     Mivo_LSpecFilter_Double

#define MIVO_SPECFILTER_DECLARE(Name, T)                                             \
  MIVO_API void Mivo_SpecLowPass_##Name(Sorv_Spectrum_##Name* s, T f);               \
  MIVO_API void Mivo_SpecHighPass_##Name(Sorv_Spectrum_##Name* s, T f);              \
  MIVO_API void Mivo_SpecBandPass_##Name(Sorv_Spectrum_##Name* s, T f1, T f2);       \
  MIVO_API void Mivo_SpecBandStop_##Name(Sorv_Spectrum_##Name* s, T f1, T f2);       \
  MIVO_API void Mivo_SpecFilter_##Name(Sorv_Spectrum_##Name* s, const T* response);  \
  MIVO_API void Mivo_LSpecLowPass_##Name(Sorv_List_Spectrum_##Name* l, T f);         \
  MIVO_API void Mivo_LSpecHighPass_##Name(Sorv_List_Spectrum_##Name* l, T f);        \
  MIVO_API void Mivo_LSpecBandPass_##Name(Sorv_List_Spectrum_##Name* l, T f1, T f2); \
  MIVO_API void Mivo_LSpecBandStop_##Name(Sorv_List_Spectrum_##Name* l, T f1, T f2); \
  MIVO_API void Mivo_LSpecFilter_##Name(Sorv_List_Spectrum_##Name* l, const T* response);

MIVO_SPECFILTER_DECLARE(Float, float)
MIVO_SPECFILTER_DECLARE(Double, double)
#undef MIVO_SPECFILTER_DECLARE
