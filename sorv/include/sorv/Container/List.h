#pragma once
// The generic object list: a growable array of objects of one element class
// that owns its elements, written once as a template and instantiated for
// every element class (Sorv_DataFrame and Sorv_Spectrum here; the frame
// classes of mivo the same way).
//
// Fields: Frames (element storage, owned), Frames_Index (index of the last
// element, -1 when empty), Frames_Size (capacity), ElemSize (only for element
// classes with a sized constructor: the size every element is built with),
// FrameNum (elements that hold data; equal to Frames_Index + 1 after every
// operation except Resize), and one private count.
//
// Elements are stored by value and moved within the array as plain bytes,
// since every element class is a plain record owning heap storage through
// pointers. Slots past Frames_Index may hold constructed but unused elements
// (after a size-changing Resize of a sized list); the list keeps count of them
// and destroys them in Resize, Clear and Dtor, so nothing leaks.
//
// Making a list of a new element class E (an identifier with the functions
// E_Ctor, E_Dtor, E_From(dst, src) and, for a sized class, E_CtorSize(e, n)):
//
//   // in a header, at global scope:
//   SORV_LIST_ELEMENT(Mivo_Sinusoid_Float)              // or _SIZED
//   SORV_LIST_DECLARE(Mivo_List_Sinusoid_Float, Mivo_Sinusoid_Float)
//   // in one source file of the library that exports it:
//   SORV_LIST_DEFINE(Mivo_List_Sinusoid_Float, Mivo_Sinusoid_Float)
//
// The sized forms SORV_LIST_DECLARE_SIZED / SORV_LIST_DEFINE_SIZED add the
// elemSize arguments of CtorSize and Resize. Generic code may call the
// templates sorv::List_* directly.
//
// Operations (shown for Sorv_List_DataFrame_Float):
//   Ctor                   empty, capacity 8, FrameNum 0 (ElemSize 0)
//   CtorSize(n (, size))   Ctor then Resize(n (, size))
//   Dtor                   destroys every element, frees the storage
//   Resize(n (, size))     growing: exactly n slots, the new ones constructed,
//                          FrameNum unchanged; otherwise the elements from n on
//                          destroyed, FrameNum = min(FrameNum, n); in both
//                          cases Frames_Index = n - 1. A sized list given a
//                          different size destroys every element, constructs
//                          all n slots with the new size and is left logically
//                          empty (Frames_Index -1, FrameNum 0). Returns
//                          Frames_Index.
//   From(src)              deep copy of the whole list
//   Clear                  destroys everything, frees the storage: capacity 0,
//                          Frames_Index -1, FrameNum 0; ElemSize kept
//   Fetch(dst, i)          dst := deep copy of element i
//   Extract(dst, i)        Fetch, then Remove(i)
//   Remove(i)              destroys element i, moves the rest down
//   RemoveRange(a, b)      the same for a .. b inclusive (b = a - 1: nothing)
//   Add(e, i)              inserts a deep copy of e before position i
//                          (i = Frames_Index + 1 appends); grows by 96 slots
//                          when full; returns FrameNum
// An index or range outside the list changes nothing (Add then returns the
// unchanged FrameNum).

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kesh/Compiler.h"
#include "sorv/Container/DataFrame.h"
#include "sorv/Container/ListInt.h"
#include "sorv/Container/Spectrum.h"

