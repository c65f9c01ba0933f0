// A note from the alias the editor names, on a synthetic wave of three
// different vowels where the right segment is known: what is heard comes
// from the segment only, the consonant keeps the velocity's speed, the
// stretched part is the segment's vowel on the note's pitch.

#include "quor/SynthNote.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Pitch.h"
#include "Signals.h"
#include "kesh/Tune.h"
#include "quor/UnitAnalysis.h"
#include "sorv/Container/Spectrum.h"
#include "sorv/Routines.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// One vowel: a harmonic voice whose spectrum peaks at `formant` Hz.
struct Vowel {
  double start, end;  // s
  double f0, formant;
  double vibrato;     // cents of a 6 Hz vibrato
};

// Silence, vowel A (formant 700 Hz, 200 Hz), a noise burst, vowel B
// (1600 Hz, 250 Hz, with a vibrato), a short silence, vowel C (3000 Hz,
// 300 Hz), then a long silence.
const Vowel kVowels[] = {{0.10, 0.50, 200, 700, 0}, {0.60, 1.00, 250, 1600, 40}, {1.10, 1.50, 300, 3000, 0}};
constexpr double kBurstStart = 0.52, kBurstEnd = 0.58;
constexpr double kWaveSeconds = 1.80;

std::vector<float> ThreeVowels() {
  const int n = static_cast<int>(kWaveSeconds * kRate);
  std::vector<float> x(n, 0.0f);
  for (const Vowel& v : kVowels) {
    const int a = static_cast<int>(v.start * kRate), b = static_cast<int>(v.end * kRate);
    double phase = 0;
    for (int i = a; i < b; i++) {
      const double t = (i - a) / static_cast<double>(kRate);
      const double f = v.f0 * std::pow(2.0, v.vibrato / 1200 * std::sin(2 * kPi * 6 * t));
      phase += 2 * kPi * f / kRate;
      // 20 ms fades at both ends.
      const double env = std::min({1.0, t / 0.02, (b - i) / (0.02 * kRate)});
      double s = 0;
      for (int h = 1; h * f < 8000; h++) {
        const double d = (h * f - v.formant) / 500;
        s += (std::exp(-d * d) + 0.3 / h) * std::cos(h * phase);
      }
      x[i] = static_cast<float>(0.1 * env * s);
    }
  }
  std::vector<float> burst(static_cast<size_t>((kBurstEnd - kBurstStart) * kRate), 0.0f);
  zepa_test::AddNoise(burst, 0.08, 3);
  std::copy(burst.begin(), burst.end(), x.begin() + static_cast<int>(kBurstStart * kRate));
  zepa_test::AddNoise(x, 0.0002, 5);
  return x;
}

// Energy of x[start, start + N) in [lo, hi) Hz (a plain DFT through a Hann
// window, on a grid of `step` Hz).
double BandEnergy(const std::vector<float>& x, int start, double lo, double hi, int N = 2048, double step = 20) {
  double e = 0;
  for (double f = lo; f < hi; f += step) {
    double re = 0, im = 0;
    for (int i = 0; i < N && start + i < static_cast<int>(x.size()); i++) {
      const double w = 0.5 - 0.5 * std::cos(2 * kPi * i / N);
      re += w * x[start + i] * std::cos(2 * kPi * f * i / kRate);
      im += w * x[start + i] * std::sin(2 * kPi * f * i / kRate);
    }
    e += re * re + im * im;
  }
  return e;
}

// Which vowel x[start, start + 2048) is: the index of the strongest formant
// band; -1 when silent.
int VowelAt(const std::vector<float>& x, int start) {
  const double bands[3] = {BandEnergy(x, start, 450, 950), BandEnergy(x, start, 1300, 1900),
                           BandEnergy(x, start, 2600, 3400)};
  const int best = static_cast<int>(std::max_element(bands, bands + 3) - bands);
  return bands[best] > 1e-3 ? best : -1;
}

double Rms(const std::vector<float>& x, int a, int b) {
  double s = 0;
  for (int i = a; i < b; i++) s += static_cast<double>(x[i]) * x[i];
  return std::sqrt(s / std::max(1, b - a));
}

// One editor call: the alias timing in ms, the note in Hz and the flags.
struct NoteCall {
  double offset = 0, consonant = 0, cutoff = 0, length = 0;
  float hz = 329.63f;
  float velocity = 100, modulation = 0, pitchShift = 0, peakNorm = 0, volume = 100;
};

