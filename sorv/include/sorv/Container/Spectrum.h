#pragma once
// Spectrum of one frame of N samples (N a power of two): magnitudes and
// phases of the N/2 + 1 non-negative frequency bins, bin k standing for
// k * SampleRate / N Hz. The frame is centred on the transform's origin (its
// halves are swapped before the transform), so a frame symmetric about its
// middle sample N/2 has near-zero phase.
//
// Magnitude scales (MagnType): 0 linear, 1 natural log, 2 dB (20 log10).
// A spectrum with NoPhase set carries no phase: Phse is not kept up to date
// (and not allocated by Resize).
//
// A spectrum carries its class (Sorv_Object, see Container/Wave.h), so that
// handing it to a wave interface function is reported instead of misread.

#include <cstdint>

#include "kesh/Compiler.h"
#include "sorv/Container/Wave.h"

namespace sorv {

template <class T>
struct Spectrum : Sorv_Object {
  int32_t Size;       // frame size N
  int8_t NoPhase;     // 1: Phse is not kept
  int8_t MagnType;    // 0 linear, 1 ln, 2 dB
  T* Magn;            // N/2 + 1 values (owned)
  T* Phse;            // N/2 + 1 phases in (-pi, pi] (owned)
  int32_t SampleRate; // Hz; 44100 after construction
  int32_t PhseSize;   // values held by Phse (private; lags behind while NoPhase)
};

enum { MagnLinear = 0, MagnLog = 1, MagnDecibel = 2 };

template <class T> SORV_API void Spectrum_Ctor(Spectrum<T>* s);
template <class T> SORV_API void Spectrum_CtorSize(Spectrum<T>* s, int n);
template <class T> SORV_API void Spectrum_Dtor(Spectrum<T>* s);
template <class T> SORV_API void Spectrum_Resize(Spectrum<T>* s, int n);
template <class T> SORV_API void Spectrum_From(Spectrum<T>* dst, const Spectrum<T>* src);
template <class T> SORV_API void Spectrum_FromReal(Spectrum<T>* s, const T* x);
template <class T> SORV_API void Spectrum_FromRealW(Spectrum<T>* s, const T* x, const T* w);
template <class T> SORV_API void Spectrum_FromWave(Spectrum<T>* s, IWave<T>* wave, int pos);
template <class T> SORV_API void Spectrum_FromWaveW(Spectrum<T>* s, IWave<T>* wave, int pos);
template <class T> SORV_API void Spectrum_FromCplx(Spectrum<T>* s, const T* re, const T* im);
template <class T> SORV_API void Spectrum_ToReal(const Spectrum<T>* s, T* out);
template <class T> SORV_API void Spectrum_ToRealA(const Spectrum<T>* s, T* out);
template <class T> SORV_API void Spectrum_ToWave(const Spectrum<T>* s, IWave<T>* wave, int pos);
template <class T> SORV_API void Spectrum_ToWaveA(const Spectrum<T>* s, IWave<T>* wave, int pos);
template <class T> SORV_API void Spectrum_ToCplx(const Spectrum<T>* s, T* re, T* im);
template <class T> SORV_API void Spectrum_MagnConv(Spectrum<T>* s, int type);
template <class T> SORV_API Spectrum<T>* Spectrum_AllocConvSpecRO(Spectrum<T>* s, int type);
template <class T> SORV_API void Spectrum_FreeConvSpecRO(Spectrum<T>* s, Spectrum<T>* conv);
template <class T> SORV_API void Spectrum_Cplx2Arg(Spectrum<T>* s, const T* re, const T* im, int n);
template <class T> SORV_API void Spectrum_Arg2Cplx(const Spectrum<T>* s, T* re, T* im, int n);

template <class T> SORV_API const Sorv_Class* SpectrumClass();

}  // namespace sorv

using Sorv_Spectrum_Float = sorv::Spectrum<float>;
using Sorv_Spectrum_Double = sorv::Spectrum<double>;

// Names declared here through macros, listed so that a search finds them:
//   Sorv_Spectrum_Float_Ctor              Sorv_Spectrum_Double_Ctor
//   Sorv_Spectrum_Float_CtorSize          Sorv_Spectrum_Double_CtorSize
//   Sorv_Spectrum_Float_Dtor              Sorv_Spectrum_Double_Dtor
//   Sorv_Spectrum_Float_Resize            Sorv_Spectrum_Double_Resize
//   Sorv_Spectrum_Float_From              Sorv_Spectrum_Double_From
//   Sorv_Spectrum_Float_FromReal          Sorv_Spectrum_Double_FromReal
//   Sorv_Spectrum_Float_FromRealW         Sorv_Spectrum_Double_FromRealW
//   Sorv_Spectrum_Float_FromWave          Sorv_Spectrum_Double_FromWave
//   Sorv_Spectrum_Float_FromWaveW         Sorv_Spectrum_Double_FromWaveW
//   Sorv_Spectrum_Float_FromCplx          Sorv_Spectrum_Double_FromCplx
//   Sorv_Spectrum_Float_ToReal            Sorv_Spectrum_Double_ToReal
//   Sorv_Spectrum_Float_ToRealA           Sorv_Spectrum_Double_ToRealA
//   Sorv_Spectrum_Float_ToWave            Sorv_Spectrum_Double_ToWave
//   Sorv_Spectrum_Float_ToWaveA           Sorv_Spectrum_Double_ToWaveA
//   Sorv_Spectrum_Float_ToCplx            Sorv_Spectrum_Double_ToCplx
//   Sorv_Spectrum_Float_MagnConv          Sorv_Spectrum_Double_MagnConv
//   Sorv_Spectrum_Float_AllocConvSpecRO   Sorv_Spectrum_Double_AllocConvSpecRO
//   Sorv_Spectrum_Float_FreeConvSpecRO    Sorv_Spectrum_Double_FreeConvSpecRO
//   Sorv_Spectrum_Float__Cplx2Arg         Sorv_Spectrum_Double__Cplx2Arg
//   Sorv_Spectrum_Float__Arg2Cplx         Sorv_Spectrum_Double__Arg2Cplx

