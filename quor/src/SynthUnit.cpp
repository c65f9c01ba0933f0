#include "quor/SynthUnit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include "kesh/Window.h"
#include "mivo/F0.h"
#include "mivo/HNMContour.h"
#include "mivo/HNMFrame.h"
#include "mivo/Iterator/HNMItersizer.h"
#include "mivo/Iterator/PSOLAItersizer.h"
#include "mivo/Phase.h"
#include "mivo/PitchConv.h"
#include "sorv/Container/List.h"
#include "sorv/Container/ListInt.h"
#include "sorv/Container/Spectrum.h"
#include "sorv/Routines.h"

namespace {

// Analysis/synthesis frame size of the voiced part and its envelope length.
constexpr int kFrameSize = 2048;
constexpr int kBins = kFrameSize / 2 + 1;
// Fast window generator for the PSOLA grains.
constexpr float kGrainMin = 30, kGrainMax = 3000, kGrainStep = 20;
// The PSOLA part covers the onset and this many samples after it.
constexpr int kConsonantTail = 4000;
// Before the onset the note keeps the unit's own pitch, reaching the
// requested pitch at the onset over this glide (when the onset is later than
// kGlideMinOnset).
constexpr float kGlide = 0.02f, kGlideMinOnset = 0.05f;
// Upper frequencies of the energy measure and of the rebuilt harmonics.
constexpr int kConvertUpper = 10000;
constexpr float kHarmonicUpper = 8000;
// A phase anchor every so many frames.
constexpr int kAnchorEvery = 10;
constexpr float kSilence = -1000;
constexpr float kGenderLimit = 99;
// Pitches a note may ask for: below this the harmonics up to kHarmonicUpper
// would number in the thousands per frame; above half the sample rate there
// is nothing to render.
constexpr float kLowestPitch = 10;
// Notes of more samples than this are refused (about 6 hours at 44.1 kHz).
constexpr double kLongestNote = 1 << 30;

void Stage(const char* text) { std::puts(text); }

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

// The unit's voiced frames as HNM frames of kFrameSize points, with their
// phases.
struct SourceFrames {
  Mivo_List_HNMFrame_Float frames;
  Sorv_List_DataFrame_Float phases;
  Sorv_List_Int positions;
  PMatch_Float_Float map;

  explicit SourceFrames(const Quor_DB_Entry* entry, int sr) {
    Mivo_List_HNMFrame_Float_Ctor(&frames);
    Sorv_List_DataFrame_Float_Ctor(&phases);
    Sorv_List_Int_Ctor(&positions);
    PMatch_Float_Float_Ctor(&map);
    Mivo_HNMFrame_Float frame;
    Sorv_DataFrame_Float phase;
    Mivo_HNMFrame_Float_Ctor(&frame);
    Sorv_DataFrame_Float_Ctor(&phase);
    for (int i = 0; i <= entry->Frames_Index; i++) {
      const Quor_DB_Frame& f = entry->Frames[i];
      const int c = f.Freq_Index + 1;
      Mivo_HNMFrame_Float_Resize(&frame, kFrameSize, c);
      frame.SampleRate = sr;
      std::copy(f.Freq, f.Freq + c, frame.Hmnc.Freq);
      std::copy(f.Ampl, f.Ampl + c, frame.Hmnc.Ampl);
      Sorv_DataFrame_Float_Resize(&phase, c);
      std::copy(f.Phse, f.Phse + c, phase.Data);
      if (f.Noiz && entry->NoizSize > 0)
        Sorv_Resample_Linear_Float(frame.Noiz, f.Noiz, kBins, entry->NoizSize);
      else
        Sorv_VSet_Float(frame.Noiz, kSilence, kBins);
      const int index = Sorv_List_Int_Add(&positions, f.Pos);
      Mivo_List_HNMFrame_Float_Add(&frames, &frame, index);
      Sorv_List_DataFrame_Float_Add(&phases, &phase, index);
    }
    Mivo_HNMFrame_Float_Dtor(&frame);
    Sorv_DataFrame_Float_Dtor(&phase);
    Sorv_List_Int_ToPMatch_Float(&positions, &map);
  }
  ~SourceFrames() {
    Mivo_List_HNMFrame_Float_Dtor(&frames);
    Sorv_List_DataFrame_Float_Dtor(&phases);
    Sorv_List_Int_Dtor(&positions);
    PMatch_Float_Float_Dtor(&map);
  }
};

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

// Envelopes warped so that new(j) = old(j / gamma); bins past the warped
// range are silent.
void GenderWarp(Mivo_HNMContour_Float* contour, Mivo_HNMContour_Float* warped, float gamma,
                std::vector<float>& padded) {
  float dst_marks[2] = {0, kBins}, src_marks[2] = {0, kBins};
  if (gamma < 1)
    dst_marks[1] = kBins * gamma;
  else
    src_marks[1] = kBins / gamma;
  float* envelopes[2][2] = {{warped->Hmnc, contour->Hmnc}, {warped->Noiz, contour->Noiz}};
  for (auto& pair : envelopes) {
    Sorv_VSet_Float(pair[0], kSilence, kBins);
    // The stretch may read one value past the last bin: repeat it there.
    std::copy(pair[1], pair[1] + kBins, padded.begin());
    padded[kBins] = pair[1][kBins - 1];
    Sorv_MapStretch_Linear_Float_Float(pair[0], padded.data(), dst_marks, src_marks, 2, kBins);
  }
  std::swap(contour->Hmnc, warped->Hmnc);
  std::swap(contour->Noiz, warped->Noiz);
}

bool PitchInRange(const PMatch_Float_Float* freq, int sr) {
  if (freq->X_Index < 0) return false;
  for (int i = 0; i <= freq->X_Index; i++)
    if (!(freq->Y[i] >= kLowestPitch && freq->Y[i] < 0.5f * sr)) return false;
  return true;
}

bool RefuseUnit(const Quor_DB_Entry* entry, const Sorv_Wave_Float* src, const Quor_ResamplerPara* para) {
  const char* problem = nullptr;
  if (!(para->LengthRequire > 0))
    problem = "[Error] The note length must be above 0.\n";
  else if (entry->Pulses_Index < 1)
    problem = "[Error] The unit has fewer than two pitch pulses.\n";
  else if (entry->Frames_Index < 0)
    problem = "[Error] The unit has no frames.\n";
  else if (src->Size <= 0 || src->SampleRate <= 0)
    problem = "[Error] The unit has no samples.\n";
  else if (!(static_cast<double>(para->LengthRequire) * src->SampleRate < kLongestNote))
    problem = "[Error] The note is too long.\n";
  else if (entry->HopSize <= 0 || entry->Frames[0].Pos < 0)
    problem = "[Error] The unit's frames do not fit its wave.\n";
  else if (!PitchInRange(&para->Freq, src->SampleRate))
    problem = "[Error] The note's pitch lies outside 10 Hz to half the sample rate.\n";
  if (problem) std::fputs(problem, stderr);
  return problem != nullptr;
}

}  // namespace

