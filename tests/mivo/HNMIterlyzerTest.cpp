// The HNM analyser: accuracy on a steady synthetic vowel with known F0 and
// harmonic amplitudes, the noise envelope, the frame fields it sets, and a
// real recorded vowel against an independent F0 measurement.

#include "mivo/Iterator/HNMIterlyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "Fixtures.h"
#include "HNMTestKit.h"
#include "Held.h"
#include "Signals.h"
#include "VoicebankTools.h"
#include "kesh/Scoped.h"

namespace {

using hnm_test::kPi;

using TestWave = hnm_test::WindowedWave;
using zepa_test::Curve;

struct Analyser : kesh::Scoped<Mivo_HNMIterlyzer_Float, Mivo_HNMIterlyzer_Float_Ctor, Mivo_HNMIterlyzer_Float_Dtor> {
  explicit Analyser(int n) : Scoped(Mivo_HNMIterlyzer_Float_CtorSize, n) {}
  // The unit-database generator's calling order.
  void Run(Sorv_IWave_Float* wave, int hop, int start, int from, int to, PMatch_Float_Float* f0,
           float upper = 10000) {
    Mivo_HNMIterlyzer_Float_SetWave(get(), wave);
    Mivo_HNMIterlyzer_Float_SetHopSize(get(), hop);
    Mivo_HNMIterlyzer_Float_SetPosition(get(), start);
    Mivo_HNMIterlyzer_Float_SetUpperFreq(get(), upper);
    Mivo_HNMIterlyzer_Float_SetPitch(get(), f0);
    get()->GenPhase = 1;
    EXPECT_NE(Mivo_HNMIterlyzer_Float_PrevTo(get(), from), 0);
    EXPECT_NE(Mivo_HNMIterlyzer_Float_IterNextTo(get(), to), 0);
  }
};

// A vowel-like harmonic amplitude: a falling slope with three formants,
// never below 0.01 up to 5 kHz.
double VowelAmplitude(double f) {
  auto peak = [f](double c, double w) { return std::exp(-((f - c) / w) * ((f - c) / w)); };
  return 0.1 * std::exp(-f / 2500) * (1 + 2 * peak(700, 150) + 1.5 * peak(1200, 200) + peak(2600, 300));
}

// The quality bar of the analysis: on a steady harmonic vowel the frames'
// first harmonic is within 1 % of the true F0 and the harmonic amplitudes
// are within 1 dB below 5 kHz, starting from a rough F0 curve 5 % off.
TEST(HNMIterlyzer, SteadyVowelAccuracy) {
  const int n = 2048, hop = 256, rate = 44100, length = 40000;
  for (double f0 : {130.0, 220.0, 347.0}) {
    std::vector<double> ampl;
    for (int h = 1; h * f0 < rate / 2.0; h++) ampl.push_back(VowelAmplitude(h * f0));
    std::vector<float> x = zepa_test::Harmonic(f0, ampl, length, rate);
    zepa_test::AddNoise(x, 0.0005);
    TestWave wave(x, n, rate);
    Curve rough;
    rough.Add(0, 0.95 * f0);
    Analyser a(n);
    a.Run(wave.get(), hop, length / 2, n, length - n, rough.get());

    const auto& frames = a->HNMList;
    ASSERT_EQ(frames.FrameNum, a->PulseList.Frames_Index + 1);
    ASSERT_GT(frames.FrameNum, 100);
    double worstF0 = 0, worstDb = 0;
    for (int j = 0; j < frames.FrameNum; j++) {
      const Mivo_HNMFrame_Float& fr = frames.Frames[j];
      worstF0 = std::max(worstF0, std::fabs(fr.Hmnc.Freq[0] / f0 - 1));
      for (int h = 0; h < fr.Hmnc.Size && (h + 1) * f0 < 5000; h++)
        worstDb = std::max(worstDb, std::fabs(hnm_test::Db(fr.Hmnc.Ampl[h] / ampl[h])));
    }
    EXPECT_LT(worstF0, 0.01) << f0;
    EXPECT_LT(worstDb, 1.0) << f0;
    std::printf("steady vowel at %.0f Hz: first harmonic within %.3f %%, amplitudes below 5 kHz within %.2f dB\n",
                f0, 100 * worstF0, worstDb);
  }
}

// The frames carry the wave's rate and the transform size; phases come one
// frame per HNM frame; From and Clear treat PhaseList as they should.
TEST(HNMIterlyzer, FrameFieldsAndLists) {
  const int n = 1024, rate = 22050;
  const double f0 = 150;
  TestWave wave(zepa_test::Sawtooth(f0, 0.5, 20000, rate), n, rate);
  Curve ref;
  ref.Add(0, f0);
  Analyser a(n);
  a.Run(wave.get(), 512, 10000, 5000, 15000, ref.get(), 3100);
  const int count = a->HNMList.FrameNum;
  ASSERT_EQ(count, 19);  // 9 backwards, 10 forwards
  ASSERT_EQ(a->PhaseList.FrameNum, count);
  for (int j = 0; j < count; j++) {
    const Mivo_HNMFrame_Float& fr = a->HNMList.Frames[j];
    EXPECT_EQ(fr.SampleRate, rate);
    EXPECT_EQ(fr.NoizSize, n);
    EXPECT_EQ(fr.Hmnc.Size, 20);  // (int)(3100 / 150)
    EXPECT_EQ(a->PhaseList.Frames[j].Size, 20);
    EXPECT_NEAR(fr.Hmnc.Freq[4] / (5 * f0), 1.0, 0.002);
    if (j > 0) {
      EXPECT_EQ(a->PulseList.Frames[j] - a->PulseList.Frames[j - 1], 512);
    }
  }
  EXPECT_EQ(a->PulseList.Frames[0], 5392);
  EXPECT_EQ(Mivo_HNMIterlyzer_Float_GetPosition(a.get()), 15120);

  Analyser c(n);
  Mivo_HNMIterlyzer_Float_From(c.get(), a.get());
  EXPECT_EQ(c->HNMList.FrameNum, count);
  EXPECT_EQ(c->PulseList.Frames_Index, count - 1);
  EXPECT_EQ(c->PhaseList.FrameNum, 0);
  EXPECT_EQ(c->GenPhase, 0);
  EXPECT_EQ(c->HNMList.Frames[3].Noiz[100], a->HNMList.Frames[3].Noiz[100]);

  Mivo_HNMIterlyzer_Float_Clear(a.get());
  EXPECT_EQ(a->HNMList.FrameNum, 0);
  EXPECT_EQ(a->PulseList.Frames_Index, -1);
  EXPECT_EQ(a->PhaseList.FrameNum, count);
}

// Harmonics over white noise: above the harmonic range the noise envelope
// sits at the level of the block maxima of the noise spectrum (about 1.78
// times the rms magnitude s * sqrt(3N/8)); within it the harmonics stay far
// above the envelope.
TEST(HNMIterlyzer, NoiseEnvelopeOfAVoiceInNoise) {
  const int n = 2048, rate = 44100, length = 30000;
  const double f0 = 200, sigma = 0.003;
  std::vector<double> ampl;
  for (int h = 1; h * f0 < 8000; h++) ampl.push_back(VowelAmplitude(h * f0));
  std::vector<float> x = zepa_test::Harmonic(f0, ampl, length, rate);
  zepa_test::AddNoise(x, sigma * std::sqrt(3.0));
  TestWave wave(x, n, rate);
  Curve ref;
  ref.Add(0, f0);
  Analyser a(n);
  a.Run(wave.get(), 1024, 15000, 5000, 25000, ref.get(), 8000);
  std::vector<double> high;
  for (int j = 0; j < a->HNMList.FrameNum; j++) {
    const Mivo_HNMFrame_Float& fr = a->HNMList.Frames[j];
    for (int k = 450; k < 1000; k++) high.push_back(fr.Noiz[k]);  // 9.7 .. 21.5 kHz
    for (int h = 0; h < 10; h++) {
      int bin = static_cast<int>(fr.Hmnc.Freq[h] * n / rate);
      EXPECT_GT(std::log(fr.Hmnc.Ampl[h] * n / 4), fr.Noiz[bin] + 1.0) << "frame " << j << " harmonic " << h + 1;
    }
  }
  std::nth_element(high.begin(), high.begin() + high.size() / 2, high.end());
  EXPECT_NEAR(high[high.size() / 2], std::log(1.78 * sigma * std::sqrt(3.0 * n / 8)), 0.25);
}

// Praat's F0 of the fixture vowel at a time (s), 0 where it found none.
double PraatF0(const std::vector<std::pair<double, double>>& track, double t) {
  for (size_t i = 1; i < track.size(); i++) {
    if (track[i].first >= t) {
      const auto& [t0, f0] = track[i - 1];
      const auto& [t1, f1] = track[i];
      if (f0 <= 0 || f1 <= 0 || t - t0 > 0.006) return 0;
      return f0 + (f1 - f0) * (t - t0) / (t1 - t0);
    }
  }
  return 0;
}

// The recorded vowel "a": started from one rough F0 for the whole unit, every
// frame's first harmonic follows Praat's F0 closely through the voiced part,
// and the lowest harmonics stand above the noise envelope (also in the decay
// at the end of the voicing).
TEST(HNMIterlyzer, RecordedVowelFollowsAnIndependentF0) {
  ZEPA_REQUIRE_FIXTURES();
  zepa_test::PcmWave pcm = zepa_test::ReadPcm(zepa_test::Fixture("a.wav"));
  ASSERT_TRUE(pcm.ok);
  std::vector<float> x(pcm.samples.size());
  for (size_t i = 0; i < x.size(); i++) x[i] = pcm.At(i);
  std::vector<std::pair<double, double>> track;
  std::ifstream in(zepa_test::TestData("hnm/a-praat-f0.txt"));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    double t, f;
    if (fields >> t >> f) track.emplace_back(t, f);
  }
  ASSERT_GT(track.size(), 100u);