namespace sorv {

// Element-class hooks; specialised by SORV_LIST_ELEMENT(_SIZED).
template <class E>
struct ListElement;

// Capacity of a fresh list and the growth step of Add.
inline constexpr int kListInitialCapacity = 8;
inline constexpr int kListGrowth = 96;

template <class E, bool Sized>
struct ListFields {
  E* Frames;
  int32_t Frames_Index;
  int32_t Frames_Size;
  int32_t FrameNum;
  int32_t Frames_Built;  // private: slots [0, Frames_Built) hold constructed elements
};

template <class E>
struct ListFields<E, true> {
  E* Frames;
  int32_t Frames_Index;
  int32_t Frames_Size;
  int32_t ElemSize;
  int32_t FrameNum;
  int32_t Frames_Built;
};

template <class E>
struct List : ListFields<E, ListElement<E>::Sized> {};

namespace list_detail {

template <class E>
inline int ElemSizeOf(const List<E>* l) {
  if constexpr (ListElement<E>::Sized) return l->ElemSize;
  else return 0;
}

template <class E>
inline void Construct(List<E>* l, E* e) {
  if constexpr (ListElement<E>::Sized) ListElement<E>::CtorSize(e, l->ElemSize);
  else ListElement<E>::Ctor(e);
}

template <class E>
inline void Relocate(E* dst, const E* src, int count) {
  if (count > 0) std::memmove(static_cast<void*>(dst), static_cast<const void*>(src), sizeof(E) * count);
}

// Storage of exactly `capacity` slots; constructed slots must lie below it.
template <class E>
inline void SetCapacity(List<E>* l, int capacity) {
  if (capacity <= 0) {
    std::free(static_cast<void*>(l->Frames));
    l->Frames = nullptr;
    l->Frames_Size = 0;
    return;
  }
  void* p = std::realloc(static_cast<void*>(l->Frames), sizeof(E) * static_cast<size_t>(capacity));
  if (!p) return;  // out of memory: keep the old storage
  l->Frames = static_cast<E*>(p);
  l->Frames_Size = capacity;
}

template <class E>
inline void DestroyFrom(List<E>* l, int first) {
  for (int i = l->Frames_Built - 1; i >= first; i--) ListElement<E>::Dtor(&l->Frames[i]);
  if (l->Frames_Built > first) l->Frames_Built = first < 0 ? 0 : first;
}

// Resize keeping the element size.
template <class E>
inline int ResizeSame(List<E>* l, int count) {
  if (count < 0) count = 0;
  if (l->Frames_Index + 1 < count) {
    DestroyFrom(l, count);  // spare slots beyond the new storage
    SetCapacity(l, count);
    if (l->Frames_Size < count) return l->Frames_Index;
    for (int i = l->Frames_Built; i < count; i++) Construct(l, &l->Frames[i]);
    if (l->Frames_Built < count) l->Frames_Built = count;
  } else {
    DestroyFrom(l, count);
    SetCapacity(l, count);
    if (l->FrameNum > count) l->FrameNum = count;
  }
  l->Frames_Index = count - 1;
  return l->Frames_Index;
}

}  // namespace list_detail

template <class E>
inline void List_Ctor(List<E>* l) {
  l->Frames = static_cast<E*>(std::malloc(sizeof(E) * kListInitialCapacity));
  l->Frames_Index = -1;
  l->Frames_Size = l->Frames ? kListInitialCapacity : 0;
  if constexpr (ListElement<E>::Sized) l->ElemSize = 0;
  l->FrameNum = 0;
  l->Frames_Built = 0;
}

template <class E>
inline void List_Dtor(List<E>* l) {
  list_detail::DestroyFrom(l, 0);
  std::free(static_cast<void*>(l->Frames));
  l->Frames = nullptr;
  l->Frames_Index = -1;
  l->Frames_Size = 0;
  l->FrameNum = 0;
}

template <class E>
inline int List_Resize(List<E>* l, int count) {
  return list_detail::ResizeSame(l, count);
}

template <class E>
inline int List_Resize(List<E>* l, int count, int elemSize) {
  static_assert(ListElement<E>::Sized, "only lists of sized elements take an element size");
  if (elemSize == l->ElemSize) return list_detail::ResizeSame(l, count);
  if (count < 0) count = 0;
  list_detail::DestroyFrom(l, 0);
  l->ElemSize = elemSize;
  list_detail::SetCapacity(l, count);
  if (l->Frames_Size < count) count = l->Frames_Size;
  for (int i = 0; i < count; i++) list_detail::Construct(l, &l->Frames[i]);
  l->Frames_Built = count;
  l->Frames_Index = -1;
  l->FrameNum = 0;
  return l->Frames_Index;
}

template <class E>
inline void List_CtorSize(List<E>* l, int count) {
  List_Ctor(l);
  List_Resize(l, count);
}

template <class E>
inline void List_CtorSize(List<E>* l, int count, int elemSize) {
  List_Ctor(l);
  List_Resize(l, count, elemSize);
}

template <class E>
inline void List_Clear(List<E>* l) {
  list_detail::DestroyFrom(l, 0);
  std::free(static_cast<void*>(l->Frames));
  l->Frames = nullptr;
  l->Frames_Size = 0;
  l->Frames_Index = -1;
  l->FrameNum = 0;
}

// Deep copy. Every constructed element of the source up to its Frames_Index
// is copied, so a source sized but not filled (FrameNum below
// Frames_Index + 1) is copied safely as it stands.
template <class E>
inline void List_From(List<E>* l, const List<E>* src) {
  if (l == src) return;
  const int count = src->Frames_Index + 1;
  if constexpr (ListElement<E>::Sized) List_Resize(l, count, src->ElemSize);
  else List_Resize(l, count);
  if (l->Frames_Built < count) return;  // out of memory
  l->Frames_Index = src->Frames_Index;
  for (int i = 0; i < count; i++) ListElement<E>::From(&l->Frames[i], &src->Frames[i]);
  l->FrameNum = src->FrameNum;
}

template <class E>
inline void List_Fetch(const List<E>* l, E* dst, int index) {
  if (index < 0 || index > l->Frames_Index) return;
  ListElement<E>::From(dst, &l->Frames[index]);
}

template <class E>
inline void List_RemoveRange(List<E>* l, int first, int last) {
  if (first < 0 || last > l->Frames_Index || last < first) return;
  const int n = last - first + 1;
  for (int i = last; i >= first; i--) ListElement<E>::Dtor(&l->Frames[i]);
  // Spare constructed slots move down with the elements.
  list_detail::Relocate(&l->Frames[first], &l->Frames[last + 1], l->Frames_Built - last - 1);
  l->Frames_Built -= n;
  l->Frames_Index -= n;
  l->FrameNum = l->Frames_Index + 1;
}

template <class E>
inline void List_Remove(List<E>* l, int index) {
  List_RemoveRange(l, index, index);
}

template <class E>
inline void List_Extract(List<E>* l, E* dst, int index) {
  if (index < 0 || index > l->Frames_Index) return;
  ListElement<E>::From(dst, &l->Frames[index]);
  List_RemoveRange(l, index, index);
}

template <class E>
inline int List_Add(List<E>* l, const E* elem, int index) {
  if (index < 0 || index > l->Frames_Index + 1) return l->FrameNum;
  if (l->Frames_Index + 1 == l->Frames_Size) {
    const int before = l->Frames_Size;
    list_detail::SetCapacity(l, l->Frames_Size + kListGrowth);
    if (l->Frames_Size == before) return l->FrameNum;  // out of memory
  }
  const int top = l->Frames_Index + 1;  // the slot the shift moves into
  if (l->Frames_Built > top) {
    // A spare element sits there: release it, the shift covers its slot.
    ListElement<E>::Dtor(&l->Frames[top]);
  } else {
    l->Frames_Built = top + 1;
  }
  list_detail::Relocate(&l->Frames[index + 1], &l->Frames[index], top - index);
  l->Frames_Index += 1;
  list_detail::Construct(l, &l->Frames[index]);
  ListElement<E>::From(&l->Frames[index], elem);
  l->FrameNum = l->Frames_Index + 1;
  return l->FrameNum;
}

}  // namespace sorv