// The note's samples, or empty when it failed.
std::vector<float> Render(const Sorv_Wave_Float* wave, const Quor_DB_Entry* entry, const Mivo_PitchModel* model,
                          const NoteCall& c) {
  Quor_ResamplerPara p;
  Quor_ResamplerPara_Ctor(&p);
  p.Offset = static_cast<float>(c.offset / 1000);
  p.FixedLength = static_cast<float>(c.consonant / 1000);
  p.EndBlank = static_cast<float>(c.cutoff / 1000);
  p.LengthRequire = static_cast<float>(c.length / 1000);
  p.Velocity = c.velocity;
  p.Modulation = c.modulation;
  p.PitchShift = c.pitchShift;
  p.PeakNorm = c.peakNorm;
  p.Volume = c.volume;
  PMatch_Float_Float_AddPair(&p.Freq, 0, c.hz);
  Sorv_Wave_Float out;
  Sorv_Wave_Float_Ctor(&out);
  CaptureStdout();
  const int ok = Quor_SynthNote(&out, wave, entry, model, &p);
  GetCapturedStdout();
  std::vector<float> x;
  if (ok) x.assign(out.Data, out.Data + out.Size);
  Sorv_Wave_Float_Dtor(&out);
  Quor_ResamplerPara_Dtor(&p);
  return x;
}

// Fills the (constructed) wave with x and analyses it into the (constructed)
// entry as the resampler analyses a bare copy; the analysis' result.
int Analyse(const std::vector<float>& x, const char* name, Sorv_Wave_Float* wave, Quor_DB_Entry* entry) {
  Sorv_Wave_Float_Resize(wave, static_cast<int>(x.size()));
  wave->SampleRate = kRate;
  std::copy(x.begin(), x.end(), wave->Data);
  Quor_GenSettings s;
  Quor_GenSettings_Default(&s);
  s.AllowUnvoiced = 1;
  std::vector<float> window(s.WinSize);
  Quor_GenSettings_MakeWindow(&s, window.data());
  Sorv_Wave_Float_SetWindow(wave, window.data(), s.WinSize);
  Quor_Lumo_Entry lumo;
  Quor_Lumo_Entry_Ctor(&lumo);
  String_SetChars(&lumo.Name, name);
  CaptureStdout();
  CaptureStderr();
  const int analysed = Quor_GenerateUnit(&lumo, entry, wave, &s);
  GetCapturedStdout();
  GetCapturedStderr();
  Sorv_Wave_Float_SetWindow(wave, nullptr, 0);
  entry->VOT = lumo.VOT;
  entry->InvarLeft = lumo.InvarLeft;
  entry->InvarRight = lumo.InvarRight;
  entry->WaveSize = wave->Size;
  entry->WaveSamprate = kRate;
  Quor_Lumo_Entry_Dtor(&lumo);
  return analysed;
}

// The wave analysed once, as the resampler analyses a bare copy.
class SynthNoteTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    samples_ = new std::vector<float>(ThreeVowels());
    Sorv_Wave_Float_Ctor(&wave_);
    Quor_DB_Entry_Ctor(&entry_);
    analysed_ = Analyse(*samples_, "three", &wave_, &entry_);
    Mivo_PitchModel_Ctor(&model_);
    Mivo_PitchModel_SetNeutral(&model_);
  }
  static void TearDownTestSuite() {
    Mivo_PitchModel_Dtor(&model_);
    Quor_DB_Entry_Dtor(&entry_);
    Sorv_Wave_Float_Dtor(&wave_);
    delete samples_;
  }

  // Renders a note; its samples, or empty when it failed.
  static std::vector<float> Note(const char* note, double offset, double consonant, double cutoff, double length,
                                 float velocity = 100, float modulation = 0) {
    String name;
    String_Ctor(&name);
    String_SetChars(&name, note);
    NoteCall c;
    c.hz = Tune_SPNToFreq_Float(&name);
    String_Dtor(&name);
    c.offset = offset;
    c.consonant = consonant;
    c.cutoff = cutoff;
    c.length = length;
    c.velocity = velocity;
    c.modulation = modulation;
    return Render(&wave_, &entry_, &model_, c);
  }
  static std::vector<float> Note(const NoteCall& c) { return Render(&wave_, &entry_, &model_, c); }

  static std::vector<float>* samples_;
  static Sorv_Wave_Float wave_;
  static Quor_DB_Entry entry_;
  static Mivo_PitchModel model_;
  static int analysed_;
};

std::vector<float>* SynthNoteTest::samples_ = nullptr;
Sorv_Wave_Float SynthNoteTest::wave_;
Quor_DB_Entry SynthNoteTest::entry_;
Mivo_PitchModel SynthNoteTest::model_;
int SynthNoteTest::analysed_ = 0;

