// Renders sinusoidal frames placed at pulse positions into samples, either forwards from the last
// position or backwards from the initial one. Pulses and frames live in two parallel lists; a
// rendering call inserts interpolated frames at both ends of its range and then works through the
// pieces between neighbouring pulses. For each piece it moves the phase origin, equalises the
// partial counts, computes the phases due at the far pulse, and ramps phase and amplitude linearly
// towards them. The phases reached become the start of the next piece, so the order of pieces
// matters. A wave and surrounding frames must be supplied before rendering.
#define MIVO_SOURCE_UNIT "Mivo/src/Iterator/_SinusoidItersizer"

#include "mivo/Iterator/SinusoidItersizer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "../CurveTwins.h"
#include "../F0Common.h"
#include "../Oscillator.h"
#include "../PhaseCore.h"
#include "../RAssert.h"
#include "../SinusoidalModel.h"
#include "kesh/FFT.h"
#include "mivo/Phase.h"

namespace mivo {
namespace {

// Overloads on the frame type let the templates below reach the exported float or double routine
// without naming the type.
inline void PhaseInterpTwin(Sorv_DataFrame_Float* d, const Sorv_DataFrame_Float* a,
                            const Sorv_DataFrame_Float* b, float x) {
  Mivo_PhaseInterp_Float(d, a, b, x);
}
inline void PhaseInterpTwin(Sorv_DataFrame_Double* d, const Sorv_DataFrame_Double* a,
                            const Sorv_DataFrame_Double* b, double x) {
  Mivo_PhaseInterp_Double(d, a, b, x);
}

// Checks inside the shared template report the name of the exported routine for T, not that of the
// internal template.
template <class T>
const char* IterNextToName() {
  return MIVO_TWIN_NAME(T, "Mivo_SinusoidItersizer", "_IterNextTo");
}
template <class T>
const char* PrevToName() {
  return MIVO_TWIN_NAME(T, "Mivo_SinusoidItersizer", "_PrevTo");
}

// Fresh phase vectors start with this many zeros.
constexpr int kInitialPhases = 100;
// Frames this far behind the current position (and past the start) are dropped.
constexpr int kKeepMargin = 1024;
// Phase vectors are wrapped only every few segments.
constexpr int kWrapEvery = 5;
// Nudge so that an origin sitting on a pulse finds that pulse.
constexpr double kOriginEpsilon = 0.00001;
// Below this difference the fundamental counts as constant over a piece.
constexpr double kConstantF0 = 0.001;
// Value of a phase added when a vector grows.
constexpr float kNewPhase = 6.2831855f;
constexpr double kInv2Pi = 0.15915494309189535;

// A destination that cannot be viewed as a plain Wave offers no rate here, so 44100 is assumed for
// it. The result converts pulse distances to seconds throughout the rendering.
template <class T>
int SampleRate(const SinusoidItersizer<T>* s) {
  const sorv::Wave<T>* w = sorv::IWave_AsWave(static_cast<const sorv::IWave<T>*>(s->Wave));
  return w ? w->SampleRate : 44100;
}

// No bounds check: callers must keep i between 0 and PulseList.Frames_Index, which is the last
// valid index and not the count.
template <class T>
int Pulse(const SinusoidItersizer<T>* s, int i) {
  return s->PulseList.Frames[i];
}

template <class T>
const Sinusoid<T>& Frame(const SinusoidItersizer<T>* s, int i) {
  return s->SinuList.Frames[i];
}

// Partial 0 is taken as the fundamental. A frame without partials yields 0, which CycleTime later
// has to survive as a divisor.
template <class T>
double F0Of(const Sinusoid<T>& f) {
  return f.Size > 0 ? static_cast<double>(f.Freq[0]) : 0.0;
}

// The fundamental at a fractional position, linear between the pulses around it.
template <class T>
double F0At(const SinusoidItersizer<T>* s, double x) {
  const int last = s->PulseList.Frames_Index;
  const int j = Sorv_List_Int_IndexBefore(&s->PulseList, detail::TruncToInt(std::floor(x)));
  // Outside the pulses the nearest end frame's fundamental is held, so the list must have at least
  // one frame. Between pulses 1000 and 1200 with 100 Hz and 120 Hz, x = 1050 gives r = 0.25 and
  // 105 Hz.
  if (j < 0) return F0Of(Frame(s, 0));
  if (j >= last) return F0Of(Frame(s, last));
  const double p0 = Pulse(s, j), p1 = Pulse(s, j + 1);
  const double r = p1 > p0 ? (x - p0) / (p1 - p0) : 0.0;
  return F0Of(Frame(s, j)) + r * (F0Of(Frame(s, j + 1)) - F0Of(Frame(s, j)));
}

// Cycles of the fundamental over `dt` seconds, the frequency moving from fs by
// (fe - fs) per second.
inline double Cycles(double dt, double fs, double fe) { return dt * fs + dt * dt * (fe - fs) / 2; }

template <class T>
double SegmentCycles(const SinusoidItersizer<T>* s, int j, double sr) {
  return Cycles((Pulse(s, j + 1) - Pulse(s, j)) / sr, F0Of(Frame(s, j)), F0Of(Frame(s, j + 1)));
}

// Time (seconds) it takes a fundamental ending at `end_f0` and changing
// towards `far_f0` to run `phi` cycles.
inline double CycleTime(double phi, double end_f0, double far_f0) {
  double tau;
  // This is the root of the quadratic that Cycles evaluates, solved for time: phi = end_f0 * tau +
  // (far_f0 - end_f0) * tau * tau / 2. A nearly constant fundamental would divide by almost zero,
  // and a negative arg has no real root; both cases use the constant-frequency time, such as 0.25
  // cycles at 100 Hz taking 0.0025 s.
  const double arg = 2 * phi * (far_f0 - end_f0) + end_f0 * end_f0;
  if (std::fabs(far_f0 - end_f0) < kConstantF0 || arg < 0)
    tau = phi / end_f0;
  else
    tau = (std::sqrt(arg) - end_f0) / (far_f0 - end_f0);
  // A zero fundamental makes the division infinite or NaN. Returning 0 then puts the candidate
  // origin exactly on the pulse it was measured from, so no bad value enters PhaseOrigin.
  return tau >= 0 && std::isfinite(tau) ? tau : 0.0;
}

// Moves PhaseOrigin forward to the last completed cycle of the fundamental
// before the start of segment k.
template <class T>
void AdvanceOrigin(SinusoidItersizer<T>* s, int k, double sr) {
  const int last = s->PulseList.Frames_Index;
  const double origin = s->PhaseOrigin;
  const int o = Sorv_List_Int_IndexBefore(&s->PulseList, detail::TruncToInt(origin + kOriginEpsilon));
  if (o < 0 || o + 1 > last) return;
  const double fs = F0At(s, origin);
  double count = Cycles((Pulse(s, o + 1) - origin) / sr, fs, F0Of(Frame(s, o + 1)));
  double end = Pulse(s, o + 1), end_f0 = F0Of(Frame(s, o + 1)), start_f0 = fs;
  // The count begins with the partial stretch from the origin to the next pulse. When k lies
  // further on, whole segments are added up to pulse k, and the end point and its two fundamentals
  // move there too.
  if (k > o + 1) {
    for (int j = o + 1; j < k; j++) count += SegmentCycles(s, j, sr);
    end = Pulse(s, k);
    end_f0 = F0Of(Frame(s, k));
    start_f0 = F0Of(Frame(s, k - 1));
  }
  // The whole cycles are discarded and the leftover is walked back from the end point. With count
  // = 3.25 and a steady 100 Hz, phi is 0.25, so at 44100 samples per second the origin lands
  // 110.25 samples before the end. The comparison below keeps the origin from ever moving
  // backwards here.
  const double phi = count - std::floor(count);
  const double candidate = end - CycleTime(phi, end_f0, start_f0) * sr;
  if (candidate > origin) s->PhaseOrigin = candidate;
}

// The mirror for backward rendering of segment (k - 1, k).
template <class T>
void RetreatOrigin(SinusoidItersizer<T>* s, int k, double sr) {
  const int last = s->PulseList.Frames_Index;
  const double origin = s->PhaseOrigin;
  const int a = Sorv_List_Int_IndexBefore(&s->PulseList, detail::TruncToInt(origin + kOriginEpsilon));
  if (a < 0) return;
  const double fs = F0At(s, origin);
  // Counts are negative because time runs backwards from the origin. With count = -3.25, ceil
  // gives -3 and phi is again 0.25, but the leftover is now added after the reached pulse. The new
  // origin is accepted only when it is earlier than the old one.
  double count = -Cycles((origin - Pulse(s, a)) / sr, fs, F0Of(Frame(s, a)));
  double reached = Pulse(s, a), reached_f0 = F0Of(Frame(s, a)), later_f0 = fs;
  if (a > k + 1 && k + 2 <= last) {
    for (int j = a - 1; j >= k + 1; j--) count -= SegmentCycles(s, j, sr);
    reached = Pulse(s, k + 1);
    reached_f0 = F0Of(Frame(s, k + 1));
    later_f0 = F0Of(Frame(s, k + 2));
  }
  const double phi = std::ceil(count) - count;
  const double candidate = reached + CycleTime(phi, later_f0, reached_f0) * sr;
  if (candidate < origin) s->PhaseOrigin = candidate;
}

// Partial counts of two neighbouring frames made equal: the shorter one gets
// the longer one's extra frequencies at amplitude 0.
template <class T>
int AlignPartials(Sinusoid<T>* a, Sinusoid<T>* b) {
  if (a->Size == b->Size) return a->Size;
  Sinusoid<T>* shorter = a->Size < b->Size ? a : b;
  const Sinusoid<T>* longer = a->Size < b->Size ? b : a;
  const int from = shorter->Size;
  // The stored frame itself grows, so the added partials are still there when the same frame
  // borders the next segment. With 3 and 5 partials, entries 3 and 4 are copied at amplitude 0 and
  // 5 is returned: those partials fade in or out at a steady frequency instead of starting or
  // stopping abruptly.
  Sinusoid_Resize(shorter, longer->Size);
  for (int h = from; h < longer->Size; h++) {
    shorter->Freq[h] = longer->Freq[h];
    shorter->Ampl[h] = 0;
  }
  return longer->Size;
}

// Only ever lengthens: a vector already holding n or more phases is left alone, and existing
// phases keep their values. Callers may therefore have vectors longer than the current partial
// count.
template <class T>
void Extend(sorv::DataFrame<T>* v, int n) {
  if (v->Size >= n) return;
  const int from = v->Size;
  sorv::DataFrame_Resize(v, n);
  for (int i = from; i < n; i++) v->Data[i] = static_cast<T>(kNewPhase);
}

// cos(theta) from the library's table, linear between entries.
template <class T>
inline double TableCos(const T* table, double theta) {
  double x = std::fabs(theta) * kInv2Pi;
  x -= std::trunc(x);
  double scaled = x * Kesh_SinCosTable_Steps;
  // A non-finite phase (broken frame data) reads entry 0 instead of an
  // undefined conversion.
  if (!(scaled >= 0 && scaled < Kesh_SinCosTable_Steps)) scaled = 0;
  // Cosine is even and periodic, so the absolute angle reduced to a fraction of a turn is enough:
  // -pi/2 becomes 0.25 and reads a quarter of the way into the table. Since k can be
  // Kesh_SinCosTable_Steps - 1, the table needs one entry more than it has steps.
  const int k = static_cast<int>(scaled);
  return table[k] + (table[k + 1] - table[k]) * (scaled - k);
}

// Working vectors of one rendering call.
template <class T>
struct Work {
  // The vectors are reused from segment to segment within a call; target in particular keeps its
  // length and only grows through Extend. The destructor releases them at the end of the call.
  sorv::DataFrame<T> target, anchor_a, anchor_b, reference;
  std::vector<T> samples;
  Work() {
    sorv::DataFrame_Ctor(&target);
    sorv::DataFrame_Ctor(&anchor_a);
    sorv::DataFrame_Ctor(&anchor_b);
    sorv::DataFrame_Ctor(&reference);
  }
  ~Work() {
    sorv::DataFrame_Dtor(&target);
    sorv::DataFrame_Dtor(&anchor_a);
    sorv::DataFrame_Dtor(&anchor_b);
    sorv::DataFrame_Dtor(&reference);
  }
};

// work.target := the phases the partials must have at pulse i.
template <class T>
void TargetPhase(SinusoidItersizer<T>* s, Work<T>& work, int i, int sr) {
  const sorv::DataFrame<T>* ref = &s->InitPhase;
  // Phase anchors take part only when PhaseControl is set and at least one anchor exists;
  // otherwise the initial phases are the reference. Positions before the first anchor are clamped
  // to it by the two tests below, and past the last anchor that one is used alone. Each anchor is
  // synchronised to the first initial phase before the two are interpolated, so they share a
  // common alignment.
  if (s->PhaseControl && s->PhseMatch.X_Index >= 0) {
    const auto q = detail::CurveLookup(&s->PhseMatch, static_cast<T>(Pulse(s, i)));
    const int j = q.LowerIndex < 0 ? 0 : q.LowerIndex;
    const T t = q.Ratio < 0 ? T(0) : q.Ratio;
    const T init0 = s->InitPhase.Size > 0 ? s->InitPhase.Data[0] : T(0);
    sorv::DataFrame_From(&work.anchor_a, &s->PhseList.Frames[j]);
    phase::SyncH(work.anchor_a.Data, work.anchor_a.Size, init0);
    if (t >= 1 || j + 1 > s->PhseList.Frames_Index) {
      ref = &work.anchor_a;
    } else {
      sorv::DataFrame_From(&work.anchor_b, &s->PhseList.Frames[j + 1]);
      phase::SyncH(work.anchor_b.Data, work.anchor_b.Size, init0);
      PhaseInterpTwin(&work.reference, &work.anchor_a, &work.anchor_b, t);
      ref = &work.reference;
    }
  }
  const Sinusoid<T>& f = Frame(s, i);
  // Samples from the phase origin, whole and fraction: dropping the fraction
  // (up to a sample) shifts every partial's phase by a changing amount and
  // makes the pitch wobble by about a cent.
  const double d = Pulse(s, i) - s->PhaseOrigin;
  // The shortest of the three lengths bounds the access. If target and frame hold 60 partials and
  // the anchor 40, partials 0 to 39 follow the anchor here and 40 to 59 follow the initial phases
  // below.
  const int n = std::min({work.target.Size, ref->Size, f.Size});
  phase::Shift(work.target.Data, ref->Data, f.Freq, n, d / sr);
  // Partials beyond the anchors' phases (a note below the recording has
  // more of them) run on from the initial phases, extended like the
  // partials: left without a target they would advance by whole turns per
  // segment, their frequencies rounded to multiples of the pulse rate.
  const int m = std::min({work.target.Size, s->InitPhase.Size, f.Size});
  if (m > n) phase::Shift(work.target.Data + n, s->InitPhase.Data + n, f.Freq + n, m - n, d / sr);
}

// Aligns frames a and b, extends the phase vectors to their partial count
// and returns it.
template <class T>
int PrepareSegment(SinusoidItersizer<T>* s, Work<T>& work, int a, int b) {
  // Has to run before TargetPhase and before rendering: both index the frames and phase vectors up
  // to the common count. InitPhase is lengthened in the object itself, not in a copy, so the
  // extension outlasts the call and is seen by rendering in either direction.
  const int n = AlignPartials(&s->SinuList.Frames[a], &s->SinuList.Frames[b]);
  Extend(&s->CurrPhase, n);
  Extend(&work.target, n);
  Extend(&s->InitPhase, n);
  return n;
}

// One partial over L samples by table look-up: the path for phases that are
// not finite (broken frame data), where the look-up reads entry 0.
template <class T>
void RenderPartialByTable(T* out, int L, double p0, double dp, double a0, double da, int lead) {
  const T* table = model::CosTable(T());
  for (int m = 0; m < L; m++) {
    // The weight counts samples from the start of the ramp. With lead 0 the first sample sits on
    // the starting phase; with lead 1 it is already one step further on.
    const double w = m + lead;
    out[m] -= static_cast<T>((a0 + w * da) * TableCos(table, p0 + w * dp));
  }
}

// One partial over L samples: out[m] -= (a0 + w da) cos(p0 + w dp) with
// w = m + lead; amplitudes are evaluated exactly, cosines by the oscillator.
template <class T>
KESH_INLINE_IN_CLONES inline void RenderPartial(T* out, int L, double p0, double dp, double a0, double da, int lead) {
  if (!std::isfinite(p0) || !std::isfinite(dp)) return RenderPartialByTable(out, L, p0, dp, a0, da, lead);
  const osc::Lanes4 offsets = {0, 1, 2, 3};
  osc::CosineBlocks(L, p0 + lead * dp, dp, [&](int m, const osc::Lanes4& c) KESH_INLINE_IN_CLONES {
    const osc::Lanes4 v = (a0 + (offsets + static_cast<double>(m + lead)) * da) * c;
    // Cosines arrive four at a time and the last block may reach past the end. For L = 10 the
    // blocks start at 0, 4 and 8, and the last one may store just two values, hence the scalar
    // loop.
    if (m + 4 <= L) {
      osc::Subtract4(out + m, v);
    } else {
      for (int j = 0; m + j < L; j++) out[m + j] -= static_cast<T>(v[j]);
    }
  });
}

// Renders L samples whose phases run from `from` to `to` and amplitudes from
// frame fa to frame fb: out[m] at weight w(m) = (m + lead) / L.
// Two partials by their recurrences in one pass over out: the same values,
// subtracted in the same order, as RenderPartial for the first and then for
// the second.
template <class T>
KESH_INLINE_IN_CLONES inline void RenderPartialPair(T* out, int L, const osc::Ramp& ra, double a0a, double daa,
                                                    const osc::Ramp& rb, double a0b, double dab, int lead) {
  const osc::Lanes4 offsets = {0, 1, 2, 3};
  osc::Recurrence qa(ra), qb(rb);
  for (int m = 0; m < L; m += 4) {
    const osc::Lanes4 va = (a0a + (offsets + static_cast<double>(m + lead)) * daa) * qa.Cur;
    const osc::Lanes4 vb = (a0b + (offsets + static_cast<double>(m + lead)) * dab) * qb.Cur;
    if (m + 4 <= L) {
      osc::Subtract4Twice(out + m, va, vb);
    } else {
      for (int j = 0; m + j < L; j++) {
        // The first partial is subtracted completely before the second, not their sum, because
        // summing first would round differently from two separate passes.
        out[m + j] -= static_cast<T>(va[j]);
        out[m + j] -= static_cast<T>(vb[j]);
      }
    }
    qa.Advance();
    qb.Advance();
  }
}

template <class T>
KESH_VECTOR_CLONES void RenderPiece(T* out, int L, int n, const T* from, const T* to, const Sinusoid<T>& fa,
                 const Sinusoid<T>& fb, int lead, bool reverse) {
  std::fill(out, out + L, T(0));
  for (int h = 0; h < n;) {
    const double p0 = from[h], dp = (to[h] - from[h]) / static_cast<double>(L);
    const double a0 = fa.Ampl[h], da = (fb.Ampl[h] - fa.Ampl[h]) / static_cast<double>(L);
    if (h + 1 < n && std::isfinite(p0) && std::isfinite(dp)) {
      // Neighbouring partials that both run the recurrence share a pass.
      const double q0 = from[h + 1], dq = (to[h + 1] - from[h + 1]) / static_cast<double>(L);
      if (std::isfinite(q0) && std::isfinite(dq)) {
        const osc::Ramp ra(p0 + lead * dp, dp), rb(q0 + lead * dq, dq);
        if (ra.Recurs() && rb.Recurs()) {
          const double b0 = fa.Ampl[h + 1], db = (fb.Ampl[h + 1] - fa.Ampl[h + 1]) / static_cast<double>(L);
          RenderPartialPair(out, L, ra, a0, da, rb, b0, db, lead);
          h += 2;
          continue;
        }
      }
    }
    // Reached for a last unpaired partial, or when either partial of a pair is not finite or
    // cannot use the recurrence. Only h is consumed, so the next partial gets a fresh chance to
    // pair with its own neighbour.
    RenderPartial(out, L, p0, dp, a0, da, lead);
    h++;
  }
  // Backward rendering produces samples from the later pulse towards the earlier one, so they are
  // flipped into time order before writing. For L = 4 and lead 1 the weights are 1/4, 2/4, 3/4 and
  // 1; after the flip the weight 1 sample comes first, on the earlier pulse. The later pulse's own
  // sample is left to the piece that starts there.
  if (reverse) std::reverse(out, out + L);
}

// Inserts at `pos` a frame interpolated between frames lower and lower + 1.
template <class T>
void InsertInterpolated(SinusoidItersizer<T>* s, int lower, int pos) {
  const int p0 = Pulse(s, lower), p1 = Pulse(s, lower + 1);
  // For pulses 1000 and 1200, pos = 1050 gives r = 0.25. Two pulses at one position would divide
  // by zero, so the lower frame is taken unchanged.
  const T r = p1 > p0 ? static_cast<T>(pos - p0) / static_cast<T>(p1 - p0) : T(0);
  Sinusoid<T> f;
  Sinusoid_Ctor(&f);
  Sinusoid_InterpFrom(&f, &s->SinuList.Frames[lower], &s->SinuList.Frames[lower + 1], r);
  // The position list decides where the new entry goes, and the frame is inserted at the same
  // index; this is what keeps both lists parallel. The frame is interpolated before either
  // insertion, while lower and lower + 1 still name its neighbours.
  const int index = Sorv_List_Int_Add(&s->PulseList, pos);
  sorv::List_Add(&s->SinuList, &f, index);
  Sinusoid_Dtor(&f);
}

template <class T>
void CheckCommon(SinusoidItersizer<T>* This, const char* function) {
  MIVO_RASSERT_IN(function, This -> Wave, "require wave.");
  MIVO_RASSERT_IN(function, This -> SinuList.FrameNum == This -> PulseList.Frames_Index + 1,
                  "unmatching number of pulses and sinusoidal frames.");
}

template <class T>
int IterNextTo(SinusoidItersizer<T>* This, int Position) {
  const char* function = IterNextToName<T>();
  CheckCommon(This, function);
  MIVO_RASSERT_IN(function, Position > This -> LastPosition,
                  "destination position earlier than source position.");
  const int b = Sorv_List_Int_IndexAfter(&This->PulseList, This->LastPosition);
  const int c = Sorv_List_Int_IndexBefore(&This->PulseList, Position);
  if (b < 1 || c + 1 > This->PulseList.Frames_Index) return 0;  // frames must surround the range
  const int sr = SampleRate(This);

  // The first insertion shifts later entries up by one, which is why the second uses c + 1 as its
  // lower neighbour. With pulses 0, 100, 200, 300 and a range of 50 to 250, b is 1 and c is 2; the
  // list becomes 0, 50, 100, 200, 250, 300 and k runs from 1 to 3, covering 50-100, 100-200 and
  // 200-250.
  InsertInterpolated(This, b - 1, This->LastPosition);   // lands at b
  InsertInterpolated(This, c + 1, Position);              // lands at c + 2
  phase::Wrap(This->CurrPhase.Data, This->CurrPhase.Size);

  Work<T> work;
  for (int k = b; k <= c + 1; k++) {
    const int L = Pulse(This, k + 1) - Pulse(This, k);
    // The inserted frames stay in the list, so a call that continues from the previous end can
    // meet two pulses at the same position. Such an empty piece is skipped, which also avoids
    // dividing by L.
    if (L <= 0) continue;
    AdvanceOrigin(This, k, sr);
    const int n = PrepareSegment(This, work, k, k + 1);
    if (k % kWrapEvery == 0) phase::Wrap(This->CurrPhase.Data, This->CurrPhase.Size);
    TargetPhase(This, work, k + 1, sr);
    const Sinusoid<T>& fa = Frame(This, k);
    const Sinusoid<T>& fb = Frame(This, k + 1);
    // The target is known only up to whole turns. Unwrapping relates it to the current phases
    // using both frames' frequencies and the segment's duration, so that the straight ramp between
    // them runs at about the partial's frequency. The last argument is the direction of time, 1
    // here and -1 in PrevTo.
    phase::Unwrap(work.target.Data, This->CurrPhase.Data, fa.Freq, fb.Freq, n, static_cast<double>(L) / sr, 1.0);
    work.samples.resize(L);
    RenderPiece(work.samples.data(), L, n, This->CurrPhase.Data, work.target.Data, fa, fb, 0, false);
    sorv::IWave_Write(This->Wave, work.samples.data(), Pulse(This, k), L);
    // The phases at pulse k + 1 become the starting phases of the next segment, and after the loop
    // those of the next call; without this the partials would jump at each pulse.
    sorv::DataFrame_From(&This->CurrPhase, &work.target);
  }
  This->LastPosition = Position;

  // Frames near InitPosition stay because PrevTo starts there, and recent ones stay because the
  // next forward call needs pulses around LastPosition and PhaseOrigin. With InitPosition 0 and
  // Position 10000, removal is confined to the stretch between about 1024 and 8976. Both lists
  // must lose the same index range.
  const int g = Sorv_List_Int_IndexBefore(&This->PulseList, Position - kKeepMargin);
  const int h = Sorv_List_Int_IndexAfter(&This->PulseList, This->InitPosition + kKeepMargin);
  if (g > h) {
    Sorv_List_Int_RemoveRange(&This->PulseList, h, g);
    sorv::List_RemoveRange(&This->SinuList, h, g);
  }
  return 1;
}

template <class T>
int PrevTo(SinusoidItersizer<T>* This, int Position) {
  const char* function = PrevToName<T>();
  CheckCommon(This, function);
  MIVO_RASSERT_IN(function, Position < This -> InitPosition,
                  "destination position later than source position.");
  const int last = This->PulseList.Frames_Index;
  const int a = Sorv_List_Int_IndexBefore(&This->PulseList, Position);
  const int d = Sorv_List_Int_IndexBefore(&This->PulseList, This->InitPosition);
  if (a < 0 || d + 1 > last) return 0;  // frames must surround the range
  const int sr = SampleRate(This);

  // Backward rendering borrows the forward state: the helpers read CurrPhase and PhaseOrigin, so
  // both are saved and replaced by the initial phases and position. The early return above comes
  // before this point, so it has nothing to restore or free.
  const int saved_last = This->LastPosition;
  const double saved_origin = This->PhaseOrigin;
  sorv::DataFrame<T> saved_phase;
  sorv::DataFrame_Ctor(&saved_phase);
  sorv::DataFrame_From(&saved_phase, &This->CurrPhase);
  sorv::DataFrame_From(&This->CurrPhase, &This->InitPhase);
  This->LastPosition = This->InitPosition;
  This->PhaseOrigin = This->InitPosition;

  InsertInterpolated(This, a, Position);  // lands at a + 1
  const int kp = a + 1;
  // The index is looked up again because the insertion at Position has shifted it. With pulses 0,
  // 100, 200, 300, Position 50 and InitPosition 250, kp is 1 and ki is 4, and the loop renders
  // 200-250, 100-200 and then 50-100.
  const int d2 = Sorv_List_Int_IndexBefore(&This->PulseList, This->InitPosition);
  InsertInterpolated(This, d2, This->InitPosition);  // lands at d2 + 1
  const int ki = d2 + 1;
  phase::Wrap(This->CurrPhase.Data, This->CurrPhase.Size);

  Work<T> work;
  for (int k = ki; k > kp; k--) {
    const int L = Pulse(This, k) - Pulse(This, k - 1);
    if (L <= 0) continue;
    RetreatOrigin(This, k - 1, sr);
    const int n = PrepareSegment(This, work, k - 1, k);
    if (k % kWrapEvery == 0) phase::Wrap(This->CurrPhase.Data, This->CurrPhase.Size);
    TargetPhase(This, work, k - 1, sr);
    // Roles are swapped against IterNextTo: the ramp starts at the later frame k, whose phases are
    // in CurrPhase, and ends at k - 1. The matching lead and reverse arguments follow from that.
    const Sinusoid<T>& fa = Frame(This, k);
    const Sinusoid<T>& fb = Frame(This, k - 1);
    phase::Unwrap(work.target.Data, This->CurrPhase.Data, fa.Freq, fb.Freq, n, static_cast<double>(L) / sr, -1.0);
    work.samples.resize(L);
    RenderPiece(work.samples.data(), L, n, This->CurrPhase.Data, work.target.Data, fa, fb, 1, true);
    sorv::IWave_Write(This->Wave, work.samples.data(), Pulse(This, k - 1), L);
    sorv::DataFrame_From(&This->CurrPhase, &work.target);
  }

  // Forward rendering can carry on as if this call had not happened. InitPosition does not move,
  // so a further PrevTo starts again from there rather than from the position reached here.
  This->LastPosition = saved_last;
  This->PhaseOrigin = saved_origin;
  sorv::DataFrame_From(&This->CurrPhase, &saved_phase);
  sorv::DataFrame_Dtor(&saved_phase);
  return 1;
}

// Must run on raw storage before any other routine, since these set up the lists and vectors the
// others modify. Rendering stays impossible until a wave is set and frames are added.
template <class T>
void Ctor(SinusoidItersizer<T>* s) {
  Sorv_List_Int_Ctor(&s->PulseList);
  sorv::List_Ctor(&s->SinuList);
  s->PhaseControl = 0;
  detail::CurveCtor(&s->PhseMatch);
  sorv::List_Ctor(&s->PhseList);
  s->Wave = nullptr;
  s->LastPosition = 0;
  s->PhaseOrigin = 0;
  s->InitPosition = 0;
  sorv::DataFrame_CtorSize(&s->CurrPhase, kInitialPhases);
  sorv::DataFrame_Clear(&s->CurrPhase);
  sorv::DataFrame_CtorSize(&s->InitPhase, kInitialPhases);
  sorv::DataFrame_Clear(&s->InitPhase);
}

// The wave is merely pointed to and is not released here; whoever supplied it keeps ownership.
template <class T>
void Dtor(SinusoidItersizer<T>* s) {
  Sorv_List_Int_Dtor(&s->PulseList);
  sorv::List_Dtor(&s->SinuList);
  detail::CurveDtor(&s->PhseMatch);
  sorv::List_Dtor(&s->PhseList);
  sorv::DataFrame_Dtor(&s->CurrPhase);
  sorv::DataFrame_Dtor(&s->InitPhase);
}

// The destination must already be constructed. Lists and phase vectors are copied through their
// own routines, while the Wave pointer is shared, so both objects then write to the same
// destination.
template <class T>
void From(SinusoidItersizer<T>* s, const SinusoidItersizer<T>* src) {
  Sorv_List_Int_From(&s->PulseList, &src->PulseList);
  sorv::List_From(&s->SinuList, &src->SinuList);
  s->PhaseControl = src->PhaseControl;
  detail::CurveFrom(&s->PhseMatch, &src->PhseMatch);
  sorv::List_From(&s->PhseList, &src->PhseList);
  s->Wave = src->Wave;
  s->LastPosition = src->LastPosition;
  s->PhaseOrigin = src->PhaseOrigin;
  s->InitPosition = src->InitPosition;
  sorv::DataFrame_From(&s->CurrPhase, &src->CurrPhase);
  sorv::DataFrame_From(&s->InitPhase, &src->InitPhase);
}

// Empties the pulses together with their frames, as their counts must match. Positions, phases and
// anchors survive, so new frames can be added and rendering continued from the same state.
template <class T>
void PPClear(SinusoidItersizer<T>* s) {
  Sorv_List_Int_Dtor(&s->PulseList);
  Sorv_List_Int_Ctor(&s->PulseList);
  sorv::List_Dtor(&s->SinuList);
  sorv::List_Ctor(&s->SinuList);
}

// Also drops the phase anchors, curve and list together. PhaseControl, the wave, the positions and
// both phase vectors are left as they are.
template <class T>
void Clear(SinusoidItersizer<T>* s) {
  PPClear(s);
  detail::CurveClear(&s->PhseMatch);
  sorv::List_Dtor(&s->PhseList);
  sorv::List_Ctor(&s->PhseList);
}

// The curve sorts out the anchor's index and the phase vector goes in at that index, so
// TargetPhase can use one index for both.
template <class T>
void AddPhase(SinusoidItersizer<T>* s, const sorv::DataFrame<T>* phase, int pos) {
  const int index = detail::CurveAdd(&s->PhseMatch, static_cast<T>(pos), static_cast<T>(pos));
  sorv::List_Add(&s->PhseList, phase, index);
}

template <class T>
void SetInitPhase(SinusoidItersizer<T>* s, const sorv::DataFrame<T>* phase) {
  sorv::DataFrame_From(&s->InitPhase, phase);
  // The current phases are replaced only while LastPosition still equals InitPosition. Once
  // forward rendering has moved on, overwriting them would break the continuity of the partials.
  // The phases are also registered as an anchor at InitPosition, so the position should be set
  // before this call.
  if (s->LastPosition == s->InitPosition) sorv::DataFrame_From(&s->CurrPhase, phase);
  AddPhase(s, phase, s->InitPosition);
}

// Frames may arrive in any order, since the pulse list returns the index at which the frame
// belongs.
template <class T>
void Add(SinusoidItersizer<T>* s, const Sinusoid<T>* sinu, int pos) {
  const int index = Sorv_List_Int_Add(&s->PulseList, pos);
  sorv::List_Add(&s->SinuList, sinu, index);
}

}  // namespace

}  // namespace mivo

