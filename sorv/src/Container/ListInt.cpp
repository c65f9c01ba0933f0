/*
 * Keeps integers in ascending order, duplicates allowed, in a heap array. Frames_Index is the
 * index of the last value, -1 when empty, and Frames_Size is the capacity. Add finds its place by
 * binary search and shifts the larger values up; the searches and the removal by value depend on
 * that order, so a value written straight into Frames must not break it. Removing values leaves
 * the capacity as it is.
 */
#include "sorv/Container/ListInt.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "ArrayAlloc.h"

namespace {

// Capacity of a fresh list and the growth step of Add.
constexpr int kInitialCapacity = 8;
constexpr int kGrowth = 96;

// Changes the capacity alone: a caller that shrinks the array must also bring Frames_Index below
// it.
bool SetCapacity(Sorv_List_Int* l, int capacity) {
  if (!sorv::ReallocArray(&l->Frames, capacity)) return false;
  l->Frames_Size = capacity > 0 ? capacity : 0;
  return true;
}

bool Inside(const Sorv_List_Int* l, int index) { return index >= 0 && index <= l->Frames_Index; }

// Writes each value as both X and Y of a point, an identity mapping. The arrays grow but do not
// shrink, and each size is updated right after its own reallocation, so it still matches its array
// if the other one fails.
template <class TXY>
void FillPMatch(const Sorv_List_Int* l, TXY* p) {
  using TX = std::remove_pointer_t<decltype(p->X)>;
  using TY = std::remove_pointer_t<decltype(p->Y)>;
  const int n = l->Frames_Index + 1;
  if (n > p->X_Size) {
    if (!sorv::ReallocArray(&p->X, n)) return;
    p->X_Size = n;
  }
  if (n > p->Y_Size) {
    if (!sorv::ReallocArray(&p->Y, n)) return;
    p->Y_Size = n;
  }
  for (int i = 0; i < n; i++) {
    p->X[i] = static_cast<TX>(l->Frames[i]);
    p->Y[i] = static_cast<TY>(l->Frames[i]);
  }
  p->X_Index = p->Y_Index = n - 1;
  p->QueryHint = 0;
}

}  // namespace

void Sorv_List_Int_Ctor(Sorv_List_Int* l) {
  l->Frames = nullptr;
  l->Frames_Index = -1;
  l->Frames_Size = 0;
  SetCapacity(l, kInitialCapacity);
}

void Sorv_List_Int_CtorSize(Sorv_List_Int* l, int capacity) {
  l->Frames = nullptr;
  l->Frames_Index = -1;
  l->Frames_Size = 0;
  SetCapacity(l, capacity);
}

void Sorv_List_Int_Dtor(Sorv_List_Int* l) {
  std::free(l->Frames);
  l->Frames = nullptr;
  l->Frames_Index = -1;
  l->Frames_Size = 0;
}

void Sorv_List_Int_Resize(Sorv_List_Int* l, int capacity) {
  if (capacity < 0) capacity = 0;
  if (!SetCapacity(l, capacity)) return;
  // Shrinking drops the largest values: five values cut to capacity 3 leave Frames_Index at 2.
  if (l->Frames_Index + 1 > capacity) l->Frames_Index = capacity - 1;
}

void Sorv_List_Int_From(Sorv_List_Int* l, const Sorv_List_Int* src) {
  if (l == src) return;
  const int n = src->Frames_Index + 1;
  if (!SetCapacity(l, n)) return;
  if (n > 0) std::memcpy(l->Frames, src->Frames, sizeof(int32_t) * static_cast<size_t>(n));
  l->Frames_Index = src->Frames_Index;
}

// Frees the storage too, so the next Add has to allocate again.
void Sorv_List_Int_Clear(Sorv_List_Int* l) { Sorv_List_Int_Dtor(l); }

// Returns the index the value was stored at, or -1 with the list unchanged when memory runs out.
int Sorv_List_Int_Add(Sorv_List_Int* l, int value) {
  // After any equal values: the first value greater than this one.
  const int at = Sorv_List_Int_IndexAfter(l, value);
  if (l->Frames_Index + 1 == l->Frames_Size && !SetCapacity(l, l->Frames_Size + kGrowth)) return -1;
  const int n = l->Frames_Index + 1;
  if (n > at) std::memmove(l->Frames + at + 1, l->Frames + at, sizeof(int32_t) * static_cast<size_t>(n - at));
  l->Frames[at] = value;
  l->Frames_Index += 1;
  return at;
}

int Sorv_List_Int_Fetch(const Sorv_List_Int* l, int index) { return Inside(l, index) ? l->Frames[index] : 0; }

// Returns -1 when no value is <= x. In 10, 20, 20, 30 with x = 20, mid 2 moves lo to 3, mid 3
// moves hi to 3, and the result is 2, the last of the equal values.
int Sorv_List_Int_IndexBefore(const Sorv_List_Int* l, int x) {
  // Binary search for the last value <= x.
  int lo = 0, hi = l->Frames_Index + 1;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (l->Frames[mid] <= x) lo = mid + 1;
    else hi = mid;
  }
  return lo - 1;
}

int Sorv_List_Int_IndexAfter(const Sorv_List_Int* l, int x) { return Sorv_List_Int_IndexBefore(l, x) + 1; }

int Sorv_List_Int_Extract(Sorv_List_Int* l, int index) {
  if (!Inside(l, index)) return 0;
  // Read before the removal, which shifts later values over this slot.
  const int v = l->Frames[index];
  Sorv_List_Int_RemoveRange(l, index, index);
  return v;
}

int Sorv_List_Int_ExtractBefore(Sorv_List_Int* l, int x) {
  return Sorv_List_Int_Extract(l, Sorv_List_Int_IndexBefore(l, x));
}

int Sorv_List_Int_ExtractAfter(Sorv_List_Int* l, int x) {
  return Sorv_List_Int_Extract(l, Sorv_List_Int_IndexAfter(l, x));
}

void Sorv_List_Int_Remove(Sorv_List_Int* l, int index) { Sorv_List_Int_RemoveRange(l, index, index); }

// Both ends are inclusive, and a range that reaches outside the list is ignored rather than
// clipped.
void Sorv_List_Int_RemoveRange(Sorv_List_Int* l, int first, int last) {
  if (first < 0 || last > l->Frames_Index || last < first) return;
  const int above = l->Frames_Index - last;
  if (above > 0)
    std::memmove(l->Frames + first, l->Frames + last + 1, sizeof(int32_t) * static_cast<size_t>(above));
  l->Frames_Index -= last - first + 1;
}

// Removes the values v with x0 < v <= x1: from 10, 20, 20, 30 the bounds 10 and 20 remove both 20s
// and keep the 10. With no value between them, first is greater than last and nothing happens.
void Sorv_List_Int_RemoveRangeP(Sorv_List_Int* l, int x0, int x1) {
  Sorv_List_Int_RemoveRange(l, Sorv_List_Int_IndexAfter(l, x0), Sorv_List_Int_IndexBefore(l, x1));
}

void Sorv_List_Int_ToPMatch_Float(const Sorv_List_Int* l, PMatch_Float_Float* pmatch) { FillPMatch(l, pmatch); }

void Sorv_List_Int_ToPMatch_Double(const Sorv_List_Int* l, PMatch_Double_Double* pmatch) { FillPMatch(l, pmatch); }
