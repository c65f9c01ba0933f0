// Harmonic-plus-noise frames: the harmonic/noise split of a spectrum, the
// conversions to and from contours and the energy measure, over both twins.

#include "mivo/HNMFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "HNMTestKit.h"
#include "Signals.h"

namespace {

using hnm_test::Contour;
using hnm_test::Data;
using hnm_test::Frame;
using hnm_test::kPi;
using hnm_test::Spec;
using hnm_test::Twin;

template <class T>
class HNMFrameTest : public testing::Test {};
using Twins = testing::Types<float, double>;
TYPED_TEST_SUITE(HNMFrameTest, Twins);

TYPED_TEST(HNMFrameTest, SizingAndCopy) {
  using T = TypeParam;
  Frame<T> f;
  EXPECT_EQ(f->NoizSize, 0);
  EXPECT_EQ(f->SampleRate, 44100);
  EXPECT_EQ(f->Hmnc.Size, 0);
  EXPECT_EQ(f->Noiz, nullptr);

  Twin<T>::FrameResize(f.get(), 64, 3);
  EXPECT_EQ(f->NoizSize, 64);
  EXPECT_EQ(f->Hmnc.Size, 3);
  ASSERT_NE(f->Noiz, nullptr);
  for (int k = 0; k <= 32; k++) f->Noiz[k] = static_cast<T>(k);
  for (int i = 0; i < 3; i++) f->Hmnc.Freq[i] = f->Hmnc.Ampl[i] = static_cast<T>(i + 1);
  f->SampleRate = 22050;

  Frame<T> c;
  Twin<T>::FrameFrom(c.get(), f.get());
  EXPECT_EQ(c->NoizSize, 64);
  EXPECT_EQ(c->SampleRate, 22050);
  EXPECT_EQ(c->Hmnc.Size, 3);
  EXPECT_EQ(c->Noiz[32], 32);
  c->Noiz[32] = 0;
  c->Hmnc.Ampl[0] = 0;
  EXPECT_EQ(f->Noiz[32], 32);
  EXPECT_EQ(f->Hmnc.Ampl[0], 1);

  Twin<T>::FrameClear(f.get());
  EXPECT_EQ(f->Noiz[32], 0);
  EXPECT_EQ(f->Hmnc.Freq[2], 0);

  typename Twin<T>::Frame sized;
  Twin<T>::FrameCtorSize(&sized, 1024, 7);
  EXPECT_EQ(sized.NoizSize, 1024);
  EXPECT_EQ(sized.Hmnc.Size, 7);
  EXPECT_EQ(sized.SampleRate, 44100);
  ASSERT_NE(sized.Noiz, nullptr);
  sized.Noiz[512] = 1;  // N/2 + 1 values
  Twin<T>::FrameDtor(&sized);
}

// A steady harmonic frame: the harmonics come out at their frequencies and
// amplitudes, and what they leave is far below them.
TYPED_TEST(HNMFrameTest, HarmonicsAndTheirResidual) {
  using T = TypeParam;
  const int n = 2048, rate = 44100, count = 30;
  const double f0 = 211.7;
  std::vector<double> freq, ampl;
  for (int h = 1; h <= count; h++) {
    freq.push_back(h * f0);
    ampl.push_back(0.2 / std::sqrt(h));
  }
  Spec<T> spec(n, rate);
  spec.Analyse(hnm_test::Cosines(freq, ampl, n, rate, n / 2));
  Frame<T> f;
  f->SampleRate = 12345;  // the split keeps it
  Twin<T>::FrameFromSpectrum(f.get(), spec.get(), static_cast<T>(f0), count);
  EXPECT_EQ(f->SampleRate, 12345);
  EXPECT_EQ(f->NoizSize, n);
  ASSERT_EQ(f->Hmnc.Size, count);
  for (int i = 0; i < count; i++) {
    EXPECT_NEAR(f->Hmnc.Freq[i], freq[i], 0.03 * rate / n) << i;
    EXPECT_NEAR(hnm_test::Db(f->Hmnc.Ampl[i] / ampl[i]), 0.0, 0.35) << i;
  }
  // The weakest harmonic peaks at about ln(0.2 / sqrt(30) * 512) = 2.9.
  double loudestNoise = -1e9;
  for (int k = 0; k <= n / 2; k++) loudestNoise = std::max(loudestNoise, double(f->Noiz[k]));
  EXPECT_LT(loudestNoise, std::log(0.2 / std::sqrt(count) * 512) - std::log(10.0));
}

// White noise of deviation s has an rms Hanning-weighted magnitude of
// s * sqrt(3N/8) per bin; the envelope follows the maxima of 16 bins, about
// 1.78 times that (the median of the largest of 16 exponential powers).
TYPED_TEST(HNMFrameTest, NoiseEnvelopeFollowsTheNoiseLevel) {
  using T = TypeParam;
  const int n = 2048, rate = 44100;
  const double sigma = 0.01;
  std::vector<float> noise(n, 0.0f);
  zepa_test::AddNoise(noise, sigma * std::sqrt(3.0));  // uniform in [-a, a] has deviation a / sqrt(3)
  std::vector<double> x = hnm_test::Cosines({220, 440, 660}, {0.3, 0.2, 0.1}, n, rate, n / 2);
  for (int t = 0; t < n; t++) x[t] += noise[t];
  Spec<T> spec(n, rate);
  spec.Analyse(x);
  Frame<T> f;
  Twin<T>::FrameFromSpectrum(f.get(), spec.get(), T(220), 3);
  std::vector<double> env;
  for (int k = 100; k < 1000; k++) env.push_back(f->Noiz[k]);
  std::nth_element(env.begin(), env.begin() + env.size() / 2, env.end());
  const double expected = std::log(1.78 * sigma * std::sqrt(3.0 * n / 8));
  EXPECT_NEAR(env[env.size() / 2], expected, 0.3);
}

// Without harmonics the residual is the spectrum itself: the envelope holds
// the maxima of the 16-bin blocks at the block centres, joined linearly; the
// first maximum below the first centre and -999 from the last centre on.
TYPED_TEST(HNMFrameTest, NoiseEnvelopeBlocks) {
  using T = TypeParam;
  const int n = 128;  // 65 bins: four full blocks, centres 8, 24, 40, 56
  std::vector<double> m(n / 2 + 1);
  for (int k = 0; k <= n / 2; k++) m[k] = 0.01 * k + ((k % 16) == 3 ? 1.0 : 0.0);
  Spec<T> spec(n);
  spec.SetLog(m);
  Frame<T> f;
  Twin<T>::FrameFromSpectrum(f.get(), spec.get(), T(1000), 0);
  auto blockMax = [](int b) { return 0.01 * (16 * b + 3) + 1.0; };
  for (int k = 0; k <= 8; k++) EXPECT_NEAR(f->Noiz[k], blockMax(0), 1e-4) << k;
  EXPECT_NEAR(f->Noiz[16], (blockMax(0) + blockMax(1)) / 2, 1e-4);
  EXPECT_NEAR(f->Noiz[28], blockMax(1) + (blockMax(2) - blockMax(1)) * 0.25, 1e-4);
  EXPECT_NEAR(f->Noiz[55], blockMax(2) + (blockMax(3) - blockMax(2)) * 15 / 16.0, 1e-4);
  for (int k = 56; k <= 64; k++) EXPECT_EQ(f->Noiz[k], -999) << k;
}

TYPED_TEST(HNMFrameTest, NoiseEnvelopeWithoutData) {
  using T = TypeParam;
  // A silent spectrum: zero residual everywhere.
  Spec<T> silent(256);
  for (int k = 0; k <= 128; k++) silent->Magn[k] = silent->Phse[k] = 0;
  silent->MagnType = 0;
  Frame<T> f;
  Twin<T>::FrameFromSpectrum(f.get(), silent.get(), T(300), 4);
  for (int k = 0; k <= 128; k++) ASSERT_EQ(f->Noiz[k], -999) << k;
  // Fewer than 16 bins: no block, no curve.
  Spec<T> small(16);
  small.SetLog(std::vector<double>(9, 2.0));
  Twin<T>::FrameFromSpectrum(f.get(), small.get(), T(3000), 1);
  EXPECT_EQ(f->NoizSize, 16);
  for (int k = 0; k <= 8; k++) EXPECT_EQ(f->Noiz[k], -999) << k;
}

TYPED_TEST(HNMFrameTest, PhasesDoNotEnterTheResidual) {
  using T = TypeParam;
  const int n = 2048, rate = 44100;
  const std::vector<double> freq = {250, 500, 750}, ampl = {0.3, 0.2, 0.1}, phase = {0.5, -2.0, 2.5};
  Spec<T> spec(n, rate);
  spec.Analyse(hnm_test::Cosines(freq, ampl, n, rate, n / 2, phase));
  Frame<T> plain, phased;
  Data<T> ph;
  Twin<T>::FrameFromSpectrum(plain.get(), spec.get(), T(250), 3);
  Twin<T>::FrameFromSpectrumWithPhase(phased.get(), ph.get(), spec.get(), T(250), 3);
  ASSERT_EQ(ph.get()->Size, 3);
  for (int i = 0; i < 3; i++) {
    // The measured phase is the cosine's phase at the frame centre, plus pi.
    EXPECT_NEAR(hnm_test::Wrap(ph.get()->Data[i] - kPi - phase[i]), 0.0, 0.01) << i;
    EXPECT_EQ(plain->Hmnc.Ampl[i], phased->Hmnc.Ampl[i]);
  }
  for (int k = 0; k <= n / 2; k++) ASSERT_EQ(plain->Noiz[k], phased->Noiz[k]) << k;
}

// Partials on whole bins (bin width 100 Hz here) with log amplitudes 1, 2, 3:
// the envelope is 1 up to the first, blends by raised cosine between them,
// and is -999 from the last one on.
TYPED_TEST(HNMFrameTest, ToContour) {
  using T = TypeParam;
  Frame<T> f;
  Twin<T>::FrameResize(f.get(), 64, 3);
  f->SampleRate = 6400;
  const double freq[] = {1000, 2000, 3000};
  for (int i = 0; i < 3; i++) {
    f->Hmnc.Freq[i] = static_cast<T>(freq[i]);
    f->Hmnc.Ampl[i] = static_cast<T>(std::exp(i + 1.0));
  }
  for (int k = 0; k <= 32; k++) f->Noiz[k] = static_cast<T>(-k);
  Contour<T> c;
  Twin<T>::FrameToContour(f.get(), c.get());
  ASSERT_EQ(c->Size, 64);
  for (int k = 0; k <= 10; k++) EXPECT_NEAR(c->Hmnc[k], 1.0, 1e-4) << k;
  EXPECT_NEAR(c->Hmnc[15], 1.5, 1e-3);
  EXPECT_NEAR(c->Hmnc[20], 2.0, 1e-4);
  EXPECT_LT(c->Hmnc[12], 1.1);  // raised cosine: flat near the knots
  EXPECT_NEAR(c->Hmnc[25], 2.5, 1e-3);
  for (int k = 30; k <= 32; k++) EXPECT_EQ(c->Hmnc[k], -999) << k;
  for (int k = 0; k <= 32; k++) EXPECT_EQ(c->Noiz[k], -k);

  // No partials: no harmonic data anywhere.
  Twin<T>::FrameResize(f.get(), 64, 0);
  Twin<T>::FrameToContour(f.get(), c.get());
  for (int k = 0; k <= 32; k++) EXPECT_EQ(c->Hmnc[k], -999) << k;
}

TYPED_TEST(HNMFrameTest, FromContour) {
  using T = TypeParam;
  const int n = 2048, rate = 44100;
  Contour<T> c(n);
  for (int k = 0; k <= n / 2; k++) {
    c->Hmnc[k] = static_cast<T>(-0.01 * k);
    c->Noiz[k] = static_cast<T>(-2.0 - k);
  }
  Frame<T> f;
  Twin<T>::FrameFromContour(f.get(), c.get(), T(200), T(5000));
  ASSERT_EQ(f->Hmnc.Size, 25);
  EXPECT_EQ(f->NoizSize, n);
  for (int i = 0; i < 25; i++) {
    EXPECT_NEAR(f->Hmnc.Freq[i], 200.0 * (i + 1), 1e-3) << i;
    double p = 200.0 * (i + 1) * n / rate;
    EXPECT_NEAR(std::log(f->Hmnc.Ampl[i]), -0.01 * p, 1e-4) << i;
  }
  EXPECT_EQ(f->Noiz[1000], -1002);

  // FromContourA keeps the frequencies and reads the frame's own rate.
  f->SampleRate = 2 * rate;
  Twin<T>::FrameFromContourA(f.get(), c.get());
  EXPECT_NEAR(f->Hmnc.Freq[4], 1000, 1e-3);
  EXPECT_NEAR(std::log(f->Hmnc.Ampl[4]), -0.01 * 1000.0 * n / (2 * rate), 1e-4);

  // Partials at or past the last bin read the last value.
  f->SampleRate = rate;
  f->Hmnc.Freq[0] = 30000;
  Twin<T>::FrameFromContourA(f.get(), c.get());
  EXPECT_NEAR(std::log(f->Hmnc.Ampl[0]), -0.01 * (n / 2), 1e-4);
  // A fundamental that is not positive gives no harmonics.
  Twin<T>::FrameFromContour(f.get(), c.get(), T(0), T(5000));
  EXPECT_EQ(f->Hmnc.Size, 0);
}

// Frame to contour and back at the same frequencies returns the amplitudes
// of every partial but the last (whose own bin starts the -999 run).
TYPED_TEST(HNMFrameTest, ContourRoundTrip) {
  using T = TypeParam;
  const int n = 1024, rate = 44100;
  Frame<T> f;
  Twin<T>::FrameResize(f.get(), n, 12);
  f->SampleRate = rate;
  for (int i = 0; i < 12; i++) {
    f->Hmnc.Freq[i] = static_cast<T>((i + 1) * 8.0 * rate / n);  // every 8th bin
    f->Hmnc.Ampl[i] = static_cast<T>(0.1 / (i + 1));
  }
  for (int k = 0; k <= n / 2; k++) f->Noiz[k] = -3;
  Contour<T> c;
  Twin<T>::FrameToContour(f.get(), c.get());
  Frame<T> back;
  Twin<T>::FrameFrom(back.get(), f.get());
  Twin<T>::FrameFromContourA(back.get(), c.get());
  for (int i = 0; i < 11; i++) EXPECT_NEAR(back->Hmnc.Ampl[i] / f->Hmnc.Ampl[i], 1.0, 1e-4) << i;
  EXPECT_LT(back->Hmnc.Ampl[11], 1e-30);
}

TYPED_TEST(HNMFrameTest, Energy) {
  using T = TypeParam;
  Frame<T> f;
  EXPECT_EQ(Twin<T>::FrameEnergy(f.get()), 0);
  Twin<T>::FrameResize(f.get(), 0, 2);
  f->Hmnc.Ampl[0] = 3;
  f->Hmnc.Ampl[1] = 4;
  EXPECT_EQ(Twin<T>::FrameEnergy(f.get()), 25);
}

TEST(HNMFrameList, AddAndFromCopyDeeply) {
  Mivo_List_HNMFrame_Double list;
  Mivo_List_HNMFrame_Double_Ctor(&list);
  Frame<double> f;
  Mivo_HNMFrame_Double_Resize(f.get(), 32, 2);
  f->Noiz[16] = 5;
  f->Hmnc.Freq[1] = 440;
  for (int i = 0; i < 9; i++) Mivo_List_HNMFrame_Double_Add(&list, f.get(), list.Frames_Index + 1);
  EXPECT_EQ(list.Frames_Size, 104);  // the 9th Add grew the list
  f->Noiz[16] = 0;
  EXPECT_EQ(list.Frames[8].Noiz[16], 5);
  Mivo_List_HNMFrame_Double copy;
  Mivo_List_HNMFrame_Double_Ctor(&copy);
  Mivo_List_HNMFrame_Double_From(&copy, &list);
  ASSERT_EQ(copy.FrameNum, 9);
  copy.Frames[3].Hmnc.Freq[1] = 0;
  EXPECT_EQ(list.Frames[3].Hmnc.Freq[1], 440);
  Mivo_List_HNMFrame_Double_Dtor(&copy);
  Mivo_List_HNMFrame_Double_Dtor(&list);
}

}  // namespace
