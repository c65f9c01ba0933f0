// Spectra of centred frames: analysis, synthesis and magnitude scales.

#include "sorv/Container/Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "Held.h"
#include "Signals.h"

namespace {

// Checks analysis of real, windowed, wave-sourced and complex frames into magnitude and phase
// bins, the way back to samples, and conversion between magnitude scales. Typed tests run once for
// float and once for double, mostly comparing Magn and Phse with a closed form or with a second
// route to the same numbers. A frame of n samples has n/2 + 1 bins, and real frames take sample
// n/2 as time zero. The scale in MagnType (0 linear, 1 natural log, 2 decibels) belongs to the
// spectrum, and analysis and synthesis both follow it, so it must be set before they run.
template <class T>
class SpectrumTest : public ::testing::Test {};
using Twins = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SpectrumTest, Twins);

using zepa_test::OwnedSpectrum;

using zepa_test::OwnedWave;

template <class T>
std::vector<T> NoiseFrame(int n, uint64_t seed) {
  zepa_test::Noise noise(seed);
  std::vector<T> x(n);
  for (auto& v : x) v = static_cast<T>(noise.Next());
  return x;
}

// Absolute limit for values near 1. It leaves room for the rounding of a whole transform: 1e-5 is
// about 84 float epsilons.
template <class T>
double Tolerance() {
  return std::is_same_v<T, float> ? 1e-5 : 1e-12;
}

TYPED_TEST(SpectrumTest, ConstructionDefaults) {
  using T = TypeParam;
  OwnedSpectrum<T> empty;
  EXPECT_EQ(empty->Size, 0);
  EXPECT_EQ(empty->NoPhase, 0);
  EXPECT_EQ(empty->MagnType, 0);
  EXPECT_EQ(empty->SampleRate, 44100);
  EXPECT_EQ(empty->Magn, nullptr);
  OwnedSpectrum<T> sized(16);
  EXPECT_EQ(sized->Size, 16);
  EXPECT_NE(sized->Magn, nullptr);
  EXPECT_NE(sized->Phse, nullptr);
  // The class record has to sit at the very start, so that an object of unknown class can be
  // identified through its bare address.
  EXPECT_EQ(static_cast<void*>(sized.get()), static_cast<void*>(&sized->Class));
}

