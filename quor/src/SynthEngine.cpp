#include "SynthEngine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "kesh/Scoped.h"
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
#include "sorv/Report.h"
#include "sorv/Routines.h"

namespace quor {

namespace {

constexpr int kBins = kFrameSize / 2 + 1;
// Fast window generator for the PSOLA grains.
constexpr float kGrainMin = 30, kGrainMax = 3000, kGrainStep = 20;
// Upper frequencies of the energy measure and of the rebuilt harmonics.
constexpr int kConvertUpper = 10000;
constexpr float kSilence = -1000;
constexpr float kGenderLimit = 99;

// Holders of the library objects a rendering uses.
using Wave = kesh::Scoped<Sorv_Wave_Float, Sorv_Wave_Float_Ctor, Sorv_Wave_Float_Dtor>;
using PSOLASynth =
    kesh::Scoped<Mivo_PSOLAItersizer_Float, Mivo_PSOLAItersizer_Float_Ctor, Mivo_PSOLAItersizer_Float_Dtor>;
using HNMSynth = kesh::Scoped<Mivo_HNMItersizer_Float, Mivo_HNMItersizer_Float_Ctor, Mivo_HNMItersizer_Float_Dtor>;
using IntList = kesh::Scoped<Sorv_List_Int, Sorv_List_Int_Ctor, Sorv_List_Int_Dtor>;
using FrameList = kesh::Scoped<Sorv_List_DataFrame_Float, Sorv_List_DataFrame_Float_Ctor, Sorv_List_DataFrame_Float_Dtor>;
using HNMFrameList =
    kesh::Scoped<Mivo_List_HNMFrame_Float, Mivo_List_HNMFrame_Float_Ctor, Mivo_List_HNMFrame_Float_Dtor>;
using DataFrame = kesh::Scoped<Sorv_DataFrame_Float, Sorv_DataFrame_Float_Ctor, Sorv_DataFrame_Float_Dtor>;
using HNMFrame = kesh::Scoped<Mivo_HNMFrame_Float, Mivo_HNMFrame_Float_Ctor, Mivo_HNMFrame_Float_Dtor>;
using Contour = kesh::Scoped<Mivo_HNMContour_Float, Mivo_HNMContour_Float_Ctor, Mivo_HNMContour_Float_Dtor>;
using Spectrum = kesh::Scoped<Sorv_Spectrum_Float, Sorv_Spectrum_Float_Ctor, Sorv_Spectrum_Float_Dtor>;
using Map = kesh::Scoped<PMatch_Float_Float, PMatch_Float_Float_Ctor, PMatch_Float_Float_Dtor>;
using ConvertScratch = kesh::Scoped<mivo::PitchConvScratch<float>, mivo::PitchConvScratch_Ctor<float>,
                                    mivo::PitchConvScratch_Dtor<float>>;

// One progress line of the rendering.
void Stage(const char* text) { Sorv_Reportf(SORV_REPORT_PROGRESS, "%s\n", text); }

// The harmonics of a frame from `from` Hz up become noise: what the analysis
// took for harmonics there are peaks of the noise spectrum (each its
// amplitude times a quarter of the analysis window, as the peak measure
// scaled it). The log levels of those peaks, joined from one to the next,
// raise the noise envelope where they lie above it, like the envelope of the
// noise's own peaks; the frame keeps only its harmonics below `from`.
void FoldIntoNoise(Mivo_HNMFrame_Float* frame, float from, int analysisWindow, int sr) {
  const float scale = 0.25f * static_cast<float>(analysisWindow);
  int keep = 0;
  while (keep < frame->Hmnc.Size && frame->Hmnc.Freq[keep] < from) keep++;
  float last_bin = -1, last_level = 0;
  for (int k = keep; k < frame->Hmnc.Size; k++) {
    const float a = frame->Hmnc.Ampl[k], f = frame->Hmnc.Freq[k];
    if (!(a > 0) || !(f > 0)) continue;
    const float bin = f * kFrameSize / sr;
    if (!(bin < kBins)) break;
    const float level = std::log(a * scale);
    const int b0 = last_bin < 0 ? static_cast<int>(std::lround(bin)) : static_cast<int>(std::ceil(last_bin));
    for (int b = std::max(b0, 0); b <= static_cast<int>(bin) && b < kBins; b++) {
      const float r = last_bin < 0 || bin <= last_bin ? 1.0f : (b - last_bin) / (bin - last_bin);
      const float v = last_bin < 0 ? level : last_level + r * (level - last_level);
      if (v > frame->Noiz[b]) frame->Noiz[b] = v;
    }
    last_bin = bin;
    last_level = level;
  }
  Mivo_HNMFrame_Float_Resize(frame, kFrameSize, keep);
}

// The unit's frames as HNM frames of kFrameSize points, with their phases.
// A frame's noise envelope is allocated and brought to kFrameSize points
// (and, for a frame without voice, its harmonics folded into it) when the
// note first reads the frame: a note reads few of a long unit's frames, and
// none after the voice it holds.
struct SourceFrames {
  HNMFrameList frames;
  FrameList phases;
  IntList positions;
  Map map;

