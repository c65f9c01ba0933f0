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
#include "quor/UnitName.h"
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

// Fills the database record from the PSOLA pulses and the HNM frames
// (clamping the frames' noise envelopes in place).
void ConvertFrames(Quor_DB_Entry* db, Mivo_HNMIterlyzer_Float* hnm, const Mivo_PSOLAIterlyzer_Float* psola,
                   int Z, int H) {
  const int oldNoizSize = db->NoizSize;
  db->HopSize = H;
  db->NoizSize = Z / kNoizSizeDivisor;

  const int npulses = psola->PulseList.Frames_Index + 1;
  Quor_DB_Entry_ResizePulses(db, npulses);
  for (int i = 0; i < npulses; i++) db->Pulses[i] = psola->PulseList.Frames[i];

  const int F = hnm->HNMList.Frames_Index;
  Quor_DB_Entry_ResizeFrames(db, F + 1);
  const int bins = Z / 2 + 1;
  for (int i = 0; i <= F; i++) {
    Quor_DB_Frame* out = &db->Frames[i];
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

int Quor_GenerateUnitTimed(Quor_Lumo_Entry* entry, Quor_DB_Entry* dbentry, Sorv_Wave_Float* wave,
                           const Quor_GenSettings* s, Quor_GenStageTimes* times) {
  Quor_GenStageTimes local = {};
  Quor_GenStageTimes* t = times ? times : &local;
  const int Z = s->WinSize, H = s->HopSize;
  const int L = wave->Size;
  std::printf("Generating unit '%s'...\n", NameOf(entry));

  // Zeros after the end let the last frames of the walks read a full window.
  const long long padded = static_cast<long long>(L) + 2LL * Z;
  if (padded > 0x7fffffff || !Sorv_Wave_Float_Resize(wave, static_cast<int>(padded))) {
    std::fprintf(stderr, "[Error] Cannot allocate the wave of unit '%s'. Skipped.\n", NameOf(entry));
    return 0;
  }
  int result = 0;
  Mivo_F0Iterlyzer_Float f0;
  Mivo_PSOLAIterlyzer_Float psola;
  Mivo_HNMIterlyzer_Float hnm;
  bool haveF0 = false, havePSOLA = false, haveHNM = false;
  auto clock = Clock::now();
  auto lap = [&](double* slot) {
    const auto now = Clock::now();
    *slot += Seconds(clock, now);
    clock = now;
  };

  const int VOT = s->VOTGiven ? s->VOT : Mivo_VOTFromWave_Float(wave, 0, L);
  lap(&t->Onset);
  do {
    if (VOT > static_cast<int>(2 * padded / 3)) {
      std::fprintf(stderr, "[Error] VOT(%d) is too large for unit '%s'. Skipped.\n", VOT, NameOf(entry));
      break;
    }
    if (s->Verbose) std::printf("VOT = %d\n", VOT);
    entry->VOT = VOT;

    // F0 curve over the whole unit, from a secure estimate after the onset.
    Mivo_F0Iterlyzer_Float_Ctor(&f0);
    haveF0 = true;
    f0.MaxF0 = s->UpperF0;
    f0.MinF0 = 0.5f * s->LowerF0;
    f0.AmpThreshold = kF0AmpThreshold;
    f0.FixedRange = 1;
    f0.Method = static_cast<uint8_t>(s->F0Method == QUOR_GEN_SPECSTEP ? 0 : 1);
    f0.YINWinSize = kF0YINWinSize;
    f0.YINThreshold = kF0YINThreshold;
    Mivo_F0Iterlyzer_Float_SetHopSize(&f0, kF0HopSize);
    Mivo_F0Iterlyzer_Float_SetWave(&f0, wave);
    Mivo_F0Iterlyzer_Float_SetPosition(&f0, VOT + kF0StartAfterOnset);
    const int E = L < VOT + kPreAnalysisSpan ? L : VOT + kPreAnalysisSpan;
    // With a lower bound of 0 the pre-analysis reports success for "no
    // estimate" (0 is not below the bound); the walks need a real F0.
    if (Mivo_F0Iterlyzer_Float_PreAnalysisTo(&f0, E) <= 0 || !(f0.InitF0 > 0)) {
      std::fputs("[Error] Fundamental frequency estimation failed. Skipped.\n", stderr);
      lap(&t->F0);
      break;
    }
    Mivo_F0Iterlyzer_Float_PrevTo(&f0, VOT);
    Mivo_F0Iterlyzer_Float_IterNextTo(&f0, static_cast<int>(padded));
    Mivo_F0PostProcess_Float(&f0.F0Curve, kF0CleanWindow, kF0CleanThreshold, s->LowerF0, s->UpperF0);
    lap(&t->F0);
    if (!SettleF0Curve(&f0.F0Curve)) {
      std::fputs("[Error] Fundamental frequency estimation failed. Skipped.\n", stderr);
      break;
    }
    if (s->Verbose) {
      double sum = 0;
      for (int i = 0; i <= f0.F0Curve.X_Index; i++) sum += f0.F0Curve.Y[i];
      std::printf("Average fundamental frequency: %fHz\n", sum / (f0.F0Curve.X_Index + 1));
      std::puts("PSOLA analysis...");
    }

    // Pitch pulses forwards to the end and backwards to the start.
    Mivo_PSOLAIterlyzer_Float_Ctor(&psola);
    havePSOLA = true;
    Mivo_PSOLAIterlyzer_Float_SetWave(&psola, wave);
    Mivo_PSOLAIterlyzer_Float_SetPosition(&psola, VOT + kPSOLAStartAfterOnset);
    Mivo_PSOLAIterlyzer_Float_SetBound(&psola, static_cast<float>(VOT));
    Mivo_PSOLAIterlyzer_Float_SetPitch(&psola, &f0.F0Curve);
    if (Mivo_PSOLAIterlyzer_Float_PreAnalysisTo(&psola, E) <= 0) {
      std::fputs("[Error] PSOLA pre-analysis failed. Skipped.\n", stderr);
      lap(&t->PSOLA);
      break;
    }
    // A walk whose destination lies behind its start has nothing to mark.
    if (L <= Mivo_PSOLAIterlyzer_Float_GetPosition(&psola) ||
        Mivo_PSOLAIterlyzer_Float_IterNextTo(&psola, L) <= 0) {
      std::fputs("[Error] PSOLA forward analysis failed. Skipped.\n", stderr);
      lap(&t->PSOLA);
      break;
    }
    if (psola.InitPosition <= 0 || Mivo_PSOLAIterlyzer_Float_PrevTo(&psola, 0) <= 0) {
      std::fputs("[Error] PSOLA backward analysis failed. Skipped.\n", stderr);
      lap(&t->PSOLA);
      break;
    }
    lap(&t->PSOLA);

    // Harmonic-plus-noise frames on a fixed hop.
    if (s->Verbose) std::puts("HNM analysis...");
    Mivo_HNMIterlyzer_Float_CtorSize(&hnm, Z);
    haveHNM = true;
    // Any offset is accepted, so the start is taken wide: frames before the
    // wave would see only zeros (and a far negative start would take hours
    // to walk back from), and the forward walk must start inside the wave.
    long long first = static_cast<long long>(VOT) + s->HNMOffset;
    if (first < 0) first = 0;
    if (first + kHNMStartAfterOffset >= L) {
      std::fputs("[Error] HNM forward analysis failed. Skipped.\n", stderr);
      lap(&t->HNM);
      break;
    }
    const int start = static_cast<int>(first);
    Mivo_HNMIterlyzer_Float_SetWave(&hnm, wave);
    Mivo_HNMIterlyzer_Float_SetHopSize(&hnm, H);
    Mivo_HNMIterlyzer_Float_SetPosition(&hnm, start + kHNMStartAfterOffset);
    // No harmonic can be measured above the Nyquist frequency; an upper
    // frequency far beyond it would only make frames of junk partials (up to
    // a million each).
    const float nyquist = 0.5f * static_cast<float>(wave->SampleRate);
    Mivo_HNMIterlyzer_Float_SetUpperFreq(&hnm, s->SinuUpperFreq <= nyquist ? s->SinuUpperFreq : nyquist);
    Mivo_HNMIterlyzer_Float_SetPitch(&hnm, &f0.F0Curve);
    hnm.GenPhase = 1;
    if (Mivo_HNMIterlyzer_Float_PrevTo(&hnm, start) == 0) {
      std::fputs("[Error] HNM backward analysis failed. Skipped.\n", stderr);
      lap(&t->HNM);
      break;
    }
    if (L <= Mivo_HNMIterlyzer_Float_GetPosition(&hnm) || Mivo_HNMIterlyzer_Float_IterNextTo(&hnm, L) == 0 ||
        hnm.HNMList.Frames_Index < 0) {
      std::fputs("[Error] HNM forward analysis failed. Skipped.\n", stderr);
      lap(&t->HNM);
      break;
    }
    lap(&t->HNM);

    if (s->Verbose) std::puts("Converting data structure...");
    ConvertFrames(dbentry, &hnm, &psola, Z, H);
    Mivo_PSOLAIterlyzer_Float_Dtor(&psola);
    havePSOLA = false;
    lap(&t->Convert);

    if (s->Verbose) std::puts("Invariant region analysis...");
    int left = 0, right = 0;
    FindInvariant(&hnm, Z, H, s->InvarThreshold, &left, &right);
    entry->InvarLeft = dbentry->InvarLeft = hnm.PulseList.Frames[left];
    entry->InvarRight = dbentry->InvarRight = hnm.PulseList.Frames[right];
    lap(&t->Invariant);
    result = 1;
  } while (false);

  if (haveHNM) Mivo_HNMIterlyzer_Float_Dtor(&hnm);
  if (havePSOLA) Mivo_PSOLAIterlyzer_Float_Dtor(&psola);
  if (haveF0) Mivo_F0Iterlyzer_Float_Dtor(&f0);
  // The caller gets the wave back as it was loaded.
  Sorv_Wave_Float_Resize(wave, L);
  return result;
}

