/*
 * Exercises the window functions, the tabulated window generator and the block peak picker,
 * running each typed test body once per numeric type. WindowOps and PeakOps map a type to the C
 * functions whose names carry that type, so the bodies stay free of type-specific names. Expected
 * samples come from Exact, computed in double with std::cos, or from the value function where
 * strict equality is demanded. The FWindowTest fixture constructs fw and sets its parameters and
 * functions but leaves Initialize to the test, because Generate yields samples only once a table
 * has been built.
 */
#include "kesh/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Signals.h"

namespace {

// The selectors in WindowOps and Exact test for Hanning and Hamming and treat whatever remains as
// Blackman. A fourth shape therefore needs its own branch in each of them, and an entry in
// kShapes, or it would pass through as Blackman.
enum class Shape { Hanning, Hamming, Blackman };
const Shape kShapes[] = {Shape::Hanning, Shape::Hamming, Shape::Blackman};

// Declared without a body, so using a sample type that has no specialisation stops at compile
// time.
template <class T>
struct WindowOps;

// Twin is pasted into the C names and Tv is the sample type. The conditionals select a function
// address before the call, which requires the three candidates to share one signature. ValueFunc
// takes a Shape and returns such an address, a Tv(Tv, int) pointer that SetFunc accepts directly.
#define WINDOW_OPS(Twin, Tv)                                                                          \
  template <>                                                                                         \
  struct WindowOps<Tv> {                                                                              \
    using FW = Kesh_FWindow_##Twin;                                                                   \
    using Curve = PMatch_##Twin##_##Twin;                                                             \
    static void Gen(Shape s, Tv* d, int n) {                                                          \
      (s == Shape::Hanning   ? Kesh_GenHanning_Gnrc_##Twin                                             \
       : s == Shape::Hamming ? Kesh_GenHamming_Gnrc_##Twin                                             \
                             : Kesh_GenBlackman_Gnrc_##Twin)(d, n);                                    \
    }                                                                                                 \
    static void Apply(Shape s, Tv* d, const Tv* x, int n) {                                           \
      (s == Shape::Hanning   ? Kesh_Hanning_Gnrc_##Twin                                                \
       : s == Shape::Hamming ? Kesh_Hamming_Gnrc_##Twin                                                \
                             : Kesh_Blackman_Gnrc_##Twin)(d, x, n);                                    \
    }                                                                                                 \
    static Tv (*ValueFunc(Shape s))(Tv, int) {                                                        \
      return s == Shape::Hanning   ? Kesh_Hanning_Valu_Gnrc_##Twin                                      \
             : s == Shape::Hamming ? Kesh_Hamming_Valu_Gnrc_##Twin                                      \
                                   : Kesh_Blackman_Valu_Gnrc_##Twin;                                    \
    }                                                                                                 \
    static Tv Value(Shape s, Tv x, int n) { return ValueFunc(s)(x, n); }                              \
    static int Size(Tv l) { return Kesh_Hanning_Size_Gnrc_##Twin(l); }                                \
    static constexpr auto HanningSize = Kesh_Hanning_Size_Gnrc_##Twin;                               \
    static constexpr auto HanningValue = Kesh_Hanning_Valu_Gnrc_##Twin;                               \
    static void Ctor(FW* f) { Kesh_FWindow_Gnrc_##Twin##_Ctor(f); }                                   \
    static void Dtor(FW* f) { Kesh_FWindow_Gnrc_##Twin##_Dtor(f); }                                   \
    static void SetPara(FW* f, Tv a, Tv b, Tv c) { Kesh_FWindow_Gnrc_##Twin##_SetPara(f, a, b, c); }  \
    static void SetFunc(FW* f, int (*s)(Tv), Tv (*v)(Tv, int)) { Kesh_FWindow_Gnrc_##Twin##_SetFunc(f, s, v); } \
    static int Initialize(FW* f) { return Kesh_FWindow_Gnrc_##Twin##_Initialize(f); }                 \
    static int Generate(const FW* f, Tv* d, Tv l) { return Kesh_FWindow_Gnrc_##Twin##_Generate(f, d, l); } \
    static void Reset(FW* f) { Kesh_FWindow_Gnrc_##Twin##_Reset(f); }                                 \
  };
WINDOW_OPS(Float, float)
WINDOW_OPS(Double, double)
#undef WINDOW_OPS

// The shapes with an exact cosine.
double Exact(Shape s, double x, int n) {
  // Dividing by n - 1 puts both end samples on a full turn: for n = 5, x = 1 gives cos(90 degrees)
  // = 0 and a Hanning value of 0.5. With n = 1 the divisor is zero, so callers must pass at least
  // 2.
  const double c1 = std::cos(2 * zepa_test::kPi * x / (n - 1));
  const double c2 = std::cos(4 * zepa_test::kPi * x / (n - 1));
  switch (s) {
    // The coefficients are single-precision constants in both twins.
    case Shape::Hanning: return 0.5 * (1 - c1);
    // 0.54f differs from 0.54 by about 2e-8, more than the 1e-8 tolerance of the double twin.
    // Plain double literals here would make the comparison fail near the peak.
    case Shape::Hamming: return double(0.54f) - double(0.46f) * c1;
    // At the ends c1 and c2 are both 1 and the terms nearly cancel, 0.42 - 0.5 + 0.08. At the
    // centre c1 is -1 and c2 is 1, so they add up to about 1.
    default: return double(0.42f) - 0.5 * c1 + double(0.08f) * c2;
  }
}

// Carries no state, just the operations and tolerance for the type. Tests reach both through
// TestFixture:: because the base class depends on the type parameter.
template <class T>
class WindowTest : public ::testing::Test {
 protected:
  using Ops = WindowOps<T>;
  // Table interpolation is far finer than float rounding.
  static constexpr double kTol = std::is_same_v<T, float> ? 2e-6 : 1e-8;
};
using Twins = ::testing::Types<float, double>;
TYPED_TEST_SUITE(WindowTest, Twins);

// Independent of Exact: with n - 1 = 4 the angles are 0, 90, 180, 270 and 360 degrees, and 0.5 *
// (1 - cos) gives the listed values by hand.
TYPED_TEST(WindowTest, HanningOfFive) {
  TypeParam w[5];
  TestFixture::Ops::Gen(Shape::Hanning, w, 5);
  const double expect[] = {0, 0.5, 1, 0.5, 0};
  for (int i = 0; i < 5; i++) EXPECT_NEAR(w[i], expect[i], TestFixture::kTol) << i;
}

// Every shape at several sizes against the exact formula, with its ends, peak
// and symmetry; the value function agrees with the generated window.
TYPED_TEST(WindowTest, ShapesMatchTheirFormulas) {
  using Ops = typename TestFixture::Ops;
  struct Ends {
    Shape shape;
    double end, peak;
  };
  // Each end is the formula with both cosines at 1, each peak the formula with c1 = -1 and c2 = 1.
  // Hamming thus ends near 0.08, not at 0.
  const Ends ends[] = {{Shape::Hanning, 0, 1}, {Shape::Hamming, double(0.54f) - double(0.46f), double(0.54f) + double(0.46f)}, {Shape::Blackman, double(0.42f) - 0.5 + double(0.08f), double(0.42f) + 0.5 + double(0.08f)}};
  for (const Ends& e : ends) {
    for (int n : {3, 5, 64, 511, 2049}) {
      std::vector<TypeParam> w(n);
      Ops::Gen(e.shape, w.data(), n);
      for (int i = 0; i < n; i++) {
        ASSERT_NEAR(w[i], Exact(e.shape, i, n), TestFixture::kTol) << "shape " << int(e.shape) << " n " << n << " i " << i;
        ASSERT_NEAR(w[i], w[n - 1 - i], TestFixture::kTol);
        // Strict equality, with no tolerance: at whole positions the generator and the value
        // function must produce the same number.
        ASSERT_EQ(w[i], Ops::Value(e.shape, TypeParam(i), n));
      }
      EXPECT_NEAR(w[0], e.end, TestFixture::kTol);
      EXPECT_NEAR(w[n - 1], e.end, TestFixture::kTol);
      // An even size has no middle sample. For 64 the centre lies at 31.5, and its neighbours fall
      // short of the peak by more than the tolerance.
      if (n % 2 == 1) {
        EXPECT_NEAR(w[n / 2], e.peak, TestFixture::kTol);
      }
    }
  }
}

TYPED_TEST(WindowTest, FractionalPositionsAndTinyWindows) {
  using Ops = typename TestFixture::Ops;
  for (Shape s : kShapes) {
    // Position 2.5 of 6 samples is 2.5 / 5, half a turn, so it hits the peak that no whole
    // position reaches. Position 0.3 of 7 is 0.05 of a turn, low on the rising side.
    EXPECT_NEAR(Ops::Value(s, TypeParam(2.5), 6), Exact(s, 2.5, 6), TestFixture::kTol);
    EXPECT_NEAR(Ops::Value(s, TypeParam(0.3), 7), Exact(s, 0.3, 7), TestFixture::kTol);
    // One sample is its own centre.
    EXPECT_NEAR(Ops::Value(s, TypeParam(0), 1), Exact(s, 1, 3), TestFixture::kTol);
  }
  // Length 0 must write nothing. No window shape reaches 7, so a stray first sample would show in
  // the middle element.
  TypeParam guard[3] = {7, 7, 7};
  Ops::Gen(Shape::Hanning, guard + 1, 0);
  EXPECT_EQ(guard[1], 7);
}

TYPED_TEST(WindowTest, ApplyWeightsInPlace) {
  using Ops = typename TestFixture::Ops;
  const int n = 300;
  const std::vector<float> tone = zepa_test::Sine(440, 0.8, n);
  for (Shape s : kShapes) {
    std::vector<TypeParam> x(tone.begin(), tone.end()), w(n), out(n);
    Ops::Gen(s, w.data(), n);
    // This call has to come first, while x still holds the tone; the next one passes x as both
    // source and destination and overwrites it. The check below therefore reads the input from
    // tone.
    Ops::Apply(s, out.data(), x.data(), n);
    Ops::Apply(s, x.data(), x.data(), n);
    for (int i = 0; i < n; i++) {
      ASSERT_EQ(out[i], static_cast<TypeParam>(tone[i]) * w[i]) << i;
      ASSERT_EQ(x[i], out[i]) << i;
    }
  }
}

TYPED_TEST(WindowTest, SizeTruncatesTheLength) {
  using Ops = typename TestFixture::Ops;
  EXPECT_EQ(Ops::Size(TypeParam(49.9)), 49);
  EXPECT_EQ(Ops::Size(TypeParam(50)), 50);
  // Truncation goes toward zero, where rounding down would give -4.
  EXPECT_EQ(Ops::Size(TypeParam(-3.7)), -3);
  // 1e12 does not fit an int and a plain cast of it is undefined in C++, so the expected result is
  // saturation at the largest int.
  EXPECT_EQ(Ops::Size(TypeParam(1e12)), 2147483647);
}

// ---- fast window generator --------------------------------------------------------

template <class T>
class FWindowTest : public ::testing::Test {
 protected:
  using Ops = WindowOps<T>;
  // Stops short of Initialize, so a test can look at the generator before it has a table or change
  // the parameters first.
  void SetUp() override {
    Ops::Ctor(&fw);
    Ops::SetPara(&fw, 30, 3000, 20);  // the voice engine's set-up
    Ops::SetFunc(&fw, Ops::HanningSize, Ops::HanningValue);
  }
  void TearDown() override { Ops::Dtor(&fw); }
  typename Ops::FW fw;
};
TYPED_TEST_SUITE(FWindowTest, Twins);

TYPED_TEST(FWindowTest, TableOfTheVoiceEngine) {
  using Ops = typename TestFixture::Ops;
  ASSERT_EQ(Ops::Initialize(&this->fw), 1);
  // Sizes run 30, 50, ... 2990, staying below the maximum: (2990 - 30) / 20 + 1 = 149. MaxSize is
  // the length of a row, not the size of the largest window.
  EXPECT_EQ(this->fw.WindowNum, 149);
  EXPECT_EQ(this->fw.MaxSize, 3000);
  // The last tabulated window is 2990 samples, centred with 5 zeros each side.
  const TypeParam* last = this->fw.Windows[148];
  EXPECT_EQ(last[4], 0);
  EXPECT_EQ(last[5], 0);  // first window sample is 0 as well
  EXPECT_GT(last[6], 0);
  // The window fills row indices 5 to 2994. Its sample 1494 lies half a sample left of the centre,
  // 2989 / 2 = 1494.5.
  EXPECT_NEAR(last[5 + 1494], Exact(Shape::Hanning, 1494, 2990), 2e-6);
  EXPECT_EQ(last[2995], 0);
}

// Every tabulated row holds exactly the value function's samples, centred
// between zeros, for each shape and for sizes from 1 sample up.
TYPED_TEST(FWindowTest, RowsAreTheValueFunctionsSamples) {
  using Ops = typename TestFixture::Ops;
  using T = TypeParam;
  for (Shape shape : kShapes) {
    typename Ops::FW fw;
    Ops::Ctor(&fw);
    // With minimum and step both 1, row k holds the window of k + 1 samples. The maximum is
    // excluded, so sizes end at 299.
    Ops::SetPara(&fw, 1, 300, 1);
    Ops::SetFunc(&fw, Ops::HanningSize, Ops::ValueFunc(shape));
    ASSERT_EQ(Ops::Initialize(&fw), 1);
    ASSERT_EQ(fw.MaxSize, 300);
    for (int k = 0; k < fw.WindowNum; k++) {
      // The division truncates, so an odd surplus puts the extra zero on the right: size 1 has 149
      // zeros before it and 150 after.
      const int n = k + 1, offset = (300 - n) / 2;
      const T* row = fw.Windows[k];
      for (int i = 0; i < 300; i++) {
        const T want = i >= offset && i < offset + n ? Ops::Value(shape, T(i - offset), n) : T(0);
        ASSERT_EQ(row[i], want) << "shape " << int(shape) << " size " << n << " sample " << i;
      }
    }
    Ops::Dtor(&fw);
  }
}

// Length 40 lies halfway between the 30- and 50-sample windows: every sample
// is the mean of their centred samples.
TYPED_TEST(FWindowTest, BlendsNeighbouringWindows) {
  using Ops = typename TestFixture::Ops;
  ASSERT_EQ(Ops::Initialize(&this->fw), 1);
  struct Case {
    double length;
    int lowN, highN;
    double t;
  };
  // t is the length's place between its neighbours: (45.5 - 30) / 20 = 0.775. Length 50 is itself
  // tabulated, so it takes the 50-sample window with weight 1 and nothing from 70.
  const Case cases[] = {{40, 30, 50, 0.5}, {50, 50, 70, 0}, {45.5, 30, 50, 0.775}, {1234, 1230, 1250, 0.2}};
  for (const Case& c : cases) {
    // The fraction is dropped from the sample count but still counts in the blend: 45.5 writes 45
    // samples with t = 0.775.
    const int size = static_cast<int>(c.length);
    std::vector<TypeParam> dst(size + 4, TypeParam(-7));
    ASSERT_EQ(Ops::Generate(&this->fw, dst.data(), TypeParam(c.length)), size);
    for (int m = 0; m < size; m++) {
      // Both windows are cut around the centre of the 3000-sample table row.
      const int offset = (3000 - size) / 2;
      auto tab = [&](int n) {
        // Turns output index m into an index of the n-sample window. For length 40 the cut starts
        // at 1480 and the 30-sample window at 1485, so m = 0 gives -5, outside it and hence 0,
        // while the 50-sample window, starting at 1475, gives 5.
        const int i = offset + m - (3000 - n) / 2;
        return i >= 0 && i < n ? Exact(Shape::Hanning, i, n) : 0.0;
      };
      ASSERT_NEAR(dst[m], (1 - c.t) * tab(c.lowN) + c.t * tab(c.highN), 1e-5) << "length " << c.length << " m " << m;
    }
    for (int m = size; m < size + 4; m++) EXPECT_EQ(dst[m], TypeParam(-7));
  }
}

// Lengths outside the table use the nearest tabulated window and never write
// beyond the window size (capped at MaxSize).
TYPED_TEST(FWindowTest, LengthsOutsideTheTable) {
  using Ops = typename TestFixture::Ops;
  ASSERT_EQ(Ops::Initialize(&this->fw), 1);
  struct Case {
    double length;
    int returned, nearestN;
  };
  // The nearest window is cut or padded, not stretched. Length 10 takes samples 10 to 19 of the
  // 30-sample window; length 3000 takes the 2990-sample one with 5 zeros on each side.
  const Case cases[] = {{10, 10, 30}, {29.9, 29, 30}, {2995, 2995, 2990}, {3000, 3000, 2990},
                        {5000, 3000, 2990}, {-5, 0, 30}, {0, 0, 30}};
  for (const Case& c : cases) {
    // Sized by the requested length, not the returned one, so for 5000 the untouched values from
    // index 3000 on prove that the cap at MaxSize holds.
    const int room = c.length > 0 ? static_cast<int>(c.length) : 0;
    std::vector<TypeParam> dst(room + 8, TypeParam(-7));
    const int got = Ops::Generate(&this->fw, dst.data(), TypeParam(c.length));
    ASSERT_EQ(got, c.returned) << "length " << c.length;
    const int offset = (3000 - got) / 2;
    for (int m = 0; m < got; m++) {
      const int i = offset + m - (3000 - c.nearestN) / 2;
      const double expect = i >= 0 && i < c.nearestN ? Exact(Shape::Hanning, i, c.nearestN) : 0.0;
      ASSERT_NEAR(dst[m], expect, 1e-5) << "length " << c.length << " m " << m;
    }
    for (size_t m = got; m < dst.size(); m++) ASSERT_EQ(dst[m], TypeParam(-7)) << "length " << c.length;
  }
}

TYPED_TEST(FWindowTest, FailedInitializeKeepsTheOldTable) {
  using Ops = typename TestFixture::Ops;
  ASSERT_EQ(Ops::Initialize(&this->fw), 1);
  struct Case {
    double min, max, step;
  };
  // In turn: a zero step, a negative step, a maximum below the minimum and a negative minimum.
  const Case bad[] = {{30, 3000, 0}, {30, 3000, -1}, {300, 30, 20}, {-50, 100, 20}};
  for (const Case& c : bad) {
    Ops::SetPara(&this->fw, c.min, c.max, c.step);
    EXPECT_EQ(Ops::Initialize(&this->fw), 0) << c.min << " " << c.max << " " << c.step;
    EXPECT_EQ(this->fw.WindowNum, 149);
  }
  // Initialize is not called again after this, so the Generate below works from the table built at
  // the start of the test.
  Ops::SetPara(&this->fw, 30, 3000, 20);
  std::vector<TypeParam> dst(40);
  EXPECT_EQ(Ops::Generate(&this->fw, dst.data(), 40), 40);

  typename TestFixture::Ops::FW empty;
  Ops::Ctor(&empty);
  Ops::SetPara(&empty, 30, 3000, 20);
  EXPECT_EQ(Ops::Initialize(&empty), 0);  // no functions
  Ops::Dtor(&empty);
}

TYPED_TEST(FWindowTest, EmptyTableWritesNothing) {
  using Ops = typename TestFixture::Ops;
  TypeParam dst[4] = {-7, -7, -7, -7};
  EXPECT_EQ(Ops::Generate(&this->fw, dst, 3), 0);  // never initialised
  // Equal minimum and maximum leave no size below the maximum. Initialize still reports success,
  // unlike for the rejected parameters, and Generate returns 0 just as it does before any table
  // exists.
  Ops::SetPara(&this->fw, 50, 50, 10);
  EXPECT_EQ(Ops::Initialize(&this->fw), 1);
  EXPECT_EQ(this->fw.WindowNum, 0);
  EXPECT_EQ(this->fw.MaxSize, 50);
  EXPECT_EQ(Ops::Generate(&this->fw, dst, 3), 0);
  for (TypeParam v : dst) EXPECT_EQ(v, TypeParam(-7));
}

TYPED_TEST(FWindowTest, ResetKeepsTheSettings) {
  using Ops = typename TestFixture::Ops;
  ASSERT_EQ(Ops::Initialize(&this->fw), 1);
  Ops::Reset(&this->fw);
  EXPECT_EQ(this->fw.WindowNum, 0);
  EXPECT_EQ(this->fw.Windows, nullptr);
  std::vector<TypeParam> dst(100);
  EXPECT_EQ(Ops::Generate(&this->fw, dst.data(), 100), 0);
  ASSERT_EQ(Ops::Initialize(&this->fw), 1);  // same parameters and functions
  EXPECT_EQ(this->fw.WindowNum, 149);
  EXPECT_EQ(Ops::Generate(&this->fw, dst.data(), 100), 100);
  // Initialising again replaces the table without leaking it.
  Ops::SetPara(&this->fw, 100, 200, 50);
  ASSERT_EQ(Ops::Initialize(&this->fw), 1);
  // Sizes 100 and 150; 200 is the excluded maximum.
  EXPECT_EQ(this->fw.WindowNum, 2);
  EXPECT_EQ(this->fw.MaxSize, 200);
}

// ---- peak curve over the four type pairs -------------------------------------------

template <class P, class V>
struct PeakOps;
// Pv is the type of the curve's positions and Vv that of its values. They vary independently, so
// each of the four pairs needs its own expansion.
#define PEAK_OPS(PV, Pv, Vv)                                                                         \
  template <>                                                                                        \
  struct PeakOps<Pv, Vv> {                                                                           \
    using Curve = PMatch_##PV;                                                                       \
    static void Ctor(Curve* c) { PMatch_##PV##_Ctor(c); }                                            \
    static void Dtor(Curve* c) { PMatch_##PV##_Dtor(c); }                                            \
    static void Add(Curve* c, Pv x, Vv y) { PMatch_##PV##_AddPair(c, x, y); }                        \
    static void GenPeak(Curve* c, const Vv* x, int iv, int n) { Kesh_GenPeak_Gnrc_##PV(c, x, iv, n); } \
  };
PEAK_OPS(Float_Float, float, float)
PEAK_OPS(Float_Double, float, double)
PEAK_OPS(Double_Float, double, float)
PEAK_OPS(Double_Double, double, double)
#undef PEAK_OPS

template <class P, class V>
struct PV {
  using Pos = P;
  using Val = V;
};
// A typed test receives a single type, so PV packs the position and value types into one tag for
// the test to unpack.
template <class T>
class GenPeakTest : public ::testing::Test {};
using PeakPairs = ::testing::Types<PV<float, float>, PV<float, double>, PV<double, float>, PV<double, double>>;
TYPED_TEST_SUITE(GenPeakTest, PeakPairs);

TYPED_TEST(GenPeakTest, BlockMaximaAtBlockCentres) {
  using Ops = PeakOps<typename TypeParam::Pos, typename TypeParam::Val>;
  using V = typename TypeParam::Val;
  typename Ops::Curve curve;
  Ops::Ctor(&curve);
  Ops::Add(&curve, 100, 1);  // cleared first
  // The first block is all negative, so a maximum that started from 0 would be caught: its result
  // must be -1.
  const V x[10] = {-3, -1, -2, -5, 4, 9, 9, 0, 100, 100};  // the last two are a partial block
  Ops::GenPeak(&curve, x, 4, 10);
  // X_Index is the index of the last point, so 1 means two points. The point added beforehand
  // would have made it 2 had it survived.
  ASSERT_EQ(curve.X_Index, 1);
  EXPECT_EQ(curve.X[0], 2);
  EXPECT_EQ(curve.Y[0], -1);
  EXPECT_EQ(curve.X[1], 6);
  EXPECT_EQ(curve.Y[1], 9);

  // The half must survive the division: an integer centre would give 2. The second block now
  // reaches the final samples, so its maximum is 100.
  Ops::GenPeak(&curve, x, 5, 10);  // odd blocks: centres 2.5 and 7.5
  ASSERT_EQ(curve.X_Index, 1);
  EXPECT_EQ(curve.X[0], 2.5);
  EXPECT_EQ(curve.Y[1], 100);

  // No full block can be formed with these intervals: zero, negative, or longer than the 10
  // samples. The curve still holds two points from the call before, so -1 also shows that it is
  // cleared.
  for (int interval : {0, -4, 11}) {
    Ops::GenPeak(&curve, x, interval, 10);
    EXPECT_EQ(curve.X_Index, -1) << interval;
  }
  Ops::Dtor(&curve);
}

}  // namespace
