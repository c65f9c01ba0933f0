// What the neutral pitch model measures of a recording for a note: the
// recording's own noise where the analysis' envelope lies over it.

#include "RecordingNoise.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "NoteFrames.h"
#include "sorv/Container/Spectrum.h"
#include "sorv/Routines.h"

namespace quor {

namespace {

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

// The recording's power spectrum around a sample, through a Blackman-Harris
// window of `size` samples (zeros outside the wave); Scale() puts its powers
// on the scale of a Hann window of `hann` samples (the analysis').
class WindowedSpectrum {
 public:
  WindowedSpectrum(int size, int hann) : win_(static_cast<size_t>(size)), x_(static_cast<size_t>(size)) {
    scale_ = HannSquares(hann) / BlackmanHarris(win_.data(), size);
    Sorv_Spectrum_Float_CtorSize(&spectrum_, size);
    spectrum_.NoPhase = 1;
  }
  ~WindowedSpectrum() { Sorv_Spectrum_Float_Dtor(&spectrum_); }
  WindowedSpectrum(const WindowedSpectrum&) = delete;
  WindowedSpectrum& operator=(const WindowedSpectrum&) = delete;
  // The magnitudes (size / 2 + 1) of the window centred on `centre`.
  const float* At(const Sorv_Wave_Float* wave, long long centre) {
    const long long start = centre - static_cast<long long>(x_.size() / 2);
    for (size_t k = 0; k < x_.size(); k++) {
      const long long at = start + static_cast<long long>(k);
      x_[k] = at >= 0 && at < wave->Size ? wave->Data[at] : 0.0f;
    }
    Sorv_Spectrum_Float_FromRealW(&spectrum_, x_.data(), win_.data());
    if (spectrum_.MagnType != 0) Sorv_Spectrum_Float_MagnConv(&spectrum_, 0);
    return spectrum_.Magn;
  }
  double Scale() const { return scale_; }

