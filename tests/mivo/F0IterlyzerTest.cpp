// F0 tracking: frame positions of the walks, tracking and fixed-range
// acceptance, silence, outlier removal, the calling-order checks, and the
// accuracy of the curve on harmonic sources, a glide and real voice.

#include "mivo/Iterator/F0Iterlyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "F0TestKit.h"
#include "Fixtures.h"
#include "Held.h"
#include "Signals.h"
#include "kesh/String.h"
#include "mivo/F0.h"
#include "kesh/Scoped.h"

namespace {

using f0_test::AssertLine;
using f0_test::OwnedWave;

constexpr int kRate = 44100;
constexpr int kWin = 2048;

struct Tracker : kesh::Scoped<Mivo_F0Iterlyzer_Float, Mivo_F0Iterlyzer_Float_Ctor, Mivo_F0Iterlyzer_Float_Dtor> {
  explicit Tracker(Sorv_Wave_Float* w) {
    Mivo_F0Iterlyzer_Float_SetHopSize(get(), 256);
    if (w) Mivo_F0Iterlyzer_Float_SetWave(get(), w);
  }
  std::vector<float> X() const {
    const PMatch_Float_Float& c = get()->F0Curve;
    return std::vector<float>(c.X, c.X + c.X_Index + 1);
  }
  std::vector<float> Y() const {
    const PMatch_Float_Float& c = get()->F0Curve;
    return std::vector<float>(c.Y, c.Y + c.Y_Index + 1);
  }
};

std::vector<float> Voice(double f0, int n, double noise = 0.01, uint64_t seed = 7) {
  std::vector<float> x = zepa_test::Sawtooth(f0, 0.5, n);
  zepa_test::AddNoise(x, noise, seed);
  return x;
}

TEST(F0Iterlyzer, Defaults) {
  Mivo_F0Iterlyzer_Float t;
  Mivo_F0Iterlyzer_Float_Ctor(&t);
  EXPECT_EQ(t.MaxF0, 1500.0f);
  EXPECT_EQ(t.MinF0, 50.0f);
  EXPECT_EQ(t.Tolerance, 0.3f);
  EXPECT_EQ(t.AmpThreshold, 0.001f);
  EXPECT_EQ(t.FixedRange, 0);
  EXPECT_EQ(t.Method, 0);
  EXPECT_EQ(t.YINWinSize, 500);
  EXPECT_EQ(t.YINThreshold, 0.2f);
  EXPECT_EQ(t.Wave, nullptr);
  EXPECT_EQ(t.HopSize, 256);
  EXPECT_EQ(t.InitF0, 0.0f);
  EXPECT_EQ(t.RefF0, 0.0f);
  ASSERT_EQ(t.F0Curve.X_Index, 0);
  EXPECT_EQ(t.F0Curve.X[0], 0.0f);
  EXPECT_EQ(t.F0Curve.Y[0], 0.0f);
  Mivo_F0Iterlyzer_Float_Dtor(&t);
}

TEST(F0Iterlyzer, WalksAnalyseTheDocumentedPositions) {
  OwnedWave w(Voice(220, 8000), kWin);
  Tracker tr(w.get());
  tr->FixedRange = 1;  // every voiced frame leaves a point
  Mivo_F0Iterlyzer_Float_SetRefFreq(tr.get(), 220);
  Mivo_F0Iterlyzer_Float_SetPosition(tr.get(), 1000);
  Mivo_F0Iterlyzer_Float_IterNextTo(tr.get(), 2000);
  EXPECT_EQ(tr.X(), (std::vector<float>{0, 1000, 1256, 1512, 1768}));
  EXPECT_EQ(Mivo_F0Iterlyzer_Float_GetPosition(tr.get()), 2024);
  // Nothing happens for a destination at or before the position.
  Mivo_F0Iterlyzer_Float_IterNextTo(tr.get(), 2024);
  EXPECT_EQ(Mivo_F0Iterlyzer_Float_GetPosition(tr.get()), 2024);

  Tracker back(w.get());
  back->FixedRange = 1;
  Mivo_F0Iterlyzer_Float_SetRefFreq(back.get(), 220);
  Mivo_F0Iterlyzer_Float_SetPosition(back.get(), 1000);
  Mivo_F0Iterlyzer_Float_IterPrevTo(back.get(), 0);
  // The next step would need a position above the hop, 256.
  EXPECT_EQ(back.X(), (std::vector<float>{0, 232, 488, 744}));
  EXPECT_EQ(Mivo_F0Iterlyzer_Float_GetPosition(back.get()), 232);
  EXPECT_EQ(back->InitPosition, 1000);
}

TEST(F0Iterlyzer, PrevToStartsAtInitF0AndRestoresPositionAndReference) {
  OwnedWave w(Voice(220, 12000), kWin);
  Tracker tr(w.get());
  Mivo_F0Iterlyzer_Float_SetPosition(tr.get(), 6000);
  ASSERT_EQ(Mivo_F0Iterlyzer_Float_PreAnalysisTo(tr.get(), 10000), 1);
  EXPECT_NEAR(tr->InitF0, 220, 2.2);
  EXPECT_EQ(tr->RefF0, tr->InitF0);
  EXPECT_EQ(tr->F0Curve.X_Index, 0);  // the pre-analysis adds no point
  Mivo_F0Iterlyzer_Float_IterNextTo(tr.get(), 8000);
  const int position = Mivo_F0Iterlyzer_Float_GetPosition(tr.get());
  // Move the reference away: PrevTo must not use it, and must give it back.
  tr->RefF0 = 150;
  Mivo_F0Iterlyzer_Float_PrevTo(tr.get(), 4000);
  EXPECT_EQ(Mivo_F0Iterlyzer_Float_GetPosition(tr.get()), position);
  EXPECT_EQ(tr->RefF0, 150.0f);
  const std::vector<float> x = tr.X();
  EXPECT_EQ(x, (std::vector<float>{0, 3952, 4208, 4464, 4720, 4976, 5232, 5488, 5744, 6000, 6256, 6512, 6768, 7024, 7280,
                                   7536, 7792}));
  for (float f : tr.Y()) {
    if (f != 0) {
      EXPECT_NEAR(f, 220, 2.2);
    }
  }
  // SetPosition after the pre-analysis moves both positions, keeps the F0s.
  const float init = tr->InitF0;
  Mivo_F0Iterlyzer_Float_SetPosition(tr.get(), 100);
  EXPECT_EQ(tr->InitPosition, 100);
  EXPECT_EQ(tr->InitF0, init);
}

TEST(F0Iterlyzer, FailedPreAnalysisChangesNothing) {
  OwnedWave w(std::vector<float>(12000, 0.0f), kWin);
  Tracker tr(w.get());
  Mivo_F0Iterlyzer_Float_SetPosition(tr.get(), 2000);
  EXPECT_EQ(Mivo_F0Iterlyzer_Float_PreAnalysisTo(tr.get(), 10000), 0);
  EXPECT_EQ(tr->InitF0, 0.0f);
  EXPECT_EQ(tr->RefF0, 0.0f);
}

// The per-frame step on a steady tone, tracking around RefF0 200 Hz with
// tolerance 0.3: estimates within 60 Hz are accepted and become the
// reference, others leave no point and keep it.
TEST(F0Iterlyzer, TrackingAcceptsWithinTheTolerance) {
  struct Case {
    double f0;
    bool accepted;
  };
  const Case cases[] = {{240, true}, {165, true}, {139, false}, {266, false}, {205, true}};
  for (int method : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "method " << method << ", " << c.f0 << " Hz");
      OwnedWave w(Voice(c.f0, 8000), kWin);
      Tracker tr(w.get());
      tr->Method = static_cast<uint8_t>(method);
      Mivo_F0Iterlyzer_Float_SetRefFreq(tr.get(), 200);
      Mivo_F0Iterlyzer_Float_SetPosition(tr.get(), 3000);
      std::vector<float> buffer(kWin);
      const int added = Mivo_F0Iterlyzer_Float__IterProcess(tr.get(), buffer.data());
      EXPECT_EQ(added, c.accepted ? 1 : 0);
      EXPECT_EQ(tr->F0Curve.X_Index, c.accepted ? 1 : 0);
      if (c.accepted) {
        EXPECT_NEAR(tr->RefF0, c.f0, 0.01 * c.f0);
        EXPECT_EQ(tr->F0Curve.Y[1], tr->RefF0);
      } else {
        EXPECT_EQ(tr->RefF0, 200.0f);
      }
      EXPECT_EQ(Mivo_F0Iterlyzer_Float_GetPosition(tr.get()), 3000);  // no move
    }
  }
}

