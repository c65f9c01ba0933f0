#pragma once
// Harmonic-plus-noise frame: the harmonic partials of one analysed frame
// (partial i is harmonic i + 1) and the natural-log magnitude envelope of
// the noise (the spectrum left after the harmonics are taken out), over the
// bins 0 .. NoizSize/2 of a NoizSize-point transform.
//
// Method:
//   Harmonic-plus-noise model: Y. Stylianou, "Applying the harmonic plus noise
//   model in concatenative speech synthesis", IEEE Trans. Speech and Audio
//   Processing 9(1), 21-29, 2001.

#include <cstdint>

#include "kesh/Compiler.h"
#include "mivo/HNMContour.h"
#include "mivo/Sinusoid.h"
#include "sorv/Container/DataFrame.h"
#include "sorv/Container/List.h"
#include "sorv/Container/Spectrum.h"

namespace mivo {

template <class T>
struct HNMFrame {
  int32_t NoizSize;    // transform size N of the noise envelope
  int32_t SampleRate;  // Hz (44100 after construction); places partials on the envelope axis
  Sinusoid<T> Hmnc;    // the harmonics (owned)
  T* Noiz;             // N/2 + 1 log magnitudes (owned; null after Ctor)
};

}  // namespace mivo

using Mivo_HNMFrame_Float = mivo::HNMFrame<float>;
using Mivo_HNMFrame_Double = mivo::HNMFrame<double>;

// Names declared here through macros, listed so that a search finds them:
//   Mivo_HNMFrame_Float_Ctor                    Mivo_HNMFrame_Double_Ctor
//   Mivo_HNMFrame_Float_CtorSize                Mivo_HNMFrame_Double_CtorSize
//   Mivo_HNMFrame_Float_Dtor                    Mivo_HNMFrame_Double_Dtor
//   Mivo_HNMFrame_Float_Resize                  Mivo_HNMFrame_Double_Resize
//   Mivo_HNMFrame_Float_From                    Mivo_HNMFrame_Double_From
//   Mivo_HNMFrame_Float_Clear                   Mivo_HNMFrame_Double_Clear
//   Mivo_HNMFrame_Float_FromSpectrum            Mivo_HNMFrame_Double_FromSpectrum
//   Mivo_HNMFrame_Float_FromSpectrumWithPhase   Mivo_HNMFrame_Double_FromSpectrumWithPhase
//   Mivo_HNMFrame_Float_ToContour               Mivo_HNMFrame_Double_ToContour
//   Mivo_HNMFrame_Float_FromContour             Mivo_HNMFrame_Double_FromContour
//   Mivo_HNMFrame_Float_FromContourA            Mivo_HNMFrame_Double_FromContourA
//   Mivo_EnergyFromHNMFrame_Float               Mivo_EnergyFromHNMFrame_Double
//   Mivo_List_HNMFrame_Float_Ctor               Mivo_List_HNMFrame_Double_Ctor
//   Mivo_List_HNMFrame_Float_Dtor               Mivo_List_HNMFrame_Double_Dtor
//   Mivo_List_HNMFrame_Float_From               Mivo_List_HNMFrame_Double_From
//   Mivo_List_HNMFrame_Float_Clear              Mivo_List_HNMFrame_Double_Clear
//   Mivo_List_HNMFrame_Float_Fetch              Mivo_List_HNMFrame_Double_Fetch
//   Mivo_List_HNMFrame_Float_Extract            Mivo_List_HNMFrame_Double_Extract
//   Mivo_List_HNMFrame_Float_Remove             Mivo_List_HNMFrame_Double_Remove
//   Mivo_List_HNMFrame_Float_RemoveRange        Mivo_List_HNMFrame_Double_RemoveRange
//   Mivo_List_HNMFrame_Float_Add                Mivo_List_HNMFrame_Double_Add
//   Mivo_List_HNMFrame_Float_CtorSize           Mivo_List_HNMFrame_Double_CtorSize
//   Mivo_List_HNMFrame_Float_Resize             Mivo_List_HNMFrame_Double_Resize

