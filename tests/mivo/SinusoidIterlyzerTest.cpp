// The sinusoidal analyser and the walk it shares with the HNM analyser:
// frame positions in both directions, the per-frame F0 and its fallbacks,
// the harmonic count, the result lists and the calling-order checks.

#include "mivo/Iterator/SinusoidIterlyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "HNMTestKit.h"
#include "Held.h"
#include "Signals.h"
#include "kesh/Scoped.h"
#include "mivo/Iterator/SinusoidalBase.h"

namespace {

using hnm_test::kPi;

using TestWave = hnm_test::WindowedWave;
using zepa_test::Curve;

struct Sinusoids
    : kesh::Scoped<Mivo_SinusoidIterlyzer_Float, Mivo_SinusoidIterlyzer_Float_Ctor, Mivo_SinusoidIterlyzer_Float_Dtor> {
  explicit Sinusoids(int n) : Scoped(Mivo_SinusoidIterlyzer_Float_CtorSize, n) {}
};

struct Base : kesh::Scoped<Mivo_SinusoidalBase_Float, Mivo_SinusoidalBase_Float_Ctor, Mivo_SinusoidalBase_Float_Dtor> {
  explicit Base(int n) : Scoped(Mivo_SinusoidalBase_Float_CtorSize, n) {}
};

std::vector<int> Positions(const Sorv_List_Int& l) { return {l.Frames, l.Frames + l.Frames_Index + 1}; }

TEST(SinusoidalBase, Construction) {
  Mivo_SinusoidalBase_Float b;
  Mivo_SinusoidalBase_Float_Ctor(&b);
  EXPECT_EQ(b.FrameSize, 2048);
  EXPECT_EQ(Mivo_STFTIterlyzer_Float_GetFrameSize(&b.SubIterlyzer1), 2048);
  EXPECT_EQ(b.SubIterlyzer1.HopSize, 256);
  EXPECT_EQ(b.SubIterlyzer2.HopSize, 256);
  EXPECT_EQ(b.Wave, nullptr);
  EXPECT_EQ(b.RefF0, nullptr);
  EXPECT_EQ(b.PosList.Frames_Index, -1);
  EXPECT_EQ(b.F0List_Index, -1);
  Mivo_SinusoidalBase_Float_Resize(&b, 1024);
  EXPECT_EQ(b.FrameSize, 1024);
  EXPECT_EQ(Mivo_STFTIterlyzer_Float_GetFrameSize(&b.SubIterlyzer2), 1024);
  Mivo_SinusoidalBase_Float_Dtor(&b);

  Mivo_SinusoidIterlyzer_Float s;
  Mivo_SinusoidIterlyzer_Float_Ctor(&s);
  EXPECT_EQ(s.GenPhase, 0);
  EXPECT_EQ(s.UpperFreq, 10000.0f);
  EXPECT_EQ(s.FrameSize, 2048);
  Mivo_SinusoidIterlyzer_Float_SetUpperFreq(&s, 5000);
  EXPECT_EQ(s.UpperFreq, 5000.0f);
  Mivo_SinusoidIterlyzer_Float_Dtor(&s);
}

// Backwards from 8000 to 6000 and forwards to 9000 with hop 256, in either
// order: the frame at the start belongs to the forward walk, and the
// backward walk keeps the forward position.
TEST(SinusoidIterlyzer, FramePositionsInBothDirections) {
  const int n = 1024;
  TestWave wave(zepa_test::Sawtooth(220.0, 0.5, 12000), n);
  Curve f0({{0, 220}});
  const std::vector<int> expected = {6208, 6464, 6720, 6976, 7232, 7488, 7744,
                                     8000, 8256, 8512, 8768};
  for (bool backFirst : {true, false}) {
    Sinusoids a(n);
    Mivo_SinusoidIterlyzer_Float_SetWave(a.get(), wave.get());
    Mivo_SinusoidIterlyzer_Float_SetHopSize(a.get(), 256);
    Mivo_SinusoidIterlyzer_Float_SetPosition(a.get(), 8000);
    Mivo_SinusoidIterlyzer_Float_SetPitch(a.get(), f0.get());
    if (backFirst) {
      EXPECT_NE(Mivo_SinusoidIterlyzer_Float_PrevTo(a.get(), 6000), 0);
      EXPECT_EQ(Mivo_SinusoidIterlyzer_Float_GetPosition(a.get()), 8000);
      EXPECT_NE(Mivo_SinusoidIterlyzer_Float_IterNextTo(a.get(), 9000), 0);
    } else {
      EXPECT_NE(Mivo_SinusoidIterlyzer_Float_IterNextTo(a.get(), 9000), 0);
      EXPECT_NE(Mivo_SinusoidIterlyzer_Float_PrevTo(a.get(), 6000), 0);
    }
    EXPECT_EQ(Mivo_SinusoidIterlyzer_Float_GetPosition(a.get()), 9024);
    EXPECT_EQ(Positions(a->PulseList), expected);
    EXPECT_EQ(a->SinuList.FrameNum, 11);
    EXPECT_EQ(a->SinuList.Frames_Index, 10);
    // The transient part is cleared after every call.
    EXPECT_EQ(a->PosList.Frames_Index, -1);
    EXPECT_EQ(a->F0List_Index, -1);
    EXPECT_EQ(a->SubIterlyzer1.PosList.Frames_Index, -1);
    EXPECT_EQ(a->SubIterlyzer2.SpecList.FrameNum, 0);
    EXPECT_EQ(a->PhaseList.FrameNum, 0);  // GenPhase off
  }
}

// (int)(UpperFreq / f0) harmonics per frame, each near its multiple of the
// refined F0 (the tones are placed so that a small F0 error cannot change
// the count).
TEST(SinusoidIterlyzer, HarmonicCountAndFrequencies) {
  const int n = 2048;
  for (auto [f0, count] : {std::pair{220.0, 45}, std::pair{110.5, 90}}) {
    TestWave wave(zepa_test::Sawtooth(f0, 0.5, 16000), n);
    Curve ref({{0, static_cast<float>(f0 * 0.93)}});
    Sinusoids a(n);
    Mivo_SinusoidIterlyzer_Float_SetWave(a.get(), wave.get());
    Mivo_SinusoidIterlyzer_Float_SetHopSize(a.get(), 512);
    Mivo_SinusoidIterlyzer_Float_SetPosition(a.get(), 4000);
    Mivo_SinusoidIterlyzer_Float_SetPitch(a.get(), ref.get());
    Mivo_SinusoidIterlyzer_Float_IterNextTo(a.get(), 12000);
    ASSERT_EQ(a->SinuList.FrameNum, 16);
    for (int j = 0; j < a->SinuList.FrameNum; j++) {
      const Mivo_Sinusoid_Float& s = a->SinuList.Frames[j];
      ASSERT_EQ(s.Size, count) << f0;
      EXPECT_NEAR(s.Freq[0] / f0, 1.0, 0.005) << f0 << " frame " << j;
      EXPECT_NEAR(s.Freq[count / 2] / ((count / 2 + 1) * f0), 1.0, 0.001) << f0 << " frame " << j;
    }
  }
}

// Forwards the F0 is searched between 0.7 and 1.6 times the curve, backwards
// between 0.7 and 1.4: a tone at 1.55 times the curve wins forwards, a weaker
// one at 0.9 times it backwards.
TEST(SinusoidalBase, SearchRangesOfBothDirections) {
  const int n = 2048;
  std::vector<float> x(20000, 0.0f);
  for (size_t t = 0; t < x.size(); t++)
    x[t] = static_cast<float>(0.5 * std::cos(2 * kPi * 310.0 * t / 44100) + 0.3 * std::cos(2 * kPi * 180.0 * t / 44100));
  TestWave wave(x, n);
  Curve ref({{0, 200}});
  Base b(n);
  Mivo_SinusoidalBase_Float_SetWave(b.get(), wave.get());
  Mivo_SinusoidalBase_Float_SetHopSize(b.get(), 1024);
  Mivo_SinusoidalBase_Float_SetPosition(b.get(), 10000);
  Mivo_SinusoidalBase_Float_SetPitch(b.get(), ref.get());
  Mivo_SinusoidalBase_Float_IterNextTo(b.get(), 15000);
  ASSERT_EQ(b->F0List_Index, 4);
  for (int i = 0; i <= b->F0List_Index; i++) EXPECT_NEAR(b->F0List[i], 310.0, 0.3) << i;
  EXPECT_EQ(b->LastPosition, 15120);

  Mivo_SinusoidalBase_Float_Clear(b.get());
  Mivo_SinusoidalBase_Float_PrevTo(b.get(), 5000);
  EXPECT_EQ(Positions(b->PosList), (std::vector<int>{5904, 6928, 7952, 8976}));
  ASSERT_EQ(b->F0List_Index, 3);
  for (int i = 0; i <= b->F0List_Index; i++) EXPECT_NEAR(b->F0List[i], 180.0, 0.3) << i;
  EXPECT_EQ(b->LastPosition, 15120);
  EXPECT_EQ(Mivo_STFTIterlyzer_Float_GetPosition(&b->SubIterlyzer1), 15120);
  EXPECT_EQ(Mivo_STFTIterlyzer_Float_GetPosition(&b->SubIterlyzer2), 15121);
}

// A frame without a believable F0 takes its neighbour's: the previous one
// forwards, the next one backwards, and the curve's value for the first frame
// of the walk. Silence gives no estimate at all.
TEST(SinusoidalBase, FallbackF0) {
  const int n = 1024, rate = 44100;
  std::vector<float> x(30000, 0.0f);
  for (int t = 10000; t < 20000; t++) x[t] = static_cast<float>(0.5 * std::cos(2 * kPi * 230.0 * t / rate));
  TestWave wave(x, n);
  // A rising curve, so that a frame's own curve value differs from its neighbour's.
  Curve ref({{0, 180}, {30000, 300}});
  auto curveAt = [](int p) { return 180.0 + 120.0 * p / 30000; };

  Base fwd(n);
  Mivo_SinusoidalBase_Float_SetWave(fwd.get(), wave.get());
  Mivo_SinusoidalBase_Float_SetHopSize(fwd.get(), 512);
  Mivo_SinusoidalBase_Float_SetPosition(fwd.get(), 2000);
  Mivo_SinusoidalBase_Float_SetPitch(fwd.get(), ref.get());
  Mivo_SinusoidalBase_Float_IterNextTo(fwd.get(), 16000);
  for (int i = 0; i <= fwd->F0List_Index; i++) {
    int p = fwd->PosList.Frames[i];
    if (p + n / 2 < 10000) {  // the first frame's, carried
      EXPECT_NEAR(fwd->F0List[i], curveAt(2000), 1e-3) << p;
    }
    if (p - n / 2 > 10000) {
      EXPECT_NEAR(fwd->F0List[i], 230.0, 0.5) << p;
    }
  }

  Base back(n);
  Mivo_SinusoidalBase_Float_SetWave(back.get(), wave.get());
  Mivo_SinusoidalBase_Float_SetHopSize(back.get(), 512);
  Mivo_SinusoidalBase_Float_SetPosition(back.get(), 28000);
  Mivo_SinusoidalBase_Float_SetPitch(back.get(), ref.get());
  Mivo_SinusoidalBase_Float_PrevTo(back.get(), 14000);
  const int last = back->F0List_Index;
  ASSERT_GT(last, 0);
  const int lastPos = back->PosList.Frames[last];
  EXPECT_EQ(lastPos, 27488);
  for (int i = 0; i <= last; i++) {
    int p = back->PosList.Frames[i];
    if (p - n / 2 > 20000) {  // the last frame's, carried
      EXPECT_NEAR(back->F0List[i], curveAt(lastPos), 1e-3) << p;
    }
    if (p + n / 2 < 20000) {
      EXPECT_NEAR(back->F0List[i], 230.0, 0.5) << p;
    }
  }
}

// Results accumulate over calls; Clear empties them but not PhaseList; From
// copies the frames but not the phases or the settings.
TEST(SinusoidIterlyzer, ResultListsOverCalls) {
  const int n = 1024;
  TestWave wave(zepa_test::Sawtooth(180.0, 0.5, 12000), n);
  Curve ref({{0, 180}});
  Sinusoids a(n);
  Mivo_SinusoidIterlyzer_Float_SetWave(a.get(), wave.get());
  Mivo_SinusoidIterlyzer_Float_SetHopSize(a.get(), 256);
  Mivo_SinusoidIterlyzer_Float_SetPosition(a.get(), 2000);
  Mivo_SinusoidIterlyzer_Float_SetPitch(a.get(), ref.get());
  Mivo_SinusoidIterlyzer_Float_SetUpperFreq(a.get(), 2000);
  a->GenPhase = 1;
  Mivo_SinusoidIterlyzer_Float_IterNextTo(a.get(), 3000);
  Mivo_SinusoidIterlyzer_Float_IterNextTo(a.get(), 4000);
  EXPECT_EQ(Positions(a->PulseList), (std::vector<int>{2000, 2256, 2512, 2768, 3024, 3280, 3536, 3792}));
  ASSERT_EQ(a->SinuList.FrameNum, 8);
  ASSERT_EQ(a->PhaseList.FrameNum, 8);
  for (int j = 0; j < 8; j++) {
    EXPECT_EQ(a->SinuList.Frames[j].Size, 11);  // (int)(2000 / 180)
    EXPECT_EQ(a->PhaseList.Frames[j].Size, 11);
  }

  Sinusoids c(2048);
  Mivo_SinusoidIterlyzer_Float_From(c.get(), a.get());
  EXPECT_EQ(c->FrameSize, 1024);
  EXPECT_EQ(c->LastPosition, 4048);
  EXPECT_EQ(c->RefF0, ref.get());
  EXPECT_EQ(c->SinuList.FrameNum, 8);
  EXPECT_EQ(c->PhaseList.FrameNum, 0);
  EXPECT_EQ(c->GenPhase, 0);
  EXPECT_EQ(c->UpperFreq, 10000.0f);
  c->SinuList.Frames[0].Freq[0] = 0;
  EXPECT_NE(a->SinuList.Frames[0].Freq[0], 0);

  Mivo_SinusoidIterlyzer_Float_Clear(a.get());
  EXPECT_EQ(a->PulseList.Frames_Index, -1);
  EXPECT_EQ(a->SinuList.FrameNum, 0);
  EXPECT_EQ(a->PhaseList.FrameNum, 8);
  EXPECT_EQ(a->LastPosition, 4048);
}

// The phase of each harmonic at a frame is the cosine's phase at the frame
// position, plus pi.
TEST(SinusoidIterlyzer, PhasesAtTheFramePositions) {
  const int n = 2048, rate = 44100;
  const double f0 = 196.0;
  const std::vector<double> ampl = {0.4, 0.2, 0.1, 0.05};
  TestWave wave(zepa_test::Harmonic(f0, ampl, 20000, rate), n);
  Curve ref({{0, 190}});
  Sinusoids a(n);
  Mivo_SinusoidIterlyzer_Float_SetWave(a.get(), wave.get());
  Mivo_SinusoidIterlyzer_Float_SetHopSize(a.get(), 777);
  Mivo_SinusoidIterlyzer_Float_SetPosition(a.get(), 5000);
  Mivo_SinusoidIterlyzer_Float_SetPitch(a.get(), ref.get());
  Mivo_SinusoidIterlyzer_Float_SetUpperFreq(a.get(), 800);
  a->GenPhase = 1;
  Mivo_SinusoidIterlyzer_Float_IterNextTo(a.get(), 15000);
  ASSERT_GT(a->PhaseList.FrameNum, 5);
  for (int j = 0; j < a->PhaseList.FrameNum; j++) {
    const int p = a->PulseList.Frames[j];
    const Sorv_DataFrame_Float& ph = a->PhaseList.Frames[j];
    ASSERT_EQ(ph.Size, 4);
    for (int h = 0; h < 4; h++) {
      double expected = 2 * kPi * f0 * (h + 1) * p / rate + kPi;
      EXPECT_NEAR(hnm_test::Wrap(ph.Data[h] - expected), 0.0, 0.02) << "frame at " << p << " harmonic " << h + 1;
      EXPECT_NEAR(hnm_test::Db(a->SinuList.Frames[j].Ampl[h] / ampl[h]), 0.0, 0.35);
    }
  }
}

// Broken calling order: each check names the base class's function, also
// when the derived class was called.
TEST(SinusoidalBaseDeathTest, CallingOrderChecks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const int n = 1024;
  TestWave wave(std::vector<float>(8000, 0.0f), n);
  Curve ref({{0, 200}});
  EXPECT_DEATH(
      {
        Sinusoids a(n);
        Mivo_SinusoidIterlyzer_Float_SetPosition(a.get(), 100);
      },
      "RAssert failed: Mivo/src/Iterator/_SinusoidalBase:[0-9]+, Mivo_SinusoidalBase_Float_SetPosition\\(\\), "
      "at 'This -> Wave' improper call sequence\\(Wave not set yet\\)\\.");
  EXPECT_DEATH(
      {
        Sinusoids a(n);
        Mivo_SinusoidIterlyzer_Float_IterNextTo(a.get(), 100);
      },
      "Mivo_SinusoidalBase_Float_IterNextTo\\(\\), at 'This -> Wave' require wave\\.");
  EXPECT_DEATH(
      {
        Sinusoids a(n);
        Mivo_SinusoidIterlyzer_Float_SetWave(a.get(), wave.get());
        Mivo_SinusoidIterlyzer_Float_PrevTo(a.get(), -100);
      },
      "Mivo_SinusoidalBase_Float_PrevTo\\(\\), at 'This -> RefF0' require pitch curve\\.");
  EXPECT_DEATH(
      {
        Sinusoids a(n);
        Mivo_SinusoidIterlyzer_Float_SetWave(a.get(), wave.get());
        Mivo_SinusoidIterlyzer_Float_SetPitch(a.get(), ref.get());
        Mivo_SinusoidIterlyzer_Float_SetPosition(a.get(), 3000);
        Mivo_SinusoidIterlyzer_Float_IterNextTo(a.get(), 3000);
      },
      "Mivo_SinusoidalBase_Float_IterNextTo\\(\\), at 'Position > This -> LastPosition' destination "
      "position earlier than last position\\.");
  EXPECT_DEATH(
      {
        Mivo_SinusoidalBase_Double b;
        Mivo_SinusoidalBase_Double_CtorSize(&b, n);
        Sorv_Wave_Double w;
        Sorv_Wave_Double_CtorSize(&w, 100);
        Mivo_SinusoidalBase_Double_SetWave(&b, &w);
        PMatch_Double_Double c;
        PMatch_Double_Double_Ctor(&c);
        Mivo_SinusoidalBase_Double_SetPitch(&b, &c);
        Mivo_SinusoidalBase_Double_SetPosition(&b, 50);
        Mivo_SinusoidalBase_Double_PrevTo(&b, 50);
      },
      "Mivo_SinusoidalBase_Double_PrevTo\\(\\), at 'Position < This -> InitPosition' destination "
      "position later than initial position\n");
  // The analysers' own check on the window size.
  EXPECT_DEATH(
      {
        Sinusoids a(2048);
        Mivo_SinusoidIterlyzer_Float_SetWave(a.get(), wave.get());
        Mivo_SinusoidIterlyzer_Float_SetPitch(a.get(), ref.get());
        Mivo_SinusoidIterlyzer_Float_SetPosition(a.get(), 3000);
        Mivo_SinusoidIterlyzer_Float_IterNextTo(a.get(), 4000);
      },
      "incompatible winsize of wave\\.");
}

}  // namespace