  const int n = 2048, hop = 256, rate = pcm.sampleRate;
  TestWave wave(x, n, rate);
  Curve rough;
  rough.Add(0, 238);  // Praat's median over the voiced part
  Analyser a(n);
  a.Run(wave.get(), hop, static_cast<int>(0.25 * rate), static_cast<int>(0.03 * rate),
        static_cast<int>(0.48 * rate), rough.get());
  int compared = 0;
  double worst = 0;
  for (int j = 0; j < a->HNMList.FrameNum; j++) {
    const Mivo_HNMFrame_Float& fr = a->HNMList.Frames[j];
    const double t = static_cast<double>(a->PulseList.Frames[j]) / rate;
    const double ref = PraatF0(track, t);
    if (ref <= 0) continue;
    compared++;
    worst = std::max(worst, std::fabs(fr.Hmnc.Freq[0] / ref - 1));
    EXPECT_NEAR(fr.Hmnc.Freq[0] / ref, 1.0, 0.02) << "frame at " << t << " s";
    for (int h = 0; h < 3; h++) {
      int bin = static_cast<int>(fr.Hmnc.Freq[h] * n / rate);
      EXPECT_GT(std::log(fr.Hmnc.Ampl[h] * n / 4), fr.Noiz[bin]) << "frame at " << t << " s, harmonic " << h + 1;
    }
  }
  EXPECT_GT(compared, 60);
  std::printf("recorded vowel: %d frames, first harmonic within %.2f %% of Praat's F0\n", compared, 100 * worst);
}

