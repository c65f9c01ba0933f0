#pragma once
// How a voice's spectral envelope changes when it is sung at another pitch:
// a low-pitch and a high-pitch spectral decay, and three curves over the
// fundamental frequency (harmonic level offset, noise level offset, phase
// coherence factor). Filled from a voicebank's pitch model file or left at
// its defaults. There is a single (float) model; both twins of the pitch
// routines use it.

#include "kesh/Compiler.h"
#include "kesh/Interp.h"

struct Mivo_PitchModel {
  float LDecay_F0;           // Hz; below it the low-pitch decay applies
  float LDecay_Sensitivity;  // depth per Hz below LDecay_F0
  float LDecay_Center;       // Hz; where the low-pitch decay is deepest
  float LDecay_Bound;        // Hz; upper end of the low-pitch decay
  float HDecay_F0;           // Hz; above it the high-pitch decay applies
  float HDecay_Sensitivity;  // depth per Hz above HDecay_F0
  float HDecay_Center;       // Hz
  float HDecay_Bound;        // Hz
  PMatch_Float_Float HmncCurve;  // f0 -> offset of the harmonic log-amplitude envelope
  PMatch_Float_Float NoizCurve;  // f0 -> offset of the noise log-amplitude envelope
  PMatch_Float_Float PhseCurve;  // f0 -> phase coherence factor
  float FormantFollow;       // share of a pitch change the low formant region follows (0.5)
  float EnergyKeep;          // share of the harmonic energy a pitch change gives back (0.5)
  float EnergySplits[3];     // Hz, rising: the bands between them get their energy back apart (0 ends; none: as a whole)
  float LowRolloff;          // nepers per octave the envelope falls below the recording's first harmonic (0)
  float NoiseSpacing;        // nepers the noise falls per octave the note lies above the recording (0)
  float NoiseSpacingUpper;   // Hz; the noise above it (after a fade of 300 Hz) keeps its level
  float NoiseHigh;           // nepers the noise gains above NoiseHighFrom, growing over the 1 kHz below it (0)
  float NoiseHighFrom;       // Hz
  float NoiseBelowFirst;     // nepers the noise below the recording's first harmonic changes by, for a note at or
                             // below the recording (fading out over the two semitones above) (0)
  int MatchNoiseBelowFirst;  // 1: a note sets NoiseBelowFirst from its recording, so that the noise there meets the
                             // recording's (the analysis keeps the first harmonic's residual there) (0)
  int MatchNoiseBetween;     // 1: a note not below its recording brings the noise between the recording's harmonics
                             // (up to 5 kHz) to the recording's (the envelope's block maxima fill the gaps), and
                             // any note its noise above its harmonics to the recording's power there (0)
};

// A triangular attenuation over frequency: 0 at 0 Hz, Depth (natural-log
// amplitude) at Center, back to 0 at Bound.
struct Mivo_Decay {
  float Center;  // Hz
  float Bound;   // Hz
  float Depth;
};

// Constructs the curves and applies SetDefault.
MIVO_API void Mivo_PitchModel_Ctor(Mivo_PitchModel* model);
MIVO_API void Mivo_PitchModel_Dtor(Mivo_PitchModel* model);
// Makes dst (constructed) a deep copy of src. A model's curves keep a search
// hint that queries update, so threads sharing one model each take a copy.
MIVO_API void Mivo_PitchModel_From(Mivo_PitchModel* dst, const Mivo_PitchModel* src);
// Stores the default parameters and adds the default pairs to the curves.
MIVO_API void Mivo_PitchModel_SetDefault(Mivo_PitchModel* model);
// A model that keeps the recording's timbre and level at every pitch: no
// decays, no harmonic level offset and a constant noise offset that makes up
// for the noise the analysis leaves in the harmonics; the phase coherence
// curve stays the default.
MIVO_API void Mivo_PitchModel_SetNeutral(Mivo_PitchModel* model);
// The low-pitch decay below LDecay_F0, the high-pitch one above HDecay_F0,
// else (4000, 10000, 0).
MIVO_API Mivo_Decay Mivo_PitchModel_GetDecay(const Mivo_PitchModel* model, float f0);
MIVO_API float Mivo_PitchModel_GetHmncAmp(Mivo_PitchModel* model, float f0);
MIVO_API float Mivo_PitchModel_GetNoizAmp(Mivo_PitchModel* model, float f0);
MIVO_API float Mivo_PitchModel_GetPhseCoh(Mivo_PitchModel* model, float f0);
