// Spectra of centred frames: analysis, synthesis and magnitude scales.

#include "sorv/Container/Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "Signals.h"

namespace {

template <class T>
class SpectrumTest : public ::testing::Test {};
using Twins = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SpectrumTest, Twins);

template <class T>
struct OwnedSpectrum {
  sorv::Spectrum<T> s;
  explicit OwnedSpectrum(int n) { sorv::Spectrum_CtorSize(&s, n); }
  OwnedSpectrum() { sorv::Spectrum_Ctor(&s); }
  ~OwnedSpectrum() { sorv::Spectrum_Dtor(&s); }
};

template <class T>
struct OwnedWave {
  sorv::Wave<T> w;
  explicit OwnedWave(int n) { sorv::Wave_CtorSize(&w, n); }
  ~OwnedWave() { sorv::Wave_Dtor(&w); }
};

template <class T>
std::vector<T> NoiseFrame(int n, uint64_t seed) {
  zepa_test::Noise noise(seed);
  std::vector<T> x(n);
  for (auto& v : x) v = static_cast<T>(noise.Next());
  return x;
}

template <class T>
double Tolerance() {
  return std::is_same_v<T, float> ? 1e-5 : 1e-12;
}

TYPED_TEST(SpectrumTest, ConstructionDefaults) {
  using T = TypeParam;
  OwnedSpectrum<T> empty;
  EXPECT_EQ(empty.s.Size, 0);
  EXPECT_EQ(empty.s.NoPhase, 0);
  EXPECT_EQ(empty.s.MagnType, 0);
  EXPECT_EQ(empty.s.SampleRate, 44100);
  EXPECT_EQ(empty.s.Magn, nullptr);
  OwnedSpectrum<T> sized(16);
  EXPECT_EQ(sized.s.Size, 16);
  EXPECT_NE(sized.s.Magn, nullptr);
  EXPECT_NE(sized.s.Phse, nullptr);
  EXPECT_EQ(static_cast<void*>(&sized.s), static_cast<void*>(&sized.s.Class));
}