// Each alias hears only its own vowel, however its cutoff is written, and
// sings it on the note's pitch for exactly the length asked.
TEST_F(SynthNoteTest, EachAliasSingsItsOwnVowel) {
  ASSERT_EQ(analysed_, 1);
  struct Case {
    const char* name;
    double offset, consonant, cutoff;  // ms, as in oto.ini
    int vowel;                         // 0 A, 1 B, 2 C
  };
  const Case cases[] = {
      {"A, cutoff after the offset", 80, 60, -400, 0},
      {"B, cutoff after the offset", 590, 60, -390, 1},
      {"B, cutoff from the end", 590, 60, 800, 1},
      {"C, cutoff from the end", 1090, 60, 300, 2},
      {"C, to the end of the wave", 1090, 60, 0, 2},
  };
  for (const Case& c : cases) {
    for (double length : {300.0, 1500.0}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(static_cast<int>(length)) + " ms");
      const std::vector<float> x = Note("E4", c.offset, c.consonant, c.cutoff, length);
      ASSERT_EQ(static_cast<int>(x.size()), static_cast<int>(std::floor(length / 1000 * kRate)));
      // From the end of the consonant to the end, every frame is the vowel.
      const int from = static_cast<int>((c.consonant + 20) / 1000 * kRate);
      for (int at = from; at + 2048 <= static_cast<int>(x.size()) - 882; at += 2048)
        EXPECT_EQ(VowelAt(x, at), c.vowel) << "at " << at;
      const int mid = static_cast<int>(x.size()) / 2 - 1024;
      const double f = zepa_test::AutocorrF0(x.data(), static_cast<int>(x.size()), std::max(mid, from), 4096, 200, 500);
      EXPECT_NEAR(zepa_test::Cents(f, 329.63), 0, 5) << f;
    }
  }
}

// A segment that ends in silence holds its voice to the end of the note; the
// silence after the vowel is never stretched into it.
TEST_F(SynthNoteTest, TheVoiceHoldsToTheEndOfTheNote) {
  const std::vector<float> x = Note("E4", 1090, 60, 0, 2500);
  ASSERT_FALSE(x.empty());
  const int n = static_cast<int>(x.size());
  const double middle = Rms(x, n / 2 - 4410, n / 2 + 4410);
  EXPECT_GT(Rms(x, n - 6615, n - 2205), 0.5 * middle);
  EXPECT_GT(middle, 0.01);
}

// The consonant lasts consonant * 2^((100 - velocity) / 100): the middle of
// the burst, 40 ms into the consonant of an alias starting 10 ms before it,
// lands at 40 ms at velocity 100, 80 ms at 0 and 20 ms at 200.
TEST_F(SynthNoteTest, VelocitySetsTheConsonantsSpeed) {
  const double offset = kBurstStart * 1000 - 10;
  const double burst = (kBurstStart + kBurstEnd) / 2 * 1000 - offset;
  for (float velocity : {0.0f, 100.0f, 200.0f}) {
    SCOPED_TRACE(velocity);
    const std::vector<float> x = Note("E4", offset, 150, -500, 800, velocity);
    ASSERT_FALSE(x.empty());
    // The burst's middle: the centre of the stretches where the second
    // difference (the noise, not the vowels) is strong.
    constexpr int kSpan = 441;
    std::vector<double> energy;
    for (int at = 2; at + kSpan < static_cast<int>(x.size()); at += 64) {
      double e = 0;
      for (int i = at; i < at + kSpan; i++) {
        const double d = x[i] - 2.0 * x[i - 1] + x[i - 2];
        e += d * d;
      }
      energy.push_back(e);
    }
    const double top = *std::max_element(energy.begin(), energy.end());
    double sum = 0, weight = 0;
    for (size_t j = 0; j < energy.size(); j++)
      if (energy[j] > 0.2 * top) {
        sum += energy[j] * (2 + 64.0 * j + kSpan / 2.0);
        weight += energy[j];
      }
    const double best = sum / weight;
    EXPECT_NEAR(best * 1000.0 / kRate, burst * std::pow(2.0, (100.0 - velocity) / 100.0), 8) << "ms";
  }
}

// Modulation 0 sings the note flat; 100 keeps the recording's own vibrato
// (+-40 cents at 6 Hz) on top of it.
TEST_F(SynthNoteTest, ModulationKeepsTheRecordingsOwnMovement) {
  for (float modulation : {0.0f, 100.0f}) {
    SCOPED_TRACE(modulation);
    const std::vector<float> x = Note("E4", 590, 60, -390, 1200, 100, modulation);
    ASSERT_FALSE(x.empty());
    double lo = 1e9, hi = -1e9;
    for (int at = 8820; at + 2048 < static_cast<int>(x.size()) - 4410; at += 441) {
      const double f = zepa_test::AutocorrF0(x.data(), static_cast<int>(x.size()), at, 1536, 250, 450);
      if (!(f > 0)) continue;
      lo = std::min(lo, zepa_test::Cents(f, 329.63));
      hi = std::max(hi, zepa_test::Cents(f, 329.63));
    }
    if (modulation == 0) {
      EXPECT_LT(hi - lo, 10);
    } else {
      EXPECT_GT(hi - lo, 40);
      EXPECT_LT(hi - lo, 110);
    }
  }
}

