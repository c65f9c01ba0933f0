/*
 * Overlap-add synthesis from sample grains: each grain waits in a queue at its pulse position
 * until a walk adds it, windowed, to a wave. Add keeps the pulse list and the grain list parallel
 * and in ascending pulse order. IterNextTo and IterPrevTo pick the pulses between LastPosition and
 * a destination, render them through RenderBetween and RenderRange, and drop them. PrevTo walks
 * back from InitPosition and leaves LastPosition as it was. Wave and Window must be set before any
 * walk. A macro at the end wraps the templates in public functions for float and double.
 */
#include "mivo/Iterator/PSOLAItersizer.h"

#define MIVO_SOURCE_UNIT "Mivo/src/Iterator/_PSOLAItersizer"
#include "RAssert.h"

namespace mivo {
namespace {

// Public names of the twins, for the assertion lines.
template <class T> struct ItersizerNames;
template <> struct ItersizerNames<float> {
  static constexpr const char* IterNextTo = "Mivo_PSOLAItersizer_Float_IterNextTo";
  static constexpr const char* IterPrevTo = "Mivo_PSOLAItersizer_Float_IterPrevTo";
  static constexpr const char* PrevTo = "Mivo_PSOLAItersizer_Float_PrevTo";
};
template <> struct ItersizerNames<double> {
  static constexpr const char* IterNextTo = "Mivo_PSOLAItersizer_Double_IterNextTo";
  static constexpr const char* IterPrevTo = "Mivo_PSOLAItersizer_Double_IterPrevTo";
  static constexpr const char* PrevTo = "Mivo_PSOLAItersizer_Double_PrevTo";
};

// The checks every rendering step starts with.
#define PSOLA_ITERSIZER_CHECK_STATE(function)                                        \
  do {                                                                               \
    MIVO_RASSERT_IN(function, This -> Wave, "require wave.");                        \
    MIVO_RASSERT_IN(function, This -> Window, "require fast window.");               \
    MIVO_RASSERT_IN(function, This -> DataList.FrameNum == This -> PulseList.Frames_Index + 1, \
                    "unmatching number of pulses and data frames.");                 \
  } while (0)

// Renders the queued pulses first .. last in ascending order, then drops them.
template <class T>
void RenderRange(PSOLAItersizer<T>* This, int first, int last) {
  for (int i = first; i <= last; i++) {
    const sorv::DataFrame<T>& grain = This->DataList.Frames[i];
    // An empty grain adds nothing to the wave, yet it lies in the range removed below, so it does
    // not stay queued.
    if (grain.Size <= 0) continue;
    // The pulse marks the middle of its grain: 5 samples on pulse 100 run from 98 to 102, and 4
    // samples run from 98 to 101.
    const int start = This->PulseList.Frames[i] - grain.Size / 2;
    sorv::IWave_FWAdd(This->Wave, grain.Data, This->Window, start, grain.Size);
  }
  if (first > last) return;
  // The same range leaves both lists, so an index still names a pulse and its own grain. The state
  // check of the next walk compares the two counts.
  Sorv_List_Int_RemoveRange(&This->PulseList, first, last);
  sorv::List_RemoveRange(&This->DataList, first, last);
}

// Renders the pulses in (lower, upper]; false when no queued pulse lies at or
// before upper (then nothing changes).
template <class T>
bool RenderBetween(PSOLAItersizer<T>* This, int lower, int upper) {
  // With pulses 100, 200 and 300, lower 100 and upper 300, first is 1 and last is 2. The pulse on
  // lower is left out and the one on upper is taken, so adjoining ranges share no pulse.
  const int first = Sorv_List_Int_IndexAfter(&This->PulseList, lower);
  const int last = Sorv_List_Int_IndexBefore(&This->PulseList, upper);
  // True does not mean that a grain was rendered. With one pulse at 100, lower 100 and upper 200,
  // last is 0 and first is 1: nothing is added, but the caller still moves its position.
  if (last < 0) return false;
  RenderRange(This, first, last);
  return true;
}

// Wave and Window start as null, which the state checks reject until SetWave and SetWindow have
// been called.
template <class T>
void Ctor(PSOLAItersizer<T>* This) {
  sorv::List_Ctor(&This->DataList);
  Sorv_List_Int_Ctor(&This->PulseList);
  This->Wave = nullptr;
  This->Window = nullptr;
  This->LastPosition = 0;
  This->InitPosition = 0;
}

template <class T>
void Dtor(PSOLAItersizer<T>* This) {
  sorv::List_Dtor(&This->DataList);
  Sorv_List_Int_Dtor(&This->PulseList);
}

// A self copy returns before a list would be copied onto itself. Wave and Window are copied as
// pointers, so both objects then render into the same wave.
template <class T>
void From(PSOLAItersizer<T>* This, const PSOLAItersizer<T>* Sorc) {
  if (This == Sorc) return;
  sorv::List_From(&This->DataList, &Sorc->DataList);
  Sorv_List_Int_From(&This->PulseList, &Sorc->PulseList);
  This->Wave = Sorc->Wave;
  This->Window = Sorc->Window;
  This->LastPosition = Sorc->LastPosition;
  This->InitPosition = Sorc->InitPosition;
}

// Shifts all pulses by one amount so that the first lands on Position and the spacing stays.
// Pulses 100 and 250 moved to 40 shift by -60 and become 40 and 190. The order is kept, and the
// grains need no change because they are matched by index.
template <class T>
void RepositionFrom(PSOLAItersizer<T>* This, int Position) {
  if (This->PulseList.Frames_Index < 0) return;
  const int shift = Position - This->PulseList.Frames[0];
  for (int i = 0; i <= This->PulseList.Frames_Index; i++) This->PulseList.Frames[i] += shift;
}

// Position is the pulse the grain will be centred on. The pulse list settles the index and the
// grain goes in at the same one, so callers may add in any order.
template <class T>
void Add(PSOLAItersizer<T>* This, const sorv::DataFrame<T>* Sorc, int Position) {
  // Sorv_List_Int_Add inserts after equal pulses, i.e. at IndexAfter(Position).
  const int index = Sorv_List_Int_Add(&This->PulseList, Position);
  sorv::List_Add(&This->DataList, Sorc, index);
}

// Renders the pulses after LastPosition up to and including Position. If no queued pulse lies at
// or before Position, LastPosition stays, so a grain added later between the two is still reached
// by the next forward walk.
template <class T>
void IterNextTo(PSOLAItersizer<T>* This, int Position) {
  PSOLA_ITERSIZER_CHECK_STATE(ItersizerNames<T>::IterNextTo);
  MIVO_RASSERT_IN(ItersizerNames<T>::IterNextTo, Position > This -> LastPosition,
                  "destination position earlier than source position.");
  if (RenderBetween(This, This->LastPosition, Position)) This->LastPosition = Position;
}

// From 300 back to 100 with pulses 100, 200 and 300, the grains of 200 and 300 are added and the
// one on 100 stays queued.
template <class T>
void IterPrevTo(PSOLAItersizer<T>* This, int Position) {
  PSOLA_ITERSIZER_CHECK_STATE(ItersizerNames<T>::IterPrevTo);
  MIVO_RASSERT_IN(ItersizerNames<T>::IterPrevTo, Position < This -> LastPosition,
                  "destination position later than source position.");
  if (RenderBetween(This, Position, This->LastPosition)) This->LastPosition = Position;
}

template <class T>
void PrevTo(PSOLAItersizer<T>* This, int Position) {
  PSOLA_ITERSIZER_CHECK_STATE(ItersizerNames<T>::PrevTo);
  MIVO_RASSERT_IN(ItersizerNames<T>::PrevTo, Position < This -> InitPosition,
                  "destination position later than source position.");
  // IterPrevTo starts at LastPosition, so InitPosition is put there for the call. Its own check
  // then holds, because Position was just tested against InitPosition. Putting the old value back
  // lets forward walks carry on.
  const int last = This->LastPosition;
  This->LastPosition = This->InitPosition;
  IterPrevTo(This, Position);
  This->LastPosition = last;
}

#undef PSOLA_ITERSIZER_CHECK_STATE

}  // namespace
}  // namespace mivo

