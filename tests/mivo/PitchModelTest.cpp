// The pitch model's defaults and the pitch routines on HNM contours.

#include "mivo/PitchModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kesh/Scoped.h"
#include "mivo/PitchConv.h"

namespace {

class PitchModelTest : public testing::Test {
 protected:
  void SetUp() override { Mivo_PitchModel_Ctor(&model); }
  void TearDown() override { Mivo_PitchModel_Dtor(&model); }
  Mivo_PitchModel model;
};

TEST_F(PitchModelTest, DefaultDecaysAndCurves) {
  const struct {
    float f0, center, bound, depth;
  } decays[] = {{200, 4000, 9000, 0.8f}, {300, 4000, 10000, 0}, {500, 2500, 6500, 0.1f}};
  for (const auto& d : decays) {
    Mivo_Decay got = Mivo_PitchModel_GetDecay(&model, d.f0);
    EXPECT_FLOAT_EQ(got.Center, d.center) << d.f0;
    EXPECT_FLOAT_EQ(got.Bound, d.bound) << d.f0;
    EXPECT_NEAR(got.Depth, d.depth, 1e-5) << d.f0;
  }
  EXPECT_NEAR(Mivo_PitchModel_GetPhseCoh(&model, 230), 0.75f, 1e-5);
  EXPECT_NEAR(Mivo_PitchModel_GetPhseCoh(&model, 1000), 1.7f, 1e-5);
  EXPECT_NEAR(Mivo_PitchModel_GetHmncAmp(&model, 100), -1.3333f, 1e-3);
  EXPECT_NEAR(Mivo_PitchModel_GetNoizAmp(&model, 250), 1.0f, 1e-5);
}

// A contour of N = 64 at sr = 6400 Hz (100 Hz per bin), both envelopes 0.
struct Contour : kesh::Scoped<Mivo_HNMContour_Float, Mivo_HNMContour_Float_Ctor, Mivo_HNMContour_Float_Dtor> {
  Contour() : Scoped(Mivo_HNMContour_Float_CtorSize, 64) { Mivo_HNMContour_Float_Clear(get()); }
};

TEST_F(PitchModelTest, DecayIsATriangleOverFrequency) {
  Contour k;
  Mivo_ApplyDecay_Float(k.get(), Mivo_Decay{1000, 2000, 1.0f}, 6400);  // bins 10 and 20
  EXPECT_FLOAT_EQ(k->Hmnc[0], 0);
  EXPECT_FLOAT_EQ(k->Hmnc[5], -0.5f);
  EXPECT_FLOAT_EQ(k->Hmnc[10], -1.0f);
  EXPECT_FLOAT_EQ(k->Noiz[15], -0.5f);
  EXPECT_FLOAT_EQ(k->Hmnc[20], 0);
  EXPECT_FLOAT_EQ(k->Hmnc[32], 0);

  Contour z;
  Mivo_ApplyDecay_Float(z.get(), Mivo_Decay{1000, 2000, 0}, 6400);
  for (int i = 0; i <= 32; i++) EXPECT_EQ(z->Hmnc[i], 0);

  // A bound above the top bin changes only the bins that exist (ASan checks the rest).
  Contour wide;
  Mivo_ApplyDecay_Float(wide.get(), Mivo_Decay{3000, 9000, 1.0f}, 6400);
  EXPECT_LT(wide->Hmnc[32], 0);
}

TEST_F(PitchModelTest, ShiftMovesTheLowRegionUpByHalf) {
  Contour k;
  for (int i = 0; i <= 32; i++) k->Hmnc[i] = static_cast<float>(i);
  Mivo_PitchShiftHNMContour_Float(k.get(), 400, 6400);  // B = 13 bins, c = 2 bins
  EXPECT_FLOAT_EQ(k->Hmnc[0], 0);
  EXPECT_FLOAT_EQ(k->Hmnc[2], 2);                    // the lowest c + 1 bins keep their values
  EXPECT_FLOAT_EQ(k->Hmnc[5], 3);                    // shifted up by 2 bins
  EXPECT_FLOAT_EQ(k->Hmnc[13], 11);
  EXPECT_FLOAT_EQ(k->Hmnc[20], 20);                  // above the blend: unchanged
  for (int i = 0; i <= 32; i++) EXPECT_EQ(k->Noiz[i], 0);

  Contour n;
  for (int i = 0; i <= 32; i++) n->Hmnc[i] = static_cast<float>(i);
  Mivo_PitchShiftHNMContour_Float(n.get(), -300, 6400);
  for (int i = 0; i <= 32; i++) EXPECT_EQ(n->Hmnc[i], i);
}

// Decays and shifts far outside any spectrum (a pitch model file may hold
// anything) leave every bin defined and the decay within its depth.
TEST_F(PitchModelTest, AbsurdDecaysAndShiftsStayDefined) {
  const float nan = std::nanf("");
  const Mivo_Decay decays[] = {{1e30f, 2e30f, 1}, {-1e30f, 1e30f, 1}, {1000, 1e30f, 1},
                               {-1e30f, -5e29f, 1}, {nan, nan, 1}, {1e30f, -1e30f, 1}};
  for (const Mivo_Decay& d : decays) {
    Contour k;
    Mivo_ApplyDecay_Float(k.get(), d, 6400);
    for (int i = 0; i <= 32; i++) {
      EXPECT_TRUE(k->Hmnc[i] >= -1 && k->Hmnc[i] <= 0) << d.Center << " " << d.Bound << " bin " << i;
      EXPECT_EQ(k->Hmnc[i], k->Noiz[i]);
    }
  }
  for (float shift : {1e30f, -1e30f, nan, 3e5f}) {
    Contour k;
    for (int i = 0; i <= 32; i++) k->Hmnc[i] = static_cast<float>(i);
    Mivo_PitchShiftHNMContour_Float(k.get(), shift, 6400);
    for (int i = 0; i <= 32; i++) EXPECT_EQ(k->Hmnc[i], i) << shift << " bin " << i;
  }
}

TEST_F(PitchModelTest, AdjustAddsTheModelOffsets) {
  Contour k;
  Mivo_PitchAdjustHNMContour_Float(k.get(), &model, 300, 6400);  // no decay at 300 Hz
  EXPECT_NEAR(k->Hmnc[7], 0, 1e-6);
  EXPECT_NEAR(k->Noiz[7], 1, 1e-6);
}

// A frame of 1024-point envelopes at 44.1 kHz, harmonics of f0 up to
// 10 kHz with the amplitudes `ampl` gives (by harmonic number).
struct TestFrame : kesh::Scoped<Mivo_HNMFrame_Float, Mivo_HNMFrame_Float_Ctor, Mivo_HNMFrame_Float_Dtor> {
  template <class F>
  TestFrame(float f0, F ampl) : Scoped(Mivo_HNMFrame_Float_CtorSize, 1024, static_cast<int>(10000 / f0)) {
    get()->SampleRate = 44100;
    for (int i = 0; i < get()->Hmnc.Size; i++) {
      get()->Hmnc.Freq[i] = f0 * (i + 1);
      get()->Hmnc.Ampl[i] = ampl(i + 1);
    }
    for (int k = 0; k <= 512; k++) get()->Noiz[k] = -6;
  }
};

// The harmonics' energy of a frame converted to f0new, below and above hz.
struct Bands {
  double below = 0, above = 0;
};
Bands Convert(const Mivo_HNMFrame_Float* src, Mivo_PitchModel* model, float f0new, float hz,
              std::vector<float>* ampl = nullptr) {
  kesh::Scoped<Mivo_HNMContour_Float, Mivo_HNMContour_Float_Ctor, Mivo_HNMContour_Float_Dtor> c(
      Mivo_HNMContour_Float_CtorSize, 1024);
  Mivo_PitchConvertHNMFrame_Float(c.get(), src, model, f0new, 10000, 44100);
  kesh::Scoped<Mivo_HNMFrame_Float, Mivo_HNMFrame_Float_Ctor, Mivo_HNMFrame_Float_Dtor> out(
      Mivo_HNMFrame_Float_CtorSize, 1024, 1);
  out->SampleRate = 44100;
  Mivo_HNMFrame_Float_FromContour(out.get(), c.get(), f0new, 10000);
  Bands b;
  if (ampl) ampl->assign(out->Hmnc.Ampl, out->Hmnc.Ampl + out->Hmnc.Size);
  for (int i = 0; i < out->Hmnc.Size; i++)
    (out->Hmnc.Freq[i] < hz ? b.below : b.above) += out->Hmnc.Ampl[i] * out->Hmnc.Ampl[i];
  return b;
}

double Db(double energy_ratio) { return 10 * std::log10(energy_ratio); }

// A frame with one strong harmonic, the rest weak: an octave up the new
// harmonics miss it (an "i"'s first harmonic below 1.5 kHz, a narrow formant
// between 1.5 and 5 kHz). The neutral model gives the lost energy back in
// the harmonic's band, so the bands above it keep their level; the whole
// spectrum given back as one brightens them by the lost harmonic's energy.
// The first harmonic's energy comes back whole (the lowest band has no
// crossover below it).
TEST_F(PitchModelTest, NeutralModelGivesTheLostEnergyBackInItsBand) {
  const struct {
    int strong;    // the strong harmonic of 200 Hz
    float above;   // Hz: the bands above the strong harmonic's, beyond the crossover
    bool total;    // the total energy is kept
  } cases[] = {{1, 2250, true}, {11, 7500, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strong);
    TestFrame src(200, [&](int h) { return h == c.strong ? 1.0f : 0.05f / h; });
    Mivo_PitchModel_SetNeutral(&model);
    const Bands before = Convert(src.get(), &model, 200, c.above);  // the source as it is
    const Bands split = Convert(src.get(), &model, 400, c.above);
    for (float& f : model.EnergySplits) f = 0;
    const Bands whole = Convert(src.get(), &model, 400, c.above);
    const double total = before.below + before.above;
    if (c.total) {
      EXPECT_NEAR(Db((split.below + split.above) / total), 0, 0.5);
    }
    EXPECT_NEAR(Db((whole.below + whole.above) / total), 0, 0.5);
    EXPECT_NEAR(Db(split.above / before.above), 0, 1.0);
    EXPECT_GT(Db(whole.above / before.above), 10);
  }
}

// An octave up from 350 Hz the lowest band keeps two harmonics (700 and
// 1400 Hz), the second inside the crossover to the band above, whose gain
// differs (the recording's strong 1050 Hz harmonic is lost between them):
// the band still gets its own energy back, and the note its level.
TEST_F(PitchModelTest, NeutralModelKeepsTheLowestBandsEnergyAcrossTheCrossover) {
  TestFrame src(350, [](int h) { return h == 3 ? 1.0f : 0.5f / h; });
  Mivo_PitchModel_SetNeutral(&model);
  const Bands before = Convert(src.get(), &model, 350, 1500), after = Convert(src.get(), &model, 700, 1500);
  EXPECT_NEAR(Db(after.below / before.below), 0, 0.05);
  EXPECT_NEAR(Db((after.below + after.above) / (before.below + before.above)), 0, 0.1);
}

// A note an octave below the recording: its first harmonic lies below the
// recording's first, where the neutral model's envelope falls 12 dB per
// octave; the energy below the split stays the recording's.
TEST_F(PitchModelTest, NeutralModelRollsOffBelowTheFirstHarmonic) {
  TestFrame src(200, [](int h) { return 0.2f / h; });
  Mivo_PitchModel_SetNeutral(&model);
  std::vector<float> with, without;
  const Bands rolled = Convert(src.get(), &model, 100, 1500, &with);
  model.LowRolloff = 0;
  Convert(src.get(), &model, 100, 1500, &without);
  ASSERT_GE(with.size(), 3u);
  ASSERT_EQ(with.size(), without.size());
  // The first harmonic (100 Hz) against the second (200 Hz, the recording's first).
  const double drop = 20 * std::log10(with[0] / with[1]) - 20 * std::log10(without[0] / without[1]);
  EXPECT_NEAR(drop, -12, 1.5);
  const Bands before = Convert(src.get(), &model, 200, 1500);
  EXPECT_NEAR(Db(rolled.below / before.below), 0, 0.5);
  // The built-in model has neither.
  Mivo_PitchModel_SetDefault(&model);
  for (float f : model.EnergySplits) EXPECT_EQ(f, 0);
  EXPECT_EQ(model.LowRolloff, 0);
}

// The noise envelope of a frame converted to f0new, in dB at hz.
double NoiseDb(const Mivo_HNMFrame_Float* src, Mivo_PitchModel* model, float f0new, float hz) {
  kesh::Scoped<Mivo_HNMContour_Float, Mivo_HNMContour_Float_Ctor, Mivo_HNMContour_Float_Dtor> c(
      Mivo_HNMContour_Float_CtorSize, 1024);
  Mivo_PitchConvertHNMFrame_Float(c.get(), src, model, f0new, 10000, 44100);
  return 20 / std::log(10.0) * c->Noiz[static_cast<int>(std::lround(hz * 1024 / 44100))];
}

// The neutral model's noise below 5 kHz falls 6 dB per octave the note
// lies above the recording (two octaves at most), fades to no change by
// 5.3 kHz and stays above it; below the note's fundamental it stays too,
// the change growing to its whole by one and a half times the fundamental.
// A lower note keeps the noise. The built-in model has no such change.
TEST_F(PitchModelTest, NeutralModelNoiseFollowsTheHarmonicsSpacing) {
  TestFrame src(200, [](int h) { return 0.2f / h; });
  const struct {
    float f0new, hz, db;  // db: against the note at the recording's pitch
  } cases[] = {{400, 2000, -6},   {800, 1300, -12}, {3200, 4900, -12}, {400, 5168, -2.64},
               {400, 5400, 0},   {400, 8000, 0},    {100, 2000, 0},    {50, 12000, 0},
               {800, 300, 0},    {3200, 2000, 0},   {3200, 4000, -6}};
  Mivo_PitchModel_SetNeutral(&model);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.f0new << " Hz at " << c.hz);
    EXPECT_NEAR(NoiseDb(src.get(), &model, c.f0new, c.hz) - NoiseDb(src.get(), &model, 200, c.hz), c.db, 0.1);
  }
  Mivo_PitchModel_SetDefault(&model);
  EXPECT_EQ(model.NoiseSpacing, 0);
}

