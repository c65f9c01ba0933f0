#pragma once
// The note renderer shared by Quor_SynthUnit and Quor_SynthNote: a PSOLA part
// from the unit's own grains for the beginning of the note, a voiced part
// from the unit's HNM frames after it, joined in phase with a one-hop
// crossfade. What the two callers differ in (which source sample each output
// sample reads, and at which pitch) comes in a plan.

#include <functional>
#include <vector>

#include "mivo/PitchModel.h"
#include "quor/UnitCheck.h"
#include "quor/ZEPA.h"
#include "sorv/Container/Wave.h"

#include "kesh/Interp.h"

namespace quor {

struct NotePlan {
  int n = 0;               // output samples
  int psolaEnd = 0;        // the PSOLA part renders [0, psolaEnd)
  bool withHnm = false;    // a voiced part follows the PSOLA part
  int firstFrame = 0;      // output position of the first HNM frame
  // The HNM part has frames while p < framesEnd and renders up to hnmEnd
  // (negative: n - hop and n - 2 hops, which leaves the note's last two hops
  // to the frames' fade).
  int framesEnd = -1;
  int hnmEnd = -1;
  // Output sample -> source sample: for the HNM frames, and for the PSOLA
  // grains (null: the grain of the same sample).
  PMatch_Float_Float* timeMap = nullptr;
  PMatch_Float_Float* grainMap = nullptr;
  // Output sample -> pitch (Hz) of the grains and of the frames there.
  std::function<float(double)> grainPitch;
  std::function<float(double)> framePitch;
  // Per frame of the entry: 0 renders only its noise, with what its analysis
  // took for harmonics folded into the noise (null: every frame voiced).
  const std::vector<char>* voiced = nullptr;
  // The entry's frames the note reads (lastSourceFrame < 0: all of them).
  int firstSourceFrame = 0;
  int lastSourceFrame = -1;
  // Per output sample, the PSOLA part's share of the note (the HNM part has
  // the rest; before the HNM part starts the PSOLA part has it all). Null:
  // the PSOLA part up to the junction, one hop of crossfade, the HNM part
  // after it.
  const std::vector<float>* psolaShare = nullptr;
  // The first voiced frame takes its harmonics from the spectrum the PSOLA
  // part has at the junction (the phases then match).
  bool junctionFromSpectrum = true;
  // The HNM part starts from the phases of the frame the junction reads
  // (false: of the entry's first frame).
  bool phaseFromJunction = false;
  // Harmonics are rebuilt up to this frequency, Hz; above it the note has
  // noise only.
  float harmonicUpper = 8000;
  // The HNM part takes the recording's phases every this many frames (0:
  // only at the junction).
  int anchorEvery = 10;
  float breathiness = 50;  // the noise is scaled by breathiness / 50
  float gender = 0;        // -99 .. 99: the envelopes are warped by (100 - gender) %
  float phaseSync = 1;
  float volume = 100;      // percent
  // Nepers added to the noise of the voiced frames from source sample
  // noiseOffsetFrom on, after the pitch conversion, per bin of the frame's
  // envelope (kFrameSize / 2 + 1 values; null: none). It fades in over the
  // two hops before noiseOffsetFrom, and between a voiced and an unvoiced
  // frame.
  const std::vector<float>* noiseOffset = nullptr;
  int noiseOffsetFrom = 0;
};

// Renders the plan into dst (resized to plan.n). src is the unit's recording;
// its window is set and released by the call. 1, or 0 with dst empty when
// the junction cannot be formed.
int RenderPlan(Sorv_Wave_Float* dst, Sorv_Wave_Float* src, const Quor_DB_Entry* entry, Mivo_PitchModel* model,
               const NotePlan& plan);

// The unit checks both callers make before rendering: true (with a one-line
// "[Error] ..." message on standard error) when the entry, the source wave or
// the pitch curve cannot make a note of `seconds`.
bool RefuseUnit(const Quor_DB_Entry* entry, const Sorv_Wave_Float* src, const PMatch_Float_Float* freq,
                double seconds);

// Analysis frame size of the voiced part.
inline constexpr int kFrameSize = 2048;

}  // namespace quor