// SetPosition writes both LastPosition and InitPosition, which makes the given position the start
// of the next walk and also of later PrevTo calls.
#define MIVO_PSOLAITERSIZER_DEFINE(Name, T)                                                     \
  void Mivo_PSOLAItersizer_##Name##_Ctor(Mivo_PSOLAItersizer_##Name* This) { mivo::Ctor(This); } \
  void Mivo_PSOLAItersizer_##Name##_Dtor(Mivo_PSOLAItersizer_##Name* This) { mivo::Dtor(This); } \
  void Mivo_PSOLAItersizer_##Name##_From(Mivo_PSOLAItersizer_##Name* This,                     \
                                         const Mivo_PSOLAItersizer_##Name* Sorc) {             \
    mivo::From(This, Sorc);                                                                     \
  }                                                                                             \
  void Mivo_PSOLAItersizer_##Name##_SetWave(Mivo_PSOLAItersizer_##Name* This,                  \
                                            Sorv_IWave_##Name* Dest) {                         \
    This->Wave = Dest;                                                                          \
  }                                                                                             \
  void Mivo_PSOLAItersizer_##Name##_SetWindow(Mivo_PSOLAItersizer_##Name* This,                \
                                              Kesh_FWindow_##Name* Window) {                   \
    This->Window = Window;                                                                      \
  }                                                                                             \
  void Mivo_PSOLAItersizer_##Name##_SetPosition(Mivo_PSOLAItersizer_##Name* This,              \
                                                int Position) {                                 \
    This->LastPosition = This->InitPosition = Position;                                        \
  }                                                                                             \
  int Mivo_PSOLAItersizer_##Name##_GetPosition(const Mivo_PSOLAItersizer_##Name* This) {       \
    return This->LastPosition;                                                                  \
  }                                                                                             \
  void Mivo_PSOLAItersizer_##Name##_RepositionFrom(Mivo_PSOLAItersizer_##Name* This,           \
                                                   int Position) {                              \
    mivo::RepositionFrom(This, Position);                                                       \
  }                                                                                             \
  void Mivo_PSOLAItersizer_##Name##_Add(Mivo_PSOLAItersizer_##Name* This,                      \
                                        const Sorv_DataFrame_##Name* Sorc, int Position) {     \
    mivo::Add(This, Sorc, Position);                                                            \
  }                                                                                             \
  void Mivo_PSOLAItersizer_##Name##_IterNextTo(Mivo_PSOLAItersizer_##Name* This, int Position) { \
    mivo::IterNextTo(This, Position);                                                           \
  }                                                                                             \
  void Mivo_PSOLAItersizer_##Name##_IterPrevTo(Mivo_PSOLAItersizer_##Name* This, int Position) { \
    mivo::IterPrevTo(This, Position);                                                           \
  }                                                                                             \
  void Mivo_PSOLAItersizer_##Name##_PrevTo(Mivo_PSOLAItersizer_##Name* This, int Position) {   \
    mivo::PrevTo(This, Position);                                                               \
  }

MIVO_PSOLAITERSIZER_DEFINE(Float, float)
MIVO_PSOLAITERSIZER_DEFINE(Double, double)
