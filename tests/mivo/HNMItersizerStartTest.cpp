// The noise of the harmonic-plus-noise synthesiser around its start: the
// forward render owns the samples from the start on and the backward render
// those before it, and each renders the noise of every frame that reaches
// its side, so the noise is at full level right from the start and no
// sample is rendered twice.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "mivo/Iterator/HNMItersizer.h"
#include "sorv/Routines.h"

namespace {

constexpr int kSize = 2048;
constexpr int kHop = 256;
constexpr int kLength = 40000;
constexpr int kStart = 20000;
constexpr float kNoise = -2.0f;  // log magnitude of every bin

class HNMItersizerStart : public testing::Test {
 protected:
  void SetUp() override {
    Sorv_SetArch(0);
    std::srand(3);
    window.resize(kSize);
    Sorv_GenHanning_Float(window.data(), kSize);
    Sorv_Wave_Float_CtorSize(&out, kLength);
    Sorv_Wave_Float_SetWindow(&out, window.data(), kSize);
    Mivo_HNMItersizer_Float_CtorSize(&h, kSize);
    Mivo_HNMItersizer_Float_SetHopSize(&h, kHop);
    Mivo_HNMItersizer_Float_SetWave(&h, reinterpret_cast<Sorv_IWave_Float*>(&out));
    Mivo_HNMFrame_Float f;
    Mivo_HNMFrame_Float_CtorSize(&f, kSize, 1);
    f.Hmnc.Freq[0] = 200;
    f.Hmnc.Ampl[0] = 0;  // noise only
    for (int k = 0; k <= kSize / 2; k++) f.Noiz[k] = kNoise;
    for (int p = 0; p < kLength; p += kHop) Mivo_HNMItersizer_Float_Add(&h, &f, p);
    Mivo_HNMFrame_Float_Dtor(&f);
    Mivo_HNMItersizer_Float_SetPosition(&h, kStart);
    Sorv_DataFrame_Float phase;
    Sorv_DataFrame_Float_CtorSize(&phase, 1);
    phase.Data[0] = 0;
    Mivo_HNMItersizer_Float_SetInitPhase(&h, &phase);
    Sorv_DataFrame_Float_Dtor(&phase);
  }
  void TearDown() override {
    Mivo_HNMItersizer_Float_Dtor(&h);
    Sorv_Wave_Float_SetWindow(&out, nullptr, 0);
    Sorv_Wave_Float_Dtor(&out);
  }

  // Mean power of out[from, to), in dB.
  double Level(int from, int to) const {
    double e = 0;
    for (int i = from; i < to; i++) e += static_cast<double>(out.Data[i]) * out.Data[i];
    return 10 * std::log10(e / (to - from) + 1e-30);
  }

  std::vector<float> window;
  Sorv_Wave_Float out;
  Mivo_HNMItersizer_Float h;
};

// Steady noise: a stretch of 1024 samples lies within this of the long-run level.
constexpr double kLevelTolerance = 1.5;

TEST_F(HNMItersizerStart, ForwardNoiseIsWholeFromTheStart) {
  ASSERT_EQ(Mivo_HNMItersizer_Float_IterNextTo(&h, kStart + 8000), 1);
  for (int i = 0; i < kStart; i++) ASSERT_EQ(out.Data[i], 0.0f) << i;
  const double steady = Level(kStart + 2048, kStart + 6144);
  EXPECT_GT(steady, -80);
  EXPECT_NEAR(Level(kStart, kStart + 1024), steady, kLevelTolerance);
}

TEST_F(HNMItersizerStart, BackwardNoiseIsWholeUpToTheStart) {
  ASSERT_EQ(Mivo_HNMItersizer_Float_PrevTo(&h, kStart - 8000), 1);
  for (int i = kStart; i < kLength; i++) ASSERT_EQ(out.Data[i], 0.0f) << i;
  const double steady = Level(kStart - 6144, kStart - 2048);
  EXPECT_GT(steady, -80);
  EXPECT_NEAR(Level(kStart - 1024, kStart), steady, kLevelTolerance);
}

TEST_F(HNMItersizerStart, BothWaysMeetWithoutAStep) {
  ASSERT_EQ(Mivo_HNMItersizer_Float_IterNextTo(&h, kStart + 8000), 1);
  ASSERT_EQ(Mivo_HNMItersizer_Float_PrevTo(&h, kStart - 8000), 1);
  const double steady = Level(kStart - 6144, kStart + 6144);
  EXPECT_NEAR(Level(kStart - 512, kStart + 512), steady, kLevelTolerance);
}

}  // namespace