  int first = 0;  // entry index of frames.Frames[0]

  // The entry's frames first .. last (all of them when last < 0).
  SourceFrames(const Quor_DB_Entry* entry, int sr, const std::vector<char>* voiced, int from, int last)
      : entry_(entry), sr_(sr), voiced_(voiced) {
    first = std::clamp(from, 0, std::max(entry->Frames_Index, 0));
    if (last < 0 || last > entry->Frames_Index) last = entry->Frames_Index;
    HNMFrame frame;
    DataFrame phase;
    for (int i = first; i <= last; i++) {
      const Quor_DB_Frame& f = entry->Frames[i];
      const int c = f.Freq_Index + 1;
      Mivo_HNMFrame_Float_Resize(frame, 0, c);
      frame->SampleRate = sr;
      std::copy(f.Freq, f.Freq + c, frame->Hmnc.Freq);
      std::copy(f.Ampl, f.Ampl + c, frame->Hmnc.Ampl);
      Sorv_DataFrame_Float_Resize(phase, c);
      std::copy(f.Phse, f.Phse + c, phase->Data);
      const int index = Sorv_List_Int_Add(positions, f.Pos);
      Mivo_List_HNMFrame_Float_Add(frames, frame, index);
      Sorv_List_DataFrame_Float_Add(phases, phase, index);
    }
    ready_.assign(static_cast<size_t>(frames->Frames_Index + 1), 0);
    Sorv_List_Int_ToPMatch_Float(positions, map);
  }

  // Frame k (an index of `frames`), ready to be read.
  const Mivo_HNMFrame_Float& Get(int k) {
    Mivo_HNMFrame_Float* frame = &frames->Frames[k];
    if (!ready_[k]) {
      const int i = first + k;
      const Quor_DB_Frame& f = entry_->Frames[i];
      Mivo_HNMFrame_Float_Resize(frame, kFrameSize, frame->Hmnc.Size);
      if (f.Noiz && entry_->NoizSize > 0)
        Sorv_Resample_Linear_Float(frame->Noiz, f.Noiz, kBins, entry_->NoizSize);
      else
        Sorv_VSet_Float(frame->Noiz, kSilence, kBins);
      // The analysis window is 16 times the stored noise envelope.
      const bool unvoiced = voiced_ && i < static_cast<int>(voiced_->size()) && !(*voiced_)[i];
      if (unvoiced) FoldIntoNoise(frame, 0, 16 * entry_->NoizSize, sr_);
      ready_[k] = 1;
    }
    return *frame;
  }

