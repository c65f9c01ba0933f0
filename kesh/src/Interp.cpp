#include "kesh/Interp.h"

#include <cmath>
#include <cstdint>

#include "InterpDetail.h"

namespace kesh::detail {
namespace {

template <InterpKind K, class TX, class TY>
void MatchInterp(TY* dst, const PMatch<TX, TY>* curve, TY fill, int n) {
  const int count = PMatchCount(curve);
  // End of the rendered stretch; the fill starts here.
  int64_t end = 0;
  if (count > 0) {
    const TY* Y = curve->Y;
    int64_t lo = 0;
    int64_t hi = SaturatingTrunc(curve->X[0]);
    // The virtual first segment holds Y[0] up to the first pair.
    for (int i = -1; i < count - 1; i++) {
      if (i >= 0) {
        lo = SaturatingTrunc(curve->X[i]);
        hi = SaturatingTrunc(curve->X[i + 1]);
      }
      // The virtual segment is simply empty when the first pair lies below 0;
      // a real segment that runs backwards ends the rendering.
      if (hi < lo) {
        if (i < 0) continue;
        break;
      }
      const TY a = Y[i < 0 ? 0 : i];
      const TY b = Y[i + 1];
      const int64_t from = lo > 0 ? lo : 0;
      const int64_t to = hi < n ? hi : n;
      const TY span = static_cast<TY>(hi - lo);
      for (int64_t j = from; j < to; j++) dst[j] = Blend<K>(a, b, static_cast<TY>(j - lo) / span);
      end = hi;
    }
  }
  for (int64_t j = end > 0 ? end : 0; j < n; j++) dst[j] = fill;
}

template <InterpKind K, class TS, class TM>
void MapStretch(TS* dst, const TS* src, const TM* dstMarks, const TM* srcMarks, int m, int n) {
  for (int i = 0; i + 1 < m; i++) {
    const TM d0 = dstMarks[i], d1 = dstMarks[i + 1];
    if (!(d0 < d1)) continue;
    const TM s0 = srcMarks[i];
    const TM slope = (srcMarks[i + 1] - s0) / (d1 - d0);
    // Positions d0, d0 + 1, ... land on j = floor(d0) + c; start where j
    // enters the destination and stop where it leaves it.
    const int64_t j0 = SaturatingFloor(d0);
    int64_t c = j0 < 0 ? -j0 : 0;
    for (; d0 + static_cast<TM>(c) < d1; c++) {
      const int64_t j = j0 + c;
      if (j >= n) break;
      const TM s = s0 + slope * (static_cast<TM>(j) - d0);
      const int64_t k = SaturatingFloor(s);
      dst[j] = Blend<K>(src[k], src[k + 1], s - static_cast<TM>(k));
    }
  }
}

template <InterpKind K, class T>
void Resample(T* dst, const T* src, int dstN, int srcN) {
  if (dstN <= 0 || srcN <= 0) return;
  if (srcN == dstN && dstN <= (1 << 24)) {
    // Ratio 1: every position is a whole sample (exact up to 2^24), blended
    // with weight 0 towards the next, as the general loop below would.
    for (int i = 0; i + 1 < dstN; i++) dst[i] = Blend<K>(src[i], src[i + 1], T(0));
    dst[dstN - 1] = src[dstN - 1];
    return;
  }
  const T ratio = static_cast<T>(srcN) / static_cast<T>(dstN);
  // s = ratio i never decreases with i (a product with a positive factor,
  // rounded), so once a position reaches the last sample every later one
  // does, and takes it (rounding can carry s to srcN for the last positions
  // of huge arrays).
  int i = 0;
  for (; i < dstN; i++) {
    const T s = ratio * static_cast<T>(i);
    // s is finite, at least 0 and at most about srcN: truncation is the floor.
    const int k = static_cast<int>(s);
    if (k >= srcN - 1) break;
    dst[i] = Blend<K>(src[k], src[k + 1], s - static_cast<T>(k));
  }
  for (; i < dstN; i++) dst[i] = src[srcN - 1];
}

}  // namespace
}  // namespace kesh::detail

#define KESH_PMATCH_DEFINE(XY, TX, TY)                                                                    \
  void PMatch_##XY##_Ctor(PMatch_##XY* p) { kesh::detail::PMatchCtor(p); }                                \
  void PMatch_##XY##_Dtor(PMatch_##XY* p) { kesh::detail::PMatchDtor(p); }                                \
  void PMatch_##XY##_From(PMatch_##XY* dst, const PMatch_##XY* src) { kesh::detail::PMatchFrom(dst, src); } \
  int PMatch_##XY##_AddPair(PMatch_##XY* p, TX x, TY y) { return kesh::detail::PMatchAddPair(p, x, y); }  \
  void PMatch_##XY##_Clear(PMatch_##XY* p) { kesh::detail::PMatchClear(p); }                              \
  void PMatch_##XY##_Print(const PMatch_##XY* p) { kesh::detail::PMatchPrint(p); }                        \
  PMatch_##XY##_Result PMatch_##XY##_Query(PMatch_##XY* p, TX x) { return kesh::detail::PMatchQuery(p, x); }

KESH_PMATCH_DEFINE(Float_Float, float, float)
KESH_PMATCH_DEFINE(Float_Double, float, double)
KESH_PMATCH_DEFINE(Double_Float, double, float)
KESH_PMATCH_DEFINE(Double_Double, double, double)
#undef KESH_PMATCH_DEFINE

#define KESH_INTERP_DEFINE_PAIR(Kind, XY, TX, TY)                                                   \
  void Kesh_MatchInterp_##Kind##_Gnrc_##XY(TY* dst, const PMatch_##XY* curve, TY fill, int n) {     \
    kesh::detail::MatchInterp<kesh::detail::InterpKind::Kind>(dst, curve, fill, n);                        \
  }                                                                                                  \
  void Kesh_MapStretch_##Kind##_Gnrc_##XY(TX* dst, const TX* src, const TY* dstMarks,               \
                                          const TY* srcMarks, int m, int n) {                       \
    kesh::detail::MapStretch<kesh::detail::InterpKind::Kind>(dst, src, dstMarks, srcMarks, m, n);          \
  }

#define KESH_INTERP_DEFINE_KIND(Kind)                                                               \
  KESH_INTERP_DEFINE_PAIR(Kind, Float_Float, float, float)                                          \
  KESH_INTERP_DEFINE_PAIR(Kind, Float_Double, float, double)                                        \
  KESH_INTERP_DEFINE_PAIR(Kind, Double_Float, double, float)                                        \
  KESH_INTERP_DEFINE_PAIR(Kind, Double_Double, double, double)                                      \
  void Kesh_Resample_##Kind##_Gnrc_Float(float* dst, const float* src, int dstN, int srcN) {        \
    kesh::detail::Resample<kesh::detail::InterpKind::Kind>(dst, src, dstN, srcN);                          \
  }                                                                                                  \
  void Kesh_Resample_##Kind##_Gnrc_Double(double* dst, const double* src, int dstN, int srcN) {     \
    kesh::detail::Resample<kesh::detail::InterpKind::Kind>(dst, src, dstN, srcN);                          \
  }

KESH_INTERP_DEFINE_KIND(Non)
KESH_INTERP_DEFINE_KIND(Linear)
KESH_INTERP_DEFINE_KIND(Cosine)
#undef KESH_INTERP_DEFINE_KIND
#undef KESH_INTERP_DEFINE_PAIR
