#include "mivo/PitchConv.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "F0Common.h"
#include "SinusoidalModel.h"

namespace mivo {
namespace {

// Twin-independent access to the frame and contour operations.
inline void FromContour(Mivo_HNMFrame_Float* f, const Mivo_HNMContour_Float* c, float f0, float upper) {
  Mivo_HNMFrame_Float_FromContour(f, c, f0, upper);
}
inline void FromContour(Mivo_HNMFrame_Double* f, const Mivo_HNMContour_Double* c, double f0, double upper) {
  Mivo_HNMFrame_Double_FromContour(f, c, f0, upper);
}
inline float Energy(const Mivo_HNMFrame_Float* f) { return Mivo_EnergyFromHNMFrame_Float(f); }
inline double Energy(const Mivo_HNMFrame_Double* f) { return Mivo_EnergyFromHNMFrame_Double(f); }

template <class T>
void ApplyDecay(HNMContour<T>* c, Mivo_Decay decay, int sr) {
  if (decay.Depth == 0 || c->Size <= 0) return;
  const int last = c->Size / 2;
  const int i1 = detail::TruncToInt(decay.Center * c->Size / sr);
  const int i2 = detail::TruncToInt(decay.Bound * c->Size / sr);
  for (int k = 0; k < i1 && k <= last; k++) {
    const T d = static_cast<T>(decay.Depth * k / i1);
    c->Hmnc[k] -= d;
    c->Noiz[k] -= d;
  }
  for (int k = std::max(i1, 0); k < i2 && k <= last; k++) {
    // Widened: saturated bounds of an absurd decay would overflow the differences.
    const float along = static_cast<float>(static_cast<long long>(k) - i1);
    const float width = static_cast<float>(static_cast<long long>(i2) - i1);
    const T d = static_cast<T>(decay.Depth * (1 - along / width));
    c->Hmnc[k] -= d;
    c->Noiz[k] -= d;
  }
}

// The formant region below this (plus the shift) follows the pitch by the
// model's share (half-way by default).
constexpr float kShiftRegionHz = 900;

template <class T>
void PitchShift(HNMContour<T>* c, float shift, float follow, int sr) {
  if (c->Size <= 0) return;
  const int last = c->Size / 2;
  const int b = detail::TruncToInt((shift + kShiftRegionHz) * c->Size / sr);
  const int n = detail::TruncToInt(shift * c->Size / sr * follow);
  if (n == 0) return;
  // A shift of more bins than the contour holds moves nothing into it.
  if (n < 0 || b < 0 || n > last) return;
  T* h = c->Hmnc;
  for (int i = 0; i < n && b + i <= last; i++) {
    if (b + i - n < 0) continue;
    const T w = static_cast<T>(i) / static_cast<T>(n + 1);
    h[b + i] = w * h[b + i] + (1 - w) * h[b + i - n];
  }
  for (int p = std::min(b, last); p >= n + 1; p--) h[p] = h[p - n];
}

// Below the recording's first harmonic the envelope is unknown: a lower
// note's harmonics there fall by `rolloff` nepers per octave under it (at
// most four octaves).
template <class T>
void LowRolloff(HNMContour<T>* c, float f_first, float rolloff, int sr) {
  if (rolloff <= 0 || c->Size <= 0 || !(f_first > 0)) return;
  const double kf = static_cast<double>(f_first) * c->Size / sr;
  const int last = c->Size / 2;
  for (int k = 1; k < kf && k <= last; k++)
    c->Hmnc[k] -= static_cast<T>(rolloff * std::min(4.0, std::log2(kf / k)));
  if (kf > 1 && last >= 1) c->Hmnc[0] = c->Hmnc[1];
}

// The noise below `upper` falls by `spacing` nepers per octave the note
// lies above the recording (at most two octaves), the change fading out over
// the 300 Hz above `upper`. Below the note's fundamental, where no harmonic
// lies, the noise keeps its level; the change grows to its whole from there
// to one and a half times the fundamental. A note below its recording keeps
// the noise: more of it would make the voice heard to begin later after a
// fricative.
constexpr double kSpacingOctaves = 2;
constexpr double kSpacingFadeHz = 300;
constexpr double kSpacingFrom = 1, kSpacingFull = 1.5;  // times the note's F0

template <class T>
void NoiseSpacing(HNMContour<T>* c, float f_src, float f_new, float spacing, float upper, int sr) {
  if (spacing == 0 || c->Size <= 0 || !(f_src > 0) || !(f_new > 0) || !(upper > 0) || sr <= 0) return;
  const double octaves = std::clamp(std::log2(static_cast<double>(f_new) / f_src), 0.0, kSpacingOctaves);
  const double d = spacing * octaves;
  if (d == 0) return;
  const double bin_hz = static_cast<double>(sr) / c->Size;
  const int last = c->Size / 2;
  const double from = kSpacingFrom * f_new, full = kSpacingFull * f_new;
  for (int k = 0; k <= last; k++) {
    const double f = k * bin_hz;
    if (f >= upper + kSpacingFadeHz) break;
    if (f <= from) continue;
    const double below = f < full ? (f - from) / (full - from) : 1;
    c->Noiz[k] -= static_cast<T>(below * (f <= upper ? d : d * (1 - (f - upper) / kSpacingFadeHz)));
  }
}

// The noise above `from` gains `gain` nepers, the gain growing over the
// kHighFadeHz below it.
constexpr double kHighFadeHz = 1000;

template <class T>
void NoiseHigh(HNMContour<T>* c, float gain, float from, int sr) {
  if (gain == 0 || !(from > 0) || c->Size <= 0 || sr <= 0) return;
  const double bin_hz = static_cast<double>(sr) / c->Size, start = from - kHighFadeHz;
  const int last = c->Size / 2;
  int k = std::max(0, static_cast<int>(start / bin_hz));
  for (; k <= last && k * bin_hz < from; k++)
    if (k * bin_hz > start) c->Noiz[k] += static_cast<T>(gain * (k * bin_hz - start) / kHighFadeHz);
  const T g = static_cast<T>(gain);
  for (; k <= last; k++) c->Noiz[k] += g;
}

// The noise below the recording's first harmonic changes by `change`
// nepers, wholly up to kBelowFirstFull of the harmonic, fading to none at
// it; for a note at or below the recording, the change fading out over the
// kBelowFirstSemitones above it. A raised note keeps the noise there.
constexpr double kBelowFirstFull = 0.8;
constexpr double kBelowFirstSemitones = 2;

template <class T>
void NoiseBelowFirst(HNMContour<T>* c, float f_src, float f_new, float change, int sr) {
  if (change == 0 || c->Size <= 0 || !(f_src > 0) || !(f_new > 0) || sr <= 0) return;
  const double above = 12 * std::log2(static_cast<double>(f_new) / f_src);
  const double share = above <= 0 ? 1 : 1 - above / kBelowFirstSemitones;
  if (!(share > 0)) return;
  const double bin_hz = static_cast<double>(sr) / c->Size, full = kBelowFirstFull * f_src;
  const int last = c->Size / 2;
  for (int k = 0; k <= last && k * bin_hz < f_src; k++) {
    const double f = k * bin_hz;
    const double w = f <= full ? 1 : (f_src - f) / (f_src - full);
    c->Noiz[k] += static_cast<T>(change * share * w);
  }
}

template <class T>
void PitchAdjust(HNMContour<T>* c, Mivo_PitchModel* model, float f0, int sr) {
  ApplyDecay(c, Mivo_PitchModel_GetDecay(model, f0), sr);
  const T hmnc = static_cast<T>(Mivo_PitchModel_GetHmncAmp(model, f0));
  const T noiz = static_cast<T>(Mivo_PitchModel_GetNoizAmp(model, f0));
  for (int k = 0; k <= c->Size / 2; k++) {
    c->Hmnc[k] += hmnc;
    c->Noiz[k] += noiz;
  }
}

constexpr int kMaxSplits = static_cast<int>(std::extent_v<decltype(Mivo_PitchModel::EnergySplits)>);

// The harmonics' energy in each band between the (rising) split frequencies.
template <class T>
void BandEnergies(const HNMFrame<T>* f, const double* splits, int n, double* e) {
  for (int i = 0; i < f->Hmnc.Size; i++) {
    int b = 0;
    while (b < n && f->Hmnc.Freq[i] >= splits[b]) b++;
    const double a = f->Hmnc.Ampl[i];
    e[b] += a * a;
  }
}

// The bands' gains over frequency: a band's own gain, then the crossover to
// the next, from half to one and a half times the split (or half-way to the
// next one), starting no lower than the one before ends. At() is asked at
// rising frequencies (Rewind() starts again from 0 Hz).
template <class T>
class CrossoverGains {
 public:
  CrossoverGains(const double* splits, int n, const T* gains) : n_(n), gains_(gains) {
    double end_before = 0;
    for (int j = 0; j < n; j++) {
      lo_[j] = std::max(0.5 * splits[j], end_before);
      const double upper = j + 1 < n ? std::min(1.5 * splits[j], 0.5 * (splits[j] + splits[j + 1])) : 1.5 * splits[j];
      hi_[j] = std::max(lo_[j], upper);
      slope_[j] = hi_[j] > lo_[j] ? (gains[j + 1] - gains[j]) / (hi_[j] - lo_[j]) : 0;
      end_before = hi_[j];
    }
  }
  double At(double f) {
    while (j_ < n_ && f > lo_[j_] && f >= hi_[j_]) j_++;
    if (j_ < n_ && f > lo_[j_]) return gains_[j_] + slope_[j_] * (f - lo_[j_]);
    return gains_[j_];
  }
  void Rewind() { j_ = 0; }
  // Adds the gains to the envelope bins k .. last of bin_hz each, band by
  // band (At() for every bin costs a note's synthesis a few per cent).
  void AddFrom(T* env, int k, int last, double bin_hz) const {
    for (int j = 0; j < n_; j++) {
      for (; k <= last && k * bin_hz <= lo_[j]; k++) env[k] += gains_[j];
      for (; k <= last && k * bin_hz < hi_[j]; k++)
        env[k] += static_cast<T>(gains_[j] + slope_[j] * (k * bin_hz - lo_[j]));
    }
    for (; k <= last; k++) env[k] += gains_[n_];
  }

