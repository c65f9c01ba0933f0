// Short-time Fourier synthesis: overlap-add of pending frames into a wave.

#define MIVO_SOURCE_UNIT "Mivo/src/Iterator/_STFTItersizer"

#include "mivo/Iterator/STFTItersizer.h"

#include <climits>
#include <cstdlib>
#include <limits>

#include "F0Common.h"
#include "RAssert.h"
#include "STFTFrameQueue.h"

namespace mivo {

template <class T>
T WinFactorFromWindow(const T* window, int hop, int size) {
  // Without a usable hop or window there is no sum to invert, and infinity stands for that. A hop
  // longer than size ends the same way below, as n is then 0.
  if (hop <= 0 || !window) return std::numeric_limits<T>::infinity();
  const int n = size / hop;
  if (n <= 0) return std::numeric_limits<T>::infinity();
  double sum = 0;
  // The last index read is (n - 1) * hop, which is below size. A remainder shorter than a hop is
  // ignored: size 1000 with hop 300 reads 0, 300 and 600.
  for (int k = 0; k < n; k++) sum += window[k * hop];
  return static_cast<T>(1.0 / sum);
}

namespace {

using detail::FrameSize;

// The overlap-add gain for the wave's window; the window is read no further
// than it reaches.
template <class T>
T WinFactorOf(sorv::IWave<T>* wave, int hop, int frameSize) {
  const sorv::Wave<T>* w = wave ? sorv::IWave_AsWave(wave) : nullptr;
  // A gain of 0 makes frames render as silence, so a missing wave or window does not lead to an
  // infinite gain.
  if (!w || !w->Window || w->WinSize <= 0) return 0;
  return WinFactorFromWindow(w->Window, hop, frameSize < w->WinSize ? frameSize : w->WinSize);
}

// Renders the pending frames with list indexes a .. b (clipped to the list)
// and removes them; returns their count.
template <class T>
int Render(STFTItersizer<T>* This, int a, int b) {
  using R = sorv::Routines<T>;
  const int first = a > 0 ? a : 0;
  const int last = b < This->PosList.Frames_Index ? b : This->PosList.Frames_Index;
  if (last < first) return 0;
  const int n = FrameSize(This);
  // At least one element is requested because malloc(0) may return null, which would look like a
  // failed allocation.
  T* frame = static_cast<T*>(std::malloc(sizeof(T) * (n > 0 ? n : 1)));
  if (!frame) return 0;
  const sorv::Wave<T>* w = sorv::IWave_AsWave(This->Wave);
  for (int i = first; i <= last; i++) {
    sorv::Spectrum_ToReal(&This->SpecList.Frames[i], frame);
    R::VCMul(frame, frame, This->WinFactor, n);
    if (This->UseWindow) {
      // Samples the window does not cover are silenced.
      const int covered = w && w->Window ? (w->WinSize < n ? w->WinSize : n) : 0;
      // With n 1024 and WinSize 1000, the first 1000 samples are multiplied and the last 24
      // zeroed. If the wave has no window, covered is 0 and the whole frame turns silent.
      if (covered > 0) R::VMul(frame, frame, w->Window, covered);
      if (covered < n) R::VSet(frame + covered, T(0), n - covered);
    }
    // Adding to the wave is what overlaps neighbouring frames. The n / 2 matches the analyser's,
    // so a stored position is the frame's centre in both classes.
    sorv::IWave_Add(This->Wave, frame, This->PosList.Frames[i] - n / 2, n);
  }
  std::free(frame);
  // Removal waits for the end of the loop, since taking frames out earlier would shift the indexes
  // it runs on.
  sorv::List_RemoveRange(&This->SpecList, first, last);
  Sorv_List_Int_RemoveRange(&This->PosList, first, last);
  return last - first + 1;
}

// Renders the pending frames with lower < p <= upper, then moves LastPosition
// to dest; nothing happens when no pending frame lies at or before upper.
template <class T>
int RenderSpan(STFTItersizer<T>* This, int lower, int upper, int dest) {
  // With frames at 0, 256, 512 and 768, lower 0 and upper 512, a is 1 and b is 2, so the frames at
  // 256 and 512 are rendered and the one on lower is left.
  const int a = Sorv_List_Int_IndexAfter(&This->PosList, lower);
  const int b = Sorv_List_Int_IndexBefore(&This->PosList, upper);
  // A count of 0 has two meanings. Here LastPosition stays; but if the frames at or before upper
  // are also at or before lower, Render gets an empty range and LastPosition still moves to dest.
  if (b < 0) return 0;
  const int count = Render(This, a, b);
  This->LastPosition = dest;
  return count;
}

}  // namespace

// WinFactor stays 0 until SetWave or FromIterlyzer works it out, or From copies one.
template <class T>
void STFTItersizer_Ctor(STFTItersizer<T>* This) {
  detail::FrameQueue_Ctor(This);
  This->UseWindow = 0;
  This->WinFactor = 0;
}

template <class T>
void STFTItersizer_CtorSize(STFTItersizer<T>* This, int frameSize) {
  STFTItersizer_Ctor(This);
  detail::FrameQueue_Resize(This, frameSize);
}

// WinFactor needs no recomputing, since the wave, hop and frame size behind it are copied too. The
// wave pointer is shared, so both objects add into the same wave.
template <class T>
void STFTItersizer_From(STFTItersizer<T>* This, const STFTItersizer<T>* Sorc) {
  if (This == Sorc) return;
  detail::FrameQueue_CopyFrom(This, Sorc);
  This->UseWindow = Sorc->UseWindow;
  This->WinFactor = Sorc->WinFactor;
}

// Copies frames, hop, wave and positions without emptying the analyser; the analysed wave becomes
// the destination until SetWave names another. LastPosition comes along as well: if a forward
// analysis ended at 1024, its frames at 0 to 768 lie behind it, where IterPrevTo(-1) reaches them.
// UseWindow keeps its value.
template <class T>
void STFTItersizer_FromIterlyzer(STFTItersizer<T>* This, const STFTIterlyzer<T>* Sorc) {
  detail::FrameQueue_CopyFrom(This, Sorc);
  This->WinFactor = WinFactorOf(This->Wave, This->HopSize, FrameSize(This));
}

// Frame size and hop must be set first, because both go into the gain computed here. SetHopSize
// and Resize do not refresh WinFactor, so after a change of hop the gain follows only when SetWave
// is called again. Frames already queued stay.
template <class T>
void STFTItersizer_SetWave(STFTItersizer<T>* This, sorv::IWave<T>* Sorc) {
  const char* name = MIVO_TWIN_NAME(T, "Mivo_STFTItersizer", "_SetWave");
  // Spelled as the Float twin so that both twins print the same conditions.
  using Sorv_Wave_Float = sorv::Wave<T>;
  using Mivo_STFTIterlyzer_Float = STFTItersizer<T>;  // shares the analyser's leading HopSize
  auto Mivo_STFTItersizer_Float_GetFrameSize = [](const STFTItersizer<T>* t) { return FrameSize(t); };
  MIVO_RASSERT_IN(name, Sorc, "require wave.");
  MIVO_RASSERT_IN(name, Mivo_STFTItersizer_Float_GetFrameSize(This) == ((Sorv_Wave_Float*)Sorc) -> WinSize,
                  "incompatible winsize of source wave.");
  MIVO_RASSERT_IN(name, ((Mivo_STFTIterlyzer_Float*)This) -> HopSize, "require hopsize");
  This->Wave = Sorc;
  This->LastPosition = 0;
  This->WinFactor = WinFactorOf(Sorc, This->HopSize, FrameSize(This));
}

// Queues a frame centred on Position. Frames may come in any order: the position list finds the
// sorted place and the spectrum goes in at the same index.
template <class T>
void STFTItersizer_Add(STFTItersizer<T>* This, const sorv::Spectrum<T>* Sorc, int Position) {
  auto Mivo_STFTItersizer_Float_GetFrameSize = [](const STFTItersizer<T>* t) { return FrameSize(t); };
  MIVO_RASSERT_IN(MIVO_TWIN_NAME(T, "Mivo_STFTItersizer", "_Add"),
                  Sorc -> Size == Mivo_STFTItersizer_Float_GetFrameSize(This), "incompatible size.");
  const int i = Sorv_List_Int_Add(&This->PosList, Position);
  sorv::List_Add(&This->SpecList, Sorc, i);
}

// Moves the analyser's frames into this queue by position, merging them with those already
// pending: 256 and 512 added to 0 and 512 give 0, 256, 512, 512, the new 512 coming last. The
// analyser keeps its wave, hop and positions, so its next walk goes on where the last one ended.
template <class T>
void STFTItersizer_ExtractFrom(STFTItersizer<T>* This, STFTIterlyzer<T>* Sorc) {
  auto Mivo_STFTIterlyzer_Float_GetFrameSize = [](const STFTIterlyzer<T>* t) { return t->SpecList.ElemSize; };
  auto Mivo_STFTItersizer_Float_GetFrameSize = [](const STFTItersizer<T>* t) { return FrameSize(t); };
  MIVO_RASSERT_IN(MIVO_TWIN_NAME(T, "Mivo_STFTItersizer", "_ExtractFrom"),
                  Mivo_STFTIterlyzer_Float_GetFrameSize(Sorc) == Mivo_STFTItersizer_Float_GetFrameSize(This),
                  "incompatible frame size.");
  // The smaller last index is used so that each frame read has both a spectrum and a position.
  const int last = Sorc->PosList.Frames_Index < Sorc->SpecList.Frames_Index ? Sorc->PosList.Frames_Index
                                                                            : Sorc->SpecList.Frames_Index;
  for (int k = 0; k <= last; k++) {
    const int i = Sorv_List_Int_Add(&This->PosList, Sorc->PosList.Frames[k]);
    sorv::List_Add(&This->SpecList, &Sorc->SpecList.Frames[k], i);
  }
  sorv::List_Clear(&Sorc->SpecList);
  Sorv_List_Int_Clear(&Sorc->PosList);
}

// Spaces the frames anew instead of shifting them: frame i goes to Position + i * HopSize,
// whatever the gaps were. Frames at 0, 256 and 512 with hop 300 and Position 100 move to 100, 400
// and 700, which stretches time. Neither LastPosition nor WinFactor changes.
template <class T>
void STFTItersizer_RepositionFrom(STFTItersizer<T>* This, int Position) {
  // Counting in long long keeps the running sum from overflowing. Results outside the int range
  // are clamped to its ends, so with a positive hop the list stays in ascending order.
  long long p = Position;
  for (int i = 0; i <= This->PosList.Frames_Index; i++, p += This->HopSize)
    This->PosList.Frames[i] = static_cast<int>(p > INT_MAX ? INT_MAX : (p < INT_MIN ? INT_MIN : p));
}

// Frames left for later lie after Position and so start after Position - n / 2. With n 1024 and
// Position 2048 the earliest start is 1537, so samples up to 1536 get nothing more from forward
// walks unless earlier frames are added.
template <class T>
int STFTItersizer_IterNextTo(STFTItersizer<T>* This, int Position) {
  const char* name = MIVO_TWIN_NAME(T, "Mivo_STFTItersizer", "_IterNextTo");
  detail::FrameQueue_CheckWaveAndHop(This, name);
  detail::FrameQueue_CheckForward(This, Position, name);
  return RenderSpan(This, This->LastPosition, Position, Position);
}

// The frame on LastPosition is rendered and one on Position is not. A forward walk leaves out its
// start, so walking both ways from one position covers the frame there once.
template <class T>
int STFTItersizer_IterPrevTo(STFTItersizer<T>* This, int Position) {
  const char* name = MIVO_TWIN_NAME(T, "Mivo_STFTItersizer", "_IterPrevTo");
  detail::FrameQueue_CheckWaveAndHop(This, name);
  detail::FrameQueue_CheckBackward(This, Position, name);
  return RenderSpan(This, Position, This->LastPosition, Position);
}

// Renders backwards from InitPosition, then restores LastPosition so that forward walks can go on.
// The destination has to lie before both positions, since IterPrevTo checks again after the swap.
template <class T>
int STFTItersizer_PrevTo(STFTItersizer<T>* This, int Position) {
  const char* name = MIVO_TWIN_NAME(T, "Mivo_STFTItersizer", "_PrevTo");
  detail::FrameQueue_CheckWaveAndHop(This, name);
  return detail::FrameQueue_PrevTo(This, Position, name, STFTItersizer_IterPrevTo<T>);
}

// The template body lives in this source file, so other source files that call it link against
// these two instantiations.
template float WinFactorFromWindow<float>(const float*, int, int);
template double WinFactorFromWindow<double>(const double*, int, int);

}  // namespace mivo

