// The noise of the harmonic-plus-noise synthesiser is the same for the same
// frames: whichever synthesiser ran before it and whichever thread renders
// it (notes of a song render on several threads at once).

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "mivo/Iterator/HNMItersizer.h"
#include "sorv/Routines.h"

namespace {

constexpr int kSize = 1024;
constexpr int kHop = 256;
constexpr int kLength = 12000;

// Steady noise frames rendered forward from the middle.
std::vector<float> RenderNoise() {
  std::vector<float> window(kSize);
  Sorv_GenHanning_Float(window.data(), kSize);
  Sorv_Wave_Float out;
  Sorv_Wave_Float_CtorSize(&out, kLength);
  Sorv_Wave_Float_SetWindow(&out, window.data(), kSize);
  Mivo_HNMItersizer_Float h;
  Mivo_HNMItersizer_Float_CtorSize(&h, kSize);
  Mivo_HNMItersizer_Float_SetHopSize(&h, kHop);
  Mivo_HNMItersizer_Float_SetWave(&h, reinterpret_cast<Sorv_IWave_Float*>(&out));
  Mivo_HNMFrame_Float f;
  Mivo_HNMFrame_Float_CtorSize(&f, kSize, 1);
  f.Hmnc.Freq[0] = 200;
  f.Hmnc.Ampl[0] = 0;
  for (int k = 0; k <= kSize / 2; k++) f.Noiz[k] = -2.0f;
  for (int p = 0; p < kLength; p += kHop) Mivo_HNMItersizer_Float_Add(&h, &f, p);
  Mivo_HNMFrame_Float_Dtor(&f);
  Mivo_HNMItersizer_Float_SetPosition(&h, kLength / 2);
  Sorv_DataFrame_Float phase;
  Sorv_DataFrame_Float_CtorSize(&phase, 1);
  phase.Data[0] = 0;
  Mivo_HNMItersizer_Float_SetInitPhase(&h, &phase);
  Sorv_DataFrame_Float_Dtor(&phase);
  EXPECT_EQ(Mivo_HNMItersizer_Float_IterNextTo(&h, kLength - kSize), 1);
  std::vector<float> samples(out.Data, out.Data + kLength);
  Mivo_HNMItersizer_Float_Dtor(&h);
  Sorv_Wave_Float_SetWindow(&out, nullptr, 0);
  Sorv_Wave_Float_Dtor(&out);
  return samples;
}

TEST(HNMItersizerNoise, SameFramesSameNoiseOnAnyThread) {
  Sorv_SetArch(0);
  const std::vector<float> first = RenderNoise();
  double power = 0;
  for (float v : first) power += static_cast<double>(v) * v;
  ASSERT_GT(power, 0);
  EXPECT_EQ(RenderNoise(), first);  // after another synthesiser
  std::vector<float> a, b;
  std::thread ta([&] { a = RenderNoise(); });
  std::thread tb([&] { b = RenderNoise(); });
  ta.join();
  tb.join();
  EXPECT_EQ(a, first);
  EXPECT_EQ(b, first);
}

}  // namespace
