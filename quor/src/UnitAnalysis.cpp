// One recorded unit into its database record: onset, F0 curve, pitch pulses,
// HNM frames, and the invariant region found from the frames' harmonic
// envelopes.

#include "quor/UnitAnalysis.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "mivo/HNMContour.h"
#include "mivo/HNMFrame.h"
#include "mivo/Iterator/F0Iterlyzer.h"
#include "mivo/Iterator/HNMIterlyzer.h"
#include "mivo/Iterator/PSOLAIterlyzer.h"
#include "mivo/VOT.h"
#include "kesh/Scoped.h"
#include "quor/UnitName.h"
#include "sorv/Report.h"
#include "sorv/Routines.h"

namespace {

// Defaults of the run settings (genzepa's option table).
constexpr float kDefaultUpperF0 = 700.0f;
constexpr float kDefaultLowerF0 = 80.0f;
constexpr float kDefaultSinuUpperFreq = 10000.0f;
constexpr int kDefaultHopSize = 256;
constexpr int kDefaultWinSize = 2048;
constexpr int kDefaultHNMOffset = 500;
constexpr float kDefaultInvarThreshold = 0.003f;

// F0 tracking: the tracker runs in fixed-range mode between half the lower
// bound and the upper bound, starting a little after the onset, and its
// curve is cleaned with a median test over a window of 4000 samples.
constexpr float kF0AmpThreshold = 0.01f;
constexpr int kF0YINWinSize = 300;
constexpr float kF0YINThreshold = 0.2f;
constexpr int kF0HopSize = 256;
constexpr int kF0StartAfterOnset = 2000;
constexpr int kPreAnalysisSpan = 10000;  // pre-analyses vote over at most this much after the onset
constexpr int kF0CleanWindow = 4000;
constexpr float kF0CleanThreshold = 0.15f;
// Voice before the onset: at least this many F0 points in a row, each within
// this gap (samples) and relative step of the one before.
constexpr int kVoiceRunPoints = 10;
constexpr float kVoiceRunGap = 2.0f * kF0HopSize;
constexpr float kVoiceRunStep = 0.08f;

// PSOLA starts 3000 samples after the onset; HNM starts 2000 samples after
// its own start position (onset + offset) and walks back to it.
constexpr int kPSOLAStartAfterOnset = 3000;
constexpr int kHNMStartAfterOffset = 2000;

// The noise envelope is stored at 1/16 of the window's bin count; values
// below the floor are clamped to it first.
constexpr int kNoizSizeDivisor = 16;
constexpr float kNoizFloor = -1000.0f;

// Invariant region: every 10th frame from 20 % to 70 % of the unit is a
// reference; an envelope ends at its first value below -100.
constexpr double kReferenceFrom = 0.02;
constexpr double kReferenceTo = 0.07;
constexpr int kReferenceStride = 10;
constexpr float kEnvelopeEnd = -100.0f;
constexpr int kSmoothDivisor = 8;  // smoothing width at most F / 8 frames
// Frames whose loudest harmonic lies this far below the unit's loudest
// (-40 dB) are silence or breath, not the sung vowel: they neither serve as
// references nor can be part of the invariant region. Without this a unit
// whose voice ends before the reference span (a long silent tail) matched its
// silence best, and every long note sung from it went silent.
constexpr float kQuietRatio = 0.01f;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

const char* NameOf(Quor_Lumo_Entry* entry) { return String_GetChars(&entry->Name); }

// The first index k < n with e[k] below the envelope end, 0 when none.
int EnvelopeEnd(const float* e, int n) {
  for (int k = 0; k < n; k++)
    if (e[k] < kEnvelopeEnd) return k;
  return 0;
}

// An F0 curve ready for the pulse and HNM walks: the placeholder point at 0
// takes the next point's F0 when the cleaning left it at 0 (too few points to
// clean). False when the curve holds no usable F0 at all.
bool SettleF0Curve(PMatch_Float_Float* curve) {
  if (curve->X_Index < 0) return false;
  if (!(curve->Y[0] > 0) && curve->X_Index >= 1) curve->Y[0] = curve->Y[1];
  for (int i = 0; i <= curve->X_Index; i++)
    if (!(curve->Y[i] > 0)) return false;
  return true;
}

// Fills the database record from the PSOLA pulses and the HNM frames of the
// walks in `parts`, in order (clamping the frames' noise envelopes in place).
struct FramePart {
  Mivo_HNMIterlyzer_Float* hnm;
  int count;  // its first `count` frames
};

void ConvertFrames(Quor_DB_Entry* db, const std::vector<FramePart>& parts, const std::vector<int>& pulses, int Z,
                   int H) {
  const int oldNoizSize = db->NoizSize;
  db->HopSize = H;
  db->NoizSize = Z / kNoizSizeDivisor;

  const int npulses = static_cast<int>(pulses.size());
  Quor_DB_Entry_ResizePulses(db, npulses);
  for (int i = 0; i < npulses; i++) db->Pulses[i] = pulses[i];

  int total = 0;
  for (const FramePart& part : parts) total += part.count;
  Quor_DB_Entry_ResizeFrames(db, total);
  const int bins = Z / 2 + 1;
  int at = 0;
  for (const FramePart& part : parts) {
    Mivo_HNMIterlyzer_Float* hnm = part.hnm;
    for (int i = 0; i < part.count; i++, at++) {
      Quor_DB_Frame* out = &db->Frames[at];
      Mivo_HNMFrame_Float* in = &hnm->HNMList.Frames[i];
      out->Pos = hnm->PulseList.Frames[i];
      // A kept frame already has a noise buffer of the right size.
      if (!out->Noiz || oldNoizSize != db->NoizSize) Quor_DB_Frame_AllocNoiz(out, db->NoizSize);
      // The frame's envelope has NoizSize / 2 + 1 values, normally Z / 2 + 1.
      const int have = in->Noiz ? in->NoizSize / 2 + 1 : 0;
      const int n = have < bins ? have : bins;
      for (int k = 0; k < n; k++)
        if (!(in->Noiz[k] >= kNoizFloor)) in->Noiz[k] = kNoizFloor;
      if (n > 1)
        Sorv_Resample_Linear_Float(out->Noiz, in->Noiz, db->NoizSize, n);
      else
        for (int k = 0; k < db->NoizSize; k++) out->Noiz[k] = n == 1 ? in->Noiz[0] : kNoizFloor;

      const Sorv_DataFrame_Float* phase = i <= hnm->PhaseList.Frames_Index ? &hnm->PhaseList.Frames[i] : nullptr;
      int C = phase ? phase->Size : 0;
      if (C > in->Hmnc.Size) C = in->Hmnc.Size;
      if (C < 0) C = 0;
      Quor_DB_Frame_Resize(out, C);
      for (int k = 0; k < C; k++) {
        out->Freq[k] = in->Hmnc.Freq[k];
        out->Ampl[k] = in->Hmnc.Ampl[k];
        out->Phse[k] = phase->Data[k];
      }
    }
  }
}

// A frame of a unit without voice: what its analysis took for harmonics is
// part of the noise. Each harmonic's spectral peak (amplitude times a
// quarter of the window, as the peak measure scaled it) raises the noise
// envelope where it lies, and the frame keeps no harmonic.
void FoldHarmonicsIntoNoise(Quor_DB_Frame* f, int noizSize, int Z, int sampleRate) {
  if (f->Noiz && noizSize > 1 && sampleRate > 0) {
    const float perBin = 0.5f * static_cast<float>(sampleRate) / static_cast<float>(noizSize - 1);
    const float scale = 0.25f * static_cast<float>(Z);
    for (int k = 0; k <= f->Ampl_Index; k++) {
      if (!(f->Ampl[k] > 0) || !(f->Freq[k] > 0)) continue;
      const int j = static_cast<int>(std::lround(f->Freq[k] / perBin));
      if (j < 0 || j >= noizSize) continue;
      const float level = std::log(f->Ampl[k] * scale);
      if (level > f->Noiz[j]) f->Noiz[j] = level;
    }
  }
  Quor_DB_Frame_Resize(f, 0);
}

// The invariant region of the frames (indices of its two ends). Each frame is
// scored against a bounded set of reference frames, so the search stays
// linear in the unit's length: a long unit takes an even spread of at most
// kMaxReferences of its usual references. Only the references' envelopes are
// kept; every other frame's envelope is made in turn in one buffer.
constexpr int kMaxReferences = 64;

void FindInvariant(const Mivo_HNMIterlyzer_Float* hnm, int Z, int H, float tolerance, int* left, int* right) {
  const int F = hnm->HNMList.Frames_Index;
  *left = 0;
  *right = F;
  std::vector<float> A, M, scratch;
  std::vector<float> level;
  try {
    A.assign(static_cast<size_t>(F + 1), 0.0f);
    M.assign(static_cast<size_t>(F + 1), 0.0f);
    scratch.assign(static_cast<size_t>(Z / 2 + 1), 0.0f);
    level.assign(static_cast<size_t>(F + 1), 0.0f);
  } catch (const std::bad_alloc&) {
    return;  // the whole range
  }
  // Loudness of each frame: its strongest harmonic.
  float loudest = 0;
  for (int k = 0; k <= F; k++) {
    const Mivo_Sinusoid_Float& h = hnm->HNMList.Frames[k].Hmnc;
    for (int i = 0; i < h.Size; i++) level[k] = std::max(level[k], std::fabs(h.Ampl[i]));
    loudest = std::max(loudest, level[k]);
  }
  auto quiet = [&](int k) { return !(level[k] >= kQuietRatio * loudest) || loudest <= 0; };

  std::vector<int> refs;
  for (int j = static_cast<int>(kReferenceFrom * F); j < kReferenceTo * F; j++)
    if (!quiet(kReferenceStride * j)) refs.push_back(kReferenceStride * j);
  // A voice that ends before the usual references: every tenth sounding frame.
  if (refs.empty())
    for (int k = 0; k <= F; k += kReferenceStride)
      if (!quiet(k)) refs.push_back(k);
  // Each capped reference stands for those between it and the next, so that
  // the scores keep the scale the tolerance is meant for.
  double weight = 1.0;
  if (refs.size() > static_cast<size_t>(kMaxReferences)) {
    weight = static_cast<double>(refs.size()) / kMaxReferences;
    std::vector<int> spread(kMaxReferences);
    const size_t last = refs.size() - 1;
    for (int i = 0; i < kMaxReferences; i++) spread[i] = refs[i * last / (kMaxReferences - 1)];
    refs.swap(spread);
  }

  const int R = static_cast<int>(refs.size());
  Mivo_List_HNMContour_Float references;
  Mivo_List_HNMContour_Float_CtorSize(&references, R, Z);
  for (int r = 0; r < R; r++) Mivo_HNMFrame_Float_ToContour(&hnm->HNMList.Frames[refs[r]], &references.Frames[r]);
  Mivo_HNMContour_Float c;
  Mivo_HNMContour_Float_CtorSize(&c, Z);
  for (int k = 0; k <= F; k++) {
    if (R == 0) break;
    Mivo_HNMFrame_Float_ToContour(&hnm->HNMList.Frames[k], &c);
    // The references in their order, so every sum is formed as it always was.
    for (int r = 0; r < R; r++) {
      const Mivo_HNMContour_Float* ref = &references.Frames[r];
      const float d = Quor_ContourDistance(ref->Hmnc, ref->Size, c.Hmnc, c.Size, scratch.data());
      A[k] += static_cast<float>(1.0 / (1.0 + std::exp(-static_cast<double>(d))) / F * weight);
    }
  }
  Mivo_HNMContour_Float_Dtor(&c);
  Mivo_List_HNMContour_Float_Dtor(&references);

  for (int k = 0; k <= F; k++)
    if (quiet(k) && !(loudest <= 0)) A[k] = std::numeric_limits<float>::quiet_NaN();
  int W = F / kSmoothDivisor;
  if (H > 0 && Z / H < W) W = Z / H;
  if (H <= 0) W = 0;
  Quor_InvariantFromScores(A.data(), M.data(), F, W, tolerance, left, right);
}

}  // namespace

