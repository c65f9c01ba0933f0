// Energy measures and the sliding energy curve.

#include "sorv/Energy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Held.h"
#include "Signals.h"

namespace {

template <class T>
class EnergyTest : public ::testing::Test {};
using Twins = ::testing::Types<float, double>;
TYPED_TEST_SUITE(EnergyTest, Twins);

using zepa_test::OwnedWave;

TEST(IntLogOf2, Table) {
  struct Case {
    int n, want;
  };
  for (Case c : {Case{1024, 10}, Case{1000, 9}, Case{1, 0}, Case{0, 0}, Case{-8, 0}, Case{2, 1}, Case{3, 1},
                 Case{1 << 30, 30}}) {
    EXPECT_EQ(Sorv_IntLogOf2(c.n), c.want) << c.n;
  }
}

TYPED_TEST(EnergyTest, KnownLevels) {
  using T = TypeParam;
  // 100 whole periods of a unit sine: mean energy 0.5, -6.02 dB.
  OwnedWave<T> sine(zepa_test::Sine(441, 1.0, 10000));
  EXPECT_NEAR(sorv::MeanEnergyFromWave<T>(sine.get(), 0, 10000), 0.5, 1e-4);
  EXPECT_NEAR(sorv::MeanEnergyFromWaveDB<T>(sine.get(), 0, 10000), 20 * std::log10(0.5), 1e-3);
  EXPECT_NEAR(sorv::EnergyFromWave<T>(sine.get(), 0, 10000), 5000, 1);
  // A DC stretch has no energy once its mean is removed.
  OwnedWave<T> dc(std::vector<float>(1000, 0.3f));
  EXPECT_NEAR(sorv::EnergyFromWave<T>(dc.get(), 100, 500), 0, 1e-6);
  // A sine riding on DC keeps only the sine.
  auto x = zepa_test::Sine(441, 0.5, 10000);
  for (auto& v : x) v += 0.25f;
  OwnedWave<T> offset(x);
  EXPECT_NEAR(sorv::MeanEnergyFromWave<T>(offset.get(), 0, 10000), 0.125, 1e-4);
  // Samples outside the wave count as zeros.
  OwnedWave<T> ones(std::vector<float>(10, 1.0f));
  EXPECT_NEAR(sorv::EnergyFromWave<T>(ones.get(), -10, 20), 5, 1e-6);  // ten 1s, ten 0s, mean 0.5
  // A count of 0 gives not-a-number.
  EXPECT_TRUE(std::isnan(sorv::MeanEnergyFromWave<T>(ones.get(), 0, 0)));
}

TYPED_TEST(EnergyTest, CurveMatchesWindowSums) {
  using T = TypeParam;
  const int n = 3000, size = 512, h = size / 2;
  std::vector<float> x(n);
  zepa_test::Noise noise(5);
  for (int i = 0; i < n; i++) x[i] = static_cast<float>((i < 1500 ? 0.5 : 0.05) * noise.Next());
  OwnedWave<T> src(x), dst;
  sorv::EnergyCurveFromWaveDB<T>(dst.get(), src.get(), size);
  ASSERT_EQ(dst->Size, n);
  auto brute = [&](int start) {
    double e = 0;
    for (int i = start; i < start + size; i++) e += double(T(x[i])) * T(x[i]);
    return 20 * std::log10(e / size);
  };
  // Sample k holds the window starting at k - h, no mean removed.
  for (int k = h; k < h + n - size; k += 97) EXPECT_NEAR(dst->Data[k], brute(k - h), 1e-3) << k;
  for (int k = 0; k < h; k++) ASSERT_EQ(dst->Data[k], dst->Data[h]);
  const int last = h + n - size - 1;
  EXPECT_NEAR(dst->Data[last], brute(last - h), 1e-3);
  for (int k = last + 1; k < n; k++) ASSERT_EQ(dst->Data[k], dst->Data[last]);
}

TYPED_TEST(EnergyTest, CurveLevelsOfSilenceAndDC) {
  using T = TypeParam;
  std::vector<float> x(2000, 0.0f);
  for (int i = 1000; i < 2000; i++) x[i] = 0.5f;
  OwnedWave<T> src(x), dst;
  sorv::EnergyCurveFromWaveDB<T>(dst.get(), src.get(), 256);
  EXPECT_EQ(dst->Data[0], T(-160));
  EXPECT_EQ(dst->Data[500], T(-160));
  EXPECT_NEAR(dst->Data[1500], 20 * std::log10(0.25), 1e-4);  // DC keeps its level here
  EXPECT_NEAR(dst->Data[1999], 20 * std::log10(0.25), 1e-4);
}

TYPED_TEST(EnergyTest, CurveOfAWaveShorterThanTheWindow) {
  using T = TypeParam;
  // The whole wave is one window, on every sample.
  OwnedWave<T> sine(zepa_test::Sine(441, 1.0, 300)), dst;
  sorv::EnergyCurveFromWaveDB<T>(dst.get(), sine.get(), 512);
  ASSERT_EQ(dst->Size, 300);
  double e = 0;
  for (int i = 0; i < 300; i++) e += double(sine->Data[i]) * sine->Data[i];
  for (int k = 0; k < 300; k++) ASSERT_NEAR(dst->Data[k], 20 * std::log10(e / 300), 1e-3) << k;
  // Exactly one window long: the same.
  OwnedWave<T> fit(zepa_test::Sine(430.6640625, 0.5, 512));  // 5 whole periods
  sorv::EnergyCurveFromWaveDB<T>(dst.get(), fit.get(), 512);
  EXPECT_NEAR(dst->Data[0], 20 * std::log10(0.125), 1e-3);
  EXPECT_EQ(dst->Data[511], dst->Data[0]);
  // Empty source: empty curve.
  OwnedWave<T> none;
  sorv::EnergyCurveFromWaveDB<T>(dst.get(), none.get(), 512);
  EXPECT_EQ(dst->Size, 0);
}

TEST(EnergyNames, FloatSpelling) {
  Sorv_Wave_Float w, c;
  Sorv_Wave_Float_CtorSize(&w, 1000);
  Sorv_Wave_Float_Ctor(&c);
  for (int i = 0; i < 1000; i++) w.Data[i] = (i % 2) ? 0.5f : -0.5f;
  EXPECT_NEAR(Sorv_MeanEnergyFromWave_Float(&w, 0, 1000), 0.25, 1e-6);
  EXPECT_NEAR(Sorv_MeanEnergyFromWaveDB_Float(&w, 0, 1000), 20 * std::log10(0.25), 1e-4);
  Sorv_EnergyCurveFromWaveDB_Float(&c, &w, 100);
  EXPECT_NEAR(c.Data[500], 20 * std::log10(0.25), 1e-4);
  Sorv_Wave_Float_Dtor(&c);
  Sorv_Wave_Float_Dtor(&w);
}

}  // namespace