 private:
  int n_, j_ = 0;
  const T* gains_;
  double lo_[kMaxSplits], hi_[kMaxSplits], slope_[kMaxSplits];
};

}  // namespace

template <class T>
void PitchConvScratch_Ctor(PitchConvScratch<T>* s) {
  HNMFrame_Ctor(&s->Frame);
  model::CurveCtor(&s->Curve);
}

template <class T>
void PitchConvScratch_Dtor(PitchConvScratch<T>* s) {
  HNMFrame_Dtor(&s->Frame);
  model::CurveDtor(&s->Curve);
}

template <class T>
void PitchConvertWith(HNMContour<T>* dst, const HNMFrame<T>* src, Mivo_PitchModel* model, float f0new,
                      int upper, int sr, PitchConvScratch<T>* scratch) {
  HNMFrame_ToContourWith(src, dst, &scratch->Curve);
  const float f_src = src->Hmnc.Size > 0 ? static_cast<float>(src->Hmnc.Freq[0]) : f0new;
  PitchShift(dst, f0new - f_src, model->FormantFollow, sr);
  LowRolloff(dst, f_src, model->LowRolloff, sr);
  NoiseSpacing(dst, f_src, f0new, model->NoiseSpacing, model->NoiseSpacingUpper, sr);
  NoiseHigh(dst, model->NoiseHigh, model->NoiseHighFrom, sr);
  NoiseBelowFirst(dst, f_src, f0new, model->NoiseBelowFirst, sr);
  HNMFrame<T>* rebuilt = &scratch->Frame;
  rebuilt->SampleRate = sr;
  FromContour(rebuilt, dst, static_cast<T>(f0new), static_cast<T>(upper));
  // Energy compensation by the model's share (half-way by default), in the
  // log domain; with no harmonic energy left at the new pitch there is
  // nothing to compensate. With split frequencies each band between them is
  // compensated by its own energy, the gain crossing over from half to one
  // and a half times each split (or half-way to the next one).
  const double keep = model->EnergyKeep;
  auto gain_of = [keep](double e_src, double e_new) {
    return e_new > 0 ? static_cast<T>(std::log(keep * std::sqrt(e_src / e_new) + (1 - keep))) : T(0);
  };
  const int last = dst->Size / 2;
  double splits[kMaxSplits];
  int n_splits = 0;
  for (float f : model->EnergySplits) {
    if (!(f > 0)) break;
    if (n_splits == 0 || f > splits[n_splits - 1]) splits[n_splits++] = f;
  }
  if (n_splits == 0) {
    const T gain = gain_of(Energy(src), Energy(rebuilt));
    PitchAdjust(dst, model, f0new, sr);
    for (int k = 0; k <= last; k++) dst->Hmnc[k] += gain;
    return;
  }
  double e_src[kMaxSplits + 1] = {}, e_new[kMaxSplits + 1] = {};
  BandEnergies(src, splits, n_splits, e_src);
  BandEnergies(rebuilt, splits, n_splits, e_new);
  // A band without harmonics before or after takes the nearest band's gain
  // (none at all: no gain).
  T gains[kMaxSplits + 1];
  bool has[kMaxSplits + 1];
  for (int b = 0; b <= n_splits; b++) {
    has[b] = e_src[b] > 0 && e_new[b] > 0;
    gains[b] = has[b] ? gain_of(e_src[b], e_new[b]) : T(0);
  }
  for (int b = 0; b <= n_splits; b++) {
    if (has[b]) continue;
    for (int d = 1; d <= n_splits; d++) {
      if (b - d >= 0 && has[b - d]) { gains[b] = gains[b - d]; break; }
      if (b + d <= n_splits && has[b + d]) { gains[b] = gains[b + d]; break; }
    }
  }
  // The crossover gives the lowest band's harmonics near the first split part
  // of the next band's gain; where few harmonics lie there (a high note) that
  // moves the energy of the band that holds most of a voice's, and so the
  // note's level, by decibels. The band's harmonics are brought back to the
  // energy its own gain gives them.
  CrossoverGains<T> gain(splits, n_splits, gains);
  double low_fix = 0;
  if (has[0]) {
    double e = 0;
    const auto& h = rebuilt->Hmnc;
    for (int i = 0; i < h.Size && h.Freq[i] < splits[0]; i++) {
      const double a = h.Ampl[i];
      e += a * a * std::exp(2.0 * gain.At(h.Freq[i]));
    }
    if (e > 0) low_fix = 0.5 * std::log(e_new[0] / e) + gains[0];
  }
  PitchAdjust(dst, model, f0new, sr);
  gain.Rewind();
  const double bin_hz = static_cast<double>(sr) / dst->Size;
  int k = 0;
  for (; k <= last && k * bin_hz < splits[0]; k++) dst->Hmnc[k] += static_cast<T>(gain.At(k * bin_hz) + low_fix);
  gain.AddFrom(dst->Hmnc, k, last, bin_hz);
}

#define MIVO_PITCHCONV_INSTANTIATE(T)                                                            \
  template void PitchConvScratch_Ctor<T>(PitchConvScratch<T>*);                                  \
  template void PitchConvScratch_Dtor<T>(PitchConvScratch<T>*);                                  \
  template void PitchConvertWith<T>(HNMContour<T>*, const HNMFrame<T>*, Mivo_PitchModel*, float, \
                                    int, int, PitchConvScratch<T>*);
MIVO_PITCHCONV_INSTANTIATE(float)
MIVO_PITCHCONV_INSTANTIATE(double)
#undef MIVO_PITCHCONV_INSTANTIATE

namespace {

template <class T>
void PitchConvert(HNMContour<T>* dst, const HNMFrame<T>* src, Mivo_PitchModel* model, float f0new,
                  int upper, int sr) {
  PitchConvScratch<T> scratch;
  PitchConvScratch_Ctor(&scratch);
  PitchConvertWith(dst, src, model, f0new, upper, sr, &scratch);
  PitchConvScratch_Dtor(&scratch);
}

}  // namespace
}  // namespace mivo