 private:
  std::vector<float> win_, x_;
  double scale_ = 1;
  Sorv_Spectrum_Float spectrum_;
};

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

}  // namespace

float NoiseBelowFirstHarmonic(const Quor_DB_Entry* entry, const Sorv_Wave_Float* wave, const std::vector<char>& voiced,
                              int from, int to, double lowest_note) {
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
  WindowedSpectrum spectrum(window, window);
  const int n = static_cast<int>(frames.size()), take = std::min(n, kMaxFrames);
  std::vector<double> offsets;
  for (int q = 0; q < take; q++) {
    const auto& [index, below] = frames[static_cast<size_t>((2LL * q + 1) * n / (2 * take))];
    const Quor_DB_Frame& f = entry->Frames[index];
    const float* magn = spectrum.At(wave, f.Pos);
    const int top = m.TopBin(f.Freq[0]);
    double power = 0;
    for (int k = 2; k <= top; k++) power += static_cast<double>(magn[k]) * magn[k];
    power *= spectrum.Scale() / (top - 1);
    if (!(power > 0) || !std::isfinite(power)) continue;
    offsets.push_back(0.5 * std::log(power) + kEnvelopeOverRms - below);
  }
  if (offsets.empty()) return 0;
  return static_cast<float>(std::clamp(Median(std::move(offsets)), kDeepest, 0.0));
}

namespace {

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
// up to where the ear stops resolving a voice's harmonics, and again above
// the note's own harmonics (there every bin is the note's noise; a bright
// recording's harmonics still stand a few dB over its noise at 10 to 15 kHz
// and lift the analysis' envelope of largest values with them: the CV "a"
// and "i" held a second played 1 to 1.5 dB over their recordings above
// 10 kHz). A noise point needs kBetweenBins bins, and two frames.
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
// Above the harmonics, with nothing but noise in the note, a block's largest
// value lies over the RMS by what the largest of 16 Rayleigh values does,
// 0.5 ln(1 + 1/2 + ... + 1/16).
constexpr double kAboveOverRms = 0.61;
// A note this many semitones below its recording keeps the analysis' noise
// between its harmonics, the change fading in over them (above the
// harmonics a note is matched at any pitch): measured on the fixtures, a
// lowered note's smoothed spectrum reads darker against its recording with
// the change (the VCV notes an octave down: 8 of 40 over 4 dB of envelope
// distance instead of 5), while notes at and above the recording read nearer
// (a fifth up: CV median 2.16 -> 1.79 dB).
constexpr double kBetweenBelowSemitones = 3;

// A voice below this has its harmonics read through a window twice as long
// again (at 44.1 kHz, 8192 samples: a 100 Hz voice's harmonics lie some
// eighteen bins apart there, against nine).
constexpr double kBetweenLowVoice = 160;  // Hz

}  // namespace

BetweenCall PlanBetween(const Quor_DB_Entry* entry, const std::vector<char>& voiced, int from, int to,
                        const PMatch_Float_Float& freq, double harmonicUpper, const Mivo_PitchModel& model) {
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
  call.harmonicUpper = harmonicUpper;
  // The model's gain is whole from NoiseHighFrom on.
  if (model.NoiseHighFrom > 0 && model.NoiseHighFrom <= harmonicUpper) call.aboveGain = model.NoiseHigh;
  if (recorded.empty() || sung.empty()) return call;
  call.recorded = Median(std::move(recorded));
  const double semitones = 12 * std::log2(Median(std::move(sung)) / call.recorded);
  call.share = std::clamp(1 + semitones / kBetweenBelowSemitones, 0.0, 1.0);
  return call;
}

std::vector<float> NoiseBetweenHarmonics(const Quor_DB_Entry* entry, const Sorv_Wave_Float* wave,
                                         const std::vector<char>& voiced, const std::vector<double>& energy,
                                         PMatch_Float_Float* map, double c_out, int n, int bins,
                                         const BetweenCall& call) {
  std::vector<float> out;
  const double share = call.share;
  if (!(call.recorded > 0) || !wave->Data || wave->Size <= 0 || wave->SampleRate <= 0 || entry->NoizSize < 2 ||
      bins < 2 || !(n > c_out))
    return out;
  const int analysis = 16 * entry->NoizSize, window = (call.recorded < kBetweenLowVoice ? 4 : 2) * analysis;
  if (!PowerOfTwo(window) || analysis < kMinWindow || window > kMaxWindow) return out;
  const int points = entry->NoizSize, top = window / 2;
  const double bin_hz = static_cast<double>(wave->SampleRate) / window;
  const double point_hz = 0.5 * wave->SampleRate / (points - 1);
  // The first point wholly above the note's harmonics.
  const int first_above = static_cast<int>(std::ceil(std::min(call.harmonicUpper / point_hz + 1, 1.0 * points)));

  WindowedSpectrum spectrum(window, analysis);
  // Per noise point, over the frames: the power of the bins between the
  // harmonics (above the note's harmonics, of all its bins), their number,
  // the envelope's sum and the frames.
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
    const float* magn = spectrum.At(wave, f.Pos);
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
      // Above the note's harmonics every bin counts: the note has only
      // noise there, and the recording's power there is all it has to meet.
      const bool above = j >= first_above;
      if (centre > kBetweenUpper && !above) continue;
      if (!std::isfinite(f.Noiz[j])) continue;
      double power = 0;
      int count = 0;
      const int k0 = static_cast<int>(std::ceil((centre - 0.5 * point_hz) / bin_hz));
      const int k1 = std::min(top, static_cast<int>(std::floor((centre + 0.5 * point_hz) / bin_hz)));
      for (int k = std::max(k0, 0); k <= k1; k++)
        if (above || free_bin[static_cast<size_t>(k)]) {
          power += static_cast<double>(magn[k]) * magn[k];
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

  std::vector<double> change(static_cast<size_t>(points), 0.0);
  bool any = false;
  for (int j = 0; j < points; j++) {
    const Pool& pool = pools[static_cast<size_t>(j)];
    if (pool.frames < 2 || !(pool.power > 0)) continue;
    // Above the harmonics a note is matched at any pitch.
    const bool above = j >= first_above;
    const double measured =
        0.5 * std::log(pool.power / pool.bins * spectrum.Scale()) + (above ? kAboveOverRms : kBetweenOverRms);
    const double weight = above ? 1.0 : share;
    const double envelope = pool.envelope / pool.frames + (above ? call.aboveGain : 0.0);
    change[static_cast<size_t>(j)] = weight * std::clamp(measured - envelope, kDeepest, 0.0);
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

}  // namespace quor
