// F0 tracking frame by frame, and outlier removal on the resulting curve.

#define MIVO_SOURCE_UNIT "Mivo/src/Iterator/_F0Iterlyzer"

#include "mivo/Iterator/F0Iterlyzer.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <type_traits>

#include "CurveTwins.h"
#include "F0Common.h"
#include "F0Scratch.h"
#include "RAssert.h"
#include "kesh/Sort.h"
#include "mivo/F0.h"

namespace mivo {

namespace {

// The curve and sort entry points of each twin.
using detail::CurveAdd;
using detail::CurveClear;
using detail::CurveCtor;
using detail::CurveDtor;
using detail::CurveFrom;
// Walks along a wave in hops, estimates the fundamental at each stop and adds accepted values to
// F0Curve as (position, F0) points. PreAnalysisTo finds a first F0 and stores it in InitF0 and
// RefF0; the walks then move LastPosition and, unless FixedRange is set, accept only values close
// to RefF0, which follows the accepted frames. A wave, a positive hop and a starting F0 must be in
// place before a walk. Each walk shares one set of working memory among its frames. F0PostProcess
// needs only a curve, from which it drops points that stray from the median around them.
template <class T>
int CurveLowerIndex(kesh::PMatch<T, T>* p, std::type_identity_t<T> x) {
  return detail::CurveLookup(p, x).LowerIndex;
}
// Overloads let the templates sort either type by one name. The sorted values go to d, and a is
// only read.
inline void SortInc(float* d, const float* a, int n) { Sort_Inc_Float(d, a, n); }
inline void SortInc(double* d, const double* a, int n) { Sort_Inc_Double(d, a, n); }

// The curve's placeholder first point.
template <class T>
void CurveReset(kesh::PMatch<T, T>* curve) {
  // Leaves the curve as the constructor does, with the single point (0, 0). F0PostProcess later
  // gives that point its neighbour's value.
  CurveClear(curve);
  CurveAdd(curve, T(0), T(0));
}

// Which F0 a walk starts from: PrevTo restarts from InitF0, the others go on
// from RefF0. Either must have been set by the pre-analysis.
enum class WalkStart { FromRef, FromInit };

template <class T>
void CheckWalk(const F0Iterlyzer<T>* This, const char* name, WalkStart start) {
  // A zero F0 counts as not set. SetRefFreq can satisfy the RefF0 check without a pre-analysis,
  // but not the InitF0 check of PrevTo.
  if (start == WalkStart::FromInit) MIVO_RASSERT_IN(name, This -> InitF0, "require pre-analysis.");
  else MIVO_RASSERT_IN(name, This -> RefF0, "require pre-analysis.");
  MIVO_RASSERT_IN(name, This -> Wave, "require wave.");
  // A hop of 0 or less would never reach the destination.
  MIVO_RASSERT_IN(name, This -> HopSize > 0, "require hopsize.");
}

// Working memory of a walk: the frame buffer of the wave's window length
// and the estimators' scratch.
template <class T>
struct WalkMemory {
  // Holds WinSize samples for the loudness test alone; the estimators read the wave themselves.
  T* Buffer;
  detail::F0Scratch<T> Scratch;
};

// Runs walk(memory) with one set of working memory for the whole walk;
// without memory for the buffer the walk does nothing.
template <class T, class Walk>
void WithWalkMemory(const F0Iterlyzer<T>* This, Walk walk) {
  // Requests at least one element, since malloc(0) may return null and would then be taken for a
  // lack of memory.
  const int n = This->Wave->WinSize > 0 ? This->Wave->WinSize : 1;
  WalkMemory<T> m;
  m.Buffer = static_cast<T*>(std::malloc(sizeof(T) * n));
  if (!m.Buffer) return;
  // Constructed only once the buffer exists, so the early return above has nothing to release.
  detail::F0Scratch_Ctor(&m.Scratch);
  walk(&m);
  detail::F0Scratch_Dtor(&m.Scratch);
  std::free(m.Buffer);
}

// One frame at LastPosition, as F0Iterlyzer_IterProcess, with the walk's
// working memory.
template <class T>
int IterProcessWith(F0Iterlyzer<T>* This, T* Buffer, detail::F0Scratch<T>* scratch) {
  // Reads LastPosition but does not move it; stepping is up to the walks.
  const int p = This->LastPosition;
  const int n = This->Wave->WinSize;
  // Parts of the window outside the wave read as 0, so frames at its edges need no special case.
  // The negated comparison below also treats a NaN maximum as silence.
  detail::ReadZeroPadded(This->Wave, Buffer, p, n);
  // Signed maximum: a frame below the threshold everywhere is silent.
  if (!(sorv::Routines<T>::VMaxElmt(Buffer, 0, n) >= This->AmpThreshold)) return 0;
  // Comes after the loudness test, so an unknown method is reported only once a frame is loud
  // enough.
  if (This->Method != 0 && This->Method != 1)
    MIVO_RASSERT_IN(MIVO_TWIN_NAME(T, "Mivo_F0Iterlyzer", "__IterProcess"), 0, "No method assigned.");
  // Method 0 uses the spectral estimator and 1 uses YIN.
  const bool spec = This->Method == 0;
  // The search starts an octave below MinF0, so an estimate can fall short of the range and is
  // then dropped: with MinF0 = 60 the search starts at 30, and a result of 45 is rejected. YIN is
  // given no upper limit, so the test below is what enforces MaxF0 for it. RefF0 plays no part in
  // this mode and stays unchanged.
  if (This->FixedRange) {
    const T f = spec ? detail::F0FromWaveWith(This->Wave, p, detail::TruncToInt(0.5 * This->MinF0),
                                              detail::TruncToInt(This->MaxF0), 1, scratch)
                     : detail::F0FromWave_YINWith(This->Wave, p, static_cast<T>(0.5 * This->MinF0),
                                                  This->YINWinSize, static_cast<T>(This->YINThreshold), scratch);
    if (This->MinF0 < f && f < This->MaxF0) {
      CurveAdd(&This->F0Curve, static_cast<T>(p), f);
      return 1;
    }
    return 0;
  }
  // Searches around the last accepted F0. With ref = 200 and r = 0.25 the spectral search covers
  // 160 to 250, and a result passes if it is less than 50 away from 200.
  const double r = This->Tolerance;
  const double ref = This->RefF0;
  const T g = spec ? detail::F0FromWaveWith(This->Wave, p, detail::TruncToInt(ref / (1 + r)),
                                            detail::TruncToInt(ref * (1 + r)), 1, scratch)
                   : detail::F0FromWave_YINWith(This->Wave, p, static_cast<T>(ref / (1 + r)), This->YINWinSize,
                                                static_cast<T>(This->YINThreshold), scratch);
  if (std::fabs(g - ref) < ref * r) {
    CurveAdd(&This->F0Curve, static_cast<T>(p), g);
    // Moving the reference lets the track follow a glide: at tolerance 0.25, 200, 230 and 270 pass
    // in turn, though 270 is too far from 200. A rejected frame leaves it alone, so the next one
    // is compared with the last accepted value.
    This->RefF0 = g;
    return 1;
  }
  return 0;
}

}  // namespace

// Single-frame form that sets up its own scratch on every call. Buffer must hold at least
// Wave->WinSize elements. Returns 1 if a point was added, otherwise 0.
template <class T>
int F0Iterlyzer_IterProcess(F0Iterlyzer<T>* This, T* Buffer) {
  detail::F0Scratch<T> scratch;
  detail::F0Scratch_Ctor(&scratch);
  const int found = IterProcessWith(This, Buffer, &scratch);
  detail::F0Scratch_Dtor(&scratch);
  return found;
}

namespace {

// Steps first and then analyses, so the frame at the starting position is not analysed again.
template <class T>
void WalkBackwards(F0Iterlyzer<T>* This, int Position, WalkMemory<T>* m) {
  // A stop of at least one hop keeps LastPosition above 0 after each subtraction. From 1000 with
  // hop 256 and Position 0, the frames are 744, 488 and 232, and the walk ends there. With a
  // larger Position the last frame may lie up to a hop before it.
  const int stop = Position > This->HopSize ? Position : This->HopSize;
  while (This->LastPosition > stop) {
    This->LastPosition -= This->HopSize;
    IterProcessWith(This, m->Buffer, &m->Scratch);
  }
}

}  // namespace

template <class T>
void F0Iterlyzer_Ctor(F0Iterlyzer<T>* This) {
  CurveCtor(&This->F0Curve);
  // The placeholder point, as in CurveReset.
  CurveAdd(&This->F0Curve, T(0), T(0));
  This->MaxF0 = kF0DefaultMaxF0;
  This->MinF0 = kF0DefaultMinF0;
  This->Tolerance = kF0DefaultTolerance;
  This->AmpThreshold = kF0DefaultAmpThreshold;
  This->FixedRange = 0;
  This->Method = 0;
  This->YINWinSize = kF0DefaultYINWinSize;
  This->YINThreshold = kF0DefaultYINThreshold;
  This->Wave = nullptr;
  This->HopSize = kF0DefaultHopSize;
  This->LastPosition = 0;
  This->InitPosition = 0;
  // Zero means not set, so walks are refused until PreAnalysisTo or, for RefF0, SetRefFreq
  // supplies a value.
  This->InitF0 = 0;
  This->RefF0 = 0;
}

template <class T>
void F0Iterlyzer_From(F0Iterlyzer<T>* This, const F0Iterlyzer<T>* Sorc) {
  if (This == Sorc) return;
  // The struct assignment below would replace this curve's storage with the source's, leaving two
  // owners of one allocation. The own curve is therefore set aside, put back and then filled with
  // the source's points. The Wave pointer is simply shared.
  kesh::PMatch<T, T> curve = This->F0Curve;
  *This = *Sorc;
  This->F0Curve = curve;
  CurveFrom(&This->F0Curve, &Sorc->F0Curve);
}

// Looks for a starting F0 between InitPosition and Position. Returns 1 on success; on failure it
// returns 0 and keeps the earlier InitF0 and RefF0.
template <class T>
int F0Iterlyzer_PreAnalysisTo(F0Iterlyzer<T>* This, int Position) {
  MIVO_RASSERT_IN(MIVO_TWIN_NAME(T, "Mivo_F0Iterlyzer", "_PreAnalysisTo"), This -> Wave, "require wave.");
  const T x = SecureF0FromWave(This->Wave, This->InitPosition, This->InitPosition, Position,
                               detail::TruncToInt(This->MinF0), detail::TruncToInt(This->MaxF0));
  // Written as a negation so that NaN fails as well.
  if (!(x >= This->MinF0)) return 0;
  // Both get the value, but only RefF0 moves during walks; InitF0 remains as the starting point
  // for PrevTo.
  This->InitF0 = x;
  This->RefF0 = x;
  return 1;
}

// Analyses the current frame before each step, so the frame at the final LastPosition is left for
// the next call. From 0 to 1000 with hop 256 it covers 0, 256, 512 and 768 and ends at 1024. The
// return value is 0 whether or not any F0 was found.
template <class T>
int F0Iterlyzer_IterNextTo(F0Iterlyzer<T>* This, int Position) {
  CheckWalk(This, MIVO_TWIN_NAME(T, "Mivo_F0Iterlyzer", "_IterNextTo"), WalkStart::FromRef);
  if (Position <= This->LastPosition) return 0;
  WithWalkMemory(This, [&](WalkMemory<T>* m) {
    while (This->LastPosition < Position) {
      IterProcessWith(This, m->Buffer, &m->Scratch);
      // Compares by subtraction because LastPosition + HopSize could overflow; CheckWalk has made
      // sure that the hop is positive.
      if (This->LastPosition > INT_MAX - This->HopSize) {  // end of the position range
        This->LastPosition = INT_MAX;
        break;
      }
      This->LastPosition += This->HopSize;
    }
  });
  return 0;
}

// Goes back from the current position and keeps the changes: afterwards LastPosition is the last
// frame visited and RefF0 the last value accepted.
template <class T>
int F0Iterlyzer_IterPrevTo(F0Iterlyzer<T>* This, int Position) {
  CheckWalk(This, MIVO_TWIN_NAME(T, "Mivo_F0Iterlyzer", "_IterPrevTo"), WalkStart::FromRef);
  WithWalkMemory(This, [&](WalkMemory<T>* m) { WalkBackwards(This, Position, m); });
  return 0;
}

// Covers the stretch before InitPosition, then restores the position and reference so that a
// forward walk can go on where it was.
template <class T>
int F0Iterlyzer_PrevTo(F0Iterlyzer<T>* This, int Position) {
  CheckWalk(This, MIVO_TWIN_NAME(T, "Mivo_F0Iterlyzer", "_PrevTo"), WalkStart::FromInit);
  WithWalkMemory(This, [&](WalkMemory<T>* m) {
    const int savedPosition = This->LastPosition;
    const T savedRef = This->RefF0;
    // RefF0 may have drifted during a forward walk, whereas InitF0 belongs to the region around
    // InitPosition.
    This->RefF0 = This->InitF0;
    This->LastPosition = This->InitPosition;
    WalkBackwards(This, Position, m);
    This->LastPosition = savedPosition;
    This->RefF0 = savedRef;
  });
  return 0;
}

template <class T>
void F0PostProcess(kesh::PMatch<T, T>* Curve, int Window, T Threshold, T MinF0, T MaxF0) {
  // X_Index is the index of the last point, so the curve has K + 1 points. Curves of five points
  // or fewer are left untouched.
  const int K = Curve->X_Index;
  if (K <= 4) return;
  T* X = Curve->X;
  T* Y = Curve->Y;
  // Gives the placeholder its neighbour's value, so its 0 does not pull down the medians at the
  // start.
  Y[0] = Y[1];
  // Sort buffer and removal marks, one block for the whole pass.
  T* sorted = static_cast<T*>(std::malloc(sizeof(T) * (K + 1) + (K + 1)));
  if (!sorted) return;
  // The marks follow the K + 1 sort values in the same block; being bytes, they need no alignment.
  unsigned char* marked = reinterpret_cast<unsigned char*>(sorted + K + 1);
  // The sign of Window is ignored. Converting to double before negating keeps INT_MIN from
  // overflowing.
  const double reach = Window < 0 ? -static_cast<double>(Window) : Window;
  for (int i = 0; i <= K; i++) marked[i] = 0;
  // Points are only marked here, so every median is taken from the unfiltered curve. The last
  // point, K, is not tested and keeps its clear mark, so at least one point survives.
  for (int i = 0; i < K; i++) {
    const double c = detail::TruncToInt(static_cast<double>(X[i]));
    const int lo = CurveLowerIndex(Curve, static_cast<T>(c - reach));
    const int hi = CurveLowerIndex(Curve, static_cast<T>(c + reach));
    const int n = hi - lo + 1;
    // Sorts a copy, as Y must stay in the order of X.
    SortInc(sorted, Y + lo, n);
    // For an even count this is the upper of the two middle values: 100, 110, 200, 210 gives 200.
    const T med = sorted[n / 2];
    // Threshold is relative to the median: with 0.2 and a median of 200, values more than 40 away
    // go. A point with no neighbour in its window (lo == hi) goes too, as its median would be
    // itself.
    if (std::fabs(Y[i] - med) > med * Threshold || lo == hi || Y[i] < MinF0 || Y[i] > MaxF0) marked[i] = 1;
  }
  // Closes the gaps in place. kept never exceeds i, so no point is overwritten before it has been
  // read.
  int kept = 0;
  for (int i = 0; i <= K; i++) {
    if (marked[i]) continue;
    X[kept] = X[i];
    Y[kept] = Y[i];
    kept++;
  }
  std::free(sorted);
  // Both hold the last index, not the count, hence the - 1.
  Curve->X_Index = kept - 1;
  Curve->Y_Index = kept - 1;
  Curve->QueryHint = 0;
}

// Drops only the points; the settings, wave, position and reference F0 stay.
template <class T>
void F0Iterlyzer_Clear(F0Iterlyzer<T>* This) {
  CurveReset(&This->F0Curve);
}

// Only F0PostProcess is listed; the wrappers below instantiate the other templates they call.
#define MIVO_F0ITERLYZER_INSTANTIATE(T)                                   \
  template void F0PostProcess<T>(kesh::PMatch<T, T>*, int, T, T, T);

MIVO_F0ITERLYZER_INSTANTIATE(float)
MIVO_F0ITERLYZER_INSTANTIATE(double)
#undef MIVO_F0ITERLYZER_INSTANTIATE

}  // namespace mivo

