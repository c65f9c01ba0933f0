#pragma once
// Pair-match curves and the rendering routines built on them.
//
// A PMatch is a curve of (x, y) pairs kept sorted by x, queried by linear
// interpolation and held constant before the first and after the last pair.
// MatchInterp renders such a curve onto an integer grid, MapStretch resamples
// an array through a piecewise-linear time map, Resample stretches an array to
// a new length. The last three come in three interpolation kinds between two
// neighbours a and b at fractional offset f:
//   Non     (a + b) / 2, whatever f is
//   Linear  a + (b - a) * f
//   Cosine  a + (b - a) * (1 - cos(pi * f)) / 2, the cosine read from the table
//
// None of the rendering routines writes outside its destination, whatever the
// anchors or curve positions are.

#include "kesh/Compiler.h"

namespace kesh {

// Result of a query: the fraction of the position between the two bracketing
// pairs, the curve's value there, and the index of the lower bracketing pair.
template <class TX, class TY>
struct PMatchResult {
  TX Ratio;
  TY Y;
  int LowerIndex;
};

template <class TX, class TY>
struct PMatch {
  TX* X;          // ascending
  int X_Index;    // index of the last pair; -1 when empty
  int X_Size;     // capacity of X
  TY* Y;          // same count as X
  int Y_Index;
  int Y_Size;
  int QueryHint;  // segment found by the last query; the next search starts here
};

}  // namespace kesh

using PMatch_Float_Float = kesh::PMatch<float, float>;
using PMatch_Float_Double = kesh::PMatch<float, double>;
using PMatch_Double_Float = kesh::PMatch<double, float>;
using PMatch_Double_Double = kesh::PMatch<double, double>;
using PMatch_Float_Float_Result = kesh::PMatchResult<float, float>;
using PMatch_Float_Double_Result = kesh::PMatchResult<float, double>;
using PMatch_Double_Float_Result = kesh::PMatchResult<double, float>;
using PMatch_Double_Double_Result = kesh::PMatchResult<double, double>;

// Names declared here through macros, listed so that a search finds them:
//   PMatch_Float_Float_Ctor                     PMatch_Float_Double_Ctor
//   PMatch_Double_Float_Ctor                    PMatch_Double_Double_Ctor
//   PMatch_Float_Float_Dtor                     PMatch_Float_Double_Dtor
//   PMatch_Double_Float_Dtor                    PMatch_Double_Double_Dtor
//   PMatch_Float_Float_From                     PMatch_Float_Double_From
//   PMatch_Double_Float_From                    PMatch_Double_Double_From
//   PMatch_Float_Float_AddPair                  PMatch_Float_Double_AddPair
//   PMatch_Double_Float_AddPair                 PMatch_Double_Double_AddPair
//   PMatch_Float_Float_Clear                    PMatch_Float_Double_Clear
//   PMatch_Double_Float_Clear                   PMatch_Double_Double_Clear
//   PMatch_Float_Float_Print                    PMatch_Float_Double_Print
//   PMatch_Double_Float_Print                   PMatch_Double_Double_Print
//   PMatch_Float_Float_Query                    PMatch_Float_Double_Query
//   PMatch_Double_Float_Query                   PMatch_Double_Double_Query
//   Kesh_MatchInterp_Non_Gnrc_Float_Float       Kesh_MatchInterp_Non_Gnrc_Float_Double
//   Kesh_MatchInterp_Non_Gnrc_Double_Float      Kesh_MatchInterp_Non_Gnrc_Double_Double
//   Kesh_MapStretch_Non_Gnrc_Float_Float        Kesh_MapStretch_Non_Gnrc_Float_Double
//   Kesh_MapStretch_Non_Gnrc_Double_Float       Kesh_MapStretch_Non_Gnrc_Double_Double
//   Kesh_Resample_Non_Gnrc_Float                Kesh_Resample_Non_Gnrc_Double
//   Kesh_MatchInterp_Linear_Gnrc_Float_Float    Kesh_MatchInterp_Linear_Gnrc_Float_Double
//   Kesh_MatchInterp_Linear_Gnrc_Double_Float   Kesh_MatchInterp_Linear_Gnrc_Double_Double
//   Kesh_MapStretch_Linear_Gnrc_Float_Float     Kesh_MapStretch_Linear_Gnrc_Float_Double
//   Kesh_MapStretch_Linear_Gnrc_Double_Float    Kesh_MapStretch_Linear_Gnrc_Double_Double
//   Kesh_Resample_Linear_Gnrc_Float             Kesh_Resample_Linear_Gnrc_Double
//   Kesh_MatchInterp_Cosine_Gnrc_Float_Float    Kesh_MatchInterp_Cosine_Gnrc_Float_Double
//   Kesh_MatchInterp_Cosine_Gnrc_Double_Float   Kesh_MatchInterp_Cosine_Gnrc_Double_Double
//   Kesh_MapStretch_Cosine_Gnrc_Float_Float     Kesh_MapStretch_Cosine_Gnrc_Float_Double
//   Kesh_MapStretch_Cosine_Gnrc_Double_Float    Kesh_MapStretch_Cosine_Gnrc_Double_Double
//   Kesh_Resample_Cosine_Gnrc_Float             Kesh_Resample_Cosine_Gnrc_Double

