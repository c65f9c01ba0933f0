// Pulse marking: the candidate, correlation and extreme rules, the walks on
// pulse trains with a known answer, the calling-order checks, and real voice.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "TrackedUnit.h"
#include "Signals.h"
#include "kesh/Interp.h"
#include "kesh/String.h"
#include "kesh/Window.h"
#include "mivo/Iterator/F0Iterlyzer.h"
#include "mivo/Iterator/PSOLAIterlyzer.h"
#include "mivo/VOT.h"
#include "sorv/Container/Wave.h"

namespace {

// Checks how pitch pulses are marked in a wave, on the float and the double twin of the analyser.
// Small synthetic signals go straight to the candidate, prediction and extreme functions, where
// exact positions are expected. The walk tests then drive a whole analyser through Walk, largely
// on impulse trains whose pulse positions are known. The calls depend on their order: wave, then
// position and pitch, then pre-analysis, then the forward and backward walks, which both add to
// one PulseList. Death tests break that order, and recorded voice is finally held against its own
// F0 track.
constexpr int kRate = 44100;

// The exported functions of one twin.
template <class T> struct Api;
// Lets a template reach either twin under one set of names: Name is pasted into the C symbol and
// TT is the sample type, so Api<float>::SetPitch calls Mivo_PSOLAIterlyzer_Float_SetPitch. The
// curve type takes Name twice because x and y share one type here. The wrappers add no checks of
// their own, so a wrong calling order reaches the analyser unchanged, which the death tests depend
// on.
#define PSOLA_TEST_API(Name, TT)                                                                   \
  template <> struct Api<TT> {                                                                     \
    using Lyzer = Mivo_PSOLAIterlyzer_##Name;                                                      \
    using Wave = Sorv_Wave_##Name;                                                                 \
    using Curve = PMatch_##Name##_##Name;                                                          \
    static constexpr const char* kName = #Name;                                                    \
    static void Ctor(Lyzer* p) { Mivo_PSOLAIterlyzer_##Name##_Ctor(p); }                           \
    static void Dtor(Lyzer* p) { Mivo_PSOLAIterlyzer_##Name##_Dtor(p); }                           \
    static void From(Lyzer* p, const Lyzer* s) { Mivo_PSOLAIterlyzer_##Name##_From(p, s); }        \
    static void Clear(Lyzer* p) { Mivo_PSOLAIterlyzer_##Name##_Clear(p); }                         \
    static void SetWave(Lyzer* p, Wave* w) { Mivo_PSOLAIterlyzer_##Name##_SetWave(p, w); }         \
    static void SetPosition(Lyzer* p, int x) { Mivo_PSOLAIterlyzer_##Name##_SetPosition(p, x); }   \
    static int GetPosition(const Lyzer* p) { return Mivo_PSOLAIterlyzer_##Name##_GetPosition(p); } \
    static void SetPitch(Lyzer* p, Curve* c) { Mivo_PSOLAIterlyzer_##Name##_SetPitch(p, c); }      \
    static void SetBound(Lyzer* p, TT b) { Mivo_PSOLAIterlyzer_##Name##_SetBound(p, b); }          \
    static int PreAnalysisTo(Lyzer* p, int x) { return Mivo_PSOLAIterlyzer_##Name##_PreAnalysisTo(p, x); } \
    static int IterNextTo(Lyzer* p, int x) { return Mivo_PSOLAIterlyzer_##Name##_IterNextTo(p, x); } \
    static int PrevTo(Lyzer* p, int x) { return Mivo_PSOLAIterlyzer_##Name##_PrevTo(p, x); }       \
    static int Extract(Lyzer* p, int i) { return Mivo_PSOLAIterlyzer_##Name##_Extract(p, i); }     \
    static int Fetch(const Lyzer* p, int i) { return Mivo_PSOLAIterlyzer_##Name##_Fetch(p, i); }   \
    static void WaveCtorSize(Wave* w, int n) { Sorv_Wave_##Name##_CtorSize(w, n); }                \
    static void WaveDtor(Wave* w) { Sorv_Wave_##Name##_Dtor(w); }                                  \
    static void CurveCtor(Curve* c) { PMatch_##Name##_##Name##_Ctor(c); }                          \
    static void CurveDtor(Curve* c) { PMatch_##Name##_##Name##_Dtor(c); }                          \
    static void CurveAdd(Curve* c, TT x, TT y) { PMatch_##Name##_##Name##_AddPair(c, x, y); }      \
  };
PSOLA_TEST_API(Float, float)
PSOLA_TEST_API(Double, double)
#undef PSOLA_TEST_API

float PMatch_Query(PMatch_Float_Float* c, float x) { return PMatch_Float_Float_Query(c, x).Y; }
// Overloading on the curve type lets a test written for T query its curve without naming the twin.
// The query yields a point, of which the tests need the F0 value alone.
double PMatch_Query(PMatch_Double_Double* c, double x) { return PMatch_Double_Double_Query(c, x).Y; }

// Frames_Index is the index of the last entry, not a count, so an empty list has -1 and the + 1
// turns that into an empty range. The result is a copy: it stays as it was when later walks add to
// the list.
std::vector<int> Pulses(const Sorv_List_Int& l) {
  return std::vector<int>(l.Frames, l.Frames + l.Frames_Index + 1);
}

// ---- candidates, correlation, extremes --------------------------------------

TEST(PSOLACandidateRange, HalfOpenRangeAroundOnePeriod) {
  // First is included and End is not. The range spans 0.7 to 1.3 periods from a: for period 100 at
  // a = 0 that is 70 up to, but not including, 130. The cast to int comes after the addition, so
  // 100 - 318.5 = -218.5 becomes -218 where rounding down would give -219.
  struct Case { int a, period, direction, first, end; } cases[] = {
      {1000, 245, 1, 1171, 1318},   // (int)(a + 171.5) .. (int)(a + 318.5)
      {1000, 245, -1, 681, 828},    // (int)(a - 318.5) .. (int)(a - 171.5): a-319 .. a-173
      {0, 100, 1, 70, 130},
      {5000, 10, 1, 5007, 5013},
      {100, 245, -1, -218, -71},    // negative positions truncate toward zero
      {500, 0, 1, 500, 500},        // no period: no candidate
  };
  for (const Case& c : cases) {
    const mivo::PSOLACandidates r = mivo::PSOLACandidateRange(c.a, c.period, c.direction);
    EXPECT_EQ(r.First, c.first) << c.a << " " << c.period << " " << c.direction;
    EXPECT_EQ(r.End, c.end) << c.a << " " << c.period << " " << c.direction;
  }
}

// Unit impulses at the given positions over n samples.
template <class T>
std::vector<T> Impulses(const std::vector<int>& at, int n, T height = 1) {
  // Positions outside the buffer are dropped rather than rejected. JitteredTrain needs this, since
  // a pulse at n - 0.4 passes its loop test and then rounds to n.
  std::vector<T> x(n, T(0));
  for (int p : at)
    if (p >= 0 && p < n) x[p] = height;
  return x;
}

// A smooth periodic bump train (one raised-cosine bump per pulse), so that
// the correlation has a single clear best lag.
template <class T>
std::vector<T> Bumps(const std::vector<int>& at, int n, int width) {
  // Each bump is 1 at its pulse and falls to 0 at width samples on either side. The += makes
  // overlapping bumps add up, and parts past the ends are cut off, so pulses close to an edge are
  // allowed.
  std::vector<T> x(n, T(0));
  for (int p : at)
    for (int k = -width; k <= width; k++)
      if (p + k >= 0 && p + k < n) x[p + k] += T(0.5 * (1 + std::cos(zepa_test::kPi * k / width)));
  return x;
}

// Holds no state; it exists so that each TYPED_TEST below is instantiated once per type in Twins,
// with the sample type available as TypeParam.
template <class T>
class PSOLACore : public ::testing::Test {};
using Twins = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PSOLACore, Twins);

TYPED_TEST(PSOLACore, PredictionFindsTheNextPeriodInEitherDirection) {
  using T = TypeParam;
  // The train has pulses at 100, 350 and so on, which puts one exactly on 1600 with neighbours at
  // 1350 and 1850. A start between two pulses would leave no single right answer.
  std::vector<int> at;
  for (int p = 100; p < 4000; p += 250) at.push_back(p);
  const std::vector<T> x = Bumps<T>(at, 4000, 20);
  const mivo::PSOLASignal<T> s{x.data(), 0, 4000};
  // The given period is only a hint, and the true lag of 250 has to win whenever it lies in the
  // candidate range. The hint 215 is the tightest case: it allows lags from about 150 up to 279,
  // so 250 is still in but far from the centre.
  for (int period : {250, 240, 260, 215}) {
    EXPECT_EQ(mivo::PSOLAPredict(s, 1600, period, 1), 1850) << period;
    EXPECT_EQ(mivo::PSOLAPredict(s, 1600, period, -1), 1350) << period;
  }
  // The same signal at absolute positions 10000 + i.
  const mivo::PSOLASignal<T> shifted{x.data(), 10000, 4000};
  // The second field of PSOLASignal is the absolute position of its first sample. Position 11600
  // therefore reads sample 1600, and the answer comes back in absolute terms as 11850, not as
  // 1850.
  EXPECT_EQ(mivo::PSOLAPredict(shifted, 11600, 250, 1), 11850);
}

TYPED_TEST(PSOLACore, PredictionTiesAndEmptyRangesGiveTheFirstCandidate) {
  using T = TypeParam;
  // On silence no lag is better than another, so the result shows the tie rule: the candidate
  // scanned first stays. Scanning runs upward in both directions, which is why the backward case
  // gives 681, the candidate furthest from 1000. With period 0 the range is empty and the start
  // itself comes back.
  const std::vector<T> silence(2000, T(0));
  const mivo::PSOLASignal<T> s{silence.data(), 0, 2000};
  EXPECT_EQ(mivo::PSOLAPredict(s, 1000, 245, 1), 1171);
  EXPECT_EQ(mivo::PSOLAPredict(s, 1000, 245, -1), 681);
  EXPECT_EQ(mivo::PSOLAPredict(s, 1000, 0, 1), 1000);
  // Anticorrelated candidates (every c below -999) also give the first one.
  std::vector<T> x(2000, T(0));
  for (int i = 900; i < 1100; i++) x[i] = T(10);
  for (int i = 1100; i < 1700; i++) x[i] = T(-10);
  const mivo::PSOLASignal<T> y{x.data(), 0, 2000};
  EXPECT_EQ(mivo::PSOLAPredict(y, 1000, 245, 1), 1171);
}

TYPED_TEST(PSOLACore, PredictionNearTheBufferEndsReadsZeros) {
  using T = TypeParam;
  // The pulses lie at 50, 250, 450, 650 and 850, 200 apart, while the hint says 180. Its range
  // covers lags from 126 up to 234, so the real lag is among the candidates in both directions.
  std::vector<int> at;
  for (int p = 50; p < 1000; p += 200) at.push_back(p);
  const std::vector<T> x = Bumps<T>(at, 1000, 15);
  const mivo::PSOLASignal<T> s{x.data(), 0, 1000};
  // The 2T samples around the pulses reach past both ends of the buffer.
  EXPECT_EQ(mivo::PSOLAPredict(s, 50, 180, 1), 250);
  // Going back from 850, the candidates run from 616 up to 724, and the bump at 650 must win
  // although samples past 999 count as zero.
  EXPECT_EQ(mivo::PSOLAPredict(s, 850, 180, -1), 650);
  // Entirely outside: every correlation is 0, the first candidate wins.
  EXPECT_EQ(mivo::PSOLAPredict(s, 5000, 200, 1), 5140);
  // The first candidate backward is the lowest position: 1.3 periods of 200 is 260, and -3000 -
  // 260 = -3260. The forward case starts at 0.7 periods instead, hence 5140.
  EXPECT_EQ(mivo::PSOLAPredict(s, -3000, 200, -1), -3260);
}

TYPED_TEST(PSOLACore, ExtremeTakesTheFirstOfEqualValuesAndZeroOutside) {
  using T = TypeParam;
  // Both the maximum 3 and the minimum -2 occur twice, at positions 11 and 13 and at 12 and 14, so
  // a search that let a later equal value replace the earlier one would fail here.
  const std::vector<T> x = {T(-1), T(3), T(-2), T(3), T(-2)};
  const mivo::PSOLASignal<T> s{x.data(), 10, 5};  // positions 10 .. 14
  EXPECT_EQ(mivo::PSOLAExtreme(s, 10, 15, 1), 11);
  EXPECT_EQ(mivo::PSOLAExtreme(s, 10, 15, -1), 12);
  EXPECT_EQ(mivo::PSOLAExtreme(s, 10, 15, 0), 12);  // PeakSign <= 0: minima
  EXPECT_EQ(mivo::PSOLAExtreme(s, 12, 13, 1), 12);
  // An empty range has no sample to compare and gives its own start, so a caller cannot tell it
  // from a real extreme at that position.
  EXPECT_EQ(mivo::PSOLAExtreme(s, 12, 12, 1), 12);  // empty range
  // With only negative samples, a zero outside the buffer is the largest value there is. A search
  // for maxima can thus land outside the wave: at 8 before it, or at 13, the first position past
  // the last sample at 12. The search for minima stays on -3 at position 12.
  const std::vector<T> neg = {T(-1), T(-2), T(-3)};
  const mivo::PSOLASignal<T> n{neg.data(), 10, 3};
  EXPECT_EQ(mivo::PSOLAExtreme(n, 8, 13, 1), 8);     // the zeros before the buffer
  EXPECT_EQ(mivo::PSOLAExtreme(n, 8, 13, -1), 12);
  EXPECT_EQ(mivo::PSOLAExtreme(n, 11, 20, 1), 13);   // the zeros after it
  EXPECT_EQ(mivo::PSOLAExtreme(n, 100, 120, 1), 100);
}

// ---- the walks ---------------------------------------------------------------

// A wave, an F0 curve and an analyser set up as the unit-database generator does.
template <class T>
struct Walk {
  using A = Api<T>;
  // The analyser refers to the wave and the curve by pointer, so the three live together in one
  // object. Moving or copying a Walk after Run would leave those pointers aimed at the old
  // members.
  typename A::Lyzer lyzer;
  typename A::Wave wave;
  typename A::Curve curve;

  // The samples are copied into the wave, so x may be a temporary. The wave and the curve are not
  // attached here; each test does that itself, because the order of those calls is part of what is
  // tested.
  explicit Walk(const std::vector<T>& x, int rate = kRate) {
    A::Ctor(&lyzer);
    A::WaveCtorSize(&wave, static_cast<int>(x.size()));
    wave.SampleRate = rate;
    std::copy(x.begin(), x.end(), wave.Data);
    A::CurveCtor(&curve);
  }
  ~Walk() {
    // The analyser goes first, while the wave and the curve it points to still exist.
    A::Dtor(&lyzer);
    A::WaveDtor(&wave);
    A::CurveDtor(&curve);
  }
  // One point is enough for a constant: the tests rely on the curve giving f0 at positions far
  // from x = 0 too. Adding further points turns it into a glide.
  void ConstantF0(T f0) { A::CurveAdd(&curve, 0, f0); }

  // The generator's order of calls with onset vot; returns the pulses.
  std::vector<int> Run(int vot, int prevDest = 0) {
    // The wave has to come first, since SetPosition aborts without one.
    A::SetWave(&lyzer, &wave);
    A::SetPosition(&lyzer, vot + 3000);
    A::SetBound(&lyzer, static_cast<T>(vot));
    A::SetPitch(&lyzer, &curve);
    // Pre-analysis sets PeakSign, and both walks abort while it is unset. Its destination is
    // capped at the wave size for short waves. The checks are EXPECT because ASSERT needs a
    // function that returns void.
    EXPECT_EQ(A::PreAnalysisTo(&lyzer, std::min(vot + 10000, wave.Size)), 1);
    EXPECT_EQ(A::IterNextTo(&lyzer, wave.Size), 1);
    // The backward walk starts from InitPosition and not from where the forward walk ended, so it
    // can run last. It also lists the start pulse, so leaving it out would drop that pulse from
    // the result.
    EXPECT_EQ(A::PrevTo(&lyzer, prevDest), 1);
    return Pulses(lyzer.PulseList);
  }
};

// Pulse positions of a train at the given period with uniform jitter of
// +-jitter (relative) on every period.
std::vector<int> JitteredTrain(int first, int n, double period, double jitter, uint64_t seed) {
  // The position is carried as a double and rounded only for output, so rounding errors do not add
  // up over a long train. A start of 20 and a period of 245 without jitter give 20, 265, 510 and
  // so on. The same seed gives the same train.
  zepa_test::Noise noise(seed);
  std::vector<int> at;
  double p = first;
  while (p < n) {
    at.push_back(static_cast<int>(std::lround(p)));
    p += period * (1 + jitter * noise.Next());
  }
  // The positions ascend as long as the jitter is well below 1, and NearestDistance needs them
  // sorted.
  return at;
}

int NearestDistance(const std::vector<int>& sorted, int p) {
  // lower_bound finds the first entry not below p, so the nearest one is either that entry or the
  // one before it. For entries 100 and 300 and p = 180 the candidates are 120 and 80, and 80 is
  // returned. An empty list gives 1 << 30, which fails any tolerance check.
  auto it = std::lower_bound(sorted.begin(), sorted.end(), p);
  int d = 1 << 30;
  if (it != sorted.end()) d = std::min(d, *it - p);
  if (it != sorted.begin()) d = std::min(d, p - *(it - 1));
  return d;
}

template <class T>
class PSOLAWalk : public ::testing::Test {};
TYPED_TEST_SUITE(PSOLAWalk, Twins);

TYPED_TEST(PSOLAWalk, JitteredPulseTrainIsMarkedOnEveryPulse) {
  using T = TypeParam;
  // The four F0 values give periods of about 245, 401, 147 and 100 samples, and the lengths differ
  // too, so the walks end at different distances from a pulse.
  struct Case { double f0; int n; uint64_t seed; } cases[] = {
      {180, 2 * kRate, 1}, {110, kRate + 5000, 2}, {300, kRate, 3}, {440, kRate / 2 + 7000, 4}};
  for (const Case& c : cases) {
    const double period = kRate / c.f0;
    const std::vector<int> truth = JitteredTrain(37, c.n, period, 0.01, c.seed);
    Walk<T> walk(Impulses<T>(truth, c.n));
    walk.ConstantF0(static_cast<T>(c.f0));
    const std::vector<int> marks = walk.Run(0);
    EXPECT_EQ(walk.lyzer.PeakSign, 1);
    // Stops the test here if the walk found next to nothing, because front() and back() below need
    // a list that is not empty.
    ASSERT_GT(marks.size(), 4u);
    // Two separate errors are counted: worst is how far a mark lies from any true pulse, missed is
    // how many true pulses have no mark. Either alone could pass with bad marks, for example when
    // every second pulse is skipped exactly.
    int worst = 0;
    int missed = 0;
    for (int m : marks) {
      if (m >= c.n) continue;  // beyond the wave: nothing to mark
      worst = std::max(worst, NearestDistance(truth, m));
    }
    // Every true pulse inside the walked range carries a mark.
    for (int p : truth)
      if (p > marks.front() && p < marks.back() && NearestDistance(marks, p) > 2) missed++;
    EXPECT_LE(worst, 2) << "F0 " << c.f0;
    EXPECT_EQ(missed, 0) << "F0 " << c.f0;
    // A backward step is at most 1.3 periods and the first pulse lies at 37. At 180 Hz the first
    // mark must therefore lie below 318.5 + 37 = 355.5.
    EXPECT_LT(marks.front(), period * 1.3 + 37);  // the backward walk reaches the start
    EXPECT_GT(marks.back(), c.n - 1024 - period);  // the forward walk reaches the end
    // adjacent_find looks for a pair that does not increase, so reaching the end proves the marks
    // strictly ascending and free of duplicates, also across the seam between the two walks.
    EXPECT_TRUE(std::adjacent_find(marks.begin(), marks.end(), [](int a, int b) { return a >= b; }) == marks.end());
    EXPECT_EQ(walk.lyzer.SubWave.Size, mivo::kPSOLASubWaveSize);  // streaming buffer stays bounded
  }
}

TYPED_TEST(PSOLAWalk, StartPulseIsListedOnceAndOnlyByTheBackwardWalk) {
  using T = TypeParam;
  using A = Api<T>;
  // Without jitter the pulses are exactly 245 apart, the period at 180 Hz. The nearest ones to the
  // requested start of 3000 are 2960 and 3205, so pre-analysis has to move the position to reach
  // either.
  const std::vector<int> truth = JitteredTrain(20, 30000, 245, 0, 1);
  Walk<T> walk(Impulses<T>(truth, 30000));
  walk.ConstantF0(180);
  A::SetWave(&walk.lyzer, &walk.wave);
  A::SetPosition(&walk.lyzer, 3000);
  A::SetBound(&walk.lyzer, 0);
  A::SetPitch(&walk.lyzer, &walk.curve);
  A::PreAnalysisTo(&walk.lyzer, 13000);
  const int init = walk.lyzer.InitPosition;
  EXPECT_EQ(A::GetPosition(&walk.lyzer), init);
  EXPECT_LE(NearestDistance(truth, init), 2);  // the start pulse moved onto a pulse
  EXPECT_EQ(walk.lyzer.PulseList.Frames_Index, -1);  // pre-analysis adds nothing

  A::IterNextTo(&walk.lyzer, 30000);
  std::vector<int> forward = Pulses(walk.lyzer.PulseList);
  // The forward walk leaves the start pulse out. If it listed the pulse as well, the backward walk
  // would add it a second time.
  EXPECT_EQ(std::count(forward.begin(), forward.end(), init), 0);
  EXPECT_GT(forward.front(), init);

  // These two values are taken before the backward walk, which must leave the forward state as it
  // found it. Otherwise a later IterNextTo would go on from the wrong place.
  const int last = A::GetPosition(&walk.lyzer);
  const int subPosition = walk.lyzer.SubIterlyzer.LastPosition;
  A::PrevTo(&walk.lyzer, 0);
  EXPECT_EQ(A::GetPosition(&walk.lyzer), last);
  EXPECT_EQ(walk.lyzer.SubIterlyzer.LastPosition, subPosition);
  // The inner analyser's own list must be empty again after the walk, so that no leftover
  // positions reach the next one.
  EXPECT_EQ(walk.lyzer.SubIterlyzer.PosList.Frames_Index, -1);
  std::vector<int> all = Pulses(walk.lyzer.PulseList);
  EXPECT_EQ(std::count(all.begin(), all.end(), init), 1);
  // The destination itself is excluded: with PrevTo(0) no pulse is listed at 0 or below.
  EXPECT_GT(all.front(), 0);

  // The forward walk goes on where it stopped after a backward walk.
  A::IterNextTo(&walk.lyzer, 31000);
  EXPECT_GE(A::GetPosition(&walk.lyzer), last);
}

TYPED_TEST(PSOLAWalk, BelowTheBoundStepsByTheLastPeriod) {
  using T = TypeParam;
  using A = Api<T>;
  // F0 glides from 150 Hz at 0 to 200 Hz at 20000, and the pulses follow it.
  auto f0At = [](double x) { return 150 + 50 * std::min(std::max(x, 0.0), 20000.0) / 20000; };
  std::vector<int> truth;
  for (double p = 11; p < 20000; p += kRate / f0At(p)) truth.push_back(static_cast<int>(std::lround(p)));
  // Mirrors the period the analyser is expected to use: the rate divided by F0 at that position,
  // cut to a whole number. At 150 Hz that is 294, at 200 Hz it is 220.5 and becomes 220. Rounding
  // instead would break the exact step comparisons below.
  auto periodAt = [](Walk<T>& walk, int x) {
    return static_cast<int>(kRate / PMatch_Query(&walk.curve, static_cast<T>(x)));
  };
  {
    // Bound 2000: pulses are analysed down to the first one below 2000, then
    // placed at the period of the last analysed pulse.
    Walk<T> walk(Impulses<T>(truth, 20000));
    A::CurveAdd(&walk.curve, 0, 150);
    A::CurveAdd(&walk.curve, 20000, 200);
    const std::vector<int> marks = walk.Run(2000, 0);
    // Searching from the back finds the highest mark below the bound, which is the last one the
    // analyser placed by looking at the signal.
    auto below = std::find_if(marks.rbegin(), marks.rend(), [](int p) { return p < 2000; });
    ASSERT_NE(below, marks.rend());
    // Turns the reverse iterator into a forward index: with 10 marks and an offset of 6 from the
    // back, the index is 10 - 1 - 6 = 3. The following check makes sure a mark above it exists,
    // since the step is derived from that one.
    const size_t firstBelow = marks.size() - 1 - (below - marks.rbegin());
    ASSERT_LT(firstBelow + 1, marks.size());
    const int step = periodAt(walk, marks[firstBelow + 1]);
    // Guards the test itself. The start near 5000 has a period of about 271 and the pulse next to
    // the bound about 284. If the two were equal, the loop below could not tell which period was
    // used.
    EXPECT_NE(step, periodAt(walk, walk.lyzer.InitPosition));
    for (size_t k = 0; k < firstBelow; k++) EXPECT_EQ(marks[k + 1] - marks[k], step) << k;
    // The walk goes on until another step would reach 0 or less, so the first mark lies between 1
    // and one step.
    EXPECT_GT(marks.front(), 0);
    EXPECT_LE(marks.front(), step);
    // At and above the bound the marks are on the pulses.
    for (size_t k = firstBelow; k < marks.size(); k++) {
      // Marks past the last true pulse have nothing to be compared with, so they are left out.
      if (marks[k] < truth.back() + 10) {
        EXPECT_LE(NearestDistance(truth, marks[k]), 2) << marks[k];
      }
    }
  }
  {
    // The start already below the bound: the period of the start pulse throughout.
    Walk<T> walk(Impulses<T>(truth, 20000));
    A::CurveAdd(&walk.curve, 0, 150);
    A::CurveAdd(&walk.curve, 20000, 200);
    A::SetWave(&walk.lyzer, &walk.wave);
    // The start is below the bound from the beginning, so no backward step looks at the signal.
    // The forward walk is left out on purpose: the list then holds backward marks alone and must
    // end with the start pulse.
    A::SetPosition(&walk.lyzer, 5000);
    A::SetBound(&walk.lyzer, T(9000.7));
    // SetBound takes a sample-type value but the bound is stored as an integer, with the fraction
    // cut off.
    EXPECT_EQ(walk.lyzer.Bound, 9000);
    A::SetPitch(&walk.lyzer, &walk.curve);
    A::PreAnalysisTo(&walk.lyzer, 15000);
    const int init = walk.lyzer.InitPosition;
    const int step = periodAt(walk, init);
    A::PrevTo(&walk.lyzer, 1000);
    const std::vector<int> marks = Pulses(walk.lyzer.PulseList);
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks.back(), init);
    for (size_t k = 0; k + 1 < marks.size(); k++) EXPECT_EQ(marks[k + 1] - marks[k], step);
    EXPECT_GT(marks.front(), 1000);
    EXPECT_LE(marks.front(), 1000 + step);
  }
}

TYPED_TEST(PSOLAWalk, PolarityVote) {
  using T = TypeParam;
  using A = Api<T>;
  // The sign is decided by pre-analysis alone, so no walk is run. Signals without any variation
  // end up at minima, while impulses of either direction end up at maxima: a negative impulse
  // train does not turn the sign to -1.
  struct Case { const char* what; std::vector<T> x; int sign; } cases[] = {
      {"constant", std::vector<T>(20000, T(0.25)), -1},
      {"silent", std::vector<T>(20000, T(0)), -1},
      {"impulses", Impulses<T>(JitteredTrain(5, 20000, 200, 0, 1), 20000), 1},
      {"negative impulses", Impulses<T>(JitteredTrain(5, 20000, 200, 0, 1), 20000, T(-1)), 1},
  };
  for (const Case& c : cases) {
    Walk<T> walk(c.x);
    walk.ConstantF0(200);
    A::SetWave(&walk.lyzer, &walk.wave);
    A::SetPosition(&walk.lyzer, 3000);
    A::SetPitch(&walk.lyzer, &walk.curve);
    EXPECT_EQ(A::PreAnalysisTo(&walk.lyzer, 13000), 1);
    EXPECT_EQ(walk.lyzer.PeakSign, c.sign) << c.what;
    // The same value is expected for all four signals, so the cutoff follows from the settings and
    // not from the samples. The cast lets one comparison serve both twins.
    EXPECT_FLOAT_EQ(static_cast<float>(walk.lyzer.Cutoff), 1100.0f);
  }
  {
    // No block to vote on: maxima.
    Walk<T> walk(std::vector<T>(20000, T(0)));
    walk.ConstantF0(200);
    A::SetWave(&walk.lyzer, &walk.wave);
    A::SetPosition(&walk.lyzer, 3000);
    A::SetPitch(&walk.lyzer, &walk.curve);
    A::PreAnalysisTo(&walk.lyzer, 3000);
    EXPECT_EQ(walk.lyzer.PeakSign, 1);
  }
  {
    // Mostly flat (more than half the blocks constant): marked at minima.
    std::vector<T> x(20000, T(0));
    // Run(0) analyses from 3000 to 10000, and the impulses fill about the first 2500 of those 7000
    // samples. The flat blocks are therefore in the majority and decide the vote.
    for (int p = 3000; p < 5500; p += 200) x[p] = 1;
    Walk<T> walk(x);
    walk.ConstantF0(200);
    const std::vector<int> marks = walk.Run(0);
    EXPECT_EQ(walk.lyzer.PeakSign, -1);
    EXPECT_FALSE(marks.empty());
  }
}

TYPED_TEST(PSOLAWalk, WalksNearTheWaveEndsStayInside) {
  using T = TypeParam;
  using A = Api<T>;
  // A short wave: the start, both walks and every search reach past its ends.
  const std::vector<int> truth = JitteredTrain(3, 1500, 300, 0, 1);
  Walk<T> walk(Impulses<T>(truth, 1500));
  walk.ConstantF0(147);
  A::SetWave(&walk.lyzer, &walk.wave);
  A::SetPosition(&walk.lyzer, 700);
  A::SetPitch(&walk.lyzer, &walk.curve);
  EXPECT_EQ(A::PreAnalysisTo(&walk.lyzer, 1500), 1);
  EXPECT_EQ(A::IterNextTo(&walk.lyzer, 5000), 1);
  EXPECT_EQ(A::PrevTo(&walk.lyzer, -2000), 1);
  const std::vector<int> marks = Pulses(walk.lyzer.PulseList);
  EXPECT_GT(marks.size(), 3u);
  EXPECT_GT(marks.front(), -2000);
  for (int m : marks) {
    if (m > 0 && m < truth.back() + 10) {  // after the last pulse the walk only keeps its pace
      EXPECT_LE(NearestDistance(truth, m), 2) << m;
    }
  }
}

TYPED_TEST(PSOLAWalk, WildPitchValuesStillEndTheWalks) {
  using T = TypeParam;
  using A = Api<T>;
  // F0 curves that are 0, negative or far above the rate give no period; the
  // walks still finish, every pulse strictly further than the one before.
  for (T f0 : {T(0), T(-50), T(1e9), T(30000)}) {
    Walk<T> walk(Impulses<T>(JitteredTrain(5, 12000, 200, 0, 1), 12000));
    walk.ConstantF0(f0);
    A::SetWave(&walk.lyzer, &walk.wave);
    A::SetPosition(&walk.lyzer, 3000);
    A::SetPitch(&walk.lyzer, &walk.curve);
    A::PreAnalysisTo(&walk.lyzer, 12000);
    // The destinations are taken relative to the analyser's own positions because pre-analysis may
    // have moved the start, and a destination that is not strictly ahead aborts.
    A::IterNextTo(&walk.lyzer, walk.lyzer.LastPosition + 3000);
    A::PrevTo(&walk.lyzer, walk.lyzer.InitPosition - 2000);
    const std::vector<int> marks = Pulses(walk.lyzer.PulseList);
    EXPECT_TRUE(std::adjacent_find(marks.begin(), marks.end(), [](int a, int b) { return a >= b; }) == marks.end()) << f0;
  }
}

TYPED_TEST(PSOLAWalk, ANewRunOnTheSameWaveRepeatsTheFirst) {
  using T = TypeParam;
  using A = Api<T>;
  const std::vector<int> truth = JitteredTrain(20, 30000, 220, 0.01, 9);
  Walk<T> walk(Impulses<T>(truth, 30000));
  walk.ConstantF0(200);
  const std::vector<int> first = walk.Run(0);
  // Clear is called on an analyser that has walked to the end of the wave. Run then repeats the
  // setters and the pre-analysis, and equal marks prove that no state of the first run leaks into
  // the second.
  A::Clear(&walk.lyzer);
  EXPECT_EQ(walk.lyzer.PulseList.Frames_Index, -1);
  const std::vector<int> second = walk.Run(0);
  EXPECT_EQ(first, second);
}

TYPED_TEST(PSOLAWalk, FromCopiesEverythingButTheBound) {
  using T = TypeParam;
  using A = Api<T>;
  const std::vector<int> truth = JitteredTrain(20, 20000, 245, 0, 1);
  Walk<T> walk(Impulses<T>(truth, 20000));
  walk.ConstantF0(180);
  walk.Run(1000);
  typename A::Lyzer copy;
  A::Ctor(&copy);
  // The source was run with bound 1000. Giving the copy a different bound beforehand shows that
  // From leaves the field alone, rather than resetting it.
  A::SetBound(&copy, 77);
  A::From(&copy, &walk.lyzer);
  EXPECT_EQ(copy.Bound, 77);
  EXPECT_EQ(Pulses(copy.PulseList), Pulses(walk.lyzer.PulseList));
  EXPECT_EQ(copy.LastPosition, walk.lyzer.LastPosition);
  EXPECT_EQ(copy.InitPosition, walk.lyzer.InitPosition);
  EXPECT_EQ(copy.PeakSign, walk.lyzer.PeakSign);
  // The wave and the curve are shared by pointer, so they must outlive both analysers. The window
  // below is different: each analyser has its own buffer with the same contents.
  EXPECT_EQ(copy.Wave, walk.lyzer.Wave);
  EXPECT_EQ(copy.RefF0, walk.lyzer.RefF0);
  EXPECT_EQ(copy.Cutoff, walk.lyzer.Cutoff);
  EXPECT_NE(copy.Window, walk.lyzer.Window);
  EXPECT_EQ(std::memcmp(copy.Window, walk.lyzer.Window, sizeof(T) * 512), 0);
  EXPECT_EQ(copy.SubWave.StartPos, walk.lyzer.SubWave.StartPos);
  // The inner synthesiser must write into the copy's own SubWave. A pointer taken over unchanged
  // would make the copy render into the source's buffer, and dangle once the source is destroyed.
  EXPECT_EQ(static_cast<void*>(copy.SubItersizer.Wave), static_cast<void*>(&copy.SubWave));
  // The copy goes on by itself.
  EXPECT_EQ(A::IterNextTo(&copy, 25000), 1);
  // The copy has walked further forward by now, but new pulses go to the end, so the first entry
  // of both lists is still the same.
  EXPECT_EQ(A::Fetch(&copy, 0), A::Fetch(&walk.lyzer, 0));
  const int firstPulse = A::Fetch(&walk.lyzer, 0);
  // Extract removes the entry it returns, while Fetch only reads it. After the removal index 0
  // holds the next pulse, which differs because the marks strictly ascend.
  EXPECT_EQ(A::Extract(&walk.lyzer, 0), firstPulse);
  EXPECT_NE(A::Fetch(&walk.lyzer, 0), firstPulse);
  A::Dtor(&copy);
}

// Escapes a literal text for a death-test pattern.
std::string Literal(const std::string& text) {
  // The expected texts contain characters with a meaning in a regular expression. Unescaped, the
  // "()" in a function name would be an empty group and the printed parentheses would not match,
  // while a full stop would accept any character.
  std::string out;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

TYPED_TEST(PSOLAWalk, BrokenCallingOrdersAbortWithTheirReason) {
  // In this style the child process runs the test binary again up to the death statement, instead
  // of continuing from a plain fork. That is slower but does not depend on which threads exist at
  // that moment.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  using T = TypeParam;
  using A = Api<T>;
  // Each setup stops at a different stage: kNothing has a pitch curve but no wave or position,
  // kNoPitch has a wave and a position, kPositioned has all three, and kPreAnalysed has run the
  // pre-analysis as well. Each row is thus meant to hit the one condition it names.
  enum Setup { kNothing, kNoPitch, kPositioned, kPreAnalysed };
  struct Case {
    Setup setup;
    const char* op;
    // Two kPositioned rows use 3000, the current position, although pre-analysis is missing too.
    // They expect the complaint about the position, which fixes the order of the checks:
    // destination first, then PeakSign. The value -1 stands for the position after pre-analysis,
    // which is not known when the table is written.
    int position;  // SetPosition(3000) precedes the step, except with kNothing
    const char* condition;
    const char* reason;
  } cases[] = {
      {kNothing, "SetPosition", 3000, "This -> Wave", "improper call sequence(Wave not set yet)."},
      {kNothing, "PreAnalysisTo", 13000, "This -> Wave", "require wave."},
      {kNothing, "IterNextTo", 13000, "This -> Wave", "require wave."},
      {kNothing, "PrevTo", 0, "This -> Wave", "require wave."},
      {kNoPitch, "PreAnalysisTo", 13000, "This -> RefF0", "require pitch curve."},
      {kNoPitch, "IterNextTo", 13000, "This -> RefF0", "require pitch curve."},
      {kNoPitch, "PrevTo", 0, "This -> RefF0", "require pitch curve."},
      {kPositioned, "IterNextTo", 13000, "This -> PeakSign", "require pre-analysis."},
      {kPositioned, "IterNextTo", 3000, "Position > This -> LastPosition",
       "destination position earlier than last position."},
      {kPreAnalysed, "IterNextTo", -1, "Position > This -> LastPosition",
       "destination position earlier than last position."},
      {kPositioned, "PrevTo", 0, "This -> PeakSign", "require pre-analysis."},
      {kPositioned, "PrevTo", 3000, "Position < This -> InitPosition",
       "destination position later than initial position."},
      {kPreAnalysed, "PrevTo", 20000, "Position < This -> InitPosition",
       "destination position later than initial position."},
  };
  for (const Case& c : cases) {
    const std::string function = std::string("Mivo_PSOLAIterlyzer_") + A::kName + "_" + c.op;
    // Everything is matched literally except the number in the assertion's location, so moving
    // code around in the analyser does not break the pattern. The function name contains the twin,
    // which catches a wrapper that calls the wrong one.
    const std::string pattern = Literal("RAssert failed: Mivo/src/Iterator/_PSOLAIterlyzer:") + "[0-9]+" +
                                Literal(", " + function + "(), at '" + c.condition + "' " + c.reason);
    // The whole setup is inside the lambda, so it runs in the child process and each row starts
    // from a fresh analyser.
    auto run = [&c]() {
      Walk<T> walk(Impulses<T>(JitteredTrain(5, 20000, 200, 0, 1), 20000));
      walk.ConstantF0(200);
      if (c.setup != kNothing) {
        A::SetWave(&walk.lyzer, &walk.wave);
        A::SetPosition(&walk.lyzer, 3000);
      }
      if (c.setup != kNoPitch) A::SetPitch(&walk.lyzer, &walk.curve);
      if (c.setup == kPreAnalysed) A::PreAnalysisTo(&walk.lyzer, 13000);
      int position = c.position;
      if (position == -1) position = walk.lyzer.LastPosition;  // exactly the current position
      const std::string op = c.op;
      if (op == "SetPosition") A::SetPosition(&walk.lyzer, position);
      if (op == "PreAnalysisTo") A::PreAnalysisTo(&walk.lyzer, position);
      if (op == "IterNextTo") A::IterNextTo(&walk.lyzer, position);
      if (op == "PrevTo") A::PrevTo(&walk.lyzer, position);
    };
    EXPECT_DEATH(run(), pattern) << function << " " << c.reason;
  }
}

// ---- real voice ----------------------------------------------------------------

TEST(PSOLARealVoice, ConsecutivePulsesAreOneTrackedPeriodApart) {
  ZEPA_REQUIRE_FIXTURES();
  for (const char* unit : zepa_test::kVoicedUnits) {
    zepa_test::TrackedUnit u(zepa_test::Fixture(std::string(unit) + ".wav"));
    ASSERT_TRUE(u.tracked) << unit;
    Mivo_PSOLAIterlyzer_Float p;
    Mivo_PSOLAIterlyzer_Float_Ctor(&p);
    Mivo_PSOLAIterlyzer_Float_SetWave(&p, &u.wave);
    // The same order of calls and the same offsets as in Walk::Run, but with the onset and the F0
    // curve taken from the tracked recording instead of chosen values.
    Mivo_PSOLAIterlyzer_Float_SetPosition(&p, u.vot + 3000);
    Mivo_PSOLAIterlyzer_Float_SetBound(&p, static_cast<float>(u.vot));
    Mivo_PSOLAIterlyzer_Float_SetPitch(&p, &u.f0.F0Curve);
    ASSERT_EQ(Mivo_PSOLAIterlyzer_Float_PreAnalysisTo(&p, std::min(u.vot + 10000, u.wave.Size)), 1);
    ASSERT_EQ(Mivo_PSOLAIterlyzer_Float_IterNextTo(&p, u.wave.Size), 1);
    ASSERT_EQ(Mivo_PSOLAIterlyzer_Float_PrevTo(&p, 0), 1);
    EXPECT_EQ(u.wave.WinSize, 2048);  // the wave has its own window back
    const std::vector<int> marks = Pulses(p.PulseList);

    // The voiced part: the onset up to the end of the longest stretch the F0
    // track follows without a gap (points at most three hops apart). The
    // cleaned track can keep stray points out in the fading tail, and the
    // curve only interpolates towards them.
    const PMatch_Float_Float& c = u.f0.F0Curve;
    // The curve's points are read from index 1 up to and including X_Index. The three values start
    // as a run of one point, so a curve with a single point skips the loop and still gives valid
    // indices.
    int runStart = 1, bestStart = 1, bestEnd = 1;
    for (int i = 2; i <= c.X_Index; i++) {
      // A gap of more than 768 samples starts a new run at the point after it. Length is counted
      // in points, and the strict comparison keeps the earlier of two equal runs: if points 1 to 3
      // and 4 to 6 form two runs, 1 to 3 is chosen.
      if (c.X[i] - c.X[i - 1] > 3 * 256) runStart = i;
      if (i - runStart > bestEnd - bestStart) bestStart = runStart, bestEnd = i;
    }
    const int voicedStart = std::max(u.vot, static_cast<int>(c.X[bestStart]));
    const int voicedEnd = static_cast<int>(c.X[bestEnd]);
    int pairs = 0, off = 0;
    double worst = 0;
    for (size_t k = 0; k + 1 < marks.size(); k++) {
      // Both pulses have to lie in the voiced part, so a pair that straddles either end is not
      // judged.
      if (marks[k] < voicedStart || marks[k + 1] > voicedEnd) continue;
      // F0 is read halfway between the two pulses, so a glide does not favour either side. At a
      // rate of 44100 and 200 Hz the period is 220.5, and a spacing of 230 gives an error of about
      // 4.3 %.
      const float mid = 0.5f * (marks[k] + marks[k + 1]);
      const double period = u.wave.SampleRate / PMatch_Float_Float_Query(&u.f0.F0Curve, mid).Y;
      const double err = std::fabs((marks[k + 1] - marks[k]) - period) / period;
      worst = std::max(worst, err);
      pairs++;
      if (err > 0.10) off++;
    }
    std::printf("  %-4s VOT %6d, %3d pulse pairs in the voiced part, worst %.1f %%, %d beyond 10 %%\n",
                unit, u.vot, pairs, worst * 100, off);
    // Real cycles vary: at the nasal-vowel junction of "ma" one cycle is
    // 10.5 % shorter than the smoothed track (Praat's own pulses there show
    // the same short cycle), so a single pair per unit may pass 10 %.
    EXPECT_GT(pairs, 50) << unit;
    EXPECT_LE(off, 1) << unit;
    EXPECT_LT(worst, 0.15) << unit;
    Mivo_PSOLAIterlyzer_Float_Dtor(&p);
  }
}

}  // namespace
