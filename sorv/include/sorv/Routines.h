#pragma once
// The routine table: one exported, writable function pointer per numeric
// routine that sorv and mivo use (FFT, vector arithmetic, windows,
// interpolation and resampling; 132 in all). Numeric code calls through these
// pointers, never the kesh routines directly, so Sorv_SetArch can switch the
// whole set at once. Each pointer has exactly the signature of the kesh
// routine it points to, and is named after it with Kesh_ replaced by Sorv_
// and _Gnrc dropped: Sorv_VAdd_Float -> Kesh_VAdd_Gnrc_Float,
// Sorv_MapStretch_Linear_Float_Double -> Kesh_MapStretch_Linear_Gnrc_Float_Double,
// Sorv_FWindow_Float_Generate -> Kesh_FWindow_Gnrc_Float_Generate.
//
// Templates reach the right twin through sorv::Routines<T> (one-type
// routines) and sorv::Routines2<TX, TY> (two-type routines), which read the
// current pointer at every call:
//   sorv::Routines<T>::VMul(d, a, b, n);
//   sorv::Routines<T>::FWindow_Generate(fw, dst, length);
//   sorv::Routines2<T, double>::MapStretch_Linear(dst, src, dm, sm, m, n);

#include <cstdint>

#include "kesh/Compiler.h"
#include "kesh/FFT.h"
#include "kesh/Interp.h"
#include "kesh/Vector.h"
#include "kesh/Window.h"

// Table entries are listed as X(sorv pointer, kesh routine, member name in
// sorv::Routines / sorv::Routines2).
#define SORV_ENTRY_(X, Op, Name) X(Sorv_##Op##_##Name, Kesh_##Op##_Gnrc_##Name, Op)

#define SORV_FFT_ENTRIES(X, Name)   \
  SORV_ENTRY_(X, RFFT, Name)        \
  SORV_ENTRY_(X, CFFT, Name)        \
  SORV_ENTRY_(X, IRFFT, Name)       \
  SORV_ENTRY_(X, ICFFT, Name)       \
  SORV_ENTRY_(X, FFTReflect, Name)

#define SORV_VECTOR_ENTRIES(X, Name) \
  SORV_ENTRY_(X, VAdd, Name)         \
  SORV_ENTRY_(X, VSub, Name)         \
  SORV_ENTRY_(X, VSubBy, Name)       \
  SORV_ENTRY_(X, VMul, Name)         \
  SORV_ENTRY_(X, VDiv, Name)         \
  SORV_ENTRY_(X, VDivBy, Name)       \
  SORV_ENTRY_(X, VMax, Name)         \
  SORV_ENTRY_(X, VMin, Name)         \
  SORV_ENTRY_(X, VCAdd, Name)        \
  SORV_ENTRY_(X, VCSub, Name)        \
  SORV_ENTRY_(X, VCSubBy, Name)      \
  SORV_ENTRY_(X, VCMul, Name)        \
  SORV_ENTRY_(X, VCDiv, Name)        \
  SORV_ENTRY_(X, VCDivBy, Name)      \
  SORV_ENTRY_(X, VCMax, Name)        \
  SORV_ENTRY_(X, VCMin, Name)        \
  SORV_ENTRY_(X, VAbs, Name)         \
  SORV_ENTRY_(X, VCopy, Name)        \
  SORV_ENTRY_(X, VSet, Name)         \
  SORV_ENTRY_(X, VMaxElmt, Name)     \
  SORV_ENTRY_(X, VMinElmt, Name)     \
  SORV_ENTRY_(X, VSum, Name)         \
  SORV_ENTRY_(X, VAvg, Name)         \
  SORV_ENTRY_(X, VSqr, Name)         \
  SORV_ENTRY_(X, VRcp, Name)         \
  SORV_ENTRY_(X, VRcpSqr, Name)      \
  SORV_ENTRY_(X, VFMA, Name)         \
  SORV_ENTRY_(X, VFCMA, Name)        \
  SORV_ENTRY_(X, VCplxMul, Name)     \
  SORV_ENTRY_(X, VCplxAbs, Name)     \
  SORV_ENTRY_(X, VCplxArg, Name)     \
  SORV_ENTRY_(X, VSin, Name)         \
  SORV_ENTRY_(X, VCos, Name)

