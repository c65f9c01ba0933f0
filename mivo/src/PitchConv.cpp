#include "mivo/PitchConv.h"

#include <algorithm>
#include <cmath>

namespace mivo {
namespace {

// Twin-independent access to the frame and contour operations.
inline void ToContour(const Mivo_HNMFrame_Float* f, Mivo_HNMContour_Float* c) { Mivo_HNMFrame_Float_ToContour(f, c); }
inline void ToContour(const Mivo_HNMFrame_Double* f, Mivo_HNMContour_Double* c) { Mivo_HNMFrame_Double_ToContour(f, c); }
inline void FrameCtor(Mivo_HNMFrame_Float* f) { Mivo_HNMFrame_Float_Ctor(f); }
inline void FrameCtor(Mivo_HNMFrame_Double* f) { Mivo_HNMFrame_Double_Ctor(f); }
inline void FrameDtor(Mivo_HNMFrame_Float* f) { Mivo_HNMFrame_Float_Dtor(f); }
inline void FrameDtor(Mivo_HNMFrame_Double* f) { Mivo_HNMFrame_Double_Dtor(f); }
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
  const int i1 = static_cast<int>(decay.Center * c->Size / sr);
  const int i2 = static_cast<int>(decay.Bound * c->Size / sr);
  for (int k = 0; k < i1 && k <= last; k++) {
    const T d = static_cast<T>(decay.Depth * k / i1);
    c->Hmnc[k] -= d;
    c->Noiz[k] -= d;
  }
  for (int k = std::max(i1, 0); k < i2 && k <= last; k++) {
    const T d = static_cast<T>(decay.Depth * (1 - static_cast<float>(k - i1) / (i2 - i1)));
    c->Hmnc[k] -= d;
    c->Noiz[k] -= d;
  }
}

// The formant region follows the pitch half-way.
constexpr float kShiftRegionHz = 900;

template <class T>
void PitchShift(HNMContour<T>* c, float shift, int sr) {
  if (c->Size <= 0) return;
  const int last = c->Size / 2;
  const int b = static_cast<int>((shift + kShiftRegionHz) * c->Size / sr);
  const int n = static_cast<int>(shift * c->Size / sr * 0.5f);
  if (n < 0 || b < 0) return;
  T* h = c->Hmnc;
  for (int i = 0; i < n && b + i <= last; i++) {
    if (b + i - n < 0) continue;
    const T w = static_cast<T>(i) / static_cast<T>(n + 1);
    h[b + i] = w * h[b + i] + (1 - w) * h[b + i - n];
  }
  for (int p = std::min(b, last); p >= n + 1; p--) h[p] = h[p - n];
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

template <class T>
void PitchConvert(HNMContour<T>* dst, const HNMFrame<T>* src, Mivo_PitchModel* model, float f0new,
                  int upper, int sr) {
  ToContour(src, dst);
  const float f_src = src->Hmnc.Size > 0 ? static_cast<float>(src->Hmnc.Freq[0]) : f0new;
  PitchShift(dst, f0new - f_src, sr);
  const double e_src = Energy(src);
  HNMFrame<T> scratch;
  FrameCtor(&scratch);
  scratch.SampleRate = sr;
  FromContour(&scratch, dst, static_cast<T>(f0new), static_cast<T>(upper));
  const double e_new = Energy(&scratch);
  FrameDtor(&scratch);
  // Half-way energy compensation in the log domain; with no harmonic energy
  // left at the new pitch there is nothing to compensate.
  const T gain = e_new > 0 ? static_cast<T>(std::log((std::sqrt(e_src / e_new) + 1) * 0.5)) : T(0);
  PitchAdjust(dst, model, f0new, sr);
  for (int k = 0; k <= dst->Size / 2; k++) dst->Hmnc[k] += gain;
}

}  // namespace
}  // namespace mivo

#define MIVO_PITCHCONV_DEFINE(TN, T)                                                         \
  void Mivo_ApplyDecay_##TN(Mivo_HNMContour_##TN* contour, Mivo_Decay decay, int sr) {      \
    mivo::ApplyDecay(contour, decay, sr);                                                    \
  }                                                                                          \
  void Mivo_PitchShiftHNMContour_##TN(Mivo_HNMContour_##TN* contour, float shift, int sr) { \
    mivo::PitchShift(contour, shift, sr);                                                    \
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