void Quor_GenSettings_Default(Quor_GenSettings* s) {
  s->UpperF0 = kDefaultUpperF0;
  s->LowerF0 = kDefaultLowerF0;
  s->F0Method = QUOR_GEN_YIN;
  s->SinuUpperFreq = kDefaultSinuUpperFreq;
  s->HopSize = kDefaultHopSize;
  s->WinSize = kDefaultWinSize;
  s->WindowType = QUOR_GEN_HANNING;
  s->VOT = 0;
  s->VOTGiven = 0;
  s->HNMOffset = kDefaultHNMOffset;
  s->InvarThreshold = kDefaultInvarThreshold;
  s->Verbose = 0;
  s->AllowUnvoiced = 0;
}

void Quor_GenSettings_MakeWindow(const Quor_GenSettings* s, float* window) {
  switch (s->WindowType) {
    case QUOR_GEN_HAMMING: Sorv_GenHamming_Float(window, s->WinSize); break;
    case QUOR_GEN_BLACKMAN: Sorv_GenBlackman_Float(window, s->WinSize); break;
    default: Sorv_GenHanning_Float(window, s->WinSize); break;
  }
}

float Quor_ContourDistance(const float* a, int sizeA, const float* b, int sizeB, float* scratch) {
  if (sizeA != sizeB) return -1;
  const int n = sizeA / 2 + 1;
  const int ia = EnvelopeEnd(a, n), ib = EnvelopeEnd(b, n);
  const int C = (ia < ib ? ia : ib) / 2;
  // No common harmonic band: nothing tells the two apart.
  if (C <= 0) return 0;
  Sorv_VSub_Float(scratch, a, b, C);
  Sorv_VMul_Float(scratch, scratch, scratch, C);
  return Sorv_VSum_Float(scratch, 0, C) / C;
}

