// A note as an editor asks for it: the segment of the wave that the alias
// names, its consonant at the velocity's speed, the steady part of its vowel
// stretched to the note's length, on the note's pitch.

#include "quor/SynthNote.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

#include "SynthEngine.h"
#include "sorv/Container/Spectrum.h"
#include "sorv/Report.h"
#include "sorv/Routines.h"

namespace {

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
// ... as the run of kSteadyShare of them whose timbre changes least.
constexpr double kSteadyShare = 0.4;
constexpr int kSteadyMinFrames = 3;
// ... whose mean level lies within this of the loud frames' median (dB),
// and whose mean brightness (the noise above kBrightFrom against the
// low-band harmonics) lies as near the loud frames' median.
constexpr double kSteadyLevelDb = 1.0;
constexpr double kBrightFrom = 6000;  // Hz
// Harmonics compared between neighbouring frames for the steadiness.
constexpr int kSteadyHarmonics = 24;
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

double LowBandEnergy(const Quor_DB_Frame& f) {
  double e = 0;
  for (int k = 0; k <= f.Ampl_Index; k++)
    if (f.Freq[k] < kVoicingBand) e += static_cast<double>(f.Ampl[k]) * f.Ampl[k];
  return e;
}

// Per frame: voiced or not, and its low-band energy.
void Voicing(const Quor_DB_Entry* entry, std::vector<char>* voiced, std::vector<double>* energy) {
  const int F = entry->Frames_Index + 1;
  voiced->assign(F, 0);
  energy->assign(F, 0.0);
  double most = 0;
  for (int i = 0; i < F; i++) most = std::max(most, (*energy)[i] = LowBandEnergy(entry->Frames[i]));
  for (int i = 0; i < F; i++) (*voiced)[i] = most > 0 && (*energy)[i] >= kVoicedRange * most;
}

// The frame index at or before source sample s (0 before the first frame).
int FrameAt(const Quor_DB_Entry* entry, double s) {
  const Quor_DB_Frame* f = entry->Frames;
  int lo = 0, hi = entry->Frames_Index;
  if (s < f[0].Pos) return 0;
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (f[mid].Pos <= s) lo = mid; else hi = mid - 1;
  }
  return lo;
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

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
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
  const int m = std::max<int>(kSteadyMinFrames, static_cast<int>(kSteadyShare * loud.size()));
  if (static_cast<int>(loud.size()) < m) {
    g.r0 = std::max(g.voiceStart, entry->Frames[loud.front()].Pos);
    g.r1 = std::max(g.r0 + 1, std::min(entry->Frames[loud.back()].Pos + hop, g.voiceEnd));
    return g;
  }
  // Sum of the timbre steps inside each window of m loud frames (frames that
  // are not next to each other count as a large step).
  std::vector<double> step(loud.size(), 0.0);
  for (size_t i = 1; i < loud.size(); i++)
    step[i] = loud[i] == loud[i - 1] + 1 ? TimbreStep(entry->Frames[loud[i - 1]], entry->Frames[loud[i]]) : 1e3;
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
  for (int i = 1; i < m; i++) sum += step[i];
  for (int i = 0; i < m; i++) {
    level += db[i];
    brightness += bright[i];
  }
  // How far a run's mean level or brightness lies from the typical one (dB).
  auto offset = [&] { return std::max(std::abs(level / m - median_db), std::abs(brightness / m - median_bright)); };
  int start = 0;
  double best = sum, best_off = offset();
  for (size_t i = m; i < loud.size(); i++) {
    sum += step[i] - step[i - m + 1];
    level += db[i] - db[i - m];
    brightness += bright[i] - bright[i - m];
    const double off = offset();
    const bool near = off <= kSteadyLevelDb, best_near = best_off <= kSteadyLevelDb;
    if ((near && (!best_near || sum < best)) || (!near && !best_near && off < best_off)) {
      best = sum;
      best_off = off;
      start = static_cast<int>(i) - m + 1;
    }
  }
  g.r0 = std::max(g.voiceStart, entry->Frames[loud[start]].Pos);
  g.r1 = std::clamp(entry->Frames[loud[start + m - 1]].Pos, g.r0 + 1, g.voiceEnd);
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

// Output sample -> source sample for a note of n samples whose consonant
// lasts c_out samples.
void SegmentTimeMap(PMatch_Float_Float* map, const Segment& g, int n, double c_out) {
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
    return;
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
  // The steady part takes up what the note needs beyond the recording (or
  // gives up what it lacks); a note too short even for the parts around it
  // runs through the voice faster as a whole.
  if (lead > 0) add(c_out + lead_out, g.voiceStart);
  if (m - lead_out >= before + after && steady > 0) {
    add(c_out + lead_out + before, g.r0);
    add(n - after, g.r1);
  }
  add(n, g.voiceEnd);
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

// The noise below the first harmonic (see Quor_NoiseBelowFirstHarmonic).
constexpr int kMaxFrames = 8;
// The recording's noise is read from the second bin up to this many bins
// below the first harmonic, and the envelope compared below the harmonic
// less kEnvelopeMarginHz.
constexpr int kHarmonicMarginBins = 5;
constexpr double kEnvelopeMarginHz = 20;
// The envelope keeps the largest value of a block, which for noise lies over
// the bins' RMS; with this much a note at its recording's pitch, played as
// recorded, meets the recording below its first harmonic (the VCV fixtures'
// 40 aliases against their own audio: 50 to 200 Hz within 0.3 dB on average).
constexpr double kEnvelopeOverRms = 0.3;
// No offset goes further than this (-40 dB).
constexpr double kDeepest = -4.6;
constexpr int kMinWindow = 64, kMaxWindow = 1 << 16;

bool PowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// The four-term Blackman-Harris window (sidelobes 92 dB down, the main lobe
// 4 bins either side); its sum of squares. The angle turns by a phasor.
double BlackmanHarris(float* w, int n) {
  constexpr double kPi = 3.14159265358979323846;
  const double step_c = std::cos(2 * kPi / n), step_s = std::sin(2 * kPi / n);
  double c = 1, s = 0, squares = 0;
  for (int i = 0; i < n; i++) {
    const double c2 = 2 * c * c - 1, c3 = c * (2 * c2 - 1);
    const double v = 0.35875 - 0.48829 * c + 0.14128 * c2 - 0.01168 * c3;
    w[i] = static_cast<float>(v);
    squares += v * v;
    const double next = c * step_c - s * step_s;
    s = s * step_c + c * step_s;
    c = next;
  }
  return squares;
}

// The sum of squares of the analysis' (symmetric) Hann window of n samples.
double HannSquares(int n) { return (3.0 * n - 3) / 8; }

struct Measure {
  double bin_hz, point_hz;
  // The highest bin read below a first harmonic at f0 (below 2: none).
  int TopBin(double f0) const { return static_cast<int>(std::floor(f0 / bin_hz)) - kHarmonicMarginBins; }
};

// The mean envelope value below the frame's first harmonic (NaN: none).
double EnvelopeBelow(const Quor_DB_Frame& f, int points, const Measure& m) {
  const double top = f.Freq[0] - kEnvelopeMarginHz;
  double sum = 0;
  int n = 0;
  for (int j = 0; j < points && j * m.point_hz < top; j++) {
    if (!std::isfinite(f.Noiz[j])) return NAN;
    sum += f.Noiz[j];
    n++;
  }
  return n > 0 ? sum / n : NAN;
}

// A note whose lowest pitch lies this far above the recording (the change
// fades out over two semitones, a modulation moves the note about the
// recording's own pitch) changes nothing: it is not measured.
constexpr double kUnchangedAbove = 1.1892;  // 3 semitones

float NoiseBelowFirstHarmonic(const Quor_DB_Entry* entry, const Sorv_Wave_Float* wave, const std::vector<char>& voiced,
                              int from, int to, double lowest_note = 0) {
  if (!entry || !wave || !wave->Data || wave->Size <= 0 || wave->SampleRate <= 0 || entry->NoizSize < 2) return 0;
  const int window = 16 * entry->NoizSize;
  if (!PowerOfTwo(window) || window < kMinWindow || window > kMaxWindow) return 0;
  const Measure m{static_cast<double>(wave->SampleRate) / window,
                  0.5 * wave->SampleRate / (entry->NoizSize - 1)};

  // The frames to measure, with their envelope below the harmonic.
  std::vector<std::pair<int, double>> frames;
  for (int i = 0; i <= entry->Frames_Index; i++) {
    const Quor_DB_Frame& f = entry->Frames[i];
    if (!voiced[static_cast<size_t>(i)] || f.Pos < from || f.Pos > to || f.Freq_Index < 0 || !f.Noiz ||
        !(f.Freq[0] > 0) || !std::isfinite(f.Freq[0]))
      continue;
    if (m.TopBin(f.Freq[0]) < 3) continue;
    const double below = EnvelopeBelow(f, entry->NoizSize, m);
    if (std::isfinite(below)) frames.emplace_back(i, below);
  }
  if (frames.empty()) return 0;
  double highest = 0;
  for (const auto& [i, below] : frames) highest = std::max(highest, static_cast<double>(entry->Frames[i].Freq[0]));
  if (lowest_note >= kUnchangedAbove * highest) return 0;

  // The recording's spectrum is read through a window whose leakage falls
  // far below a voice's noise within a few bins (a first harmonic 60 dB
  // over the noise would leak over it through the analysis' own window),
  // and its power put on the scale of the analysis' window.
  std::vector<float> win(static_cast<size_t>(window));
  std::vector<float> x(static_cast<size_t>(window));
  const double scale = HannSquares(window) / BlackmanHarris(win.data(), window);
  Sorv_Spectrum_Float spectrum;
  Sorv_Spectrum_Float_CtorSize(&spectrum, window);
  spectrum.NoPhase = 1;
  const int n = static_cast<int>(frames.size()), take = std::min(n, kMaxFrames);
  std::vector<double> offsets;
  for (int q = 0; q < take; q++) {
    const auto& [index, below] = frames[static_cast<size_t>((2LL * q + 1) * n / (2 * take))];
    const Quor_DB_Frame& f = entry->Frames[index];
    const long long start = static_cast<long long>(f.Pos) - window / 2;
    for (int k = 0; k < window; k++) {
      const long long at = start + k;
      x[static_cast<size_t>(k)] = at >= 0 && at < wave->Size ? wave->Data[at] : 0.0f;
    }
    Sorv_Spectrum_Float_FromRealW(&spectrum, x.data(), win.data());
    if (spectrum.MagnType != 0) Sorv_Spectrum_Float_MagnConv(&spectrum, 0);
    const int top = m.TopBin(f.Freq[0]);
    double power = 0;
    for (int k = 2; k <= top; k++) power += static_cast<double>(spectrum.Magn[k]) * spectrum.Magn[k];
    power *= scale / (top - 1);
    if (!(power > 0) || !std::isfinite(power)) continue;
    offsets.push_back(0.5 * std::log(power) + kEnvelopeOverRms - below);
  }
  Sorv_Spectrum_Float_Dtor(&spectrum);
  if (offsets.empty()) return 0;
  return static_cast<float>(std::clamp(Median(std::move(offsets)), kDeepest, 0.0));
}


// The noise between the harmonics (see MatchNoiseBetween in the pitch model).
// The recording is read at this many places of the note's voice, through a
// Blackman-Harris window twice the analysis' (a harmonic 70 dB over the noise
// between, as in a clean vowel, leaks over it through a Hann window; the
// harmonics of a 220 Hz voice lie some twenty bins apart), leaving out
// kBetweenMargin bins either side of every harmonic, beyond its main lobe;
// a harmonic h spans h times the range of the voice's F0 within the window,
// and the margin lies around that span.
constexpr int kBetweenFrames = 6;
constexpr int kBetweenMargin = 5;
// Measured from 1.5 times the first harmonic (below it, see NoiseBelowFirst)
// up to where the ear stops resolving a voice's harmonics; a noise point
// needs kBetweenBins bins between the harmonics, and two frames.
constexpr double kBetweenFrom = 1.5;
constexpr double kBetweenLowest = 50;  // Hz: no voice has its harmonics closer
constexpr double kBetweenUpper = 5000;  // Hz
constexpr int kBetweenBins = 3;
// Every frame within a measured window is voiced and no more than 6 dB
// under the frame at its centre.
constexpr double kBetweenSteady = 0.25;
// Where the residual is noise, a block's largest value lies this far over
// the bins' RMS (about what the largest of 16 Rayleigh values does): with it
// a note at its recording's pitch plays a white noise floor between steady
// harmonics at the recording's level (within 1 dB, between strong harmonics
// and in a valley 40 dB deep alike).
constexpr double kBetweenOverRms = 0.7;
// A note this many semitones below its recording keeps the analysis' noise
// there, the change fading in over them: measured on the fixtures, a
// lowered note's smoothed spectrum reads darker against its recording with
// the change (the VCV notes an octave down: 8 of 40 over 4 dB of envelope
// distance instead of 5), while notes at and above the recording read nearer
// (a fifth up: CV median 2.16 -> 1.79 dB).
constexpr double kBetweenBelowSemitones = 3;

// A voice below this has its harmonics read through a window twice as long
// again (at 44.1 kHz, 8192 samples: a 100 Hz voice's harmonics lie some
// eighteen bins apart there, against nine).
constexpr double kBetweenLowVoice = 160;  // Hz

// What a note sung on `freq` asks of the measure: the share of the change it
// takes (0 .. 1), from the recording's median F0 over [from, to] (0: none).
struct BetweenCall {
  double share = 0, recorded = 0;
};

BetweenCall PlanBetween(const Quor_DB_Entry* entry, const std::vector<char>& voiced, int from, int to,
                        const PMatch_Float_Float& freq) {
  std::vector<double> recorded, sung;
  for (int i = 0; i <= entry->Frames_Index; i++) {
    const Quor_DB_Frame& f = entry->Frames[i];
    if (voiced[static_cast<size_t>(i)] && f.Pos >= from && f.Pos <= to && f.Freq_Index >= 0 && f.Freq[0] > 0 &&
        std::isfinite(f.Freq[0]))
      recorded.push_back(f.Freq[0]);
  }
  for (int i = 0; i <= freq.X_Index; i++)
    if (freq.Y[i] > 0 && std::isfinite(freq.Y[i])) sung.push_back(freq.Y[i]);
  BetweenCall call;
  if (recorded.empty() || sung.empty()) return call;
  call.recorded = Median(std::move(recorded));
  const double semitones = 12 * std::log2(Median(std::move(sung)) / call.recorded);
  call.share = std::clamp(1 + semitones / kBetweenBelowSemitones, 0.0, 1.0);
  return call;
}

// Nepers to add to the note's noise per bin of an envelope of `bins` values
// (empty: no change): for each noise point between kBetweenFrom times the
// first harmonic and kBetweenUpper, the recording's noise between the
// harmonics (its power pooled over the frames the note plays) against the
// frames' mean envelope there, never above 0, never below kDeepest; times
// the call's share.
std::vector<float> NoiseBetweenHarmonics(const Quor_DB_Entry* entry, const Sorv_Wave_Float* wave,
                                         const std::vector<char>& voiced, const std::vector<double>& energy,
                                         PMatch_Float_Float* map, double c_out, int n, int bins,
                                         const BetweenCall& call) {
  std::vector<float> out;
  const double share = call.share;
  if (!(share > 0) || !wave->Data || wave->Size <= 0 || wave->SampleRate <= 0 || entry->NoizSize < 2 || bins < 2 ||
      !(n > c_out))
    return out;
  const int analysis = 16 * entry->NoizSize, window = (call.recorded < kBetweenLowVoice ? 4 : 2) * analysis;
  if (!PowerOfTwo(window) || analysis < kMinWindow || window > kMaxWindow) return out;
  const int points = entry->NoizSize, top = window / 2;
  const double bin_hz = static_cast<double>(wave->SampleRate) / window;
  const double point_hz = 0.5 * wave->SampleRate / (points - 1);

  std::vector<float> win(static_cast<size_t>(window)), x(static_cast<size_t>(window));
  const double scale = HannSquares(analysis) / BlackmanHarris(win.data(), window);  // onto the analysis' scale
  Sorv_Spectrum_Float spectrum;
  Sorv_Spectrum_Float_CtorSize(&spectrum, window);
  spectrum.NoPhase = 1;
  // Per noise point, over the frames: the power of the bins between the
  // harmonics, their number, the envelope's sum and the frames.
  struct Pool {
    double power = 0, envelope = 0;
    int bins = 0, frames = 0;
  };
  std::vector<Pool> pools(static_cast<size_t>(points));
  std::vector<char> free_bin(static_cast<size_t>(top + 1));
  for (int q = 0; q < kBetweenFrames; q++) {
    const double t = c_out + (q + 0.5) * (n - c_out) / kBetweenFrames;
    const int index = FrameAt(entry, PMatch_Float_Float_Query(map, static_cast<float>(t)).Y);
    if (index < 0 || index > entry->Frames_Index || !voiced[static_cast<size_t>(index)]) continue;
    const Quor_DB_Frame& f = entry->Frames[index];
    if (!f.Noiz || f.Freq_Index < 0 || !(f.Freq[0] >= kBetweenLowest) || !std::isfinite(f.Freq[0])) continue;
    const double f0 = f.Freq[0];
    const long long start = static_cast<long long>(f.Pos) - window / 2;
    if (start < 0 || start + window > wave->Size) continue;
    // The window lies within the steady voice (an onset or a fade would
    // spread the harmonics over the gaps); the range of its F0.
    double f_lo = f0, f_hi = f0;
    bool steady = true;
    for (int i = FrameAt(entry, static_cast<double>(start)); steady && i <= entry->Frames_Index; i++) {
      const Quor_DB_Frame& g = entry->Frames[i];
      if (g.Pos >= start + window) break;
      if (g.Pos < start) continue;
      steady = voiced[static_cast<size_t>(i)] && g.Freq_Index >= 0 && g.Freq[0] > 0.5 * f0 && g.Freq[0] < 2 * f0 &&
               energy[static_cast<size_t>(i)] >= kBetweenSteady * energy[static_cast<size_t>(index)];
      if (steady) {
        f_lo = std::min(f_lo, static_cast<double>(g.Freq[0]));
        f_hi = std::max(f_hi, static_cast<double>(g.Freq[0]));
      }
    }
    if (!steady) continue;
    std::copy(wave->Data + start, wave->Data + start + window, x.begin());
    Sorv_Spectrum_Float_FromRealW(&spectrum, x.data(), win.data());
    if (spectrum.MagnType != 0) Sorv_Spectrum_Float_MagnConv(&spectrum, 0);
    // The bins clear of the harmonics: every multiple of the F0 over its
    // range and every partial the analysis found.
    std::fill(free_bin.begin(), free_bin.end(), 1);
    auto clear = [&](double lo, double hi) {
      const long long a = std::llround(lo / bin_hz) - kBetweenMargin, b = std::llround(hi / bin_hz) + kBetweenMargin;
      for (long long k = std::max(0LL, a); k <= std::min<long long>(top, b); k++) free_bin[static_cast<size_t>(k)] = 0;
    };
    for (int h = 1; h * f_lo <= kBetweenUpper + point_hz; h++) clear(h * f_lo, h * f_hi);
    for (int h = 0; h <= f.Freq_Index; h++)
      if (f.Freq[h] >= 0 && f.Freq[h] <= kBetweenUpper + point_hz) clear(f.Freq[h], f.Freq[h]);
    for (int j = 1; j < points; j++) {
      const double centre = j * point_hz;
      if (centre < kBetweenFrom * f0) continue;
      if (centre > kBetweenUpper) break;
      if (!std::isfinite(f.Noiz[j])) continue;
      double power = 0;
      int count = 0;
      const int k0 = static_cast<int>(std::ceil((centre - 0.5 * point_hz) / bin_hz));
      const int k1 = std::min(top, static_cast<int>(std::floor((centre + 0.5 * point_hz) / bin_hz)));
      for (int k = std::max(k0, 0); k <= k1; k++)
        if (free_bin[static_cast<size_t>(k)]) {
          power += static_cast<double>(spectrum.Magn[k]) * spectrum.Magn[k];
          count++;
        }
      if (count < kBetweenBins || !std::isfinite(power)) continue;
      Pool& pool = pools[static_cast<size_t>(j)];
      pool.power += power;
      pool.bins += count;
      pool.envelope += f.Noiz[j];
      pool.frames++;
    }
  }
  Sorv_Spectrum_Float_Dtor(&spectrum);

  std::vector<double> change(static_cast<size_t>(points), 0.0);
  bool any = false;
  for (int j = 0; j < points; j++) {
    const Pool& pool = pools[static_cast<size_t>(j)];
    if (pool.frames < 2 || !(pool.power > 0)) continue;
    const double measured = 0.5 * std::log(pool.power / pool.bins * scale) + kBetweenOverRms;
    change[static_cast<size_t>(j)] = share * std::clamp(measured - pool.envelope / pool.frames, kDeepest, 0.0);
    any = true;
  }
  if (!any) return out;
  // Onto the note's envelope bins, linearly between the points.
  out.resize(static_cast<size_t>(bins));
  const double envelope_hz = 0.5 * wave->SampleRate / (bins - 1);
  for (int k = 0; k < bins; k++) {
    const double p = k * envelope_hz / point_hz;
    const int j = std::min(static_cast<int>(p), points - 2);
    const double r = std::min(p - j, 1.0);
    const double value = (1 - r) * change[static_cast<size_t>(j)] + r * change[static_cast<size_t>(j + 1)];
    out[static_cast<size_t>(k)] = static_cast<float>(value);
  }
  return out;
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
  SegmentTimeMap(&time_map, g, n, c_out);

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
  if (own_model.MatchNoiseBelowFirst) {
    const int from = g.s0 + g.consonant < g.s1 ? g.s0 + g.consonant : g.s0;
    double lowest = std::numeric_limits<double>::infinity();
    for (int i = 0; i <= freq.X_Index; i++) lowest = std::min(lowest, static_cast<double>(freq.Y[i]));
    if (!std::isfinite(lowest)) lowest = 0;
    own_model.NoiseBelowFirst = NoiseBelowFirstHarmonic(entry, src, voiced, from, g.s1, lowest);
  }
  std::vector<float> noise_offset;
  if (own_model.MatchNoiseBetween) {
    const int from = g.s0 + g.consonant < g.s1 ? g.s0 + g.consonant : g.s0;
    noise_offset = NoiseBetweenHarmonics(entry, src, voiced, energy, &time_map, c_out, n, quor::kFrameSize / 2 + 1,
                                         PlanBetween(entry, voiced, from, g.s1, freq));
    if (!noise_offset.empty()) {
      plan.noiseOffset = &noise_offset;
      plan.noiseOffsetFrom = from;  // the vowel's noise, where it was measured
    }
  }
  SampleView view(src);
  int ok = quor::RenderPlan(dst, &view.wave, entry, &own_model, plan);
  Mivo_PitchModel_Dtor(&own_model);
  PMatch_Float_Float_Dtor(&time_map);
  PMatch_Float_Float_Dtor(&freq);
  if (!ok) {
    Sorv_Wave_Float_Resize(dst, 0);
    return 0;
  }
  for (int i = 0; i < dst->Size; i++)
    if (!std::isfinite(dst->Data[i])) dst->Data[i] = 0;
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
  return NoiseBelowFirstHarmonic(entry, wave, voiced, from, to);
}
