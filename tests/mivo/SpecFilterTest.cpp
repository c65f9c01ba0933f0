// Brick-wall spectral filters: which bins fall silent, with which value, and
// that nothing is written outside the spectrum.

#include "mivo/SpecFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Runs the spectral filters over spectra with known contents and checks every bin against the
// expected silence or gain. Twin gives the float and double C functions common names, so one typed
// test body covers both. The cut-off table is applied in each magnitude scale, with the spectrum's
// magnitudes redirected to a longer buffer whose tail reveals stray writes. Further tests filter
// with an explicit response curve and through a list whose spectra differ in size, rate and scale.
template <class T>
struct Twin;
// The primary template has no body, so a type without a specialization fails to compile. A wrapper
// used in a typed test must exist in both specializations.
template <>
struct Twin<float> {
  static void Ctor(Sorv_Spectrum_Float* s, int n) { Sorv_Spectrum_Float_CtorSize(s, n); }
  static void Dtor(Sorv_Spectrum_Float* s) { Sorv_Spectrum_Float_Dtor(s); }
  static void LowPass(Sorv_Spectrum_Float* s, float f) { Mivo_SpecLowPass_Float(s, f); }
  static void HighPass(Sorv_Spectrum_Float* s, float f) { Mivo_SpecHighPass_Float(s, f); }
  static void BandPass(Sorv_Spectrum_Float* s, float a, float b) { Mivo_SpecBandPass_Float(s, a, b); }
  static void BandStop(Sorv_Spectrum_Float* s, float a, float b) { Mivo_SpecBandStop_Float(s, a, b); }
  // The response is a bare pointer without a length. The caller has to supply one gain per bin, n
  // / 2 + 1 values.
  static void Filter(Sorv_Spectrum_Float* s, const float* r) { Mivo_SpecFilter_Float(s, r); }
};
template <>
struct Twin<double> {
  static void Ctor(Sorv_Spectrum_Double* s, int n) { Sorv_Spectrum_Double_CtorSize(s, n); }
  static void Dtor(Sorv_Spectrum_Double* s) { Sorv_Spectrum_Double_Dtor(s); }
  static void LowPass(Sorv_Spectrum_Double* s, double f) { Mivo_SpecLowPass_Double(s, f); }
  static void HighPass(Sorv_Spectrum_Double* s, double f) { Mivo_SpecHighPass_Double(s, f); }
  static void BandPass(Sorv_Spectrum_Double* s, double a, double b) { Mivo_SpecBandPass_Double(s, a, b); }
  static void BandStop(Sorv_Spectrum_Double* s, double a, double b) { Mivo_SpecBandStop_Double(s, a, b); }
  static void Filter(Sorv_Spectrum_Double* s, const double* r) { Mivo_SpecFilter_Double(s, r); }
};

enum class Kind { LowPass, HighPass, BandPass, BandStop };

// One filter call and the bins it should silence. A cut-off maps to a bin by truncation: 1000 *
// 2048 / 44100 = 46.4 gives 46. That bin belongs to the upper side, so a low pass silences it and
// a high pass at the same frequency keeps it. An empty range is written as 1, 0, and f2 is not
// used by the low and high pass.
struct Case {
  const char* name;
  Kind kind;
  double f1, f2;
  int firstSilent, lastSilent;    // silenced bins (inclusive); first > last: none
  int firstSilent2, lastSilent2;  // a second silenced range (band pass)
};