void Quor_InvariantFromScores(const float* A, float* M, int F, int W, float tolerance, int* left, int* right) {
  for (int k = 0; k <= F; k++) M[k] = A[k];
  if (W <= 0) {
    *left = 0;
    *right = F;
    return;
  }
  if (W < F - W) {
    // The mean of the 2W raw scores from i (summed afresh, so that one NaN
    // spoils only the means that contain it).
    for (int i = 0; i <= F - 2 * W - 1; i++) {
      double sum = 0;
      for (int k = i; k < i + 2 * W; k++) sum += A[k];
      M[W + i] = static_cast<float>(sum * 0.5 / W);
    }
  }
  int m = -1;
  for (int k = 0; k <= F; k++)
    if (!std::isnan(M[k]) && (m < 0 || M[k] < M[m])) m = k;
  if (m < 0) {
    *left = 0;
    *right = F;
    return;
  }
  const float T = M[m] + tolerance;
  auto above = [&](int k) { return std::isnan(M[k]) || M[k] > T; };
  *left = 0;
  for (int k = m; k >= 1; k--)
    if (above(k)) {
      *left = k;
      break;
    }
  *right = F;
  for (int k = m; k <= F; k++)
    if (above(k)) {
      *right = k;
      break;
    }
}

int Quor_GenerateUnit(Quor_Lumo_Entry* entry, Quor_DB_Entry* dbentry, Sorv_Wave_Float* wave,
                      const Quor_GenSettings* s) {
  return Quor_GenerateUnitTimed(entry, dbentry, wave, s, nullptr);
}

