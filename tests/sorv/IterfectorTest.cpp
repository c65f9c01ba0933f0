// Gain curves applied by walking a wave, and loudness normalisation.

#include "sorv/Iterfector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Fixtures.h"
#include "Held.h"
#include "Signals.h"
#include "kesh/Scoped.h"
#include "sorv/Energy.h"

namespace {

template <class T>
class IterfectorTest : public ::testing::Test {};
using Twins = ::testing::Types<float, double>;
TYPED_TEST_SUITE(IterfectorTest, Twins);

using zepa_test::OwnedWave;

// Marks output samples nobody has written. Inputs here stay within 2 in magnitude and gains within
// 4, so no product can reach -1000, and the value is exact in both float and double, which lets
// the tests compare with == instead of a tolerance.
template <class T>
constexpr T kUnwritten = T(-1000);

template <class T>
using Gainer = kesh::Scoped<sorv::GainIterfector<T>, sorv::GainIterfector_Ctor<T>, sorv::GainIterfector_Dtor<T>>;

TYPED_TEST(IterfectorTest, GainFollowsTheCurveForwardsAndBackwards) {
  using T = TypeParam;
  // With an input of ones each output sample equals the gain applied to it, so the curve can be
  // read straight out of the output wave.
  OwnedWave<T> in(std::vector<T>(200, T(1))), out(std::vector<T>(200, kUnwritten<T>));
  Gainer<T> gain;
  sorv::GainIterfector_SetWave<T>(gain.get(), in.get());
  sorv::GainIterfector_SetOutWave<T>(gain.get(), out.get());
  sorv::GainIterfector_Add<T>(gain.get(), T(1), 0);
  sorv::GainIterfector_Add<T>(gain.get(), T(3), 100);
  sorv::GainIterfector_SetPosition(gain.get(), 0);
  sorv::GainIterfector_IterNextTo(gain.get(), 50);
  EXPECT_EQ(gain->LastPosition, 50);
  // The pairs (0, 1) and (100, 3) rise by 0.02 a sample, so sample 25 must hold 1.5.
  for (int i = 0; i < 50; i++) ASSERT_NEAR(out->Data[i], 1 + 2.0 * i / 100, 1e-5) << i;
  // The target itself is excluded: the step writes 0 to 49, and LastPosition 50 names the next
  // sample to treat.
  EXPECT_EQ(out->Data[50], kUnwritten<T>);
  sorv::GainIterfector_IterNextTo(gain.get(), 150);  // beyond the last pair: its gain
  for (int i = 100; i < 150; i++) ASSERT_NEAR(out->Data[i], 3, 1e-6) << i;
  EXPECT_EQ(out->Data[150], kUnwritten<T>);
  // A backward step treats LastPosition down to the target + 1.
  out->Data[150] = out->Data[120] = kUnwritten<T>;
  // Starting from 150, this covers 150 down to 121. Both edge samples were reset to the marker
  // first, because 120 still held 3 from the forward walk and would have hidden an overrun.
  sorv::GainIterfector_IterPrevTo(gain.get(), 120);
  EXPECT_EQ(gain->LastPosition, 120);
  EXPECT_NEAR(out->Data[150], 3, 1e-6);
  EXPECT_EQ(out->Data[120], kUnwritten<T>);
}

TYPED_TEST(IterfectorTest, GainPrevToWalksBackFromTheStart) {
  using T = TypeParam;
  OwnedWave<T> w(std::vector<T>(100, T(2)));
  Gainer<T> gain;
  sorv::GainIterfector_SetWave<T>(gain.get(), w.get());  // no output wave: in place
  sorv::GainIterfector_Add<T>(gain.get(), T(0.5), 0);
  sorv::GainIterfector_SetPosition(gain.get(), 60);
  sorv::GainIterfector_IterNextTo(gain.get(), 70);
  // The backward walk begins at the position that was set, 60, and not at 70 where the forward
  // walk ended.
  sorv::GainIterfector_PrevTo(gain.get(), 40);
  EXPECT_EQ(gain->LastPosition, 70);  // restored
  for (int i = 0; i < 100; i++) {
    // Working in place exposes overlap, since a sample gained twice would read 0.5 instead of 1.
    // Sample 60 belongs to the forward run, so the backward run has to begin at 59 and end at 41.
    const bool touched = (i > 40 && i < 60) || (i >= 60 && i < 70);
    ASSERT_EQ(w->Data[i], touched ? T(1) : T(2)) << i;
  }
}

// Wraps the normaliser and exposes the gain curve it builds as it steps, so tests can check the
// gain at each point apart from the samples.
template <class T>
struct Normaliser : kesh::Scoped<sorv::NormIterfector<T>, sorv::NormIterfector_Ctor<T>, sorv::NormIterfector_Dtor<T>> {
  // Gains of the points added so far.
  std::vector<double> Gains() const {
    const auto& curve = (*this)->Gainer.GainCurve;
    std::vector<double> g;
    // X_Index is the index of the last point, not a count, hence <=: an X_Index of 3 means four
    // gains.
    for (int i = 0; i <= curve.X_Index; i++) g.push_back(curve.Y[i]);
    return g;
  }
};

TYPED_TEST(IterfectorTest, NormDefaultsAndStepCoverage) {
  using T = TypeParam;
  Normaliser<T> norm;
  EXPECT_EQ(norm->Gain, T(2));
  EXPECT_EQ(norm->Intensity, T(-45));
  EXPECT_EQ(norm->HopSize, 256);
  EXPECT_EQ(norm->EnergyWave, nullptr);
  OwnedWave<T> in(zepa_test::Sine(441, 0.1, 4000)), out(std::vector<T>(4000, kUnwritten<T>));
  sorv::NormIterfector_SetWave<T>(norm.get(), in.get());
  sorv::NormIterfector_SetOutWave<T>(norm.get(), out.get());
  sorv::NormIterfector_SetPosition(norm.get(), 0);
  sorv::NormIterfector_IterNextTo(norm.get(), 1000);
  // Only whole hops are taken: three hops of 256 reach 768, and a fourth would end at 1024, past
  // the target of 1000.
  EXPECT_EQ(norm->LastPosition, 768);
  for (int i = 0; i < 768; i++) ASSERT_NE(out->Data[i], kUnwritten<T>) << i;
  for (int i = 768; i < 4000; i++) ASSERT_EQ(out->Data[i], kUnwritten<T>) << i;
  // Points at 0, 256, 512, 768.
  ASSERT_EQ(norm->Gainer.GainCurve.X_Index, 3);
  EXPECT_EQ(norm->Gainer.GainCurve.X[3], T(768));
}

TYPED_TEST(IterfectorTest, NormBoostIsCappedAndAttenuationIsExact) {
  using T = TypeParam;
  // A quiet tone (-66 dB in this convention) wants far more than Gain 2 allows.
  OwnedWave<T> quiet(zepa_test::Sine(441, 0.001, 6000)), qout(std::vector<T>(6000, T(0)));
  Normaliser<T> boost;
  sorv::NormIterfector_SetWave<T>(boost.get(), quiet.get());
  sorv::NormIterfector_SetOutWave<T>(boost.get(), qout.get());
  sorv::NormIterfector_IterNextTo(boost.get(), 6000);
  // By the formula used for the loud tone below, -66 dB against the default Intensity of -45 asks
  // for 10^(21 * 0.025), about 3.35, so the cap of 2 decides.
  for (double g : boost.Gains()) EXPECT_NEAR(g, 2, 1e-5);
  // Stops at 5000 because the tail is not covered: 23 hops end at 5888, and the samples from there
  // to 6000 keep their initial zero.
  for (int i = 0; i < 5000; i++) ASSERT_NEAR(qout->Data[i], 2 * quiet->Data[i], 1e-6) << i;

  // A loud tone is lowered by exactly its excess over Intensity.
  OwnedWave<T> loud(zepa_test::Sine(441, 0.5, 6000)), lout(std::vector<T>(6000, T(0)));
  Normaliser<T> cut;
  sorv::NormIterfector_SetWave<T>(cut.get(), loud.get());
  sorv::NormIterfector_SetOutWave<T>(cut.get(), lout.get());
  sorv::NormIterfector_SetIntensity(cut.get(), T(-30));
  sorv::NormIterfector_IterNextTo(cut.get(), 6000);
  // Repeats the measurement for point 10, which lies at sample 2560: a window of 512 centred on it
  // starts at 2304.
  const double e = sorv::MeanEnergyFromWaveDB<T>(loud.get(), 10 * 256 - 256, 512);  // point 10
  // The factor 0.025 is 1/40, so 40 dB of excess means a tenth of the amplitude. A level of -10
  // against -30 would give 10^-0.5, about 0.316.
  const double want = std::pow(10.0, (-30 - e) * 0.025);
  std::vector<double> gains = cut.Gains();
  // Has to be an ASSERT, since the next check indexes gains[10].
  ASSERT_GT(gains.size(), 10u);
  EXPECT_NEAR(gains[10], want, 1e-4);
  // The output then sits at the target level.
  EXPECT_NEAR(sorv::MeanEnergyFromWaveDB<T>(lout.get(), 2000, 2000), -30, 0.05);
}

TYPED_TEST(IterfectorTest, NormOnSilenceGivesTheFullBoostNotNaN) {
  using T = TypeParam;
  std::vector<float> x(3000, 0.0f);
  for (int i = 2000; i < 3000; i++) x[i] = 0.01f * std::sin(0.1f * i);
  OwnedWave<T> in(x), out(std::vector<T>(3000, kUnwritten<T>));
  Normaliser<T> norm;
  sorv::NormIterfector_SetWave<T>(norm.get(), in.get());
  sorv::NormIterfector_SetOutWave<T>(norm.get(), out.get());
  sorv::NormIterfector_IterNextTo(norm.get(), 3000);
  std::vector<double> gains = norm.Gains();
  // Zero energy has no finite logarithm, and an infinite gain times a zero sample would be NaN.
  // The gain at a silent point must therefore already be limited to 2.
  EXPECT_NEAR(gains[0], 2, 1e-6);
  for (double g : gains) EXPECT_TRUE(std::isfinite(g));
  // Exact comparison holds because zero times a finite gain is zero. It also proves the samples
  // were written, as they started at the marker.
  for (int i = 0; i < 2000; i++) ASSERT_EQ(out->Data[i], T(0)) << i;
}

TYPED_TEST(IterfectorTest, NormUsesTheEnergyCurveWhenGiven) {
  using T = TypeParam;
  // A constant energy curve gives each point the same gain, so interpolating between points cannot
  // blur the expected value.
  OwnedWave<T> in(std::vector<T>(2000, T(0.1))), energy(std::vector<T>(2000, T(-20))), out(std::vector<T>(2000, T(0)));
  Normaliser<T> norm;
  sorv::NormIterfector_SetWave<T>(norm.get(), in.get());
  sorv::NormIterfector_SetOutWave<T>(norm.get(), out.get());
  sorv::NormIterfector_SetEnergyWave<T>(norm.get(), energy.get());
  sorv::NormIterfector_SetHopSize(norm.get(), 100);
  sorv::NormIterfector_SetGain(norm.get(), T(4));
  sorv::NormIterfector_SetIntensity(norm.get(), T(-30));
  sorv::NormIterfector_IterNextTo(norm.get(), 1000);
  // -20 dB read from the curve, target -30: amplitude factor 10^(-10/40).
  for (double g : norm.Gains()) EXPECT_NEAR(g, std::pow(10.0, -0.25), 1e-5);
  EXPECT_EQ(norm->Gainer.GainCurve.X[1], T(100));
  EXPECT_NEAR(out->Data[500], 0.1 * std::pow(10.0, -0.25), 1e-5);
}

TYPED_TEST(IterfectorTest, NormBackwardSteps) {
  using T = TypeParam;
  OwnedWave<T> in(zepa_test::Sine(441, 0.001, 3000)), out(std::vector<T>(3000, kUnwritten<T>));
  Normaliser<T> norm;
  sorv::NormIterfector_SetWave<T>(norm.get(), in.get());
  sorv::NormIterfector_SetOutWave<T>(norm.get(), out.get());
  sorv::NormIterfector_SetPosition(norm.get(), 2000);
  sorv::NormIterfector_IterPrevTo(norm.get(), 1000);
  // Points at 2000, 1744, 1488, 1232: written down to 1233.
  EXPECT_EQ(norm->LastPosition, 1232);
  // As in the forward direction, the end position is excluded: LastPosition names the next sample
  // a further backward step would treat.
  EXPECT_EQ(out->Data[1232], kUnwritten<T>);
  EXPECT_NE(out->Data[1233], kUnwritten<T>);
  EXPECT_NE(out->Data[2000], kUnwritten<T>);
  EXPECT_EQ(out->Data[2001], kUnwritten<T>);

  // PrevTo from the start leaves LastPosition at its last point.
  Normaliser<T> back;
  OwnedWave<T> out2(std::vector<T>(3000, kUnwritten<T>));
  sorv::NormIterfector_SetWave<T>(back.get(), in.get());
  sorv::NormIterfector_SetOutWave<T>(back.get(), out2.get());
  sorv::NormIterfector_SetPosition(back.get(), 1500);
  sorv::NormIterfector_IterNextTo(back.get(), 2000);
  sorv::NormIterfector_PrevTo(back.get(), 600);
  // Three hops back from 1500 reach 732; a fourth would end at 476, below the target of 600.
  EXPECT_EQ(back->LastPosition, 1500 - 3 * 256);
  // The inner gainer returns to the end of the forward walk, while the normaliser's own
  // LastPosition stays at the last backward point. The forward walk made one hop, to 1756, because
  // a second would end at 2012.
  EXPECT_EQ(back->Gainer.LastPosition, 1500 + 256);
  // Unlike IterPrevTo, PrevTo also writes the partial hop beyond its last point, from 732 down to
  // 601.
  for (int i = 601; i < 1500 + 256; i++) ASSERT_NE(out2->Data[i], kUnwritten<T>) << i;
  EXPECT_EQ(out2->Data[600], kUnwritten<T>);
}

// The targets lie on both sides of position 0, so each call has distance to cover and only the hop
// size can stop it.
TEST(IterfectorHop, AHopBelowOneDoesNothing) {
  Sorv_Wave_Float in, out;
  Sorv_Wave_Float_CtorSize(&in, 100);
  Sorv_Wave_Float_CtorSize(&out, 100);
  Sorv_NormIterfector_Float n;
  Sorv_NormIterfector_Float_Ctor(&n);
  Sorv_NormIterfector_Float_SetWave(&n, &in);
  Sorv_NormIterfector_Float_SetOutWave(&n, &out);
  Sorv_NormIterfector_Float_SetHopSize(&n, 0);
  Sorv_NormIterfector_Float_IterNextTo(&n, 100);  // would never finish
  Sorv_NormIterfector_Float_IterPrevTo(&n, -100);
  EXPECT_EQ(n.LastPosition, 0);
  Sorv_NormIterfector_Float_Dtor(&n);
  Sorv_Wave_Float_Dtor(&out);
  Sorv_Wave_Float_Dtor(&in);
}

// A real unit normalised with its own energy curve: the boost never exceeds
// Gain, and the loud middle of the unit lands near the target level.
TEST(IterfectorFixture, RealUnitNormalisation) {
  ZEPA_REQUIRE_FIXTURES();
  zepa_test::Text path(zepa_test::Fixture("a.wav"));
  Sorv_Wave_Float in, out, energy;
  Sorv_Wave_Float_Ctor(&in);
  Sorv_Wave_Float_Ctor(&energy);
  ASSERT_EQ(Sorv_Wave_Float_FromFile(&in, path), 1);
  // The output can only be sized once the file is read, as in.Size is not known before.
  Sorv_Wave_Float_CtorSize(&out, in.Size);
  Sorv_EnergyCurveFromWaveDB_Float(&energy, &in, 1024);
  Sorv_NormIterfector_Float n;
  Sorv_NormIterfector_Float_Ctor(&n);
  Sorv_NormIterfector_Float_SetWave(&n, &in);
  Sorv_NormIterfector_Float_SetOutWave(&n, &out);
  Sorv_NormIterfector_Float_SetEnergyWave(&n, &energy);
  Sorv_NormIterfector_Float_SetIntensity(&n, -35);
  Sorv_NormIterfector_Float_SetPosition(&n, 0);
  Sorv_NormIterfector_Float_IterNextTo(&n, in.Size);
  const int done = n.LastPosition;
  // Whole hops of 256 can leave up to 255 samples at the end unwritten, so the checks below stop
  // at done and not at in.Size.
  ASSERT_GT(done, in.Size - 256);
  for (int i = 0; i < done; i++) {
    ASSERT_TRUE(std::isfinite(out.Data[i])) << i;
    // The slack over the default Gain of 2 is partly relative, for rounding, and partly absolute,
    // for samples at or near zero.
    ASSERT_LE(std::fabs(out.Data[i]), 2.0001f * std::fabs(in.Data[i]) + 1e-7f) << i;
  }
  // The loudest stretch of the input, once normalised, sits near -35 dB.
  int best = 0;
  for (int k = 0; k < in.Size; k++)
    if (energy.Data[k] > energy.Data[best]) best = k;
  // A stretch above the target needs a cut, which the cap on boost cannot hinder; a quieter one
  // might never reach -35.
  ASSERT_GT(energy.Data[best], -35) << "the fixture is louder than the target";
  // Centres a window of 4096 on the loudest sample, then shifts it to end within the written part.
  // With done 10240 and best 9000, the start moves from 6952 to 6144.
  const int from = std::max(0, std::min(best - 2048, done - 4096));
  EXPECT_NEAR(Sorv_MeanEnergyFromWaveDB_Float(&out, from, 4096), -35, 1.5);
  Sorv_NormIterfector_Float_Dtor(&n);
  Sorv_Wave_Float_Dtor(&energy);
  Sorv_Wave_Float_Dtor(&out);
  Sorv_Wave_Float_Dtor(&in);
}

}  // namespace