// The Double twin walks the same frames and measures the same model.
TEST(HNMIterlyzer, DoubleTwinAgrees) {
  const int n = 1024, rate = 44100, length = 12000;
  std::vector<float> x = zepa_test::Sawtooth(175.0, 0.5, length, rate);
  TestWave wave(x, n, rate);
  Curve ref;
  ref.Add(0, 170);
  Analyser a(n);
  a.Run(wave.get(), 512, 6000, 2000, 10000, ref.get(), 4000);

  Sorv_Wave_Double w;
  Sorv_Wave_Double_CtorSize(&w, length);
  for (int i = 0; i < length; i++) w.Data[i] = x[i];
  std::vector<double> win = hnm_test::Hanning(n);
  Sorv_Wave_Double_SetWindow(&w, win.data(), n);
  PMatch_Double_Double c;
  PMatch_Double_Double_Ctor(&c);
  PMatch_Double_Double_AddPair(&c, 0, 170);
  Mivo_HNMIterlyzer_Double d;
  Mivo_HNMIterlyzer_Double_CtorSize(&d, n);
  Mivo_HNMIterlyzer_Double_SetWave(&d, &w);
  Mivo_HNMIterlyzer_Double_SetHopSize(&d, 512);
  Mivo_HNMIterlyzer_Double_SetPosition(&d, 6000);
  Mivo_HNMIterlyzer_Double_SetUpperFreq(&d, 4000);
  Mivo_HNMIterlyzer_Double_SetPitch(&d, &c);
  d.GenPhase = 1;
  Mivo_HNMIterlyzer_Double_PrevTo(&d, 2000);
  Mivo_HNMIterlyzer_Double_IterNextTo(&d, 10000);

  ASSERT_EQ(d.HNMList.FrameNum, a->HNMList.FrameNum);
  for (int j = 0; j < d.HNMList.FrameNum; j++) {
    EXPECT_EQ(d.PulseList.Frames[j], a->PulseList.Frames[j]);
    const Mivo_HNMFrame_Double& fd = d.HNMList.Frames[j];
    const Mivo_HNMFrame_Float& ff = a->HNMList.Frames[j];
    ASSERT_EQ(fd.Hmnc.Size, ff.Hmnc.Size);
    for (int h = 0; h < fd.Hmnc.Size; h++) {
      EXPECT_NEAR(fd.Hmnc.Freq[h], ff.Hmnc.Freq[h], 0.01 * (h + 1));
      EXPECT_NEAR(fd.Hmnc.Ampl[h] / ff.Hmnc.Ampl[h], 1.0, 1e-3);
      EXPECT_NEAR(hnm_test::Wrap(d.PhaseList.Frames[j].Data[h] - a->PhaseList.Frames[j].Data[h]), 0.0, 1e-2);
    }
  }
  Mivo_HNMIterlyzer_Double_Dtor(&d);
  PMatch_Double_Double_Dtor(&c);
  Sorv_Wave_Double_Dtor(&w);
}

}  // namespace
