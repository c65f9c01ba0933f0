#pragma once
// Window functions (Hanning, Hamming, Blackman), the fast window generator
// and the block-maximum peak curve.
//
// Windows are symmetric and zero-based: for sample x of an N-sample window,
// with c1 = cos(2 pi x / (N - 1)) and c2 = cos(4 pi x / (N - 1)),
//   Hanning   0.5 * (1 - c1)
//   Hamming   0.54 - 0.46 * c1
//   Blackman  0.42 - 0.5 * c1 + 0.08 * c2
// The cosines come from the library's cosine table with linear interpolation
// between entries.

#include "kesh/Compiler.h"
#include "kesh/Interp.h"

// Names declared here through macros, listed so that a search finds them:
//   Kesh_GenHanning_Gnrc_Float           Kesh_GenHanning_Gnrc_Double
//   Kesh_Hanning_Gnrc_Float              Kesh_Hanning_Gnrc_Double
//   Kesh_Hanning_Valu_Gnrc_Double
//   Kesh_Hanning_Size_Gnrc_Double
//   Kesh_Hamming_Valu_Gnrc_Float         Kesh_Hamming_Valu_Gnrc_Double
//   Kesh_Hamming_Size_Gnrc_Float         Kesh_Hamming_Size_Gnrc_Double
//   Kesh_GenHamming_Gnrc_Float           Kesh_GenHamming_Gnrc_Double
//   Kesh_Hamming_Gnrc_Float              Kesh_Hamming_Gnrc_Double
//   Kesh_Blackman_Valu_Gnrc_Float        Kesh_Blackman_Valu_Gnrc_Double
//   Kesh_Blackman_Size_Gnrc_Float        Kesh_Blackman_Size_Gnrc_Double
//   Kesh_GenBlackman_Gnrc_Float          Kesh_GenBlackman_Gnrc_Double
//   Kesh_Blackman_Gnrc_Float             Kesh_Blackman_Gnrc_Double
//   Kesh_FWindow_Gnrc_Float_Ctor         Kesh_FWindow_Gnrc_Double_Ctor
//   Kesh_FWindow_Gnrc_Float_Dtor         Kesh_FWindow_Gnrc_Double_Dtor
//   Kesh_FWindow_Gnrc_Float_SetPara      Kesh_FWindow_Gnrc_Double_SetPara
//   Kesh_FWindow_Gnrc_Float_SetFunc      Kesh_FWindow_Gnrc_Double_SetFunc
//   Kesh_FWindow_Gnrc_Float_Initialize   Kesh_FWindow_Gnrc_Double_Initialize
//   Kesh_FWindow_Gnrc_Float_Generate     Kesh_FWindow_Gnrc_Double_Generate
//   Kesh_FWindow_Gnrc_Float_Reset        Kesh_FWindow_Gnrc_Double_Reset

// Per shape S and twin T (float or double):
//   Kesh_S_Valu_Gnrc_T(x, N)     value at (possibly fractional) sample x of an N-sample window
//   Kesh_S_Size_Gnrc_T(length)   window size for a length: the length truncated to an integer
//   Kesh_GenS_Gnrc_T(dst, N)     dst[i] := window value at i, i = 0 .. N-1
//   Kesh_S_Gnrc_T(dst, src, N)   dst[i] := src[i] * window value at i (dst may be src)
#define KESH_WINDOW_DECLARE(Shape, Twin, T)                   \
  KESH_API T Kesh_##Shape##_Valu_Gnrc_##Twin(T x, int N);     \
  KESH_API int Kesh_##Shape##_Size_Gnrc_##Twin(T length);     \
  KESH_API void Kesh_Gen##Shape##_Gnrc_##Twin(T* dst, int N); \
  KESH_API void Kesh_##Shape##_Gnrc_##Twin(T* dst, const T* src, int N);