TEST(F0Iterlyzer, FixedRangeBoundsAreStrict) {
  OwnedWave w(Voice(220, 8000), kWin);
  // YIN's result does not depend on the bounds once its lag range covers the period.
  const float f = Mivo_F0FromWave_YIN_Float(w.get(), 3000, 50.0f, 500, 0.2f);
  ASSERT_NEAR(f, 220, 2.2);
  struct Case {
    float minF0, maxF0;
    bool accepted;
  };
  const Case cases[] = {{100, f, false}, {100, std::nextafter(f, 1e9f), true}, {f, 1500, false},
                        {std::nextafter(f, 0.0f), 1500, true}};
  for (const Case& c : cases) {
    Tracker tr(w.get());
    tr->FixedRange = 1;
    tr->Method = 1;
    tr->MinF0 = c.minF0;
    tr->MaxF0 = c.maxF0;
    tr->RefF0 = 999;  // not used, not changed
    Mivo_F0Iterlyzer_Float_SetPosition(tr.get(), 3000);
    std::vector<float> buffer(kWin);
    EXPECT_EQ(Mivo_F0Iterlyzer_Float__IterProcess(tr.get(), buffer.data()), c.accepted ? 1 : 0);
    EXPECT_EQ(tr->RefF0, 999.0f);
  }
}

