#pragma once
// A resizable block of samples: a windowed grain cut from a wave, or a vector
// of per-harmonic phases. Data is owned and may be null while Size is 0.

#include <cstdint>

#include "kesh/Compiler.h"
#include "sorv/Container/Wave.h"

namespace sorv {

template <class T>
struct DataFrame {
  T* Data;
  int32_t Size;
};

template <class T> SORV_API void DataFrame_Ctor(DataFrame<T>* f);
template <class T> SORV_API void DataFrame_CtorSize(DataFrame<T>* f, int size);
template <class T> SORV_API void DataFrame_Dtor(DataFrame<T>* f);
template <class T> SORV_API void DataFrame_Resize(DataFrame<T>* f, int size);
template <class T> SORV_API void DataFrame_From(DataFrame<T>* f, const DataFrame<T>* src);
template <class T> SORV_API void DataFrame_Clear(DataFrame<T>* f);
template <class T> SORV_API void DataFrame_FromWave(DataFrame<T>* f, IWave<T>* wave, int center, int half);

}  // namespace sorv

using Sorv_DataFrame_Float = sorv::DataFrame<float>;
using Sorv_DataFrame_Double = sorv::DataFrame<double>;

// Names declared here through macros, listed so that a search finds them:
//   Sorv_DataFrame_Float_Ctor       Sorv_DataFrame_Double_Ctor
//   Sorv_DataFrame_Float_CtorSize   Sorv_DataFrame_Double_CtorSize
//   Sorv_DataFrame_Float_Dtor       Sorv_DataFrame_Double_Dtor
//   Sorv_DataFrame_Float_Resize     Sorv_DataFrame_Double_Resize
//   Sorv_DataFrame_Float_From       Sorv_DataFrame_Double_From
//   Sorv_DataFrame_Float_Clear      Sorv_DataFrame_Double_Clear
//   Sorv_DataFrame_Float_FromWave   Sorv_DataFrame_Double_FromWave

// Operations (Float spelling; the Double twin behaves alike):
//   Ctor             Data null, Size 0
//   CtorSize(n)      n samples, contents undefined
//   Dtor             frees Data
//   Resize(n)        nothing when n equals Size; else keeps the first min(old, n)
//                    samples, the new ones undefined
//   From(src)        exact copy of src's size and samples
//   Clear            every sample 0, size kept
//   FromWave(wave, center, half)
//                    the 2 * half samples of the wave from center - half (read
//                    through the wave interface, zeros outside the wave)
#define SORV_DATAFRAME_DECLARE(Name, T)                                                                   \
  SORV_API void Sorv_DataFrame_##Name##_Ctor(Sorv_DataFrame_##Name* f);                                   \
  SORV_API void Sorv_DataFrame_##Name##_CtorSize(Sorv_DataFrame_##Name* f, int size);                     \
  SORV_API void Sorv_DataFrame_##Name##_Dtor(Sorv_DataFrame_##Name* f);                                   \
  SORV_API void Sorv_DataFrame_##Name##_Resize(Sorv_DataFrame_##Name* f, int size);                       \
  SORV_API void Sorv_DataFrame_##Name##_From(Sorv_DataFrame_##Name* f, const Sorv_DataFrame_##Name* src); \
  SORV_API void Sorv_DataFrame_##Name##_Clear(Sorv_DataFrame_##Name* f);                                  \
  SORV_API void Sorv_DataFrame_##Name##_FromWave(Sorv_DataFrame_##Name* f, Sorv_IWave_##Name* wave,       \
                                                 int center, int half);

SORV_DATAFRAME_DECLARE(Float, float)
SORV_DATAFRAME_DECLARE(Double, double)
