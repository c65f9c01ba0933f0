#include "mivo/PitchModel.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <type_traits>

namespace {

struct Pair {
  float f0, value;
};

// Default curves: fundamental (Hz) -> value.
constexpr Pair kHmncDefault[] = {{0, -2}, {150, -1}, {260, 0}, {360, 0}, {700, 0}};
constexpr Pair kNoizDefault[] = {{0, -0.5f}, {150, 0.5f}, {200, 1}, {300, 1}, {700, -1}};
constexpr Pair kPhseDefault[] = {{0, 0}, {150, 0.2f}, {200, 0.5f}, {260, 1}, {360, 1}, {700, 1.7f}};

// The neutral model's noise offset (natural-log amplitude, about +6.8 dB):
// the analysis takes the peaks of a voiced frame's noise for harmonics and
// measures the noise envelope from what is left, so the envelope lies below
// the recording's noise; this brings the noise of a note back to the
// recording's level (measured on real voice: the share of energy above 6 kHz
// from -3.6 dB to about 0 dB against the recording, median over notes).
constexpr float kNeutralNoiseOffset = 0.78f;

// A pitch change that moves the harmonics off a narrow formant (the first
// harmonic of an "i" above its first formant, a high note's few harmonics
// between the formants above) loses energy there; the neutral model gives
// each band between these frequencies its own energy back, so that the loss
// in one band does not brighten the others.
constexpr float kNeutralEnergySplits[std::extent_v<decltype(Mivo_PitchModel::EnergySplits)>] = {1500, 5000, 0};
// A lower note's harmonics below the recording's first fall by 12 dB per
// octave (the slope of a voice's source spectrum).
constexpr float kNeutralLowRolloff = 1.3816f;
// Where the ear resolves a note's harmonics one by one (up to some 5 kHz),
// the noise between them is heard on its own, and the further apart they
// lie the more of the band it fills: a note an octave above its recording
// with the recording's noise sounds breathier than the recording. The
// neutral model lowers the noise below 5 kHz by 6 dB per octave the note
// rises; above 5.3 kHz it keeps its level, and the share of energy above
// 6 kHz with it.
constexpr float kNeutralNoiseSpacing = 0.69f;
constexpr float kNeutralNoiseSpacingUpper = 5000;
// Above 6 kHz the noise offset above leaves a note 0.8 dB duller than its
// recording where it plays it (the share of energy above 6 kHz of the notes
// against the recording's, mean over the real-voice CV and VCV notes at
// every shift and length, with the noise above the harmonics matched to the
// recording's); the noise there gains as much.
constexpr float kNeutralNoiseHigh = 0.09f;
constexpr float kNeutralNoiseHighFrom = 6000;

// Between the two decays the envelope is left alone.
constexpr Mivo_Decay kNoDecay = {4000, 10000, 0};

template <std::size_t N>
void AddPairs(PMatch_Float_Float* curve, const Pair (&pairs)[N]) {
  for (const Pair& p : pairs) PMatch_Float_Float_AddPair(curve, p.f0, p.value);
}

}  // namespace

void Mivo_PitchModel_Ctor(Mivo_PitchModel* model) {
  PMatch_Float_Float_Ctor(&model->HmncCurve);
  PMatch_Float_Float_Ctor(&model->NoizCurve);
  PMatch_Float_Float_Ctor(&model->PhseCurve);
  Mivo_PitchModel_SetDefault(model);
}

void Mivo_PitchModel_Dtor(Mivo_PitchModel* model) {
  PMatch_Float_Float_Dtor(&model->HmncCurve);
  PMatch_Float_Float_Dtor(&model->NoizCurve);
  PMatch_Float_Float_Dtor(&model->PhseCurve);
}

void Mivo_PitchModel_From(Mivo_PitchModel* dst, const Mivo_PitchModel* src) {
  if (dst == src) return;
  PMatch_Float_Float hmnc = dst->HmncCurve, noiz = dst->NoizCurve, phse = dst->PhseCurve;
  *dst = *src;
  dst->HmncCurve = hmnc;
  dst->NoizCurve = noiz;
  dst->PhseCurve = phse;
  PMatch_Float_Float_From(&dst->HmncCurve, &src->HmncCurve);
  PMatch_Float_Float_From(&dst->NoizCurve, &src->NoizCurve);
  PMatch_Float_Float_From(&dst->PhseCurve, &src->PhseCurve);
}