TEST(F0Iterlyzer, FramesBelowTheAmplitudeThresholdAreSkipped) {
  // All negative, however loud: the signed maximum is below the threshold.
  std::vector<float> x = zepa_test::Sawtooth(220.0, 0.3, 8000);
  for (auto& v : x) v = -0.35f - v;  // in [-0.65, -0.05]
  OwnedWave w(x, kWin);
  Tracker tr(w.get());
  tr->FixedRange = 1;
  tr->Method = 2;  // would abort if any frame reached an estimator
  Mivo_F0Iterlyzer_Float_SetRefFreq(tr.get(), 220);
  Mivo_F0Iterlyzer_Float_SetPosition(tr.get(), 0);
  Mivo_F0Iterlyzer_Float_IterNextTo(tr.get(), 8000);
  EXPECT_EQ(tr->F0Curve.X_Index, 0);
  // Past the end of the wave the samples read as 0: silent too.
  OwnedWave v(Voice(220, 4000), kWin);
  Tracker past(v.get());
  past->Method = 2;
  Mivo_F0Iterlyzer_Float_SetRefFreq(past.get(), 220);
  Mivo_F0Iterlyzer_Float_SetPosition(past.get(), 4000);
  Mivo_F0Iterlyzer_Float_IterNextTo(past.get(), 9000);
  EXPECT_EQ(past->F0Curve.X_Index, 0);
}

TEST(F0Iterlyzer, FromAndClear) {
  OwnedWave w(Voice(220, 8000), kWin);
  Tracker tr(w.get());
  tr->FixedRange = 1;
  tr->MinF0 = 60;
  Mivo_F0Iterlyzer_Float_SetRefFreq(tr.get(), 220);
  Mivo_F0Iterlyzer_Float_SetPosition(tr.get(), 2000);
  Mivo_F0Iterlyzer_Float_IterNextTo(tr.get(), 3000);
  Tracker copy(nullptr);
  Mivo_F0Iterlyzer_Float_From(copy.get(), tr.get());
  EXPECT_EQ(copy.X(), tr.X());
  EXPECT_EQ(copy.Y(), tr.Y());
  EXPECT_EQ(copy->Wave, w.get());
  EXPECT_EQ(copy->MinF0, 60.0f);
  EXPECT_EQ(copy->LastPosition, tr->LastPosition);
  copy->F0Curve.Y[1] = -1;
  EXPECT_NE(tr->F0Curve.Y[1], -1);
  Mivo_F0Iterlyzer_Float_Clear(copy.get());
  EXPECT_EQ(copy.X(), (std::vector<float>{0}));
  EXPECT_EQ(copy.Y(), (std::vector<float>{0}));
  EXPECT_EQ(copy->RefF0, 220.0f);
}

