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
  void Kesh_VAdd_Gnrc_##Name(T* d, const T* a, const T* b, int n);                    \
  void Kesh_VSub_Gnrc_##Name(T* d, const T* a, const T* b, int n);                    \
  void Kesh_VSubBy_Gnrc_##Name(T* d, const T* a, const T* b, int n);                  \
  void Kesh_VMul_Gnrc_##Name(T* d, const T* a, const T* b, int n);                    \
  void Kesh_VDiv_Gnrc_##Name(T* d, const T* a, const T* b, int n);                    \
  void Kesh_VDivBy_Gnrc_##Name(T* d, const T* a, const T* b, int n);                  \
  void Kesh_VMax_Gnrc_##Name(T* d, const T* a, const T* b, int n);                    \
  void Kesh_VMin_Gnrc_##Name(T* d, const T* a, const T* b, int n);                    \
  void Kesh_VCAdd_Gnrc_##Name(T* d, const T* a, T c, int n);                          \
  void Kesh_VCSub_Gnrc_##Name(T* d, const T* a, T c, int n);                          \
  void Kesh_VCSubBy_Gnrc_##Name(T* d, const T* a, T c, int n);                        \
  void Kesh_VCMul_Gnrc_##Name(T* d, const T* a, T c, int n);                          \
  void Kesh_VCDiv_Gnrc_##Name(T* d, const T* a, T c, int n);                          \
  void Kesh_VCDivBy_Gnrc_##Name(T* d, const T* a, T c, int n);                        \
  void Kesh_VCMax_Gnrc_##Name(T* d, const T* a, T c, int n);                          \
  void Kesh_VCMin_Gnrc_##Name(T* d, const T* a, T c, int n);                          \
  void Kesh_VSet_Gnrc_##Name(T* d, T c, int n);                                       \
  void Kesh_VAbs_Gnrc_##Name(T* d, const T* a, int n);                                \
  void Kesh_VCopy_Gnrc_##Name(T* d, const T* a, int n);                               \
  T Kesh_VMaxElmt_Gnrc_##Name(const T* a, int s, int e);                              \
  T Kesh_VMinElmt_Gnrc_##Name(const T* a, int s, int e);                              \
  kesh::VSumResult<T>::type Kesh_VSum_Gnrc_##Name(const T* a, int s, int e);          \
  kesh::VAvgResult<T>::type Kesh_VAvg_Gnrc_##Name(const T* a, int s, int e);

// Routines for Float and Double only.
#define KESH_DECLARE_VECTOR_FLOAT(Name, T)                                                \
  void Kesh_VSqr_Gnrc_##Name(T* d, const T* a, int n); /* square root */                  \
  void Kesh_VRcp_Gnrc_##Name(T* d, const T* a, int n);                                    \
  void Kesh_VRcpSqr_Gnrc_##Name(T* d, const T* a, int n);                                 \
  void Kesh_VFMA_Gnrc_##Name(T* d, const T* a, const T* b, int n); /* d += a * b */       \
  void Kesh_VFCMA_Gnrc_##Name(T* d, const T* a, T c, int n);       /* d += a * c */       \
  void Kesh_VCplxMul_Gnrc_##Name(T* dRe, T* dIm, const T* aRe, const T* aIm,              \
                                 const T* bRe, const T* bIm, int n);                      \
  void Kesh_VCplxAbs_Gnrc_##Name(T* d, const T* re, const T* im, int n);                  \
  void Kesh_VCplxArg_Gnrc_##Name(T* d, const T* re, const T* im, int n);                  \
  void Kesh_VSin_Gnrc_##Name(T* d, const T* a, int n);                                    \
  void Kesh_VCos_Gnrc_##Name(T* d, const T* a, int n);

KESH_VECTOR_TYPES(KESH_DECLARE_VECTOR)
KESH_VECTOR_FLOAT_TYPES(KESH_DECLARE_VECTOR_FLOAT)
