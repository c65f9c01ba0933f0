// The two-analyser walk with per-frame F0 refinement shared by the
// sinusoidal and HNM analysers.

#define MIVO_SOURCE_UNIT "Mivo/src/Iterator/_SinusoidalBase"

#include "mivo/Iterator/SinusoidalBase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "F0Common.h"
#include "RAssert.h"
#include "Iterator/STFTTwins.h"
#include "Iterator/SinusoidalAnalysis.h"
#include "Oscillator.h"
#include "mivo/F0.h"

namespace mivo {

namespace {

// Search range of the per-frame F0, as factors of the rough curve's value:
// forwards the voice may rise further than backwards.
constexpr double kF0LowRatio = 0.7;
constexpr double kF0HighRatioForward = 1.6;
constexpr double kF0HighRatioBackward = 1.4;
// Estimates at or outside these limits (Hz) are not believed.
constexpr double kF0Ceiling = 1500.0;
constexpr double kF0Floor = 50.0;
// Room of a fresh F0 list.
constexpr int kF0ListInitialSize = 8;

// The twins' public names, for the checks.
#define MIVO_BASE_NAME(Op) MIVO_TWIN_NAME(T, "Mivo_SinusoidalBase", "_" Op)

template <class T>
void ReserveF0List(SinusoidalBase<T>* This, int n) {
  if (n > This->F0List_Size) {
    T* p = static_cast<T*>(std::realloc(This->F0List, sizeof(T) * n));
    if (!p) n = This->F0List_Size;  // out of memory: analyse what fits
    else {
      This->F0List = p;
      This->F0List_Size = n;
    }
  }
  This->F0List_Index = n - 1;
}

// PosList := the first analyser's positions, F0List one slot per position.
template <class T>
int TakePositions(SinusoidalBase<T>* This) {
  Sorv_List_Int_From(&This->PosList, &This->SubIterlyzer1.PosList);
  int n = This->PosList.Frames_Index + 1;
  ReserveF0List(This, n);
  return This->F0List_Index + 1;
}

// The refinement reads the phase of one bin of the frame one sample later:
// it is taken from that bin's transform alone, not from a whole spectrum.
// Holds the windowed frame and a spectrum whose only phase set is that bin.
template <class T>
class LaterPhase {
 public:
  explicit LaterPhase(int n) {
    sorv::Spectrum_CtorSize(&later_, n);
    later_.NoPhase = 0;
  }
  ~LaterPhase() { sorv::Spectrum_Dtor(&later_); }
  LaterPhase(const LaterPhase&) = delete;
  LaterPhase& operator=(const LaterPhase&) = delete;

  // The spectrum of the frame at `position` (its centre) holding the phase
  // of `bin` as the whole transform of the windowed frame gives it; null when
  // the wave cannot be read there.
  const sorv::Spectrum<T>* At(sorv::IWave<T>* wave, int position, int bin) {
    const sorv::Wave<T>* w = sorv::IWave_AsWave(wave);
    const int n = later_.Size;
    if (!w || w->WinSize <= 0 || n <= 0 || !later_.Phse || bin < 0 || bin > n / 2) return nullptr;
    if (static_cast<int>(frame_.size()) < w->WinSize) frame_.resize(w->WinSize);
    if (!sorv::IWave_ReadW(wave, frame_.data(), position - n / 2)) return nullptr;
    // X = sum of x[j] e^(-2 pi i bin j / n) over the transform's n samples
    // (the window, zeros after it), four samples at a time by a complex
    // oscillator in double.
    const int m = std::min(w->WinSize, n);
    const osc::Ramp ramp(0.0, -kTwoPi * bin / n);
    osc::Lanes4 zr = ramp.zr, zi = ramp.zi, sr = {0, 0, 0, 0}, si = {0, 0, 0, 0};
    int j = 0;
    for (; j + 4 <= m; j += 4) {
      const osc::Lanes4 x = {frame_[j], frame_[j + 1], frame_[j + 2], frame_[j + 3]};
      sr += x * zr;
      si += x * zi;
      const osc::Lanes4 nr = zr * ramp.rr - zi * ramp.ri;
      zi = zr * ramp.ri + zi * ramp.rr;
      zr = nr;
    }
    double re = (sr[0] + sr[1]) + (sr[2] + sr[3]), im = (si[0] + si[1]) + (si[2] + si[3]);
    for (int k = 0; j < m; j++, k++) {  // the last samples, the lanes' angles one block on
      re += frame_[j] * zr[k];
      im += frame_[j] * zi[k];
    }
    // The spectra transform the frame with its halves swapped (its centre at
    // sample 0): (-1)^bin times this sum.
    if (bin % 2 != 0) {
      re = -re;
      im = -im;
    }
    double phase = std::atan2(im, re);
    if (im == 0 && phase < 0) phase = -phase;  // the range is (-pi, pi], as the spectra's
    later_.Phse[bin] = static_cast<T>(phase);
    return &later_;
  }

