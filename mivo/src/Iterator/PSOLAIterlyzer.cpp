#include "mivo/Iterator/PSOLAIterlyzer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "kesh/Compiler.h"
#include "kesh/Window.h"
#include "mivo/SpecFilter.h"
#include "sorv/Routines.h"

#define MIVO_SOURCE_UNIT "Mivo/src/Iterator/_PSOLAIterlyzer"
#include "CurveTwins.h"
#include "F0Common.h"
#include "Iterator/STFTTwins.h"
#include "RAssert.h"

namespace mivo {
namespace {

// The exported routines of each twin that the walk calls.
template <class T> struct PSOLACalls;
#define MIVO_PSOLA_CALLS(Name, TT)                                                                     \
  template <> struct PSOLACalls<TT> {                                                                  \
    static constexpr const char* kPreAnalysisTo = "Mivo_PSOLAIterlyzer_" #Name "_PreAnalysisTo";       \
    static constexpr const char* kIterNextTo = "Mivo_PSOLAIterlyzer_" #Name "_IterNextTo";             \
    static constexpr const char* kPrevTo = "Mivo_PSOLAIterlyzer_" #Name "_PrevTo";                     \
    static constexpr const char* kSetPosition = "Mivo_PSOLAIterlyzer_" #Name "_SetPosition";           \
    static void LowPass(Sorv_List_Spectrum_##Name* l, TT f) { Mivo_LSpecLowPass_##Name(l, f); }       \
  };
MIVO_PSOLA_CALLS(Float, float)
MIVO_PSOLA_CALLS(Double, double)
#undef MIVO_PSOLA_CALLS

// The reference F0 at sample position x.
template <class T>
T F0At(kesh::PMatch<T, T>* curve, std::type_identity_t<T> x) {
  return detail::CurveLookup(curve, x).Y;
}

// Lends the analysis window to the wave for the life of the object and gives
// the wave back its own window afterwards.
template <class T>
class LentWindow {
 public:
  LentWindow(sorv::Wave<T>* wave, T* window) : wave_(wave), own_(wave->Window), ownSize_(wave->WinSize) {
    sorv::Wave_SetWindow(wave_, window, kPSOLAFrameSize);
  }
  ~LentWindow() { sorv::Wave_SetWindow(wave_, own_, ownSize_); }
  LentWindow(const LentWindow&) = delete;
  LentWindow& operator=(const LentWindow&) = delete;

 private:
  sorv::Wave<T>* wave_;
  T* own_;
  int ownSize_;
};

// The period in whole samples of F0 f at rate R, (int)(R / f). A curve value
// that is not a positive finite frequency, or one above the rate, would make
// the conversion undefined or the period empty; it is held to 1 .. R samples.
template <class T>
int PeriodOf(int rate, T f) {
  const int longest = std::max(rate, 1);
  const double period = static_cast<double>(rate) / static_cast<double>(f);
  if (!(period >= 1)) return f > 0 ? 1 : longest;  // above the rate; or 0, negative, NaN
  if (period > longest) return longest;
  return static_cast<int>(period);
}

template <class T>
PSOLASignal<T> WaveSignal(const sorv::Wave<T>* w) {
  return PSOLASignal<T>{w->Data, 0, w->Size};
}

template <class T>
PSOLASignal<T> StreamSignal(const sorv::InfWave<T>* w) {
  return PSOLASignal<T>{w->Data, w->StartPos, w->Size};
}

// Largest and smallest of s over [a, b), samples outside s counting as 0.
template <class T>
void MaxMin(PSOLASignal<T> s, int a, int b, T* mx, T* mn) {
  const long long lo = std::max<long long>(a, s.Start);
  const long long hi = std::min<long long>(b, static_cast<long long>(s.Start) + s.Size);
  *mx = -INFINITY;
  *mn = INFINITY;
  if (lo < hi) {
    *mx = sorv::Routines<T>::VMaxElmt(s.Data, static_cast<int>(lo - s.Start), static_cast<int>(hi - s.Start));
    *mn = sorv::Routines<T>::VMinElmt(s.Data, static_cast<int>(lo - s.Start), static_cast<int>(hi - s.Start));
  }
  if (a < b && (a < lo || b > hi)) {  // part of the block lies outside: those samples are 0
    *mx = std::max(*mx, T(0));
    *mn = std::min(*mn, T(0));
  }
}

// sum of x[k] y[k] over k < m in four interleaved double sums (sum j takes
// k = j mod 4), added pairwise at the end; the lanes of one vector hold the
// four sums.
typedef kesh::Quad<float> CorrFloats;
typedef kesh::Quad<double> CorrDoubles;
// *v := the four floats from p, widened to doubles. Built lane by lane,
// which compiles to one widening load where the vector conversion takes
// two halves.
KESH_INLINE_IN_CLONES inline void Widen(CorrDoubles* v, const float* p) {
  CorrFloats a;
  std::memcpy(&a, p, sizeof a);
  *v = CorrDoubles{a[0], a[1], a[2], a[3]};
}
// out[c] := the sum above for x and y + c, c < C: the C sums share the
// loads of x. Each sum is formed exactly as for C = 1.
template <int C>
KESH_INLINE_IN_CLONES inline void CorrelateShifts(const float* x, const float* y, long long m, double* out) {
  CorrDoubles acc[C];
#pragma GCC unroll 8
  for (int c = 0; c < C; c++) acc[c] = CorrDoubles{0, 0, 0, 0};
  CorrDoubles x0, x1, y0, y1;
  long long k = 0;
  // Two blocks per turn, added one after the other as in the single step.
  for (; k + 8 <= m; k += 8) {
    Widen(&x0, x + k);
    Widen(&x1, x + k + 4);
#pragma GCC unroll 8
    for (int c = 0; c < C; c++) {
      Widen(&y0, y + c + k);
      Widen(&y1, y + c + k + 4);
      acc[c] += x0 * y0;
      acc[c] += x1 * y1;
    }
  }
  for (; k + 4 <= m; k += 4) {
    Widen(&x0, x + k);
#pragma GCC unroll 8
    for (int c = 0; c < C; c++) {
      Widen(&y0, y + c + k);
      acc[c] += x0 * y0;
    }
  }
#pragma GCC unroll 8
  for (int c = 0; c < C; c++) {
    double acc0 = acc[c][0];
    for (long long j = k; j < m; j++) acc0 += static_cast<double>(x[j]) * y[c + j];
    out[c] = (acc0 + acc[c][1]) + (acc[c][2] + acc[c][3]);
  }
}
KESH_VECTOR_CLONES double CorrelateFloats(const float* x, const float* y, long long m) {
  double r;
  CorrelateShifts<1>(x, y, m, &r);
  return r;
}
constexpr int kCorrelateShifts = 4;
KESH_VECTOR_CLONES void CorrelateFloatsShifted(const float* x, const float* y, long long m, double* out) {
  CorrelateShifts<kCorrelateShifts>(x, y, m, out);
}

// The terms [k0, k1) of a correlation of the n samples from p with the n
// samples from q where both samples lie inside s (empty: k0 >= k1).
template <class T>
void CorrelationTerms(PSOLASignal<T> s, int p, int q, int n, long long* k0, long long* k1) {
  const long long end = static_cast<long long>(s.Start) + s.Size;
  *k0 = std::max({0LL, static_cast<long long>(s.Start) - p, static_cast<long long>(s.Start) - q});
  *k1 = std::min({static_cast<long long>(n), end - p, end - q});
}

// Unnormalised correlation of the n samples from p with the n samples from q.
template <class T>
double Correlate(PSOLASignal<T> s, int p, int q, int n) {
  // Only the terms where both samples lie inside s contribute.
  long long k0, k1;
  CorrelationTerms(s, p, q, n, &k0, &k1);
  if (k0 >= k1) return 0;
  const T* x = s.Data + (p + k0 - s.Start);
  const T* y = s.Data + (q + k0 - s.Start);
  const long long m = k1 - k0;
  if constexpr (std::is_same_v<T, float>) return CorrelateFloats(x, y, m);
  double acc0 = 0, acc1 = 0, acc2 = 0, acc3 = 0;
  long long k = 0;
  for (; k + 4 <= m; k += 4) {
    acc0 += static_cast<double>(x[k]) * y[k];
    acc1 += static_cast<double>(x[k + 1]) * y[k + 1];
    acc2 += static_cast<double>(x[k + 2]) * y[k + 2];
    acc3 += static_cast<double>(x[k + 3]) * y[k + 3];
  }
  for (; k < m; k++) acc0 += static_cast<double>(x[k]) * y[k];
  return (acc0 + acc1) + (acc2 + acc3);
}

// Correlate(s, p, q + c, n) into out[c] for the kCorrelateShifts shifts c, in
// one pass, when all of them take the same terms (then true; else false and
// nothing is computed). Floats only.
bool CorrelateShifted(PSOLASignal<float> s, int p, int q, int n, double* out) {
  long long k0, k1, l0, l1;
  CorrelationTerms(s, p, q, n, &k0, &k1);
  CorrelationTerms(s, p, q + kCorrelateShifts - 1, n, &l0, &l1);
  // The bounds move monotonically with q: equal at both ends, equal throughout.
  if (k0 != l0 || k1 != l1 || k0 >= k1) return false;
  CorrelateFloatsShifted(s.Data + (p + k0 - s.Start), s.Data + (q + k0 - s.Start), k1 - k0, out);
  return true;
}

// ---- the walk ---------------------------------------------------------

template <class T>
void Ctor(PSOLAIterlyzer<T>* This) {
  Sorv_List_Int_Ctor(&This->PulseList);
  This->Wave = nullptr;
  This->Window = static_cast<T*>(std::malloc(sizeof(T) * kPSOLAFrameSize));
  sorv::Routines<T>::GenHanning(This->Window, kPSOLAFrameSize);
  sorv::InfWave_CtorSize(&This->SubWave, kPSOLASubWaveSize);
  sorv::InfWave_SetWindow(&This->SubWave, This->Window, kPSOLAFrameSize);
  StftCtorSize(&This->SubIterlyzer, kPSOLAFrameSize);
  StftSetHopSize(&This->SubIterlyzer, kPSOLAHopSize);
  StftCtorSize(&This->SubItersizer, kPSOLAFrameSize);
  StftSetHopSize(&This->SubItersizer, kPSOLAHopSize);
  StftSetWave(&This->SubItersizer, &This->SubWave);
  This->LastPosition = 0;
  This->InitPosition = 0;
  This->Bound = 0;
  This->RefF0 = nullptr;
  This->Cutoff = 0;
  This->PeakSign = 0;
}

template <class T>
void Dtor(PSOLAIterlyzer<T>* This) {
  Sorv_List_Int_Dtor(&This->PulseList);
  sorv::InfWave_Dtor(&This->SubWave);
  StftDtor(&This->SubIterlyzer);
  StftDtor(&This->SubItersizer);
  std::free(This->Window);
  This->Window = nullptr;
}

template <class T>
void From(PSOLAIterlyzer<T>* This, const PSOLAIterlyzer<T>* Sorc) {
  if (This == Sorc) return;
  Sorv_List_Int_From(&This->PulseList, &Sorc->PulseList);
  std::memcpy(This->Window, Sorc->Window, sizeof(T) * kPSOLAFrameSize);
  sorv::InfWave_From(&This->SubWave, &Sorc->SubWave);
  This->SubWave.SampleRate = Sorc->SubWave.SampleRate;
  StftFrom(&This->SubIterlyzer, &Sorc->SubIterlyzer);
  StftFrom(&This->SubItersizer, &Sorc->SubItersizer);
  This->SubItersizer.Wave = &This->SubWave;  // the copy writes into its own buffer
  This->LastPosition = Sorc->LastPosition;
  This->InitPosition = Sorc->InitPosition;
  This->PeakSign = Sorc->PeakSign;
  This->Wave = Sorc->Wave;
  This->Cutoff = Sorc->Cutoff;
  This->RefF0 = Sorc->RefF0;
}

template <class T>
void SetWave(PSOLAIterlyzer<T>* This, sorv::Wave<T>* wave) {
  This->Wave = wave;
  if (wave) This->SubWave.SampleRate = wave->SampleRate;
  StftSetWave(&This->SubIterlyzer, wave);
}

template <class T>
void SetPosition(PSOLAIterlyzer<T>* This, int Position) {
  using C = PSOLACalls<T>;
  MIVO_RASSERT_IN(C::kSetPosition, This -> Wave, "improper call sequence(Wave not set yet).");
  This->LastPosition = This->InitPosition = Position;
  // A new run starts from an empty low-pass chain: samples and frames of an
  // earlier run would otherwise be summed into the new signal.
  const int subStart = Position - kPSOLAChunk;
  sorv::InfWave_Relocate(&This->SubWave, subStart);
  sorv::Routines<T>::VSet(This->SubWave.Data, T(0), This->SubWave.Size);
  StftClear(&This->SubIterlyzer);
  StftClear(&This->SubItersizer);
  StftSetPosition(&This->SubIterlyzer, subStart);
  StftSetPosition(&This->SubItersizer, subStart);
}

// Extends the low-passed signal in SubWave up to q.
//
// The analyser takes the frames below q, the synthesiser renders those in
// (its position, destination]. Rendering up to q itself would leave it at q
// while a frame lying exactly on q is only analysed by the next extension,
// and then never rendered (the pre-analysis extends to a point on the frame
// grid, so this would leave a hole 2048 samples after the start). Rendering
// up to q - 1 covers the same frames and loses none.
template <class T>
void Extend(PSOLAIterlyzer<T>* This, int q) {
  using C = PSOLACalls<T>;
  LentWindow<T> lent(This->Wave, This->Window);
  if (StftGetPosition(&This->SubIterlyzer) < q) StftIterNextTo(&This->SubIterlyzer, q);
  C::LowPass(&This->SubIterlyzer.SpecList, This->Cutoff);
  if (StftGetPosition(&This->SubItersizer) < q - 1) {
    StftExtractFrom(&This->SubItersizer, &This->SubIterlyzer);
    StftIterNextTo(&This->SubItersizer, q - 1);
  }
}

template <class T>
T CutoffOf(T f) {
  return static_cast<T>(kPSOLACutoffRatio * f);
}

template <class T>
int PreAnalysisTo(PSOLAIterlyzer<T>* This, int Position) {
  using C = PSOLACalls<T>;
  MIVO_RASSERT_IN(C::kPreAnalysisTo, This -> Wave, "require wave.");
  MIVO_RASSERT_IN(C::kPreAnalysisTo, This -> RefF0, "require pitch curve.");
  const int rate = This->Wave->SampleRate;
  const int p0 = This->InitPosition;
  const T f = F0At(This->RefF0, static_cast<T>(p0));
  This->Cutoff = CutoffOf(f);
  const int period = PeriodOf(rate, f);
  const int span = detail::TruncToInt(1.5 * period);

  // Polarity vote: blocks whose largest sample exceeds their smallest vote
  // for maxima, flat blocks for minima.
  const PSOLASignal<T> x = WaveSignal(This->Wave);
  int sum = 0;
  for (long long q = p0; q < Position; q += kPSOLAFrameSize) {
    T mx, mn;
    MaxMin(x, static_cast<int>(q), static_cast<int>(q + span), &mx, &mn);
    sum += mx > mn ? 1 : -1;
  }
  This->PeakSign = sum < 0 ? -1 : 1;

  Extend(This, p0 + 2 * kPSOLAChunk);
  const int p1 = PSOLAExtreme(x, p0 - period, p0 + period, This->PeakSign);
  const int p2 = PSOLAExtreme(StreamSignal(&This->SubWave), p1 - period / 2, p1 + period / 2, This->PeakSign);
  This->InitPosition = This->LastPosition = p2;
  return 1;
}

// Marks pulses forwards while the last one lies before q - 512.
template <class T>
void ChunkStep(PSOLAIterlyzer<T>* This, int q) {
  Extend(This, q);
  const PSOLASignal<T> y = StreamSignal(&This->SubWave);
  const int rate = This->Wave->SampleRate;
  while (This->LastPosition < static_cast<long long>(q) - kPSOLAFrameSize) {
    const int a = This->LastPosition;
    const T f = F0At(This->RefF0, static_cast<T>(a));
    This->Cutoff = CutoffOf(f);
    const int period = PeriodOf(rate, f);
    const int i = PSOLAPredict(y, a, period, 1);
    int pulse = PSOLAExtreme(y, i - kPSOLASnap, i + kPSOLASnap, This->PeakSign);
    if (pulse <= a) pulse = a + 1;  // the walk must move on, even for a period of a few samples
    This->LastPosition = pulse;
    Sorv_List_Int_Add(&This->PulseList, pulse);
  }
}

template <class T>
int IterNextTo(PSOLAIterlyzer<T>* This, int Position) {
  using C = PSOLACalls<T>;
  MIVO_RASSERT_IN(C::kIterNextTo, This -> Wave, "require wave.");
  MIVO_RASSERT_IN(C::kIterNextTo, This -> RefF0, "require pitch curve.");
  MIVO_RASSERT_IN(C::kIterNextTo, Position > This -> LastPosition,
                  "destination position earlier than last position.");
  MIVO_RASSERT_IN(C::kIterNextTo, This -> PeakSign, "require pre-analysis.");
  while (This->LastPosition < static_cast<long long>(Position) - kPSOLAChunk) {
    ChunkStep(This, This->LastPosition + kPSOLAChunk);
    // Keep only the recent low-passed signal.
    sorv::InfWave_Submit(&This->SubWave, This->LastPosition - kPSOLAKeepBehind);
    sorv::InfWave_Throw(&This->SubWave);
  }
  ChunkStep(This, Position);
  return 1;
}

template <class T>
int PrevTo(PSOLAIterlyzer<T>* This, int Position) {
  using C = PSOLACalls<T>;
  MIVO_RASSERT_IN(C::kPrevTo, This -> Wave, "require wave.");
  MIVO_RASSERT_IN(C::kPrevTo, This -> RefF0, "require pitch curve.");
  MIVO_RASSERT_IN(C::kPrevTo, Position < This -> InitPosition,
                  "destination position later than initial position.");
  MIVO_RASSERT_IN(C::kPrevTo, This -> PeakSign, "require pre-analysis.");
  const int rate = This->Wave->SampleRate;
  const int init = This->InitPosition;
  const int top = init + kPSOLAChunk;

  // The private low-passed signal z covers [Position - 3072, init + 2048).
  sorv::InfWave<T> z;
  sorv::InfWave_CtorSize(&z, static_cast<int>(static_cast<long long>(init) - Position + 5 * kPSOLAChunk));
  sorv::InfWave_Relocate(&z, Position - 3 * kPSOLAChunk);
  sorv::InfWave_SetWindow(&z, This->Window, kPSOLAFrameSize);
  z.SampleRate = rate;
  STFTItersizer<T> synth;
  StftCtorSize(&synth, kPSOLAFrameSize);
  StftSetHopSize(&synth, kPSOLAHopSize);
  StftSetWave(&synth, &z);
  StftSetPosition(&synth, top);

  {
    LentWindow<T> lent(This->Wave, This->Window);
    const int remembered = StftGetPosition(&This->SubIterlyzer);
    StftSetPosition(&This->SubIterlyzer, top);

    T f = F0At(This->RefF0, static_cast<T>(init));
    T cutoff = static_cast<T>(detail::TruncToInt(kPSOLACutoffRatio * f));  // whole hertz here
    int period = PeriodOf(rate, f);

    // Low-passed signal from init - 2048 (or the given target) up to the top.
    auto extendDown = [&](int target) {
      if (target < StftGetPosition(&This->SubIterlyzer)) StftIterPrevTo(&This->SubIterlyzer, target);
      C::LowPass(&This->SubIterlyzer.SpecList, cutoff);
      StftExtractFrom(&synth, &This->SubIterlyzer);
      if (target < StftGetPosition(&synth)) StftIterPrevTo(&synth, target);
    };
    extendDown(init);

    const PSOLASignal<T> zs = StreamSignal(&z);
    int w = init;
    while (w > Position) {
      Sorv_List_Int_Add(&This->PulseList, w);
      if (w < This->Bound) {
        w -= period;  // below the bound: no analysis, the last period
        continue;
      }
      extendDown(w - 2 * kPSOLAChunk);
      f = F0At(This->RefF0, static_cast<T>(w));
      period = PeriodOf(rate, f);
      cutoff = static_cast<T>(detail::TruncToInt(kPSOLACutoffRatio * f));
      const int i = PSOLAPredict(zs, w, period, -1);
      int pulse = PSOLAExtreme(zs, i - kPSOLASnap, i + kPSOLASnap, This->PeakSign);
      if (pulse >= w) pulse = w - 1;  // the walk must move on
      w = pulse;
    }

    // The shared analyser is left without frames at its old position. Its
    // remaining frames could only ever be rendered into z, which goes away.
    StftClear(&This->SubIterlyzer);
    StftSetPosition(&This->SubIterlyzer, remembered);
  }
  StftDtor(&synth);
  sorv::InfWave_Dtor(&z);
  return 1;
}

}  // namespace

PSOLACandidates PSOLACandidateRange(int a, int period, int direction) {
  const double centre = static_cast<double>(a) + static_cast<double>(direction) * period;
  const double reach = kPSOLASearchRatio * period;
  return PSOLACandidates{detail::TruncToInt(centre - reach), detail::TruncToInt(centre + reach)};
}

template <class T>
int PSOLAExtreme(PSOLASignal<T> s, int a, int b, int peakSign) {
  if (a >= b) return a;
  const long long end = static_cast<long long>(s.Start) + s.Size;
  auto at = [&](long long i) { return (i >= s.Start && i < end) ? s.Data[i - s.Start] : T(0); };
  int best = a;
  T bestValue = at(a);
  for (int i = a + 1; i < b; i++) {
    const T v = at(i);
    if (peakSign > 0 ? v > bestValue : v < bestValue) {
      best = i;
      bestValue = v;
    }
  }
  return best;
}

template <class T>
int PSOLAPredict(PSOLASignal<T> s, int a, int period, int direction) {
  const PSOLACandidates range = PSOLACandidateRange(a, period, direction);
  int best = range.First;
  double bestValue = -999;
  auto consider = [&](int i, double c) {
    if (c > bestValue) {
      bestValue = c;
      best = i;
    }
  };
  for (int i = range.First; i < range.End; i++) {
    if constexpr (std::is_same_v<T, float>) {
      double c[kCorrelateShifts];
      if (range.End - i >= kCorrelateShifts && CorrelateShifted(s, a - period, i - period, 2 * period, c)) {
        for (int j = 0; j < kCorrelateShifts; j++) consider(i + j, c[j]);
        i += kCorrelateShifts - 1;
        continue;
      }
    }
    consider(i, Correlate(s, a - period, i - period, 2 * period));
  }
  return best;
}

template int PSOLAExtreme<float>(PSOLASignal<float> s, int a, int b, int peakSign);
template int PSOLAExtreme<double>(PSOLASignal<double> s, int a, int b, int peakSign);
template int PSOLAPredict<float>(PSOLASignal<float> s, int a, int period, int direction);
template int PSOLAPredict<double>(PSOLASignal<double> s, int a, int period, int direction);

}  // namespace mivo

#define MIVO_PSOLAITERLYZER_DEFINE(Name, T)                                                        \
  void Mivo_PSOLAIterlyzer_##Name##_Ctor(Mivo_PSOLAIterlyzer_##Name* This) { mivo::Ctor(This); }    \
  void Mivo_PSOLAIterlyzer_##Name##_Dtor(Mivo_PSOLAIterlyzer_##Name* This) { mivo::Dtor(This); }    \
  void Mivo_PSOLAIterlyzer_##Name##_From(Mivo_PSOLAIterlyzer_##Name* This,                        \
                                         const Mivo_PSOLAIterlyzer_##Name* Sorc) {                \
    mivo::From(This, Sorc);                                                                        \
  }                                                                                                \
  void Mivo_PSOLAIterlyzer_##Name##_Clear(Mivo_PSOLAIterlyzer_##Name* This) {                     \
    Sorv_List_Int_Clear(&This->PulseList);                                                         \
  }                                                                                                \
  void Mivo_PSOLAIterlyzer_##Name##_SetWave(Mivo_PSOLAIterlyzer_##Name* This,                     \
                                            Sorv_Wave_##Name* Sorc) {                             \
    mivo::SetWave(This, Sorc);                                                                     \
  }                                                                                                \
  void Mivo_PSOLAIterlyzer_##Name##_SetPosition(Mivo_PSOLAIterlyzer_##Name* This, int Position) { \
    mivo::SetPosition(This, Position);                                                             \
  }                                                                                                \
  int Mivo_PSOLAIterlyzer_##Name##_GetPosition(const Mivo_PSOLAIterlyzer_##Name* This) {          \
    return This->LastPosition;                                                                     \
  }                                                                                                \
  void Mivo_PSOLAIterlyzer_##Name##_SetPitch(Mivo_PSOLAIterlyzer_##Name* This,                    \
                                             PMatch_##Name##_##Name* Sorc) {                       \
    This->RefF0 = Sorc;                                                                            \
  }                                                                                                \
  void Mivo_PSOLAIterlyzer_##Name##_SetBound(Mivo_PSOLAIterlyzer_##Name* This, T Bound) {         \
    This->Bound = mivo::detail::TruncToInt(Bound);                                                 \
  }                                                                                                \
  int Mivo_PSOLAIterlyzer_##Name##_PreAnalysisTo(Mivo_PSOLAIterlyzer_##Name* This, int Position) { \
    return mivo::PreAnalysisTo(This, Position);                                                    \
  }                                                                                                \
  int Mivo_PSOLAIterlyzer_##Name##_IterNextTo(Mivo_PSOLAIterlyzer_##Name* This, int Position) {   \
    return mivo::IterNextTo(This, Position);                                                       \
  }                                                                                                \
  int Mivo_PSOLAIterlyzer_##Name##_PrevTo(Mivo_PSOLAIterlyzer_##Name* This, int Position) {       \
    return mivo::PrevTo(This, Position);                                                           \
  }                                                                                                \
  int Mivo_PSOLAIterlyzer_##Name##_Extract(Mivo_PSOLAIterlyzer_##Name* This, int Index) {         \
    return Sorv_List_Int_Extract(&This->PulseList, Index);                                         \
  }                                                                                                \
  int Mivo_PSOLAIterlyzer_##Name##_Fetch(const Mivo_PSOLAIterlyzer_##Name* This, int Index) {     \
    return Sorv_List_Int_Fetch(&This->PulseList, Index);                                           \
  }

MIVO_PSOLAITERLYZER_DEFINE(Float, float)
MIVO_PSOLAITERLYZER_DEFINE(Double, double)
