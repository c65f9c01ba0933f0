#pragma once
// The frame queue both STFT classes are built on: HopSize, the parallel
// SpecList / PosList, the wave and the two positions. Written over the class
// so that each keeps its own layout and extra fields.
//
// The checks here report under the including file's MIVO_SOURCE_UNIT and the
// public name passed in, so define MIVO_SOURCE_UNIT before including this.

#include "RAssert.h"
#include "sorv/Container/List.h"
#include "sorv/Container/ListInt.h"

namespace mivo::detail {

template <class Obj>
int FrameSize(const Obj* This) {
  return This->SpecList.ElemSize;
}

// HopSize 0, no wave, positions 0, empty lists, frame size 0.
template <class Obj>
void FrameQueue_Ctor(Obj* This) {
  This->HopSize = 0;
  sorv::List_Ctor(&This->SpecList);
  Sorv_List_Int_Ctor(&This->PosList);
  This->Wave = nullptr;
  This->LastPosition = 0;
  This->InitPosition = 0;
}

// Frame size n; both lists emptied.
template <class Obj>
void FrameQueue_Resize(Obj* This, int n) {
  sorv::List_Resize(&This->SpecList, 0, n);
  Sorv_List_Int_Clear(&This->PosList);
}

template <class Obj>
void FrameQueue_Dtor(Obj* This) {
  sorv::List_Dtor(&This->SpecList);
  Sorv_List_Int_Dtor(&This->PosList);
}

template <class Obj>
void FrameQueue_Clear(Obj* This) {
  sorv::List_Clear(&This->SpecList);
  Sorv_List_Int_Clear(&This->PosList);
}

// Deep copy of the lists, HopSize, Wave and both positions; Src may be the
// other STFT class.
template <class Obj, class Src>
void FrameQueue_CopyFrom(Obj* This, const Src* Sorc) {
  sorv::List_From(&This->SpecList, &Sorc->SpecList);
  Sorv_List_Int_From(&This->PosList, &Sorc->PosList);
  This->HopSize = Sorc->HopSize;
  This->Wave = Sorc->Wave;
  This->LastPosition = Sorc->LastPosition;
  This->InitPosition = Sorc->InitPosition;
}

// What every walk needs: a wave and a hop size.
template <class Obj>
void FrameQueue_CheckWaveAndHop(const Obj* This, const char* name) {
  MIVO_RASSERT_IN(name, This -> Wave, "require wave.");
  MIVO_RASSERT_IN(name, This -> HopSize, "require hopsize.");
}

template <class Obj>
void FrameQueue_CheckForward(const Obj* This, int Position, const char* name) {
  MIVO_RASSERT_IN(name, Position > This -> LastPosition, "destination position earlier than source position.");
}

template <class Obj>
void FrameQueue_CheckBackward(const Obj* This, int Position, const char* name) {
  MIVO_RASSERT_IN(name, Position < This -> LastPosition, "destination position later than  source position.");
}

// The backward walk iterPrevTo(This, Position) run from InitPosition, with
// LastPosition put back afterwards. The caller has made its walk checks.
template <class Obj, class Walk>
int FrameQueue_PrevTo(Obj* This, int Position, const char* name, Walk iterPrevTo) {
  FrameQueue_CheckBackward(This, Position, name);
  const int saved = This->LastPosition;
  This->LastPosition = This->InitPosition;
  const int count = iterPrevTo(This, Position);
  This->LastPosition = saved;
  return count;
}

}  // namespace mivo::detail