 private:
  static constexpr double kTwoPi = 6.283185307179586;
  std::vector<T> frame_;
  sorv::Spectrum<T> later_;
};

// The refined F0 of frame i, or `fallback` when there is no believable one:
// the phase advance over one sample at the strongest bin in the search range.
template <class T>
T RefineF0(SinusoidalBase<T>* This, int i, T r, double highRatio, T fallback, LaterPhase<T>* later) {
  const sorv::Spectrum<T>* s1 = &This->SubIterlyzer1.SpecList.Frames[i];
  T f = -1;
  const int bin = F0FromSpectrumB_Peak<T>(s1, static_cast<T>(kF0LowRatio * r), static_cast<T>(highRatio * r));
  if (bin > 2) {
    const sorv::Spectrum<T>* s2 = later->At(This->Wave, This->PosList.Frames[i] + 1, bin);
    if (s2) f = F0FromSuccSpectrumAndBin<T>(s1, s2, 1, bin);
  }
  if (!(f < kF0Ceiling && f > kF0Floor)) f = fallback;
  return f;
}

template <class T>
T CurveAt(kesh::PMatch<T, T>* curve, int position) {
  if (curve->X_Index < 0) return 0;  // an empty curve gives no F0
  return model::CurveQuery(curve, static_cast<T>(position));
}

}  // namespace

template <class T>
void SinusoidalBase_CtorSize(SinusoidalBase<T>* This, int FrameSize) {
  Sorv_List_Int_Ctor(&This->PosList);
  This->F0List = static_cast<T*>(std::malloc(sizeof(T) * kF0ListInitialSize));
  This->F0List_Index = -1;
  This->F0List_Size = This->F0List ? kF0ListInitialSize : 0;
  This->Wave = nullptr;
  This->FrameSize = FrameSize;
  This->LastPosition = 0;
  This->InitPosition = 0;
  This->RefF0 = nullptr;
  StftCtorSize(&This->SubIterlyzer1, FrameSize);
  StftCtorSize(&This->SubIterlyzer2, FrameSize);
  StftSetHopSize(&This->SubIterlyzer1, kSinusoidalDefaultHop);
  StftSetHopSize(&This->SubIterlyzer2, kSinusoidalDefaultHop);
}

template <class T>
void SinusoidalBase_Dtor(SinusoidalBase<T>* This) {
  Sorv_List_Int_Dtor(&This->PosList);
  std::free(This->F0List);
  This->F0List = nullptr;
  This->F0List_Index = -1;
  This->F0List_Size = 0;
  StftDtor(&This->SubIterlyzer1);
  StftDtor(&This->SubIterlyzer2);
}

template <class T>
void SinusoidalBase_Resize(SinusoidalBase<T>* This, int FrameSize) {
  if (FrameSize == This->FrameSize) return;
  This->FrameSize = FrameSize;
  StftResize(&This->SubIterlyzer1, FrameSize);
  StftResize(&This->SubIterlyzer2, FrameSize);
}

template <class T>
void SinusoidalBase_From(SinusoidalBase<T>* This, const SinusoidalBase<T>* Sorc) {
  if (This == Sorc) return;
  Sorv_List_Int_From(&This->PosList, &Sorc->PosList);
  StftFrom(&This->SubIterlyzer1, &Sorc->SubIterlyzer1);
  StftFrom(&This->SubIterlyzer2, &Sorc->SubIterlyzer2);
  // The analysers came over with their frame size; FrameSize must say so, or
  // a later Resize would wrongly take itself for a no-op.
  This->FrameSize = Sorc->FrameSize;
  This->Wave = Sorc->Wave;
  This->LastPosition = Sorc->LastPosition;
  This->InitPosition = Sorc->InitPosition;
  This->RefF0 = Sorc->RefF0;
}

template <class T>
void SinusoidalBase_Clear(SinusoidalBase<T>* This) {
  Sorv_List_Int_Clear(&This->PosList);
  This->F0List_Index = -1;
  StftClear(&This->SubIterlyzer1);
  StftClear(&This->SubIterlyzer2);
}

template <class T>
void SinusoidalBase_SetWave(SinusoidalBase<T>* This, sorv::IWave<T>* Sorc) {
  This->Wave = Sorc;
  StftSetWave(&This->SubIterlyzer1, Sorc);
  StftSetWave(&This->SubIterlyzer2, Sorc);
}

template <class T>
void SinusoidalBase_SetHopSize(SinusoidalBase<T>* This, int HopSize) {
  StftSetHopSize(&This->SubIterlyzer1, HopSize);
  StftSetHopSize(&This->SubIterlyzer2, HopSize);
}

template <class T>
void SinusoidalBase_SetPosition(SinusoidalBase<T>* This, int Position) {
  MIVO_RASSERT_IN(MIVO_BASE_NAME("SetPosition"), This -> Wave,
                  "improper call sequence(Wave not set yet).");
  This->LastPosition = Position;
  This->InitPosition = Position;
  StftSetPosition(&This->SubIterlyzer1, Position);
  StftSetPosition(&This->SubIterlyzer2, Position + 1);
}

template <class T>
int SinusoidalBase_IterNextTo(SinusoidalBase<T>* This, int Position) {
  MIVO_RASSERT_IN(MIVO_BASE_NAME("IterNextTo"), This -> Wave, "require wave.");
  MIVO_RASSERT_IN(MIVO_BASE_NAME("IterNextTo"), This -> RefF0, "require pitch curve.");
  MIVO_RASSERT_IN(MIVO_BASE_NAME("IterNextTo"), Position > This -> LastPosition,
                  "destination position earlier than last position.");
  StftIterNextTo(&This->SubIterlyzer1, Position);
  // The second analyser walks one sample behind the first; its frames are
  // read one bin at a time (LaterPhase), so it only keeps step.
  This->SubIterlyzer2.LastPosition = StftGetPosition(&This->SubIterlyzer1) + 1;
  const int n = TakePositions(This);
  This->LastPosition = StftGetPosition(&This->SubIterlyzer1);
  LaterPhase<T> later(This->FrameSize);
  for (int i = 0; i < n; i++) {
    T r = CurveAt(This->RefF0, This->PosList.Frames[i]);
    This->F0List[i] = RefineF0(This, i, r, kF0HighRatioForward, i > 0 ? This->F0List[i - 1] : r, &later);
  }
  return 1;
}

template <class T>
int SinusoidalBase_PrevTo(SinusoidalBase<T>* This, int Position) {
  MIVO_RASSERT_IN(MIVO_BASE_NAME("PrevTo"), This -> Wave, "require wave.");
  MIVO_RASSERT_IN(MIVO_BASE_NAME("PrevTo"), This -> RefF0, "require pitch curve.");
  MIVO_RASSERT_IN(MIVO_BASE_NAME("PrevTo"), Position < This -> InitPosition,
                  "destination position later than initial position");
  StftSetPosition(&This->SubIterlyzer1, This->InitPosition);
  StftSetPosition(&This->SubIterlyzer2, This->InitPosition + 1);
  StftIterPrevTo(&This->SubIterlyzer1, Position);
  const int n = TakePositions(This);
  LaterPhase<T> later(This->FrameSize);
  for (int i = n - 1; i >= 0; i--) {
    T r = CurveAt(This->RefF0, This->PosList.Frames[i]);
    This->F0List[i] = RefineF0(This, i, r, kF0HighRatioBackward, i < n - 1 ? This->F0List[i + 1] : r, &later);
  }
  StftSetPosition(&This->SubIterlyzer1, This->LastPosition);
  StftSetPosition(&This->SubIterlyzer2, This->LastPosition + 1);
  return 1;
}

#define MIVO_SINUSOIDALBASE_INSTANTIATE(T)                                                 \
  template void SinusoidalBase_CtorSize<T>(SinusoidalBase<T>*, int);                       \
  template void SinusoidalBase_Dtor<T>(SinusoidalBase<T>*);                                \
  template void SinusoidalBase_Resize<T>(SinusoidalBase<T>*, int);                         \
  template void SinusoidalBase_From<T>(SinusoidalBase<T>*, const SinusoidalBase<T>*);      \
  template void SinusoidalBase_Clear<T>(SinusoidalBase<T>*);                               \
  template void SinusoidalBase_SetWave<T>(SinusoidalBase<T>*, sorv::IWave<T>*);            \
  template void SinusoidalBase_SetHopSize<T>(SinusoidalBase<T>*, int);                     \
  template void SinusoidalBase_SetPosition<T>(SinusoidalBase<T>*, int);                    \
  template int SinusoidalBase_IterNextTo<T>(SinusoidalBase<T>*, int);                      \
  template int SinusoidalBase_PrevTo<T>(SinusoidalBase<T>*, int);
MIVO_SINUSOIDALBASE_INSTANTIATE(float)
MIVO_SINUSOIDALBASE_INSTANTIATE(double)

}  // namespace mivo

