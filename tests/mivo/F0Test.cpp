// One-shot F0 estimators: YIN stopping and lag rules, the SpecStep and Peak
// bin rules on made-up spectra, the phase-advance refinement, the wave
// estimators and the secure estimate on signals of known F0, and the checks.

#include "mivo/F0.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "F0TestKit.h"
#include "Signals.h"
#include "kesh/Scoped.h"

namespace {

using f0_test::AssertLine;
using f0_test::OwnedWave;

constexpr int kRate = 44100;

// ---- YIN ------------------------------------------------------------------

TEST(F0YIN, PureToneOfPeriod100) {
  OwnedWave w(zepa_test::Sine(441.0, 0.5, 4000));
  const float f = Mivo_F0FromWave_YIN_Float(w.get(), 1000, 80.0f, 500, 0.2f);
  EXPECT_NEAR(f, 441.0, 0.5);
  const double fd = [] {
    std::vector<float> x = zepa_test::Sine(441.0, 0.5, 4000);
    Sorv_Wave_Double wd;
    Sorv_Wave_Double_CtorSize(&wd, 4000);
    for (int i = 0; i < 4000; i++) wd.Data[i] = x[i];
    const double r = Mivo_F0FromWave_YIN_Double(&wd, 1000, 80.0, 500, 0.2);
    Sorv_Wave_Double_Dtor(&wd);
    return r;
  }();
  EXPECT_NEAR(fd, f, 0.05);
}

TEST(F0YIN, TheFirstDipFixesTheStopLag) {
  // Period 200 with a strong partial of period 100: d' dips to about 0.17 at
  // lag 100 and to 0 at lag 200. With threshold 0.2 the dip at 100 sets the
  // stop lag 150, so the deeper dip at 200 is never reached; with 0.1 the
  // first dip below the threshold is the one at 200.
  std::vector<float> x(6000);
  for (int i = 0; i < 6000; i++)
    x[i] = static_cast<float>(std::sin(2 * M_PI * i / 100) + 0.3 * std::sin(2 * M_PI * i / 200));
  OwnedWave w(x);
  // (the partial pulls the dip at 100 a little off its lag)
  EXPECT_NEAR(Mivo_F0FromWave_YIN_Float(w.get(), 1000, 60.0f, 500, 0.2f), 441.0, 9.0);
  EXPECT_NEAR(Mivo_F0FromWave_YIN_Float(w.get(), 1000, 60.0f, 500, 0.1f), 220.5, 0.5);
}

TEST(F0YIN, HarmonicSourcesAcrossTheRange) {
  for (double f0 : {80.0, 110.0, 220.0, 440.0, 700.0}) {
    std::vector<float> x = zepa_test::Sawtooth(f0, 0.5, 8000);
    zepa_test::AddNoise(x, 0.005);
    OwnedWave w(x);
    const float f = Mivo_F0FromWave_YIN_Float(w.get(), 2000, 40.0f, 500, 0.2f);
    EXPECT_NEAR(f, f0, 0.01 * f0) << f0;
  }
}

TEST(F0YIN, TooFewLagSlotsReturnsZeroWithoutReading) {
  // 44100 / 30000 < 2 lag slots: the (empty) wave is never read.
  Sorv_Wave_Float empty;
  Sorv_Wave_Float_Ctor(&empty);
  EXPECT_EQ(Mivo_F0FromWave_YIN_Float(&empty, 0, 30000.0f, 300, 0.2f), 0.0f);
  EXPECT_EQ(Mivo_F0FromWave_YIN_Float(&empty, 0, -5.0f, 300, 0.2f), 0.0f);
  EXPECT_EQ(Mivo_F0FromWave_YIN_Float(&empty, 0, 100.0f, 0, 0.2f), 0.0f);
  Sorv_Wave_Float_Dtor(&empty);
}

TEST(F0YIN, NoDipBelowTheThresholdReturnsZero) {
  std::vector<float> x(6000, 0.0f);
  zepa_test::AddNoise(x, 0.5);
  OwnedWave noise(x);
  EXPECT_EQ(Mivo_F0FromWave_YIN_Float(noise.get(), 1000, 60.0f, 500, 0.2f), 0.0f);
  OwnedWave silence(std::vector<float>(6000, 0.0f));
  EXPECT_EQ(Mivo_F0FromWave_YIN_Float(silence.get(), 1000, 60.0f, 500, 0.2f), 0.0f);
}

TEST(F0YIN, LagsAreCappedAndTheLastSlotIsNotRefined) {
  // A period of 1023 samples is the last lag slot under the cap of 1024: it
  // is found, and returned unrefined since its right neighbour lies outside.
  OwnedWave w(zepa_test::Sine(44100.0 / 1023, 0.5, 8000));
  EXPECT_FLOAT_EQ(Mivo_F0FromWave_YIN_Float(w.get(), 1000, 20.0f, 1500, 0.2f), 44100.0f / 1023);
  // A period beyond the cap cannot be found as itself.
  OwnedWave low(zepa_test::Sine(30.0, 0.5, 8000));
  const float f = Mivo_F0FromWave_YIN_Float(low.get(), 1000, 20.0f, 1500, 0.2f);
  EXPECT_TRUE(f == 0 || f > 44100.0f / 1024) << f;
}

TEST(F0YIN, SamplesOutsideTheWaveReadAsSilence) {
  // Frames running off either end see zeros (and no memory beyond the wave).
  OwnedWave w(zepa_test::Sine(441.0, 0.5, 1500));
  const float inside = Mivo_F0FromWave_YIN_Float(w.get(), 0, 80.0f, 300, 0.2f);
  EXPECT_NEAR(inside, 441.0, 1.0);
  EXPECT_NEAR(Mivo_F0FromWave_YIN_Float(w.get(), 1000, 80.0f, 300, 0.2f), 441.0, 3.0);
  EXPECT_EQ(Mivo_F0FromWave_YIN_Float(w.get(), 1400, 80.0f, 300, 0.2f) >= 0, true);
  EXPECT_EQ(Mivo_F0FromWave_YIN_Float(w.get(), 5000, 80.0f, 300, 0.2f), 0.0f);
  EXPECT_EQ(Mivo_F0FromWave_YIN_Float(w.get(), -4000, 80.0f, 300, 0.2f), 0.0f);
}

// ---- bin searches ---------------------------------------------------------

// A 2048-point spectrum at 44100 Hz with log magnitudes -5 everywhere (below
// the floor of -1) and the given triangular peaks.
struct LogSpectrum : kesh::Scoped<Sorv_Spectrum_Float, Sorv_Spectrum_Float_Ctor, Sorv_Spectrum_Float_Dtor> {
  explicit LogSpectrum(int n = 2048) : Scoped(Sorv_Spectrum_Float_CtorSize, n) {
    get()->MagnType = 1;
    for (int k = 0; k <= n / 2; k++) {
      get()->Magn[k] = -5;
      get()->Phse[k] = 0;
    }
  }
  // A strict two-sided peak of the given height centred on bin i.
  LogSpectrum& Peak(int i, float height) {
    float* m = get()->Magn;
    m[i - 2] = height - 2;
    m[i - 1] = height - 1;
    m[i] = height;
    m[i + 1] = height - 1;
    m[i + 2] = height - 2;
    return *this;
  }
};

// Frequency of bin b (as a float) of a 2048-point spectrum at 44100 Hz.
float BinHz(double b) { return static_cast<float>(b * kRate / 2048); }

TEST(F0SpecStepBin, DefaultWhenNoPeakHasAPositiveStep) {
  LogSpectrum flat;
  // l = 2048 * 100 / 44100 = 4.64: the default is (int)(l + 1) = 5.
  EXPECT_EQ(Mivo_F0FromSpectrumB_SpecStep_Float(flat.get(), 100.0f, 1000.0f), 5);
  // A plateau is no strict two-sided peak.
  LogSpectrum plateau;
  for (int k = 30; k <= 34; k++) plateau->Magn[k] = 3;
  EXPECT_EQ(Mivo_F0FromSpectrumB_SpecStep_Float(plateau.get(), 100.0f, 1000.0f), 5);
  // A peak outside [l, h) is not seen.
  LogSpectrum high;
  high.Peak(60, 4);
  EXPECT_EQ(Mivo_F0FromSpectrumB_SpecStep_Float(high.get(), 100.0f, 1000.0f), 5);  // h = 46
}

struct StepCase {
  const char* name;
  std::vector<std::pair<int, float>> peaks;
  double lowBin;  // LowFreq in bins (W = (int)lowBin)
  int expect;
};

const StepCase kStepCases[] = {
    // Peak at 20 rises 3 over the floor -1; 40 rises 0 over the peak at 20.
    {"FirstPeakWins", {{20, 2}, {40, 2}}, 10.2, 20},
    // Equal steps (3 and 3): the lower bin wins.
    {"EqualStepsLowerWins", {{20, 2}, {40, 5}}, 10.2, 20},
    // A larger step later wins.
    {"LargerStepLaterWins", {{20, 2}, {40, 6}}, 10.2, 40},
    // Bin 12 with W = 10: its comparison range 10 .. 9 is empty, its step is
    // infinite and cannot be beaten.
    {"EmptyRangeIsInfinite", {{12, 0.5f}, {40, 50}}, 10.2, 12},
    // The first candidate is at least bin 2 even for a low LowFreq.
    {"LowRangeStartsAtBin2", {{2, 1}, {30, 9}}, 0.5, 2},
};

TEST(F0SpecStepBin, CandidatesAndSteps) {
  for (const StepCase& c : kStepCases) {
    SCOPED_TRACE(c.name);
    LogSpectrum s;
    if (c.peaks[0].first == 2) {
      // Bin 2 as a peak: bins 0 .. 4 hold -3 (floored to -1), 0, 1, 0, -0.5.
      const float shape[] = {-3, 0, 1, 0, -0.5f};
      for (int k = 0; k < 5; k++) s->Magn[k] = shape[k];
    } else {
      s.Peak(c.peaks[0].first, c.peaks[0].second);
    }
    for (size_t k = 1; k < c.peaks.size(); k++) s.Peak(c.peaks[k].first, c.peaks[k].second);
    EXPECT_EQ(Mivo_F0FromSpectrumB_SpecStep_Float(s.get(), BinHz(c.lowBin), BinHz(100)), c.expect);
  }
}

TEST(F0SpecStepBin, LevelsAreComparedOnThe2048PointScaleAndInAnyScale) {
  // In a 512-point spectrum ln 4 is added before the floor: -2 becomes -0.61,
  // which lies above the floor -1 and so makes a peak.
  LogSpectrum small(512);
  for (int k = 0; k <= 256; k++) small->Magn[k] = -3;
  small->Magn[8] = -2.2f;
  small->Magn[9] = -2.1f;
  small->Magn[10] = -2;
  small->Magn[11] = -2.1f;
  small->Magn[12] = -2.2f;
  // l = 512 * 200 / 44100 = 2.32, default 3.
  EXPECT_EQ(Mivo_F0FromSpectrumB_SpecStep_Float(small.get(), 200.0f, 5000.0f), 10);
  LogSpectrum big;
  for (int k = 0; k <= 1024; k++) big->Magn[k] = -3;
  for (int k = 8; k <= 12; k++) big->Magn[k] = small->Magn[k];
  EXPECT_EQ(Mivo_F0FromSpectrumB_SpecStep_Float(big.get(), BinHz(2.32), 5000.0f), 3);

  // The same peaks in a linear spectrum are found the same way, and the
  // caller's spectrum is left as it was.
  LogSpectrum lin;
  lin.Peak(20, 2).Peak(40, 6);
  for (int k = 0; k <= 1024; k++) lin->Magn[k] = std::exp(lin->Magn[k]);
  lin->MagnType = 0;
  const float before = lin->Magn[40];
  EXPECT_EQ(Mivo_F0FromSpectrumB_SpecStep_Float(lin.get(), BinHz(10.2), BinHz(100)), 40);
  EXPECT_EQ(lin->Magn[40], before);
  EXPECT_EQ(lin->MagnType, 0);
}

TEST(F0SpecStepBin, ScanStopsBeforeTheTopBins) {
  // Magnitudes rising to the last bin and a range past Nyquist: the
  // candidate test never reads beyond bin N/2.
  LogSpectrum s(64);
  for (int k = 0; k <= 32; k++) s->Magn[k] = 0.1f * k;
  s->Magn[30] = 9;  // 28 < 29 < 30 > 31 > 32 holds
  s->Magn[31] = 5;
  s->Magn[32] = 4;
  EXPECT_EQ(Mivo_F0FromSpectrumB_SpecStep_Float(s.get(), 100.0f, 1e9f), 30);
  s->Magn[30] = 2.95f;
  s->Magn[31] = 3.1f;  // 31 would need bins 32 and 33
  s->Magn[32] = 3.0f;
  const float l = 64 * 100.0f / kRate;
  EXPECT_EQ(Mivo_F0FromSpectrumB_SpecStep_Float(s.get(), 100.0f, 1e9f), static_cast<int>(l + 1));
}

TEST(F0PeakBin, StrongestBinAboveBinZero) {
  LogSpectrum s;
  s->Magn[0] = -4;
  s->Magn[30] = 1;
  s->Magn[31] = 2;
  s->Magn[35] = 2;  // tie: the first stays
  s->Magn[60] = 7;  // outside the range
  EXPECT_EQ(Mivo_F0FromSpectrumB_Peak_Float(s.get(), BinHz(20.5), BinHz(50.5)), 31);
  // Inclusive range ends.
  EXPECT_EQ(Mivo_F0FromSpectrumB_Peak_Float(s.get(), BinHz(31.2), BinHz(31.5)), 31);
  // Nothing above bin 0: 0.
  s->Magn[0] = 10;
  EXPECT_EQ(Mivo_F0FromSpectrumB_Peak_Float(s.get(), BinHz(20.5), BinHz(50.5)), 0);
  // High below low: 0.
  s->Magn[0] = -4;
  EXPECT_EQ(Mivo_F0FromSpectrumB_Peak_Float(s.get(), BinHz(50.5), BinHz(20.5)), 0);
  // A range past Nyquist stops at the last bin; one below 0 Hz starts at bin 0.
  s->Magn[1024] = 20;
  EXPECT_EQ(Mivo_F0FromSpectrumB_Peak_Float(s.get(), BinHz(20.5), 1e9f), 1024);
  EXPECT_EQ(Mivo_F0FromSpectrumB_Peak_Float(s.get(), -1e9f, BinHz(50.5)), 31);
}

// ---- refinement from two spectra -----------------------------------------

TEST(F0TwoSpectra, PhaseAdvance) {
  LogSpectrum a, b;
  a->Phse[10] = 3.0f;
  b->Phse[10] = -3.0f;
  // 2 pi - 6 = 0.2832 rad per sample.
  EXPECT_NEAR(Mivo_F0FromSuccSpectrumAndBin_Float(a.get(), b.get(), 1, 10), 1987.6, 0.1);
  EXPECT_NEAR(Mivo_F0FromSuccSpectrumAndBin_Float(a.get(), b.get(), 2, 10), 993.8, 0.1);
  a->Phse[10] = 0.1f;
  b->Phse[10] = 0.3f;
  EXPECT_NEAR(Mivo_F0FromSuccSpectrumAndBin_Float(a.get(), b.get(), 1, 10), 44100 * 0.2 / (2 * M_PI), 0.05);
  // Equal phases advance by 0.
  EXPECT_EQ(Mivo_F0FromSuccSpectrumAndBin_Float(a.get(), a.get(), 1, 10), 0.0f);
  // A bin outside the spectrum is no frequency.
  EXPECT_EQ(Mivo_F0FromSuccSpectrumAndBin_Float(a.get(), b.get(), 1, 1025), 0.0f);
  EXPECT_EQ(Mivo_F0FromSuccSpectrumAndBin_Float(a.get(), b.get(), 1, -1), 0.0f);
}

TEST(F0TwoSpectra, BinsOfTwoOrLessAreNoEstimate) {
  LogSpectrum a, b;
  a->Magn[0] = -9;
  a->Magn[2] = 3;
  b->Phse[2] = 0.5f;
  EXPECT_EQ(Mivo_F0FromSuccSpectrum_Peak_Float(a.get(), b.get(), 1, BinHz(1.5), BinHz(4.5)), -1.0f);
  EXPECT_EQ(Mivo_F0FromSuccSpectrum_Peak_Float(a.get(), b.get(), 1, BinHz(4.5), BinHz(1.5)), -1.0f);
  a->Magn[3] = 4;
  b->Phse[3] = 0.5f;
  EXPECT_NEAR(Mivo_F0FromSuccSpectrum_Peak_Float(a.get(), b.get(), 1, BinHz(1.5), BinHz(4.5)), 44100 * 0.5 / (2 * M_PI), 0.05);

  LogSpectrum c, d;
  // No candidate: the default bin (int)(l + 1) = 2 is rejected.
  EXPECT_EQ(Mivo_F0FromSuccSpectrum_SpecStep_Float(c.get(), d.get(), 1, BinHz(1.5), BinHz(50)), -1.0f);
  c.Peak(20, 3);
  d->Phse[20] = 0.25f;
  EXPECT_NEAR(Mivo_F0FromSuccSpectrum_SpecStep_Float(c.get(), d.get(), 1, BinHz(10.5), BinHz(50.5)),
              44100 * 0.25 / (2 * M_PI), 0.05);
}

// ---- wave estimators --------------------------------------------------------

TEST(F0WaveEstimators, ToneAtBinTwoIsAcceptedAndBinOneIsNot) {
  // Peak method on tones that sit exactly on bins 2 and 1 of the window.
  OwnedWave two(zepa_test::Sine(2.0 * kRate / 2048, 0.5, 8192), 2048);
  EXPECT_NEAR(Mivo_F0FromWave_Peak_Float(two.get(), 4096, 30, 60), 2.0 * kRate / 2048, 0.5);
  OwnedWave one(zepa_test::Sine(1.0 * kRate / 2048, 0.5, 8192), 2048);
  EXPECT_EQ(Mivo_F0FromWave_Peak_Float(one.get(), 4096, 15, 30), 0.0f);
  // An unknown method gives no estimate.
  EXPECT_EQ(_Mivo_F0FromWave_Float(two.get(), 4096, 30, 60, 3), 0.0f);
}

// A band-limited sawtooth with a little noise, 44.1 kHz, 2048-point Hanning window.
std::vector<float> Voice(double f0, int n, uint64_t seed = 7) {
  std::vector<float> x = zepa_test::Sawtooth(f0, 0.5, n);
  zepa_test::AddNoise(x, 0.01, seed);
  return x;
}

TEST(F0WaveEstimators, SpecStepAndPeakOnHarmonicSources) {
  for (double f0 : {80.0, 110.0, 220.0, 440.0, 700.0}) {
    OwnedWave w(Voice(f0, 16384), 2048);
    for (int p = 3000; p < 13000; p += 1111) {
      const float s = Mivo_F0FromWave_SpecStep_Float(w.get(), p, 25, 1500);
      EXPECT_NEAR(s, f0, 0.01 * f0) << f0 << " Hz at " << p;
      const float k = Mivo_F0FromWave_Peak_Float(w.get(), p, static_cast<int>(0.7 * f0), static_cast<int>(1.6 * f0));
      EXPECT_NEAR(k, f0, 0.01 * f0) << f0 << " Hz at " << p;
    }
  }
}

TEST(F0WaveEstimators, DoubleTwinAgrees) {
  const std::vector<float> x = Voice(220.0, 8192);
  std::vector<double> win(2048);
  Kesh_GenHanning_Gnrc_Double(win.data(), 2048);
  Sorv_Wave_Double w;
  Sorv_Wave_Double_CtorSize(&w, 8192);
  for (int i = 0; i < 8192; i++) w.Data[i] = x[i];
  Sorv_Wave_Double_SetWindow(&w, win.data(), 2048);
  OwnedWave wf(x, 2048);
  EXPECT_NEAR(Mivo_F0FromWave_SpecStep_Double(&w, 4000, 20, 700), Mivo_F0FromWave_SpecStep_Float(wf.get(), 4000, 20, 700),
              0.05);
  EXPECT_NEAR(Mivo_SecureF0FromWave_Double(&w, 3000, 3000, 6000, 40, 700),
              Mivo_SecureF0FromWave_Float(wf.get(), 3000, 3000, 6000, 40, 700), 0.05);
  Sorv_Wave_Double_Dtor(&w);
}

TEST(F0Secure, MedianOfVotesThenSpecStep) {
  for (double f0 : {80.0, 110.0, 220.0, 440.0, 700.0}) {
    OwnedWave w(Voice(f0, 20000, 11), 2048);
    const float f = Mivo_SecureF0FromWave_Float(w.get(), 4000, 4000, 12000, 40, 700);
    EXPECT_NEAR(f, f0, 0.01 * f0) << f0;
  }
  // A silent start casts no votes.
  std::vector<float> x = Voice(220.0, 20000);
  for (int i = 0; i < 1500; i++) x[i] = 0;
  OwnedWave w(x, 2048);
  EXPECT_NEAR(Mivo_SecureF0FromWave_Float(w.get(), 6000, 0, 10000, 40, 700), 220.0, 2.2);
}

TEST(F0Secure, NoVotesGiveZero) {
  OwnedWave silence(std::vector<float>(10000, 0.0f), 2048);
  EXPECT_EQ(Mivo_SecureF0FromWave_Float(silence.get(), 5000, 0, 10000, 40, 700), 0.0f);
  // An empty stretch casts no vote either.
  OwnedWave w(Voice(220.0, 10000), 2048);
  EXPECT_EQ(Mivo_SecureF0FromWave_Float(w.get(), 5000, 5000, 5000, 40, 700), 0.0f);
}

// Arguments no caller passes (ranges beyond Nyquist or below 0 Hz, NaN,
// positions far outside the wave, tiny windows) give some result but never
// read outside a buffer; the sanitizer build checks the "never".
TEST(F0Bounds, ExtremeArgumentsStayInsideTheBuffers) {
  const float nan = std::nanf("");
  const std::vector<float> freqs = {-1e30f, -100, 0, 1, 20, 22050, 30000, 1e30f, nan};
  OwnedWave w(Voice(220.0, 4096), 2048);
  OwnedWave tiny(Voice(220.0, 64), 8);
  for (Sorv_Wave_Float* wave : {w.get(), tiny.get()}) {
    for (int pos : {-1000000, -2048, 0, 100, 4000, 4095, 1000000}) {
      for (float f : freqs) {
        const float y = Mivo_F0FromWave_YIN_Float(wave, pos, f, 300, 0.2f);
        EXPECT_FALSE(std::isnan(y));
        const int lo = f == f && std::fabs(f) < 1e9f ? static_cast<int>(f) : 0;
        for (int hi : {-5, 0, 700, 22050, 40000, 2000000000}) {
          Mivo_F0FromWave_SpecStep_Float(wave, pos, lo, hi);
          Mivo_F0FromWave_Peak_Float(wave, pos, lo, hi);
        }
      }
      Mivo_SecureF0FromWave_Float(wave, pos, pos, pos + 2000, 40, 700);
      Mivo_SecureF0FromWave_Float(wave, pos, pos, pos + 2000, 0, 700);
    }
  }
  LogSpectrum s, t;
  for (float a : freqs) {
    for (float b : freqs) {
      Mivo_F0FromSpectrumB_SpecStep_Float(s.get(), a, b);
      Mivo_F0FromSpectrumB_Peak_Float(s.get(), a, b);
      Mivo_F0FromSuccSpectrum_SpecStep_Float(s.get(), t.get(), 1, a, b);
      Mivo_F0FromSuccSpectrum_Peak_Float(s.get(), t.get(), 1, a, b);
    }
  }
}

// ---- calling-order checks -------------------------------------------------

struct Misuse {
  const char* name;
  void (*run)();
  const char* function;
  const char* condition;
  const char* reason;
};

const char* const kUnit = "Mivo/src/_F0";
const char* const kWindowCond = "((Sorv_Wave_Float*)Sorc) -> Window";

const Misuse kMisuses[] = {
    {"SpecStepWithoutWindow",
     [] {
       OwnedWave w(std::vector<float>(4096, 0.1f));
       Mivo_F0FromWave_SpecStep_Float(w.get(), 2000, 50, 500);
     },
     "_Mivo_F0FromWave_Float", kWindowCond, "source Wave does not contain a window."},
    {"PeakWithoutWindow",
     [] {
       OwnedWave w(std::vector<float>(4096, 0.1f));
       Mivo_F0FromWave_Peak_Float(w.get(), 2000, 50, 500);
     },
     "_Mivo_F0FromWave_Float", kWindowCond, "source Wave does not contain a window."},
    {"SecureWithoutWindow",
     [] {
       // Empty wave: the check comes before any YIN vote reads it.
       Sorv_Wave_Float w;
       Sorv_Wave_Float_Ctor(&w);
       Mivo_SecureF0FromWave_Float(&w, 0, 0, 100000, 50, 500);
     },
     "Mivo_SecureF0FromWave_Float", kWindowCond, "source Wave does not contain a window."},
    {"RefinementWithoutPhase",
     [] {
       LogSpectrum a, b;
       b->NoPhase = 1;
       Mivo_F0FromSuccSpectrumAndBin_Float(a.get(), b.get(), 1, 10);
     },
     "Mivo_F0FromSuccSpectrumAndBin_Float", "Sorc1 -> NoPhase != 1 && Sorc2 -> NoPhase != 1",
     "source spectrums do not contain phase data."},
    {"PeakRefinementWithoutPhase",
     [] {
       LogSpectrum a, b;
       a->NoPhase = 1;
       a->Magn[30] = 4;
       Mivo_F0FromSuccSpectrum_Peak_Float(a.get(), b.get(), 1, BinHz(20.5), BinHz(40.5));
     },
     "Mivo_F0FromSuccSpectrumAndBin_Float", "Sorc1 -> NoPhase != 1 && Sorc2 -> NoPhase != 1",
     "source spectrums do not contain phase data."},
    {"RefinementSizeMismatch",
     [] {
       LogSpectrum a, b(1024);
       Mivo_F0FromSuccSpectrumAndBin_Float(a.get(), b.get(), 1, 10);
     },
     "Mivo_F0FromSuccSpectrumAndBin_Float", "Sorc1 -> Size == Sorc2 -> Size", "unmatching size of spectrums."},
};

TEST(F0DeathTest, BrokenPreconditionsAbortWithTheirLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Misuse& m : kMisuses) {
    SCOPED_TRACE(m.name);
    EXPECT_DEATH(m.run(), AssertLine(kUnit, m.function, m.condition, m.reason));
  }
}

TEST(F0TwoSpectra, ChecksRunOnlyOnceABinWasFound) {
  // No usable bin: no phase check, just the no-estimate result.
  LogSpectrum a, b;
  a->NoPhase = 1;
  EXPECT_EQ(Mivo_F0FromSuccSpectrum_Peak_Float(a.get(), b.get(), 1, BinHz(20.5), BinHz(40.5)), -1.0f);
  EXPECT_EQ(Mivo_F0FromSuccSpectrum_SpecStep_Float(a.get(), b.get(), 1, BinHz(1.2), BinHz(40)), -1.0f);
}

}  // namespace