// A note shorter than its consonant is the consonant cut to length; a note of
// length 0 is empty; the t flag moves the pitch.
TEST_F(SynthNoteTest, ShortNotesAndPitchShift) {
  EXPECT_EQ(Note("E4", 590, 300, -390, 100).size(), 4410u);
  EXPECT_TRUE(Note("E4", 590, 60, -390, 0).empty());
  NoteCall c;
  c.offset = 590;
  c.consonant = 60;
  c.cutoff = -390;
  c.length = 1000;
  c.pitchShift = 100;
  const std::vector<float> x = Note(c);
  ASSERT_FALSE(x.empty());
  const double f = zepa_test::AutocorrF0(x.data(), static_cast<int>(x.size()), 22050, 4096, 250, 500);
  EXPECT_NEAR(zepa_test::Cents(f, 329.63), 100, 5);
}

// Peak normalisation moves the peak P % of the way to -1 dBFS; a note louder
// than full scale is limited below it.
TEST_F(SynthNoteTest, PeakNormalisationAndTheLimiter) {
  auto render = [](float peak_norm, float volume) {
    NoteCall c;
    c.offset = 590;
    c.consonant = 60;
    c.cutoff = -390;
    c.length = 1000;
    c.peakNorm = peak_norm;
    c.volume = volume;
    const std::vector<float> x = Note(c);
    float peak = 0;
    for (float v : x) peak = std::max(peak, std::fabs(v));
    return 20 * std::log10(peak);
  };
  const double raw = render(0, 100);
  EXPECT_NEAR(render(100, 100), -1.0, 0.01);
  // (the noise differs from render to render, so the peaks a little too)
  EXPECT_NEAR(render(50, 100), raw + 0.5 * (-1.0 - raw), 0.2);
  EXPECT_LT(render(100, 200), 0.0);  // 6 dB over full scale, limited
}

// A wave without voice renders as noise for the whole note, at the
// recording's level.
// A unit analysed from its own samples, with a pitch model, for the tests
// that need a wave of their own.
struct OwnUnit {
  Sorv_Wave_Float wave;
  Quor_DB_Entry entry;
  Mivo_PitchModel model;
  int analysed = 0;
  OwnUnit(const std::vector<float>& x, const char* name, bool neutral) {
    Sorv_Wave_Float_Ctor(&wave);
    Quor_DB_Entry_Ctor(&entry);
    Mivo_PitchModel_Ctor(&model);
    if (neutral) Mivo_PitchModel_SetNeutral(&model);
    analysed = Analyse(x, name, &wave, &entry);
  }
  ~OwnUnit() {
    Mivo_PitchModel_Dtor(&model);
    Quor_DB_Entry_Dtor(&entry);
    Sorv_Wave_Float_Dtor(&wave);
  }
  OwnUnit(const OwnUnit&) = delete;
  OwnUnit& operator=(const OwnUnit&) = delete;
  std::vector<float> Note(const NoteCall& c) { return Render(&wave, &entry, &model, c); }
};

TEST(SynthNoteNoise, AUnitWithoutVoiceIsStretchedNoise) {
  std::vector<float> x(static_cast<size_t>(0.6 * kRate), 0.0f);
  zepa_test::AddNoise(x, 0.05, 11);
  OwnUnit unit(x, "breath", false);
  ASSERT_EQ(unit.analysed, 1);
  for (int i = 0; i <= unit.entry.Frames_Index; i++) EXPECT_EQ(unit.entry.Frames[i].Freq_Index, -1) << "frame " << i;

  NoteCall c;
  c.offset = 50;
  c.consonant = 50;
  c.cutoff = 50;
  c.length = 2000;
  c.hz = 261.63f;
  const std::vector<float> y = unit.Note(c);
  ASSERT_EQ(static_cast<int>(y.size()), 2 * kRate);
  const double source = Rms(x, 4410, static_cast<int>(x.size()) - 4410);
  for (int at = 4410; at + 4410 <= static_cast<int>(y.size()) - 4410; at += 4410) {
    const double level = 20 * std::log10(Rms(y, at, at + 4410) / source);
    EXPECT_NEAR(level, 0, 3) << "at " << at;
  }
}

// A unit of 0.8 s with a 0.6 s vowel from 0.1 s: sample(t, phase) at t
// seconds into the vowel and the phase of a fundamental at f0(t) Hz, faded in
// and out over 20 ms; a noise floor of the given level (and seed) over the
// whole unit.
constexpr double kVowelStart = 0.1, kVowelEnd = 0.7, kVowelF0 = 220;

template <class Pitch, class Sample>
std::vector<float> VowelUnit(double floor, int seed, Pitch f0, Sample sample) {
  std::vector<float> x(static_cast<size_t>(0.8 * kRate), 0.0f);
  double phase = 0;
  for (int i = static_cast<int>(kVowelStart * kRate); i < static_cast<int>(kVowelEnd * kRate); i++) {
    const double t = i / static_cast<double>(kRate) - kVowelStart;
    const double edge = std::min({1.0, t / 0.02, (kVowelEnd - kVowelStart - t) / 0.02});
    phase += 2 * kPi * f0(t) / kRate;
    x[i] = static_cast<float>(edge * sample(t, phase));
  }
  if (floor > 0) zepa_test::AddNoise(x, floor, seed);
  return x;
}
double SteadyPitch(double) { return kVowelF0; }