#define SORV_FWINDOW_ENTRY_(X, Verb, Name) \
  X(Sorv_FWindow_##Name##_##Verb, Kesh_FWindow_Gnrc_##Name##_##Verb, FWindow_##Verb)

#define SORV_WINDOW_ENTRIES(X, Name)          \
  SORV_FWINDOW_ENTRY_(X, SetPara, Name)       \
  SORV_FWINDOW_ENTRY_(X, SetFunc, Name)       \
  SORV_FWINDOW_ENTRY_(X, Initialize, Name)    \
  SORV_FWINDOW_ENTRY_(X, Generate, Name)      \
  SORV_FWINDOW_ENTRY_(X, Reset, Name)         \
  SORV_ENTRY_(X, Hanning, Name)               \
  SORV_ENTRY_(X, Hamming, Name)               \
  SORV_ENTRY_(X, Blackman, Name)              \
  SORV_ENTRY_(X, GenHanning, Name)            \
  SORV_ENTRY_(X, GenHamming, Name)            \
  SORV_ENTRY_(X, GenBlackman, Name)

#define SORV_KIND_ENTRY_(X, Op, Kind, Name) \
  X(Sorv_##Op##_##Kind##_##Name, Kesh_##Op##_##Kind##_Gnrc_##Name, Op##_##Kind)

#define SORV_RESAMPLE_ENTRIES(X, Name)          \
  SORV_KIND_ENTRY_(X, Resample, Non, Name)      \
  SORV_KIND_ENTRY_(X, Resample, Linear, Name)   \
  SORV_KIND_ENTRY_(X, Resample, Cosine, Name)

// The one-type entries of one type (63).
#define SORV_ENTRIES_ONE_TYPE(X, Name) \
  SORV_FFT_ENTRIES(X, Name)            \
  SORV_VECTOR_ENTRIES(X, Name)         \
  SORV_WINDOW_ENTRIES(X, Name)         \
  SORV_RESAMPLE_ENTRIES(X, Name)

// The two-type entries of one type pair (7).
#define SORV_ENTRIES_TWO_TYPES(X, XY)            \
  SORV_ENTRY_(X, GenPeak, XY)                    \
  SORV_KIND_ENTRY_(X, MapStretch, Non, XY)       \
  SORV_KIND_ENTRY_(X, MapStretch, Linear, XY)    \
  SORV_KIND_ENTRY_(X, MapStretch, Cosine, XY)    \
  SORV_KIND_ENTRY_(X, MatchInterp, Non, XY)      \
  SORV_KIND_ENTRY_(X, MatchInterp, Linear, XY)   \
  SORV_KIND_ENTRY_(X, MatchInterp, Cosine, XY)

// Names declared here through macros, listed so that a search finds them:
//   Sorv_RFFT_Float                        Sorv_RFFT_Double
//   Sorv_CFFT_Float                        Sorv_CFFT_Double
//   Sorv_IRFFT_Float                       Sorv_IRFFT_Double
//   Sorv_ICFFT_Float                       Sorv_ICFFT_Double
//   Sorv_FFTReflect_Float                  Sorv_FFTReflect_Double
//   Sorv_VSub_Float                        Sorv_VSub_Double
//   Sorv_VSubBy_Float                      Sorv_VSubBy_Double
//   Sorv_VMul_Float                        Sorv_VMul_Double
//   Sorv_VDiv_Float                        Sorv_VDiv_Double
//   Sorv_VDivBy_Float                      Sorv_VDivBy_Double
//   Sorv_VMax_Float                        Sorv_VMax_Double
//   Sorv_VMin_Float                        Sorv_VMin_Double
//   Sorv_VCAdd_Float                       Sorv_VCAdd_Double
//   Sorv_VCSub_Float                       Sorv_VCSub_Double
//   Sorv_VCSubBy_Float                     Sorv_VCSubBy_Double
//   Sorv_VCMul_Float                       Sorv_VCMul_Double
//   Sorv_VCDiv_Float                       Sorv_VCDiv_Double
//   Sorv_VCDivBy_Float                     Sorv_VCDivBy_Double
//   Sorv_VCMax_Float                       Sorv_VCMax_Double
//   Sorv_VCMin_Float                       Sorv_VCMin_Double
//   Sorv_VAbs_Float                        Sorv_VAbs_Double
//   Sorv_VCopy_Float                       Sorv_VCopy_Double
//   Sorv_VSet_Float                        Sorv_VSet_Double
//   Sorv_VMaxElmt_Float                    Sorv_VMaxElmt_Double
//   Sorv_VMinElmt_Float                    Sorv_VMinElmt_Double
//   Sorv_VSum_Float                        Sorv_VSum_Double
//   Sorv_VAvg_Float                        Sorv_VAvg_Double
//   Sorv_VSqr_Float                        Sorv_VSqr_Double
//   Sorv_VRcp_Float                        Sorv_VRcp_Double
//   Sorv_VRcpSqr_Float                     Sorv_VRcpSqr_Double
//   Sorv_VFMA_Float                        Sorv_VFMA_Double
//   Sorv_VFCMA_Float                       Sorv_VFCMA_Double
//   Sorv_VCplxMul_Float                    Sorv_VCplxMul_Double
//   Sorv_VCplxAbs_Float                    Sorv_VCplxAbs_Double
//   Sorv_VCplxArg_Float                    Sorv_VCplxArg_Double
//   Sorv_VSin_Float                        Sorv_VSin_Double
//   Sorv_VCos_Float                        Sorv_VCos_Double
//   Sorv_FWindow_Float_SetPara             Sorv_FWindow_Double_SetPara
//   Sorv_FWindow_Float_SetFunc             Sorv_FWindow_Double_SetFunc
//   Sorv_FWindow_Float_Initialize          Sorv_FWindow_Double_Initialize
//   Sorv_FWindow_Float_Reset               Sorv_FWindow_Double_Reset
//   Sorv_Hanning_Float                     Sorv_Hanning_Double
//   Sorv_Hamming_Float                     Sorv_Hamming_Double
//   Sorv_Blackman_Float                    Sorv_Blackman_Double
//   Sorv_GenHanning_Float                  Sorv_GenHanning_Double
//   Sorv_GenHamming_Float                  Sorv_GenHamming_Double
//   Sorv_GenBlackman_Float                 Sorv_GenBlackman_Double
//   Sorv_Resample_Non_Float                Sorv_Resample_Non_Double
//   Sorv_Resample_Linear_Float             Sorv_Resample_Linear_Double
//   Sorv_Resample_Cosine_Float             Sorv_Resample_Cosine_Double
//   Sorv_VAdd_Double
//   Sorv_FWindow_Double_Generate
//   Sorv_GenPeak_Float_Float               Sorv_GenPeak_Float_Double
//   Sorv_GenPeak_Double_Float              Sorv_GenPeak_Double_Double
//   Sorv_MapStretch_Non_Float_Float        Sorv_MapStretch_Non_Float_Double
//   Sorv_MapStretch_Non_Double_Float       Sorv_MapStretch_Non_Double_Double
//   Sorv_MapStretch_Linear_Float_Float     Sorv_MapStretch_Linear_Double_Float
//   Sorv_MapStretch_Linear_Double_Double
//   Sorv_MapStretch_Cosine_Float_Float     Sorv_MapStretch_Cosine_Float_Double
//   Sorv_MapStretch_Cosine_Double_Float    Sorv_MapStretch_Cosine_Double_Double
//   Sorv_MatchInterp_Non_Float_Float       Sorv_MatchInterp_Non_Float_Double
//   Sorv_MatchInterp_Non_Double_Float      Sorv_MatchInterp_Non_Double_Double
//   Sorv_MatchInterp_Linear_Float_Float    Sorv_MatchInterp_Linear_Float_Double
//   Sorv_MatchInterp_Linear_Double_Float   Sorv_MatchInterp_Linear_Double_Double
//   Sorv_MatchInterp_Cosine_Float_Float    Sorv_MatchInterp_Cosine_Float_Double
//   Sorv_MatchInterp_Cosine_Double_Float   Sorv_MatchInterp_Cosine_Double_Double

// Every entry of the table: 2 * 63 + 4 * 7 = 132.
#define SORV_ROUTINE_TABLE(X)                   \
  SORV_ENTRIES_ONE_TYPE(X, Float)               \
  SORV_ENTRIES_ONE_TYPE(X, Double)              \
  SORV_ENTRIES_TWO_TYPES(X, Float_Float)        \
  SORV_ENTRIES_TWO_TYPES(X, Float_Double)       \
  SORV_ENTRIES_TWO_TYPES(X, Double_Float)       \
  SORV_ENTRIES_TWO_TYPES(X, Double_Double)

#define SORV_DECLARE_POINTER_(Ptr, Kesh, Op) extern SORV_API decltype(&Kesh) Ptr;
SORV_ROUTINE_TABLE(SORV_DECLARE_POINTER_)
#undef SORV_DECLARE_POINTER_

// The last value passed to Sorv_SetArch (0 after the library is loaded).
extern SORV_API int32_t Sorv_Arch;

// Stores arch in Sorv_Arch. For 1 and 2 (reserved for routine sets that this
// build does not contain) the pointers stay as they are; for every other value
// all pointers are set to the generic kesh routines. Returns 1.
SORV_API int Sorv_SetArch(int32_t arch);

// Runs Sorv_SetArch(0); registered to run when the library is loaded.
SORV_API void _Sorv_LoadArch();

namespace sorv {

template <class T> struct Routines;
template <class TX, class TY> struct Routines2;

#define SORV_ROUTINES_MEMBER_(Ptr, Kesh, Op) static constexpr auto& Op = Ptr;
template <> struct Routines<float> { SORV_ENTRIES_ONE_TYPE(SORV_ROUTINES_MEMBER_, Float) };
template <> struct Routines<double> { SORV_ENTRIES_ONE_TYPE(SORV_ROUTINES_MEMBER_, Double) };
template <> struct Routines2<float, float> { SORV_ENTRIES_TWO_TYPES(SORV_ROUTINES_MEMBER_, Float_Float) };
template <> struct Routines2<float, double> { SORV_ENTRIES_TWO_TYPES(SORV_ROUTINES_MEMBER_, Float_Double) };
template <> struct Routines2<double, float> { SORV_ENTRIES_TWO_TYPES(SORV_ROUTINES_MEMBER_, Double_Float) };
template <> struct Routines2<double, double> { SORV_ENTRIES_TWO_TYPES(SORV_ROUTINES_MEMBER_, Double_Double) };
#undef SORV_ROUTINES_MEMBER_

}  // namespace sorv
