#pragma once
// Sorting of typed arrays, for the same 14 element types as kesh/Vector.h.
//
// Sort_Inc_<T>(d, a, n):            d := a sorted ascending.
// Sort_Dec_<T>(d, a, n):            d := a sorted descending.
// Sort_IncIndex_<T>(d, idx, a, n):  d := a sorted ascending, idx[k] := the index
//                                   in a of the value now at d[k].
// Sort_DecIndex_<T>(d, idx, a, n):  the same, descending.
//
// d may be a (in-place). The order among equal values is not defined. NaNs
// are placed after every number in both directions. Nothing is allocated.

#include "kesh/Compiler.h"
#include "kesh/Vector.h"

#define KESH_DECLARE_SORT(Name, T)                                           \
  KESH_API void Sort_Inc_##Name(T* d, const T* a, int n);                    \
  KESH_API void Sort_Dec_##Name(T* d, const T* a, int n);                    \
  KESH_API void Sort_IncIndex_##Name(T* d, int32_t* idx, const T* a, int n); \
  KESH_API void Sort_DecIndex_##Name(T* d, int32_t* idx, const T* a, int n);

// Names declared here through macros, listed so that a search finds them:
//   Sort_Inc_Float        Sort_Inc_Double       Sort_Inc_Int          Sort_Inc_UInt
//   Sort_Inc_Short        Sort_Inc_UShort       Sort_Inc_Char         Sort_Inc_UChar
//   Sort_Inc_Int16        Sort_Inc_UInt16       Sort_Inc_Int32        Sort_Inc_UInt32
//   Sort_Inc_Int64        Sort_Inc_UInt64
//   Sort_Dec_Float        Sort_Dec_Double       Sort_Dec_Int          Sort_Dec_UInt
//   Sort_Dec_Short        Sort_Dec_UShort       Sort_Dec_Char         Sort_Dec_UChar
//   Sort_Dec_Int16        Sort_Dec_UInt16       Sort_Dec_Int32        Sort_Dec_UInt32
//   Sort_Dec_Int64        Sort_Dec_UInt64
//   Sort_IncIndex_Float   Sort_IncIndex_Double  Sort_IncIndex_Int     Sort_IncIndex_UInt
//   Sort_IncIndex_Short   Sort_IncIndex_UShort  Sort_IncIndex_Char    Sort_IncIndex_UChar
//   Sort_IncIndex_Int16   Sort_IncIndex_UInt16  Sort_IncIndex_Int32   Sort_IncIndex_UInt32
//   Sort_IncIndex_Int64   Sort_IncIndex_UInt64
//   Sort_DecIndex_Float   Sort_DecIndex_Double  Sort_DecIndex_Int     Sort_DecIndex_UInt
//   Sort_DecIndex_Short   Sort_DecIndex_UShort  Sort_DecIndex_Char    Sort_DecIndex_UChar
//   Sort_DecIndex_Int16   Sort_DecIndex_UInt16  Sort_DecIndex_Int32   Sort_DecIndex_UInt32
//   Sort_DecIndex_Int64   Sort_DecIndex_UInt64

KESH_VECTOR_TYPES(KESH_DECLARE_SORT)