void Mivo_PitchModel_SetDefault(Mivo_PitchModel* model) {
  model->LDecay_F0 = 240;
  model->LDecay_Sensitivity = 0.02f;
  model->LDecay_Center = 4000;
  model->LDecay_Bound = 9000;
  model->HDecay_F0 = 450;
  model->HDecay_Sensitivity = 0.002f;
  model->HDecay_Center = 2500;
  model->HDecay_Bound = 6500;
  model->FormantFollow = 0.5f;
  model->EnergyKeep = 0.5f;
  for (float& f : model->EnergySplits) f = 0;
  model->LowRolloff = 0;
  model->NoiseSpacing = 0;
  model->NoiseSpacingUpper = 0;
  model->NoiseHigh = 0;
  model->NoiseHighFrom = 0;
  model->NoiseBelowFirst = 0;
  model->MatchNoiseBelowFirst = 0;
  model->MatchNoiseBetween = 0;
  AddPairs(&model->HmncCurve, kHmncDefault);
  AddPairs(&model->NoizCurve, kNoizDefault);
  AddPairs(&model->PhseCurve, kPhseDefault);
}

void Mivo_PitchModel_SetNeutral(Mivo_PitchModel* model) {
  PMatch_Float_Float_Clear(&model->HmncCurve);
  PMatch_Float_Float_Clear(&model->NoizCurve);
  PMatch_Float_Float_Clear(&model->PhseCurve);
  Mivo_PitchModel_SetDefault(model);
  model->LDecay_Sensitivity = 0;
  model->HDecay_Sensitivity = 0;
  // The envelope stays where the recording has it, and the harmonics keep
  // the recording's energy whatever their number.
  model->FormantFollow = 0;
  model->EnergyKeep = 1;
  std::copy(std::begin(kNeutralEnergySplits), std::end(kNeutralEnergySplits), model->EnergySplits);
  model->LowRolloff = kNeutralLowRolloff;
  model->NoiseSpacing = kNeutralNoiseSpacing;
  model->NoiseSpacingUpper = kNeutralNoiseSpacingUpper;
  model->NoiseHigh = kNeutralNoiseHigh;
  model->NoiseHighFrom = kNeutralNoiseHighFrom;
  // Below a voice's first harmonic the analysis keeps that harmonic's
  // residual as noise (the harmonic moves within the frame), up to 10 dB over
  // the recording's noise there: a note at or below its recording brings it
  // to the recording's. A raised note keeps it (no harmonic of the note lies
  // there, and its smoothed envelope reads nearer the recording's so).
  model->MatchNoiseBelowFirst = 1;
  // Between the harmonics the envelope keeps each block's largest residual,
  // which in a spectrum's valleys lies up to 10 dB over the recording's
  // noise: a note at or above its recording brings it to the recording's.
  model->MatchNoiseBetween = 1;
  PMatch_Float_Float_Clear(&model->HmncCurve);
  PMatch_Float_Float_Clear(&model->NoizCurve);
  PMatch_Float_Float_AddPair(&model->HmncCurve, 0, 0);
  PMatch_Float_Float_AddPair(&model->NoizCurve, 0, kNeutralNoiseOffset);
}

Mivo_Decay Mivo_PitchModel_GetDecay(const Mivo_PitchModel* model, float f0) {
  if (model->LDecay_F0 > f0)
    return {model->LDecay_Center, model->LDecay_Bound,
            (model->LDecay_F0 - f0) * model->LDecay_Sensitivity};
  if (f0 > model->HDecay_F0)
    return {model->HDecay_Center, model->HDecay_Bound,
            (f0 - model->HDecay_F0) * model->HDecay_Sensitivity};
  return kNoDecay;
}

float Mivo_PitchModel_GetHmncAmp(Mivo_PitchModel* model, float f0) {
  return PMatch_Float_Float_Query(&model->HmncCurve, f0).Y;
}

float Mivo_PitchModel_GetNoizAmp(Mivo_PitchModel* model, float f0) {
  return PMatch_Float_Float_Query(&model->NoizCurve, f0).Y;
}

float Mivo_PitchModel_GetPhseCoh(Mivo_PitchModel* model, float f0) {
  return PMatch_Float_Float_Query(&model->PhseCurve, f0).Y;
}