// A vowel unit at 220 Hz (as above) and the 2 s note held from it (a 30 ms
// consonant).
struct HeldVowel {
  std::vector<float> unit, note;
  int analysed = 0;
};

template <class Sample>
HeldVowel RenderHeldVowel(const char* name, double floor, Sample sample) {
  HeldVowel v;
  v.unit = VowelUnit(floor, 7, SteadyPitch, sample);
  OwnUnit own(v.unit, name, true);
  v.analysed = own.analysed;
  if (v.analysed != 1) return v;
  NoteCall c;
  c.offset = 100;
  c.consonant = 30;
  c.length = 2000;
  c.hz = kVowelF0;
  v.note = own.Note(c);
  return v;
}

// The vowel's middle 60 % and the note's held part (0.5 s to 1.5 s).
constexpr int kMiddle0 = static_cast<int>((kVowelStart + 0.12) * kRate), kMiddle1 = static_cast<int>((kVowelEnd - 0.12) * kRate);
constexpr int kHeld0 = static_cast<int>(0.5 * kRate), kHeld1 = static_cast<int>(1.5 * kRate);

// A vowel that fades steadily (10 dB over 0.6 s, timbre unchanged): every
// part is equally steady, and the held note takes the vowel's middle level,
// not its loud start, and holds it: the note does not fade over its length
// as the vowel did over its own.
TEST(SynthNoteLevel, AFadingVowelHoldsAtItsMiddleLevel) {
  const HeldVowel v = RenderHeldVowel("fade", 0.0002, [](double t, double phase) {
    double x = 0;
    for (int h = 1; h * kVowelF0 < 8000; h++) x += std::cos(h * phase) / h;
    return 0.1 * std::pow(10.0, -0.5 * t / (kVowelEnd - kVowelStart)) * x;
  });
  ASSERT_EQ(v.analysed, 1);
  ASSERT_EQ(static_cast<int>(v.note.size()), 2 * kRate);
  const double source = Rms(v.unit, kMiddle0, kMiddle1), held = Rms(v.note, kHeld0, kHeld1);
  EXPECT_NEAR(20 * std::log10(held / source), 0, 1.5);
  // The level of the held part's first and last 100 ms.
  const int w = kRate / 10;
  const double first = Rms(v.note, kHeld0, kHeld0 + w), last = Rms(v.note, kHeld1 - w, kHeld1);
  EXPECT_NEAR(20 * std::log10(last / first), 0, 1);
}

// A vowel broken for 60 ms near its middle (a glottal stop): the held note
// takes up its length in the longer unbroken part, and plays the break no
// longer than the recording does.
TEST(SynthNoteLevel, AVowelWithABreakIsNotHeldOverIt) {
  constexpr double kBreak0 = 0.26, kBreak1 = 0.32;  // s, from the vowel's start
  const HeldVowel v = RenderHeldVowel("break", 0.0002, [](double t, double phase) {
    double x = 0;
    for (int h = 1; h * kVowelF0 < 8000; h++) x += std::cos(h * phase) / h;
    return (t > kBreak0 && t < kBreak1 ? 0.001 : 0.1) * x;
  });
  ASSERT_EQ(v.analysed, 1);
  ASSERT_EQ(static_cast<int>(v.note.size()), 2 * kRate);
  // 10 ms windows of the note after its consonant, 20 dB or more under the
  // held part's level.
  const double held = Rms(v.note, kHeld0, kHeld1);
  const int w = kRate / 100;
  int quiet = 0;
  for (int at = static_cast<int>(0.05 * kRate); at + w <= static_cast<int>(1.9 * kRate); at += w)
    quiet += Rms(v.note, at, at + w) < 0.1 * held;
  EXPECT_LE(quiet, 7) << "the recording's break lasts 6 windows";
}

// Energy of the second difference against the signal's own (dB): a measure
// of brightness that the harmonics of a low voice barely reach.
double Brightness(const std::vector<float>& x, int a, int b) {
  double raw = 1e-30, diff = 1e-30;
  for (int i = std::max(a, 2); i < b; i++) {
    const double d = x[i] - 2.0 * x[i - 1] + x[i - 2];
    raw += static_cast<double>(x[i]) * x[i];
    diff += d * d;
  }
  return 10 * std::log10(diff / raw);
}

