#pragma once
// Element-wise vector routines and reductions, one generic implementation per
// element type.
//
// Arrays are caller-owned and contiguous. A destination may be the same array
// as a source (VMul(x, x, w, n) is fine): element i is read before element i is
// written and no other element is touched in between. Partially overlapping
// arrays are not supported. n <= 0 (or s >= e) does nothing; the reductions
// then return their start value.
//
// Integer arithmetic wraps around modulo 2^bits (it is carried out in the
// unsigned type of the same width, so there is never undefined behaviour on
// overflow). Integer division by zero, and the most negative value divided by
// -1, are caller errors.
//
// Reductions:
//   VMaxElmt / VMinElmt start from -inf / +inf (floating types) or the type's
//   minimum / maximum (integer types); that start value is returned for an
//   empty range.
//   VSum of floating types accumulates in a wider floating type and returns
//   the element type. VSum of integer types accumulates in 64 bits and returns
//   int64_t (signed types) or uint64_t (unsigned types); a sum that does not
//   fit wraps around modulo 2^64.
//   VAvg of floating types is the sum divided by (e - s) (NaN for an empty
//   range). VAvg of integer types accumulates in 32 bits (64 bits for Int64 /
//   UInt64), wrapping around modulo 2^32 (2^64) when the sum does not fit, then
//   divides in double precision; the result is a double (NaN, 0 / 0, for an
//   empty range).

#include <cstdint>

#include "kesh/Compiler.h"

namespace kesh {

// What VSum returns for element type T.
template <class T> struct VSumResult { using type = int64_t; };
template <> struct VSumResult<float> { using type = float; };
template <> struct VSumResult<double> { using type = double; };
template <> struct VSumResult<uint8_t> { using type = uint64_t; };
template <> struct VSumResult<uint16_t> { using type = uint64_t; };
template <> struct VSumResult<uint32_t> { using type = uint64_t; };
template <> struct VSumResult<uint64_t> { using type = uint64_t; };

// What VAvg returns for element type T.
template <class T> struct VAvgResult { using type = double; };
template <> struct VAvgResult<float> { using type = float; };
template <> struct VAvgResult<double> { using type = double; };

}  // namespace kesh