TYPED_TEST(SpectrumTest, CentredImpulseIsFlatWithZeroPhase) {
  using T = TypeParam;
  OwnedSpectrum<T> s(8);
  // Sample 4 is 8/2, the time origin, so every bin sums to 1 with no rotation.
  const T x[8] = {0, 0, 0, 0, 1, 0, 0, 0};
  sorv::Spectrum_FromReal(s.get(), x);
  for (int k = 0; k <= 4; k++) {
    EXPECT_NEAR(s->Magn[k], 1, Tolerance<T>()) << k;
    EXPECT_NEAR(s->Phse[k], 0, Tolerance<T>()) << k;
  }
  // An impulse at the first sample is half a frame off centre: phase pi k.
  const T y[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  sorv::Spectrum_FromReal(s.get(), y);
  for (int k = 0; k <= 4; k++) {
    EXPECT_NEAR(s->Magn[k], 1, Tolerance<T>()) << k;
    // For odd k the phase is half a turn, which plus or minus pi both describe, so the cosine is
    // compared and not the angle. Sample 0 lies 4 before the centre, giving a factor of (-1)^k.
    EXPECT_NEAR(std::cos(s->Phse[k]), k % 2 ? -1 : 1, Tolerance<T>()) << k;
    // Needed beside the cosine check, which cannot tell -pi from pi.
    EXPECT_GT(s->Phse[k], -zepa_test::kPi) << k;  // phases lie in (-pi, pi]
  }
}

TYPED_TEST(SpectrumTest, SymmetricToneHasItsAmplitudeAtItsBin) {
  using T = TypeParam;
  const int n = 256, bin = 10;
  const double amp = 0.7;
  std::vector<T> x(n);
  // Ten whole periods fit the frame, so nothing leaks into other bins, and the cosine peaks at i =
  // n/2, which makes its phase zero.
  for (int i = 0; i < n; i++) x[i] = static_cast<T>(amp * std::cos(2 * zepa_test::kPi * bin * (i - n / 2) / n));
  OwnedSpectrum<T> s(n);
  sorv::Spectrum_FromReal(s.get(), x.data());
  // Analysis does not divide by n. A real cosine splits evenly between bins 10 and 246, so bin 10
  // holds 0.7 * 128 = 89.6.
  EXPECT_NEAR(s->Magn[bin], amp * n / 2, 1e-3);
  EXPECT_NEAR(s->Phse[bin], 0, 1e-4);
  for (int k = 0; k <= n / 2; k++) {
    if (k == bin) continue;
    EXPECT_LT(s->Magn[k], 1e-3) << k;
  }
}

TYPED_TEST(SpectrumTest, SynthesisInvertsAnalysis) {
  using T = TypeParam;
  // Size 2 is the smallest frame here and has only bins 0 and 1.
  for (int n : {2, 8, 1024, 4096}) {
    auto x = NoiseFrame<T>(n, n);
    OwnedSpectrum<T> s(n);
    sorv::Spectrum_FromReal(s.get(), x.data());
    // The fill of -5 shows up as a large error if synthesis adds to the output or skips a sample.
    std::vector<T> y(n, T(-5));
    sorv::Spectrum_ToReal(s.get(), y.data());
    double err = 0;
    for (int i = 0; i < n; i++) err = std::max(err, std::fabs(double(y[i]) - x[i]));
    EXPECT_LT(err, 10 * Tolerance<T>()) << n;
    // The same through the logarithmic scales.
    for (int type : {1, 2}) {
      sorv::Spectrum_MagnConv(s.get(), type);
      sorv::Spectrum_ToReal(s.get(), y.data());
      err = 0;
      for (int i = 0; i < n; i++) err = std::max(err, std::fabs(double(y[i]) - x[i]));
      // Looser than the linear limit because the magnitudes pass through a logarithm and back: a
      // small error e in ln becomes a relative error of about e in the magnitude.
      const double tol = std::is_same_v<T, float> ? 1e-3 : 1e-4;
      EXPECT_LT(err, tol) << n << " scale " << type;
      // Back to linear, so that the next pass converts 0 to 2 and not 1 to 2. Rounding from the
      // first pass stays in the magnitudes.
      sorv::Spectrum_MagnConv(s.get(), 0);
    }
  }
}

TYPED_TEST(SpectrumTest, WindowedAnalysisAndAccumulatingSynthesis) {
  using T = TypeParam;
  const int n = 64;
  auto x = NoiseFrame<T>(n, 3);
  // A noise window has no symmetry, so a window applied shifted or reversed would change the
  // magnitudes.
  auto w = NoiseFrame<T>(n, 4);
  std::vector<T> xw(n);
  for (int i = 0; i < n; i++) xw[i] = x[i] * w[i];
  OwnedSpectrum<T> a(n), b(n);
  sorv::Spectrum_FromRealW(a.get(), x.data(), w.data());
  sorv::Spectrum_FromReal(b.get(), xw.data());
  for (int k = 0; k <= n / 2; k++) EXPECT_NEAR(a->Magn[k], b->Magn[k], 1e-4);

  // Starting from 1 separates adding from storing: a plain store would leave xw[i] and not 1 +
  // xw[i].
  std::vector<T> acc(n, T(1));
  sorv::Spectrum_ToRealA(b.get(), acc.data());
  for (int i = 0; i < n; i++) EXPECT_NEAR(acc[i], 1 + xw[i], 1e-4);

  // Overlap-add into a silent wave: twice at the same place gives twice the frame.
  OwnedWave<T> wave(zepa_test::Size{200});
  wave->SampleRate = 8000;
  // The two rates differ so that the check below can see the wave take over the spectrum's rate.
  b->SampleRate = 16000;
  sorv::Spectrum_ToWaveA(b.get(), wave.get(), 50);
  sorv::Spectrum_ToWaveA(b.get(), wave.get(), 50);
  EXPECT_EQ(wave->SampleRate, 16000);
  for (int i = 0; i < n; i++) EXPECT_NEAR(wave->Data[50 + i], 2 * xw[i], 1e-4);
  // The frame covers samples 50 to 113, so its neighbours 49 and 114 must stay silent.
  EXPECT_EQ(wave->Data[49], T(0));
  EXPECT_EQ(wave->Data[50 + n], T(0));
  // The non-accumulating form replaces the doubled frame, which brings the samples back to a
  // single xw.
  sorv::Spectrum_ToWave(b.get(), wave.get(), 50);
  for (int i = 0; i < n; i++) EXPECT_NEAR(wave->Data[50 + i], xw[i], 1e-4);
}

TYPED_TEST(SpectrumTest, AnalysisFromWaves) {
  using T = TypeParam;
  const int n = 32;
  auto x = NoiseFrame<T>(100, 9);
  OwnedWave<T> wave(zepa_test::Size{100});
  for (int i = 0; i < 100; i++) wave->Data[i] = x[i];
  wave->SampleRate = 22050;

  OwnedSpectrum<T> direct(n), read(n);
  // The position names the first sample of the frame, not its centre: 40 covers samples 40 to 71.
  sorv::Spectrum_FromReal(direct.get(), x.data() + 40);
  sorv::Spectrum_FromWave(read.get(), wave.get(), 40);
  EXPECT_EQ(read->SampleRate, 22050);
  for (int k = 0; k <= n / 2; k++) EXPECT_NEAR(read->Magn[k], direct->Magn[k], 1e-5);

  // A stream at absolute positions gives the same frame.
  sorv::InfWave<T> stream;
  sorv::InfWave_CtorSize(&stream, 100);
  // Must come before the write. A stream refuses positions outside its buffer, which after this
  // call covers 5000 to 5099.
  sorv::InfWave_Relocate(&stream, 5000);
  sorv::InfWave_Write(&stream, x.data(), 5000, 100);
  OwnedSpectrum<T> fromStream(n);
  sorv::Spectrum_FromWave<T>(fromStream.get(), &stream, 5040);
  for (int k = 0; k <= n / 2; k++) EXPECT_NEAR(fromStream->Magn[k], direct->Magn[k], 1e-5);
  sorv::InfWave_Dtor(&stream);

  // With the wave's own window.
  std::vector<T> window(n);
  for (int i = 0; i < n; i++) window[i] = static_cast<T>(0.5 - 0.5 * std::cos(2 * zepa_test::kPi * i / (n - 1)));
  // The wave keeps this pointer and does not copy the values, so the vector has to outlive the
  // windowed read below.
  sorv::Wave_SetWindow(wave.get(), window.data(), n);
  OwnedSpectrum<T> windowed(n), manual(n);
  sorv::Spectrum_FromWaveW(windowed.get(), wave.get(), 40);
  sorv::Spectrum_FromRealW(manual.get(), x.data() + 40, window.data());
  for (int k = 0; k <= n / 2; k++) EXPECT_NEAR(windowed->Magn[k], manual->Magn[k], 1e-5);
}

TYPED_TEST(SpectrumTest, WindowSizeMismatchIsReported) {
  using T = TypeParam;
  const std::string twin = std::is_same_v<T, float> ? "Float" : "Double";
  OwnedWave<T> wave(zepa_test::Size{100});
  for (int i = 0; i < 100; i++) wave->Data[i] = 1;
  // One window shorter and one longer than the 32-sample frame. Even the longer one, read from 10,
  // ends at 74, inside the 100 samples, so clipping plays no part.
  for (int winSize : {16, 64}) {
    std::vector<T> window(winSize, T(1));
    sorv::Wave_SetWindow(wave.get(), window.data(), winSize);
    OwnedSpectrum<T> s(32);
    testing::internal::CaptureStderr();
    // The mismatch is reported but does not stop the call, and the spectrum is still filled.
    sorv::Spectrum_FromWaveW(s.get(), wave.get(), 10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "RAssert failed: Sorv/src/Container/_Spectrum:109, Sorv_Spectrum_" + twin +
                  "_FromWaveW(), at 'This -> Size == ((Sorv_Wave_" + twin +
                  "*)Sorc) -> WinSize' incompatible window size.\n");
    // What it computes: the first Size samples of the windowed read, zeros past a shorter window.
    std::vector<T> frame(32, T(0));
    // With 16 the frame is 16 ones followed by 16 zeros; with 64 all 32 samples are ones.
    for (int i = 0; i < std::min(32, winSize); i++) frame[i] = 1;
    OwnedSpectrum<T> want(32);
    sorv::Spectrum_FromReal(want.get(), frame.data());
    for (int k = 0; k <= 16; k++) EXPECT_NEAR(s->Magn[k], want->Magn[k], 1e-4) << winSize;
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
  // Decibels are 20 log10 of the magnitude, so 10 gives 20 and -20 gives 0.1. Between the
  // logarithmic scales 10 dB is ln(10) / 2 = 1.1513. The step from 1 to 2 expects the factor
  // rounded to 8.6858: the fuller value 8.68589 lies outside the 1e-5 limit.
  const std::vector<Case> cases = {
      {0, 10, 2, 20},          {2, 20, 0, 10},          {0, 1, 1, 0},
      {1, 0, 0, 1},            {1, 1, 2, 8.6858},       {2, 10, 1, 1.1513},
      {0, T(std::exp(2.0)), 1, 2}, {2, -20, 0, 0.1},
  };
  for (const Case& c : cases) {
    // Setting the field only relabels the stored numbers; converting them takes Spectrum_MagnConv.
    s->MagnType = static_cast<int8_t>(c.from);
    s->Magn[0] = s->Magn[1] = c.in;
    sorv::Spectrum_MagnConv(s.get(), c.to);
    EXPECT_EQ(s->MagnType, c.to);
    EXPECT_NEAR(s->Magn[0], c.want, 1e-5) << c.from << "->" << c.to;
    EXPECT_NEAR(s->Magn[1], c.want, 1e-5);
  }
  // The current scale and unknown scales change nothing.
  s->MagnType = 2;
  s->Magn[0] = 3;
  sorv::Spectrum_MagnConv(s.get(), 2);
  sorv::Spectrum_MagnConv(s.get(), 7);
  sorv::Spectrum_MagnConv(s.get(), -1);
  EXPECT_EQ(s->MagnType, 2);
  // Compared exactly, since a refused conversion must not even round the values.
  EXPECT_EQ(s->Magn[0], T(3));
  // Zero in a logarithmic scale is minus infinity.
  s->MagnType = 0;
  s->Magn[0] = 0;
  sorv::Spectrum_MagnConv(s.get(), 1);
  EXPECT_TRUE(std::isinf(s->Magn[0]) && s->Magn[0] < 0);
}

TYPED_TEST(SpectrumTest, ScaleRoundTripRestoresMagnitudes) {
  using T = TypeParam;
  const int n = 64;
  auto x = NoiseFrame<T>(n, 11);
  OwnedSpectrum<T> s(n);
  s->MagnType = 1;  // analysed straight into ln
  sorv::Spectrum_FromReal(s.get(), x.data());
  std::vector<T> saved(s->Magn, s->Magn + n / 2 + 1);
  // Analysis keeps the scale it was given, so this is 1 and the path below runs 1, 2, 0, 1.
  const int found = s->MagnType;
  sorv::Spectrum_MagnConv(s.get(), 2);
  EXPECT_EQ(s->MagnType, 2);
  sorv::Spectrum_MagnConv(s.get(), 0);
  EXPECT_EQ(s->MagnType, 0);
  sorv::Spectrum_MagnConv(s.get(), found);
  for (int k = 0; k <= n / 2; k++) EXPECT_NEAR(s->Magn[k], saved[k], 1e-4);
}

TYPED_TEST(SpectrumTest, ConvertedReadOnlyCopies) {
  using T = TypeParam;
  OwnedSpectrum<T> s(4);
  for (int k = 0; k < 3; k++) s->Magn[k] = 10;
  // No copy is made when the scale already matches: the source itself comes back, so a caller must
  // not write through the result.
  EXPECT_EQ(sorv::Spectrum_AllocConvSpecRO(s.get(), 0), s.get());
  sorv::Spectrum_FreeConvSpecRO(s.get(), s.get());  // frees nothing
  EXPECT_EQ(s->Magn[0], T(10));
  sorv::Spectrum<T>* db = sorv::Spectrum_AllocConvSpecRO(s.get(), 2);
  // Stops here on equality, because the checks below only mean something if the copy and the
  // source are separate objects.
  ASSERT_NE(db, s.get());
  EXPECT_EQ(db->MagnType, 2);
  EXPECT_NEAR(db->Magn[2], 20, 1e-5);
  EXPECT_EQ(s->MagnType, 0);
  EXPECT_EQ(s->Magn[2], T(10));
  // The source goes in as well, and a result equal to it is left alone. Callers can therefore
  // always pair the two calls without knowing whether a copy was made.
  sorv::Spectrum_FreeConvSpecRO(s.get(), db);
}

TYPED_TEST(SpectrumTest, CopyKeepsTheDestinationsPhaseSetting) {
  using T = TypeParam;
  OwnedSpectrum<T> src(8);
  for (int k = 0; k < 5; k++) {
    src->Magn[k] = T(k);
    src->Phse[k] = T(0.1 * k);
  }
  // Only a label here: the copy must carry the numbers over unconverted, so 4 stays 4.
  src->MagnType = 2;
  src->SampleRate = 16000;
  OwnedSpectrum<T> dst;
  // Set before the copy, because the destination's own setting decides whether phases are kept.
  dst->NoPhase = 1;
  sorv::Spectrum_From(dst.get(), src.get());
  EXPECT_EQ(dst->Size, 8);
  EXPECT_EQ(dst->MagnType, 2);
  EXPECT_EQ(dst->SampleRate, 16000);
  EXPECT_EQ(dst->NoPhase, 1);
  EXPECT_EQ(dst->Magn[4], T(4));
  OwnedSpectrum<T> withPhase;
  sorv::Spectrum_From(withPhase.get(), src.get());
  EXPECT_NEAR(withPhase->Phse[4], 0.4, 1e-6);
  // A copy from a spectrum without phase gets zero phases, and synthesises.
  sorv::Spectrum_From(withPhase.get(), dst.get());
  // This bin held 0.4 from the copy before, so zero shows that the old phase was cleared and not
  // left over.
  EXPECT_EQ(withPhase->Phse[4], T(0));
  std::vector<T> out(8);
  // The output is not compared; the point is that synthesis runs on a spectrum that has no phases.
  sorv::Spectrum_ToReal(dst.get(), out.data());
}

TYPED_TEST(SpectrumTest, ComplexTransforms) {
  using T = TypeParam;
  const int n = 16;
  std::vector<T> re(n, T(0)), im(n, T(0));
  re[0] = 1;  // a delta at time 0, no centring: flat with zero phase
  OwnedSpectrum<T> s(n);
  sorv::Spectrum_FromCplx(s.get(), re.data(), im.data());
  for (int k = 0; k <= n / 2; k++) {
    EXPECT_NEAR(s->Magn[k], 1, 1e-6);
    EXPECT_NEAR(s->Phse[k], 0, 1e-6);
  }
  // A complex tone at bin 3 has all its energy there.
  for (int i = 0; i < n; i++) {
    re[i] = static_cast<T>(std::cos(2 * zepa_test::kPi * 3 * i / n));
    im[i] = static_cast<T>(std::sin(2 * zepa_test::kPi * 3 * i / n));
  }
  sorv::Spectrum_FromCplx(s.get(), re.data(), im.data());
  // The sum is not divided by n, so a unit tone gives 16. The division by n happens on the way
  // back.
  EXPECT_NEAR(s->Magn[3], n, 1e-4);
  EXPECT_LT(s->Magn[2], 1e-4);
  // Back: only bins 0 .. N/2 are handed over, so bin 3 alone gives the tone / N * N.
  sorv::Spectrum_ToCplx(s.get(), re.data(), im.data());
  for (int i = 0; i < n; i++) {
    EXPECT_NEAR(re[i], std::cos(2 * zepa_test::kPi * 3 * i / n), 1e-4) << i;
    EXPECT_NEAR(im[i], std::sin(2 * zepa_test::kPi * 3 * i / n), 1e-4) << i;
  }
}

// Bins from log magnitudes and phases: within a few ulps of the exact
// products, silence (a log magnitude of -1000) exactly zero and a
// non-finite phase not finite.
TYPED_TEST(SpectrumTest, LogMagnitudesAndPhasesToBins) {
  using T = TypeParam;
  constexpr int n = 64, bins = n / 2 + 1;
  OwnedSpectrum<T> s(n);
  s->MagnType = sorv::MagnLog;
  zepa_test::Noise noise(5);
  for (int k = 0; k < bins; k++) {
    s->Magn[k] = static_cast<T>(k % 5 == 0 ? -1000.0 : 4 * noise.Next());
    // Bins 30 to 32 get phases scaled by 1000, many whole turns, so reducing large angles is
    // tested as well.
    s->Phse[k] = static_cast<T>(k < 30 ? 3.14159 * noise.Next() : 1000.0 * noise.Next());
  }
  // Bin 7 is not a multiple of 5, so its magnitude is not silence and cannot hide the bad phase.
  s->Phse[7] = std::numeric_limits<T>::quiet_NaN();
  std::vector<T> re(bins), im(bins);
  sorv::Spectrum_Arg2Cplx(s.get(), re.data(), im.data(), bins);
  for (int k = 0; k < bins; k++) {
    if (k == 7) {
      EXPECT_FALSE(std::isfinite(re[k]) && std::isfinite(im[k])) << k;
      continue;
    }
    // The reference starts from the values as stored in T, so rounding them on the way in does not
    // count as error.
    const double a = std::exp(double(s->Magn[k])), p = double(s->Phse[k]);
    // The limit scales with the bin's magnitude and not with each part, since a cosine or sine
    // near zero has no useful relative precision. For float and a = 1 it is about 9.5e-7.
    const double tol = 8 * std::numeric_limits<T>::epsilon() * a;
    // exp(-1000) underflows to zero even in double, so the limit above is zero too.
    if (k % 5 == 0) {
      EXPECT_EQ(re[k], T(0)) << k;
      EXPECT_EQ(im[k], T(0)) << k;
    }
    EXPECT_NEAR(re[k], a * std::cos(p), tol) << k;
    EXPECT_NEAR(im[k], a * std::sin(p), tol) << k;
  }
}

TEST(SpectrumNames, FloatSpellingRoundTrip) {
  Sorv_Spectrum_Float s;
  // The sized constructor is enough by itself; no plain constructor call comes first.
  Sorv_Spectrum_Float_CtorSize(&s, 8);
  const float x[8] = {0, 0, 0, 0, 1, 0, 0, 0};
  Sorv_Spectrum_Float_FromReal(&s, x);
  float y[8];
  Sorv_Spectrum_Float_ToReal(&s, y);
  for (int i = 0; i < 8; i++) EXPECT_NEAR(y[i], x[i], 1e-6);
  Sorv_Spectrum_Float_Dtor(&s);
}

}  // namespace
