#pragma once
// Sorv_List_Int: an ascending list of 32-bit sample positions (pulse and frame
// positions). Add keeps the order; every search assumes it.

#include <cstdint>

#include "kesh/Compiler.h"
#include "kesh/Interp.h"

struct Sorv_List_Int {
  int32_t* Frames;       // the values
  int32_t Frames_Index;  // index of the last value; -1 when empty
  int32_t Frames_Size;   // capacity
};

// Operations:
//   Ctor               empty, capacity 8
//   CtorSize(n)        empty with capacity n (holds no values)
//   Dtor               frees the storage
//   Resize(n)          capacity n; a longer list is cut to its first n values
//   From(src)          exact copy; capacity becomes the source's count
//   Clear              frees the storage; capacity 0, empty
//   Add(v)             inserts v in ascending order after any equal values
//                      (grows by 96 when full); returns its index
//   Fetch(i)           the value at i (0 for an index outside the list)
//   IndexBefore(x)     index of the last value <= x; -1 when none
//   IndexAfter(x)      index of the first value > x; Frames_Index + 1 when none
//   Extract(i)         removes and returns the value at i
//   ExtractBefore(x)   Extract(IndexBefore(x))
//   ExtractAfter(x)    Extract(IndexAfter(x))
//   Remove(i)          removes the value at i
//   RemoveRange(a, b)  removes the values at a .. b inclusive
//   RemoveRangeP(x0, x1) removes every value v with x0 < v <= x1
//   ToPMatch_Float/_Double  replaces the curve's pairs by (v, v) for every value,
//                      in list order
// Indices outside the list (and ranges not inside it) change nothing; the
// Extract family then returns 0.
SORV_API void Sorv_List_Int_Ctor(Sorv_List_Int* l);
SORV_API void Sorv_List_Int_CtorSize(Sorv_List_Int* l, int capacity);
SORV_API void Sorv_List_Int_Dtor(Sorv_List_Int* l);
SORV_API void Sorv_List_Int_Resize(Sorv_List_Int* l, int capacity);
SORV_API void Sorv_List_Int_From(Sorv_List_Int* l, const Sorv_List_Int* src);
SORV_API void Sorv_List_Int_Clear(Sorv_List_Int* l);
SORV_API int Sorv_List_Int_Add(Sorv_List_Int* l, int value);
SORV_API int Sorv_List_Int_Fetch(const Sorv_List_Int* l, int index);
SORV_API int Sorv_List_Int_IndexBefore(const Sorv_List_Int* l, int x);
SORV_API int Sorv_List_Int_IndexAfter(const Sorv_List_Int* l, int x);
SORV_API int Sorv_List_Int_Extract(Sorv_List_Int* l, int index);
SORV_API int Sorv_List_Int_ExtractBefore(Sorv_List_Int* l, int x);
SORV_API int Sorv_List_Int_ExtractAfter(Sorv_List_Int* l, int x);
SORV_API void Sorv_List_Int_Remove(Sorv_List_Int* l, int index);
SORV_API void Sorv_List_Int_RemoveRange(Sorv_List_Int* l, int first, int last);
SORV_API void Sorv_List_Int_RemoveRangeP(Sorv_List_Int* l, int x0, int x1);
SORV_API void Sorv_List_Int_ToPMatch_Float(const Sorv_List_Int* l, PMatch_Float_Float* pmatch);
SORV_API void Sorv_List_Int_ToPMatch_Double(const Sorv_List_Int* l, PMatch_Double_Double* pmatch);