// Hooks of an element class E for the list template.
#define SORV_LIST_ELEMENT(E)                                                     \
  namespace sorv {                                                               \
  template <>                                                                    \
  struct ListElement<E> {                                                        \
    static constexpr bool Sized = false;                                         \
    static void Ctor(E* e) { E##_Ctor(e); }                                      \
    static void Dtor(E* e) { E##_Dtor(e); }                                      \
    static void From(E* dst, const E* src) { E##_From(dst, const_cast<E*>(src)); } \
  };                                                                             \
  }

#define SORV_LIST_ELEMENT_SIZED(E)                                               \
  namespace sorv {                                                               \
  template <>                                                                    \
  struct ListElement<E> {                                                        \
    static constexpr bool Sized = true;                                          \
    static void Ctor(E* e) { E##_Ctor(e); }                                      \
    static void CtorSize(E* e, int n) { E##_CtorSize(e, n); }                    \
    static void Dtor(E* e) { E##_Dtor(e); }                                      \
    static void From(E* dst, const E* src) { E##_From(dst, const_cast<E*>(src)); } \
  };                                                                             \
  }

#define SORV_LIST_DECLARE_COMMON_(L, E)                     \
  SORV_API void L##_Ctor(L* l);                             \
  SORV_API void L##_Dtor(L* l);                             \
  SORV_API void L##_From(L* l, const L* src);               \
  SORV_API void L##_Clear(L* l);                            \
  SORV_API void L##_Fetch(const L* l, E* dst, int index);   \
  SORV_API void L##_Extract(L* l, E* dst, int index);       \
  SORV_API void L##_Remove(L* l, int index);                \
  SORV_API void L##_RemoveRange(L* l, int first, int last); \
  SORV_API int L##_Add(L* l, const E* elem, int index);

// Names declared here through macros, listed so that a search finds them:
//   Sorv_List_DataFrame_Float_Ctor          Sorv_List_DataFrame_Double_Ctor
//   Sorv_List_DataFrame_Float_Dtor          Sorv_List_DataFrame_Double_Dtor
//   Sorv_List_DataFrame_Float_From          Sorv_List_DataFrame_Double_From
//   Sorv_List_DataFrame_Float_Clear         Sorv_List_DataFrame_Double_Clear
//   Sorv_List_DataFrame_Float_Fetch         Sorv_List_DataFrame_Double_Fetch
//   Sorv_List_DataFrame_Float_Extract       Sorv_List_DataFrame_Double_Extract
//   Sorv_List_DataFrame_Float_Remove        Sorv_List_DataFrame_Double_Remove
//   Sorv_List_DataFrame_Float_RemoveRange   Sorv_List_DataFrame_Double_RemoveRange
//   Sorv_List_DataFrame_Float_Add           Sorv_List_DataFrame_Double_Add
//   Sorv_List_DataFrame_Float_CtorSize      Sorv_List_DataFrame_Double_CtorSize
//   Sorv_List_DataFrame_Float_Resize        Sorv_List_DataFrame_Double_Resize
//   Sorv_List_Spectrum_Float_Ctor           Sorv_List_Spectrum_Double_Ctor
//   Sorv_List_Spectrum_Float_Dtor           Sorv_List_Spectrum_Double_Dtor
//   Sorv_List_Spectrum_Float_From           Sorv_List_Spectrum_Double_From
//   Sorv_List_Spectrum_Float_Clear          Sorv_List_Spectrum_Double_Clear
//   Sorv_List_Spectrum_Float_Fetch          Sorv_List_Spectrum_Double_Fetch
//   Sorv_List_Spectrum_Float_Extract        Sorv_List_Spectrum_Double_Extract
//   Sorv_List_Spectrum_Float_Remove         Sorv_List_Spectrum_Double_Remove
//   Sorv_List_Spectrum_Float_RemoveRange    Sorv_List_Spectrum_Double_RemoveRange
//   Sorv_List_Spectrum_Float_Add            Sorv_List_Spectrum_Double_Add
//   Sorv_List_Spectrum_Float_CtorSize       Sorv_List_Spectrum_Double_CtorSize
//   Sorv_List_Spectrum_Float_Resize         Sorv_List_Spectrum_Double_Resize

#define SORV_LIST_DECLARE(L, E)                \
  using L = sorv::List<E>;                     \
  SORV_LIST_DECLARE_COMMON_(L, E)              \
  SORV_API void L##_CtorSize(L* l, int count); \
  SORV_API int L##_Resize(L* l, int count);

#define SORV_LIST_DECLARE_SIZED(L, E)                        \
  using L = sorv::List<E>;                                   \
  SORV_LIST_DECLARE_COMMON_(L, E)                            \
  SORV_API void L##_CtorSize(L* l, int count, int elemSize); \
  SORV_API int L##_Resize(L* l, int count, int elemSize);

#define SORV_LIST_DEFINE_COMMON_(L, E)                                                           \
  void L##_Ctor(L* l) { sorv::List_Ctor(l); }                                                    \
  void L##_Dtor(L* l) { sorv::List_Dtor(l); }                                                    \
  void L##_From(L* l, const L* src) { sorv::List_From(l, src); }                                 \
  void L##_Clear(L* l) { sorv::List_Clear(l); }                                                  \
  void L##_Fetch(const L* l, E* dst, int index) { sorv::List_Fetch(l, dst, index); }             \
  void L##_Extract(L* l, E* dst, int index) { sorv::List_Extract(l, dst, index); }               \
  void L##_Remove(L* l, int index) { sorv::List_Remove(l, index); }                              \
  void L##_RemoveRange(L* l, int first, int last) { sorv::List_RemoveRange(l, first, last); }    \
  int L##_Add(L* l, const E* elem, int index) { return sorv::List_Add(l, elem, index); }

#define SORV_LIST_DEFINE(L, E)                                          \
  SORV_LIST_DEFINE_COMMON_(L, E)                                        \
  void L##_CtorSize(L* l, int count) { sorv::List_CtorSize(l, count); } \
  int L##_Resize(L* l, int count) { return sorv::List_Resize(l, count); }

#define SORV_LIST_DEFINE_SIZED(L, E)                                                                  \
  SORV_LIST_DEFINE_COMMON_(L, E)                                                                      \
  void L##_CtorSize(L* l, int count, int elemSize) { sorv::List_CtorSize(l, count, elemSize); }       \
  int L##_Resize(L* l, int count, int elemSize) { return sorv::List_Resize(l, count, elemSize); }

// The sorv instances.
SORV_LIST_ELEMENT(Sorv_DataFrame_Float)
SORV_LIST_ELEMENT(Sorv_DataFrame_Double)
SORV_LIST_ELEMENT_SIZED(Sorv_Spectrum_Float)
SORV_LIST_ELEMENT_SIZED(Sorv_Spectrum_Double)
SORV_LIST_DECLARE(Sorv_List_DataFrame_Float, Sorv_DataFrame_Float)
SORV_LIST_DECLARE(Sorv_List_DataFrame_Double, Sorv_DataFrame_Double)
SORV_LIST_DECLARE_SIZED(Sorv_List_Spectrum_Float, Sorv_Spectrum_Float)
SORV_LIST_DECLARE_SIZED(Sorv_List_Spectrum_Double, Sorv_Spectrum_Double)

// Cuts one frame per pulse: frame i holds the 2 * half samples from
// p[i] - half, half being p[i] - p[i-1] (p[1] - p[0] for the first). Needs at
// least two pulses; with fewer the list is left empty.
namespace sorv {
template <class T>
SORV_API void List_DataFrame_FromWave(List<DataFrame<T>>* l, IWave<T>* wave, const Sorv_List_Int* pulses);
}
SORV_API void Sorv_List_DataFrame_Float_FromWave(Sorv_List_DataFrame_Float* l, Sorv_IWave_Float* wave,
                                                 const Sorv_List_Int* pulses);
SORV_API void Sorv_List_DataFrame_Double_FromWave(Sorv_List_DataFrame_Double* l, Sorv_IWave_Double* wave,
                                                  const Sorv_List_Int* pulses);