// Generates the exported functions for one sample type, mostly as plain forwards to the templates.
// SetPosition has logic of its own: it moves both ends and the phase origin together, so that
// forward and backward rendering start from the same point, but it leaves CurrPhase and InitPhase
// untouched. New starting phases need SetInitPhase afterwards. GetPosition reports the forward
// end, which PrevTo does not change.
#define MIVO_SINUSOIDITERSIZER_DEFINE(TN, T)                                                          \
  void Mivo_SinusoidItersizer_##TN##_Ctor(Mivo_SinusoidItersizer_##TN* This) { mivo::Ctor(This); }   \
  void Mivo_SinusoidItersizer_##TN##_Dtor(Mivo_SinusoidItersizer_##TN* This) { mivo::Dtor(This); }   \
  void Mivo_SinusoidItersizer_##TN##_From(Mivo_SinusoidItersizer_##TN* This,                         \
                                          const Mivo_SinusoidItersizer_##TN* Sorc) {                 \
    mivo::From(This, Sorc);                                                                          \
  }                                                                                                  \
  void Mivo_SinusoidItersizer_##TN##_Clear(Mivo_SinusoidItersizer_##TN* This) { mivo::Clear(This); } \
  void Mivo_SinusoidItersizer_##TN##_PPClear(Mivo_SinusoidItersizer_##TN* This) { mivo::PPClear(This); } \
  void Mivo_SinusoidItersizer_##TN##_SetWave(Mivo_SinusoidItersizer_##TN* This, Sorv_IWave_##TN* Dest) { \
    This->Wave = Dest;                                                                               \
  }                                                                                                  \
  void Mivo_SinusoidItersizer_##TN##_SetPosition(Mivo_SinusoidItersizer_##TN* This, int Position) {  \
    This->LastPosition = This->InitPosition = Position;                                              \
    This->PhaseOrigin = Position;                                                                    \
  }                                                                                                  \
  int Mivo_SinusoidItersizer_##TN##_GetPosition(const Mivo_SinusoidItersizer_##TN* This) {           \
    return This->LastPosition;                                                                       \
  }                                                                                                  \
  void Mivo_SinusoidItersizer_##TN##_SetInitPhase(Mivo_SinusoidItersizer_##TN* This,                 \
                                                  const Sorv_DataFrame_##TN* Phase) {                \
    mivo::SetInitPhase(This, Phase);                                                                 \
  }                                                                                                  \
  void Mivo_SinusoidItersizer_##TN##_AddPhase(Mivo_SinusoidItersizer_##TN* This,                     \
                                              const Sorv_DataFrame_##TN* Phase, int Position) {      \
    mivo::AddPhase(This, Phase, Position);                                                           \
  }                                                                                                  \
  void Mivo_SinusoidItersizer_##TN##_Add(Mivo_SinusoidItersizer_##TN* This,                          \
                                         const Mivo_Sinusoid_##TN* Sinu, int Position) {             \
    mivo::Add(This, Sinu, Position);                                                                 \
  }                                                                                                  \
  int Mivo_SinusoidItersizer_##TN##_IterNextTo(Mivo_SinusoidItersizer_##TN* This, int Position) {    \
    return mivo::IterNextTo(This, Position);                                                         \
  }                                                                                                  \
  int Mivo_SinusoidItersizer_##TN##_PrevTo(Mivo_SinusoidItersizer_##TN* This, int Position) {        \
    return mivo::PrevTo(This, Position);                                                             \
  }

MIVO_SINUSOIDITERSIZER_DEFINE(Float, float)
MIVO_SINUSOIDITERSIZER_DEFINE(Double, double)