// Operations (Float spelling; the Double twin behaves alike):
//   Ctor            empty: Size 0, no arrays, both flags 0, rate 44100
//   CtorSize(n)     arrays for Size n (contents undefined), flags 0, rate 44100
//   Resize(n)       Size n; Magn (and Phse unless NoPhase) hold n/2 + 1 values
//   From            copies Size, Magn, MagnType, SampleRate, and Phse when dst
//                   keeps phase; dst's own NoPhase stays
//   FromReal(x)     centred analysis of the Size samples x
//   FromRealW(x, w) FromReal of x[i] * w[i]
//   FromWave        Size samples read from any wave at pos; SampleRate := wave's
//   FromWaveW       the same weighted by the wave's window; the wave's WinSize
//                   must equal Size (reported, and then at most min(Size,
//                   WinSize) samples are read, the rest of the frame is 0)
//   FromCplx        forward complex transform of N complex samples (no centring)
//   ToReal(out)     centred synthesis of Size samples (inverse of FromReal)
//   ToRealA(out)    out[i] += the ToReal result
//   ToWave/ToWaveA  ToReal then write / add Size samples at pos; the wave's
//                   SampleRate := the spectrum's
//   ToCplx          bins 0 .. N/2 to complex, inverse complex transform
//                   (bins above N/2 are handed over as 0)
//   MagnConv(type)  converts Magn to scale type (nothing for the current or an
//                   unknown scale) and records it in MagnType
//   AllocConvSpecRO s itself when already in scale type, else a new converted
//                   copy; FreeConvSpecRO releases what it returned
//   _Cplx2Arg       Magn := |re + i im| for n bins, Phse := atan2 unless NoPhase,
//                   then Magn put into the current scale
//   _Arg2Cplx       re, im := linear magnitude * (cos, sin) Phse for n bins
#define SORV_SPECTRUM_DECLARE(Name, T)                                                                   \
  SORV_API void Sorv_Spectrum_##Name##_Ctor(Sorv_Spectrum_##Name* s);                                    \
  SORV_API void Sorv_Spectrum_##Name##_CtorSize(Sorv_Spectrum_##Name* s, int n);                         \
  SORV_API void Sorv_Spectrum_##Name##_Dtor(Sorv_Spectrum_##Name* s);                                    \
  SORV_API void Sorv_Spectrum_##Name##_Resize(Sorv_Spectrum_##Name* s, int n);                           \
  SORV_API void Sorv_Spectrum_##Name##_From(Sorv_Spectrum_##Name* dst, const Sorv_Spectrum_##Name* src); \
  SORV_API void Sorv_Spectrum_##Name##_FromReal(Sorv_Spectrum_##Name* s, const T* x);                    \
  SORV_API void Sorv_Spectrum_##Name##_FromRealW(Sorv_Spectrum_##Name* s, const T* x, const T* w);       \
  SORV_API void Sorv_Spectrum_##Name##_FromWave(Sorv_Spectrum_##Name* s, Sorv_IWave_##Name* wave,        \
                                                int pos);                                                \
  SORV_API void Sorv_Spectrum_##Name##_FromWaveW(Sorv_Spectrum_##Name* s, Sorv_IWave_##Name* wave,       \
                                                 int pos);                                               \
  SORV_API void Sorv_Spectrum_##Name##_FromCplx(Sorv_Spectrum_##Name* s, const T* re, const T* im);      \
  SORV_API void Sorv_Spectrum_##Name##_ToReal(const Sorv_Spectrum_##Name* s, T* out);                    \
  SORV_API void Sorv_Spectrum_##Name##_ToRealA(const Sorv_Spectrum_##Name* s, T* out);                   \
  SORV_API void Sorv_Spectrum_##Name##_ToWave(const Sorv_Spectrum_##Name* s, Sorv_IWave_##Name* wave,    \
                                              int pos);                                                  \
  SORV_API void Sorv_Spectrum_##Name##_ToWaveA(const Sorv_Spectrum_##Name* s, Sorv_IWave_##Name* wave,   \
                                               int pos);                                                 \
  SORV_API void Sorv_Spectrum_##Name##_ToCplx(const Sorv_Spectrum_##Name* s, T* re, T* im);              \
  SORV_API void Sorv_Spectrum_##Name##_MagnConv(Sorv_Spectrum_##Name* s, int type);                      \
  SORV_API Sorv_Spectrum_##Name* Sorv_Spectrum_##Name##_AllocConvSpecRO(Sorv_Spectrum_##Name* s,         \
                                                                        int type);                       \
  SORV_API void Sorv_Spectrum_##Name##_FreeConvSpecRO(Sorv_Spectrum_##Name* s,                           \
                                                      Sorv_Spectrum_##Name* conv);                       \
  SORV_API void Sorv_Spectrum_##Name##__Cplx2Arg(Sorv_Spectrum_##Name* s, const T* re, const T* im,      \
                                                 int n);                                                 \
  SORV_API void Sorv_Spectrum_##Name##__Arg2Cplx(const Sorv_Spectrum_##Name* s, T* re, T* im, int n);

SORV_SPECTRUM_DECLARE(Float, float)
SORV_SPECTRUM_DECLARE(Double, double)