// The neutral model's noise gains 0.09 nepers (0.78 dB) above 6 kHz, the
// gain growing from 5 kHz, at any pitch; the built-in model's does not.
TEST_F(PitchModelTest, NeutralModelNoiseGainsAbove6kHz) {
  TestFrame src(200, [](int h) { return 0.2f / h; });
  const struct {
    float f0new, hz, db;
  } cases[] = {{200, 4000, 0}, {200, 5000, 0}, {200, 5512, 0.40f}, {200, 6000, 0.78f}, {400, 12000, 0.78f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.f0new << " Hz at " << c.hz);
    Mivo_PitchModel_SetNeutral(&model);
    const double with = NoiseDb(src.get(), &model, c.f0new, c.hz);
    model.NoiseHigh = 0;
    EXPECT_NEAR(with - NoiseDb(src.get(), &model, c.f0new, c.hz), c.db, 0.02);
  }
  Mivo_PitchModel_SetDefault(&model);
  EXPECT_EQ(model.NoiseHigh, 0);
}

// The noise below the recording's first harmonic (200 Hz) changes by
// NoiseBelowFirst, wholly up to 160 Hz and fading to none at 200 Hz, for a
// note at or below the recording; the change fades out over the two
// semitones above it. The neutral model leaves the value to each note (it
// asks for it to be matched); the built-in model neither has nor asks for it.
TEST_F(PitchModelTest, NoiseBelowTheFirstHarmonicChangesForNotesAtOrBelowTheRecording) {
  TestFrame src(200, [](int h) { return 0.2f / h; });
  const double semitone = std::pow(2.0, 1.0 / 12);
  const double bin = 44100.0 / 1024;
  const struct {
    double f0new, hz, db;
  } cases[] = {{200, 2 * bin, -10},         {100, 2 * bin, -10},         {200, 4 * bin, -10 * (200 - 4 * bin) / 40},
               {200, 5 * bin, 0},           {200 * semitone, 2 * bin, -5}, {200 * semitone * semitone, 2 * bin, 0},
               {400, 2 * bin, 0},           {150, 1000, 0}};
  Mivo_PitchModel_SetNeutral(&model);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.f0new << " Hz at " << c.hz);
    const float f0new = static_cast<float>(c.f0new), hz = static_cast<float>(c.hz);
    model.NoiseBelowFirst = static_cast<float>(-std::log(10.0) / 2);  // -10 dB
    const double with = NoiseDb(src.get(), &model, f0new, hz);
    model.NoiseBelowFirst = 0;
    EXPECT_NEAR(with - NoiseDb(src.get(), &model, f0new, hz), c.db, 0.02);
  }
  Mivo_PitchModel_SetNeutral(&model);
  EXPECT_EQ(model.NoiseBelowFirst, 0);
  EXPECT_EQ(model.MatchNoiseBelowFirst, 1);
  EXPECT_EQ(model.MatchNoiseBetween, 1);
  Mivo_PitchModel_SetDefault(&model);
  EXPECT_EQ(model.NoiseBelowFirst, 0);
  EXPECT_EQ(model.MatchNoiseBelowFirst, 0);
  EXPECT_EQ(model.MatchNoiseBetween, 0);
}

}  // namespace
