#pragma once
// A set of partials, each a frequency (Hz) and a linear amplitude: a partial
// of amplitude A stands for the signal A * cos(...). Phases are not held here;
// operations that measure them write one phase per partial into a separate
// Sorv_DataFrame.

#include <cstdint>

#include "kesh/Compiler.h"
#include "sorv/Container/DataFrame.h"
#include "sorv/Container/List.h"
#include "sorv/Container/Spectrum.h"

namespace mivo {

template <class T>
struct Sinusoid {
  int32_t Size;        // number of partials
  T* Freq;             // partial frequencies, Hz (owned)
  int32_t Freq_Index;  // last used slot of Freq (Size - 1 after every sizing operation)
  int32_t Freq_Size;   // capacity of Freq
  T* Ampl;             // partial amplitudes (owned)
  int32_t Ampl_Index;
  int32_t Ampl_Size;
};

}  // namespace mivo

using Mivo_Sinusoid_Float = mivo::Sinusoid<float>;
using Mivo_Sinusoid_Double = mivo::Sinusoid<double>;

// Names declared here through macros, listed so that a search finds them:
//   Mivo_Sinusoid_Float_Ctor                    Mivo_Sinusoid_Double_Ctor
//   Mivo_Sinusoid_Float_CtorSize                Mivo_Sinusoid_Double_CtorSize
//   Mivo_Sinusoid_Float_Dtor                    Mivo_Sinusoid_Double_Dtor
//   Mivo_Sinusoid_Float_Resize                  Mivo_Sinusoid_Double_Resize
//   Mivo_Sinusoid_Float_From                    Mivo_Sinusoid_Double_From
//   Mivo_Sinusoid_Float_Clear                   Mivo_Sinusoid_Double_Clear
//   Mivo_Sinusoid_Float_InterpFrom              Mivo_Sinusoid_Double_InterpFrom
//   Mivo_Sinusoid_Float_ToReal                  Mivo_Sinusoid_Double_ToReal
//   Mivo_Sinusoid_Float_ToSpectrum              Mivo_Sinusoid_Double_ToSpectrum
//   Mivo_Sinusoid_Float_FromSpectrum            Mivo_Sinusoid_Double_FromSpectrum
//   Mivo_Sinusoid_Float_FromSpectrumWithPhase   Mivo_Sinusoid_Double_FromSpectrumWithPhase
//   Mivo_List_Sinusoid_Float_Ctor               Mivo_List_Sinusoid_Double_Ctor
//   Mivo_List_Sinusoid_Float_Dtor               Mivo_List_Sinusoid_Double_Dtor
//   Mivo_List_Sinusoid_Float_From               Mivo_List_Sinusoid_Double_From
//   Mivo_List_Sinusoid_Float_Clear              Mivo_List_Sinusoid_Double_Clear
//   Mivo_List_Sinusoid_Float_Fetch              Mivo_List_Sinusoid_Double_Fetch
//   Mivo_List_Sinusoid_Float_Extract            Mivo_List_Sinusoid_Double_Extract
//   Mivo_List_Sinusoid_Float_Remove             Mivo_List_Sinusoid_Double_Remove
//   Mivo_List_Sinusoid_Float_RemoveRange        Mivo_List_Sinusoid_Double_RemoveRange
//   Mivo_List_Sinusoid_Float_Add                Mivo_List_Sinusoid_Double_Add
//   Mivo_List_Sinusoid_Float_CtorSize           Mivo_List_Sinusoid_Double_CtorSize
//   Mivo_List_Sinusoid_Float_Resize             Mivo_List_Sinusoid_Double_Resize

// Ctor        Size 0, both arrays of capacity 8, indexes -1
// CtorSize    n partials (contents undefined)
// Dtor        frees both arrays
// Resize      nothing when n equals Size; else both arrays of n slots, the first
//             values kept
// From        becomes a copy of sorc
// Clear       every frequency and amplitude 0
// InterpFrom  blend of two partial sets: ratio 0 gives a, 1 gives b. Partials
//             only b has are b's own; partials only a has keep their frequency
//             and fade to (1 - ratio) of their amplitude
// ToReal      out[t] = sum_i Ampl[i] * cos(2 pi Freq[i] t / sampleRate), t < n
// ToSpectrum  dest->Size samples of ToReal at dest's rate, Hanning-windowed,
//             analysed into dest
// FromSpectrum           measures Size harmonics of f0 in sorc: harmonic i + 1
//                        is the strongest peak within +-f0/2 of (i + 1) * f0,
//                        refined by a parabola through its log magnitudes
// FromSpectrumWithPhase  the same, and phases[i] = sorc's phase at the peak
//                        bin + pi (phases resized to Size)
#define MIVO_SINUSOID_DECLARE(TN, T)                                                                     \
  MIVO_API void Mivo_Sinusoid_##TN##_Ctor(Mivo_Sinusoid_##TN* s);                                        \
  MIVO_API void Mivo_Sinusoid_##TN##_CtorSize(Mivo_Sinusoid_##TN* s, int n);                             \
  MIVO_API void Mivo_Sinusoid_##TN##_Dtor(Mivo_Sinusoid_##TN* s);                                        \
  MIVO_API void Mivo_Sinusoid_##TN##_Resize(Mivo_Sinusoid_##TN* s, int n);                               \
  MIVO_API void Mivo_Sinusoid_##TN##_From(Mivo_Sinusoid_##TN* s, const Mivo_Sinusoid_##TN* sorc);        \
  MIVO_API void Mivo_Sinusoid_##TN##_Clear(Mivo_Sinusoid_##TN* s);                                       \
  MIVO_API void Mivo_Sinusoid_##TN##_InterpFrom(Mivo_Sinusoid_##TN* s, const Mivo_Sinusoid_##TN* a,      \
                                                const Mivo_Sinusoid_##TN* b, T ratio);                   \
  MIVO_API void Mivo_Sinusoid_##TN##_ToReal(const Mivo_Sinusoid_##TN* s, T* out, int n,                  \
                                            int sampleRate);                                             \
  MIVO_API void Mivo_Sinusoid_##TN##_ToSpectrum(const Mivo_Sinusoid_##TN* s, Sorv_Spectrum_##TN* dest);  \
  MIVO_API void Mivo_Sinusoid_##TN##_FromSpectrum(Mivo_Sinusoid_##TN* s, const Sorv_Spectrum_##TN* sorc, \
                                                  T f0);                                                 \
  MIVO_API void Mivo_Sinusoid_##TN##_FromSpectrumWithPhase(Mivo_Sinusoid_##TN* s,                        \
                                                           Sorv_DataFrame_##TN* phases,                  \
                                                           const Sorv_Spectrum_##TN* sorc, T f0);

MIVO_SINUSOID_DECLARE(Float, float)
MIVO_SINUSOID_DECLARE(Double, double)
#undef MIVO_SINUSOID_DECLARE

// Mivo_List_Sinusoid_Float / _Double: the generic object list of sorv over
// sinusoids (see sorv/Container/List.h for its operations).
SORV_LIST_ELEMENT(Mivo_Sinusoid_Float)
SORV_LIST_ELEMENT(Mivo_Sinusoid_Double)
SORV_LIST_DECLARE(Mivo_List_Sinusoid_Float, Mivo_Sinusoid_Float)
SORV_LIST_DECLARE(Mivo_List_Sinusoid_Double, Mivo_Sinusoid_Double)
