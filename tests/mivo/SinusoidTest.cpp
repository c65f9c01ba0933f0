// Sinusoid sets: sizing, blending, rendering and the peak measurement behind
// every harmonic search, over both twins.

#include "mivo/Sinusoid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "HNMTestKit.h"

namespace {

using hnm_test::Data;
using hnm_test::kPi;
using hnm_test::Sinu;
using hnm_test::Spec;
using hnm_test::Twin;

template <class T>
class SinusoidTest : public testing::Test {};
using Twins = testing::Types<float, double>;
TYPED_TEST_SUITE(SinusoidTest, Twins);

TYPED_TEST(SinusoidTest, SizingKeepsIndexesAndFirstValues) {
  using T = TypeParam;
  Sinu<T> s;
  EXPECT_EQ(s->Size, 0);
  EXPECT_EQ(s->Freq_Index, -1);
  EXPECT_EQ(s->Ampl_Index, -1);
  EXPECT_EQ(s->Freq_Size, 8);
  EXPECT_EQ(s->Ampl_Size, 8);

  Twin<T>::SinuResize(s.get(), 3);
  for (int i = 0; i < 3; i++) s->Freq[i] = s->Ampl[i] = static_cast<T>(i + 1);
  Twin<T>::SinuResize(s.get(), 5);
  EXPECT_EQ(s->Size, 5);
  EXPECT_EQ(s->Freq_Index, 4);
  EXPECT_EQ(s->Ampl_Index, 4);
  for (int i = 0; i < 3; i++) EXPECT_EQ(s->Freq[i], i + 1);
  Twin<T>::SinuResize(s.get(), 2);
  EXPECT_EQ(s->Freq_Index, 1);
  EXPECT_EQ(s->Ampl[1], 2);

  Sinu<T> c;
  Twin<T>::SinuFrom(c.get(), s.get());
  EXPECT_EQ(c->Size, 2);
  c->Freq[0] = 99;
  EXPECT_EQ(s->Freq[0], 1);  // a deep copy

  Twin<T>::SinuClear(s.get());
  EXPECT_EQ(s->Freq[1], 0);
  EXPECT_EQ(s->Ampl[0], 0);
}

// The worked cases: 3 against 5 partials and 5 against 3, at ratio 0.25.
TYPED_TEST(SinusoidTest, InterpFromWithUnequalPartialCounts) {
  using T = TypeParam;
  Sinu<T> a3({100, 200, 300}, {1, 2, 3});
  Sinu<T> b5({110, 220, 330, 440, 550}, {5, 6, 7, 8, 9});
  Sinu<T> r;
  Twin<T>::SinuInterpFrom(r.get(), a3.get(), b5.get(), T(0.25));
  ASSERT_EQ(r->Size, 5);
  const double freq35[] = {102.5, 205, 307.5, 440, 550};
  const double ampl35[] = {2, 3, 4, 8, 9};
  for (int i = 0; i < 5; i++) {
    EXPECT_NEAR(r->Freq[i], freq35[i], 1e-4) << i;
    EXPECT_NEAR(r->Ampl[i], ampl35[i], 1e-5) << i;
  }

  Sinu<T> a5({110, 220, 330, 440, 550}, {5, 6, 7, 8, 9});
  Sinu<T> b3({100, 200, 300}, {1, 2, 3});
  Twin<T>::SinuInterpFrom(r.get(), a5.get(), b3.get(), T(0.25));
  ASSERT_EQ(r->Size, 5);
  const double freq53[] = {107.5, 215, 322.5, 440, 550};
  const double ampl53[] = {4, 5, 6, 6, 6.75};  // A's extras at 75 % of their amplitude
  for (int i = 0; i < 5; i++) {
    EXPECT_NEAR(r->Freq[i], freq53[i], 1e-4) << i;
    EXPECT_NEAR(r->Ampl[i], ampl53[i], 1e-5) << i;
  }

  // The ends of the ratio, and a result written over one of its sources.
  Twin<T>::SinuInterpFrom(r.get(), a3.get(), b3.get(), T(1));
  EXPECT_NEAR(r->Freq[2], 300, 1e-4);
  Twin<T>::SinuInterpFrom(a3.get(), a3.get(), b5.get(), T(0));
  EXPECT_EQ(a3->Size, 5);
  EXPECT_NEAR(a3->Freq[0], 100, 1e-4);
  EXPECT_NEAR(a3->Freq[4], 550, 1e-4);
  Twin<T>::SinuInterpFrom(b3.get(), a5.get(), b3.get(), T(0.5));
  EXPECT_NEAR(b3->Freq[0], 105, 1e-4);
  EXPECT_NEAR(b3->Ampl[4], 4.5, 1e-5);
}

TYPED_TEST(SinusoidTest, ToRealMatchesTheCosineSum) {
  using T = TypeParam;
  const int rate = 44100, n = 4096;
  const std::vector<double> freq = {220, 1234.5, 9876.25}, ampl = {0.5, 0.25, 0.125};
  Sinu<T> s(freq, ampl);
  std::vector<T> out(n, T(7));  // overwritten, not added to
  Twin<T>::SinuToReal(s.get(), out.data(), n, rate);
  std::vector<double> ref = hnm_test::Cosines(freq, ampl, n, rate, 0);
  double worst = 0;
  for (int t = 0; t < n; t++) worst = std::max(worst, std::fabs(out[t] - ref[t]));
  EXPECT_LT(worst, 2e-4);  // table lookup with linear interpolation
}

// A Hanning-windowed cosine of amplitude 0.5 centred on bin 40 of a 1024-point
// spectrum: the peak magnitude 0.25 * 511.5 divided by 1024 div 4.
TYPED_TEST(SinusoidTest, PeakOfCentredHanningCosine) {
  using T = TypeParam;
  const int n = 1024, rate = 44100;
  const double f = 40.0 * rate / n;
  Spec<T> spec(n, rate);
  spec.Analyse(hnm_test::Cosines({f}, {0.5}, n, rate, n / 2));
  Sinu<T> s;
  Twin<T>::SinuResize(s.get(), 1);
  Twin<T>::SinuFromSpectrum(s.get(), spec.get(), static_cast<T>(f));
  EXPECT_NEAR(s->Freq[0], f, 1e-3 * f / 40);
  EXPECT_NEAR(s->Ampl[0], 0.25 * 511.5 / 256, 1e-3);
}

// Off-bin cosines: the parabola through the log magnitudes puts the peak
// within a small fraction of a bin and within a fraction of a dB.
TYPED_TEST(SinusoidTest, PeakRefinementBetweenBins) {
  using T = TypeParam;
  const int n = 2048, rate = 44100;
  const double binHz = double(rate) / n;
  for (double offset : {0.0, 0.1, 0.25, 0.4, 0.5, 0.75}) {
    for (double amp : {0.5, 0.05}) {
      const double f = (100 + offset) * binHz;
      Spec<T> spec(n, rate);
      spec.Analyse(hnm_test::Cosines({f}, {amp}, n, rate, n / 2));
      Sinu<T> s;
      Twin<T>::SinuResize(s.get(), 1);
      Twin<T>::SinuFromSpectrum(s.get(), spec.get(), static_cast<T>(f));
      EXPECT_NEAR(s->Freq[0] / binHz, f / binHz, 0.05) << "offset " << offset << " amp " << amp;
      EXPECT_NEAR(hnm_test::Db(s->Ampl[0] / amp), 0.0, 0.35) << "offset " << offset << " amp " << amp;
    }
  }
}

// With f0 = 200 Hz, R = 44100 and N = 2048, harmonic 3 is searched in bins
// 23 .. 31: (int)23.22 up to, not including, (int)32.51.
TYPED_TEST(SinusoidTest, HarmonicSearchRange) {
  using T = TypeParam;
  const int n = 2048, rate = 44100;
  struct Case {
    std::vector<std::pair<int, double>> peaks;  // bin, log magnitude
    int bin;                                     // expected peak bin of harmonic 3
  };
  const Case cases[] = {
      {{{27, 3.0}}, 27},
      {{{22, 9.0}, {27, 3.0}, {32, 9.0}}, 27},  // the neighbours' bins lie outside
      {{{23, 3.0}}, 23},                        // both ends belong to the range
      {{{31, 3.0}}, 31},
      {{{25, 3.0}, {29, 3.0}}, 25},             // the first of equal maxima
  };
  for (const Case& c : cases) {
    std::vector<double> m(n / 2 + 1, 0.0);
    for (auto [bin, v] : c.peaks) m[bin] = v;
    Spec<T> spec(n, rate);
    spec.SetLog(m);
    Sinu<T> s;
    Twin<T>::SinuResize(s.get(), 3);
    Twin<T>::SinuFromSpectrum(s.get(), spec.get(), T(200));
    // Every peak here is an isolated bin: the parabola has w = -b, so the
    // offset is 0 and the height 1.05 b at most; a lone bin is not moved.
    EXPECT_NEAR(s->Freq[2], c.bin * double(rate) / n, 1e-2) << "expected bin " << c.bin;
  }
}

// The parabola's offset and height, and the two limits on them.
TYPED_TEST(SinusoidTest, PeakHeightAndOffsetLimits) {
  using T = TypeParam;
  const int n = 1024, rate = 44100, m = 40;
  const double logQuarter = std::log(256.0);
  struct Case {
    double a, b, c;     // log magnitudes at m - 1, m, m + 1
    double delta;       // expected offset, bins
    double height;      // expected log height
  };
  const Case cases[] = {
      // A parabola through (0, 2, 1.5): w = -1.25, delta = -1.5 / -5 = 0.3,
      // raise 0.3 * (0.75 - 0.375) = 0.1125 > 0.05 * 2: capped at 2.1.
      {0.0, 2.0, 1.5, 0.3, 2.1},
      // A gentle peak below the cap: w = -0.5, delta = 0.1, raise 0.005.
      {9.4, 10.0, 9.6, 0.1, 10.005},
      // Negative log magnitudes: the cap 1.05 b lies below b itself.
      {-3.0, -2.0, -3.0, 0.0, -2.1},
      // Offset beyond one bin (only possible at a range edge): centre kept,
      // height unrefined: w = 0.5, delta = 4.5.
      {10.0, 5.0, 1.0, 0.0, 5.0},
  };
  for (const Case& c : cases) {
    std::vector<double> mag(n / 2 + 1, -50.0);
    mag[m - 1] = c.a;
    mag[m] = c.b;
    mag[m + 1] = c.c;
    Spec<T> spec(n, rate);
    spec.SetLog(mag);
    Sinu<T> s;
    Twin<T>::SinuResize(s.get(), 1);
    // f0 chosen so that the one harmonic's range is [40, 120): m is its first bin.
    Twin<T>::SinuFromSpectrum(s.get(), spec.get(), static_cast<T>(80.0 * rate / n));
    EXPECT_NEAR(s->Freq[0], (m + c.delta) * rate / n, 1e-3) << c.a << " " << c.b << " " << c.c;
    EXPECT_NEAR(std::log(s->Ampl[0]) + logQuarter, c.height, 1e-4) << c.a << " " << c.b << " " << c.c;
  }
}

// The phase at the peak bin plus pi, not wrapped; the phase frame takes the
// partial count.
TYPED_TEST(SinusoidTest, PhaseAtThePeakBinPlusPi) {
  using T = TypeParam;
  const int n = 2048, rate = 44100;
  std::vector<double> m(n / 2 + 1, 0.0);
  m[9] = 4.0;   // harmonic 1 of 200 Hz: bins 4 .. 13
  m[18] = 4.0;  // harmonic 2: bins 13 .. 23
  Spec<T> spec(n, rate);
  spec.SetLog(m);
  spec->Phse[9] = T(3.0);
  spec->Phse[18] = T(-1.0);
  Sinu<T> s;
  Twin<T>::SinuResize(s.get(), 2);
  Data<T> ph;
  Twin<T>::SinuFromSpectrumWithPhase(s.get(), ph.get(), spec.get(), T(200));
  ASSERT_EQ(ph.get()->Size, 2);
  EXPECT_NEAR(ph.get()->Data[0], 3.0 + kPi, 1e-5);  // above pi: no wrapping
  EXPECT_NEAR(ph.get()->Data[1], -1.0 + kPi, 1e-5);
}

// ToSpectrum renders and analyses the partials; measuring them back gives
// the same set.
TYPED_TEST(SinusoidTest, ToSpectrumThenFromSpectrum) {
  using T = TypeParam;
  const int n = 2048, rate = 44100;
  const double f0 = 187.3;
  std::vector<double> freq, ampl;
  for (int h = 1; h <= 20; h++) {
    freq.push_back(h * f0);
    ampl.push_back(0.3 / h);
  }
  Sinu<T> s(freq, ampl);
  Spec<T> spec(n, rate);
  Twin<T>::SinuToSpectrum(s.get(), spec.get());
  Sinu<T> back;
  Twin<T>::SinuResize(back.get(), 20);
  Twin<T>::SinuFromSpectrum(back.get(), spec.get(), static_cast<T>(f0));
  for (int i = 0; i < 20; i++) {
    EXPECT_NEAR(back->Freq[i], freq[i], 0.05 * rate / n) << i;
    EXPECT_NEAR(hnm_test::Db(back->Ampl[i] / ampl[i]), 0.0, 0.5) << i;
  }
}

TEST(SinusoidList, AddAndFromCopyDeeply) {
  Mivo_List_Sinusoid_Float list;
  Mivo_List_Sinusoid_Float_Ctor(&list);
  Sinu<float> a({100, 200}, {1, 2}), b({300}, {3});
  Mivo_List_Sinusoid_Float_Add(&list, a.get(), 0);
  Mivo_List_Sinusoid_Float_Add(&list, b.get(), 0);
  ASSERT_EQ(list.FrameNum, 2);
  EXPECT_EQ(list.Frames[0].Size, 1);
  EXPECT_EQ(list.Frames[1].Freq[1], 200);
  a->Freq[1] = 0;
  EXPECT_EQ(list.Frames[1].Freq[1], 200);

  Mivo_List_Sinusoid_Float copy;
  Mivo_List_Sinusoid_Float_Ctor(&copy);
  Mivo_List_Sinusoid_Float_From(&copy, &list);
  ASSERT_EQ(copy.FrameNum, 2);
  copy.Frames[0].Ampl[0] = 9;
  EXPECT_EQ(list.Frames[0].Ampl[0], 3);
  Mivo_List_Sinusoid_Float_Dtor(&copy);
  Mivo_List_Sinusoid_Float_Dtor(&list);
}

}  // namespace