// N = 2048 at 44100 Hz: 1000 Hz is bin 46, 2000 Hz bin 92; the top bin is 1024.
const Case kCases[] = {
    {"LowPass1000", Kind::LowPass, 1000, 0, 46, 1024, 1, 0},
    {"LowPass0SilencesAll", Kind::LowPass, 0, 0, 0, 1024, 1, 0},
    {"LowPassAboveNyquistNothing", Kind::LowPass, 30000, 0, 1, 0, 1, 0},
    {"LowPassNegativeAll", Kind::LowPass, -50, 0, 0, 1024, 1, 0},
    {"HighPass1000", Kind::HighPass, 1000, 0, 0, 45, 1, 0},
    {"HighPass0Nothing", Kind::HighPass, 0, 0, 1, 0, 1, 0},
    {"HighPassAboveNyquistAll", Kind::HighPass, 1e9, 0, 0, 1024, 1, 0},
    {"BandPass", Kind::BandPass, 1000, 2000, 0, 45, 92, 1024},
    {"BandStop", Kind::BandStop, 1000, 2000, 46, 91, 1, 0},
    {"BandStopEqualNothing", Kind::BandStop, 1000, 1000, 1, 0, 1, 0},
    {"BandStopReversedNothing", Kind::BandStop, 2000, 1000, 1, 0, 1, 0},
    {"BandStopBeyondNyquist", Kind::BandStop, 1000, 1e7, 46, 1024, 1, 0},
};

template <class T>
class SpecFilterTest : public ::testing::Test {};
using Twins = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SpecFilterTest, Twins);

TYPED_TEST(SpecFilterTest, SilencesExactlyTheBinsOfTheCutOffs) {
  using T = TypeParam;
  using W = Twin<T>;
  for (const Case& c : kCases) {
    // The scales are linear (0), natural logarithm (1) and decibels (2).
    for (int scale : {0, 1, 2}) {
      SCOPED_TRACE(std::string(c.name) + " scale " + std::to_string(scale));
      sorv::Spectrum<T> s;
      W::Ctor(&s, 2048);
      s.MagnType = static_cast<int8_t>(scale);
      // A guard value past the last bin catches writes outside the spectrum.
      std::vector<T> magn(1025 + 4, T(7));
      // The spectrum's own buffer is remembered because Magn is pointed at the vector for the
      // duration of the filter call.
      T* saved = s.Magn;
      s.Magn = magn.data();
      // A marker value in the phases shows that filtering changes magnitudes alone.
      for (int i = 0; i <= 1024; i++) s.Phse[i] = T(0.25);
      switch (c.kind) {
        case Kind::LowPass: W::LowPass(&s, T(c.f1)); break;
        case Kind::HighPass: W::HighPass(&s, T(c.f1)); break;
        case Kind::BandPass: W::BandPass(&s, T(c.f1), T(c.f2)); break;
        case Kind::BandStop: W::BandStop(&s, T(c.f1), T(c.f2)); break;
      }
      // Silence is 0 in the linear scale. A logarithm of 0 has no finite value, so both
      // logarithmic scales use -1000 instead.
      const T silence = scale == 0 ? T(0) : T(-1000);
      int silenced = 0;
      for (int i = 0; i <= 1024; i++) {
        const bool expect = (i >= c.firstSilent && i <= c.lastSilent) || (i >= c.firstSilent2 && i <= c.lastSilent2);
        ASSERT_EQ(magn[i], expect ? silence : T(7)) << "bin " << i;
        silenced += expect;
        ASSERT_EQ(s.Phse[i], T(0.25)) << "phase of bin " << i;
      }
      for (int i = 1025; i < 1029; i++) {
        ASSERT_EQ(magn[i], T(7)) << "written past the last bin";
      }
      if (c.kind == Kind::LowPass && c.f1 == 1000) {
        // Counts the bins independently of the table's loop condition: 46 to 1024 inclusive is
        // 1024 - 46 + 1 = 979.
        EXPECT_EQ(silenced, 979);
      }
      // The original buffer must be back before Dtor, which would otherwise be handed memory that
      // belongs to the vector.
      s.Magn = saved;
      W::Dtor(&s);
    }
  }
}

