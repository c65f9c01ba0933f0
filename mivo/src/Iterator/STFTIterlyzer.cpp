// Short-time Fourier analysis at a fixed hop.

#define MIVO_SOURCE_UNIT "Mivo/src/Iterator/_STFTIterlyzer"

#include "mivo/Iterator/STFTIterlyzer.h"

#include <climits>

#include "F0Common.h"
#include "RAssert.h"
#include "STFTFrameQueue.h"
#include "mivo/Iterator/STFTItersizer.h"

namespace mivo {

namespace {

using detail::FrameSize;

// The checks every walk makes, reported under the walk's own name.
template <class T>
void CheckWalk(const STFTIterlyzer<T>* This, const char* name) {
  // Spelled as the Float twin so that both twins print the same condition.
  using Sorv_Wave_Float = sorv::Wave<T>;
  auto Mivo_STFTIterlyzer_Float_GetFrameSize = [](const STFTIterlyzer<T>* t) { return FrameSize(t); };
  // The wave is checked first because the frame size check below reads WinSize through that
  // pointer.
  detail::FrameQueue_CheckWaveAndHop(This, name);
  // A negative hop would never reach the destination.
  MIVO_RASSERT_IN(name, This -> HopSize > 0, "require hopsize.");
  // Frames are as long as the wave's window. A wave with another WinSize needs a Resize first,
  // which also drops the queued frames.
  MIVO_RASSERT_IN(name, Mivo_STFTIterlyzer_Float_GetFrameSize(This) == ((Sorv_Wave_Float*)This -> Wave) -> WinSize,
                  "incompatible winsize of wave.");
}

// Analyses the frame centred on LastPosition into s and files it.
template <class T>
void AnalyseFrame(STFTIterlyzer<T>* This, sorv::Spectrum<T>* s) {
  // The frame starts n / 2 samples before LastPosition, so a frame of 1024 at position 0 begins at
  // -512. The synthesiser subtracts the same n / 2, which puts a frame back on the samples it came
  // from.
  const int n = FrameSize(This);
  // The walk reuses one spectrum for all its frames, so whatever the previous frame left in it is
  // cleared first.
  detail::ClearSpectrum(s);
  sorv::Spectrum_FromWaveW(s, This->Wave, This->LastPosition - n / 2);
  // The position list decides the sorted index and the spectrum follows it there. This keeps the
  // lists parallel and ascending even when a backward walk files its frames from late to early.
  const int i = Sorv_List_Int_Add(&This->PosList, This->LastPosition);
  sorv::List_Add(&This->SpecList, s, i);
}

// Runs walk(&s) with the one frame spectrum a walk uses (linear magnitudes
// with phases) and returns what the walk returns, its count of frames.
template <class T, class Walk>
int WithFrameSpectrum(STFTIterlyzer<T>* This, Walk walk) {
  sorv::Spectrum<T> s;
  sorv::Spectrum_CtorSize(&s, FrameSize(This));
  s.MagnType = sorv::MagnLinear;
  s.NoPhase = 0;
  // The sample rate is filled in only when the interface yields a plain wave; otherwise it stays
  // as the constructor left it.
  if (const sorv::Wave<T>* w = sorv::IWave_AsWave(This->Wave)) s.SampleRate = w->SampleRate;
  const int count = walk(&s);
  sorv::Spectrum_Dtor(&s);
  return count;
}

}  // namespace

// Resize works on existing lists, so the constructor step has to come first. Afterwards HopSize is
// still 0 and Wave null, and the walks check for both.
template <class T>
void STFTIterlyzer_CtorSize(STFTIterlyzer<T>* This, int frameSize) {
  detail::FrameQueue_Ctor(This);
  detail::FrameQueue_Resize(This, frameSize);
}

template <class T>
void STFTIterlyzer_From(STFTIterlyzer<T>* This, const STFTIterlyzer<T>* Sorc) {
  if (This == Sorc) return;
  detail::FrameQueue_CopyFrom(This, Sorc);
}

// Shared by both STFT classes: the synthesiser reports this check under the
// analyser's name and source unit.
template <class T, class Obj>
void STFT_SetPosition(Obj* This, int Position) {
  // SetWave resets LastPosition to 0, so a position given before the wave would be lost; the check
  // enforces that order.
  MIVO_RASSERT_IN(MIVO_TWIN_NAME(T, "Mivo_STFTIterlyzer", "_SetPosition"), This -> Wave,
                  "improper call sequence(Wave not set yet).");
  // InitPosition is not touched: this moves the start of the Iter walks but not that of PrevTo.
  This->LastPosition = Position;
}

// Files a frame at LastPosition and at each hop after it that lies before Position, and returns
// their count. With hop 256, going from 0 to 1000 gives frames at 0, 256, 512 and 768 and leaves
// LastPosition at 1024, the first hop at or past the destination. The next destination must then
// lie beyond 1024, not merely beyond 1000.
template <class T>
int STFTIterlyzer_IterNextTo(STFTIterlyzer<T>* This, int Position) {
  const char* name = MIVO_TWIN_NAME(T, "Mivo_STFTIterlyzer", "_IterNextTo");
  CheckWalk(This, name);
  detail::FrameQueue_CheckForward(This, Position, name);
  return WithFrameSpectrum(This, [&](sorv::Spectrum<T>* s) {
    int count = 0;
    while (This->LastPosition < Position) {
      AnalyseFrame(This, s);
      count++;
      // The test subtracts from INT_MAX instead of adding to LastPosition, since signed overflow
      // is undefined. Once LastPosition is INT_MAX, no int destination is greater, so a forward
      // walk fails its check until the position is set back.
      if (This->LastPosition > INT_MAX - This->HopSize) {  // end of the position range
        This->LastPosition = INT_MAX;
        break;
      }
      This->LastPosition += This->HopSize;
    }
    return count;
  });
}

// Steps back before analysing, so the starting position gets no frame here; a forward walk from
// the same place covers it. With hop 256, going from 1024 to 0 gives frames at 768, 512 and 256
// and leaves LastPosition at 256.
template <class T>
int STFTIterlyzer_IterPrevTo(STFTIterlyzer<T>* This, int Position) {
  const char* name = MIVO_TWIN_NAME(T, "Mivo_STFTIterlyzer", "_IterPrevTo");
  CheckWalk(This, name);
  detail::FrameQueue_CheckBackward(This, Position, name);
  return WithFrameSpectrum(This, [&](sorv::Spectrum<T>* s) {
    int count = 0;
    // The sum is widened because Position + HopSize can exceed the int range. The strict
    // comparison keeps new frames after Position: at 256 with destination 0 the test reads 256 <
    // 256, and the walk ends without a frame on 0.
    while (static_cast<long long>(Position) + This->HopSize < This->LastPosition) {
      This->LastPosition -= This->HopSize;
      AnalyseFrame(This, s);
      count++;
    }
    return count;
  });
}

// Extends the analysis backwards from InitPosition and keeps the forward position. With
// InitPosition 0, hop 256 and destination -1000, the frames lie at -256, -512 and -768. The
// destination must be before LastPosition and also before InitPosition, because IterPrevTo repeats
// the check after the swap.
template <class T>
int STFTIterlyzer_PrevTo(STFTIterlyzer<T>* This, int Position) {
  const char* name = MIVO_TWIN_NAME(T, "Mivo_STFTIterlyzer", "_PrevTo");
  CheckWalk(This, name);
  return detail::FrameQueue_PrevTo(This, Position, name, STFTIterlyzer_IterPrevTo<T>);
}

// Returns the centre position of the frame and leaves the queue as it is. In an empty queue
// Frames_Index is -1, so every index is out of range.
template <class T>
int STFTIterlyzer_Fetch(const STFTIterlyzer<T>* This, sorv::Spectrum<T>* Dest, int Index) {
  MIVO_RASSERT_IN(MIVO_TWIN_NAME(T, "Mivo_STFTIterlyzer", "_Fetch"),
                  Index >= 0 && Index <= This -> PosList.Frames_Index, "index out of range.");
  sorv::List_Fetch(&This->SpecList, Dest, Index);
  return This->PosList.Frames[Index];
}

// Like Fetch, but takes the frame out of the queue. Both lists give up the same index to stay
// parallel, and later frames move down by one, so repeated calls with index 0 read the queue in
// time order.
template <class T>
int STFTIterlyzer_Extract(STFTIterlyzer<T>* This, sorv::Spectrum<T>* Dest, int Index) {
  MIVO_RASSERT_IN(MIVO_TWIN_NAME(T, "Mivo_STFTIterlyzer", "_Extract"),
                  Index >= 0 && Index <= This -> PosList.Frames_Index, "index out of range.");
  sorv::List_Extract(&This->SpecList, Dest, Index);
  return Sorv_List_Int_Extract(&This->PosList, Index);
}

}  // namespace mivo