// A syllable whose voice, after the alias' consonant, holds a dark murmur
// for 80 ms and then glides into a bright vowel over 40 ms (a nasal and its
// transition, which the consonant does not cover): the held note plays the
// murmur and the glide as fast as the recording does and holds the bright
// vowel, instead of drawing them out with the note.
TEST(SynthNoteLevel, AGlideIntoTheVowelIsNotHeld) {
  constexpr double kGlide0 = 0.11, kGlide1 = 0.15;  // s, from the voice's start
  const HeldVowel v = RenderHeldVowel("glide", 0.0002, [](double t, double phase) {
    const double u = std::clamp((t - kGlide0) / (kGlide1 - kGlide0), 0.0, 1.0);
    double x = 0;
    for (int h = 1; h * kVowelF0 < 8000; h++) x += std::cos(h * phase) / std::pow(h, 2 - u);
    return 0.1 * x;
  });
  ASSERT_EQ(v.analysed, 1);
  ASSERT_EQ(static_cast<int>(v.note.size()), 2 * kRate);
  const int w = kRate / 100;
  const double dark = Brightness(v.unit, static_cast<int>((kVowelStart + 0.04) * kRate),
                                 static_cast<int>((kVowelStart + kGlide0) * kRate));
  const double bright = Brightness(v.unit, kMiddle0, kMiddle1);
  ASSERT_GT(bright, dark + 10);
  // The note's consonant is the voice's first 30 ms: at the recording's
  // speed the vowel is bright 0.12 s after it.
  double reached = -1;
  for (int at = static_cast<int>(0.03 * kRate); at + w <= kHeld1 && reached < 0; at += w)
    if (Brightness(v.note, at, at + w) >= dark + 0.9 * (bright - dark)) reached = static_cast<double>(at + w) / kRate;
  EXPECT_GT(reached, 0);
  EXPECT_LT(reached, 0.03 + 1.5 * (kGlide1 - 0.03));
  EXPECT_NEAR(Brightness(v.note, kHeld0, kHeld1), bright, 1.0);
}

// A vowel whose level holds while its breath grows (the noise 20 dB louder
// at its end than at its start): the held note keeps the vowel's middle
// breathiness, not its clean start or its breathy end.
TEST(SynthNoteLevel, ABreathierVowelHoldsAtItsMiddleBrightness) {
  zepa_test::Noise noise(11);
  const HeldVowel v = RenderHeldVowel("breath", 0, [&noise](double t, double phase) {
    double x = 0;
    for (int h = 1; h * kVowelF0 < 5000; h++) x += std::cos(h * phase) / (h * h);
    return 0.1 * x + 0.004 * std::pow(10.0, t / (kVowelEnd - kVowelStart)) * noise.Next();
  });
  ASSERT_EQ(v.analysed, 1);
  ASSERT_EQ(static_cast<int>(v.note.size()), 2 * kRate);
  EXPECT_NEAR(Brightness(v.note, kHeld0, kHeld1), Brightness(v.unit, kMiddle0, kMiddle1), 2.0);
}

// A 600 ms note from a vowel unit, its consonant the vowel's first 30 ms:
// its 0.1 .. 0.5 s play the unit's 0.2 .. 0.6 s.
NoteCall VowelNote() {
  NoteCall c;
  c.offset = 100;
  c.consonant = 30;
  c.length = 600;
  return c;
}

// Power (dB) of x[a, b) from lo to hi Hz, on the grid of its own DFT.
double BandPower(const std::vector<float>& x, int a, int b, double lo, double hi) {
  const double bin = static_cast<double>(kRate) / (b - a);
  return 10 * std::log10(BandEnergy(x, a, std::ceil(lo / bin) * bin, hi + bin / 2, b - a, bin) + 1e-30);
}

// A vowel at 250 Hz whose pitch moves (a 40-cent vibrato) over a white
// noise floor: the analysis keeps the moving first harmonic's residual as
// noise below it, and a note at the vowel's pitch would play that some 27 dB
// over the recording's floor there. The neutral model measures the
// recording's noise and the note comes within 5 dB of it; a note raised by
// two semitones or more keeps the analysis' noise. Where no voiced frame can
// be measured the change is none.
TEST(SynthNoteNoise, TheNoiseBelowTheFirstHarmonicIsTheRecordings) {
  const std::vector<float> x = VowelUnit(
      0.0005, 5, [](double t) { return 250 * std::pow(2.0, 40.0 / 1200 * std::sin(2 * kPi * 6 * t)); },
      [](double, double phase) {
        double v = 0;
        for (int h = 1; h * 250 < 8000; h++) v += std::cos(h * phase) / h;
        return 0.1 * v;
      });
  OwnUnit unit(x, "vibrato", true);
  ASSERT_EQ(unit.analysed, 1);
  NoteCall c = VowelNote();
  c.hz = 250;
  const std::vector<float> note = unit.Note(c);
  c.hz = 315;
  const std::vector<float> raised = unit.Note(c);
  unit.model.MatchNoiseBelowFirst = 0;
  const std::vector<float> raised_unmatched = unit.Note(c);
  c.hz = 250;
  const std::vector<float> unmatched = unit.Note(c);
  ASSERT_EQ(note.size(), unmatched.size());
  // The note's 0.1 .. 0.5 s play the unit's 0.2 .. 0.6 s.
  const int a = static_cast<int>(0.2 * kRate), b = static_cast<int>(0.6 * kRate);
  const int n0 = static_cast<int>(0.1 * kRate), n1 = static_cast<int>(0.5 * kRate);
  const double source = BandPower(x, a, b, 60, 190);
  EXPECT_NEAR(BandPower(note, n0, n1, 60, 190), source, 5);
  EXPECT_GT(BandPower(unmatched, n0, n1, 60, 190), source + 15);
  EXPECT_EQ(raised, raised_unmatched);

  EXPECT_LT(Quor_NoiseBelowFirstHarmonic(&unit.entry, &unit.wave, a, b), -2.3f);
  EXPECT_EQ(Quor_NoiseBelowFirstHarmonic(&unit.entry, &unit.wave, b, a), 0.0f);
  EXPECT_EQ(Quor_NoiseBelowFirstHarmonic(&unit.entry, &unit.wave, 0, static_cast<int>(0.05 * kRate)), 0.0f);
  EXPECT_EQ(Quor_NoiseBelowFirstHarmonic(nullptr, &unit.wave, a, b), 0.0f);
}