namespace {

using F0Tracker = kesh::Scoped<Mivo_F0Iterlyzer_Float, Mivo_F0Iterlyzer_Float_Ctor, Mivo_F0Iterlyzer_Float_Dtor>;
using PulseMarker =
    kesh::Scoped<Mivo_PSOLAIterlyzer_Float, Mivo_PSOLAIterlyzer_Float_Ctor, Mivo_PSOLAIterlyzer_Float_Dtor>;
using HNMWalk = kesh::Scoped<Mivo_HNMIterlyzer_Float, Mivo_HNMIterlyzer_Float_Ctor, Mivo_HNMIterlyzer_Float_Dtor>;

// The analysers of one run, each made by the stage that needs it and
// released together whichever stage stops the run.
struct AnalysisWork {
  F0Tracker f0{kesh::kLater};
  PulseMarker psola{kesh::kLater};
  HNMWalk hnm{kesh::kLater};     // frames from the onset on
  HNMWalk before{kesh::kLater};  // frames before those, back to the start
  int beforeCount = 0;  // frames of `before` that precede the main walk
  std::vector<int> pulses;
};

// A unit without voice is analysed at this F0: its "harmonics" are folded
// into the noise, the value only sets how densely the spectrum is sampled.
constexpr float kNoiseF0 = 200.0f;

Mivo_F0Iterlyzer_Float* SetupF0(F0Tracker* tracker, const Quor_GenSettings* s, Sorv_Wave_Float* wave) {
  Mivo_F0Iterlyzer_Float* f0 = tracker->Make(Mivo_F0Iterlyzer_Float_Ctor);
  f0->MaxF0 = s->UpperF0;
  f0->MinF0 = 0.5f * s->LowerF0;
  f0->AmpThreshold = kF0AmpThreshold;
  f0->FixedRange = 1;
  f0->Method = static_cast<uint8_t>(s->F0Method == QUOR_GEN_SPECSTEP ? 0 : 1);
  f0->YINWinSize = kF0YINWinSize;
  f0->YINThreshold = kF0YINThreshold;
  Mivo_F0Iterlyzer_Float_SetHopSize(f0, kF0HopSize);
  Mivo_F0Iterlyzer_Float_SetWave(f0, wave);
  return f0;
}

// The F0 curve from a secure estimate after the onset, back to the onset and
// on to the end. False when no F0 is found.
bool TrackF0(F0Tracker* tracker, const Quor_GenSettings* s, Sorv_Wave_Float* wave, int VOT, int E, int padded) {
  Mivo_F0Iterlyzer_Float* f0 = SetupF0(tracker, s, wave);
  Mivo_F0Iterlyzer_Float_SetPosition(f0, VOT + kF0StartAfterOnset);
  // With a lower bound of 0 the pre-analysis reports success for "no
  // estimate" (0 is not below the bound); the walks need a real F0.
  if (Mivo_F0Iterlyzer_Float_PreAnalysisTo(f0, E) <= 0 || !(f0->InitF0 > 0)) return false;
  Mivo_F0Iterlyzer_Float_PrevTo(f0, VOT);
  Mivo_F0Iterlyzer_Float_IterNextTo(f0, padded);
  Mivo_F0PostProcess_Float(&f0->F0Curve, kF0CleanWindow, kF0CleanThreshold, s->LowerF0, s->UpperF0);
  return SettleF0Curve(&f0->F0Curve);
}

// Adds to the curve the F0 of the voice before the onset (the syllables a
// wave may hold before the one the onset marks), tracked by a second walk
// back to the start of the wave. The points from the onset on stay as they
// are. Returns where the earliest voice found starts (VOT when none).
int ExtendF0ToStart(PMatch_Float_Float* curve, const Quor_GenSettings* s, Sorv_Wave_Float* wave, int VOT,
                    float initF0) {
  if (curve->X_Index < 1) return VOT;
  int earliest = VOT;
  F0Tracker tracker(kesh::kLater);
  Mivo_F0Iterlyzer_Float& back = *SetupF0(&tracker, s, wave);
  Mivo_F0Iterlyzer_Float_SetPosition(&back, VOT + kF0StartAfterOnset);
  // The walk back starts from the main walk's secure estimate, taken at the
  // same place.
  back.InitF0 = back.RefF0 = initF0;
  if (initF0 > 0) {
    Mivo_F0Iterlyzer_Float_PrevTo(&back, 0);
    PMatch_Float_Float* b = &back.F0Curve;
    Mivo_F0PostProcess_Float(b, kF0CleanWindow, kF0CleanThreshold, s->LowerF0, s->UpperF0);
    const float first = curve->X[1];
    std::vector<std::pair<float, float>> points;
    // Only runs of steady F0 count as voice: in a consonant's noise the
    // estimator finds scattered values that the clean-up can leave.
    int i = 1;
    while (i <= b->X_Index && b->X[i] < first) {
      int j = i + 1;
      while (j <= b->X_Index && b->X[j] < first && b->X[j] - b->X[j - 1] <= kVoiceRunGap &&
             std::fabs(b->Y[j] - b->Y[j - 1]) <= kVoiceRunStep * b->Y[j - 1])
        j++;
      if (j - i >= kVoiceRunPoints)
        for (int k = i; k < j; k++)
          if (b->Y[k] > 0) points.emplace_back(b->X[k], b->Y[k]);
      i = j;
    }
    if (!points.empty()) {
      for (int i = 1; i <= curve->X_Index; i++) points.emplace_back(curve->X[i], curve->Y[i]);
      earliest = std::min(earliest, static_cast<int>(points.front().first));
      PMatch_Float_Float_Clear(curve);
      PMatch_Float_Float_AddPair(curve, 0, points.front().second);
      for (auto& [x, y] : points) PMatch_Float_Float_AddPair(curve, x, y);
    }
  }
  return earliest;
}

// A constant F0 over the whole wave, for a unit without voice.
void NoiseF0Curve(PMatch_Float_Float* curve, int L) {
  PMatch_Float_Float_Clear(curve);
  PMatch_Float_Float_AddPair(curve, 0, kNoiseF0);
  PMatch_Float_Float_AddPair(curve, static_cast<float>(L), kNoiseF0);
}

// Pitch pulses forwards to the end and backwards to the start. 0, or the
// "... Skipped." message of the failing walk.
// Below `bound` (the onset, or the earliest voice before it) the backward
// walk steps by the last period.
const char* MarkPulses(AnalysisWork* w, Sorv_Wave_Float* wave, int VOT, int bound, int E, int L) {
  Mivo_PSOLAIterlyzer_Float* psola = w->psola.Make(Mivo_PSOLAIterlyzer_Float_Ctor);
  Mivo_PSOLAIterlyzer_Float_SetWave(psola, wave);
  Mivo_PSOLAIterlyzer_Float_SetPosition(psola, VOT + kPSOLAStartAfterOnset);
  Mivo_PSOLAIterlyzer_Float_SetBound(psola, static_cast<float>(bound));
  Mivo_PSOLAIterlyzer_Float_SetPitch(psola, &w->f0->F0Curve);
  if (Mivo_PSOLAIterlyzer_Float_PreAnalysisTo(psola, E) <= 0) return "[Error] PSOLA pre-analysis failed. Skipped.\n";
  // A walk whose destination lies behind its start has nothing to mark.
  if (L <= Mivo_PSOLAIterlyzer_Float_GetPosition(psola) || Mivo_PSOLAIterlyzer_Float_IterNextTo(psola, L) <= 0)
    return "[Error] PSOLA forward analysis failed. Skipped.\n";
  if (psola->InitPosition <= 0 || Mivo_PSOLAIterlyzer_Float_PrevTo(psola, 0) <= 0)
    return "[Error] PSOLA backward analysis failed. Skipped.\n";
  for (int i = 0; i <= psola->PulseList.Frames_Index; i++) w->pulses.push_back(psola->PulseList.Frames[i]);
  return nullptr;
}

void SetupHNM(HNMWalk* walk, Sorv_Wave_Float* wave, const Quor_GenSettings* s, PMatch_Float_Float* curve,
              int position) {
  Mivo_HNMIterlyzer_Float* hnm = walk->Make(Mivo_HNMIterlyzer_Float_CtorSize, s->WinSize);
  Mivo_HNMIterlyzer_Float_SetWave(hnm, wave);
  Mivo_HNMIterlyzer_Float_SetHopSize(hnm, s->HopSize);
  Mivo_HNMIterlyzer_Float_SetPosition(hnm, position);
  // No harmonic can be measured above the Nyquist frequency; an upper
  // frequency far beyond it would only make frames of junk partials (up to
  // a million each).
  const float nyquist = 0.5f * static_cast<float>(wave->SampleRate);
  Mivo_HNMIterlyzer_Float_SetUpperFreq(hnm, s->SinuUpperFreq <= nyquist ? s->SinuUpperFreq : nyquist);
  Mivo_HNMIterlyzer_Float_SetPitch(hnm, curve);
  hnm->GenPhase = 1;
}

// Harmonic-plus-noise frames on a fixed hop from `start` to the end. 0, or
// the "... Skipped." message of the failing walk.
const char* WalkHNM(AnalysisWork* w, Sorv_Wave_Float* wave, const Quor_GenSettings* s, int start, int L) {
  SetupHNM(&w->hnm, wave, s, &w->f0->F0Curve, start + kHNMStartAfterOffset);
  if (Mivo_HNMIterlyzer_Float_PrevTo(w->hnm, start) == 0) return "[Error] HNM backward analysis failed. Skipped.\n";
  if (L <= Mivo_HNMIterlyzer_Float_GetPosition(w->hnm) || Mivo_HNMIterlyzer_Float_IterNextTo(w->hnm, L) == 0 ||
      w->hnm->HNMList.Frames_Index < 0)
    return "[Error] HNM forward analysis failed. Skipped.\n";
  return nullptr;
}

// Frames on the same hop grid from before the first frame of the main walk
// back to the start of the wave.
void WalkHNMToStart(AnalysisWork* w, Sorv_Wave_Float* wave, const Quor_GenSettings* s) {
  const int first = w->hnm->PulseList.Frames[0];
  if (first - s->HopSize < 0) return;
  SetupHNM(&w->before, wave, s, &w->f0->F0Curve, first);
  Mivo_HNMIterlyzer_Float_PrevTo(w->before, 0);
  // Only the frames before the main walk's first one are new.
  const Mivo_HNMIterlyzer_Float* b = w->before.get();
  while (w->beforeCount <= b->HNMList.Frames_Index && b->PulseList.Frames[w->beforeCount] < first) w->beforeCount++;
}

}  // namespace