#define MIVO_SINUSOIDALBASE_DEFINE(TN, T)                                                          \
  void Mivo_SinusoidalBase_##TN##_Ctor(Mivo_SinusoidalBase_##TN* This) {                          \
    mivo::SinusoidalBase_CtorSize(This, mivo::kSinusoidalDefaultFrameSize);                       \
  }                                                                                                \
  void Mivo_SinusoidalBase_##TN##_CtorSize(Mivo_SinusoidalBase_##TN* This, int FrameSize) {       \
    mivo::SinusoidalBase_CtorSize(This, FrameSize);                                               \
  }                                                                                                \
  void Mivo_SinusoidalBase_##TN##_Dtor(Mivo_SinusoidalBase_##TN* This) { mivo::SinusoidalBase_Dtor(This); } \
  void Mivo_SinusoidalBase_##TN##_Resize(Mivo_SinusoidalBase_##TN* This, int FrameSize) {         \
    mivo::SinusoidalBase_Resize(This, FrameSize);                                                 \
  }                                                                                                \
  void Mivo_SinusoidalBase_##TN##_From(Mivo_SinusoidalBase_##TN* This,                            \
                                       const Mivo_SinusoidalBase_##TN* Sorc) {                    \
    mivo::SinusoidalBase_From(This, Sorc);                                                        \
  }                                                                                                \
  void Mivo_SinusoidalBase_##TN##_Clear(Mivo_SinusoidalBase_##TN* This) { mivo::SinusoidalBase_Clear(This); } \
  void Mivo_SinusoidalBase_##TN##_SetWave(Mivo_SinusoidalBase_##TN* This, Sorv_IWave_##TN* Sorc) { \
    mivo::SinusoidalBase_SetWave(This, Sorc);                                                     \
  }                                                                                                \
  void Mivo_SinusoidalBase_##TN##_SetHopSize(Mivo_SinusoidalBase_##TN* This, int HopSize) {       \
    mivo::SinusoidalBase_SetHopSize(This, HopSize);                                               \
  }                                                                                                \
  void Mivo_SinusoidalBase_##TN##_SetPosition(Mivo_SinusoidalBase_##TN* This, int Position) {     \
    mivo::SinusoidalBase_SetPosition(This, Position);                                             \
  }                                                                                                \
  int Mivo_SinusoidalBase_##TN##_GetPosition(const Mivo_SinusoidalBase_##TN* This) {              \
    return This->LastPosition;                                                                     \
  }                                                                                                \
  void Mivo_SinusoidalBase_##TN##_SetPitch(Mivo_SinusoidalBase_##TN* This, PMatch_##TN##_##TN* Curve) { \
    This->RefF0 = Curve;                                                                           \
  }                                                                                                \
  int Mivo_SinusoidalBase_##TN##_IterNextTo(Mivo_SinusoidalBase_##TN* This, int Position) {       \
    return mivo::SinusoidalBase_IterNextTo(This, Position);                                       \
  }                                                                                                \
  int Mivo_SinusoidalBase_##TN##_PrevTo(Mivo_SinusoidalBase_##TN* This, int Position) {           \
    return mivo::SinusoidalBase_PrevTo(This, Position);                                           \
  }

MIVO_SINUSOIDALBASE_DEFINE(Float, float)
MIVO_SINUSOIDALBASE_DEFINE(Double, double)