 private:
  const Quor_DB_Entry* entry_;
  int sr_;
  const std::vector<char>* voiced_;
  std::vector<char> ready_;
};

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

// The grain windows, tabulated once per process for the grains up to a size
// and read only after that. A table reaching further than the grains gives
// the same windows (its sizes keep their parity and steps), so each note
// takes the smallest of a few tables that covers its longest grain.
Kesh_FWindow_Float* SharedGrainWindow(int longestGrain) {
  constexpr int kTableStep = 200;  // even, so the windows' centring is the same in every table
  int reach = (longestGrain + 3 * static_cast<int>(kGrainStep) + kTableStep - 1) / kTableStep * kTableStep;
  reach = std::clamp(reach, kTableStep, static_cast<int>(kGrainMax));
  using Table = kesh::Scoped<Kesh_FWindow_Float, Kesh_FWindow_Gnrc_Float_Ctor, Kesh_FWindow_Gnrc_Float_Dtor>;
  static std::mutex guard;
  static std::map<int, std::unique_ptr<Table>> tables;  // released at exit
  std::lock_guard<std::mutex> lock(guard);
  std::unique_ptr<Table>& table = tables[reach];
  if (!table) {
    table = std::make_unique<Table>();
    Sorv_FWindow_Float_SetPara(*table, kGrainMin, static_cast<float>(reach), kGrainStep);
    Sorv_FWindow_Float_SetFunc(*table, Kesh_Hanning_Size_Gnrc_Float, Kesh_Hanning_Valu_Gnrc_Float);
    Sorv_FWindow_Float_Initialize(*table);
  }
  return table->get();
}

}  // namespace

int RenderPlan(Sorv_Wave_Float* dst, Sorv_Wave_Float* src, const Quor_DB_Entry* entry, Mivo_PitchModel* model,
               const NotePlan& plan) {
  Stage("Initializing windows...");
  std::vector<float> window(kFrameSize);
  Sorv_GenHanning_Float(window.data(), kFrameSize);
  // A grain spans the two periods around its pulse.
  int longest_grain = 0;
  for (int i = 1; i <= entry->Pulses_Index; i++)
    longest_grain = std::max(longest_grain, 2 * (entry->Pulses[i] - entry->Pulses[i - 1]));
  Kesh_FWindow_Float* grain_window = SharedGrainWindow(longest_grain);

  Stage("Initializing waves...");
  const int sr = src->SampleRate;
  const int n = plan.n;
  const int hop = entry->HopSize;
  Wave consonant(Sorv_Wave_Float_CtorSize, n), voiced(Sorv_Wave_Float_CtorSize, n);
  consonant->SampleRate = voiced->SampleRate = sr;
  Sorv_Wave_Float_Resize(dst, n);
  Sorv_Wave_Float_SetWindow(consonant, window.data(), kFrameSize);
  Sorv_Wave_Float_SetWindow(voiced, window.data(), kFrameSize);
  Sorv_Wave_Float_SetWindow(src, window.data(), kFrameSize);
  // The window belongs to this call: no wave keeps a pointer to it.
  struct DropWindow {
    Sorv_Wave_Float* wave;
    ~DropWindow() { Sorv_Wave_Float_SetWindow(wave, nullptr, 0); }
  } drop_window{src};
  auto* consonant_io = reinterpret_cast<Sorv_IWave_Float*>(consonant.get());
  auto* voiced_io = reinterpret_cast<Sorv_IWave_Float*>(voiced.get());
  const bool with_hnm = plan.withHnm;

  Stage("Initializing PSOLA-based consonant synthesis...");
  PSOLASynth psola;
  Mivo_PSOLAItersizer_Float_SetWave(psola, consonant_io);
  Mivo_PSOLAItersizer_Float_SetPosition(psola, 0);
  Mivo_PSOLAItersizer_Float_SetWindow(psola, grain_window);

  Stage("Initializing source PSOLA frames...");
  IntList pulses;
  for (int i = 0; i <= entry->Pulses_Index; i++) Sorv_List_Int_Add(pulses, entry->Pulses[i]);
  Map pulse_map;
  Sorv_List_Int_ToPMatch_Float(pulses, pulse_map);

  Stage("Frequency remapping...");
  // The grains the note places: which pulse's grain goes where. A grain
  // spans the distance to the pulse before it (the first, to the one after),
  // and there is none without two pulses.
  const int last_grain = entry->Pulses_Index >= 1 ? entry->Pulses_Index : -1;
  std::vector<std::pair<int, int>> placed;  // (output position, pulse)
  for (double t = 0; t < plan.psolaEnd;) {
    const float at = plan.grainMap ? PMatch_Float_Float_Query(plan.grainMap, static_cast<float>(t)).Y
                                   : static_cast<float>(t);
    const int k = std::max(PMatch_Float_Float_Query(pulse_map, at).LowerIndex, 0);
    const float f = plan.grainPitch(t);
    if (!(f > 0) || k > last_grain) break;
    placed.emplace_back(static_cast<int>(t), k);
    t += std::max(sr / f, 1.0f);  // a pulse list of one-sample periods still advances
  }

  Stage("Pulse accumulative reconstruction...");
  if (!placed.empty()) {
    // Only the grains of the pulses the note reads are cut from the wave,
    // with the pulse before the first (for its span) and one after.
    int lo = last_grain, hi = 0;
    for (const auto& g : placed) {
      lo = std::min(lo, g.second);
      hi = std::max(hi, g.second);
    }
    const int from = std::max(lo - 1, 0), to = std::min(hi + 1, last_grain);
    IntList used;
    for (int i = from; i <= to; i++) Sorv_List_Int_Add(used, entry->Pulses[i]);
    FrameList grains;
    Sorv_List_DataFrame_Float_FromWave(grains, reinterpret_cast<Sorv_IWave_Float*>(src), used);
    for (const auto& g : placed)
      if (g.second - from <= grains->Frames_Index)
        Mivo_PSOLAItersizer_Float_Add(psola, &grains->Frames[g.second - from], g.first);
  }

  Stage("PSOLA-based consonant synthesis...");
  Mivo_PSOLAItersizer_Float_IterNextTo(psola, plan.psolaEnd);

  Stage("Initializing HNM frames...");
  SourceFrames source(entry, sr, plan.voiced, plan.firstSourceFrame, plan.lastSourceFrame);

  Stage("Time mapping for HNM composition...");

  Stage("Interpolating & pitch-scaling target HNM frames...");
  HNMSynth hnm(Mivo_HNMItersizer_Float_CtorSize, kFrameSize);
  HNMFrame scratch(Mivo_HNMFrame_Float_CtorSize, kFrameSize, 0);
  scratch->SampleRate = sr;
  ConvertScratch convert_scratch;
  Contour contour(Mivo_HNMContour_Float_CtorSize, kFrameSize), warped(Mivo_HNMContour_Float_CtorSize, kFrameSize);
  std::vector<float> padded(kBins + 1);
  if (with_hnm) {
    Mivo_HNMItersizer_Float_SetHopSize(hnm, hop);
    Mivo_HNMItersizer_Float_SetWave(hnm, voiced_io);
    const int last_frame = source.frames->Frames_Index;
    // Noise scaled by Breathness / 50; the gender warp's stretch factor.
    const float breath_offset = plan.breathiness != 50 ? std::log(std::max(plan.breathiness, 0.1f) * 0.02f) : 0.0f;
    const float gender = plan.gender != 0 ? std::clamp(plan.gender, -kGenderLimit, kGenderLimit) : 0.0f;
    const float gamma = (100 - gender) * 0.01f;
    const float* noise_offset =
        plan.noiseOffset && static_cast<int>(plan.noiseOffset->size()) == kBins ? plan.noiseOffset->data() : nullptr;
    int counter = 1;
    const int frames_end = plan.framesEnd >= 0 ? plan.framesEnd : n - hop;
    for (int p = plan.firstFrame; p < frames_end; p += hop, counter++) {
      const float s = PMatch_Float_Float_Query(plan.timeMap, static_cast<float>(p)).Y;
      const auto q = PMatch_Float_Float_Query(source.map.get(), std::floor(s));
      const int k = std::clamp(q.LowerIndex, 0, last_frame);
      const int k2 = k < last_frame ? k + 1 : k;
      const float r = std::clamp(q.Ratio, 0.0f, 1.0f);
      const float f = plan.framePitch(p);
      const Mivo_HNMFrame_Float& a = source.Get(k);
      const Mivo_HNMFrame_Float& b = source.Get(k2);
      Mivo_Sinusoid_Float_InterpFrom(&scratch->Hmnc, &a.Hmnc, &b.Hmnc, r);
      Sorv_VSet_Float(scratch->Noiz, 0, kBins);
      Sorv_VFCMA_Float(scratch->Noiz, a.Noiz, 1 - r, kBins);
      Sorv_VFCMA_Float(scratch->Noiz, b.Noiz, r, kBins);

      // Between a voiced and an unvoiced frame the harmonics fade (and the
      // voice's noise offset with them).
      float voicing = 1;
      if (plan.voiced) {
        const auto& v = *plan.voiced;
        const int ka = source.first + k, kb = source.first + k2;
        voicing = (1 - r) * (ka < static_cast<int>(v.size()) && v[ka] ? 1.0f : 0.0f) +
                  r * (kb < static_cast<int>(v.size()) && v[kb] ? 1.0f : 0.0f);
      }
      mivo::PitchConvertWith(contour.get(), scratch.get(), model, f, kConvertUpper, sr, convert_scratch.get());
      if (plan.breathiness != 50) Sorv_VCAdd_Float(contour->Noiz, contour->Noiz, breath_offset, kBins);
      if (noise_offset) {
        const float w = voicing * std::clamp(1 + (s - plan.noiseOffsetFrom) / (2.0f * hop), 0.0f, 1.0f);
        if (w > 0) Sorv_VFCMA_Float(contour->Noiz, noise_offset, w, kBins);
      }
      if (gender != 0) GenderWarp(contour, warped, gamma, padded);
      Mivo_HNMFrame_Float_FromContour(scratch, contour, f, plan.harmonicUpper);
      if (voicing < 1) Sorv_VCMul_Float(scratch->Hmnc.Ampl, scratch->Hmnc.Ampl, voicing, scratch->Hmnc.Size);
      Mivo_HNMItersizer_Float_Add(hnm, scratch, p);

      if (plan.anchorEvery > 0 && counter % plan.anchorEvery == 0) {
        Sorv_DataFrame_Float* phase = &source.phases->Frames[k];
        Mivo_PhaseSyncH_Float(phase, 0);
        Mivo_PhaseContract_Float(phase, Mivo_PitchModel_GetPhseCoh(model, f) * plan.phaseSync);
        Mivo_HNMItersizer_Float_AddPhase(hnm, phase, p);
      }
    }
  }

  Stage("Concatenative PSOLA-HNM & initial phase analysis...");
  int junction = 0;
  if (with_hnm) {
    junction = hnm->PulseList.Frames[1];
    // The first voiced frame starts from the phases of the frame it is made
    // from (or, for the unit's note, of the unit's first frame).
    int start_frame = 0;
    if (plan.phaseFromJunction) {
      const float at = PMatch_Float_Float_Query(plan.timeMap, static_cast<float>(junction)).Y;
      start_frame = std::clamp(PMatch_Float_Float_Query(source.map, std::floor(at)).LowerIndex, 0,
                               source.phases->Frames_Index);
    }
    Sorv_DataFrame_Float* phase0 = &source.phases->Frames[start_frame];
    if (plan.junctionFromSpectrum) {
      const float f1 = plan.framePitch(junction);
      Spectrum s1(Sorv_Spectrum_Float_CtorSize, kFrameSize), s2(Sorv_Spectrum_Float_CtorSize, kFrameSize);
      Sorv_Spectrum_Float_FromWaveW(s1, consonant_io, junction - kFrameSize / 2);
      Sorv_Spectrum_Float_FromWaveW(s2, consonant_io, junction - kFrameSize / 2 + 1);
      float f0 = Mivo_F0FromSuccSpectrum_Peak_Float(s1, s2, 1, 0.5f * f1, 1.7f * f1);
      if (!(f0 > 0)) f0 = f1;
      const int harmonics = static_cast<int>(plan.harmonicUpper / std::max(f0, kLowestPitch));
      Mivo_HNMFrame_Float* second = &hnm->HNMList.Frames[1];
      Mivo_HNMFrame_Float_Resize(second, kFrameSize, harmonics);
      Mivo_HNMFrame_Float_FromSpectrumWithPhase(second, phase0, s1, f0, harmonics);
    }

    Stage("HNM synthesis...");
    hnm->PhaseControl = 1;
    Mivo_HNMItersizer_Float_SetPosition(hnm, junction);
    Mivo_HNMItersizer_Float_SetInitPhase(hnm, phase0);
    Mivo_HNMItersizer_Float_IterNextTo(hnm, plan.hnmEnd >= 0 ? plan.hnmEnd : n - 2 * hop);
  } else {
    Stage("HNM synthesis...");
  }

  Stage("Concatenating...");
  if (with_hnm && plan.psolaShare) {
    const std::vector<float>& share = *plan.psolaShare;
    for (int i = 0; i < n; i++) {
      // The PSOLA part alone up to the junction, then handing over in a hop.
      const float ramp = i < junction ? 1.0f : i < junction + hop ? 1.0f - static_cast<float>(i - junction) / hop : 0.0f;
      const float w = std::max(ramp, i < static_cast<int>(share.size()) ? share[i] : 0.0f);
      consonant->Data[i] *= w;
      voiced->Data[i] *= 1 - w;
    }
  } else if (with_hnm) {
    for (int i = 0; i < hop; i++) {
      const float w = static_cast<float>(i) / hop;
      voiced->Data[junction + i] *= w;
      consonant->Data[junction + i] *= 1 - w;
    }
    for (int i = junction + hop; i < n; i++) consonant->Data[i] = 0;
  }
  Sorv_VAdd_Float(dst->Data, consonant->Data, voiced->Data, n);
  Sorv_VCMul_Float(dst->Data, dst->Data, plan.volume * 0.01f, n);

  // The holders release everything as the call returns.
  Stage("Freeing memory...");
  return 1;
}

}  // namespace quor
