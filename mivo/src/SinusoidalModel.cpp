// Peak measurement, harmonic search, rendering and the harmonic/noise split.

#include "SinusoidalModel.h"

#include "F0Common.h"
#include "Oscillator.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdlib>

namespace mivo {
namespace model {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

template <class T>
void Prepare(AnalysisScratch<T>* w, int n) {
  if (w->Size == n) return;
  std::free(w->Window);
  std::free(w->Samples);
  std::free(w->Residual);
  int m = n > 0 ? n : 1;
  w->Window = static_cast<T*>(std::malloc(sizeof(T) * m));
  w->Samples = static_cast<T*>(std::malloc(sizeof(T) * m));
  w->Residual = static_cast<T*>(std::malloc(sizeof(T) * (n / 2 + 1 > 0 ? n / 2 + 1 : 1)));
  sorv::Routines<T>::GenHanning(w->Window, n);
  sorv::Spectrum_Resize(&w->Render, n);
  w->Size = n;
}

// Copies s into c (magnitudes only) converted to scale `type`.
template <class T>
const T* Converted(const sorv::Spectrum<T>* s, sorv::Spectrum<T>* c, int type) {
  if (c->Size != s->Size) sorv::Spectrum_Resize(c, s->Size);
  sorv::Spectrum_From(c, s);
  sorv::Spectrum_MagnConv(c, type);
  return c->Magn;
}

template <class T>
const T* LinearMagnitudes(const sorv::Spectrum<T>* s, AnalysisScratch<T>* w) {
  if (s->MagnType == sorv::MagnLinear) return s->Magn;
  return Converted(s, &w->Lin, sorv::MagnLinear);
}

// Log magnitudes of s valid at bins 0 .. top at least (clamped to the
// spectrum): a linear spectrum has only those converted, as the conversion
// of the whole spectrum gives them.
template <class T>
const T* LogMagnitudesUpTo(const sorv::Spectrum<T>* s, AnalysisScratch<T>* w, int top) {
  if (s->MagnType != sorv::MagnLinear || s->Size <= 0) return LogMagnitudes(s, w);
  sorv::Spectrum<T>* c = &w->Log;
  if (c->Size != s->Size) sorv::Spectrum_Resize(c, s->Size);
  if (c->Size != s->Size) return LogMagnitudes(s, w);  // out of memory: the whole conversion reports it
  const int count = std::min(top, s->Size / 2) + 1;
  for (int k = 0; k < count; k++) c->Magn[k] = std::log(s->Magn[k]);
  c->MagnType = sorv::MagnLog;
  return c->Magn;
}

}  // namespace

template <class T>
void Scratch_Ctor(AnalysisScratch<T>* w) {
  w->Size = 0;
  sorv::Spectrum_Ctor(&w->Log);
  sorv::Spectrum_Ctor(&w->Lin);
  sorv::Spectrum_Ctor(&w->Render);
  // Only magnitudes are ever read from the scratch spectra.
  w->Log.NoPhase = w->Lin.NoPhase = w->Render.NoPhase = 1;
  w->Window = w->Samples = w->Residual = nullptr;
  CurveCtor(&w->Peaks);
}

template <class T>
void Scratch_Dtor(AnalysisScratch<T>* w) {
  sorv::Spectrum_Dtor(&w->Log);
  sorv::Spectrum_Dtor(&w->Lin);
  sorv::Spectrum_Dtor(&w->Render);
  std::free(w->Window);
  std::free(w->Samples);
  std::free(w->Residual);
  w->Window = w->Samples = w->Residual = nullptr;
  CurveDtor(&w->Peaks);
  w->Size = 0;
}

template <class T>
const T* LogMagnitudes(const sorv::Spectrum<T>* s, AnalysisScratch<T>* w) {
  if (s->MagnType == sorv::MagnLog) return s->Magn;
  return Converted(s, &w->Log, sorv::MagnLog);
}

template <class T>
Peak<T> MeasurePeak(const T* M, int N, int R, int b0, int b1) {
  const int last = N / 2;
  int lo = b0 < 0 ? 0 : b0;
  int hi = b1 > last + 1 ? last + 1 : b1;
  int m;
  if (lo >= hi) {
    // Empty range: the range's start, kept on the spectrum.
    m = b0 < 0 ? 0 : (b0 > last ? last : b0);
  } else {
    m = lo;
    for (int k = lo + 1; k < hi; k++)
      if (M[k] > M[m]) m = k;
  }
  T b = M[m];
  T delta = 0, raise = 0;
  // The parabola needs both neighbours; a peak on the first or last bin
  // keeps its centre.
  if (m >= 1 && m < last) {
    T a = M[m - 1], c = M[m + 1];
    T w = (a + c) / 2 - b;
    delta = static_cast<T>(0.5) * (w - (c - b)) / w;
    // A flat or undefined parabola (w = 0, infinite log magnitudes) refines
    // nothing, like an offset beyond one bin.
    if (!(std::fabs(delta) <= 1)) {
      delta = 0;
    } else {
      raise = delta * ((c - a) / 2 + w * delta);
      if (!(raise == raise)) raise = 0;
    }
  }
  T y = b + raise;
  T limit = static_cast<T>(kPeakRaiseLimit) * b;
  if (limit < y) y = limit;
  int quarter = N / 4 > 0 ? N / 4 : 1;
  Peak<T> p;
  p.Freq = (m + delta) * R / N;
  p.Bin = m;
  p.Ampl = std::exp(y - std::log(static_cast<T>(quarter)));
  return p;
}

template <class T>
void SearchHarmonics(Sinusoid<T>* s, sorv::DataFrame<T>* phases, const sorv::Spectrum<T>* S,
                     T f0, AnalysisScratch<T>* w) {
  const int N = S->Size, R = S->SampleRate;
  if (phases) sorv::DataFrame_Resize(phases, s->Size);
  if (s->Size <= 0) return;
  const T half = static_cast<T>(0.5) * f0;
  auto range = [&](int i, int* b0, int* b1) {
    T h = (i + 1) * f0;
    *b0 = detail::TruncToInt(static_cast<double>(N * (h - half) / R));
    *b1 = detail::TruncToInt(static_cast<double>(N * (h + half) / R));
  };
  // A measurement over [b0, b1) reads no bin above max(b1, b0 + 1).
  int top = 1;
  for (int i = 0; i < s->Size; i++) {
    int b0, b1;
    range(i, &b0, &b1);
    top = std::max({top, b1, b0 < INT_MAX ? b0 + 1 : b0});
  }
  const T* M = LogMagnitudesUpTo(S, w, top);
  for (int i = 0; i < s->Size; i++) {
    int b0, b1;
    range(i, &b0, &b1);
    Peak<T> p = MeasurePeak(M, N, R, b0, b1);
    s->Freq[i] = p.Freq;
    s->Ampl[i] = p.Ampl;
    if (phases) phases->Data[i] = (S->Phse ? S->Phse[p.Bin] : 0) + static_cast<T>(kPi);
  }
}

template <class T>
void SplitFrame(HNMFrame<T>* f, sorv::DataFrame<T>* phases, const sorv::Spectrum<T>* S, T f0,
                int n, AnalysisScratch<T>* w) {
  const int N = S->Size, R = S->SampleRate, bins = N / 2 + 1;
  HNMFrame_Resize(f, N, n);
  SearchHarmonics(&f->Hmnc, phases, S, f0, w);
  if (N <= 0) return;

  // What the harmonics alone would give in the same analysis.
  Prepare(w, N);
  RenderPartials(&f->Hmnc, w->Samples, N, R);
  w->Render.MagnType = sorv::MagnLinear;
  w->Render.SampleRate = R;
  sorv::Spectrum_FromRealW(&w->Render, w->Samples, w->Window);

  const T* lin = LinearMagnitudes(S, w);
  const T* harm = w->Render.Magn;
  T* L = w->Residual;
  const T none = static_cast<T>(kNoData);
  for (int k = 0; k < bins; k++) {
    T r = lin[k] - harm[k];
    T l = r > 0 ? std::log(r) : none;
    L[k] = l > none ? l : none;
  }

  GenPeak(&w->Peaks, L, kNoiseBlock, bins);
  if (w->Peaks.X_Index < 0) {
    for (int k = 0; k < bins; k++) f->Noiz[k] = none;
  } else {
    MatchInterpLinear(f->Noiz, &w->Peaks, none, bins);
  }
}

namespace {

// The angle partial i turns by per sample: a 32-bit fixed-point fraction of
// a cycle, so that its phase wraps exactly.
template <class T>
double PartialStep(const Sinusoid<T>* s, int i, T step) {
  const T omega = s->Freq[i] * step;
  double c = static_cast<double>(omega) / kTwoPi;
  c -= std::floor(c);
  if (!(c >= 0 && c < 1)) c = 0;
  const uint32_t step32 = static_cast<uint32_t>(c * 4294967296.0);
  return kTwoPi * (static_cast<double>(step32) / 4294967296.0);
}

}  // namespace

template <class T>
KESH_VECTOR_CLONES void RenderPartials(const Sinusoid<T>* s, T* out, int n, int sampleRate) {
  for (int t = 0; t < n; t++) out[t] = 0;
  if (n <= 0 || s->Size <= 0 || sampleRate == 0) return;
  const T step = static_cast<T>(kTwoPi / sampleRate);
  for (int i = 0; i < s->Size; i++) {
    const T a = s->Ampl[i];
    const double delta = PartialStep(s, i, step);
    if (n % 4 == 0 && i + 1 < s->Size) {
      // Two neighbouring partials that both run the recurrence are added in
      // one pass over the frame, each rounded as its own pass would.
      const osc::Ramp r1(0.0, delta), r2(0.0, PartialStep(s, i + 1, step));
      if (r1.Recurs() && r2.Recurs()) {
        const T a2 = s->Ampl[i + 1];
        osc::Recurrence q1(r1), q2(r2);
        for (int m = 0; m < n; m += 4) {
          osc::AddScaled4(out + m, q1.Cur, a);
          osc::AddScaled4(out + m, q2.Cur, a2);
          q1.Advance();
          q2.Advance();
        }
        i++;
        continue;
      }
    }
    if (n % 4 == 0) {  // whole blocks only (analysis frames): no test per block
      osc::CosineBlocks(n, 0.0, delta,
                        [&](int m, const osc::Lanes4& c) KESH_INLINE_IN_CLONES { osc::AddScaled4(out + m, c, a); });
      continue;
    }
    osc::CosineBlocks(n, 0.0, delta, [&](int m, const osc::Lanes4& c) KESH_INLINE_IN_CLONES {
      if (m + 4 <= n) {
        osc::AddScaled4(out + m, c, a);
      } else {
        for (int j = 0; m + j < n; j++) out[m + j] += a * static_cast<T>(c[j]);
      }
    });
  }
}

#define MIVO_MODEL_INSTANTIATE(T)                                                              \
  template void Scratch_Ctor<T>(AnalysisScratch<T>*);                                          \
  template void Scratch_Dtor<T>(AnalysisScratch<T>*);                                          \
  template const T* LogMagnitudes<T>(const sorv::Spectrum<T>*, AnalysisScratch<T>*);           \
  template Peak<T> MeasurePeak<T>(const T*, int, int, int, int);                               \
  template void SearchHarmonics<T>(Sinusoid<T>*, sorv::DataFrame<T>*, const sorv::Spectrum<T>*, \
                                   T, AnalysisScratch<T>*);                                    \
  template void SplitFrame<T>(HNMFrame<T>*, sorv::DataFrame<T>*, const sorv::Spectrum<T>*, T,  \
                              int, AnalysisScratch<T>*);                                       \
  template void RenderPartials<T>(const Sinusoid<T>*, T*, int, int);
MIVO_MODEL_INSTANTIATE(float)
MIVO_MODEL_INSTANTIATE(double)

}  // namespace model
}  // namespace mivo
