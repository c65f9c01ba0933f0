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

#include "kesh/Vector.h"

#define KESH_DECLARE_SORT(Name, T)                                        \
  void Sort_Inc_##Name(T* d, const T* a, int n);                          \
  void Sort_Dec_##Name(T* d, const T* a, int n);                          \
  void Sort_IncIndex_##Name(T* d, int32_t* idx, const T* a, int n);       \
  void Sort_DecIndex_##Name(T* d, int32_t* idx, const T* a, int n);

KESH_VECTOR_TYPES(KESH_DECLARE_SORT)