// PMatch operations, for each type pair XY (x type first):
//   Ctor     empty, room for 8 pairs
//   Dtor     frees both arrays
//   From     deep copy of the pairs and the hint
//   AddPair  inserts before the first pair whose x is greater (so after equal
//            x values); returns the insertion index (-1, nothing added, when
//            memory runs out)
//   Clear    removes every pair, keeps the storage, resets the hint
//   Print    one "%lf, %lf\n" line per pair on standard output
//   Query    the curve at x (linear between pairs, end values beyond them);
//            below the first pair the value is Y[0] with the (negative) ratio
//            towards the second pair, at or after the last pair the ratio is 1;
//            an empty curve gives value 0 and lower index -1
#define KESH_PMATCH_DECLARE(XY, TX, TY)                                       \
  KESH_API void PMatch_##XY##_Ctor(PMatch_##XY* p);                           \
  KESH_API void PMatch_##XY##_Dtor(PMatch_##XY* p);                           \
  KESH_API void PMatch_##XY##_From(PMatch_##XY* dst, const PMatch_##XY* src); \
  KESH_API int PMatch_##XY##_AddPair(PMatch_##XY* p, TX x, TY y);             \
  KESH_API void PMatch_##XY##_Clear(PMatch_##XY* p);                          \
  KESH_API void PMatch_##XY##_Print(const PMatch_##XY* p);                    \
  KESH_API PMatch_##XY##_Result PMatch_##XY##_Query(PMatch_##XY* p, TX x);

KESH_PMATCH_DECLARE(Float_Float, float, float)
KESH_PMATCH_DECLARE(Float_Double, float, double)
KESH_PMATCH_DECLARE(Double_Float, double, float)
KESH_PMATCH_DECLARE(Double_Double, double, double)
#undef KESH_PMATCH_DECLARE

// Kesh_MatchInterp_<Kind>_Gnrc_<X>_<Y>(dst, curve, fill, n): dst[0 .. n-1] from
// the curve's pairs (x truncated to integers): Y[0] up to X[0], interpolated
// between neighbouring pairs, `fill` from the end of the last segment on.
// A segment whose end lies below its start stops the rendering (a first pair
// below 0 only leaves the stretch before it empty). Only dst[0 .. n-1] is
// written, wherever the pairs lie.
//
// Kesh_MapStretch_<Kind>_Gnrc_<S>_<M>(dst, src, dstMarks, srcMarks, m, n):
// resamples src (element type S) into dst through the m anchor pairs
// dstMarks[i] <-> srcMarks[i] (type M). Destination positions outside
// [dstMarks[0], dstMarks[m-1]) are not written; `n` is the destination length
// and bounds the writes (positions below 0 or at or beyond n are skipped).
// Destination position j reads src at s = srcMarks[i] + (j - dstMarks[i]) *
// slope, that is src[floor(s)] and src[floor(s) + 1]: the caller keeps both
// inside the source array.
#define KESH_INTERP_DECLARE_PAIR(Kind, XY, TX, TY)                                                      \
  KESH_API void Kesh_MatchInterp_##Kind##_Gnrc_##XY(TY* dst, const PMatch_##XY* curve, TY fill, int n); \
  KESH_API void Kesh_MapStretch_##Kind##_Gnrc_##XY(TX* dst, const TX* src, const TY* dstMarks,          \
                                                   const TY* srcMarks, int m, int n);

// Kesh_Resample_<Kind>_Gnrc_<T>(dst, src, dstN, srcN): stretches srcN samples
// of src to dstN samples of dst; position i reads src at i * srcN / dstN, the
// last source sample standing for everything from it on. Nothing is written
// when either length is below 1.
#define KESH_INTERP_DECLARE_KIND(Kind)                                                               \
  KESH_INTERP_DECLARE_PAIR(Kind, Float_Float, float, float)                                          \
  KESH_INTERP_DECLARE_PAIR(Kind, Float_Double, float, double)                                        \
  KESH_INTERP_DECLARE_PAIR(Kind, Double_Float, double, float)                                        \
  KESH_INTERP_DECLARE_PAIR(Kind, Double_Double, double, double)                                      \
  KESH_API void Kesh_Resample_##Kind##_Gnrc_Float(float* dst, const float* src, int dstN, int srcN); \
  KESH_API void Kesh_Resample_##Kind##_Gnrc_Double(double* dst, const double* src, int dstN, int srcN);

KESH_INTERP_DECLARE_KIND(Non)
KESH_INTERP_DECLARE_KIND(Linear)
KESH_INTERP_DECLARE_KIND(Cosine)
#undef KESH_INTERP_DECLARE_KIND
#undef KESH_INTERP_DECLARE_PAIR
