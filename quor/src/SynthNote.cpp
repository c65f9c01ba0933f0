// A note as an editor asks for it: the segment of the wave that the alias
// names, its consonant at the velocity's speed, the steady part of its vowel
// stretched to the note's length, on the note's pitch.

#include "quor/SynthNote.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "NoteFrames.h"
#include "RecordingNoise.h"
#include "SynthEngine.h"
#include "sorv/Report.h"
#include "sorv/Routines.h"

namespace {

using quor::FrameAt;
using quor::Median;

// A frame is voiced when its harmonics below kVoicingBand hold energy within
// kVoicedRange of the unit's most voiced frame: the consonants' noise, the
// closures and the silences lie far below.
constexpr float kVoicingBand = 1500.0f;
constexpr double kVoicedRange = 1e-3;  // -30 dB
// The voice of a segment ends with its last voiced frame within
// kVoiceEndRange of its loudest (-25 dB).
constexpr double kVoiceEndRange = 0.00316;
// The noise that runs on from the consonant into the voice lasts at most
// kLeadShare of the rest of the note, and at least kLeadKept of its own
// length.
constexpr double kLeadShare = 0.05;
constexpr double kLeadKept = 0.2;
// The steady region is taken from frames within kSteadyRange of the
// segment's loudest voiced frame (-15 dB) ...
constexpr double kSteadyRange = 0.0316;
// ... as the run of kSteadyShare of them whose timbre changes least: nearly
// the whole vowel, so that a held note has the timbre of the vowel as a
// listener heard it over its length, not of its steadiest part (with 0.4,
// fixture notes held 1.5 s read up to 1.4 dB off their recordings' share
// above 6 kHz, and 14 of the 270 below F5 missed the envelope bound, against
// 5 now),
// leaving out the turns into and out of it (with all of them, the turn into
// the next syllable at the end of a VCV alias held a note unvoiced for
// 30 ms).
constexpr double kSteadyShare = 0.9;
constexpr int kSteadyMinFrames = 3;
// ... whose mean level lies within this of the loud frames' median (dB),
// and whose mean brightness (the noise above kBrightFrom against the
// low-band harmonics) lies as near the loud frames' median.
constexpr double kSteadyLevelDb = 1.0;
constexpr double kBrightFrom = 6000;  // Hz
// Harmonics compared between neighbouring frames for the steadiness.
constexpr int kSteadyHarmonics = 24;
// A turn of timbre inside the run is not held: the glide from a consonant
// into its vowel where the alias' consonant ends before it ("na" whose
// consonant ends inside its nasal), or the turn into the next syllable. A
// turn is a step (the mean of three neighbouring ones) over kTurnOverMedian
// times the run's median step and over kTurnLeast; the run's longest
// stretch without one is held instead, when it keeps kTurnKeep of the run.
constexpr double kTurnOverMedian = 4;
constexpr double kTurnLeast = 0.02;
constexpr double kTurnKeep = 0.5;
constexpr int kTurnMinFrames = 8;
// A held note's level: the change bounded (dB), faded in and out over
// kHoldFade at the run's ends, applied per block of samples.
constexpr double kHoldMaxDb = 6;
constexpr double kHoldFade = 0.08;  // s
constexpr int kHoldBlock = 64;
// Unvoiced stretches that the note plays at least this fast (against the
// recording) are made of the recording's own grains; slower ones, whose
// grains would repeat into a buzz, of the frames' noise.
constexpr double kGrainSpeed = 0.45;
// The recording's own F0 movement is measured around its mean over this
// many frames either side (about 70 ms at a 256-sample hop).
constexpr int kContourHalfWidth = 12;
// The note's harmonics reach as high as the analysis measures them.
constexpr float kHarmonicUpper = 10000;
// Velocity: the consonant lasts consonant * 2^((100 - v) / 100).
constexpr float kMinVelocity = 0, kMaxVelocity = 200;
// Peak normalisation aims at -1 dBFS; the limiter lets nothing past
// kLimitCeiling and starts within kLimitAttack of a peak.
constexpr double kPeakTargetDb = -1.0;
constexpr float kLimitCeiling = 0.97f;
constexpr double kLimitAttack = 0.002;  // s

int ToSamples(double seconds, int sr) { return static_cast<int>(std::lround(seconds * sr)); }

// The energy of a frame's harmonics below `below` Hz.
double HarmonicEnergy(const Quor_DB_Frame& f, double below = std::numeric_limits<double>::infinity()) {
  double e = 0;
  for (int k = 0; k <= f.Ampl_Index; k++)
    if (f.Freq[k] < below) e += static_cast<double>(f.Ampl[k]) * f.Ampl[k];
  return e;
}
double LowBandEnergy(const Quor_DB_Frame& f) { return HarmonicEnergy(f, kVoicingBand); }

// Per frame: voiced or not, and its low-band energy.
void Voicing(const Quor_DB_Entry* entry, std::vector<char>* voiced, std::vector<double>* energy) {
  const int F = entry->Frames_Index + 1;
  voiced->assign(F, 0);
  energy->assign(F, 0.0);
  double most = 0;
  for (int i = 0; i < F; i++) most = std::max(most, (*energy)[i] = LowBandEnergy(entry->Frames[i]));
  for (int i = 0; i < F; i++) (*voiced)[i] = most > 0 && (*energy)[i] >= kVoicedRange * most;
}

// The noise power of a frame above kBrightFrom (dB, on the scale of the
// frame's noise envelope); minus infinity without a noise envelope.
double Brightness(const Quor_DB_Entry* entry, const Quor_DB_Frame& f, int sr) {
  const int n = entry->NoizSize;
  if (!f.Noiz || n < 2) return -std::numeric_limits<double>::infinity();
  const double hz_per_point = 0.5 * sr / (n - 1);
  if (!(hz_per_point > 0)) return -std::numeric_limits<double>::infinity();
  double power = 0;
  for (int k = static_cast<int>(std::ceil(kBrightFrom / hz_per_point)); k < n; k++) power += std::exp(2.0 * f.Noiz[k]);
  return 10 * std::log10(power);
}

// Mean squared difference of the log amplitudes of the first harmonics.
double TimbreStep(const Quor_DB_Frame& a, const Quor_DB_Frame& b) {
  const int c = std::min({a.Ampl_Index + 1, b.Ampl_Index + 1, kSteadyHarmonics});
  if (c <= 0) return 1e9;
  double sum = 0;
  for (int k = 0; k < c; k++) {
    const double d = std::log(std::max(a.Ampl[k], 1e-9f)) - std::log(std::max(b.Ampl[k], 1e-9f));
    sum += d * d;
  }
  return sum / c;
}

// The segment's parts in source samples: [s0, s0 + consonant) never
// stretched; after it [s0 + consonant, r0) and [r1, voiceEnd) at the
// recording's speed, [r0, r1) stretched; nothing after voiceEnd. The voice
// starts at voiceStart (the consonant's noise may run on past the
// consonant's end).
struct Segment {
  int s0 = 0, s1 = 0, consonant = 0;
  int voiceStart = 0, r0 = 0, r1 = 0, voiceEnd = 0;
  bool voiced = false;  // the stretched part holds voice
  // The run the stretched part was taken from, turns included (none:
  // level1 <= level0); a held note holds its mean level (see HoldLevel).
  int level0 = 0, level1 = 0;
};

Segment FindSegment(const Quor_DB_Entry* entry, const std::vector<char>& voiced, const std::vector<double>& energy,
                    const Quor_ResamplerPara* para, int W, int sr) {
  Segment g;
  g.s0 = std::clamp(ToSamples(para->Offset, sr), 0, W);
  if (para->EndBlank < 0)
    g.s1 = g.s0 + ToSamples(-static_cast<double>(para->EndBlank), sr);
  else
    g.s1 = W - ToSamples(para->EndBlank, sr);
  g.s1 = std::clamp(g.s1, g.s0, W);
  g.consonant = std::clamp(ToSamples(std::max(para->FixedLength, 0.0f), sr), 0, g.s1 - g.s0);
  const int from = g.s0 + g.consonant;
  g.r0 = g.voiceStart = from;
  g.r1 = g.voiceEnd = g.s1;
  if (from >= g.s1) return g;

  // The frames of the part after the consonant.
  const int hop = entry->HopSize;
  int a = FrameAt(entry, from);
  if (entry->Frames[a].Pos < from && a < entry->Frames_Index) a++;
  int b = FrameAt(entry, g.s1);
  if (entry->Frames[a].Pos < from || entry->Frames[a].Pos > g.s1 || b < a) return g;

  double loudest = 0;
  for (int i = a; i <= b; i++)
    if (voiced[i]) loudest = std::max(loudest, energy[i]);
  // The voice ends with the last frame that still sounds (a hum or breath
  // at the end of the file is not the vowel).
  int last = -1;
  for (int i = a; i <= b; i++)
    if (voiced[i] && energy[i] >= kVoiceEndRange * loudest) last = i;
  if (last < 0) return g;  // no voice: the whole part is stretched as it is
  g.voiced = true;
  int first = a;
  while (first < last && !(voiced[first] && energy[first] >= kVoiceEndRange * loudest)) first++;
  g.voiceStart = std::max(from, entry->Frames[first].Pos - hop);
  // The voice holds to the end of the note and fades as the recording does
  // at the end of its voice; the silence after it is not used.
  g.voiceEnd = std::clamp(entry->Frames[last].Pos + hop, from + 1, g.s1);

  // The steady run: loud voiced frames, least change of timbre.
  std::vector<int> loud;
  for (int i = a; i <= last; i++)
    if (voiced[i] && energy[i] >= kSteadyRange * loudest) loud.push_back(i);
  if (static_cast<int>(loud.size()) < kSteadyMinFrames) {
    g.r0 = std::max(g.voiceStart, entry->Frames[loud.front()].Pos);
    g.r1 = std::max(g.r0 + 1, std::min(entry->Frames[loud.back()].Pos + hop, g.voiceEnd));
    return g;
  }
  // A run never spans a break in the voice (loud frames not next to each
  // other, as at a glottal stop): held, the break would last as long as the
  // note. It lies within the longest stretch of adjacent loud frames.
  std::vector<char> gap(loud.size(), 0);
  int longest = 1;
  for (size_t i = 1, length = 1; i < loud.size(); i++) {
    gap[i] = loud[i] != loud[i - 1] + 1;
    length = gap[i] ? 1 : length + 1;
    longest = std::max(longest, static_cast<int>(length));
  }
  const int m =
      std::min(longest, std::max<int>(kSteadyMinFrames, static_cast<int>(kSteadyShare * loud.size())));
  // Sum of the timbre steps inside each window of m loud frames.
  std::vector<double> step(loud.size(), 0.0);
  for (size_t i = 1; i < loud.size(); i++)
    if (!gap[i]) step[i] = TimbreStep(entry->Frames[loud[i - 1]], entry->Frames[loud[i]]);
  // Only runs near the vowel's typical level qualify (a vowel that fades
  // would otherwise hold at its loud start): the run's mean level within
  // kSteadyLevelDb of the loud frames' median; failing any, the nearest.
  // The same holds for the brightness: a vowel that turns breathy towards
  // its end would otherwise hold at its breathiest or its dullest part.
  std::vector<double> db(loud.size()), bright(loud.size());
  for (size_t i = 0; i < loud.size(); i++) {
    db[i] = 10 * std::log10(std::max(energy[loud[i]], 1e-30));
    bright[i] = Brightness(entry, entry->Frames[loud[i]], sr) - db[i];
  }
  const double median_db = Median(db);
  std::vector<double> known;
  for (double b : bright)
    if (std::isfinite(b)) known.push_back(b);
  const double median_bright = known.empty() ? 0 : Median(known);
  for (double& b : bright)
    if (!std::isfinite(b)) b = median_bright;  // no noise envelope: no preference
  double sum = 0, level = 0, brightness = 0;
  int gaps = 0;
  for (int i = 1; i < m; i++) {
    sum += step[i];
    gaps += gap[i];
  }
  for (int i = 0; i < m; i++) {
    level += db[i];
    brightness += bright[i];
  }
  // How far a run's mean level or brightness lies from the typical one (dB).
  auto offset = [&] { return std::max(std::abs(level / m - median_db), std::abs(brightness / m - median_bright)); };
  int start = -1;
  double best = 0, best_off = 0;
  for (size_t i = m - 1; i < loud.size(); i++) {
    if (i >= static_cast<size_t>(m)) {
      sum += step[i] - step[i - m + 1];
      gaps += gap[i] - gap[i - m + 1];
      level += db[i] - db[i - m];
      brightness += bright[i] - bright[i - m];
    }
    if (gaps > 0) continue;
    const double off = offset();
    const bool near = off <= kSteadyLevelDb, best_near = start >= 0 && best_off <= kSteadyLevelDb;
    if (start < 0 || (near && (!best_near || sum < best)) || (!near && !best_near && off < best_off)) {
      best = sum;
      best_off = off;
      start = static_cast<int>(i) - m + 1;
    }
  }
  start = std::max(start, 0);  // (a run always fits in the longest stretch)
  // The run's longest stretch without a turn of timbre.
  int held_from = start, held = m;
  if (m >= kTurnMinFrames) {
    const double turn = std::max(
        kTurnLeast, kTurnOverMedian * Median(std::vector<double>(step.begin() + start + 1, step.begin() + start + m)));
    int from = start, length = 1, calm_from = start, calm = 1;
    for (int j = start + 1; j < start + m; j++) {
      const int lo = std::max(start + 1, j - 1), hi = std::min(start + m - 1, j + 1);
      double mean = 0;
      for (int q = lo; q <= hi; q++) mean += step[q];
      if (mean / (hi - lo + 1) > turn) {
        from = j;
        length = 1;
      } else {
        length++;
      }
      if (length > calm) {
        calm = length;
        calm_from = from;
      }
    }
    if (calm >= kTurnKeep * m) {
      held_from = calm_from;
      held = calm;
    }
  }
  g.r0 = std::max(g.voiceStart, entry->Frames[loud[held_from]].Pos);
  g.r1 = std::clamp(entry->Frames[loud[held_from + held - 1]].Pos, g.r0 + 1, g.voiceEnd);
  g.level0 = entry->Frames[loud[start]].Pos;
  g.level1 = entry->Frames[loud[start + m - 1]].Pos;
  return g;
}

// A wave over another wave's samples, with its own window: it never owns
// or frees them.
struct SampleView {
  Sorv_Wave_Float wave;
  explicit SampleView(const Sorv_Wave_Float* src) {
    Sorv_Wave_Float_Ctor(&wave);
    wave.Data = src->Data;
    wave.Size = src->Size;
    wave.SampleRate = src->SampleRate;
  }
  ~SampleView() {
    wave.Data = nullptr;
    wave.Size = 0;
    Sorv_Wave_Float_Dtor(&wave);
  }
  SampleView(const SampleView&) = delete;
  SampleView& operator=(const SampleView&) = delete;
};

// Where a note longer than its recording holds the steady run: output
// samples [out0, out1) play source samples [g.r0, g.r1) slower.
struct HeldRun {
  double out0 = 0, out1 = 0;
  bool held() const { return out1 > out0; }
};

// Output sample -> source sample for a note of n samples whose consonant
// lasts c_out samples.
HeldRun SegmentTimeMap(PMatch_Float_Float* map, const Segment& g, int n, double c_out) {
  auto add = [map](double out, double src) {
    PMatch_Float_Float_AddPair(map, static_cast<float>(out), static_cast<float>(src));
  };
  const int from = g.s0 + g.consonant;
  if (n <= c_out || from >= g.voiceEnd) {
    // All consonant (cut to length), or nothing after it: the consonant at
    // its speed, then what follows it stretched to fill the note.
    add(0, g.s0);
    if (c_out > 0 && n > c_out) {
      add(c_out, from);
      add(n, std::max(g.s1, from + 1));
    } else {
      add(c_out > 0 ? c_out : n, c_out > 0 ? from : g.s1);
    }
    return {};
  }
  const double m = n - c_out;
  const double lead = g.voiceStart - from, before = g.r0 - g.voiceStart, after = g.voiceEnd - g.r1,
               steady = g.r1 - g.r0;
  add(0, g.s0);
  add(c_out, from);
  // The noise that runs on from the consonant into the voice takes at most a
  // small share of the note (down to a fifth of its length): a short note
  // is sung, not spoken.
  const double lead_out = std::min(lead, std::max(kLeadKept * lead, kLeadShare * m));
  // The steady part takes up what the note needs beyond the recording; a
  // note shorter than the recording runs through the voice faster as a
  // whole (its onset too: kept at the recording's speed, the voice of a
  // 400 ms "sa" starts a period later).
  if (lead > 0) add(c_out + lead_out, g.voiceStart);
  HeldRun run;
  if (m - lead_out >= before + steady + after && steady > 0) {
    run.out0 = c_out + lead_out + before;
    run.out1 = n - after;
    add(run.out0, g.r0);
    add(run.out1, g.r1);
  }
  add(n, g.voiceEnd);
  return run;
}

// A frame's level: dB of its harmonics (NaN: none).
double FrameLevel(const Quor_DB_Frame& f) {
  const double e = HarmonicEnergy(f);
  return e > 0 && std::isfinite(e) ? 10 * std::log10(e) : NAN;
}

// A held note keeps its level: a vowel that fades as it was sung would
// otherwise fade over the whole note. Over the held run the note loses the
// trend of the run's level (a straight line through the frames' levels in
// dB) and holds at the mean level of the run it was taken from, turns
// included (a run that leaves out a vowel's changing end holds the level of
// the vowel, not of its louder part); wholly once the run plays at half its
// speed or slower, in part between that and its own speed (a note held
// little longer than the recording plays its dynamics as they were). The
// run's changes around that line stay: they are changes of timbre as much
// as of level (a vowel whose first formant dips keeps its highs).
void HoldLevel(Sorv_Wave_Float* note, const Quor_DB_Entry* entry, const std::vector<char>& voiced,
               const Segment& g, const HeldRun& run, PMatch_Float_Float* map) {
  if (!run.held() || g.r1 <= g.r0 || entry->HopSize <= 0) return;
  const double share = std::clamp((run.out1 - run.out0) / (g.r1 - g.r0) - 1, 0.0, 1.0);
  if (!(share > 0)) return;
  // The held run's frames, and the whole run's; the voiced frames' levels
  // over both, read once (NaN: none).
  const int f0 = FrameAt(entry, g.r0), f1 = FrameAt(entry, g.r1);
  const bool whole_run = g.level1 > g.level0;
  const int w0 = whole_run ? FrameAt(entry, g.level0) : f0, w1 = whole_run ? FrameAt(entry, g.level1) : f1;
  const int lo = std::min(f0, w0), hi = std::max(f1, w1);
  std::vector<double> level(static_cast<size_t>(hi - lo + 1), NAN);
  for (int i = lo; i <= hi; i++)
    if (voiced[i]) level[static_cast<size_t>(i - lo)] = FrameLevel(entry->Frames[i]);
  // The line through the held run's levels.
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int i = f0; i <= f1; i++) {
    const double y = level[static_cast<size_t>(i - lo)];
    if (std::isnan(y)) continue;
    n++;
    sx += i;
    sy += y;
    sxx += static_cast<double>(i) * i;
    sxy += i * y;
  }
  const double spread = n * sxx - sx * sx;
  if (n < kSteadyMinFrames || !(spread > 0)) return;
  // dB per frame; the frame where the line has the held run's mean level.
  const double slope = (n * sxy - sx * sy) / spread, middle = sx / n;
  // The level held: the whole run's mean (dB), against the held run's.
  double whole = 0;
  int count = 0;
  for (int i = w0; i <= w1; i++) {
    const double y = level[static_cast<size_t>(i - lo)];
    if (std::isnan(y)) continue;
    whole += y;
    count++;
  }
  const double shift = count > 0 ? whole / count - sy / n : 0;
  // Per block of output samples, faded in and out at the run's ends.
  const double fade = kHoldFade * note->SampleRate;
  const int a = std::max(0, static_cast<int>(run.out0)), b = std::min(note->Size, static_cast<int>(run.out1));
  for (int i0 = a; i0 < b; i0 += kHoldBlock) {
    const int i1 = std::min(b, i0 + kHoldBlock);
    const double t = 0.5 * (i0 + i1);
    const double edge = std::clamp(std::min(t - run.out0, run.out1 - t) / fade, 0.0, 1.0);
    const double src = PMatch_Float_Float_Query(map, static_cast<float>(t)).Y;
    const double at = f0 + (src - entry->Frames[f0].Pos) / entry->HopSize;  // frames, on the analysis' hop
    const double gain = std::clamp(shift - slope * (at - middle), -kHoldMaxDb, kHoldMaxDb);
    const float v = static_cast<float>(std::pow(10.0, share * edge * gain / 20));
    Sorv_VCMul_Float(note->Data + i0, note->Data + i0, v, i1 - i0);
  }
}