// Power (dB) of x[a, b) between the harmonics of f0 from lo to hi Hz: the
// middle third of every gap.
double PowerBetween(const std::vector<float>& x, int a, int b, double f0, double lo, double hi) {
  double e = 1e-30;
  for (int h = static_cast<int>(std::ceil(lo / f0)); (h + 1) * f0 <= hi; h++)
    e += BandEnergy(x, a, (h + 1.0 / 3) * f0, (h + 2.0 / 3) * f0, b - a, 10);
  return 10 * std::log10(e);
}

// A steady vowel whose strong harmonics at 2 .. 2.4 and 3.6 .. 4 kHz frame
// a valley 40 dB deep, over a white noise floor 60 dB under the vowel, at
// 220 Hz and as a low voice at 110 Hz: the analysis' envelope keeps each
// block's largest residual, and a note at the vowel's pitch would play the
// noise between the harmonics 5 dB over the recording's in the valley and
// 15 dB or more over it between the strong harmonics. The neutral model
// measures the recording's noise between the harmonics and the note's noise
// comes within 1.5 dB of it in both (the note's power there less that of
// its harmonics alone: at 110 Hz the harmonics' own sidebands from frame to
// frame lie only 2 to 3 dB under the recording's noise between strong
// harmonics); a note a fifth up is matched too (3 dB or more under the
// analysis' noise there); a note three semitones or more below the vowel
// keeps the analysis' noise between its harmonics.
TEST(SynthNoteNoise, TheNoiseBetweenTheHarmonicsIsTheRecordings) {
  for (const double f0 : {kVowelF0, kVowelF0 / 2}) {
    SCOPED_TRACE(f0);
    const std::vector<float> x = VowelUnit(0.0001, 5, [f0](double) { return f0; }, [f0](double, double phase) {
      double v = 0;
      for (int h = 1; h * f0 < 8000; h++) {
        const double f = h * f0;
        const double gain = f > 2400 && f < 3600 ? 0.01 : f > 2000 && f < 4000 ? 3.0 : 1.0;
        v += gain * std::cos(h * phase) / h;
      }
      return 0.1 * v;
    });
    OwnUnit unit(x, "valley", true);
    ASSERT_EQ(unit.analysed, 1);
    NoteCall c = VowelNote();
    std::vector<float> note[3], unmatched[3];
    const double pitches[3] = {f0, f0 * 1.5, f0 / 1.19};  // own, a fifth up, 3 semitones down
    for (int k = 0; k < 3; k++) {
      c.hz = static_cast<float>(pitches[k]);
      unit.model.MatchNoiseBetween = 1;
      note[k] = unit.Note(c);
      unit.model.MatchNoiseBetween = 0;
      unmatched[k] = unit.Note(c);
      ASSERT_EQ(note[k].size(), unmatched[k].size());
    }
    // The note at the vowel's pitch with its harmonics only.
    c.hz = static_cast<float>(f0);
    PMatch_Float_Float_Clear(&unit.model.NoizCurve);
    PMatch_Float_Float_AddPair(&unit.model.NoizCurve, 0, -30);
    const std::vector<float> tonal = unit.Note(c);
    // The note's 0.1 .. 0.5 s play the unit's 0.2 .. 0.6 s.
    const int a = static_cast<int>(0.2 * kRate), b = static_cast<int>(0.6 * kRate);
    const int n0 = static_cast<int>(0.1 * kRate), n1 = static_cast<int>(0.5 * kRate);
    const struct {
      double lo, hi, over;  // Hz; the least the analysis' noise lies over the recording's, dB
    } bands[] = {{2600, 3400, 5}, {1000, 2000, 15}};
    for (const auto& band : bands) {
      SCOPED_TRACE(band.lo);
      const double source = PowerBetween(x, a, b, f0, band.lo, band.hi);
      const double total = std::pow(10.0, PowerBetween(note[0], n0, n1, f0, band.lo, band.hi) / 10),
                   harmonics = std::pow(10.0, PowerBetween(tonal, n0, n1, f0, band.lo, band.hi) / 10);
      ASSERT_GT(total, harmonics);
      EXPECT_NEAR(10 * std::log10(total - harmonics), source, 1.5);
      EXPECT_GT(PowerBetween(unmatched[0], n0, n1, f0, band.lo, band.hi), source + band.over);
      EXPECT_LT(PowerBetween(note[1], n0, n1, pitches[1], band.lo, band.hi),
                PowerBetween(unmatched[1], n0, n1, pitches[1], band.lo, band.hi) - 3);
      EXPECT_NEAR(PowerBetween(note[2], n0, n1, pitches[2], band.lo, band.hi),
                  PowerBetween(unmatched[2], n0, n1, pitches[2], band.lo, band.hi), 0.1);
    }
  }
}