// Ctor          NoizSize 0, SampleRate 44100, no partials, no noise envelope
// CtorSize      hmncNum partials, a noise envelope of noizSize/2 + 1 values
// Dtor          frees the partials and the noise envelope
// Resize        partials resized when hmncNum differs; the noise envelope
//               reallocated when noizSize differs from NoizSize
// From          deep copy
// Clear         frequencies, amplitudes and noise values 0
// FromSpectrum  hmncNum harmonics of f0 measured in sorc, then the noise
//               envelope of what the harmonics leave (block maxima of 16 bins
//               of the log residual, interpolated linearly); NoizSize becomes
//               sorc's Size, SampleRate is kept
// FromSpectrumWithPhase  the same, and one phase per harmonic into phases
// ToContour     dest gets the noise envelope and the harmonic envelope (the
//               partials' log amplitudes at their bins, raised-cosine
//               interpolation, -999 from the last partial on)
// FromContour   the harmonics of f0 up to upperFreq, amplitudes read from sorc
// FromContourA  keeps the frequencies, reads amplitudes and noise from sorc
// Mivo_EnergyFromHNMFrame: sum of the squared harmonic amplitudes.
#define MIVO_HNMFRAME_DECLARE(TN, T)                                                                        \
  MIVO_API void Mivo_HNMFrame_##TN##_Ctor(Mivo_HNMFrame_##TN* f);                                           \
  MIVO_API void Mivo_HNMFrame_##TN##_CtorSize(Mivo_HNMFrame_##TN* f, int noizSize, int hmncNum);            \
  MIVO_API void Mivo_HNMFrame_##TN##_Dtor(Mivo_HNMFrame_##TN* f);                                           \
  MIVO_API void Mivo_HNMFrame_##TN##_Resize(Mivo_HNMFrame_##TN* f, int noizSize, int hmncNum);              \
  MIVO_API void Mivo_HNMFrame_##TN##_From(Mivo_HNMFrame_##TN* f, const Mivo_HNMFrame_##TN* sorc);           \
  MIVO_API void Mivo_HNMFrame_##TN##_Clear(Mivo_HNMFrame_##TN* f);                                          \
  MIVO_API void Mivo_HNMFrame_##TN##_FromSpectrum(Mivo_HNMFrame_##TN* f, const Sorv_Spectrum_##TN* sorc,    \
                                                  T f0, int hmncNum);                                       \
  MIVO_API void Mivo_HNMFrame_##TN##_FromSpectrumWithPhase(Mivo_HNMFrame_##TN* f,                           \
                                                           Sorv_DataFrame_##TN* phases,                     \
                                                           const Sorv_Spectrum_##TN* sorc, T f0,            \
                                                           int hmncNum);                                    \
  MIVO_API void Mivo_HNMFrame_##TN##_ToContour(const Mivo_HNMFrame_##TN* f, Mivo_HNMContour_##TN* dest);    \
  MIVO_API void Mivo_HNMFrame_##TN##_FromContour(Mivo_HNMFrame_##TN* f, const Mivo_HNMContour_##TN* sorc,   \
                                                 T f0, T upperFreq);                                        \
  MIVO_API void Mivo_HNMFrame_##TN##_FromContourA(Mivo_HNMFrame_##TN* f, const Mivo_HNMContour_##TN* sorc); \
  MIVO_API T Mivo_EnergyFromHNMFrame_##TN(const Mivo_HNMFrame_##TN* f);

MIVO_HNMFRAME_DECLARE(Float, float)
MIVO_HNMFRAME_DECLARE(Double, double)
#undef MIVO_HNMFRAME_DECLARE

// Mivo_List_HNMFrame_Float / _Double: the generic object list of sorv over
// HNM frames (see sorv/Container/List.h for its operations).
SORV_LIST_ELEMENT(Mivo_HNMFrame_Float)
SORV_LIST_ELEMENT(Mivo_HNMFrame_Double)
SORV_LIST_DECLARE(Mivo_List_HNMFrame_Float, Mivo_HNMFrame_Float)
SORV_LIST_DECLARE(Mivo_List_HNMFrame_Double, Mivo_HNMFrame_Double)
