#include "quor/SynthUnit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "SynthEngine.h"
#include "sorv/Routines.h"

namespace {

// The PSOLA part covers the onset and this many samples after it.
constexpr int kConsonantTail = 4000;
// Before the onset the note keeps the unit's own pitch, reaching the
// requested pitch at the onset over this glide (when the onset is later than
// kGlideMinOnset).
constexpr float kGlide = 0.02f, kGlideMinOnset = 0.05f;
constexpr float kGenderLimit = 99;
// The frames a note's voiced part is made from start this many samples after
// the onset (where the analysis starts its walks by default).
constexpr int kVoicedAfterOnset = 500;

float PitchAt(PMatch_Float_Float* freq, double seconds) {
  return PMatch_Float_Float_Query(freq, static_cast<float>(seconds)).Y;
}

// Pitch curve before the onset: the unit's own F0, then the requested one
// from the onset on (only for curves with two or more points up to it).
void RemapFrequency(PMatch_Float_Float* freq, const Quor_DB_Entry* entry, int sr) {
  const float v = static_cast<float>(entry->VOT) / sr;
  const int n = freq->X_Index + 1;
  int before = 0;
  for (int i = 0; i < n; i++) before += freq->X[i] <= v;
  if (before < 2) return;
  const float y = PitchAt(freq, v);
  std::vector<std::pair<float, float>> kept;
  for (int i = 0; i < n; i++)
    if (freq->X[i] > v) kept.emplace_back(freq->X[i], freq->Y[i]);
  const int period = entry->Pulses[1] - entry->Pulses[0];
  const float f_src = period > 0 ? static_cast<float>(sr) / period : y;
  PMatch_Float_Float_Clear(freq);
  for (auto& [x, value] : kept) PMatch_Float_Float_AddPair(freq, x, value);
  PMatch_Float_Float_AddPair(freq, v, y);
  PMatch_Float_Float_AddPair(freq, 0, f_src);
  if (v > kGlideMinOnset) PMatch_Float_Float_AddPair(freq, v - kGlide, f_src);
}

// Where the unit's voice ends: past the last frame whose strongest harmonic
// reaches kQuietRatio of the unit's strongest, a recording holds only silence
// or breath. The time map ends there, so a unit recorded with a long silent
// tail does not lend that silence to the end (or, for short notes, the
// middle) of every note. Never before the invariant region.
constexpr float kQuietRatio = 0.01f;

int VoiceEnd(const Quor_DB_Entry* entry) {
  float loudest = 0;
  std::vector<float> level(static_cast<size_t>(entry->Frames_Index + 1), 0.0f);
  for (int i = 0; i <= entry->Frames_Index; i++) {
    const Quor_DB_Frame& f = entry->Frames[i];
    for (int k = 0; k <= f.Ampl_Index; k++) level[i] = std::max(level[i], std::fabs(f.Ampl[k]));
    loudest = std::max(loudest, level[i]);
  }
  int last = entry->Frames_Index;
  while (last > 0 && !(level[last] >= kQuietRatio * loudest)) last--;
  const long long end = static_cast<long long>(entry->Frames[last].Pos) + 2LL * entry->HopSize;
  const long long floor_end = std::max(entry->InvarRight, entry->VOT) + 1LL;
  return static_cast<int>(std::clamp<long long>(end, floor_end, std::max<long long>(entry->WaveSize, floor_end)));
}

// Output sample -> source sample: the invariant region absorbs the change of
// length; before and after it time runs at the speed of the recording.
void BuildTimeMap(PMatch_Float_Float* map, const Quor_DB_Entry* entry, int n) {
  const int w = std::min(entry->WaveSize, VoiceEnd(entry));
  const int lt = entry->InvarLeft, rt = entry->InvarRight, vot = entry->VOT;
  PMatch_Float_Float_AddPair(map, static_cast<float>(vot), static_cast<float>(vot));
  if (n > w - rt + lt) {
    PMatch_Float_Float_AddPair(map, static_cast<float>(lt), static_cast<float>(lt));
    PMatch_Float_Float_AddPair(map, static_cast<float>(n - (w - rt)), static_cast<float>(rt));
  } else {
    PMatch_Float_Float_AddPair(map, static_cast<float>(lt), static_cast<float>((w + vot) / 2));
  }
  PMatch_Float_Float_AddPair(map, static_cast<float>(n), static_cast<float>(w));
}

}  // namespace

int Quor_SynthUnit(Sorv_Wave_Float* dst, Sorv_Wave_Float* src, Quor_DB_Entry* whole,
                   Mivo_PitchModel* model, Quor_ResamplerPara* para) {
  if (quor::RefuseUnit(whole, src, &para->Freq, para->LengthRequire)) {
    Sorv_Wave_Float_Resize(dst, 0);
    return 0;
  }
  // The note's voiced part starts from the frames of the onset's own
  // syllable; an analysis that also covers the wave before the onset keeps
  // those earlier frames for other uses. A view of the entry without them.
  Quor_DB_Entry view = *whole;
  int skip = 0;
  while (skip < whole->Frames_Index && whole->Frames[skip].Pos < static_cast<long long>(whole->VOT) + kVoicedAfterOnset)
    skip++;
  view.Frames = whole->Frames + skip;
  view.Frames_Index = whole->Frames_Index - skip;
  view.Frames_Size = whole->Frames_Size - skip;
  const Quor_DB_Entry* entry = &view;
  Sorv_SetArch(0);

  const int sr = src->SampleRate;
  // The length is the one the milliseconds ask for, not the one their float
  // holds.
  const int n = static_cast<int>(Quor_SecondsToSamples(static_cast<double>(para->LengthRequire), sr));
  const int hop = entry->HopSize;

  quor::NotePlan plan;
  plan.n = n;
  // The voiced part needs two frames after the junction; a shorter note is
  // the consonant part alone, cut to length.
  plan.firstFrame = entry->Frames[0].Pos;
  plan.withHnm = n > static_cast<long long>(plan.firstFrame) + 3LL * hop;
  plan.psolaEnd = plan.withHnm ? entry->VOT + kConsonantTail : std::max(entry->VOT + kConsonantTail, n);
  RemapFrequency(&para->Freq, entry, sr);
  PMatch_Float_Float* freq = &para->Freq;
  plan.grainPitch = [freq, sr](double t) { return PitchAt(freq, t / sr); };
  plan.framePitch = [freq, sr](double p) { return PitchAt(freq, p / sr); };
  PMatch_Float_Float time_map;
  PMatch_Float_Float_Ctor(&time_map);
  BuildTimeMap(&time_map, entry, n);
  plan.timeMap = &time_map;
  if (para->Gender != 0) para->Gender = std::clamp(para->Gender, -kGenderLimit, kGenderLimit);
  plan.breathiness = para->Breathness;
  plan.gender = para->Gender;
  plan.phaseSync = para->PhaseSync;
  plan.volume = para->Volume;
  const int ok = quor::RenderPlan(dst, src, entry, model, plan);
  PMatch_Float_Float_Dtor(&time_map);
  return ok;
}