// ---- outlier removal -------------------------------------------------------

using zepa_test::Curve;

TEST(F0PostProcess, FivePointsOrFewerAreLeftAlone) {
  Curve c({0, 100, 200, 300, 400}, {0, 200, 900, 200, 200});
  Mivo_F0PostProcess_Float(c, 4000, 0.15f, 50, 700);
  EXPECT_EQ(c.Y(), (std::vector<float>{0, 200, 900, 200, 200}));
}

TEST(F0PostProcess, RemovesOutliersAndKeepsTheLastPoint) {
  struct Case {
    const char* name;
    std::vector<float> x, y;
    int window;
    std::vector<float> keptX, keptY;
  };
  const Case cases[] = {
      // The placeholder takes the second point's F0 and stays; the 300 Hz
      // point departs from the median 200 by more than 15 %.
      {"Outlier", {0, 256, 512, 768, 1024, 1280, 1536}, {0, 200, 202, 300, 198, 201, 199}, 4000,
       {0, 256, 512, 1024, 1280, 1536}, {200, 200, 202, 198, 201, 199}},
      // The last point is never examined, even far off.
      {"LastNeverRemoved", {0, 256, 512, 768, 1024, 1280}, {0, 200, 200, 200, 200, 900}, 4000,
       {0, 256, 512, 768, 1024, 1280}, {200, 200, 200, 200, 200, 900}},
      // Points beyond the F0 bounds go, whatever their neighbours.
      {"Bounds", {0, 256, 512, 768, 1024, 1280, 1536}, {0, 40, 40, 40, 40, 40, 40}, 4000,
       {1536}, {40}},
      // The placeholder is removed when the second point lies beyond the window.
      {"LonePlaceholder", {0, 5000, 5256, 5512, 5768, 6024}, {0, 220, 221, 219, 220, 222}, 4000,
       {5000, 5256, 5512, 5768, 6024}, {220, 221, 219, 220, 222}},
      // With window 255 a point's neighbourhood is itself and the point
      // before it. At 768 the values 240, 200 give the upper middle 240, from
      // which 200 departs by 16.7 %; the placeholder has no other point
      // within reach and goes too.
      {"UpperMiddle", {0, 256, 512, 768, 1024, 1280, 1536}, {0, 240, 240, 200, 200, 200, 200}, 255,
       {256, 512, 1024, 1280, 1536}, {240, 240, 200, 200, 200}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Curve c(k.x, k.y);
    Mivo_F0PostProcess_Float(c, k.window, 0.15f, 50, 700);
    EXPECT_EQ(c.X(), k.keptX);
    EXPECT_EQ(c.Y(), k.keptY);
    // The curve still answers queries after the removal.
    EXPECT_EQ(PMatch_Float_Float_Query(c, k.keptX.back() + 10).Y, k.keptY.back());
  }
}

// ---- calling-order checks ------------------------------------------------

struct Misuse {
  const char* name;
  void (*run)();
  const char* function;
  const char* condition;
  const char* reason;
};

OwnedWave& SharedWave() {
  static OwnedWave w(Voice(220, 8000), kWin);
  return w;
}

const Misuse kMisuses[] = {
    {"IterNextToWithoutReference", [] { Tracker tr(SharedWave().get()); Mivo_F0Iterlyzer_Float_IterNextTo(tr, 5000); },
     "Mivo_F0Iterlyzer_Float_IterNextTo", "This -> RefF0", "require pre-analysis."},
    {"IterPrevToWithoutReference", [] { Tracker tr(SharedWave().get()); Mivo_F0Iterlyzer_Float_IterPrevTo(tr, 0); },
     "Mivo_F0Iterlyzer_Float_IterPrevTo", "This -> RefF0", "require pre-analysis."},
    {"PrevToWithoutInitF0",
     [] {
       Tracker tr(SharedWave().get());
       Mivo_F0Iterlyzer_Float_SetRefFreq(tr.get(), 200);  // a reference alone is not enough
       Mivo_F0Iterlyzer_Float_PrevTo(tr.get(), 0);
     },
     "Mivo_F0Iterlyzer_Float_PrevTo", "This -> InitF0", "require pre-analysis."},
    {"UnknownMethod",
     [] {
       Tracker tr(SharedWave().get());
       tr->Method = 2;
       Mivo_F0Iterlyzer_Float_SetRefFreq(tr.get(), 200);
       Mivo_F0Iterlyzer_Float_SetPosition(tr.get(), 2000);
       Mivo_F0Iterlyzer_Float_IterNextTo(tr.get(), 3000);
     },
     "Mivo_F0Iterlyzer_Float__IterProcess", "0", "No method assigned."},
    {"ZeroHop",
     [] {
       Tracker tr(SharedWave().get());
       Mivo_F0Iterlyzer_Float_SetHopSize(tr.get(), 0);
       Mivo_F0Iterlyzer_Float_SetRefFreq(tr.get(), 200);
       Mivo_F0Iterlyzer_Float_IterNextTo(tr.get(), 3000);
     },
     "Mivo_F0Iterlyzer_Float_IterNextTo", "This -> HopSize > 0", "require hopsize."},
    {"WithoutWave",
     [] {
       Tracker tr(nullptr);
       Mivo_F0Iterlyzer_Float_PreAnalysisTo(tr.get(), 3000);
     },
     "Mivo_F0Iterlyzer_Float_PreAnalysisTo", "This -> Wave", "require wave."},
};

TEST(F0IterlyzerDeathTest, BrokenCallingOrderAbortsWithItsLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Misuse& m : kMisuses) {
    SCOPED_TRACE(m.name);
    EXPECT_DEATH(m.run(), AssertLine("Mivo/src/Iterator/_F0Iterlyzer", m.function, m.condition, m.reason));
  }
  // The wave's window is checked by the estimators.
  EXPECT_DEATH(
      {
        OwnedWave bare(Voice(220, 8000));
        Tracker tr(bare.get());
        Mivo_F0Iterlyzer_Float_SetPosition(tr.get(), 1000);
        Mivo_F0Iterlyzer_Float_PreAnalysisTo(tr.get(), 3000);
      },
      AssertLine("Mivo/src/_F0", "Mivo_SecureF0FromWave_Float", "((Sorv_Wave_Float*)Sorc) -> Window",
                 "source Wave does not contain a window."));
}

