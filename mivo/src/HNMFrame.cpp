// Harmonic-plus-noise frames: sizing, copying, analysis from a spectrum and
// the conversions to and from contours.

#include "mivo/HNMFrame.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "SinusoidalModel.h"

namespace mivo {

namespace {

// Manages frames that pair a set of partials (Hmnc, with linear amplitudes) with a log noise
// envelope (Noiz), and converts them to and from contours. Analysis of a spectrum is handed to
// SplitFrame, with scratch memory that lives for one call. Towards a contour, the partials'
// amplitudes become logs and are interpolated over the bins; the way back samples the envelope at
// each partial's frequency. Both directions turn frequencies into bins with SampleRate, so it has
// to be right before a conversion. The constructors set it to this constant, and Resize and the
// contour conversions leave it alone.
constexpr int kDefaultSampleRate = 44100;

int EnvelopeLength(int size) { return size / 2 + 1; }

// Works through realloc, so f->Noiz must be null or a live allocation. Values up to the shorter
// length survive, and an added tail is uninitialised. The minimum of one element avoids a
// zero-byte realloc and a negative count.
template <class T>
void ResizeNoise(HNMFrame<T>* f, int noizSize) {
  int n = EnvelopeLength(noizSize);
  f->Noiz = static_cast<T*>(std::realloc(f->Noiz, sizeof(T) * (n > 0 ? n : 1)));
  f->NoizSize = noizSize;
}

}  // namespace

// The frame starts without a noise array, a state the other functions accept: ToContour, for one,
// fills the noise of its result with the no-data level.
template <class T>
void HNMFrame_Ctor(HNMFrame<T>* f) {
  f->NoizSize = 0;
  f->SampleRate = kDefaultSampleRate;
  Sinusoid_Ctor(&f->Hmnc);
  f->Noiz = nullptr;
}

template <class T>
void HNMFrame_CtorSize(HNMFrame<T>* f, int noizSize, int hmncNum) {
  f->SampleRate = kDefaultSampleRate;
  Sinusoid_CtorSize(&f->Hmnc, hmncNum);
  // Has to come before ResizeNoise, which passes the old pointer to realloc.
  f->Noiz = nullptr;
  ResizeNoise(f, noizSize);
}

template <class T>
void HNMFrame_Dtor(HNMFrame<T>* f) {
  Sinusoid_Dtor(&f->Hmnc);
  std::free(f->Noiz);
  // NoizSize keeps its value, so the pointer alone tells that the envelope is gone.
  f->Noiz = nullptr;
}

template <class T>
void HNMFrame_Resize(HNMFrame<T>* f, int noizSize, int hmncNum) {
  // Matching sizes leave the stored values as they are; nothing is cleared here.
  if (hmncNum != f->Hmnc.Size) Sinusoid_Resize(&f->Hmnc, hmncNum);
  // A frame without noise that is resized to 0 stays without an array, although size 0 counts as
  // one bin. Readers therefore test Noiz and not just NoizSize.
  if (noizSize != f->NoizSize || (!f->Noiz && noizSize > 0)) ResizeNoise(f, noizSize);
}

template <class T>
void HNMFrame_From(HNMFrame<T>* f, const HNMFrame<T>* sorc) {
  if (f == sorc) return;
  f->SampleRate = sorc->SampleRate;
  Sinusoid_From(&f->Hmnc, &sorc->Hmnc);
  // The size is copied even without an envelope, so a contour made from the copy has as many bins
  // as one made from the source.
  if (!sorc->Noiz) {
    std::free(f->Noiz);
    f->Noiz = nullptr;
    f->NoizSize = sorc->NoizSize;
    return;
  }
  // Unlike Resize, this allocates for size 0 too, because the copy below then writes one value.
  if (f->NoizSize != sorc->NoizSize || !f->Noiz) ResizeNoise(f, sorc->NoizSize);
  int n = EnvelopeLength(sorc->NoizSize);
  if (n > 0) std::memcpy(f->Noiz, sorc->Noiz, sizeof(T) * n);
}

template <class T>
void HNMFrame_Clear(HNMFrame<T>* f) {
  Sinusoid_Clear(&f->Hmnc);
  if (!f->Noiz) return;
  int n = EnvelopeLength(f->NoizSize);
  // Zero is a log level here, that is amplitude 1 and not silence.
  for (int k = 0; k < n; k++) f->Noiz[k] = 0;
}

// phases may be null, as the plain FromSpectrum wrapper passes it.
template <class T>
void HNMFrame_FromSpectrum(HNMFrame<T>* f, sorv::DataFrame<T>* phases, const sorv::Spectrum<T>* sorc,
                           T f0, int hmncNum) {
  model::AnalysisScratch<T> w;
  model::Scratch_Ctor(&w);
  model::SplitFrame(f, phases, sorc, f0, hmncNum, &w);
  model::Scratch_Dtor(&w);
}

// The caller owns curve and must have constructed it. It is cleared before use, so one curve can
// serve many frames without being set up anew for each.
template <class T>
void HNMFrame_ToContourWith(const HNMFrame<T>* f, HNMContour<T>* dest, kesh::PMatch<T, T>* curve) {
  const int N = f->NoizSize, bins = EnvelopeLength(N);
  const T none = static_cast<T>(model::kNoData);
  if (dest->Size != N || !dest->Hmnc || !dest->Noiz) HNMContour_Resize(dest, N);
  // Sizes of -2 and below have no bins to write.
  if (bins <= 0) return;
  if (f->Noiz) {
    std::memcpy(dest->Noiz, f->Noiz, sizeof(T) * bins);
  } else {
    for (int k = 0; k < bins; k++) dest->Noiz[k] = none;
  }
  // Without partials there are no points to interpolate between, so the whole harmonic envelope is
  // marked as having no data.
  if (f->Hmnc.Size <= 0) {
    for (int k = 0; k < bins; k++) dest->Hmnc[k] = none;
    return;
  }
  model::CurveClear(curve);
  for (int i = 0; i < f->Hmnc.Size; i++) {
    T a = f->Hmnc.Ampl[i];
    // A partial without amplitude (or a broken one) has no level to give:
    // it counts as a position without data instead of -inf or NaN.
    T y = a > 0 ? std::log(a) : none;
    // Very small amplitudes have logs below the no-data level; raising them keeps that level the
    // floor of the curve.
    if (y < none) y = none;
    // The position is a fractional bin: 441 Hz at a rate of 44100 with N = 1000 lies at bin 10.
    model::CurveAdd(curve, f->Hmnc.Freq[i] / f->SampleRate * N, y);
  }
  model::MatchInterpCosine(dest->Hmnc, curve, none, bins);
}

// Convenience form for a single frame, which sets up and releases its own curve.
template <class T>
void HNMFrame_ToContour(const HNMFrame<T>* f, HNMContour<T>* dest) {
  kesh::PMatch<T, T> curve;
  model::CurveCtor(&curve);
  HNMFrame_ToContourWith(f, dest, &curve);
  model::CurveDtor(&curve);
}

// Keeps the partials' number and frequencies and replaces only their amplitudes, so Freq must be
// filled in beforehand. The noise envelope is taken over at the contour's size.
template <class T>
void HNMFrame_FromContourA(HNMFrame<T>* f, const HNMContour<T>* sorc) {
  const int N = sorc->Size, last = N / 2;
  if (f->NoizSize != N || !f->Noiz) ResizeNoise(f, N);
  if (sorc->Noiz && N >= 0) std::memcpy(f->Noiz, sorc->Noiz, sizeof(T) * EnvelopeLength(N));
  const T* H = sorc->Hmnc;
  for (int i = 0; i < f->Hmnc.Size; i++) {
    // No harmonic envelope, or one without bins, silences the partials.
    if (!H || last < 0) {
      f->Hmnc.Ampl[i] = 0;
      continue;
    }
    // Inverse of the mapping in ToContourWith. The negated test that follows also sends NaN to 0,
    // which keeps the cast to int defined.
    T p = f->Hmnc.Freq[i] * N / f->SampleRate;
    // Partials outside 0 .. N/2 read the envelope's end values.
    if (!(p > 0)) p = 0;
    if (p > last) p = static_cast<T>(last);
    int k = static_cast<int>(p);
    // The k < last test keeps H[k + 1] inside the array. Interpolating logs gives a geometric
    // mean: halfway between amplitudes 1 and 4 the result is 2, not 2.5.
    T v = k < last ? H[k] + (H[k + 1] - H[k]) * (p - k) : H[last];
    f->Hmnc.Ampl[i] = std::exp(v);
  }
}

template <class T>
void HNMFrame_FromContour(HNMFrame<T>* f, const HNMContour<T>* sorc, T f0, T upperFreq) {
  // No harmonics for a fundamental that is not positive (nor an undefined
  // count for an absurd one).
  int n = 0;
  if (f0 > 0) {
    // Counts the harmonics up to upperFreq: 1000 / 300 is 3.33, so there are three, at 300, 600
    // and 900. A NaN quotient fails the test below and gives none; a huge or infinite one is
    // capped at 1 << 24.
    const T q = upperFreq / f0;
    if (q >= 0) n = q < T(1 << 24) ? static_cast<int>(q) : 1 << 24;
  }
  // The order matters: Resize makes room for n partials, the loop sets their frequencies, and
  // FromContourA reads the envelope at those frequencies.
  HNMFrame_Resize(f, sorc->Size, n);
  for (int i = 0; i < n; i++) f->Hmnc.Freq[i] = f0 * (i + 1);
  HNMFrame_FromContourA(f, sorc);
}

// Sums squared linear amplitudes, so partials of 3 and 4 give 25. The noise is left out, and the
// sum runs over partials, whereas the contour's energy runs over bins.
template <class T>
T HNMFrame_Energy(const HNMFrame<T>* f) {
  T sum = 0;
  for (int i = 0; i < f->Hmnc.Size; i++) sum += f->Hmnc.Ampl[i] * f->Hmnc.Ampl[i];
  return sum;
}

// Lists what other sources may link against. The functions missing here are instantiated by the
// wrappers below.
#define MIVO_HNMFRAME_INSTANTIATE(T)                                       \
  template void HNMFrame_Ctor<T>(HNMFrame<T>*);                            \
  template void HNMFrame_CtorSize<T>(HNMFrame<T>*, int, int);              \
  template void HNMFrame_Dtor<T>(HNMFrame<T>*);                            \
  template void HNMFrame_Resize<T>(HNMFrame<T>*, int, int);                \
  template void HNMFrame_From<T>(HNMFrame<T>*, const HNMFrame<T>*);        \
  template void HNMFrame_Clear<T>(HNMFrame<T>*);                           \
  template void HNMFrame_ToContour<T>(const HNMFrame<T>*, HNMContour<T>*);        \
  template void HNMFrame_ToContourWith<T>(const HNMFrame<T>*, HNMContour<T>*, kesh::PMatch<T, T>*);
MIVO_HNMFRAME_INSTANTIATE(float)
MIVO_HNMFRAME_INSTANTIATE(double)

}  // namespace mivo

