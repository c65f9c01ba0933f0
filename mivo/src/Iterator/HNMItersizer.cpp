#define MIVO_SOURCE_UNIT "Mivo/src/Iterator/_HNMItersizer"

#include "mivo/Iterator/HNMItersizer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../F0Common.h"
#include "../RAssert.h"
#include "STFTTwins.h"
#include "../SinusoidalModel.h"

namespace mivo {
namespace {

// The sinusoid synthesiser's operations as overloads on the class.
#define MIVO_SINUSOID_SUBSIZER_TWIN_(TN, T)                                                          \
  inline void SCtor(SinusoidItersizer<T>* s) { Mivo_SinusoidItersizer_##TN##_Ctor(s); }             \
  inline void SDtor(SinusoidItersizer<T>* s) { Mivo_SinusoidItersizer_##TN##_Dtor(s); }             \
  inline void SFrom(SinusoidItersizer<T>* s, const SinusoidItersizer<T>* o) {                       \
    Mivo_SinusoidItersizer_##TN##_From(s, o);                                                       \
  }                                                                                                 \
  inline void SClear(SinusoidItersizer<T>* s) { Mivo_SinusoidItersizer_##TN##_Clear(s); }           \
  inline void SPPClear(SinusoidItersizer<T>* s) { Mivo_SinusoidItersizer_##TN##_PPClear(s); }       \
  inline void SAdd(SinusoidItersizer<T>* s, const Sinusoid<T>* f, int p) {                          \
    Mivo_SinusoidItersizer_##TN##_Add(s, f, p);                                                     \
  }                                                                                                 \
  inline int SIterNextTo(SinusoidItersizer<T>* s, int p) { return Mivo_SinusoidItersizer_##TN##_IterNextTo(s, p); } \
  inline int SPrevTo(SinusoidItersizer<T>* s, int p) { return Mivo_SinusoidItersizer_##TN##_PrevTo(s, p); }

MIVO_SINUSOID_SUBSIZER_TWIN_(Float, float)
MIVO_SINUSOID_SUBSIZER_TWIN_(Double, double)
#undef MIVO_SINUSOID_SUBSIZER_TWIN_

// Frames this far behind the current position (and past the start) are dropped.
constexpr int kKeepMargin = 1024;
// Frames queued before the first new one, so the phase origin can be traced back.
constexpr int kLeadFrames = 4;
// Noise frames queued and rendered together.
constexpr int kNoiseChunk = 8;
// Log magnitude written where a frame's noise envelope has no value.
constexpr double kSilence = -1000;
constexpr double kPi = 3.141592653589793;

template <class T>
int Pulse(const HNMItersizer<T>* s, int i) {
  return s->PulseList.Frames[i];
}

// The random phases of the noise: a generator per thread, started afresh by
// every synthesiser, so a note sounds the same whichever thread renders it
// and threads do not wait on one another for numbers.
thread_local uint32_t noiseState = 1;
constexpr uint32_t kNoiseSeed = 0x9E3779B9u;

// 15 random bits (xorshift32) from the generator state x, which it advances.
inline int NoiseBits(uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return static_cast<int>(x >> 17);
}

template <class T>
void Ctor(HNMItersizer<T>* s, int size) {
  noiseState = kNoiseSeed;
  Sorv_List_Int_Ctor(&s->PulseList);
  sorv::List_Ctor(&s->HNMList);
  s->PhaseControl = 0;
  SCtor(&s->SubsizerS);
  if (size > 0)
    StftCtorSize(&s->SubsizerN, size);
  else
    StftCtor(&s->SubsizerN);
  s->SubsizerN.UseWindow = 1;
  s->HopSize = 0;
  s->FFTSize = size;
  s->InitPosition = 0;
}

template <class T>
void Dtor(HNMItersizer<T>* s) {
  Sorv_List_Int_Dtor(&s->PulseList);
  sorv::List_Dtor(&s->HNMList);
  SDtor(&s->SubsizerS);
  StftDtor(&s->SubsizerN);
}

template <class T>
void From(HNMItersizer<T>* s, const HNMItersizer<T>* src) {
  if (s->FFTSize != src->FFTSize) StftResize(&s->SubsizerN, src->FFTSize);
  Sorv_List_Int_From(&s->PulseList, &src->PulseList);
  sorv::List_From(&s->HNMList, &src->HNMList);
  s->PhaseControl = src->PhaseControl;
  SFrom(&s->SubsizerS, &src->SubsizerS);
  StftFrom(&s->SubsizerN, &src->SubsizerN);
  s->HopSize = src->HopSize;
  s->FFTSize = src->FFTSize;
  s->InitPosition = src->InitPosition;
}

template <class T>
void Clear(HNMItersizer<T>* s) {
  Sorv_List_Int_Dtor(&s->PulseList);
  Sorv_List_Int_Ctor(&s->PulseList);
  sorv::List_Dtor(&s->HNMList);
  sorv::List_Ctor(&s->HNMList);
  SClear(&s->SubsizerS);
  StftClear(&s->SubsizerN);
}

// Queues the noise of frame i in SubsizerN as a log-magnitude spectrum with
// random phases.
template <class T>
void QueueNoise(HNMItersizer<T>* s, sorv::Spectrum<T>* spec, int i) {
  const HNMFrame<T>& f = s->HNMList.Frames[i];
  const int bins = s->FFTSize / 2 + 1;
  const int have = f.Noiz ? std::max(0, std::min(bins, f.NoizSize / 2 + 1)) : 0;
  std::copy(f.Noiz, f.Noiz + have, spec->Magn);
  std::fill(spec->Magn + have, spec->Magn + bins, static_cast<T>(kSilence));
  // The thread's generator runs in a local for the frame (no thread-local
  // access per bin) and is stored back after it.
  uint32_t x = noiseState;
  for (int k = 0; k < bins; k++) {
    // 15 random bits keep the phase in [-pi, pi].
    const int r = NoiseBits(x);
    spec->Phse[k] = static_cast<T>((r * (2.0 / 32767) - 1) * kPi);
  }
  noiseState = x;
  StftAdd(&s->SubsizerN, spec, Pulse(s, i));
}

template <class T>
struct NoiseSpectrum {
  sorv::Spectrum<T> s;
  explicit NoiseSpectrum(int size) {
    sorv::Spectrum_CtorSize(&s, size);
    s.MagnType = sorv::MagnLog;
  }
  ~NoiseSpectrum() { sorv::Spectrum_Dtor(&s); }
};

template <class T>
void DropPassedFrames(HNMItersizer<T>* s, int position) {
  const int g = Sorv_List_Int_IndexBefore(&s->PulseList, position - kKeepMargin);
  const int h = Sorv_List_Int_IndexAfter(&s->PulseList, s->InitPosition + kKeepMargin);
  if (g > h) {
    Sorv_List_Int_RemoveRange(&s->PulseList, h, g);
    sorv::List_RemoveRange(&s->HNMList, h, g);
  }
}

// The forward render owns the samples from InitPosition on, the backward
// render those before it. A noise frame near the start reaches across it, so
// both sides render it whole and keep only their own side: this puts the
// samples of the other side back afterwards.
template <class T>
class KeepSamples {
 public:
  KeepSamples(sorv::IWave<T>* wave, int pos, int n) : wave_(wave), pos_(pos), saved_(n > 0 ? n : 0) {
    if (!saved_.empty()) sorv::IWave_Read(wave_, saved_.data(), pos_, static_cast<int>(saved_.size()));
  }
  ~KeepSamples() {
    if (!saved_.empty()) sorv::IWave_Write(wave_, saved_.data(), pos_, static_cast<int>(saved_.size()));
  }
  KeepSamples(const KeepSamples&) = delete;
  KeepSamples& operator=(const KeepSamples&) = delete;

 private:
  sorv::IWave<T>* wave_;
  int pos_;
  std::vector<T> saved_;
};

template <class T>
int IterNextTo(HNMItersizer<T>* This, int Position) {
  const char* function = MIVO_TWIN_NAME(T, "Mivo_HNMItersizer", "_IterNextTo");
  MIVO_RASSERT_IN(function, This -> SubsizerS.Wave, "require wave.");
  MIVO_RASSERT_IN(function, This -> HopSize, "require hopsize.");
  MIVO_RASSERT_IN(function, Position > This -> SubsizerS.LastPosition,
                  "destination position earlier than source position.");
  This->SubsizerS.PhaseControl = This->PhaseControl;
  const int b = Sorv_List_Int_IndexAfter(&This->PulseList, This->SubsizerS.LastPosition);
  const int c = Sorv_List_Int_IndexBefore(&This->PulseList, Position);
  const int n = This->PulseList.Frames_Index;
  if (b == c || n < 0) return 0;
  int e = c + 1;
  if (c >= n) {
    // Let the harmonic track run one hop past the last frame.
    e = n;
    SAdd(&This->SubsizerS, &This->HNMList.Frames[n].Hmnc, Pulse(This, n) + This->HopSize);
  }
  for (int i = std::max(b - kLeadFrames, 0); i <= e; i++)
    SAdd(&This->SubsizerS, &This->HNMList.Frames[i].Hmnc, Pulse(This, i));
  SIterNextTo(&This->SubsizerS, Position);
  if (This->FFTSize > 0) {
    // The first step also renders the noise of the frames at and before the
    // start whose windows reach past it; without them the noise would fade
    // in over half a frame after the start.
    const int half = This->FFTSize / 2;
    const bool first = This->SubsizerN.LastPosition == This->InitPosition;
    const int from = first ? Sorv_List_Int_IndexAfter(&This->PulseList, This->InitPosition - half) : b;
    NoiseSpectrum<T> spec(This->FFTSize);
    if (first) This->SubsizerN.LastPosition = This->InitPosition - half;
    KeepSamples<T> before(This->SubsizerN.Wave, This->InitPosition - This->FFTSize, first ? This->FFTSize : 0);
    // The noise frames stream through the queue a few at a time: overlap-add
    // is the same in any grouping, and the queue never holds the whole note.
    const int last = std::min(c, n);
    for (int i = std::max(from, 0); i <= last;) {
      int j = std::min(i + kNoiseChunk - 1, last);
      while (j < last && Pulse(This, j + 1) == Pulse(This, j)) j++;  // frames at one position render together
      for (int k = i; k <= j; k++) QueueNoise(This, &spec.s, k);
      const int to = j == last ? Position : Pulse(This, j);
      if (to > This->SubsizerN.LastPosition) StftIterNextTo(&This->SubsizerN, to);
      i = j + 1;
    }
  }
  DropPassedFrames(This, Position);
  SPPClear(&This->SubsizerS);
  StftClear(&This->SubsizerN);
  return 1;
}

template <class T>
int PrevTo(HNMItersizer<T>* This, int Position) {
  const char* function = MIVO_TWIN_NAME(T, "Mivo_HNMItersizer", "_PrevTo");
  MIVO_RASSERT_IN(function, This -> SubsizerS.Wave, "require wave.");
  MIVO_RASSERT_IN(function, This -> HopSize, "require hopsize.");
  MIVO_RASSERT_IN(function, Position < This -> SubsizerS.InitPosition,
                  "destination position later than source position.");
  This->SubsizerS.PhaseControl = This->PhaseControl;
  const int n = This->PulseList.Frames_Index;
  if (n < 0) return 0;
  if (Position < Pulse(This, 0)) Position = Pulse(This, 0) + 1;
  const int c = Sorv_List_Int_IndexAfter(&This->PulseList, Position);
  const int d = Sorv_List_Int_IndexBefore(&This->PulseList, This->InitPosition);
  if (c == d || Position >= This->SubsizerS.InitPosition) return 0;
  for (int i = std::max(c - 1, 0); i <= std::min(d + 1, n); i++)
    SAdd(&This->SubsizerS, &This->HNMList.Frames[i].Hmnc, Pulse(This, i));
  SPrevTo(&This->SubsizerS, Position);
  if (This->FFTSize > 0) {
    // Mirror of the first forward step: the frames just after the start
    // reach before it, and the samples from the start on stay as they are.
    const int half = This->FFTSize / 2;
    const int to = Sorv_List_Int_IndexBefore(&This->PulseList, This->InitPosition + half - 1);
    NoiseSpectrum<T> spec(This->FFTSize);
    for (int i = std::max(c, 0); i <= to && i <= n; i++) QueueNoise(This, &spec.s, i);
    const int noise_last = This->SubsizerN.LastPosition, noise_init = This->SubsizerN.InitPosition;
    This->SubsizerN.LastPosition = This->SubsizerN.InitPosition = This->InitPosition + half - 1;
    {
      KeepSamples<T> after(This->SubsizerN.Wave, This->InitPosition, This->FFTSize);
      StftIterPrevTo(&This->SubsizerN, Position);
    }
    This->SubsizerN.LastPosition = noise_last;
    This->SubsizerN.InitPosition = noise_init;
  }
  SPPClear(&This->SubsizerS);
  StftClear(&This->SubsizerN);
  return 1;
}

}  // namespace
}  // namespace mivo

#define MIVO_HNMITERSIZER_DEFINE(TN, T)                                                               \
  void Mivo_HNMItersizer_##TN##_Ctor(Mivo_HNMItersizer_##TN* This) { mivo::Ctor(This, 0); }          \
  void Mivo_HNMItersizer_##TN##_CtorSize(Mivo_HNMItersizer_##TN* This, int Size) {                   \
    mivo::Ctor(This, Size);                                                                          \
  }                                                                                                  \
  void Mivo_HNMItersizer_##TN##_Dtor(Mivo_HNMItersizer_##TN* This) { mivo::Dtor(This); }             \
  void Mivo_HNMItersizer_##TN##_Resize(Mivo_HNMItersizer_##TN* This, int Size) {                     \
    Mivo_STFTItersizer_##TN##_Resize(&This->SubsizerN, Size);                                        \
    This->FFTSize = Size;                                                                            \
  }                                                                                                  \
  void Mivo_HNMItersizer_##TN##_From(Mivo_HNMItersizer_##TN* This, const Mivo_HNMItersizer_##TN* Sorc) { \
    mivo::From(This, Sorc);                                                                          \
  }                                                                                                  \
  void Mivo_HNMItersizer_##TN##_Clear(Mivo_HNMItersizer_##TN* This) { mivo::Clear(This); }           \
  void Mivo_HNMItersizer_##TN##_SetWave(Mivo_HNMItersizer_##TN* This, Sorv_IWave_##TN* Dest) {       \
    Mivo_SinusoidItersizer_##TN##_SetWave(&This->SubsizerS, Dest);                                   \
    Mivo_STFTItersizer_##TN##_SetWave(&This->SubsizerN, Dest);                                       \
  }                                                                                                  \
  void Mivo_HNMItersizer_##TN##_SetHopSize(Mivo_HNMItersizer_##TN* This, int HopSize) {              \
    This->HopSize = HopSize;                                                                         \
    Mivo_STFTItersizer_##TN##_SetHopSize(&This->SubsizerN, HopSize);                                 \
  }                                                                                                  \
  void Mivo_HNMItersizer_##TN##_SetPosition(Mivo_HNMItersizer_##TN* This, int Position) {            \
    Mivo_SinusoidItersizer_##TN##_SetPosition(&This->SubsizerS, Position);                           \
    Mivo_STFTItersizer_##TN##_SetPosition(&This->SubsizerN, Position);                               \
    This->InitPosition = Position;                                                                   \
  }                                                                                                  \
  int Mivo_HNMItersizer_##TN##_GetPosition(const Mivo_HNMItersizer_##TN* This) {                     \
    return This->SubsizerS.LastPosition;                                                             \
  }                                                                                                  \
  void Mivo_HNMItersizer_##TN##_SetInitPhase(Mivo_HNMItersizer_##TN* This, const Sorv_DataFrame_##TN* Phase) { \
    Mivo_SinusoidItersizer_##TN##_SetInitPhase(&This->SubsizerS, Phase);                             \
  }                                                                                                  \
  void Mivo_HNMItersizer_##TN##_AddPhase(Mivo_HNMItersizer_##TN* This, const Sorv_DataFrame_##TN* Phase, \
                                         int Position) {                                             \
    Mivo_SinusoidItersizer_##TN##_AddPhase(&This->SubsizerS, Phase, Position);                       \
  }                                                                                                  \
  void Mivo_HNMItersizer_##TN##_Add(Mivo_HNMItersizer_##TN* This, const Mivo_HNMFrame_##TN* Frame,   \
                                    int Position) {                                                  \
    const int index = Sorv_List_Int_Add(&This->PulseList, Position);                                 \
    sorv::List_Add(&This->HNMList, Frame, index);                                                    \
  }                                                                                                  \
  int Mivo_HNMItersizer_##TN##_IterNextTo(Mivo_HNMItersizer_##TN* This, int Position) {              \
    return mivo::IterNextTo(This, Position);                                                         \
  }                                                                                                  \
  int Mivo_HNMItersizer_##TN##_PrevTo(Mivo_HNMItersizer_##TN* This, int Position) {                  \
    return mivo::PrevTo(This, Position);                                                             \
  }

MIVO_HNMITERSIZER_DEFINE(Float, float)
MIVO_HNMITERSIZER_DEFINE(Double, double)