int Quor_SynthUnit(Sorv_Wave_Float* dst, Sorv_Wave_Float* src, Quor_DB_Entry* entry,
                   Mivo_PitchModel* model, Quor_ResamplerPara* para) {
  if (RefuseUnit(entry, src, para)) {
    Sorv_Wave_Float_Resize(dst, 0);
    return 0;
  }

  Stage("Initializing windows...");
  Sorv_SetArch(0);
  std::vector<float> window(kFrameSize);
  Sorv_GenHanning_Float(window.data(), kFrameSize);
  Kesh_FWindow_Float grain_window;
  Kesh_FWindow_Gnrc_Float_Ctor(&grain_window);
  Sorv_FWindow_Float_SetPara(&grain_window, kGrainMin, kGrainMax, kGrainStep);
  Sorv_FWindow_Float_SetFunc(&grain_window, Kesh_Hanning_Size_Gnrc_Float, Kesh_Hanning_Valu_Gnrc_Float);
  Sorv_FWindow_Float_Initialize(&grain_window);

  Stage("Initializing waves...");
  const int sr = src->SampleRate;
  // The length is the one the milliseconds ask for, not the one their float
  // holds: 650 ms at 44100 Hz is 28665 samples although 0.65f * 44100 falls
  // just short of it. One float step up absorbs the storage error.
  const int n = static_cast<int>(std::floor(static_cast<double>(para->LengthRequire) * sr * (1.0 + FLT_EPSILON)));
  const int hop = entry->HopSize;
  Sorv_Wave_Float consonant, voiced;
  Sorv_Wave_Float_CtorSize(&consonant, n);
  Sorv_Wave_Float_CtorSize(&voiced, n);
  consonant.SampleRate = voiced.SampleRate = sr;
  Sorv_Wave_Float_Resize(dst, n);
  Sorv_Wave_Float_SetWindow(&consonant, window.data(), kFrameSize);
  Sorv_Wave_Float_SetWindow(&voiced, window.data(), kFrameSize);
  Sorv_Wave_Float_SetWindow(src, window.data(), kFrameSize);
  auto* consonant_io = reinterpret_cast<Sorv_IWave_Float*>(&consonant);
  auto* voiced_io = reinterpret_cast<Sorv_IWave_Float*>(&voiced);

  // The voiced part needs two frames after the junction; a shorter note is
  // the consonant part alone, cut to length.
  const int first_frame = entry->Frames[0].Pos;
  const bool with_hnm = n > static_cast<long long>(first_frame) + 3LL * hop;
  const int consonant_end = with_hnm ? entry->VOT + kConsonantTail : std::max(entry->VOT + kConsonantTail, n);

  Stage("Initializing PSOLA-based consonant synthesis...");
  Mivo_PSOLAItersizer_Float psola;
  Mivo_PSOLAItersizer_Float_Ctor(&psola);
  Mivo_PSOLAItersizer_Float_SetWave(&psola, consonant_io);
  Mivo_PSOLAItersizer_Float_SetPosition(&psola, 0);
  Mivo_PSOLAItersizer_Float_SetWindow(&psola, &grain_window);

  Stage("Initializing source PSOLA frames...");
  Sorv_List_Int pulses;
  Sorv_List_Int_Ctor(&pulses);
  for (int i = 0; i <= entry->Pulses_Index; i++) Sorv_List_Int_Add(&pulses, entry->Pulses[i]);
  Sorv_List_DataFrame_Float grains;
  Sorv_List_DataFrame_Float_Ctor(&grains);
  Sorv_List_DataFrame_Float_FromWave(&grains, reinterpret_cast<Sorv_IWave_Float*>(src), &pulses);
  PMatch_Float_Float pulse_map;
  PMatch_Float_Float_Ctor(&pulse_map);
  Sorv_List_Int_ToPMatch_Float(&pulses, &pulse_map);

  Stage("Frequency remapping...");
  RemapFrequency(&para->Freq, entry, sr);

  Stage("Pulse accumulative reconstruction...");
  for (double t = 0; t < consonant_end;) {
    const int k = std::max(PMatch_Float_Float_Query(&pulse_map, static_cast<float>(t)).LowerIndex, 0);
    const float f = PitchAt(&para->Freq, t / sr);
    if (!(f > 0) || k > grains.Frames_Index) break;
    Mivo_PSOLAItersizer_Float_Add(&psola, &grains.Frames[k], static_cast<int>(t));
    t += std::max(sr / f, 1.0f);  // a pulse list of one-sample periods still advances
  }

  Stage("PSOLA-based consonant synthesis...");
  Mivo_PSOLAItersizer_Float_IterNextTo(&psola, consonant_end);

  Stage("Initializing HNM frames...");
  SourceFrames source(entry, sr);

  Stage("Time mapping for HNM composition...");
  PMatch_Float_Float time_map;
  PMatch_Float_Float_Ctor(&time_map);
  BuildTimeMap(&time_map, entry, n);

  Stage("Interpolating & pitch-scaling target HNM frames...");
  Mivo_HNMItersizer_Float hnm;
  Mivo_HNMItersizer_Float_CtorSize(&hnm, kFrameSize);
  Mivo_HNMFrame_Float scratch;
  Mivo_HNMFrame_Float_CtorSize(&scratch, kFrameSize, 0);
  scratch.SampleRate = sr;
  mivo::PitchConvScratch<float> convert_scratch;
  mivo::PitchConvScratch_Ctor(&convert_scratch);
  Mivo_HNMContour_Float contour, warped;
  Mivo_HNMContour_Float_CtorSize(&contour, kFrameSize);
  Mivo_HNMContour_Float_CtorSize(&warped, kFrameSize);
  std::vector<float> padded(kBins + 1);
  if (with_hnm) {
    Mivo_HNMItersizer_Float_SetHopSize(&hnm, hop);
    Mivo_HNMItersizer_Float_SetWave(&hnm, voiced_io);
    const int last_frame = source.frames.Frames_Index;
    // Noise scaled by Breathness / 50; the gender warp's stretch factor.
    const float breath_offset = para->Breathness != 50 ? std::log(std::max(para->Breathness, 0.1f) * 0.02f) : 0.0f;
    if (para->Gender != 0) para->Gender = std::clamp(para->Gender, -kGenderLimit, kGenderLimit);
    const float gamma = (100 - para->Gender) * 0.01f;
    int counter = 1;
    for (int p = first_frame; p < n - hop; p += hop, counter++) {
      const float s = PMatch_Float_Float_Query(&time_map, static_cast<float>(p)).Y;
      const auto q = PMatch_Float_Float_Query(&source.map, std::floor(s));
      const int k = std::clamp(q.LowerIndex, 0, last_frame);
      const int k2 = k < last_frame ? k + 1 : k;
      const float r = std::clamp(q.Ratio, 0.0f, 1.0f);
      const float f = PitchAt(&para->Freq, static_cast<double>(p) / sr);
      const Mivo_HNMFrame_Float& a = source.frames.Frames[k];
      const Mivo_HNMFrame_Float& b = source.frames.Frames[k2];
      Mivo_Sinusoid_Float_InterpFrom(&scratch.Hmnc, &a.Hmnc, &b.Hmnc, r);
      Sorv_VSet_Float(scratch.Noiz, 0, kBins);
      Sorv_VFCMA_Float(scratch.Noiz, a.Noiz, 1 - r, kBins);
      Sorv_VFCMA_Float(scratch.Noiz, b.Noiz, r, kBins);

      mivo::PitchConvertWith(&contour, &scratch, model, f, kConvertUpper, sr, &convert_scratch);
      if (para->Breathness != 50) Sorv_VCAdd_Float(contour.Noiz, contour.Noiz, breath_offset, kBins);
      if (para->Gender != 0) GenderWarp(&contour, &warped, gamma, padded);
      Mivo_HNMFrame_Float_FromContour(&scratch, &contour, f, kHarmonicUpper);
      Mivo_HNMItersizer_Float_Add(&hnm, &scratch, p);

      if (counter % kAnchorEvery == 0) {
        Sorv_DataFrame_Float* phase = &source.phases.Frames[k];
        Mivo_PhaseSyncH_Float(phase, 0);
        Mivo_PhaseContract_Float(phase, Mivo_PitchModel_GetPhseCoh(model, f) * para->PhaseSync);
        Mivo_HNMItersizer_Float_AddPhase(&hnm, phase, p);
      }
    }
  }

  Stage("Concatenative PSOLA-HNM & initial phase analysis...");
  int junction = 0;
  if (with_hnm) {
    junction = hnm.PulseList.Frames[1];
    const float f1 = PitchAt(&para->Freq, static_cast<double>(junction) / sr);
    Sorv_Spectrum_Float s1, s2;
    Sorv_Spectrum_Float_CtorSize(&s1, kFrameSize);
    Sorv_Spectrum_Float_CtorSize(&s2, kFrameSize);
    Sorv_Spectrum_Float_FromWaveW(&s1, consonant_io, junction - kFrameSize / 2);
    Sorv_Spectrum_Float_FromWaveW(&s2, consonant_io, junction - kFrameSize / 2 + 1);
    float f0 = Mivo_F0FromSuccSpectrum_Peak_Float(&s1, &s2, 1, 0.5f * f1, 1.7f * f1);
    if (!(f0 > 0)) f0 = f1;
    const int harmonics = static_cast<int>(kHarmonicUpper / std::max(f0, kLowestPitch));
    Sorv_DataFrame_Float* phase0 = &source.phases.Frames[0];
    Mivo_HNMFrame_Float* second = &hnm.HNMList.Frames[1];
    Mivo_HNMFrame_Float_Resize(second, kFrameSize, harmonics);
    Mivo_HNMFrame_Float_FromSpectrumWithPhase(second, phase0, &s1, f0, harmonics);
    Sorv_Spectrum_Float_Dtor(&s1);
    Sorv_Spectrum_Float_Dtor(&s2);

    Stage("HNM synthesis...");
    hnm.PhaseControl = 1;
    Mivo_HNMItersizer_Float_SetPosition(&hnm, junction);
    Mivo_HNMItersizer_Float_SetInitPhase(&hnm, phase0);
    Mivo_HNMItersizer_Float_IterNextTo(&hnm, n - 2 * hop);
  } else {
    Stage("HNM synthesis...");
  }

  Stage("Concatenating...");
  if (with_hnm) {
    for (int i = 0; i < hop; i++) {
      const float w = static_cast<float>(i) / hop;
      voiced.Data[junction + i] *= w;
      consonant.Data[junction + i] *= 1 - w;
    }
    for (int i = junction + hop; i < n; i++) consonant.Data[i] = 0;
  }
  Sorv_VAdd_Float(dst->Data, consonant.Data, voiced.Data, n);
  Sorv_VCMul_Float(dst->Data, dst->Data, para->Volume * 0.01f, n);

  Stage("Freeing memory...");
  mivo::PitchConvScratch_Dtor(&convert_scratch);
  Mivo_HNMContour_Float_Dtor(&contour);
  Mivo_HNMContour_Float_Dtor(&warped);
  Mivo_HNMFrame_Float_Dtor(&scratch);
  Mivo_HNMItersizer_Float_Dtor(&hnm);
  PMatch_Float_Float_Dtor(&time_map);
  PMatch_Float_Float_Dtor(&pulse_map);
  Sorv_List_DataFrame_Float_Dtor(&grains);
  Sorv_List_Int_Dtor(&pulses);
  Mivo_PSOLAItersizer_Float_Dtor(&psola);
  // The window belongs to this call: no wave keeps a pointer to it.
  Sorv_Wave_Float_SetWindow(src, nullptr, 0);
  Sorv_Wave_Float_Dtor(&consonant);
  Sorv_Wave_Float_Dtor(&voiced);
  Kesh_FWindow_Gnrc_Float_Dtor(&grain_window);
  return 1;
}