int Quor_GenerateUnitTimed(Quor_Lumo_Entry* entry, Quor_DB_Entry* dbentry, Sorv_Wave_Float* wave,
                           const Quor_GenSettings* s, Quor_GenStageTimes* times) {
  Quor_GenStageTimes local = {};
  Quor_GenStageTimes* t = times ? times : &local;
  const int Z = s->WinSize, H = s->HopSize;
  const int L = wave->Size;
  Sorv_Reportf(SORV_REPORT_PROGRESS, "Generating unit '%s'...\n", NameOf(entry));

  // Zeros after the end let the last frames of the walks read a full window.
  const long long padded = static_cast<long long>(L) + 2LL * Z;
  if (padded > 0x7fffffff || !Sorv_Wave_Float_Resize(wave, static_cast<int>(padded))) {
    Sorv_Reportf(SORV_REPORT_ERROR, "[Error] Cannot allocate the wave of unit '%s'. Skipped.\n", NameOf(entry));
    return 0;
  }
  auto clock = Clock::now();
  auto lap = [&](double* slot) {
    const auto now = Clock::now();
    *slot += Seconds(clock, now);
    clock = now;
  };
  // The caller gets the wave back as it was loaded, whatever stage stops.
  struct Restore {
    Sorv_Wave_Float* wave;
    int size;
    ~Restore() { Sorv_Wave_Float_Resize(wave, size); }
  } restore{wave, L};
  auto fail = [&](const char* message, double* slot) {
    Sorv_Report(SORV_REPORT_ERROR, message);
    if (slot) lap(slot);
    return 0;
  };

  AnalysisWork w;
  int VOT = s->VOTGiven ? s->VOT : Mivo_VOTFromWave_Float(wave, 0, L);
  lap(&t->Onset);
  if (VOT > static_cast<int>(2 * padded / 3)) {
    if (!s->AllowUnvoiced) {
      Sorv_Reportf(SORV_REPORT_ERROR, "[Error] VOT(%d) is too large for unit '%s'. Skipped.\n", VOT, NameOf(entry));
      return 0;
    }
    VOT = 0;
  }
  if (s->Verbose) Sorv_Reportf(SORV_REPORT_PROGRESS, "VOT = %d\n", VOT);
  entry->VOT = VOT;

  const int E = L < VOT + kPreAnalysisSpan ? L : VOT + kPreAnalysisSpan;
  Quor_GenSettings tracking = *s;  // the settings of the walk that found the voice
  bool voiced = TrackF0(&w.f0, &tracking, wave, VOT, E, static_cast<int>(padded));
  if (!voiced && s->F0Method == QUOR_GEN_YIN) {
    // A voice whose upper harmonics outweigh its fundamental can make YIN
    // take every frame for a formant; the spectral method still finds it
    // (the tracker is made afresh).
    tracking.F0Method = QUOR_GEN_SPECSTEP;
    voiced = TrackF0(&w.f0, &tracking, wave, VOT, E, static_cast<int>(padded));
  }
  if (!voiced && !s->AllowUnvoiced) return fail("[Error] Fundamental frequency estimation failed. Skipped.\n", &t->F0);
  const int bound = voiced ? ExtendF0ToStart(&w.f0->F0Curve, &tracking, wave, VOT, w.f0->InitF0) : VOT;
  lap(&t->F0);

  if (voiced) {
    if (s->Verbose) {
      double sum = 0;
      for (int i = 0; i <= w.f0->F0Curve.X_Index; i++) sum += w.f0->F0Curve.Y[i];
      Sorv_Reportf(SORV_REPORT_PROGRESS, "Average fundamental frequency: %fHz\n", sum / (w.f0->F0Curve.X_Index + 1));
      Sorv_Report(SORV_REPORT_PROGRESS, "PSOLA analysis...\n");
    }
    if (const char* why = MarkPulses(&w, wave, VOT, bound, E, L)) {
      if (!s->AllowUnvoiced) return fail(why, &t->PSOLA);
      voiced = false;
      w.pulses.clear();
    }
  }
  if (!voiced) {
    // Pulses at the fixed spacing of the noise analysis.
    NoiseF0Curve(&w.f0->F0Curve, L);
    const int period = std::max(1, static_cast<int>(static_cast<float>(wave->SampleRate) / kNoiseF0));
    for (int p = 0; p < L; p += period) w.pulses.push_back(p);
    if (w.pulses.size() < 2) w.pulses.push_back(L);
  }
  lap(&t->PSOLA);

  // Harmonic-plus-noise frames on a fixed hop.
  if (s->Verbose) Sorv_Report(SORV_REPORT_PROGRESS, "HNM analysis...\n");
  // Any offset is accepted, so the start is taken wide: frames before the
  // wave would see only zeros (and a far negative start would take hours
  // to walk back from), and the forward walk must start inside the wave.
  long long first = voiced ? static_cast<long long>(VOT) + s->HNMOffset : 0;
  if (first < 0) first = 0;
  if (first + kHNMStartAfterOffset >= L) return fail("[Error] HNM forward analysis failed. Skipped.\n", &t->HNM);
  if (const char* why = WalkHNM(&w, wave, s, static_cast<int>(first), L)) return fail(why, &t->HNM);
  lap(&t->HNM);

  // The syllables before the onset get their frames too.
  WalkHNMToStart(&w, wave, s);
  lap(&t->HNM);

  if (s->Verbose) Sorv_Report(SORV_REPORT_PROGRESS, "Converting data structure...\n");
  std::vector<FramePart> parts;
  if (w.beforeCount > 0) parts.push_back({w.before.get(), w.beforeCount});
  parts.push_back({w.hnm.get(), w.hnm->HNMList.Frames_Index + 1});
  ConvertFrames(dbentry, parts, w.pulses, Z, H);
  if (!voiced)
    for (int i = 0; i <= dbentry->Frames_Index; i++)
      FoldHarmonicsIntoNoise(&dbentry->Frames[i], dbentry->NoizSize, Z, wave->SampleRate);
  lap(&t->Convert);

  if (s->Verbose) Sorv_Report(SORV_REPORT_PROGRESS, "Invariant region analysis...\n");
  int left = 0, right = 0;
  FindInvariant(w.hnm.get(), Z, H, s->InvarThreshold, &left, &right);
  entry->InvarLeft = dbentry->InvarLeft = w.hnm->PulseList.Frames[left];
  entry->InvarRight = dbentry->InvarRight = w.hnm->PulseList.Frames[right];
  lap(&t->Invariant);

  return 1;
}