// ---- accuracy ----------------------------------------------------------------

// Runs the tracker as the unit-database generator does: pre-analyse from a
// start position, walk back to 0 and forward to the end.
struct TrackResult {
  std::vector<float> x, y;
  float initF0 = 0;
};

TrackResult Track(Sorv_Wave_Float* w, bool fixedRange, int method, float minF0, float maxF0, int start) {
  Tracker tr(w);
  tr->FixedRange = fixedRange ? 1 : 0;
  tr->Method = static_cast<uint8_t>(method);
  tr->MinF0 = minF0;
  tr->MaxF0 = maxF0;
  tr->AmpThreshold = 0.01f;
  tr->YINWinSize = 300;
  Mivo_F0Iterlyzer_Float_SetPosition(tr.get(), start);
  TrackResult r;
  if (!Mivo_F0Iterlyzer_Float_PreAnalysisTo(tr.get(), std::min(w->Size, start + 8000))) return r;
  r.initF0 = tr->InitF0;
  Mivo_F0Iterlyzer_Float_PrevTo(tr.get(), 0);
  Mivo_F0Iterlyzer_Float_IterNextTo(tr.get(), w->Size);
  r.x = tr.X();
  r.y = tr.Y();
  return r;
}

// Whether the frame at p lies wholly inside a signal of n samples: SpecStep
// looks at the window centred on p, YIN (MinFreq 20 Hz: 1024 lags, 300
// samples) at the stretch starting at p.
bool Inside(int method, int p, int n) {
  return method == 0 ? p - kWin / 2 >= 0 && p + kWin / 2 <= n : p >= 0 && p + 300 + 1024 <= n;
}