// SetWave keeps the pointer and rewinds LastPosition to 0, so SetPosition belongs after it.
// SetHopSize stores its value without a check; a hop of 0 or less is caught by the walks. The
// synthesiser's SetPosition is defined here too, so that its check carries this file's source
// unit.
#define MIVO_STFTITERLYZER_DEFINE(Name, T)                                                                \
  void Mivo_STFTIterlyzer_##Name##_Ctor(Mivo_STFTIterlyzer_##Name* This) {                                \
    mivo::detail::FrameQueue_Ctor(This);                                                                  \
  }                                                                                                       \
  void Mivo_STFTIterlyzer_##Name##_CtorSize(Mivo_STFTIterlyzer_##Name* This, int FrameSize) {             \
    mivo::STFTIterlyzer_CtorSize(This, FrameSize);                                                        \
  }                                                                                                       \
  void Mivo_STFTIterlyzer_##Name##_Dtor(Mivo_STFTIterlyzer_##Name* This) {                                \
    mivo::detail::FrameQueue_Dtor(This);                                                                  \
  }                                                                                                       \
  void Mivo_STFTIterlyzer_##Name##_Resize(Mivo_STFTIterlyzer_##Name* This, int FrameSize) {               \
    mivo::detail::FrameQueue_Resize(This, FrameSize);                                                     \
  }                                                                                                       \
  void Mivo_STFTIterlyzer_##Name##_From(Mivo_STFTIterlyzer_##Name* This,                                  \
                                        const Mivo_STFTIterlyzer_##Name* Sorc) {                          \
    mivo::STFTIterlyzer_From(This, Sorc);                                                                 \
  }                                                                                                       \
  void Mivo_STFTIterlyzer_##Name##_Clear(Mivo_STFTIterlyzer_##Name* This) {                               \
    mivo::detail::FrameQueue_Clear(This);                                                                 \
  }                                                                                                       \
  void Mivo_STFTIterlyzer_##Name##_SetWave(Mivo_STFTIterlyzer_##Name* This, Sorv_IWave_##Name* Sorc) {    \
    This->Wave = Sorc;                                                                                    \
    This->LastPosition = 0;                                                                               \
  }                                                                                                       \
  void Mivo_STFTIterlyzer_##Name##_SetHopSize(Mivo_STFTIterlyzer_##Name* This, int HopSize) {             \
    This->HopSize = HopSize;                                                                              \
  }                                                                                                       \
  void Mivo_STFTIterlyzer_##Name##_SetPosition(Mivo_STFTIterlyzer_##Name* This, int Position) {           \
    mivo::STFT_SetPosition<T>(This, Position);                                                            \
  }                                                                                                       \
  void Mivo_STFTItersizer_##Name##_SetPosition(Mivo_STFTItersizer_##Name* This, int Position) {           \
    mivo::STFT_SetPosition<T>(This, Position);                                                            \
  }                                                                                                       \
  int Mivo_STFTIterlyzer_##Name##_GetPosition(const Mivo_STFTIterlyzer_##Name* This) {                    \
    return This->LastPosition;                                                                            \
  }                                                                                                       \
  int Mivo_STFTIterlyzer_##Name##_GetHopSize(const Mivo_STFTIterlyzer_##Name* This) { return This->HopSize; } \
  int Mivo_STFTIterlyzer_##Name##_GetFrameSize(const Mivo_STFTIterlyzer_##Name* This) {                   \
    return This->SpecList.ElemSize;                                                                       \
  }                                                                                                       \
  int Mivo_STFTIterlyzer_##Name##_IterNextTo(Mivo_STFTIterlyzer_##Name* This, int Position) {             \
    return mivo::STFTIterlyzer_IterNextTo(This, Position);                                                \
  }                                                                                                       \
  int Mivo_STFTIterlyzer_##Name##_IterPrevTo(Mivo_STFTIterlyzer_##Name* This, int Position) {             \
    return mivo::STFTIterlyzer_IterPrevTo(This, Position);                                                \
  }                                                                                                       \
  int Mivo_STFTIterlyzer_##Name##_PrevTo(Mivo_STFTIterlyzer_##Name* This, int Position) {                 \
    return mivo::STFTIterlyzer_PrevTo(This, Position);                                                    \
  }                                                                                                       \
  int Mivo_STFTIterlyzer_##Name##_Extract(Mivo_STFTIterlyzer_##Name* This, Sorv_Spectrum_##Name* Dest,    \
                                          int Index) {                                                    \
    return mivo::STFTIterlyzer_Extract(This, Dest, Index);                                                \
  }                                                                                                       \
  int Mivo_STFTIterlyzer_##Name##_Fetch(const Mivo_STFTIterlyzer_##Name* This, Sorv_Spectrum_##Name* Dest, \
                                        int Index) {                                                      \
    return mivo::STFTIterlyzer_Fetch(This, Dest, Index);                                                  \
  }

MIVO_STFTITERLYZER_DEFINE(Float, float)
MIVO_STFTITERLYZER_DEFINE(Double, double)
