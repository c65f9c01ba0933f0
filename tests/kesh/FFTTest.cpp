/*
 * Checks the float and double FFT routines against known spectra, a direct DFT, round trips and
 * the contents of the sine and cosine tables. FFT<T> maps an element type to its set of routines,
 * so each typed test is written once and runs for both. Sizes are given as a power, with N = 1 <<
 * power; the forward transforms are unscaled and the inverses divide by N. The exported tables are
 * global state that outlives a test, so a test that reads them first calls Init or, for the cosine
 * table alone, CosOnly.
 */
#include "kesh/FFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "Signals.h"

namespace {

// The routines of one twin, so every test runs on Float and Double alike.
template <class T> struct FFT;
// Specialises FFT<T> for one element type. The routines are bound once as references, but Sin and
// Cos are functions that read the table pointer anew on each call, because Init and Exit change it
// at run time.
#define FFT_TWIN(Name, T)                                              \
  template <> struct FFT<T> {                                          \
    static constexpr auto& RFFT = Kesh_RFFT_Gnrc_##Name;               \
    static constexpr auto& CFFT = Kesh_CFFT_Gnrc_##Name;               \
    static constexpr auto& IRFFT = Kesh_IRFFT_Gnrc_##Name;             \
    static constexpr auto& ICFFT = Kesh_ICFFT_Gnrc_##Name;             \
    static constexpr auto& Reflect = Kesh_FFTReflect_Gnrc_##Name;      \
    static constexpr auto& RBitRev = Kesh_RBitRev_Gnrc_##Name;         \
    static constexpr auto& CBitRev = Kesh_CBitRev_Gnrc_##Name;         \
    static constexpr auto& Radix2 = Kesh_Radix2_Gnrc_##Name;           \
    static constexpr auto& Init = __Kesh_Init_SinCosTable_##Name;      \
    static constexpr auto& Exit = __Kesh_Exit_SinCosTable_##Name;      \
    static const T* Sin() { return __Kesh_SinTable_##Name; }           \
    static const T* Cos() { return __Kesh_CosTable_##Name; }           \
    static constexpr auto& CosOnly = __Kesh_CosTableOnFirstUse_##Name; \
  };
FFT_TWIN(Float, float)
FFT_TWIN(Double, double)
#undef FFT_TWIN

using Complex = std::complex<long double>;
constexpr long double kTwoPi = 6.283185307179586476925286766559L;

// The transform straight from its definition, in extended precision.
std::vector<Complex> DirectDFT(const std::vector<Complex>& x, int sign) {
  const size_t n = x.size();
  std::vector<Complex> w(n), out(n);
  // w[i] is exp(sign * 2 * pi * i / n), so sign -1 gives the forward transform and +1 the inverse
  // without its 1/n factor.
  for (size_t i = 0; i < n; i++) {
    const long double a = sign * kTwoPi * static_cast<long double>(i) / static_cast<long double>(n);
    w[i] = Complex(std::cos(a), std::sin(a));
  }
  for (size_t k = 0; k < n; k++) {
    Complex s = 0;
    // The factor depends on k * j only modulo n, so one period of w is enough: with n = 8, k = 3
    // and j = 5 use w[15 % 8] = w[7]. The two loops take n * n steps, about a million at 1024
    // points.
    for (size_t j = 0; j < n; j++) s += x[j] * w[(k * j) % n];
    out[k] = s;
  }
  return out;
}

template <class T> std::vector<T> Random(int n, uint64_t seed) {
  zepa_test::Noise noise(seed);
  std::vector<T> v(n);
  for (auto& x : v) x = static_cast<T>(noise.Next());
  return v;
}

// Rounding allowance of an N-point transform: a few ulps per pass, relative to
// the largest output.
template <class T> long double Tolerance(int power, long double scale) {
  // For float, epsilon is about 1.2e-7, so 1024 points with a scale of 100 allow about 4 * 1.2e-7
  // * 11 * 100, or 5e-4. The + 1 keeps the allowance above zero for power 0.
  return 4.0L * std::numeric_limits<T>::epsilon() * (power + 1) * scale;
}

template <class T> class FFTTest : public ::testing::Test {};
using Twins = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FFTTest, Twins);

TYPED_TEST(FFTTest, ImpulsesGiveKnownSpectra) {
  using T = TypeParam;
  struct Case {
    std::vector<T> x, re, im;
  };
  // An impulse at sample j puts exp(-2 * pi * i * j * k / N) in bin k. For j = 1 and N = 4 the
  // bins are 1, -i, -1 and i, which split into the real parts {1, 0, -1, 0} and the imaginary
  // parts {0, -1, 0, 1}.
  const std::vector<Case> cases = {
      {{1, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}},
      {{0, 1, 0, 0}, {1, 0, -1, 0}, {0, -1, 0, 1}},
      {{0, 0, 1, 0}, {1, -1, 1, -1}, {0, 0, 0, 0}},
      {{0, 0, 0, 1, 0, 0, 0, 0}, {1, -0.7071067811865476, 0, 0.7071067811865476, -1, 0.7071067811865476, 0, -0.7071067811865476},
       {0, -0.7071067811865476, 1, -0.7071067811865476, 0, 0.7071067811865476, -1, 0.7071067811865476}},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.x.size());
    // This covers only the 4 and 8 point cases listed above; a case of another size needs its own
    // power here.
    const int power = n == 4 ? 2 : 3;
    // The outputs start at 99, so a bin that RFFT left unwritten would fail. RFFT has to fill all
    // N bins, not just the lower half.
    std::vector<T> re(n, 99), im(n, 99), zero(n, 0), cre(n), cim(n);
    FFT<T>::RFFT(re.data(), im.data(), c.x.data(), power);
    FFT<T>::CFFT(cre.data(), cim.data(), c.x.data(), zero.data(), power);
    for (int k = 0; k < n; k++) {
      EXPECT_NEAR(re[k], c.re[k], 1e-6) << "RFFT bin " << k;
      EXPECT_NEAR(im[k], c.im[k], 1e-6) << "RFFT bin " << k;
      EXPECT_NEAR(cre[k], c.re[k], 1e-6) << "CFFT bin " << k;
      EXPECT_NEAR(cim[k], c.im[k], 1e-6) << "CFFT bin " << k;
    }
  }
}

TYPED_TEST(FFTTest, OnePointTransformsCopy) {
  using T = TypeParam;
  // im starts at 5 to show that RFFT stores the zero imaginary part instead of leaving it alone.
  T x = 3, re = 0, im = 5;
  FFT<T>::RFFT(&re, &im, &x, 0);
  EXPECT_EQ(re, 3);
  EXPECT_EQ(im, 0);
  T xr = 2, xi = -7, yr = 0, yi = 0;
  FFT<T>::CFFT(&yr, &yi, &xr, &xi, 0);
  EXPECT_EQ(yr, 2);
  EXPECT_EQ(yi, -7);
  FFT<T>::ICFFT(&yr, &yi, &xr, &xi, 0);
  EXPECT_EQ(yr, 2);
  EXPECT_EQ(yi, -7);
  T y = 0;
  // The real inverse takes just the real part here: xi is -7 and has no effect on the result.
  FFT<T>::IRFFT(&y, &xr, &xi, 0);
  EXPECT_EQ(y, 2);
}

// Every transform against the direct DFT on random input, 1 to 1024 points.
TYPED_TEST(FFTTest, MatchesDirectDFT) {
  using T = TypeParam;
  for (int power = 0; power <= 10; power++) {
    SCOPED_TRACE(power);
    const int n = 1 << power;
    const std::vector<T> xr = Random<T>(n, 100 + power), xi = Random<T>(n, 200 + power);

    std::vector<Complex> real(n), cplx(n);
    for (int i = 0; i < n; i++) {
      real[i] = Complex(xr[i], 0);
      cplx[i] = Complex(xr[i], xi[i]);
    }
    const std::vector<Complex> wantReal = DirectDFT(real, -1), wantCplx = DirectDFT(cplx, -1);
    // DirectDFT leaves out the 1/N of the inverse, so the ICFFT checks below divide both the
    // expected value and the tolerance by n.
    const std::vector<Complex> wantInv = DirectDFT(cplx, +1);
    long double scale = 1;
    // One scale serves every check in this test. The inverse sums are the same bins in mirrored
    // order, and each bin of the real spectrum is (X[k] + conj(X[n - k])) / 2, which cannot exceed
    // the largest complex bin.
    for (int k = 0; k < n; k++) scale = std::max(scale, std::abs(wantCplx[k]));
    const long double tol = Tolerance<T>(power, scale);

    std::vector<T> re(n), im(n), yr(n), yi(n);
    FFT<T>::RFFT(re.data(), im.data(), xr.data(), power);
    FFT<T>::CFFT(yr.data(), yi.data(), xr.data(), xi.data(), power);
    for (int k = 0; k < n; k++) {
      EXPECT_NEAR(re[k], wantReal[k].real(), tol) << k;
      EXPECT_NEAR(im[k], wantReal[k].imag(), tol) << k;
      EXPECT_NEAR(yr[k], wantCplx[k].real(), tol) << k;
      EXPECT_NEAR(yi[k], wantCplx[k].imag(), tol) << k;
    }

    FFT<T>::ICFFT(yr.data(), yi.data(), xr.data(), xi.data(), power);
    for (int k = 0; k < n; k++) {
      EXPECT_NEAR(yr[k], wantInv[k].real() / n, tol / n) << k;
      EXPECT_NEAR(yi[k], wantInv[k].imag() / n, tol / n) << k;
    }

    // A conjugate-symmetric spectrum (that of the real input) back to the signal.
    std::vector<T> sre(n), sim(n), y(n, 99);
    // The spectrum comes from the reference rather than from RFFT, so an error in RFFT cannot
    // cancel a matching one in IRFFT.
    for (int k = 0; k < n; k++) {
      sre[k] = static_cast<T>(wantReal[k].real());
      sim[k] = static_cast<T>(wantReal[k].imag());
    }
    FFT<T>::IRFFT(y.data(), sre.data(), sim.data(), power);
    for (int i = 0; i < n; i++) EXPECT_NEAR(y[i], xr[i], tol / n) << i;
  }
}

// Forward then inverse returns the input for every size up to 2^17 (2^17
// is beyond the twiddle table and takes the computed-twiddle path).
TYPED_TEST(FFTTest, RoundTripsEverySize) {
  using T = TypeParam;
  for (int power = 0; power <= 17; power++) {
    SCOPED_TRACE(power);
    const int n = 1 << power;
    const std::vector<T> xr = Random<T>(n, 300 + power), xi = Random<T>(n, 400 + power);
    // The inverse divides by N, so the error is measured against the size of the samples and not
    // of the spectrum; a constant scale of 2 serves for all sizes.
    const long double tol = Tolerance<T>(power, 2);

    std::vector<T> re(n), im(n), y(n);
    FFT<T>::RFFT(re.data(), im.data(), xr.data(), power);
    FFT<T>::IRFFT(y.data(), re.data(), im.data(), power);
    long double worst = 0;
    for (int i = 0; i < n; i++) worst = std::max(worst, std::fabs(static_cast<long double>(y[i]) - xr[i]));
    EXPECT_LE(worst, tol) << "real";

    FFT<T>::CFFT(re.data(), im.data(), xr.data(), xi.data(), power);
    // The inverse runs in place, overwriting the spectrum with the recovered signal that the loop
    // below compares.
    FFT<T>::ICFFT(re.data(), im.data(), re.data(), im.data(), power);
    worst = 0;
    for (int i = 0; i < n; i++) {
      worst = std::max(worst, std::fabs(static_cast<long double>(re[i]) - xr[i]));
      worst = std::max(worst, std::fabs(static_cast<long double>(im[i]) - xi[i]));
    }
    EXPECT_LE(worst, tol) << "complex";
  }
}

TYPED_TEST(FFTTest, InPlaceCallsGiveTheSameResult) {
  using T = TypeParam;
  for (int power : {1, 2, 3, 9, 13}) {
    SCOPED_TRACE(power);
    const int n = 1 << power;
    const std::vector<T> x = Random<T>(n, 7), xi = Random<T>(n, 8);
    std::vector<T> re(n), im(n);
    FFT<T>::RFFT(re.data(), im.data(), x.data(), power);

    std::vector<T> buf = x, bim(n);
    FFT<T>::RFFT(buf.data(), bim.data(), buf.data(), power);
    // Equality is exact: a call in place must produce the very same values as one with separate
    // buffers, not merely values within rounding.
    EXPECT_EQ(buf, re);
    EXPECT_EQ(bim, im);

    // IRFFT into the real array, imaginary parts untouched.
    const std::vector<T> imBefore = bim;
    FFT<T>::IRFFT(buf.data(), buf.data(), bim.data(), power);
    EXPECT_EQ(bim, imBefore);
    // A tolerance is needed here because the samples have been through a forward and an inverse
    // transform, both of which round.
    for (int i = 0; i < n; i++) EXPECT_NEAR(buf[i], x[i], Tolerance<T>(power, 2));

    std::vector<T> cre(n), cim(n);
    FFT<T>::CFFT(cre.data(), cim.data(), x.data(), xi.data(), power);
    std::vector<T> pre = x, pim = xi;
    FFT<T>::CFFT(pre.data(), pim.data(), pre.data(), pim.data(), power);
    EXPECT_EQ(pre, cre);
    EXPECT_EQ(pim, cim);

    // The inverse leaves its input alone when the output is elsewhere.
    const std::vector<T> specRe = cre, specIm = cim;
    std::vector<T> yre(n), yim(n);
    FFT<T>::ICFFT(yre.data(), yim.data(), cre.data(), cim.data(), power);
    EXPECT_EQ(cre, specRe);
    EXPECT_EQ(cim, specIm);
  }
}

TYPED_TEST(FFTTest, RealInverseReadsOnlyTheLowerHalf) {
  using T = TypeParam;
  const int power = 10, n = 1 << power;
  const std::vector<T> x = Random<T>(n, 9);
  std::vector<T> re(n), im(n), y(n), yGarbage(n);
  FFT<T>::RFFT(re.data(), im.data(), x.data(), power);
  FFT<T>::IRFFT(y.data(), re.data(), im.data(), power);
  // Bins above N/2 (and the imaginary parts of bins 0 and N/2) do not matter.
  for (int k = n / 2 + 1; k < n; k++) re[k] = im[k] = T(1e6);
  im[0] = im[n / 2] = T(5);
  FFT<T>::IRFFT(yGarbage.data(), re.data(), im.data(), power);
  EXPECT_EQ(y, yGarbage);
}

TYPED_TEST(FFTTest, LargeSpectrumOfATone) {
  using T = TypeParam;
  // A cosine on bin 100 of 4096 points: everything in bins 100 and N - 100.
  const int power = 12, n = 1 << power, bin = 100;
  std::vector<T> x(n), re(n), im(n);
  for (int i = 0; i < n; i++) x[i] = static_cast<T>(std::cos(kTwoPi * bin * i / n));
  FFT<T>::RFFT(re.data(), im.data(), x.data(), power);
  for (int k = 0; k < n; k++) {
    // A cosine is half the sum of two opposite rotations, so bins 100 and 3996 each receive N / 2
    // = 2048.
    const T want = (k == bin || k == n - bin) ? T(n / 2) : T(0);
    // The allowance is 4096 * 1e-5, about 0.04, for both element types; the float samples are
    // themselves already rounded.
    EXPECT_NEAR(re[k], want, n * 1e-5) << k;
    EXPECT_NEAR(im[k], 0, n * 1e-5) << k;
  }
}

TYPED_TEST(FFTTest, ReflectMirrorsTheUpperHalfOnly) {
  using T = TypeParam;
  const int power = 3;
  // For N = 8 the given half is bins 0 to 4, and the -1 entries must be replaced. Bin 5 mirrors
  // bin 3 with the imaginary sign flipped, giving 13 and -3.
  std::vector<T> re = {10, 11, 12, 13, 14, -1, -1, -1};
  std::vector<T> im = {0, 1, 2, 3, 0, -1, -1, -1};
  FFT<T>::Reflect(re.data(), im.data(), power);
  EXPECT_EQ(re, (std::vector<T>{10, 11, 12, 13, 14, 13, 12, 11}));
  EXPECT_EQ(im, (std::vector<T>{0, 1, 2, 3, 0, -3, -2, -1}));
  // Sizes 1 and 2 have no bins to mirror.
  std::vector<T> two = {1, 2}, twoIm = {3, 4};
  FFT<T>::Reflect(two.data(), twoIm.data(), 1);
  EXPECT_EQ(two, (std::vector<T>{1, 2}));
  EXPECT_EQ(twoIm, (std::vector<T>{3, 4}));
}

TYPED_TEST(FFTTest, BitReversalAndButterflies) {
  using T = TypeParam;
  const std::vector<T> src = {0, 1, 2, 3, 4, 5, 6, 7};
  std::vector<T> dst(8);
  // With three bits, slot 1 (001) takes element 4 (100) and slot 3 (011) takes element 6 (110).
  // Slots 0, 2, 5 and 7 read the same backwards and keep their element.
  FFT<T>::RBitRev(dst.data(), src.data(), 3);
  EXPECT_EQ(dst, (std::vector<T>{0, 4, 2, 6, 1, 5, 3, 7}));
  std::vector<T> same = src;
  // In place the elements have to be exchanged in pairs: storing element 4 in slot 1 first would
  // lose the 1 that slot 4 still needs.
  FFT<T>::RBitRev(same.data(), same.data(), 3);
  EXPECT_EQ(same, dst);

  // CBitRev then Radix2 is the forward complex transform.
  const int power = 6, n = 64;
  const std::vector<T> xr = Random<T>(n, 1), xi = Random<T>(n, 2);
  std::vector<T> br(n), bi(n), want(n), wantIm(n);
  FFT<T>::CBitRev(br.data(), bi.data(), xr.data(), xi.data(), power);
  for (int i = 0; i < n; i++) {
    int r = 0;
    // Bit b of i moves to bit power - 1 - b, so with six bits i = 1 gives r = 32.
    for (int b = 0; b < power; b++) r |= ((i >> b) & 1) << (power - 1 - b);
    EXPECT_EQ(br[i], xr[r]);
    EXPECT_EQ(bi[i], xi[r]);
  }
  // Radix2 works in place and expects its input in bit-reversed order, so CBitRev has to run
  // first; the result comes out in natural order.
  FFT<T>::Radix2(br.data(), bi.data(), power);
  FFT<T>::CFFT(want.data(), wantIm.data(), xr.data(), xi.data(), power);
  EXPECT_EQ(br, want);
  EXPECT_EQ(bi, wantIm);
}

TYPED_TEST(FFTTest, SineAndCosineTables) {
  using T = TypeParam;
  FFT<T>::Init();
  const T* s = FFT<T>::Sin();
  const T* c = FFT<T>::Cos();
  ASSERT_NE(s, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(s) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 16, 0u);
  const T eps = std::numeric_limits<T>::epsilon();
  // One period is 65536 steps, so index 16384 is a quarter turn and 32768 a half. The cosine at
  // the quarter need only be near zero, while the peaks must be exact.
  EXPECT_NEAR(c[16384], 0, eps);
  EXPECT_EQ(c[32768], -1);
  EXPECT_EQ(c[0], 1);
  EXPECT_EQ(s[16384], 1);
  // Entry 65536 closes the period and is part of the table, so a reader may index up to and
  // including it.
  EXPECT_EQ(s[65536], s[0]);
  EXPECT_EQ(c[65536], c[0]);
  for (int i = 0; i <= 65536; i += 7) {
    const long double a = static_cast<long double>(i) / 65536 * kTwoPi;
    ASSERT_NEAR(s[i], std::sin(a), eps) << i;
    ASSERT_NEAR(c[i], std::cos(a), eps) << i;
  }
}

// The cosine table built alone on first use is the sine table shifted by a
// quarter period, entry for entry, and building the sine table keeps it.
// Every entry of the first quarter is the sine evaluated in double (the
// cosine of the complement above pi / 4) and rounded to float.
TEST(FFTTables, FloatQuarterIsTheRoundedDoubleSine) {
  __Kesh_Init_SinCosTable_Float();
  const float* s = __Kesh_SinTable_Float;
  ASSERT_NE(s, nullptr);
  // The comparison below is exact, so the rounding of the step matters: it is formed in long
  // double and rounded to double once.
  const double step = static_cast<double>((1.0L / 65536) * kTwoPi);
  for (int i = 0; i <= 16384; i++) {
    // The switch comes at i = 8192, which is pi / 4. Above it the sine of i steps equals the
    // cosine of 16384 - i steps, so i = 16384 evaluates cos(0) and gives exactly 1.
    const double want = 8 * i <= 65536 ? std::sin(double(i) * step) : std::cos(double(16384 - i) * step);
    ASSERT_EQ(s[i], static_cast<float>(want)) << i;
  }
}

TYPED_TEST(FFTTest, CosineTableAloneMatchesTheSineTable) {
  using T = TypeParam;
  // Dropping both tables first makes CosOnly build the cosine table itself; the null sine pointer
  // below shows that it built nothing else.
  FFT<T>::Exit();
  const T* alone = FFT<T>::CosOnly();
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(FFT<T>::Sin(), nullptr);
  FFT<T>::Init();
  // Init must adopt the cosine table that already exists: a caller may still hold its pointer, as
  // this test does while reading alone in the loop below.
  ASSERT_EQ(FFT<T>::Cos(), alone);
  const T* s = FFT<T>::Sin();
  ASSERT_NE(s, nullptr);
  for (int i = 0; i <= 65536; i++) {
    // A cosine is the sine a quarter period later: i = 0 reads s[16384], which is 1, and i = 49152
    // wraps round to s[0].
    const T want = s[(i + 16384) % 65536];
    ASSERT_EQ(alone[i], want) << i;
    // 0.0 and -0.0 compare equal, so the sign of the zero entries needs a check of its own.
    ASSERT_EQ(std::signbit(alone[i]), std::signbit(want)) << i;
  }
}

TYPED_TEST(FFTTest, TablesCanBeRebuilt) {
  using T = TypeParam;
  FFT<T>::Init();  // already built: kept
  const T* before = FFT<T>::Sin();
  FFT<T>::Init();
  EXPECT_EQ(FFT<T>::Sin(), before);
  // Exit resets both exported pointers to null even after two Init calls, so Init calls are not
  // counted.
  FFT<T>::Exit();
  EXPECT_EQ(FFT<T>::Sin(), nullptr);
  EXPECT_EQ(FFT<T>::Cos(), nullptr);
  // The transforms do not depend on the exported tables.
  T x[4] = {0, 1, 0, 0}, re[4], im[4];
  FFT<T>::RFFT(re, im, x, 2);
  EXPECT_NEAR(im[1], -1, 1e-6);
  FFT<T>::Init();
  ASSERT_NE(FFT<T>::Sin(), nullptr);
  EXPECT_EQ(FFT<T>::Cos()[32768], -1);
}

// Tables are built on first use: threads that all start at once, with
// transforms of different sizes, see one sine table and get the same spectra
// as a later single-threaded run.
TYPED_TEST(FFTTest, TablesBuiltOnFirstUseFromManyThreads) {
  using T = TypeParam;
  // The tables are dropped before any thread starts, so all threads begin without them.
  FFT<T>::Exit();
  constexpr int kThreads = 8;
  // The largest transform, for t = 7, has power 15 and needs exactly these 32768 samples. The
  // threads share x and only read it.
  const std::vector<T> x = Random<T>(1 << 15, 11);
  std::vector<std::vector<T>> re(kThreads), im(kThreads);
  std::vector<const T*> sines(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    // t is captured by value because the loop changes it while earlier threads run. Each thread
    // writes just its own slot of re, im and sines, whose outer vectors already have their final
    // size, so no lock is needed.
    threads.emplace_back([&, t] {
      const int power = 8 + t;
      re[t].resize(size_t(1) << power);
      im[t].resize(size_t(1) << power);
      FFT<T>::RFFT(re[t].data(), im[t].data(), x.data(), power);
      FFT<T>::Init();
      sines[t] = FFT<T>::Sin();
    });
  }
  // The results may be read only after every join, which also keeps the captured locals alive for
  // as long as the threads use them.
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; t++) {
    EXPECT_EQ(sines[t], sines[0]);
    const int power = 8 + t;
    std::vector<T> wantRe(size_t(1) << power), wantIm(size_t(1) << power);
    FFT<T>::RFFT(wantRe.data(), wantIm.data(), x.data(), power);
    EXPECT_EQ(re[t], wantRe) << power;
    EXPECT_EQ(im[t], wantIm) << power;
  }
  ASSERT_NE(FFT<T>::Cos(), nullptr);
  EXPECT_EQ(FFT<T>::Cos()[32768], -1);
}

TYPED_TEST(FFTTest, InvalidPowerDoesNothing) {
  using T = TypeParam;
  // The outputs hold 5 and 6 beforehand so that a write would show. The powers lie outside the
  // valid range at both ends; 31 is too large because 1 << 31 does not fit in an int.
  T x[2] = {1, 2}, re[2] = {5, 5}, im[2] = {6, 6};
  FFT<T>::RFFT(re, im, x, -1);
  FFT<T>::CFFT(re, im, x, x, 31);
  FFT<T>::IRFFT(re, x, x, -3);
  EXPECT_EQ(re[0], 5);
  EXPECT_EQ(im[1], 6);
}

}  // namespace