// The recording's own F0 around its smoothed contour, per frame: the factor
// the modulation raises to its share.
std::vector<double> F0Movement(const Quor_DB_Entry* entry, const std::vector<char>& voiced) {
  const int F = entry->Frames_Index + 1;
  std::vector<double> f0(F, 0.0), out(F, 1.0);
  for (int i = 0; i < F; i++)
    if (voiced[i] && entry->Frames[i].Freq_Index >= 0) f0[i] = entry->Frames[i].Freq[0];
  for (int i = 0; i < F; i++) {
    if (!(f0[i] > 0)) continue;
    double sum = 0;
    int count = 0;
    for (int j = std::max(0, i - kContourHalfWidth); j <= std::min(F - 1, i + kContourHalfWidth); j++)
      if (f0[j] > 0) {
        sum += std::log(f0[j]);
        count++;
      }
    out[i] = std::exp(std::log(f0[i]) - sum / count);
  }
  return out;
}

// The note's peak moved `percent` of the way to -1 dBFS.
void NormalisePeak(Sorv_Wave_Float* note, float percent) {
  if (!(percent > 0)) return;
  float peak = 0;
  for (int i = 0; i < note->Size; i++) peak = std::max(peak, std::fabs(note->Data[i]));
  if (!(peak > 0)) return;
  const double peak_db = 20 * std::log10(peak);
  const double gain = std::pow(10.0, std::min(percent, 100.0f) / 100.0 * (kPeakTargetDb - peak_db) / 20);
  for (int i = 0; i < note->Size; i++) note->Data[i] = static_cast<float>(note->Data[i] * gain);
}