// Worst relative error over the curve's points inside the signal, and the
// count of frames inside the signal that left no point.
struct Accuracy {
  double worst = 0;
  int missing = 0;
};

Accuracy Check(const TrackResult& r, int method, int n, int start, const std::function<double(double)>& truth) {
  Accuracy a;
  for (size_t i = 1; i < r.y.size(); i++) {
    if (!Inside(method, static_cast<int>(r.x[i]), n)) continue;
    // SpecStep estimates the middle of its frame, YIN its start.
    const double at = method == 0 ? r.x[i] : r.x[i] + 150;
    a.worst = std::max(a.worst, std::fabs(r.y[i] / truth(at) - 1));
  }
  for (long p = start % 256; p < n; p += 256) {
    if (!Inside(method, static_cast<int>(p), n)) continue;
    if (std::find(r.x.begin(), r.x.end(), static_cast<float>(p)) == r.x.end()) a.missing++;
  }
  return a;
}

TEST(F0IterlyzerAccuracy, HarmonicSourcesInFixedRangeMode) {
  const int n = kRate / 2;
  for (double f0 : {80.0, 110.0, 220.0, 440.0, 700.0}) {
    for (int method : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << f0 << " Hz, method " << method);
      OwnedWave w(Voice(f0, n, 0.01, static_cast<uint64_t>(f0)), kWin);
      const TrackResult r = Track(w.get(), true, method, 40, 1500, 4000);
      EXPECT_NEAR(r.initF0, f0, 0.01 * f0);
      const Accuracy a = Check(r, method, n, 4000, [f0](double) { return f0; });
      EXPECT_LT(a.worst, 0.01);
      EXPECT_EQ(a.missing, 0);
    }
  }
}

TEST(F0IterlyzerAccuracy, GlideIsFollowedInBothModes) {
  // 200 -> 300 Hz over one second.
  const int n = kRate;
  auto f0At = [](double i) { return 200.0 + 100.0 * i / kRate; };
  std::vector<float> x = zepa_test::Sawtooth([&](int i) { return f0At(i); }, 0.5, n);
  zepa_test::AddNoise(x, 0.01);
  OwnedWave w(x, kWin);
  for (bool fixed : {false, true}) {
    for (int method : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << (fixed ? "fixed" : "tracking") << ", method " << method);
      const TrackResult r = Track(w.get(), fixed, method, 40, 1500, 10000);
      const Accuracy a = Check(r, method, n, 10000, f0At);
      EXPECT_LT(a.worst, 0.02);
      EXPECT_EQ(a.missing, 0);
    }
  }
}

