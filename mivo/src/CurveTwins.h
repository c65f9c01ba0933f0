#pragma once
// Overloads through which code written once over the sample type reaches the
// pair-match curve routines of the Float and Double twins.

#include "kesh/Interp.h"

namespace mivo::detail {

#define MIVO_CURVE_TWIN_(XY, T)                                                                 \
  inline void CurveCtor(PMatch_##XY* c) { PMatch_##XY##_Ctor(c); }                              \
  inline void CurveDtor(PMatch_##XY* c) { PMatch_##XY##_Dtor(c); }                              \
  inline void CurveFrom(PMatch_##XY* c, const PMatch_##XY* s) { PMatch_##XY##_From(c, s); }     \
  inline void CurveClear(PMatch_##XY* c) { PMatch_##XY##_Clear(c); }                            \
  inline int CurveAdd(PMatch_##XY* c, T x, T y) { return PMatch_##XY##_AddPair(c, x, y); }      \
  inline PMatch_##XY##_Result CurveLookup(PMatch_##XY* c, T x) { return PMatch_##XY##_Query(c, x); }

MIVO_CURVE_TWIN_(Float_Float, float)
MIVO_CURVE_TWIN_(Double_Double, double)
#undef MIVO_CURVE_TWIN_

}  // namespace mivo::detail