// A smooth limiter: the gain each sample needs to stay under the ceiling,
// held over twice the attack time either side and averaged over the attack
// time, so the gain moves gently and still meets every peak.
void Limit(Sorv_Wave_Float* note) {
  const int n = note->Size;
  float* x = note->Data;
  bool over = false;
  for (int i = 0; i < n && !over; i++) over = !(std::fabs(x[i]) <= kLimitCeiling);
  if (!over) return;
  const int a = std::max(1, ToSamples(kLimitAttack, note->SampleRate));
  std::vector<float> need(n), held(n);
  for (int i = 0; i < n; i++) {
    if (!std::isfinite(x[i])) x[i] = 0;
    const float v = std::fabs(x[i]);
    need[i] = v > kLimitCeiling ? kLimitCeiling / v : 1.0f;
  }
  // Running minimum over [i - 2a, i + 2a] (a monotonic queue).
  std::vector<int> q(n);
  int head = 0, tail = 0, next = 0;
  for (int i = 0; i < n; i++) {
    for (; next < n && next <= i + 2 * a; next++) {
      while (tail > head && need[q[tail - 1]] >= need[next]) tail--;
      q[tail++] = next;
    }
    while (q[head] < i - 2 * a) head++;
    held[i] = need[q[head]];
  }
  // Moving average over [i - a, i + a].
  double sum = 0;
  int lo = 0, hi = -1;
  for (int i = 0; i < n; i++) {
    while (hi < std::min(n - 1, i + a)) sum += held[++hi];
    while (lo < i - a) sum -= held[lo++];
    x[i] = static_cast<float>(x[i] * std::min(1.0, sum / (hi - lo + 1)));
  }
  // The average never exceeds the minimum it covers; rounding aside.
  for (int i = 0; i < n; i++) x[i] = std::clamp(x[i], -kLimitCeiling, kLimitCeiling);
}

}  // namespace