// Names declared here through macros, listed so that a search finds them:
//   Kesh_VAdd_Gnrc_Float       Kesh_VAdd_Gnrc_Double      Kesh_VAdd_Gnrc_Int
//   Kesh_VAdd_Gnrc_UInt        Kesh_VAdd_Gnrc_Short       Kesh_VAdd_Gnrc_UShort
//   Kesh_VAdd_Gnrc_Char        Kesh_VAdd_Gnrc_UChar       Kesh_VAdd_Gnrc_Int16
//   Kesh_VAdd_Gnrc_UInt16      Kesh_VAdd_Gnrc_Int32       Kesh_VAdd_Gnrc_UInt32
//   Kesh_VAdd_Gnrc_Int64       Kesh_VAdd_Gnrc_UInt64
//   Kesh_VSub_Gnrc_Float       Kesh_VSub_Gnrc_Double      Kesh_VSub_Gnrc_Int
//   Kesh_VSub_Gnrc_UInt        Kesh_VSub_Gnrc_Short       Kesh_VSub_Gnrc_UShort
//   Kesh_VSub_Gnrc_Char        Kesh_VSub_Gnrc_UChar       Kesh_VSub_Gnrc_Int16
//   Kesh_VSub_Gnrc_UInt16      Kesh_VSub_Gnrc_Int32       Kesh_VSub_Gnrc_UInt32
//   Kesh_VSub_Gnrc_Int64       Kesh_VSub_Gnrc_UInt64
//   Kesh_VSubBy_Gnrc_Float     Kesh_VSubBy_Gnrc_Double    Kesh_VSubBy_Gnrc_Int
//   Kesh_VSubBy_Gnrc_UInt      Kesh_VSubBy_Gnrc_Short     Kesh_VSubBy_Gnrc_UShort
//   Kesh_VSubBy_Gnrc_Char      Kesh_VSubBy_Gnrc_UChar     Kesh_VSubBy_Gnrc_Int16
//   Kesh_VSubBy_Gnrc_UInt16    Kesh_VSubBy_Gnrc_Int32     Kesh_VSubBy_Gnrc_UInt32
//   Kesh_VSubBy_Gnrc_Int64     Kesh_VSubBy_Gnrc_UInt64
//   Kesh_VMul_Gnrc_Float       Kesh_VMul_Gnrc_Double      Kesh_VMul_Gnrc_Int
//   Kesh_VMul_Gnrc_UInt        Kesh_VMul_Gnrc_Short       Kesh_VMul_Gnrc_UShort
//   Kesh_VMul_Gnrc_Char        Kesh_VMul_Gnrc_UChar       Kesh_VMul_Gnrc_Int16
//   Kesh_VMul_Gnrc_UInt16      Kesh_VMul_Gnrc_Int32       Kesh_VMul_Gnrc_UInt32
//   Kesh_VMul_Gnrc_Int64       Kesh_VMul_Gnrc_UInt64
//   Kesh_VDiv_Gnrc_Float       Kesh_VDiv_Gnrc_Double      Kesh_VDiv_Gnrc_Int
//   Kesh_VDiv_Gnrc_UInt        Kesh_VDiv_Gnrc_Short       Kesh_VDiv_Gnrc_UShort
//   Kesh_VDiv_Gnrc_Char        Kesh_VDiv_Gnrc_UChar       Kesh_VDiv_Gnrc_Int16
//   Kesh_VDiv_Gnrc_UInt16      Kesh_VDiv_Gnrc_Int32       Kesh_VDiv_Gnrc_UInt32
//   Kesh_VDiv_Gnrc_Int64       Kesh_VDiv_Gnrc_UInt64
//   Kesh_VDivBy_Gnrc_Float     Kesh_VDivBy_Gnrc_Double    Kesh_VDivBy_Gnrc_Int
//   Kesh_VDivBy_Gnrc_UInt      Kesh_VDivBy_Gnrc_Short     Kesh_VDivBy_Gnrc_UShort
//   Kesh_VDivBy_Gnrc_Char      Kesh_VDivBy_Gnrc_UChar     Kesh_VDivBy_Gnrc_Int16
//   Kesh_VDivBy_Gnrc_UInt16    Kesh_VDivBy_Gnrc_Int32     Kesh_VDivBy_Gnrc_UInt32
//   Kesh_VDivBy_Gnrc_Int64     Kesh_VDivBy_Gnrc_UInt64
//   Kesh_VMax_Gnrc_Float       Kesh_VMax_Gnrc_Double      Kesh_VMax_Gnrc_Int
//   Kesh_VMax_Gnrc_UInt        Kesh_VMax_Gnrc_Short       Kesh_VMax_Gnrc_UShort
//   Kesh_VMax_Gnrc_Char        Kesh_VMax_Gnrc_UChar       Kesh_VMax_Gnrc_Int16
//   Kesh_VMax_Gnrc_UInt16      Kesh_VMax_Gnrc_Int32       Kesh_VMax_Gnrc_UInt32
//   Kesh_VMax_Gnrc_Int64       Kesh_VMax_Gnrc_UInt64
//   Kesh_VMin_Gnrc_Float       Kesh_VMin_Gnrc_Double      Kesh_VMin_Gnrc_Int
//   Kesh_VMin_Gnrc_UInt        Kesh_VMin_Gnrc_Short       Kesh_VMin_Gnrc_UShort
//   Kesh_VMin_Gnrc_Char        Kesh_VMin_Gnrc_UChar       Kesh_VMin_Gnrc_Int16
//   Kesh_VMin_Gnrc_UInt16      Kesh_VMin_Gnrc_Int32       Kesh_VMin_Gnrc_UInt32
//   Kesh_VMin_Gnrc_Int64       Kesh_VMin_Gnrc_UInt64
//   Kesh_VCAdd_Gnrc_Float      Kesh_VCAdd_Gnrc_Double     Kesh_VCAdd_Gnrc_Int
//   Kesh_VCAdd_Gnrc_UInt       Kesh_VCAdd_Gnrc_Short      Kesh_VCAdd_Gnrc_UShort
//   Kesh_VCAdd_Gnrc_Char       Kesh_VCAdd_Gnrc_UChar      Kesh_VCAdd_Gnrc_Int16
//   Kesh_VCAdd_Gnrc_UInt16     Kesh_VCAdd_Gnrc_Int32      Kesh_VCAdd_Gnrc_UInt32
//   Kesh_VCAdd_Gnrc_Int64      Kesh_VCAdd_Gnrc_UInt64
//   Kesh_VCSub_Gnrc_Float      Kesh_VCSub_Gnrc_Double     Kesh_VCSub_Gnrc_Int
//   Kesh_VCSub_Gnrc_UInt       Kesh_VCSub_Gnrc_Short      Kesh_VCSub_Gnrc_UShort
//   Kesh_VCSub_Gnrc_Char       Kesh_VCSub_Gnrc_UChar      Kesh_VCSub_Gnrc_Int16
//   Kesh_VCSub_Gnrc_UInt16     Kesh_VCSub_Gnrc_Int32      Kesh_VCSub_Gnrc_UInt32
//   Kesh_VCSub_Gnrc_Int64      Kesh_VCSub_Gnrc_UInt64
//   Kesh_VCSubBy_Gnrc_Float    Kesh_VCSubBy_Gnrc_Double   Kesh_VCSubBy_Gnrc_Int
//   Kesh_VCSubBy_Gnrc_UInt     Kesh_VCSubBy_Gnrc_Short    Kesh_VCSubBy_Gnrc_UShort
//   Kesh_VCSubBy_Gnrc_Char     Kesh_VCSubBy_Gnrc_UChar    Kesh_VCSubBy_Gnrc_Int16
//   Kesh_VCSubBy_Gnrc_UInt16   Kesh_VCSubBy_Gnrc_Int32    Kesh_VCSubBy_Gnrc_UInt32
//   Kesh_VCSubBy_Gnrc_Int64    Kesh_VCSubBy_Gnrc_UInt64
//   Kesh_VCMul_Gnrc_Float      Kesh_VCMul_Gnrc_Double     Kesh_VCMul_Gnrc_Int
//   Kesh_VCMul_Gnrc_UInt       Kesh_VCMul_Gnrc_Short      Kesh_VCMul_Gnrc_UShort
//   Kesh_VCMul_Gnrc_Char       Kesh_VCMul_Gnrc_UChar      Kesh_VCMul_Gnrc_Int16
//   Kesh_VCMul_Gnrc_UInt16     Kesh_VCMul_Gnrc_Int32      Kesh_VCMul_Gnrc_UInt32
//   Kesh_VCMul_Gnrc_Int64      Kesh_VCMul_Gnrc_UInt64
//   Kesh_VCDiv_Gnrc_Float      Kesh_VCDiv_Gnrc_Double     Kesh_VCDiv_Gnrc_Int
//   Kesh_VCDiv_Gnrc_UInt       Kesh_VCDiv_Gnrc_Short      Kesh_VCDiv_Gnrc_UShort
//   Kesh_VCDiv_Gnrc_Char       Kesh_VCDiv_Gnrc_UChar      Kesh_VCDiv_Gnrc_Int16
//   Kesh_VCDiv_Gnrc_UInt16     Kesh_VCDiv_Gnrc_Int32      Kesh_VCDiv_Gnrc_UInt32
//   Kesh_VCDiv_Gnrc_Int64      Kesh_VCDiv_Gnrc_UInt64
//   Kesh_VCDivBy_Gnrc_Float    Kesh_VCDivBy_Gnrc_Double   Kesh_VCDivBy_Gnrc_Int
//   Kesh_VCDivBy_Gnrc_UInt     Kesh_VCDivBy_Gnrc_Short    Kesh_VCDivBy_Gnrc_UShort
//   Kesh_VCDivBy_Gnrc_Char     Kesh_VCDivBy_Gnrc_UChar    Kesh_VCDivBy_Gnrc_Int16
//   Kesh_VCDivBy_Gnrc_UInt16   Kesh_VCDivBy_Gnrc_Int32    Kesh_VCDivBy_Gnrc_UInt32
//   Kesh_VCDivBy_Gnrc_Int64    Kesh_VCDivBy_Gnrc_UInt64
//   Kesh_VCMax_Gnrc_Float      Kesh_VCMax_Gnrc_Double     Kesh_VCMax_Gnrc_Int
//   Kesh_VCMax_Gnrc_UInt       Kesh_VCMax_Gnrc_Short      Kesh_VCMax_Gnrc_UShort
//   Kesh_VCMax_Gnrc_Char       Kesh_VCMax_Gnrc_UChar      Kesh_VCMax_Gnrc_Int16
//   Kesh_VCMax_Gnrc_UInt16     Kesh_VCMax_Gnrc_Int32      Kesh_VCMax_Gnrc_UInt32
//   Kesh_VCMax_Gnrc_Int64      Kesh_VCMax_Gnrc_UInt64
//   Kesh_VCMin_Gnrc_Float      Kesh_VCMin_Gnrc_Double     Kesh_VCMin_Gnrc_Int
//   Kesh_VCMin_Gnrc_UInt       Kesh_VCMin_Gnrc_Short      Kesh_VCMin_Gnrc_UShort
//   Kesh_VCMin_Gnrc_Char       Kesh_VCMin_Gnrc_UChar      Kesh_VCMin_Gnrc_Int16
//   Kesh_VCMin_Gnrc_UInt16     Kesh_VCMin_Gnrc_Int32      Kesh_VCMin_Gnrc_UInt32
//   Kesh_VCMin_Gnrc_Int64      Kesh_VCMin_Gnrc_UInt64
//   Kesh_VSet_Gnrc_Float       Kesh_VSet_Gnrc_Double      Kesh_VSet_Gnrc_Int
//   Kesh_VSet_Gnrc_UInt        Kesh_VSet_Gnrc_Short       Kesh_VSet_Gnrc_UShort
//   Kesh_VSet_Gnrc_Char        Kesh_VSet_Gnrc_UChar       Kesh_VSet_Gnrc_Int16
//   Kesh_VSet_Gnrc_UInt16      Kesh_VSet_Gnrc_Int32       Kesh_VSet_Gnrc_UInt32
//   Kesh_VSet_Gnrc_Int64       Kesh_VSet_Gnrc_UInt64
//   Kesh_VAbs_Gnrc_Float       Kesh_VAbs_Gnrc_Double      Kesh_VAbs_Gnrc_Int
//   Kesh_VAbs_Gnrc_UInt        Kesh_VAbs_Gnrc_Short       Kesh_VAbs_Gnrc_UShort
//   Kesh_VAbs_Gnrc_Char        Kesh_VAbs_Gnrc_UChar       Kesh_VAbs_Gnrc_Int16
//   Kesh_VAbs_Gnrc_UInt16      Kesh_VAbs_Gnrc_Int32       Kesh_VAbs_Gnrc_UInt32
//   Kesh_VAbs_Gnrc_Int64       Kesh_VAbs_Gnrc_UInt64
//   Kesh_VCopy_Gnrc_Float      Kesh_VCopy_Gnrc_Double     Kesh_VCopy_Gnrc_Int
//   Kesh_VCopy_Gnrc_UInt       Kesh_VCopy_Gnrc_Short      Kesh_VCopy_Gnrc_UShort
//   Kesh_VCopy_Gnrc_Char       Kesh_VCopy_Gnrc_UChar      Kesh_VCopy_Gnrc_Int16
//   Kesh_VCopy_Gnrc_UInt16     Kesh_VCopy_Gnrc_Int32      Kesh_VCopy_Gnrc_UInt32
//   Kesh_VCopy_Gnrc_Int64      Kesh_VCopy_Gnrc_UInt64
//   Kesh_VMaxElmt_Gnrc_Float   Kesh_VMaxElmt_Gnrc_Double  Kesh_VMaxElmt_Gnrc_Int
//   Kesh_VMaxElmt_Gnrc_UInt    Kesh_VMaxElmt_Gnrc_Short   Kesh_VMaxElmt_Gnrc_UShort
//   Kesh_VMaxElmt_Gnrc_Char    Kesh_VMaxElmt_Gnrc_UChar   Kesh_VMaxElmt_Gnrc_Int16
//   Kesh_VMaxElmt_Gnrc_UInt16  Kesh_VMaxElmt_Gnrc_Int32   Kesh_VMaxElmt_Gnrc_UInt32
//   Kesh_VMaxElmt_Gnrc_Int64   Kesh_VMaxElmt_Gnrc_UInt64
//   Kesh_VMinElmt_Gnrc_Float   Kesh_VMinElmt_Gnrc_Double  Kesh_VMinElmt_Gnrc_Int
//   Kesh_VMinElmt_Gnrc_UInt    Kesh_VMinElmt_Gnrc_Short   Kesh_VMinElmt_Gnrc_UShort
//   Kesh_VMinElmt_Gnrc_Char    Kesh_VMinElmt_Gnrc_UChar   Kesh_VMinElmt_Gnrc_Int16
//   Kesh_VMinElmt_Gnrc_UInt16  Kesh_VMinElmt_Gnrc_Int32   Kesh_VMinElmt_Gnrc_UInt32
//   Kesh_VMinElmt_Gnrc_Int64   Kesh_VMinElmt_Gnrc_UInt64
//   Kesh_VSum_Gnrc_Float       Kesh_VSum_Gnrc_Double      Kesh_VSum_Gnrc_Int
//   Kesh_VSum_Gnrc_UInt        Kesh_VSum_Gnrc_Short       Kesh_VSum_Gnrc_UShort
//   Kesh_VSum_Gnrc_Char        Kesh_VSum_Gnrc_UChar       Kesh_VSum_Gnrc_Int16
//   Kesh_VSum_Gnrc_UInt16      Kesh_VSum_Gnrc_Int32       Kesh_VSum_Gnrc_UInt32
//   Kesh_VSum_Gnrc_Int64       Kesh_VSum_Gnrc_UInt64
//   Kesh_VAvg_Gnrc_Float       Kesh_VAvg_Gnrc_Double      Kesh_VAvg_Gnrc_Int
//   Kesh_VAvg_Gnrc_UInt        Kesh_VAvg_Gnrc_Short       Kesh_VAvg_Gnrc_UShort
//   Kesh_VAvg_Gnrc_Char        Kesh_VAvg_Gnrc_UChar       Kesh_VAvg_Gnrc_Int16
//   Kesh_VAvg_Gnrc_UInt16      Kesh_VAvg_Gnrc_Int32       Kesh_VAvg_Gnrc_UInt32
//   Kesh_VAvg_Gnrc_Int64       Kesh_VAvg_Gnrc_UInt64
//   Kesh_VSqr_Gnrc_Float       Kesh_VSqr_Gnrc_Double
//   Kesh_VRcp_Gnrc_Float       Kesh_VRcp_Gnrc_Double
//   Kesh_VRcpSqr_Gnrc_Float    Kesh_VRcpSqr_Gnrc_Double
//   Kesh_VFMA_Gnrc_Float       Kesh_VFMA_Gnrc_Double
//   Kesh_VFCMA_Gnrc_Float      Kesh_VFCMA_Gnrc_Double
//   Kesh_VCplxMul_Gnrc_Float   Kesh_VCplxMul_Gnrc_Double
//   Kesh_VCplxAbs_Gnrc_Float   Kesh_VCplxAbs_Gnrc_Double
//   Kesh_VCplxArg_Gnrc_Float   Kesh_VCplxArg_Gnrc_Double
//   Kesh_VSin_Gnrc_Float       Kesh_VSin_Gnrc_Double
//   Kesh_VCos_Gnrc_Float       Kesh_VCos_Gnrc_Double