KESH_WINDOW_DECLARE(Hanning, Float, float)
KESH_WINDOW_DECLARE(Hanning, Double, double)
KESH_WINDOW_DECLARE(Hamming, Float, float)
KESH_WINDOW_DECLARE(Hamming, Double, double)
KESH_WINDOW_DECLARE(Blackman, Float, float)
KESH_WINDOW_DECLARE(Blackman, Double, double)
#undef KESH_WINDOW_DECLARE

namespace kesh {

// Fast window generator: windows precomputed for the lengths Min, Min + Step,
// ... below Max, each stored centred in MaxSize samples with zero padding. A
// window of any length is a blend of the two nearest tabulated ones, both cut
// to the requested size around their centres.
template <class T>
struct FWindow {
  T Min;
  T Max;
  T Step;
  int (*SizeFunc)(T length);     // samples of a window for a length
  T (*ValueFunc)(T x, int N);    // sample x of an N-sample window
  T** Windows;                   // WindowNum arrays of MaxSize samples (owned)
  int WindowNum;
  int MaxSize;
};

}  // namespace kesh

using Kesh_FWindow_Float = kesh::FWindow<float>;
using Kesh_FWindow_Double = kesh::FWindow<double>;

// Fast window generator operations:
//   Ctor        empty: no functions, no windows
//   Dtor        frees the windows
//   SetPara     stores Min, Max and Step
//   SetFunc     stores a matching size/value function pair
//               (e.g. Kesh_Hanning_Size_Gnrc_Float, Kesh_Hanning_Valu_Gnrc_Float)
//   Initialize  builds the table: 1 on success; 0 (the old table kept) when a
//               function is missing, Min > Max, Step <= 0, a size is negative,
//               or memory runs out
//   Generate    writes the window for `length` into dst and returns its size.
//               Lengths outside the table use the nearest tabulated window,
//               and the size is capped at MaxSize; with no table (never
//               initialised, reset, or Min = Max) nothing is written and 0 is
//               returned
//   Reset       frees the windows; parameters and functions are kept
#define KESH_FWINDOW_DECLARE(Twin, T)                                                                \
  KESH_API void Kesh_FWindow_Gnrc_##Twin##_Ctor(Kesh_FWindow_##Twin* fw);                            \
  KESH_API void Kesh_FWindow_Gnrc_##Twin##_Dtor(Kesh_FWindow_##Twin* fw);                            \
  KESH_API void Kesh_FWindow_Gnrc_##Twin##_SetPara(Kesh_FWindow_##Twin* fw, T min, T max, T step);   \
  KESH_API void Kesh_FWindow_Gnrc_##Twin##_SetFunc(Kesh_FWindow_##Twin* fw, int (*sizeFunc)(T),      \
                                                   T (*valueFunc)(T, int));                          \
  KESH_API int Kesh_FWindow_Gnrc_##Twin##_Initialize(Kesh_FWindow_##Twin* fw);                       \
  KESH_API int Kesh_FWindow_Gnrc_##Twin##_Generate(const Kesh_FWindow_##Twin* fw, T* dst, T length); \
  KESH_API void Kesh_FWindow_Gnrc_##Twin##_Reset(Kesh_FWindow_##Twin* fw);

KESH_FWINDOW_DECLARE(Float, float)
KESH_FWINDOW_DECLARE(Double, double)
#undef KESH_FWINDOW_DECLARE

// Kesh_GenPeak_Gnrc_<P>_<V>(curve, x, interval, n): clears the curve, then for
// each full block [b, b + interval) of the n values of x adds the pair
// (block centre (b + (b + interval)) / 2, largest value in the block). A
// trailing partial block is ignored; an interval below 1 adds nothing.
KESH_API void Kesh_GenPeak_Gnrc_Float_Float(PMatch_Float_Float* curve, const float* x, int interval, int n);
KESH_API void Kesh_GenPeak_Gnrc_Float_Double(PMatch_Float_Double* curve, const double* x, int interval, int n);
KESH_API void Kesh_GenPeak_Gnrc_Double_Float(PMatch_Double_Float* curve, const float* x, int interval, int n);
KESH_API void Kesh_GenPeak_Gnrc_Double_Double(PMatch_Double_Double* curve, const double* x, int interval, int n);