int Quor_SynthNote(Sorv_Wave_Float* dst, const Sorv_Wave_Float* src, const Quor_DB_Entry* entry,
                   const Mivo_PitchModel* model, const Quor_ResamplerPara* para) {
  const int sr = src->SampleRate;
  const int W = std::min(src->Size, entry->WaveSize > 0 ? entry->WaveSize : src->Size);
  dst->SampleRate = sr;

  // The pitch curve the note is sung on, moved by the t flag.
  PMatch_Float_Float freq;
  PMatch_Float_Float_Ctor(&freq);
  const float shift = std::pow(2.0f, std::clamp(para->PitchShift, -1200.0f, 1200.0f) / 1200.0f);
  for (int i = 0; i <= para->Freq.X_Index; i++) PMatch_Float_Float_AddPair(&freq, para->Freq.X[i], para->Freq.Y[i] * shift);

  std::vector<char> voiced;
  std::vector<double> energy;
  if (entry->Frames_Index >= 0) Voicing(entry, &voiced, &energy);
  const Segment g = entry->Frames_Index >= 0 ? FindSegment(entry, voiced, energy, para, W, sr) : Segment{};
  const float velocity = std::clamp(para->Velocity, kMinVelocity, kMaxVelocity);
  const double c_out = g.consonant * std::pow(2.0, (100.0 - velocity) / 100.0);
  long long samples = Quor_NoteSamples(para, sr);
  if (samples < 0) samples = static_cast<long long>(std::lround(c_out)) + (g.s1 - g.s0 - g.consonant);
  if (samples == 0) {
    Sorv_Wave_Float_Resize(dst, 0);
    PMatch_Float_Float_Dtor(&freq);
    return 1;
  }
  if (quor::RefuseUnit(entry, src, &freq, static_cast<double>(samples) / sr)) {
    Sorv_Wave_Float_Resize(dst, 0);
    PMatch_Float_Float_Dtor(&freq);
    return 0;
  }
  const int n = static_cast<int>(samples);

  PMatch_Float_Float time_map;
  PMatch_Float_Float_Ctor(&time_map);
  const HeldRun run = SegmentTimeMap(&time_map, g, n, c_out);

  const std::vector<double> movement = F0Movement(entry, voiced);
  const double share = std::clamp(para->Modulation, -200.0f, 200.0f) / 100.0;
  PMatch_Float_Float* map = &time_map;
  auto sung = [&, map](double t) {
    const float f = PMatch_Float_Float_Query(&freq, static_cast<float>(t / sr)).Y;
    if (share == 0) return f;
    const int k = FrameAt(entry, PMatch_Float_Float_Query(map, static_cast<float>(t)).Y);
    return static_cast<float>(f * std::pow(movement[k], share));
  };
  // Grains of voiced parts sing the note; grains of noise keep their own
  // spacing, so a consonant is laid out as it was recorded.
  auto grain = [&, map](double t) {
    const double s = PMatch_Float_Float_Query(map, static_cast<float>(t)).Y;
    const int k = FrameAt(entry, s);
    const bool inside = s >= entry->Frames[0].Pos - entry->HopSize;
    if (inside && voiced[k]) return sung(t);
    const int* pulses = entry->Pulses;
    const int at = static_cast<int>(std::upper_bound(pulses, pulses + entry->Pulses_Index + 1, s) - pulses) - 1;
    const int p = std::clamp(at, 0, entry->Pulses_Index - 1);
    const int period = entry->Pulses[p + 1] - entry->Pulses[p];
    return period > 0 ? static_cast<float>(sr) / period : sung(t);
  };

  // Unvoiced stretches played at about their own speed keep the recording's
  // grains (a consonant stays crisp); voice, and noise stretched further,
  // come from the frames. A hop of crossfade at every change.
  const int hop = entry->HopSize;
  std::vector<float> psola_share(static_cast<size_t>(n), 0.0f);
  {
    std::vector<float> raw(static_cast<size_t>(n), 0.0f);
    for (int i0 = 0; i0 < n; i0 += hop) {
      const int i1 = std::min(n, i0 + hop);
      const double a = PMatch_Float_Float_Query(&time_map, static_cast<float>(i0)).Y;
      const double b = PMatch_Float_Float_Query(&time_map, static_cast<float>(i1)).Y;
      const double slope = (b - a) / (i1 - i0);
      const int k = FrameAt(entry, 0.5 * (a + b));
      const bool noise = !voiced[k] || 0.5 * (a + b) < entry->Frames[0].Pos;
      const float v = noise && slope >= kGrainSpeed ? 1.0f : 0.0f;
      for (int i = i0; i < i1; i++) raw[i] = v;
    }
    double sum = 0;
    const int half = hop / 2;
    int lo = 0, hi = -1;
    for (int i = 0; i < n; i++) {
      while (hi < std::min(n - 1, i + half)) sum += raw[++hi];
      while (lo < i - half) sum -= raw[lo++];
      psola_share[i] = static_cast<float>(sum / (hi - lo + 1));
    }
  }

  quor::NotePlan plan;
  plan.n = n;
  plan.timeMap = plan.grainMap = &time_map;
  plan.grainPitch = grain;
  plan.framePitch = sung;
  plan.voiced = &voiced;
  // Only the frames of the segment (and a hop or two around it) are read.
  plan.firstSourceFrame = std::max(0, FrameAt(entry, g.s0) - 2);
  plan.lastSourceFrame = std::min(entry->Frames_Index, FrameAt(entry, g.s1) + 2);
  plan.psolaShare = &psola_share;
  plan.junctionFromSpectrum = false;
  plan.phaseFromJunction = true;
  plan.breathiness = para->Breathness;
  plan.gender = para->Gender;
  plan.phaseSync = para->PhaseSync;
  plan.volume = 100;
  plan.harmonicUpper = kHarmonicUpper;
  // The harmonics keep the phases they start with: re-anchoring them to the
  // recording's pulls their frequencies off the note by a cent or so.
  plan.anchorEvery = 0;
  plan.firstFrame = 0;
  plan.withHnm = n > 3LL * hop;
  plan.psolaEnd = n;
  // The voice sounds to the note's last sample.
  plan.framesEnd = n + 3 * hop;
  plan.hnmEnd = n;

  // The engine sets a window on the wave it reads (and only reads its
  // samples), and the model's curves keep a search hint: the note has its
  // own view of the unit's samples and its own copy of the model, so that
  // notes of one unit and one model can render at the same time.
  Mivo_PitchModel own_model;
  Mivo_PitchModel_Ctor(&own_model);
  Mivo_PitchModel_From(&own_model, model);
  // The part after the consonant, where the recording's noise is measured.
  const int vowel = g.s0 + g.consonant < g.s1 ? g.s0 + g.consonant : g.s0;
  if (own_model.MatchNoiseBelowFirst) {
    double lowest = std::numeric_limits<double>::infinity();
    for (int i = 0; i <= freq.X_Index; i++) lowest = std::min(lowest, static_cast<double>(freq.Y[i]));
    if (!std::isfinite(lowest)) lowest = 0;
    own_model.NoiseBelowFirst = quor::NoiseBelowFirstHarmonic(entry, src, voiced, vowel, g.s1, lowest);
  }
  std::vector<float> noise_offset;
  if (own_model.MatchNoiseBetween) {
    const quor::BetweenCall call = quor::PlanBetween(entry, voiced, vowel, g.s1, freq, kHarmonicUpper, own_model);
    noise_offset = quor::NoiseBetweenHarmonics(entry, src, voiced, energy, &time_map, c_out, n,
                                               quor::kFrameSize / 2 + 1, call);
    if (!noise_offset.empty()) {
      plan.noiseOffset = &noise_offset;
      plan.noiseOffsetFrom = vowel;  // the vowel's noise, where it was measured
    }
  }
  SampleView view(src);
  int ok = quor::RenderPlan(dst, &view.wave, entry, &own_model, plan);
  Mivo_PitchModel_Dtor(&own_model);
  PMatch_Float_Float_Dtor(&freq);
  if (!ok) {
    PMatch_Float_Float_Dtor(&time_map);
    Sorv_Wave_Float_Resize(dst, 0);
    return 0;
  }
  for (int i = 0; i < dst->Size; i++)
    if (!std::isfinite(dst->Data[i])) dst->Data[i] = 0;
  HoldLevel(dst, entry, voiced, g, run, &time_map);
  PMatch_Float_Float_Dtor(&time_map);
  NormalisePeak(dst, para->PeakNorm);
  if (para->Volume != 100) Sorv_VCMul_Float(dst->Data, dst->Data, para->Volume * 0.01f, dst->Size);
  Limit(dst);
  dst->SampleRate = sr;
  return 1;
}

float Quor_NoiseBelowFirstHarmonic(const Quor_DB_Entry* entry, const Sorv_Wave_Float* wave, int from, int to) {
  if (!entry || entry->Frames_Index < 0) return 0;
  std::vector<char> voiced;
  std::vector<double> energy;
  Voicing(entry, &voiced, &energy);
  return quor::NoiseBelowFirstHarmonic(entry, wave, voiced, from, to);
}