// The 14 element types: (type name, C++ type).
#define KESH_VECTOR_TYPES(X) \
  X(Float, float)            \
  X(Double, double)          \
  X(Int, int32_t)            \
  X(UInt, uint32_t)          \
  X(Short, int16_t)          \
  X(UShort, uint16_t)        \
  X(Char, int8_t)            \
  X(UChar, uint8_t)          \
  X(Int16, int16_t)          \
  X(UInt16, uint16_t)        \
  X(Int32, int32_t)          \
  X(UInt32, uint32_t)        \
  X(Int64, int64_t)          \
  X(UInt64, uint64_t)

// The floating-point types, which also have the routines of KESH_DECLARE_VECTOR_FLOAT.
#define KESH_VECTOR_FLOAT_TYPES(X) \
  X(Float, float)                  \
  X(Double, double)

// Routines for every element type.
#define KESH_DECLARE_VECTOR(Name, T)                                                  \
  KESH_API void Kesh_VAdd_Gnrc_##Name(T* d, const T* a, const T* b, int n);           \
  KESH_API void Kesh_VSub_Gnrc_##Name(T* d, const T* a, const T* b, int n);           \
  KESH_API void Kesh_VSubBy_Gnrc_##Name(T* d, const T* a, const T* b, int n);         \
  KESH_API void Kesh_VMul_Gnrc_##Name(T* d, const T* a, const T* b, int n);           \
  KESH_API void Kesh_VDiv_Gnrc_##Name(T* d, const T* a, const T* b, int n);           \
  KESH_API void Kesh_VDivBy_Gnrc_##Name(T* d, const T* a, const T* b, int n);         \
  KESH_API void Kesh_VMax_Gnrc_##Name(T* d, const T* a, const T* b, int n);           \
  KESH_API void Kesh_VMin_Gnrc_##Name(T* d, const T* a, const T* b, int n);           \
  KESH_API void Kesh_VCAdd_Gnrc_##Name(T* d, const T* a, T c, int n);                 \
  KESH_API void Kesh_VCSub_Gnrc_##Name(T* d, const T* a, T c, int n);                 \
  KESH_API void Kesh_VCSubBy_Gnrc_##Name(T* d, const T* a, T c, int n);               \
  KESH_API void Kesh_VCMul_Gnrc_##Name(T* d, const T* a, T c, int n);                 \
  KESH_API void Kesh_VCDiv_Gnrc_##Name(T* d, const T* a, T c, int n);                 \
  KESH_API void Kesh_VCDivBy_Gnrc_##Name(T* d, const T* a, T c, int n);               \
  KESH_API void Kesh_VCMax_Gnrc_##Name(T* d, const T* a, T c, int n);                 \
  KESH_API void Kesh_VCMin_Gnrc_##Name(T* d, const T* a, T c, int n);                 \
  KESH_API void Kesh_VSet_Gnrc_##Name(T* d, T c, int n);                              \
  KESH_API void Kesh_VAbs_Gnrc_##Name(T* d, const T* a, int n);                       \
  KESH_API void Kesh_VCopy_Gnrc_##Name(T* d, const T* a, int n);                      \
  KESH_API T Kesh_VMaxElmt_Gnrc_##Name(const T* a, int s, int e);                     \
  KESH_API T Kesh_VMinElmt_Gnrc_##Name(const T* a, int s, int e);                     \
  KESH_API kesh::VSumResult<T>::type Kesh_VSum_Gnrc_##Name(const T* a, int s, int e); \
  KESH_API kesh::VAvgResult<T>::type Kesh_VAvg_Gnrc_##Name(const T* a, int s, int e);