TYPED_TEST(SpectrumTest, CentredImpulseIsFlatWithZeroPhase) {
  using T = TypeParam;
  OwnedSpectrum<T> s(8);
  const T x[8] = {0, 0, 0, 0, 1, 0, 0, 0};
  sorv::Spectrum_FromReal(&s.s, x);
  for (int k = 0; k <= 4; k++) {
    EXPECT_NEAR(s.s.Magn[k], 1, Tolerance<T>()) << k;
    EXPECT_NEAR(s.s.Phse[k], 0, Tolerance<T>()) << k;
  }
  // An impulse at the first sample is half a frame off centre: phase pi k.
  const T y[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  sorv::Spectrum_FromReal(&s.s, y);
  for (int k = 0; k <= 4; k++) {
    EXPECT_NEAR(s.s.Magn[k], 1, Tolerance<T>()) << k;
    EXPECT_NEAR(std::cos(s.s.Phse[k]), k % 2 ? -1 : 1, Tolerance<T>()) << k;
    EXPECT_GT(s.s.Phse[k], -zepa_test::kPi) << k;  // phases lie in (-pi, pi]
  }
}

TYPED_TEST(SpectrumTest, SymmetricToneHasItsAmplitudeAtItsBin) {
  using T = TypeParam;
  const int n = 256, bin = 10;
  const double amp = 0.7;
  std::vector<T> x(n);
  for (int i = 0; i < n; i++) x[i] = static_cast<T>(amp * std::cos(2 * zepa_test::kPi * bin * (i - n / 2) / n));
  OwnedSpectrum<T> s(n);
  sorv::Spectrum_FromReal(&s.s, x.data());
  EXPECT_NEAR(s.s.Magn[bin], amp * n / 2, 1e-3);
  EXPECT_NEAR(s.s.Phse[bin], 0, 1e-4);
  for (int k = 0; k <= n / 2; k++) {
    if (k == bin) continue;
    EXPECT_LT(s.s.Magn[k], 1e-3) << k;
  }
}

TYPED_TEST(SpectrumTest, SynthesisInvertsAnalysis) {
  using T = TypeParam;
  for (int n : {2, 8, 1024, 4096}) {
    auto x = NoiseFrame<T>(n, n);
    OwnedSpectrum<T> s(n);
    sorv::Spectrum_FromReal(&s.s, x.data());
    std::vector<T> y(n, T(-5));
    sorv::Spectrum_ToReal(&s.s, y.data());
    double err = 0;
    for (int i = 0; i < n; i++) err = std::max(err, std::fabs(double(y[i]) - x[i]));
    EXPECT_LT(err, 10 * Tolerance<T>()) << n;
    // The same through the logarithmic scales.
    for (int type : {1, 2}) {
      sorv::Spectrum_MagnConv(&s.s, type);
      sorv::Spectrum_ToReal(&s.s, y.data());
      err = 0;
      for (int i = 0; i < n; i++) err = std::max(err, std::fabs(double(y[i]) - x[i]));
      const double tol = std::is_same_v<T, float> ? 1e-3 : 1e-4;
      EXPECT_LT(err, tol) << n << " scale " << type;
      sorv::Spectrum_MagnConv(&s.s, 0);
    }
  }
}

TYPED_TEST(SpectrumTest, WindowedAnalysisAndAccumulatingSynthesis) {
  using T = TypeParam;
  const int n = 64;
  auto x = NoiseFrame<T>(n, 3);
  auto w = NoiseFrame<T>(n, 4);
  std::vector<T> xw(n);
  for (int i = 0; i < n; i++) xw[i] = x[i] * w[i];
  OwnedSpectrum<T> a(n), b(n);
  sorv::Spectrum_FromRealW(&a.s, x.data(), w.data());
  sorv::Spectrum_FromReal(&b.s, xw.data());
  for (int k = 0; k <= n / 2; k++) EXPECT_NEAR(a.s.Magn[k], b.s.Magn[k], 1e-4);

  std::vector<T> acc(n, T(1));
  sorv::Spectrum_ToRealA(&b.s, acc.data());
  for (int i = 0; i < n; i++) EXPECT_NEAR(acc[i], 1 + xw[i], 1e-4);

  // Overlap-add into a silent wave: twice at the same place gives twice the frame.
  OwnedWave<T> wave(200);
  wave.w.SampleRate = 8000;
  b.s.SampleRate = 16000;
  sorv::Spectrum_ToWaveA(&b.s, &wave.w, 50);
  sorv::Spectrum_ToWaveA(&b.s, &wave.w, 50);
  EXPECT_EQ(wave.w.SampleRate, 16000);
  for (int i = 0; i < n; i++) EXPECT_NEAR(wave.w.Data[50 + i], 2 * xw[i], 1e-4);
  EXPECT_EQ(wave.w.Data[49], T(0));
  EXPECT_EQ(wave.w.Data[50 + n], T(0));
  sorv::Spectrum_ToWave(&b.s, &wave.w, 50);
  for (int i = 0; i < n; i++) EXPECT_NEAR(wave.w.Data[50 + i], xw[i], 1e-4);
}

TYPED_TEST(SpectrumTest, AnalysisFromWaves) {
  using T = TypeParam;
  const int n = 32;
  auto x = NoiseFrame<T>(100, 9);
  OwnedWave<T> wave(100);
  for (int i = 0; i < 100; i++) wave.w.Data[i] = x[i];
  wave.w.SampleRate = 22050;

  OwnedSpectrum<T> direct(n), read(n);
  sorv::Spectrum_FromReal(&direct.s, x.data() + 40);
  sorv::Spectrum_FromWave(&read.s, &wave.w, 40);
  EXPECT_EQ(read.s.SampleRate, 22050);
  for (int k = 0; k <= n / 2; k++) EXPECT_NEAR(read.s.Magn[k], direct.s.Magn[k], 1e-5);

  // A stream at absolute positions gives the same frame.
  sorv::InfWave<T> stream;
  sorv::InfWave_CtorSize(&stream, 100);
  sorv::InfWave_Relocate(&stream, 5000);
  sorv::InfWave_Write(&stream, x.data(), 5000, 100);
  OwnedSpectrum<T> fromStream(n);
  sorv::Spectrum_FromWave<T>(&fromStream.s, &stream, 5040);
  for (int k = 0; k <= n / 2; k++) EXPECT_NEAR(fromStream.s.Magn[k], direct.s.Magn[k], 1e-5);
  sorv::InfWave_Dtor(&stream);

  // With the wave's own window.
  std::vector<T> window(n);
  for (int i = 0; i < n; i++) window[i] = static_cast<T>(0.5 - 0.5 * std::cos(2 * zepa_test::kPi * i / (n - 1)));
  sorv::Wave_SetWindow(&wave.w, window.data(), n);
  OwnedSpectrum<T> windowed(n), manual(n);
  sorv::Spectrum_FromWaveW(&windowed.s, &wave.w, 40);
  sorv::Spectrum_FromRealW(&manual.s, x.data() + 40, window.data());
  for (int k = 0; k <= n / 2; k++) EXPECT_NEAR(windowed.s.Magn[k], manual.s.Magn[k], 1e-5);
}

TYPED_TEST(SpectrumTest, WindowSizeMismatchIsReported) {
  using T = TypeParam;
  const std::string twin = std::is_same_v<T, float> ? "Float" : "Double";
  OwnedWave<T> wave(100);
  for (int i = 0; i < 100; i++) wave.w.Data[i] = 1;
  for (int winSize : {16, 64}) {
    std::vector<T> window(winSize, T(1));
    sorv::Wave_SetWindow(&wave.w, window.data(), winSize);
    OwnedSpectrum<T> s(32);
    testing::internal::CaptureStderr();
    sorv::Spectrum_FromWaveW(&s.s, &wave.w, 10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "RAssert failed: Sorv/src/Container/_Spectrum:109, Sorv_Spectrum_" + twin +
                  "_FromWaveW(), at 'This -> Size == ((Sorv_Wave_" + twin +
                  "*)Sorc) -> WinSize' incompatible window size.\n");
    // What it computes: the first Size samples of the windowed read, zeros past a shorter window.
    std::vector<T> frame(32, T(0));
    for (int i = 0; i < std::min(32, winSize); i++) frame[i] = 1;
    OwnedSpectrum<T> want(32);
    sorv::Spectrum_FromReal(&want.s, frame.data());
    for (int k = 0; k <= 16; k++) EXPECT_NEAR(s.s.Magn[k], want.s.Magn[k], 1e-4) << winSize;
  }
}

TYPED_TEST(SpectrumTest, MagnitudeScales) {
  using T = TypeParam;
  OwnedSpectrum<T> s(2);  // two bins
  struct Case {
    int from;
    T in;
    int to;
    double want;
  };
  const std::vector<Case> cases = {
      {0, 10, 2, 20},          {2, 20, 0, 10},          {0, 1, 1, 0},
      {1, 0, 0, 1},            {1, 1, 2, 8.6858},       {2, 10, 1, 1.1513},
      {0, T(std::exp(2.0)), 1, 2}, {2, -20, 0, 0.1},
  };
  for (const Case& c : cases) {
    s.s.MagnType = static_cast<int8_t>(c.from);
    s.s.Magn[0] = s.s.Magn[1] = c.in;
    sorv::Spectrum_MagnConv(&s.s, c.to);
    EXPECT_EQ(s.s.MagnType, c.to);
    EXPECT_NEAR(s.s.Magn[0], c.want, 1e-5) << c.from << "->" << c.to;
    EXPECT_NEAR(s.s.Magn[1], c.want, 1e-5);
  }
  // The current scale and unknown scales change nothing.
  s.s.MagnType = 2;
  s.s.Magn[0] = 3;
  sorv::Spectrum_MagnConv(&s.s, 2);
  sorv::Spectrum_MagnConv(&s.s, 7);
  sorv::Spectrum_MagnConv(&s.s, -1);
  EXPECT_EQ(s.s.MagnType, 2);
  EXPECT_EQ(s.s.Magn[0], T(3));
  // Zero in a logarithmic scale is minus infinity.
  s.s.MagnType = 0;
  s.s.Magn[0] = 0;
  sorv::Spectrum_MagnConv(&s.s, 1);
  EXPECT_TRUE(std::isinf(s.s.Magn[0]) && s.s.Magn[0] < 0);
}

TYPED_TEST(SpectrumTest, ScaleRoundTripRestoresMagnitudes) {
  using T = TypeParam;
  const int n = 64;
  auto x = NoiseFrame<T>(n, 11);
  OwnedSpectrum<T> s(n);
  s.s.MagnType = 1;  // analysed straight into ln
  sorv::Spectrum_FromReal(&s.s, x.data());
  std::vector<T> saved(s.s.Magn, s.s.Magn + n / 2 + 1);
  const int found = s.s.MagnType;
  sorv::Spectrum_MagnConv(&s.s, 2);
  EXPECT_EQ(s.s.MagnType, 2);
  sorv::Spectrum_MagnConv(&s.s, 0);
  EXPECT_EQ(s.s.MagnType, 0);
  sorv::Spectrum_MagnConv(&s.s, found);
  for (int k = 0; k <= n / 2; k++) EXPECT_NEAR(s.s.Magn[k], saved[k], 1e-4);
}

TYPED_TEST(SpectrumTest, ConvertedReadOnlyCopies) {
  using T = TypeParam;
  OwnedSpectrum<T> s(4);
  for (int k = 0; k < 3; k++) s.s.Magn[k] = 10;
  EXPECT_EQ(sorv::Spectrum_AllocConvSpecRO(&s.s, 0), &s.s);
  sorv::Spectrum_FreeConvSpecRO(&s.s, &s.s);  // frees nothing
  EXPECT_EQ(s.s.Magn[0], T(10));
  sorv::Spectrum<T>* db = sorv::Spectrum_AllocConvSpecRO(&s.s, 2);
  ASSERT_NE(db, &s.s);
  EXPECT_EQ(db->MagnType, 2);
  EXPECT_NEAR(db->Magn[2], 20, 1e-5);
  EXPECT_EQ(s.s.MagnType, 0);
  EXPECT_EQ(s.s.Magn[2], T(10));
  sorv::Spectrum_FreeConvSpecRO(&s.s, db);
}

TYPED_TEST(SpectrumTest, CopyKeepsTheDestinationsPhaseSetting) {
  using T = TypeParam;
  OwnedSpectrum<T> src(8);
  for (int k = 0; k < 5; k++) {
    src.s.Magn[k] = T(k);
    src.s.Phse[k] = T(0.1 * k);
  }
  src.s.MagnType = 2;
  src.s.SampleRate = 16000;
  OwnedSpectrum<T> dst;
  dst.s.NoPhase = 1;
  sorv::Spectrum_From(&dst.s, &src.s);
  EXPECT_EQ(dst.s.Size, 8);
  EXPECT_EQ(dst.s.MagnType, 2);
  EXPECT_EQ(dst.s.SampleRate, 16000);
  EXPECT_EQ(dst.s.NoPhase, 1);
  EXPECT_EQ(dst.s.Magn[4], T(4));
  OwnedSpectrum<T> withPhase;
  sorv::Spectrum_From(&withPhase.s, &src.s);
  EXPECT_NEAR(withPhase.s.Phse[4], 0.4, 1e-6);
  // A copy from a spectrum without phase gets zero phases, and synthesises.
  sorv::Spectrum_From(&withPhase.s, &dst.s);
  EXPECT_EQ(withPhase.s.Phse[4], T(0));
  std::vector<T> out(8);
  sorv::Spectrum_ToReal(&dst.s, out.data());
}

TYPED_TEST(SpectrumTest, ComplexTransforms) {
  using T = TypeParam;
  const int n = 16;
  std::vector<T> re(n, T(0)), im(n, T(0));
  re[0] = 1;  // a delta at time 0, no centring: flat with zero phase
  OwnedSpectrum<T> s(n);
  sorv::Spectrum_FromCplx(&s.s, re.data(), im.data());
  for (int k = 0; k <= n / 2; k++) {
    EXPECT_NEAR(s.s.Magn[k], 1, 1e-6);
    EXPECT_NEAR(s.s.Phse[k], 0, 1e-6);
  }
  // A complex tone at bin 3 has all its energy there.
  for (int i = 0; i < n; i++) {
    re[i] = static_cast<T>(std::cos(2 * zepa_test::kPi * 3 * i / n));
    im[i] = static_cast<T>(std::sin(2 * zepa_test::kPi * 3 * i / n));
  }
  sorv::Spectrum_FromCplx(&s.s, re.data(), im.data());
  EXPECT_NEAR(s.s.Magn[3], n, 1e-4);
  EXPECT_LT(s.s.Magn[2], 1e-4);
  // Back: only bins 0 .. N/2 are handed over, so bin 3 alone gives the tone / N * N.
  sorv::Spectrum_ToCplx(&s.s, re.data(), im.data());
  for (int i = 0; i < n; i++) {
    EXPECT_NEAR(re[i], std::cos(2 * zepa_test::kPi * 3 * i / n), 1e-4) << i;
    EXPECT_NEAR(im[i], std::sin(2 * zepa_test::kPi * 3 * i / n), 1e-4) << i;
  }
}

TEST(SpectrumNames, FloatSpellingRoundTrip) {
  Sorv_Spectrum_Float s;
  Sorv_Spectrum_Float_CtorSize(&s, 8);
  const float x[8] = {0, 0, 0, 0, 1, 0, 0, 0};
  Sorv_Spectrum_Float_FromReal(&s, x);
  float y[8];
  Sorv_Spectrum_Float_ToReal(&s, y);
  for (int i = 0; i < 8; i++) EXPECT_NEAR(y[i], x[i], 1e-6);
  Sorv_Spectrum_Float_Dtor(&s);
}

}  // namespace
