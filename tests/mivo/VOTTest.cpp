// Voice onset: the run rules on given band-level sequences, synthetic units
// with a known vowel start, the real voicebank units, and the amplitude trigger.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "Signals.h"
#include "kesh/Scoped.h"
#include "kesh/String.h"
#include "mivo/VOT.h"
#include "sorv/Container/Wave.h"

namespace {

constexpr int kRate = 44100;

// A Sorv_Wave_Float holding the given samples (owned by the test).
struct FloatWave : kesh::Scoped<Sorv_Wave_Float, Sorv_Wave_Float_Ctor, Sorv_Wave_Float_Dtor> {
  FloatWave() = default;
  explicit FloatWave(const std::vector<float>& x) : Scoped(Sorv_Wave_Float_CtorSize, static_cast<int>(x.size())) {
    if (!x.empty()) std::memcpy(get()->Data, x.data(), x.size() * sizeof(float));
  }
  bool Load(const std::string& path) { return Sorv_Wave_Float_FromFile(get(), kesh::ScopedString(path)) == 1; }
};

// ---- the run rules --------------------------------------------------------

template <class T>
class VOTLevels : public ::testing::Test {};
using Twins = ::testing::Types<float, double>;
TYPED_TEST_SUITE(VOTLevels, Twins);

TYPED_TEST(VOTLevels, ChoosesTheRiseThatOpensTheLongestSteadyRun) {
  using T = TypeParam;
  struct Case {
    const char* what;
    std::vector<T> e;
    int frame;
  } cases[] = {
      {"no frame", {}, 0},
      {"one frame", {-20}, 0},
      {"flat", {-30, -30, -30, -30}, 0},
      {"only falling", {-10, -12, -15, -30, -50}, 0},
      // Rises 0, 30, 0.1, 0.1, 0.1: the run 2..4, opened by the rise at hop 1.
      {"onset out of silence", {-50, -50, -20, T(-19.9), T(-19.8), T(-19.7)}, 1},
      {"rise at the end only", {-50, -50, -50, -50, -20}, 0},
      // A rise at hop 0 is never taken: the search stops at hop 1.
      {"hop 0 never tested", {-50, -10, -10, -10, -10}, 0},
      // The longest run wins over a shorter one; of equal runs the first.
      {"longest run", {-50, -50, -40, -40, -40, -40, -40, -20, -20, -20}, 1},
      {"later longer run", {-50, -40, -40, -40, -20, -20, -20, -20, -20}, 3},
      {"tie keeps the first", {-50, -50, -40, -40, -40, -20, -20, -20}, 1},
      // A level that falls inside a run is steady: falls count as 0.
      {"falls are steady", {-50, -50, -30, -35, -40, -45, -50}, 1},
      // Silence at the floor is flat, but no steady run: the onset is the
      // rise out of it, not the start of the silence.
      {"silent lead-in", {-50, -50, -50, -50, -50, -50, -50, -50, -50, -50, -20, -20, T(-19.9), -20, -20}, 9},
      {"silence only", {-50, -60, -50, -50}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mivo::VOTFrameFromLevels(c.e.data(), static_cast<int>(c.e.size())), c.frame) << c.what;
}

TYPED_TEST(VOTLevels, ThresholdsAreStrict) {
  using T = TypeParam;
  const T r3 = T(0.3), r8 = T(0.8);
  struct Case {
    const char* what;
    std::vector<T> d;
    int frame;
  } cases[] = {
      // 0.1 0.1 2 | 0.3 0.3 0.3: a rise of exactly 0.3 starts no run, so the
      // best run stays the first one, which no rise opened.
      {"0.3 starts no run", {T(0.1), T(0.1), 2, r3, r3, r3}, 0},
      // Inside a run 0.3 continues it: the run 2..4 was opened at hop 1.
      {"0.3 continues a run", {r3, 5, T(0.1), r3, r3}, 1},
      // Above 0.3 ends a run: the runs 2..3, 5..7 and 9..12 are apart, and
      // the last and longest one was opened at hop 8 (as one run 2..7 it
      // would have been opened at hop 1).
      {"above 0.3 ends a run", {T(0.1), 2, T(0.1), T(0.1), T(0.31), T(0.1), T(0.1), T(0.1), 3, T(0.1), T(0.1), T(0.1), T(0.1)}, 8},
      {"0.8 is no onset", {T(0.1), r8, T(0.1), T(0.1), T(0.1)}, 0},
      {"above 0.8 is", {T(0.1), T(0.81), T(0.1), T(0.1), T(0.1)}, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mivo::VOTFrameFromRises(c.d.data(), static_cast<int>(c.d.size())), c.frame) << c.what;
}

// ---- whole waves ----------------------------------------------------------

// 150 ms of noise (optionally after silence), then a steady vowel-like
// harmonic sound; returns the wave and the vowel start.
std::vector<float> ConsonantVowel(int silence, int consonant, int vowel, double noiseAmp, int* vowelStart) {
  std::vector<float> x(silence + consonant + vowel, 0.0f);
  zepa_test::Noise noise(99);
  for (int i = silence; i < silence + consonant; i++) x[i] = static_cast<float>(noiseAmp * noise.Next());
  const std::vector<float> v = zepa_test::Harmonic(180, {0.3, 0.25, 0.2, 0.15, 0.1, 0.08, 0.05, 0.03}, vowel);
  for (int i = 0; i < vowel; i++) x[silence + consonant + i] = v[i];
  *vowelStart = silence + consonant;
  return x;
}

TEST(VOTFromWave, LandsAtTheVowelAfterANoiseConsonant) {
  const int tolerance = kRate / 50;  // 20 ms
  struct Case { int silence, consonant; double noise; } cases[] = {
      {0, 6615, 0.05}, {0, 6615, 0.2}, {4410, 6615, 0.05}, {2000, 6615, 0.02},
      {7500, 0, 0}};  // a long silence straight into the vowel
  for (const Case& c : cases) {
    int vowelStart = 0;
    FloatWave wave(ConsonantVowel(c.silence, c.consonant, 22050, c.noise, &vowelStart));
    const int vot = Mivo_VOTFromWave_Float(wave.get(), 0, wave->Size);
    EXPECT_NEAR(vot, vowelStart, tolerance) << "silence " << c.silence << " noise " << c.noise;
    EXPECT_EQ(vot % mivo::kVOTHopSize, 0);  // a frame position
  }
}

TEST(VOTFromWave, DoubleTwinAgreesWithFloat) {
  int vowelStart = 0;
  const std::vector<float> x = ConsonantVowel(1000, 6615, 22050, 0.05, &vowelStart);
  FloatWave f(x);
  Sorv_Wave_Double d;
  Sorv_Wave_Double_CtorSize(&d, static_cast<int>(x.size()));
  for (size_t i = 0; i < x.size(); i++) d.Data[i] = x[i];
  EXPECT_EQ(Mivo_VOTFromWave_Double(&d, 0, d.Size), Mivo_VOTFromWave_Float(f.get(), 0, f->Size));
  Sorv_Wave_Double_Dtor(&d);
}

TEST(VOTFromWave, FrameGridStartsAtStart) {
  int vowelStart = 0;
  FloatWave wave(ConsonantVowel(0, 6615, 22050, 0.05, &vowelStart));
  const int start = 1001;
  const int vot = Mivo_VOTFromWave_Float(wave.get(), start, wave->Size);
  EXPECT_EQ((vot - start) % mivo::kVOTHopSize, 0);
  EXPECT_NEAR(vot, vowelStart, kRate / 50);
}

TEST(VOTFromWave, ShortOrSteadyRangesGiveTheStart) {
  FloatWave tone(zepa_test::Sine(440, 0.5, 20000));
  EXPECT_EQ(Mivo_VOTFromWave_Float(tone.get(), 300, 350), 300);  // one frame
  EXPECT_EQ(Mivo_VOTFromWave_Float(tone.get(), 300, 300), 300);  // no frame
  EXPECT_EQ(Mivo_VOTFromWave_Float(tone.get(), 300, 200), 300);
  // A steady tone from before the range: no rise opens it.
  EXPECT_EQ(Mivo_VOTFromWave_Float(tone.get(), 4000, 16000), 4000);
  FloatWave silence(std::vector<float>(10000, 0.0f));  // -inf dB, held at the floor
  EXPECT_EQ(Mivo_VOTFromWave_Float(silence.get(), 0, 10000), 0);
}

TEST(VOTFromWave, RangesReachingPastTheWaveReadSilence) {
  int vowelStart = 0;
  FloatWave wave(ConsonantVowel(0, 6615, 8000, 0.05, &vowelStart));
  const int vot = Mivo_VOTFromWave_Float(wave.get(), -2000, wave->Size + 3000);
  EXPECT_GE(vot, -2000);
  EXPECT_LT(vot, wave->Size + 3000);
}

TEST(VOTFromWave, GivesTheWaveItsWindowBack) {
  int vowelStart = 0;
  FloatWave wave(ConsonantVowel(0, 6615, 8000, 0.05, &vowelStart));
  Mivo_VOTFromWave_Float(wave.get(), 0, wave->Size);
  EXPECT_EQ(wave->Window, nullptr);
  EXPECT_EQ(wave->WinSize, 0);

  std::vector<float> own(2048, 0.25f);
  Sorv_Wave_Float_SetWindow(wave.get(), own.data(), 2048);
  const int before = Mivo_VOTFromWave_Float(wave.get(), 0, wave->Size);
  EXPECT_EQ(wave->Window, own.data());
  EXPECT_EQ(wave->WinSize, 2048);
  EXPECT_EQ(own[100], 0.25f);
  // The wave's own window does not change the result.
  EXPECT_EQ(Mivo_VOTFromWave_Float(wave.get(), 0, wave->Size), before);
}

// The onset of every voiced fixture unit against the start of its voiced
// part, measured independently with Praat's pitch tracker (first of at least
// four consecutive voiced 5 ms frames; its frames span +-20 ms). The onset
// never lies before the voicing, and lands within 40 ms after its start;
// in "ga" the band level keeps rising and falling through the formant
// transition of the voiced plosive up to about 255 ms, and the steady part
// (which the onset marks) only starts there.
TEST(VOTFromWave, RealUnitsOnsetAtTheVoicedPart) {
  ZEPA_REQUIRE_FIXTURES();
  struct Case { const char* unit; double voicedStart, late; } cases[] = {
      {"a", 0.022, 0.04}, {"i", 0.020, 0.04}, {"ka", 0.252, 0.04}, {"ta", 0.066, 0.04},
      {"ga", 0.170, 0.10}, {"sa", 0.190, 0.04}, {"ha", 0.147, 0.04}, {"na", 0.117, 0.04},
      {"ma", 0.101, 0.04}, {"ra", 0.101, 0.04}, {"chi", 0.157, 0.04},
  };
  for (const Case& c : cases) {
    FloatWave wave;
    ASSERT_TRUE(wave.Load(zepa_test::Fixture(std::string(c.unit) + ".wav"))) << c.unit;
    const int vot = Mivo_VOTFromWave_Float(wave.get(), 0, wave->Size);
    const double t = static_cast<double>(vot) / wave->SampleRate;
    std::printf("  %-4s VOT %6.1f ms, voiced part from %6.1f ms\n", c.unit, t * 1000, c.voicedStart * 1000);
    EXPECT_GE(t, c.voicedStart - 0.025) << c.unit;
    EXPECT_LE(t, c.voicedStart + c.late) << c.unit;
  }
}

// ---- the amplitude trigger --------------------------------------------------

TEST(OnsetFromWave, FirstSampleAboveTheThreshold) {
  struct Case {
    std::vector<float> x;
    float threshold;
    int start, end, index;
  } cases[] = {
      {{0.1f, 0.5f, 0.6f}, 0.5f, 0, 3, 2},       // equal is not above
      {{0.1f, 0.5f, 0.6f}, 0.5f, 0, 2, -1},      // End excluded
      {{0.9f, 0.1f, 0.9f}, 0.5f, 1, 3, 2},       // Start included, earlier ignored
      {{0.1f, 0.2f}, 0.5f, 0, 2, -1},
      {{-0.9f, 0.1f}, 0.5f, 0, 2, -1},           // signed: no absolute value
      {{-1.0f, -0.4f}, -0.5f, 0, 2, 1},
      {{0.9f, 0.9f}, 0.5f, 1, 1, -1},            // empty range
      {{0.9f, 0.9f}, 0.5f, 2, 0, -1},
      {{0.1f, 0.9f}, 0.5f, -5, 100, 1},          // range beyond the wave: not read
      {{0.1f, 0.2f}, 0.5f, -5, 100, -1},
  };
  for (const Case& c : cases) {
    FloatWave w(c.x);
    EXPECT_EQ(Mivo_OnsetFromWave_Float(w.get(), c.threshold, c.start, c.end), c.index)
        << c.start << ".." << c.end << " thr " << c.threshold;
    Sorv_Wave_Double d;
    Sorv_Wave_Double_CtorSize(&d, static_cast<int>(c.x.size()));
    for (size_t i = 0; i < c.x.size(); i++) d.Data[i] = c.x[i];
    EXPECT_EQ(Mivo_OnsetFromWave_Double(&d, c.threshold, c.start, c.end), c.index);
    Sorv_Wave_Double_Dtor(&d);
  }
}

}  // namespace