// Routines for Float and Double only.
#define KESH_DECLARE_VECTOR_FLOAT(Name, T)                                                   \
  KESH_API void Kesh_VSqr_Gnrc_##Name(T* d, const T* a, int n); /* square root */            \
  KESH_API void Kesh_VRcp_Gnrc_##Name(T* d, const T* a, int n);                              \
  KESH_API void Kesh_VRcpSqr_Gnrc_##Name(T* d, const T* a, int n);                           \
  KESH_API void Kesh_VFMA_Gnrc_##Name(T* d, const T* a, const T* b, int n); /* d += a * b */ \
  KESH_API void Kesh_VFCMA_Gnrc_##Name(T* d, const T* a, T c, int n);       /* d += a * c */ \
  KESH_API void Kesh_VCplxMul_Gnrc_##Name(T* dRe, T* dIm, const T* aRe, const T* aIm,        \
                                          const T* bRe, const T* bIm, int n);                \
  KESH_API void Kesh_VCplxAbs_Gnrc_##Name(T* d, const T* re, const T* im, int n);            \
  KESH_API void Kesh_VCplxArg_Gnrc_##Name(T* d, const T* re, const T* im, int n);            \
  KESH_API void Kesh_VSin_Gnrc_##Name(T* d, const T* a, int n);                              \
  KESH_API void Kesh_VCos_Gnrc_##Name(T* d, const T* a, int n);

KESH_VECTOR_TYPES(KESH_DECLARE_VECTOR)
KESH_VECTOR_FLOAT_TYPES(KESH_DECLARE_VECTOR_FLOAT)