// TN is pasted into the public names and T is the matching sample type. The two FromSpectrum
// wrappers share one template and differ only in whether phases are passed.
#define MIVO_HNMFRAME_DEFINE(TN, T)                                                                 \
  void Mivo_HNMFrame_##TN##_Ctor(Mivo_HNMFrame_##TN* f) { mivo::HNMFrame_Ctor(f); }                 \
  void Mivo_HNMFrame_##TN##_CtorSize(Mivo_HNMFrame_##TN* f, int noizSize, int hmncNum) {            \
    mivo::HNMFrame_CtorSize(f, noizSize, hmncNum);                                                  \
  }                                                                                                 \
  void Mivo_HNMFrame_##TN##_Dtor(Mivo_HNMFrame_##TN* f) { mivo::HNMFrame_Dtor(f); }                 \
  void Mivo_HNMFrame_##TN##_Resize(Mivo_HNMFrame_##TN* f, int noizSize, int hmncNum) {              \
    mivo::HNMFrame_Resize(f, noizSize, hmncNum);                                                    \
  }                                                                                                 \
  void Mivo_HNMFrame_##TN##_From(Mivo_HNMFrame_##TN* f, const Mivo_HNMFrame_##TN* sorc) {           \
    mivo::HNMFrame_From(f, sorc);                                                                   \
  }                                                                                                 \
  void Mivo_HNMFrame_##TN##_Clear(Mivo_HNMFrame_##TN* f) { mivo::HNMFrame_Clear(f); }               \
  void Mivo_HNMFrame_##TN##_FromSpectrum(Mivo_HNMFrame_##TN* f, const Sorv_Spectrum_##TN* sorc,     \
                                         T f0, int hmncNum) {                                       \
    mivo::HNMFrame_FromSpectrum<T>(f, nullptr, sorc, f0, hmncNum);                                  \
  }                                                                                                 \
  void Mivo_HNMFrame_##TN##_FromSpectrumWithPhase(Mivo_HNMFrame_##TN* f,                            \
                                                  Sorv_DataFrame_##TN* phases,                      \
                                                  const Sorv_Spectrum_##TN* sorc, T f0,             \
                                                  int hmncNum) {                                    \
    mivo::HNMFrame_FromSpectrum<T>(f, phases, sorc, f0, hmncNum);                                   \
  }                                                                                                 \
  void Mivo_HNMFrame_##TN##_ToContour(const Mivo_HNMFrame_##TN* f, Mivo_HNMContour_##TN* dest) {    \
    mivo::HNMFrame_ToContour(f, dest);                                                              \
  }                                                                                                 \
  void Mivo_HNMFrame_##TN##_FromContour(Mivo_HNMFrame_##TN* f, const Mivo_HNMContour_##TN* sorc,    \
                                        T f0, T upperFreq) {                                        \
    mivo::HNMFrame_FromContour(f, sorc, f0, upperFreq);                                             \
  }                                                                                                 \
  void Mivo_HNMFrame_##TN##_FromContourA(Mivo_HNMFrame_##TN* f, const Mivo_HNMContour_##TN* sorc) { \
    mivo::HNMFrame_FromContourA(f, sorc);                                                           \
  }                                                                                                 \
  T Mivo_EnergyFromHNMFrame_##TN(const Mivo_HNMFrame_##TN* f) { return mivo::HNMFrame_Energy(f); }

MIVO_HNMFRAME_DEFINE(Float, float)
MIVO_HNMFRAME_DEFINE(Double, double)

SORV_LIST_DEFINE(Mivo_List_HNMFrame_Float, Mivo_HNMFrame_Float)
SORV_LIST_DEFINE(Mivo_List_HNMFrame_Double, Mivo_HNMFrame_Double)