TYPED_TEST(SpecFilterTest, ResponseOfOnesKeepsMagnitudesInEveryScale) {
  using T = TypeParam;
  using W = Twin<T>;
  const int n = 64;
  std::vector<T> ones(n / 2 + 1, T(1)), half(n / 2 + 1, T(0.5));
  for (int scale : {0, 1, 2}) {
    sorv::Spectrum<T> s;
    W::Ctor(&s, n);
    s.MagnType = static_cast<int8_t>(scale);
    // Fills the 33 bins with distinct values, 1 to 33 in the linear scale and -3 to 0.2 in the
    // logarithmic ones, so that a shifted or swapped bin would show.
    for (int i = 0; i <= n / 2; i++) s.Magn[i] = scale == 0 ? T(1 + i) : T(-3 + 0.1 * i);
    std::vector<T> before(s.Magn, s.Magn + n / 2 + 1);
    W::Filter(&s, ones.data());
    EXPECT_EQ(s.MagnType, scale);
    for (int i = 0; i <= n / 2; i++) {
      // The tolerance grows with the magnitude, about 0.068 for the value 33, which leaves room
      // for rounding when a logarithmic scale is involved.
      EXPECT_NEAR(s.Magn[i], before[i], 2e-3 * (1 + std::fabs(before[i])));
    }
    // Halving the linear gain: -ln 2 in natural log, about -6.02 dB.
    W::Filter(&s, half.data());
    const double shift[] = {0, std::log(0.5), 20 * std::log10(0.5)};
    for (int i = 0; i <= n / 2; i++) {
      // A gain multiplies a linear magnitude but adds to a logarithmic one, so shift[0] is never
      // read. The reference is still the state before the first filter, so the errors of both
      // passes add up and the tolerance is wider.
      const double expect = scale == 0 ? before[i] * 0.5 : before[i] + shift[scale];
      EXPECT_NEAR(s.Magn[i], expect, 5e-3 * (1 + std::fabs(expect)));
    }
    W::Dtor(&s);
  }
}

TEST(SpecFilterList, FiltersEverySpectrumWithItsOwnSizeAndRate) {
  Sorv_List_Spectrum_Float list;
  Sorv_List_Spectrum_Float_Ctor(&list);
  Sorv_Spectrum_Float a, b;
  Sorv_Spectrum_Float_CtorSize(&a, 2048);
  Sorv_Spectrum_Float_CtorSize(&b, 512);
  // Rate and scale are set before the spectrum joins the list, and they differ from those of a, so
  // one shared bin or silence value could not pass for both.
  b.SampleRate = 22050;
  b.MagnType = 1;
  for (int i = 0; i <= 1024; i++) a.Magn[i] = 1;
  for (int i = 0; i <= 256; i++) b.Magn[i] = 1;
  Sorv_List_Spectrum_Float_Add(&list, &a, 0);
  Sorv_List_Spectrum_Float_Add(&list, &b, 1);
  Mivo_LSpecLowPass_Float(&list, 1000);
  // 1000 Hz: bin 46 of 2048 at 44100, bin 23 of 512 at 22050.
  EXPECT_EQ(list.Frames[0].Magn[45], 1);
  EXPECT_EQ(list.Frames[0].Magn[46], 0);
  EXPECT_EQ(list.Frames[1].Magn[22], 1);
  // For this spectrum the cut-off is 1000 * 512 / 22050 = 23.2, so bin 23, and silence is -1000
  // because its scale is logarithmic.
  EXPECT_EQ(list.Frames[1].Magn[23], -1000);
  EXPECT_EQ(list.Frames[1].Magn[256], -1000);
  // Applied on top of the low pass: 500 * 2048 / 44100 = 23.2 gives bin 23, so the first spectrum
  // keeps bins 23 to 45.
  Mivo_LSpecHighPass_Float(&list, 500);
  EXPECT_EQ(list.Frames[0].Magn[22], 0);
  EXPECT_EQ(list.Frames[0].Magn[23], 1);
  Sorv_Spectrum_Float_Dtor(&a);
  Sorv_Spectrum_Float_Dtor(&b);
  Sorv_List_Spectrum_Float_Dtor(&list);
}

}  // namespace