TEST(F0IterlyzerAccuracy, DoubleTwinTracksAlike) {
  const std::vector<float> x = Voice(180.0, 16000);
  OwnedWave wf(x, kWin);
  const TrackResult rf = Track(wf.get(), false, 0, 40, 1500, 4000);

  std::vector<double> win(kWin);
  Kesh_GenHanning_Gnrc_Double(win.data(), kWin);
  Sorv_Wave_Double w;
  Sorv_Wave_Double_CtorSize(&w, 16000);
  for (int i = 0; i < 16000; i++) w.Data[i] = x[i];
  Sorv_Wave_Double_SetWindow(&w, win.data(), kWin);
  Mivo_F0Iterlyzer_Double t;
  Mivo_F0Iterlyzer_Double_Ctor(&t);
  t.AmpThreshold = 0.01f;
  t.MinF0 = 40;
  Mivo_F0Iterlyzer_Double_SetHopSize(&t, 256);
  Mivo_F0Iterlyzer_Double_SetWave(&t, &w);
  Mivo_F0Iterlyzer_Double_SetPosition(&t, 4000);
  ASSERT_EQ(Mivo_F0Iterlyzer_Double_PreAnalysisTo(&t, 12000), 1);
  Mivo_F0Iterlyzer_Double_PrevTo(&t, 0);
  Mivo_F0Iterlyzer_Double_IterNextTo(&t, 16000);
  ASSERT_EQ(t.F0Curve.X_Index + 1, static_cast<int>(rf.x.size()));
  for (int i = 0; i <= t.F0Curve.X_Index; i++) {
    EXPECT_EQ(t.F0Curve.X[i], rf.x[i]);
    EXPECT_NEAR(t.F0Curve.Y[i], rf.y[i], 0.02);
  }
  Mivo_F0PostProcess_Double(&t.F0Curve, 4000, 0.15, 80, 700);
  EXPECT_EQ(t.F0Curve.Y[0], t.F0Curve.Y[1]);
  Mivo_F0Iterlyzer_Double_Dtor(&t);
  Sorv_Wave_Double_Dtor(&w);
}

// Median F0 of each voiced fixture unit as measured by Praat's autocorrelation
// method (the shared tools/praat-f0, floor 75 Hz, ceiling 800 Hz).
struct PraatMedian {
  const char* unit;
  double hz;
};
const PraatMedian kPraat[] = {{"a", 238.343}, {"i", 240.887}, {"ka", 237.360}, {"ta", 225.892},
                              {"ga", 218.309}, {"sa", 231.065}, {"ha", 230.293}, {"na", 221.209},
                              {"ma", 221.438}, {"ra", 219.430}, {"chi", 231.971}};

TEST(F0IterlyzerAccuracy, RealVoiceAgreesWithPraat) {
  ZEPA_REQUIRE_FIXTURES();
  for (const PraatMedian& u : kPraat) {
    SCOPED_TRACE(u.unit);
    std::vector<float> win = f0_test::Hanning(kWin);
    Sorv_Wave_Float w;
    Sorv_Wave_Float_Ctor(&w);
    String path;
    String_Ctor(&path);
    String_SetChars(&path, zepa_test::Fixture(std::string(u.unit) + ".wav").c_str());
    ASSERT_EQ(Sorv_Wave_Float_FromFile(&w, &path), 1);
    String_Dtor(&path);
    Sorv_Wave_Float_SetWindow(&w, win.data(), kWin);
    // Start at the loudest stretch of the unit, inside its vowel.
    int start = 0;
    double loudest = -1;
    for (int b = 0; b + 4096 <= w.Size; b += 1024) {
      double e = 0;
      for (int i = b; i < b + 4096; i++) e += static_cast<double>(w.Data[i]) * w.Data[i];
      if (e > loudest) {
        loudest = e;
        start = b;
      }
    }
    TrackResult r = Track(&w, true, 0, 40, 700, start);
    ASSERT_GT(r.y.size(), 20u);
    PMatch_Float_Float curve;
    PMatch_Float_Float_Ctor(&curve);
    for (size_t i = 0; i < r.x.size(); i++) PMatch_Float_Float_AddPair(&curve, r.x[i], r.y[i]);
    Mivo_F0PostProcess_Float(&curve, 4000, 0.15f, 80, 700);
    std::vector<float> y(curve.Y, curve.Y + curve.Y_Index + 1);
    PMatch_Float_Float_Dtor(&curve);
    std::sort(y.begin(), y.end());
    const double median = y[y.size() / 2];
    EXPECT_NEAR(median, u.hz, 0.02 * u.hz);
    // The start's local F0 may stray from the unit's median by some per
    // cent; an octave error would lie far outside.
    EXPECT_NEAR(r.initF0, u.hz, 0.1 * u.hz);
    Sorv_Wave_Float_Dtor(&w);
  }
}

}  // namespace
