/*
 * Exercises pair-match curves, the routines that draw a curve into an array or stretch an array
 * along marks, and plain resampling. The C functions carry their type pair in their names, so
 * macros wrap them in template specialisations and one typed test body serves the float and double
 * combinations. The curve fixtures construct a curve before a test and destroy it afterwards; in
 * between, the tests fill it, query or render it, and compare with hand-worked numbers or a direct
 * calculation. Guarded buffers surround the destination with known values to expose stray writes.
 */
#include "kesh/Interp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Signals.h"

namespace {

// ---- pair-match curves over the four type pairs ----------------------------------

template <class TX, class TY>
struct PMatchOps;

// Ties a type pair to the C functions with the matching suffix by pasting XY into their names.
// Query returns auto so that the macro need not name a result type for the pair.
#define PMATCH_OPS(XY, TXv, TYv)                                                   \
  template <>                                                                      \
  struct PMatchOps<TXv, TYv> {                                                     \
    using Curve = PMatch_##XY;                                                     \
    static void Ctor(Curve* p) { PMatch_##XY##_Ctor(p); }                          \
    static void Dtor(Curve* p) { PMatch_##XY##_Dtor(p); }                          \
    static void From(Curve* d, const Curve* s) { PMatch_##XY##_From(d, s); }       \
    static int Add(Curve* p, TXv x, TYv y) { return PMatch_##XY##_AddPair(p, x, y); } \
    static void Clear(Curve* p) { PMatch_##XY##_Clear(p); }                        \
    static void Print(const Curve* p) { PMatch_##XY##_Print(p); }                  \
    static auto Query(Curve* p, TXv x) { return PMatch_##XY##_Query(p, x); }       \
  };
// The first half of the name is the x type and the second the y type, so the two type arguments
// must keep that order.
PMATCH_OPS(Float_Float, float, float)
PMATCH_OPS(Float_Double, float, double)
PMATCH_OPS(Double_Float, double, float)
PMATCH_OPS(Double_Double, double, double)
#undef PMATCH_OPS

template <class TX, class TY>
struct Pair {
  using X = TX;
  using Y = TY;
};

// GoogleTest builds a new fixture for each test, so pairs and the query hint never carry over from
// one test to the next.
template <class P>
class PMatchTest : public ::testing::Test {
 protected:
  using TX = typename P::X;
  using TY = typename P::Y;
  using Ops = PMatchOps<TX, TY>;
  // Ctor has to run before any other curve call, since the tests rely on the empty state it sets
  // up.
  void SetUp() override { Ops::Ctor(&curve); }
  // Releases the curve even when a failed ASSERT has left the test body early.
  void TearDown() override { Ops::Dtor(&curve); }
  typename Ops::Curve curve;
};

using PairTypes = ::testing::Types<Pair<float, float>, Pair<float, double>, Pair<double, float>,
                                   Pair<double, double>>;
TYPED_TEST_SUITE(PMatchTest, PairTypes);

TYPED_TEST(PMatchTest, QueryInterpolatesAndHoldsEnds) {
  using Ops = typename TestFixture::Ops;
  using TX = typename TestFixture::TX;
  // X_Index is the index of the last pair, not a count, so an empty curve has -1 and five pairs
  // give 4.
  EXPECT_EQ(this->curve.X_Index, -1);
  // The capacity before anything is added; QueryAgreesWithPlainSearch follows its growth from
  // here.
  EXPECT_EQ(this->curve.X_Size, 8);
  Ops::Add(&this->curve, 0, 0);
  Ops::Add(&this->curve, 10, 100);
  // With pairs (0, 0) and (10, 100), x = 5 gives ratio 0.5 and value 50. Before the first pair the
  // value holds at 0 but the ratio is not clamped: -3 gives -3 / 10 = -0.3. At or after the last
  // pair the lower index is the last pair itself and the ratio is 1.
  struct Case {
    double x, value, ratio;
    int lower;
  };
  // Out of order on purpose: the hint must not change any answer.
  const Case cases[] = {{5, 50, 0.5, 0}, {-3, 0, -0.3, 0}, {12, 100, 1, 1}, {10, 100, 1, 1},
                        {0, 0, 0, 0},    {2.5, 25, 0.25, 0}};
  for (const Case& c : cases) {
    auto r = Ops::Query(&this->curve, static_cast<TX>(c.x));
    EXPECT_NEAR(r.Y, c.value, 1e-4) << "x " << c.x;
    EXPECT_NEAR(r.Ratio, c.ratio, 1e-6) << "x " << c.x;
    EXPECT_EQ(r.LowerIndex, c.lower) << "x " << c.x;
  }
}

// Add keeps the pairs sorted by x and returns the index where the new pair landed.
TYPED_TEST(PMatchTest, EqualXGoesAfterExistingPairs) {
  using Ops = typename TestFixture::Ops;
  Ops::Add(&this->curve, 10, 7);
  Ops::Add(&this->curve, 0, 3);
  // The curve holds x values 0 and 10, so the first 5 goes to index 1. The second 5 lands behind
  // it at index 2, which keeps equal x values in the order they were added.
  EXPECT_EQ(Ops::Add(&this->curve, 5, 1), 1);
  EXPECT_EQ(Ops::Add(&this->curve, 5, 2), 2);
  // Smaller than every stored x, so it takes index 0 and the four pairs already there move up by
  // one.
  EXPECT_EQ(Ops::Add(&this->curve, -1, 9), 0);
  const double xs[] = {-1, 0, 5, 5, 10}, ys[] = {9, 3, 1, 2, 7};
  // Both index fields must advance together, because X and Y are parallel arrays.
  ASSERT_EQ(this->curve.X_Index, 4);
  ASSERT_EQ(this->curve.Y_Index, 4);
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(this->curve.X[i], xs[i]);
    EXPECT_EQ(this->curve.Y[i], ys[i]);
  }
}

TYPED_TEST(PMatchTest, ClearResetsTheHint) {
  using Ops = typename TestFixture::Ops;
  // Fifty pairs give the hint room to move far from the start.
  for (int i = 0; i < 50; i++) Ops::Add(&this->curve, i, i * 2);
  Ops::Query(&this->curve, 45);  // leaves the hint near the end
  Ops::Clear(&this->curve);
  EXPECT_EQ(this->curve.X_Index, -1);
  Ops::Add(&this->curve, 0, 10);
  Ops::Add(&this->curve, 4, 30);
  // The new pairs are (0, 10) and (4, 30), so x = 1 lies a quarter of the way along: 10 + 0.25 *
  // 20 = 15.
  auto r = Ops::Query(&this->curve, 1);
  EXPECT_NEAR(r.Y, 15, 1e-5);
  EXPECT_EQ(r.LowerIndex, 0);
  // Only two pairs remain, so a hint still near 45 would point far beyond them.
  EXPECT_LE(this->curve.QueryHint, 2);
}

// Queries in any order (sweeps, jumps back, repeated x values) agree with a
// plain search over the pairs.
TYPED_TEST(PMatchTest, QueryAgreesWithPlainSearch) {
  using Ops = typename TestFixture::Ops;
  using TX = typename TestFixture::TX;
  zepa_test::Noise noise(7);
  std::vector<double> xs;
  for (int i = 0; i < 300; i++) {
    // The result is a whole number from 0 to 400, which float holds exactly. The comparison of the
    // stored x values with the sorted doubles further down can therefore be exact.
    double x = std::floor((noise.Next() + 1) * 200);  // repeats likely
    xs.push_back(x);
    Ops::Add(&this->curve, static_cast<TX>(x), static_cast<typename TestFixture::TY>(noise.Next() * 50));
  }
  // Gives the order that Add should have produced one insertion at a time.
  std::sort(xs.begin(), xs.end());
  ASSERT_EQ(this->curve.X_Index, 299);
  // The steps are 8, 104, 200, 296 and 392: 296 slots are too few for 300 pairs, so a fourth
  // growth is needed.
  EXPECT_EQ(this->curve.X_Size, 392);  // 8, then growth by 96
  for (int i = 0; i < 300; i++) ASSERT_EQ(this->curve.X[i], xs[i]);

  std::vector<double> queries;
  // The halves fall strictly between the whole-number x values, and the sweep runs from -19.5 to
  // 418.5, so it also covers both sides outside the curve.
  for (int i = -20; i < 420; i += 3) queries.push_back(i + 0.5);  // forward sweep
  // Random jumps over roughly -10 to 430 make the hint wrong in both directions.
  for (int i = 0; i < 200; i++) queries.push_back((noise.Next() + 1) * 220 - 10);
  for (double x : xs) queries.push_back(x);  // exactly on pairs, duplicates included
  for (double q : queries) {
    // Rounded to the curve's x type first, so the plain search sees the same value as Query. A
    // double that rounds onto a pair could otherwise select another segment.
    const TX x = static_cast<TX>(q);
    // Finds the last pair whose x is not above the query. Among equal x values this is the final
    // one, and a query before the first pair leaves it at 0.
    int c = 0;
    while (c + 1 < 300 && this->curve.X[c + 1] <= x) c++;
    auto r = Ops::Query(&this->curve, x);
    ASSERT_EQ(r.LowerIndex, c) << "x " << q;
    double expect;
    // Tested before the other cases because c is 0 here as well, and the blend below would
    // extrapolate instead of holding the first value.
    if (x < this->curve.X[0]) {
      expect = this->curve.Y[0];
    } else if (c == 299) {
      expect = this->curve.Y[299];
      EXPECT_EQ(r.Ratio, 1);
    } else {
      // The search stopped because X[c + 1] is greater than x, while X[c] is not, so the divisor
      // is above zero even where x values repeat.
      double t = (double(x) - this->curve.X[c]) / (double(this->curve.X[c + 1]) - this->curve.X[c]);
      expect = (1 - t) * this->curve.Y[c] + t * this->curve.Y[c + 1];
    }
    // The tolerance leaves room for float rounding on values up to about 50.
    ASSERT_NEAR(r.Y, expect, 1e-3) << "x " << q;
  }
}

TYPED_TEST(PMatchTest, FromCopiesDeeply) {
  using Ops = typename TestFixture::Ops;
  // The fixture looks after its own curve only, so this second one needs its own Ctor before From
  // and its own Dtor at the end.
  typename TestFixture::Ops::Curve copy;
  Ops::Ctor(&copy);
  // Twenty pairs are more than the initial capacity of 8, so From also has to make room in the
  // copy.
  for (int i = 0; i < 20; i++) Ops::Add(&this->curve, i, i + 100);
  Ops::From(&copy, &this->curve);
  // From here the source changes in both ways, a value overwritten and a pair inserted. Shared
  // storage would show up in the copy as -1 at index 3 instead of 3 + 100 = 103.
  this->curve.Y[3] = -1;
  Ops::Add(&this->curve, 5, 0);
  ASSERT_EQ(copy.X_Index, 19);
  EXPECT_EQ(copy.Y[3], 103);
  // Halfway between the copied values 103 and 104.
  EXPECT_NEAR(Ops::Query(&copy, 3.5f).Y, 103.5, 1e-4);
  Ops::Dtor(&copy);
}

TYPED_TEST(PMatchTest, PrintsOneLinePerPair) {
  using Ops = typename TestFixture::Ops;
  Ops::Add(&this->curve, 1, 2);
  ::testing::internal::CaptureStdout();
  Ops::Print(&this->curve);
  // Both numbers are printed with six decimals whatever the curve's types, and the line ends in a
  // newline.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "1.000000, 2.000000\n");
}

TYPED_TEST(PMatchTest, EmptyCurveQueryReportsNoPair) {
  using Ops = typename TestFixture::Ops;
  auto r = Ops::Query(&this->curve, 3);
  // With no pair to refer to, the lower index is -1, so a caller must check it before using it on
  // X or Y. The value falls back to 0.
  EXPECT_EQ(r.LowerIndex, -1);
  EXPECT_EQ(r.Y, 0);
}

// ---- rendering routines: kinds x type pairs -----------------------------------------

enum class Kind { Non, Linear, Cosine };

template <class TX, class TY>
struct RenderOps;

// Picks the routine for a kind at run time, while the type pair is fixed by the specialisation.
// The types swap roles between the two: MatchInterp writes samples of the y type, whereas
// MapStretch moves samples of the x type and takes its marks in the y type. In MapStretch, m
// counts the marks and n the destination values.
#define RENDER_OPS(XY, TXv, TYv)                                                                      \
  template <>                                                                                         \
  struct RenderOps<TXv, TYv> {                                                                        \
    using Curve = PMatch_##XY;                                                                        \
    static void MatchInterp(Kind k, TYv* d, const Curve* c, TYv fill, int n) {                        \
      (k == Kind::Non      ? Kesh_MatchInterp_Non_Gnrc_##XY                                            \
       : k == Kind::Linear ? Kesh_MatchInterp_Linear_Gnrc_##XY                                         \
                           : Kesh_MatchInterp_Cosine_Gnrc_##XY)(d, c, fill, n);                        \
    }                                                                                                 \
    static void MapStretch(Kind k, TXv* d, const TXv* s, const TYv* dm, const TYv* sm, int m, int n) { \
      (k == Kind::Non      ? Kesh_MapStretch_Non_Gnrc_##XY                                             \
       : k == Kind::Linear ? Kesh_MapStretch_Linear_Gnrc_##XY                                          \
                           : Kesh_MapStretch_Cosine_Gnrc_##XY)(d, s, dm, sm, m, n);                    \
    }                                                                                                 \
  };
RENDER_OPS(Float_Float, float, float)
RENDER_OPS(Float_Double, float, double)
RENDER_OPS(Double_Float, double, float)
RENDER_OPS(Double_Double, double, double)
#undef RENDER_OPS

// The three blends, computed directly (exact cosine).
double Blend(Kind k, double a, double b, double f) {
  // Non ignores f and gives the mean of the two ends. Linear moves evenly. Cosine starts and ends
  // flat: its weight is about 0.146 at f = 0.25, and it meets Linear at f = 0.5.
  switch (k) {
    case Kind::Non: return (a + b) / 2;
    case Kind::Linear: return a + (b - a) * f;
    default: return a + (b - a) * 0.5 * (1 - std::cos(zepa_test::kPi * f));
  }
}

const Kind kKinds[] = {Kind::Non, Kind::Linear, Kind::Cosine};

template <class P>
class RenderTest : public ::testing::Test {
 protected:
  using TX = typename P::X;
  using TY = typename P::Y;
  using Ops = RenderOps<TX, TY>;
  using Curve = kesh::PMatch<TX, TY>;
  void SetUp() override { PMatchOps<TX, TY>::Ctor(&curve); }
  void TearDown() override { PMatchOps<TX, TY>::Dtor(&curve); }
  // Takes doubles so that test data can be written once for all type pairs, and narrows them here.
  void Add(double x, double y) { PMatchOps<TX, TY>::Add(&curve, static_cast<TX>(x), static_cast<TY>(y)); }
  Curve curve;
};
TYPED_TEST_SUITE(RenderTest, PairTypes);

// Canary values around the destination show any write outside [0, n).
constexpr int kGuard = 8;
// A whole number that float holds exactly, and far from the values the tests render, so an
// untouched slot can be compared for equality.
constexpr double kCanary = 12345;

// A destination of n values with kGuard extra ones on each side. The whole buffer starts as the
// canary, so tests can also tell whether a slot inside the destination was left alone.
template <class T>
struct Guarded {
  // Within the initialisers n is the parameter, so sizing buf does not depend on the member n
  // being set first.
  explicit Guarded(int n) : n(n), buf(n + 2 * kGuard, static_cast<T>(kCanary)) {}
  T* data() { return buf.data() + kGuard; }
  void ExpectGuardsIntact() const {
    for (int i = 0; i < kGuard; i++) {
      EXPECT_EQ(buf[i], static_cast<T>(kCanary)) << "written below the destination";
      // For n = 6 the lower guard is 0 to 7, the destination 8 to 13 and the upper guard 14 to 21.
      EXPECT_EQ(buf[kGuard + n + i], static_cast<T>(kCanary)) << "written past the destination";
    }
  }
  int n;
  std::vector<T> buf;
};

TYPED_TEST(RenderTest, MatchInterpSegmentsAndFill) {
  using TY = typename TestFixture::TY;
  this->Add(2, 1);
  this->Add(4, 3);
  // The pairs are (2, 1) and (4, 3). Positions 0 and 1 hold the first value, 2 and 3 follow the
  // kind, and from 4, the last pair's own position, the fill value takes over. At 3 the ratio is
  // 0.5, so Linear and Cosine both give 2, while Non gives the mean 2 at both positions.
  struct Case {
    Kind kind;
    double expect[6];
  };
  const Case cases[] = {{Kind::Linear, {1, 1, 1, 2, -999, -999}},
                        {Kind::Non, {1, 1, 2, 2, -999, -999}},
                        {Kind::Cosine, {1, 1, 1, 2, -999, -999}}};
  for (const Case& c : cases) {
    Guarded<TY> dst(6);
    TestFixture::Ops::MatchInterp(c.kind, dst.data(), &this->curve, TY(-999), 6);
    for (int j = 0; j < 6; j++) EXPECT_NEAR(dst.data()[j], c.expect[j], 1e-4) << "kind " << int(c.kind) << " j " << j;
    dst.ExpectGuardsIntact();
  }
}

TYPED_TEST(RenderTest, MatchInterpFollowsEachKindBetweenPairs) {
  using TY = typename TestFixture::TY;
  this->Add(0, 0);
  this->Add(16, 8);
  this->Add(40, -4);
  for (Kind k : kKinds) {
    std::vector<TY> dst(48);
    TestFixture::Ops::MatchInterp(k, dst.data(), &this->curve, TY(-999), 48);
    // The segments are half-open: position 16 already belongs to the second one and 40 to the
    // fill.
    for (int j = 0; j < 40; j++) {
      const bool first = j < 16;
      const double lo = first ? 0 : 16, hi = first ? 16 : 40;
      // At j = 28, for example, the ratio is (28 - 16) / 24 = 0.5, so the linear result is 8 - 12
      // * 0.5 = 2.
      const double expect = Blend(k, first ? 0 : 8, first ? 8 : -4, (j - lo) / (hi - lo));
      // The cosine kind reads the table without interpolation between entries.
      EXPECT_NEAR(dst[j], expect, 2e-3) << "kind " << int(k) << " j " << j;
    }
    for (int j = 40; j < 48; j++) EXPECT_EQ(dst[j], TY(-999));
  }
}

// Curve positions outside the destination (before 0, beyond n) and decreasing
// pairs: nothing is written outside [0, n).
TYPED_TEST(RenderTest, MatchInterpStaysInsideTheDestination) {
  using TY = typename TestFixture::TY;
  struct Case {
    std::vector<std::pair<double, double>> pairs;
    double expect[6];
  };
  // In the first case the line rises by one per step from -4, so position 0 already reads 4. In
  // the decreasing case the segment from 1 to 3 yields 2 and 3, the step back to 2 draws nothing,
  // and the fill starts at position 3.
  const std::vector<Case> cases = {
      {{{-4, 0}, {4, 8}}, {4, 5, 6, 7, -999, -999}},          // starts below 0
      {{{2, 1}, {1e6, 1}}, {1, 1, 1, 1, 1, 1}},               // ends far beyond n
      {{{-8, 5}, {-2, 7}}, {-999, -999, -999, -999, -999, -999}},  // wholly below 0
      {{{9, 3}, {20, 4}}, {3, 3, 3, 3, 3, 3}},                // wholly beyond n
      {{{1, 2}, {3, 4}, {2, 9}}, {2, 2, 3, -999, -999, -999}},  // a decreasing segment stops
      {{}, {-999, -999, -999, -999, -999, -999}},             // no pairs at all
      {{{3e10, 1}}, {1, 1, 1, 1, 1, 1}},                      // beyond the integer range
  };
  for (const Case& c : cases) {
    // The loop reuses one curve, so the pairs of the previous case have to go first.
    PMatchOps<typename TestFixture::TX, TY>::Clear(&this->curve);
    // Pairs are placed directly so that unsorted input reaches the routine.
    for (const auto& [x, y] : c.pairs) {
      // Going round Add means keeping both index fields in step by hand. It also means nothing
      // grows the arrays, so a case must fit the initial capacity of 8; the longest here has three
      // pairs.
      const int i = this->curve.X_Index + 1;
      this->curve.X[i] = static_cast<typename TestFixture::TX>(x);
      this->curve.Y[i] = static_cast<TY>(y);
      this->curve.X_Index = this->curve.Y_Index = i;
    }
    Guarded<TY> dst(6);
    TestFixture::Ops::MatchInterp(Kind::Linear, dst.data(), &this->curve, TY(-999), 6);
    for (int j = 0; j < 6; j++) EXPECT_NEAR(dst.data()[j], c.expect[j], 1e-4) << "case " << (&c - &cases[0]) << " j " << j;
    dst.ExpectGuardsIntact();
  }
}

TYPED_TEST(RenderTest, MapStretchFollowsTheTimeMap) {
  using TS = typename TestFixture::TX;
  using TM = typename TestFixture::TY;
  // Source: a ramp with a kink, 0 1 2 ... 10 then down.
  std::vector<TS> src(21);
  // Twenty-one values, so that the last source mark, 20, is itself a valid index.
  for (int i = 0; i < 21; i++) src[i] = static_cast<TS>(i <= 10 ? i : 20 - i);
  // Stretch source [0, 10) over destination [0, 20), squeeze [10, 20) into [20, 25).
  const TM dstMarks[] = {0, 20, 25}, srcMarks[] = {0, 10, 20};
  for (Kind k : kKinds) {
    Guarded<TS> dst(30);
    TestFixture::Ops::MapStretch(k, dst.data(), src.data(), dstMarks, srcMarks, 3, 30);
    for (int j = 0; j < 25; j++) {
      // The first stretch advances half a source sample per step (10 / 20) and the second two
      // samples (10 / 5). So j = 7 reads position 3.5, between the samples 3 and 4, and j = 22
      // reads position 14.
      const double s = j < 20 ? j * 0.5 : 10 + (j - 20) * 2.0;
      const int kk = static_cast<int>(std::floor(s));
      EXPECT_NEAR(dst.data()[j], Blend(k, src[kk], src[kk + 1], s - kk), 2e-3) << "kind " << int(k) << " j " << j;
    }
    // MapStretch has no fill argument, unlike MatchInterp, so positions from mark 25 onwards must
    // still hold the canary.
    for (int j = 25; j < 30; j++) EXPECT_EQ(dst.data()[j], static_cast<TS>(kCanary)) << "beyond the last mark";
    dst.ExpectGuardsIntact();
  }
}

// Anchors beyond either end of the destination: only [0, n) is written.
TYPED_TEST(RenderTest, MapStretchClipsToTheDestination) {
  using TS = typename TestFixture::TX;
  using TM = typename TestFixture::TY;
  std::vector<TS> src(64);
  for (int i = 0; i < 64; i++) src[i] = static_cast<TS>(i);
  // Both spans are 50 long, so the source advances one sample per step. Position 0 is 10 past the
  // first mark and must read source 10: the part cut off on the left still counts towards the
  // source position.
  const TM dstMarks[] = {-10, 40}, srcMarks[] = {0, 50};
  Guarded<TS> dst(12);
  TestFixture::Ops::MapStretch(Kind::Linear, dst.data(), src.data(), dstMarks, srcMarks, 2, 12);
  for (int j = 0; j < 12; j++) EXPECT_NEAR(dst.data()[j], j + 10, 1e-4);
  dst.ExpectGuardsIntact();
}

// The gender warp of the voice engine: a 1025-value envelope squeezed onto
// its first 1025 * 0.8 values, the rest left alone.
TYPED_TEST(RenderTest, MapStretchWarpsAnEnvelope) {
  using TS = typename TestFixture::TX;
  using TM = typename TestFixture::TY;
  // One value more than the 1025 being warped, so that the end mark 1025 is a valid index too.
  std::vector<TS> env(1026);
  for (int i = 0; i < 1026; i++) env[i] = static_cast<TS>(std::sin(i * 0.01));
  const double gamma = 0.8;
  // The end mark is 1025 * 0.8 = 820, so position j reads the source at j / 0.8; position 400
  // reads sample 500.
  const TM dstMarks[] = {0, static_cast<TM>(1025 * gamma)}, srcMarks[] = {0, 1025};
  // The value lies well outside the sine's range of -1 to 1, so an untouched slot cannot be
  // mistaken for a written one.
  std::vector<TS> warped(1025, TS(-1000));
  TestFixture::Ops::MapStretch(Kind::Linear, warped.data(), env.data(), dstMarks, srcMarks, 2, 1025);
  for (int j = 0; j < 820; j++) EXPECT_NEAR(warped[j], std::sin(j / gamma * 0.01), 1e-3) << j;
  for (int j = 820; j < 1025; j++) EXPECT_EQ(warped[j], TS(-1000)) << j;
}

// Carries no state; it exists so that the tests run once for float and once for double.
template <class T>
class ResampleTest : public ::testing::Test {};
using Twins = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ResampleTest, Twins);

// The branch for the other type is discarded at compile time, which matters because its functions
// would not accept T pointers. Here dn and sn are the destination and source lengths.
template <class T>
void Resample(Kind k, T* d, const T* s, int dn, int sn) {
  if constexpr (std::is_same_v<T, float>) {
    (k == Kind::Non ? Kesh_Resample_Non_Gnrc_Float : k == Kind::Linear ? Kesh_Resample_Linear_Gnrc_Float
                                                                       : Kesh_Resample_Cosine_Gnrc_Float)(d, s, dn, sn);
  } else {
    (k == Kind::Non ? Kesh_Resample_Non_Gnrc_Double : k == Kind::Linear ? Kesh_Resample_Linear_Gnrc_Double
                                                                        : Kesh_Resample_Cosine_Gnrc_Double)(d, s, dn, sn);
  }
}

TYPED_TEST(ResampleTest, StretchesTwoSamplesInEachKind) {
  struct Case {
    Kind kind;
    int dstN;
    std::vector<double> expect;
  };
  // The raised cosine a quarter of the way from 0 to 10, about 1.464. By symmetry the
  // three-quarter point is 10 - c25.
  const double c25 = 10 * 0.5 * (1 - std::cos(zepa_test::kPi * 0.25));
  // The step is source length over destination length. For 4 values it is 2 / 4 = 0.5, giving
  // positions 0, 0.5, 1 and 1.5; from position 1, the last source sample, the result holds at 10.
  // For 8 values the step is 0.25, so the quarter points appear. A single value reads position 0.
  const Case cases[] = {
      {Kind::Linear, 4, {0, 5, 10, 10}},
      {Kind::Non, 4, {5, 5, 10, 10}},
      {Kind::Cosine, 4, {0, 5, 10, 10}},
      {Kind::Cosine, 8, {0, c25, 5, 10 - c25, 10, 10, 10, 10}},
      {Kind::Linear, 1, {0}},
  };
  const TypeParam src[] = {0, 10};
  for (const Case& c : cases) {
    Guarded<TypeParam> dst(c.dstN);
    Resample<TypeParam>(c.kind, dst.data(), src, c.dstN, 2);
    for (int i = 0; i < c.dstN; i++) EXPECT_NEAR(dst.data()[i], c.expect[i], 1e-3) << "kind " << int(c.kind) << " i " << i;
    dst.ExpectGuardsIntact();
  }
}

// A slow sine resampled to other lengths stays the same sine, and the last
// source sample holds the tail.
TYPED_TEST(ResampleTest, KeepsTheShapeOfASmoothSignal) {
  const int srcN = 1025;
  std::vector<TypeParam> src(srcN);
  for (int i = 0; i < srcN; i++) src[i] = static_cast<TypeParam>(std::sin(2 * zepa_test::kPi * i / srcN));
  // Covers shrinking, equal length and stretching.
  for (int dstN : {64, 1025, 3000}) {
    // Non is not among these kinds: its mean of two neighbours can miss the sine by half a step,
    // about 3e-3, which exceeds the tolerances below.
    for (Kind k : {Kind::Linear, Kind::Cosine}) {
      std::vector<TypeParam> dst(dstN);
      Resample<TypeParam>(k, dst.data(), src.data(), dstN, srcN);
      for (int i = 0; i < dstN; i++) {
        const double s = double(srcN) / dstN * i;
        // Past the last sample there is no right-hand neighbour to blend with. For 3000 values, i
        // = 2998 maps to about 1024.3, so the result is sample 1024 unchanged.
        const double expect = s >= srcN - 1 ? src[srcN - 1] : std::sin(2 * zepa_test::kPi * s / srcN);
        // The raised-cosine blend departs from the straight line by up to a
        // tenth of the step between neighbours.
        ASSERT_NEAR(dst[i], expect, k == Kind::Cosine ? 1e-3 : 1e-4) << "dstN " << dstN << " kind " << int(k) << " i " << i;
      }
    }
  }
}

TYPED_TEST(ResampleTest, EmptyArraysWriteNothing) {
  const TypeParam src[] = {1, 2};
  // With no payload the two guards touch, so even a single written value is caught.
  Guarded<TypeParam> dst(0);
  Resample<TypeParam>(Kind::Linear, dst.data(), src, 0, 2);
  Guarded<TypeParam> dst2(3);
  // The pointer is valid but the source length is 0, so there is no last sample to hold and the
  // destination must stay as it was.
  Resample<TypeParam>(Kind::Linear, dst2.data(), src, 3, 0);
  for (int i = 0; i < 3; i++) EXPECT_EQ(dst2.data()[i], static_cast<TypeParam>(kCanary));
  dst.ExpectGuardsIntact();
  dst2.ExpectGuardsIntact();
}

}  // namespace