// Mean power (dB) per frame of x[a, b) from lo to hi Hz: Hann frames of 2048
// samples, half overlapping.
double FramesBandPower(const std::vector<float>& x, int a, int b, double lo, double hi) {
  constexpr int N = 2048;
  std::vector<float> window(N);
  Sorv_GenHanning_Float(window.data(), N);
  Sorv_Spectrum_Float s;
  Sorv_Spectrum_Float_CtorSize(&s, N);
  s.NoPhase = 1;
  double e = 0;
  int frames = 0;
  for (int at = a; at + N <= b; at += N / 2, frames++) {
    Sorv_Spectrum_Float_FromRealW(&s, x.data() + at, window.data());
    if (s.MagnType != 0) Sorv_Spectrum_Float_MagnConv(&s, 0);
    for (int k = static_cast<int>(std::ceil(lo * N / kRate)); k * kRate < hi * N && k <= N / 2; k++)
      e += static_cast<double>(s.Magn[k]) * s.Magn[k];
  }
  Sorv_Spectrum_Float_Dtor(&s);
  return 10 * std::log10(e / std::max(frames, 1) + 1e-30);
}

// A bright steady vowel at 220 Hz whose harmonics run on to 16 kHz, there a
// few dB over its white noise floor, as in a bright recording: the note
// plays harmonics only up to 10 kHz and noise above, and the analysis'
// envelope of largest values, lifted by those harmonics, would play the band
// above 10 kHz 2 dB or more over the recording's power there. The neutral
// model measures the recording's power above the note's harmonics and the
// note meets it within 0.5 dB, at the vowel's pitch and a fifth down alike;
// a vowel with nothing but its noise floor above 10 kHz keeps it.
TEST(SynthNoteNoise, TheNoiseAboveTheHarmonicsIsTheRecordings) {
  const struct {
    const char* name;
    double above;  // the harmonics' gain above 10 kHz
    double over;   // the least the analysis' noise lies over the recording's there, dB
  } vowels[] = {{"bright", 0.03, 2}, {"plain", 0, -0.5}};
  for (const auto& vowel : vowels) {
    SCOPED_TRACE(vowel.name);
    const std::vector<float> x = VowelUnit(0.0003, 5, SteadyPitch, [&vowel](double, double phase) {
      double v = 0;
      for (int h = 1; h * kVowelF0 < 16000; h++)
        v += (h * kVowelF0 > 10000 ? vowel.above : 1.0) * std::cos(h * phase) / h;
      return 0.1 * v;
    });
    OwnUnit unit(x, vowel.name, true);
    ASSERT_EQ(unit.analysed, 1);
    // The note's 0.1 .. 0.5 s play the unit's 0.2 .. 0.6 s.
    const int a = static_cast<int>(0.2 * kRate), b = static_cast<int>(0.6 * kRate);
    const int n0 = static_cast<int>(0.1 * kRate), n1 = static_cast<int>(0.5 * kRate);
    const double source = FramesBandPower(x, a, b, 10500, 15500);
    for (const double hz : {kVowelF0, kVowelF0 / 1.5}) {
      SCOPED_TRACE(hz);
      NoteCall c = VowelNote();
      c.hz = static_cast<float>(hz);
      unit.model.MatchNoiseBetween = 1;
      const std::vector<float> note = unit.Note(c);
      unit.model.MatchNoiseBetween = 0;
      const std::vector<float> unmatched = unit.Note(c);
      EXPECT_NEAR(FramesBandPower(note, n0, n1, 10500, 15500), source, 0.5);
      EXPECT_GT(FramesBandPower(unmatched, n0, n1, 10500, 15500), source + vowel.over);
    }
  }
}

}  // namespace