// SetPosition moves InitPosition along with LastPosition, so it also sets where PrevTo starts.
// SetRefFreq changes RefF0 alone. SetWave stores the bare pointer and Dtor releases only the
// curve, so the wave stays the caller's and must outlive the walks.
#define MIVO_F0ITERLYZER_DEFINE(Name, T)                                                                  \
  void Mivo_F0Iterlyzer_##Name##_Ctor(Mivo_F0Iterlyzer_##Name* This) { mivo::F0Iterlyzer_Ctor(This); }   \
  void Mivo_F0Iterlyzer_##Name##_Dtor(Mivo_F0Iterlyzer_##Name* This) { mivo::CurveDtor(&This->F0Curve); } \
  void Mivo_F0Iterlyzer_##Name##_From(Mivo_F0Iterlyzer_##Name* This, const Mivo_F0Iterlyzer_##Name* Sorc) { \
    mivo::F0Iterlyzer_From(This, Sorc);                                                                  \
  }                                                                                                      \
  void Mivo_F0Iterlyzer_##Name##_Clear(Mivo_F0Iterlyzer_##Name* This) { mivo::F0Iterlyzer_Clear(This); } \
  void Mivo_F0Iterlyzer_##Name##_SetWave(Mivo_F0Iterlyzer_##Name* This, Sorv_Wave_##Name* Sorc) {        \
    This->Wave = Sorc;                                                                                   \
  }                                                                                                      \
  void Mivo_F0Iterlyzer_##Name##_SetHopSize(Mivo_F0Iterlyzer_##Name* This, int HopSize) {                \
    This->HopSize = HopSize;                                                                             \
  }                                                                                                      \
  void Mivo_F0Iterlyzer_##Name##_SetPosition(Mivo_F0Iterlyzer_##Name* This, int Position) {              \
    This->LastPosition = Position;                                                                       \
    This->InitPosition = Position;                                                                       \
  }                                                                                                      \
  int Mivo_F0Iterlyzer_##Name##_GetPosition(const Mivo_F0Iterlyzer_##Name* This) {                      \
    return This->LastPosition;                                                                           \
  }                                                                                                      \
  void Mivo_F0Iterlyzer_##Name##_SetRefFreq(Mivo_F0Iterlyzer_##Name* This, T F0) { This->RefF0 = F0; }  \
  int Mivo_F0Iterlyzer_##Name##_PreAnalysisTo(Mivo_F0Iterlyzer_##Name* This, int Position) {             \
    return mivo::F0Iterlyzer_PreAnalysisTo(This, Position);                                              \
  }                                                                                                      \
  int Mivo_F0Iterlyzer_##Name##__IterProcess(Mivo_F0Iterlyzer_##Name* This, T* Buffer) {                 \
    return mivo::F0Iterlyzer_IterProcess(This, Buffer);                                                  \
  }                                                                                                      \
  int Mivo_F0Iterlyzer_##Name##_IterNextTo(Mivo_F0Iterlyzer_##Name* This, int Position) {                \
    return mivo::F0Iterlyzer_IterNextTo(This, Position);                                                 \
  }                                                                                                      \
  int Mivo_F0Iterlyzer_##Name##_IterPrevTo(Mivo_F0Iterlyzer_##Name* This, int Position) {                \
    return mivo::F0Iterlyzer_IterPrevTo(This, Position);                                                 \
  }                                                                                                      \
  int Mivo_F0Iterlyzer_##Name##_PrevTo(Mivo_F0Iterlyzer_##Name* This, int Position) {                    \
    return mivo::F0Iterlyzer_PrevTo(This, Position);                                                     \
  }                                                                                                      \
  void Mivo_F0PostProcess_##Name(PMatch_##Name##_##Name* Curve, int Window, T Threshold, T MinF0, T MaxF0) { \
    mivo::F0PostProcess(Curve, Window, Threshold, MinF0, MaxF0);                                         \
  }

MIVO_F0ITERLYZER_DEFINE(Float, float)
MIVO_F0ITERLYZER_DEFINE(Double, double)