// SetPosition is not among these because the analyser's macro already defines it; a second
// definition would clash at link time.
#define MIVO_STFTITERSIZER_DEFINE(Name, T)                                                                \
  void Mivo_STFTItersizer_##Name##_Ctor(Mivo_STFTItersizer_##Name* This) { mivo::STFTItersizer_Ctor(This); } \
  void Mivo_STFTItersizer_##Name##_CtorSize(Mivo_STFTItersizer_##Name* This, int FrameSize) {             \
    mivo::STFTItersizer_CtorSize(This, FrameSize);                                                        \
  }                                                                                                       \
  void Mivo_STFTItersizer_##Name##_Dtor(Mivo_STFTItersizer_##Name* This) {                                \
    mivo::detail::FrameQueue_Dtor(This);                                                                  \
  }                                                                                                       \
  void Mivo_STFTItersizer_##Name##_Resize(Mivo_STFTItersizer_##Name* This, int FrameSize) {               \
    mivo::detail::FrameQueue_Resize(This, FrameSize);                                                     \
  }                                                                                                       \
  void Mivo_STFTItersizer_##Name##_From(Mivo_STFTItersizer_##Name* This,                                  \
                                        const Mivo_STFTItersizer_##Name* Sorc) {                          \
    mivo::STFTItersizer_From(This, Sorc);                                                                 \
  }                                                                                                       \
  void Mivo_STFTItersizer_##Name##_FromIterlyzer(Mivo_STFTItersizer_##Name* This,                         \
                                                 const Mivo_STFTIterlyzer_##Name* Sorc) {                 \
    mivo::STFTItersizer_FromIterlyzer(This, Sorc);                                                        \
  }                                                                                                       \
  void Mivo_STFTItersizer_##Name##_Clear(Mivo_STFTItersizer_##Name* This) {                               \
    mivo::detail::FrameQueue_Clear(This);                                                                 \
  }                                                                                                       \
  void Mivo_STFTItersizer_##Name##_SetWave(Mivo_STFTItersizer_##Name* This, Sorv_IWave_##Name* Sorc) {    \
    mivo::STFTItersizer_SetWave(This, Sorc);                                                              \
  }                                                                                                       \
  void Mivo_STFTItersizer_##Name##_SetHopSize(Mivo_STFTItersizer_##Name* This, int HopSize) {             \
    This->HopSize = HopSize;                                                                              \
  }                                                                                                       \
  int Mivo_STFTItersizer_##Name##_GetPosition(const Mivo_STFTItersizer_##Name* This) {                    \
    return This->LastPosition;                                                                            \
  }                                                                                                       \
  int Mivo_STFTItersizer_##Name##_GetHopSize(const Mivo_STFTItersizer_##Name* This) { return This->HopSize; } \
  int Mivo_STFTItersizer_##Name##_GetFrameSize(const Mivo_STFTItersizer_##Name* This) {                   \
    return This->SpecList.ElemSize;                                                                       \
  }                                                                                                       \
  void Mivo_STFTItersizer_##Name##_Add(Mivo_STFTItersizer_##Name* This, const Sorv_Spectrum_##Name* Sorc, \
                                       int Position) {                                                    \
    mivo::STFTItersizer_Add(This, Sorc, Position);                                                        \
  }                                                                                                       \
  void Mivo_STFTItersizer_##Name##_ExtractFrom(Mivo_STFTItersizer_##Name* This,                           \
                                               Mivo_STFTIterlyzer_##Name* Sorc) {                         \
    mivo::STFTItersizer_ExtractFrom(This, Sorc);                                                          \
  }                                                                                                       \
  void Mivo_STFTItersizer_##Name##_RepositionFrom(Mivo_STFTItersizer_##Name* This, int Position) {        \
    mivo::STFTItersizer_RepositionFrom(This, Position);                                                   \
  }                                                                                                       \
  int Mivo_STFTItersizer_##Name##_IterNextTo(Mivo_STFTItersizer_##Name* This, int Position) {             \
    return mivo::STFTItersizer_IterNextTo(This, Position);                                                \
  }                                                                                                       \
  int Mivo_STFTItersizer_##Name##_IterPrevTo(Mivo_STFTItersizer_##Name* This, int Position) {             \
    return mivo::STFTItersizer_IterPrevTo(This, Position);                                                \
  }                                                                                                       \
  int Mivo_STFTItersizer_##Name##_PrevTo(Mivo_STFTItersizer_##Name* This, int Position) {                 \
    return mivo::STFTItersizer_PrevTo(This, Position);                                                    \
  }                                                                                                       \
  T Mivo_WinFactorFromWindow_##Name(const T* Window, int HopSize, int Size) {                             \
    return mivo::WinFactorFromWindow(Window, HopSize, Size);                                              \
  }

MIVO_STFTITERSIZER_DEFINE(Float, float)
MIVO_STFTITERSIZER_DEFINE(Double, double)