#define MIVO_PITCHCONV_DEFINE(TN, T)                                                         \
  void Mivo_ApplyDecay_##TN(Mivo_HNMContour_##TN* contour, Mivo_Decay decay, int sr) {      \
    mivo::ApplyDecay(contour, decay, sr);                                                    \
  }                                                                                          \
  void Mivo_PitchShiftHNMContour_##TN(Mivo_HNMContour_##TN* contour, float shift, int sr) { \
    mivo::PitchShift(contour, shift, 0.5f, sr);                                              \
  }                                                                                          \
  void Mivo_PitchAdjustHNMContour_##TN(Mivo_HNMContour_##TN* contour, Mivo_PitchModel* model, \
                                       float f0, int sr) {                                   \
    mivo::PitchAdjust(contour, model, f0, sr);                                               \
  }                                                                                          \
  void Mivo_PitchConvertHNMFrame_##TN(Mivo_HNMContour_##TN* dst, const Mivo_HNMFrame_##TN* src, \
                                      Mivo_PitchModel* model, float f0new, int upper, int sr) { \
    mivo::PitchConvert(dst, src, model, f0new, upper, sr);                                   \
  }

MIVO_PITCHCONV_DEFINE(Float, float)
MIVO_PITCHCONV_DEFINE(Double, double)
