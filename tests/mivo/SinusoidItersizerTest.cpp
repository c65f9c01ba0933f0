// Additive and harmonic-plus-noise synthesis: phase coherence across pulses,
// amplitude ramps, backward rendering and the calling-order checks.

#include "mivo/Iterator/SinusoidItersizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kesh/Scoped.h"
#include "kesh/Window.h"
#include "mivo/Iterator/HNMItersizer.h"
#include "sorv/Routines.h"

namespace {

// Renders known partials through the sinusoidal and the harmonic-plus-noise iterators and compares
// the samples with cosine sums computed directly. A test gives the iterator a wave, queues frames
// at sample positions, sets the start position and initial phases, then renders up to a target
// sample. The output lands in the wave's Data and is the negated cosine sum, which is why the
// expected values carry a minus sign. Small wrappers tie the library's C objects to a scope, and
// both fixtures build their iterator in SetUp and destroy it in TearDown. A table of wrong calls
// checks the abort messages.
constexpr double kTwoPi = 6.283185307179586;

struct Wave : kesh::Scoped<Sorv_Wave_Float, Sorv_Wave_Float_Ctor, Sorv_Wave_Float_Dtor> {
  explicit Wave(int n) : Scoped(Sorv_Wave_Float_CtorSize, n) {}
  // SetWave takes the interface type, so the pointer is reinterpreted rather than converted. It
  // stays valid no longer than this Wave does.
  Sorv_IWave_Float* I() { return reinterpret_cast<Sorv_IWave_Float*>(get()); }
};

struct Sinu : kesh::Scoped<Mivo_Sinusoid_Float, Mivo_Sinusoid_Float_Ctor, Mivo_Sinusoid_Float_Dtor> {
  // The partial count comes from freq alone, so ampl must hold at least as many values.
  Sinu(std::vector<float> freq, std::vector<float> ampl)
      : Scoped(Mivo_Sinusoid_Float_CtorSize, static_cast<int>(freq.size())) {
    for (size_t i = 0; i < freq.size(); i++) {
      get()->Freq[i] = freq[i];
      get()->Ampl[i] = ampl[i];
    }
  }
};

struct Phases : kesh::Scoped<Sorv_DataFrame_Float, Sorv_DataFrame_Float_Ctor, Sorv_DataFrame_Float_Dtor> {
  explicit Phases(std::vector<float> v) : Scoped(Sorv_DataFrame_Float_CtorSize, static_cast<int>(v.size())) {
    for (size_t i = 0; i < v.size(); i++) get()->Data[i] = v[i];
  }
};

// Each test gets a freshly constructed s. A test that needs several runs must destroy and
// construct s again itself, which keeps the Dtor in TearDown paired with exactly one Ctor.
class SinusoidItersizerTest : public testing::Test {
 protected:
  void SetUp() override { Mivo_SinusoidItersizer_Float_Ctor(&s); }
  void TearDown() override { Mivo_SinusoidItersizer_Float_Dtor(&s); }

  // Frames of the given partials every `hop` samples over [0, n].
  void Queue(const std::vector<float>& freq, const std::vector<float>& ampl, int n, int hop) {
    Sinu f(freq, ampl);
    // The last frame falls on the largest multiple of hop not above n: for n = 20000 and hop = 256
    // that is 19968. The one frame f is released when Queue returns, before any rendering, so the
    // queued frames must not depend on it.
    for (int p = 0; p <= n; p += hop) Mivo_SinusoidItersizer_Float_Add(&s, f.get(), p);
  }

  Mivo_SinusoidItersizer_Float s;
};

TEST_F(SinusoidItersizerTest, SteadyPartialStaysOneCoherentCosine) {
  Wave out(20000);
  Mivo_SinusoidItersizer_Float_SetWave(&s, out.I());
  Queue({441.0f, 882.0f}, {0.5f, 0.25f}, 20000, 256);
  // Sample 2000 lies between the pulses at 1792 and 2048, so rendering starts inside a segment and
  // the initial phases have to hold there, not at a pulse.
  const int start = 2000;
  Mivo_SinusoidItersizer_Float_SetPosition(&s, start);
  Phases init({0.3f, 1.1f});
  Mivo_SinusoidItersizer_Float_SetInitPhase(&s, init.get());
  // The range is rendered in two calls, and 9000 is not a multiple of 256 either. A phase lost or
  // restarted between the calls would show as a jump in the comparison below.
  ASSERT_EQ(Mivo_SinusoidItersizer_Float_IterNextTo(&s, 9000), 1);
  ASSERT_EQ(Mivo_SinusoidItersizer_Float_IterNextTo(&s, 15000), 1);
  EXPECT_EQ(Mivo_SinusoidItersizer_Float_GetPosition(&s), 15000);
  double worst = 0;
  for (int t = start; t < 15000; t++) {
    const double x = (t - start) / 44100.0;
    // The phase is counted from the start sample, where x = 0 and each partial has its initial
    // phase. The 44100 is the rate the wave has without being given one.
    const double want = -(0.5 * std::cos(kTwoPi * 441 * x + 0.3) + 0.25 * std::cos(kTwoPi * 882 * x + 1.1));
    worst = std::max(worst, std::fabs(out->Data[t] - want));
  }
  EXPECT_LT(worst, 2e-3);
  // The first sample: -sum a cos(InitPhase).
  EXPECT_NEAR(out->Data[start], -(0.5 * std::cos(0.3) + 0.25 * std::cos(1.1)), 1e-4);
  // The zeros on both sides show that the rendered range is half open: start is written, the
  // target sample 15000 is not.
  EXPECT_EQ(out->Data[start - 1], 0.0f);
  EXPECT_EQ(out->Data[15000], 0.0f);

  // Backward rendering continues the same cosine before the start and leaves
  // the forward state alone.
  const double origin = s.PhaseOrigin;
  const float phase0 = s.CurrPhase.Data[0];
  // PrevTo works back from the initial position 2000, not from the current 15000, and fills
  // samples 500 to 1999. The position, phase origin and current phase are compared exactly, since
  // a later forward call continues from them.
  ASSERT_EQ(Mivo_SinusoidItersizer_Float_PrevTo(&s, 500), 1);
  EXPECT_EQ(Mivo_SinusoidItersizer_Float_GetPosition(&s), 15000);
  EXPECT_EQ(s.PhaseOrigin, origin);
  EXPECT_EQ(s.CurrPhase.Data[0], phase0);
  worst = 0;
  for (int t = 500; t < start; t++) {
    // Here x is negative, so the same formula extends the cosine to times before the start.
    const double x = (t - start) / 44100.0;
    const double want = -(0.5 * std::cos(kTwoPi * 441 * x + 0.3) + 0.25 * std::cos(kTwoPi * 882 * x + 1.1));
    worst = std::max(worst, std::fabs(out->Data[t] - want));
  }
  EXPECT_LT(worst, 2e-3);
}

TEST_F(SinusoidItersizerTest, AmplitudesRampAndExtraPartialsFade) {
  // Sample 500 lies a whole number of cycles from 0 for both partials, so it
  // shows the sum of the amplitudes there.
  struct Case {
    const char* name;
    std::vector<float> freq_a, ampl_a, freq_b, ampl_b;
    // Expected samples at 0 and 500, negated like all output. At 44100 Hz, 441 Hz has a period of
    // 100 samples and 882 Hz one of 50, so both cosines are 1 at sample 500. Halfway through the
    // segment, "fade in" gives -(0.5 + 0.5) = -1 and "fade out" gives -(0.5 + 0.25) = -0.75.
    double at0, at500;
  };
  const Case cases[] = {
      // The common partial ramps 0 -> 1; the later frame's extra partial is its own throughout.
      {"fade in", {441}, {0.0f}, {441, 882}, {1.0f, 0.5f}, -0.5, -1.0},
      // The earlier frame's extra partial fades to 0 across the segment.
      {"fade out", {441, 882}, {0.5f, 0.5f}, {441}, {0.5f}, -1.0, -0.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole table, so s is rebuilt here; otherwise the frames and position
    // of the previous case would carry over.
    Mivo_SinusoidItersizer_Float_Dtor(&s);
    Mivo_SinusoidItersizer_Float_Ctor(&s);
    Wave out(3000);
    Mivo_SinusoidItersizer_Float_SetWave(&s, out.I());
    Sinu a(c.freq_a, c.ampl_a), b(c.freq_b, c.ampl_b);
    Mivo_SinusoidItersizer_Float_Add(&s, a.get(), 0);
    // The ramp under test runs between the frames at 0 and 1000. The frame at 2000 repeats b, so
    // it adds a pulse past the render target without changing the ramp.
    Mivo_SinusoidItersizer_Float_Add(&s, b.get(), 1000);
    Mivo_SinusoidItersizer_Float_Add(&s, b.get(), 2000);
    Mivo_SinusoidItersizer_Float_SetPosition(&s, 0);
    Phases init({0.0f, 0.0f});
    Mivo_SinusoidItersizer_Float_SetInitPhase(&s, init.get());
    ASSERT_EQ(Mivo_SinusoidItersizer_Float_IterNextTo(&s, 1000), 1);
    EXPECT_NEAR(out->Data[0], c.at0, 1e-3);
    EXPECT_NEAR(out->Data[500], c.at500, 1e-2);
  }
}

// A note below its recording has more partials than the initial phases
// name: every partial, those beyond them too, sounds at its own frequency
// (not rounded to a multiple of the pulse rate, here 44100 / 256 Hz) and
// phase (the phase origin falls between samples), at the start of a wave and
// four million samples into it (a long note, where a float origin would
// have lost its fraction).
TEST_F(SinusoidItersizerTest, PartialsBeyondTheInitialPhasesKeepTheirFrequency) {
  const double f0 = 174.614;
  const int partials = 8, length = 20000;
  std::vector<float> freq, ampl;
  for (int h = 1; h <= partials; h++) {
    freq.push_back(static_cast<float>(h * f0));
    ampl.push_back(0.1f);
  }
  // The second start makes the origin large: between 2097152 and 4194304 neighbouring floats are
  // 0.25 apart, too coarse for a position between samples.
  for (const int start : {1000, 4000000}) {
    SCOPED_TRACE(start);
    const int end = start + length;
    Mivo_SinusoidItersizer_Float_Dtor(&s);
    Mivo_SinusoidItersizer_Float_Ctor(&s);
    Wave out(end + 3000);
    Mivo_SinusoidItersizer_Float_SetWave(&s, out.I());
    Sinu f(freq, ampl);
    // Frames reach four hops beyond the rendered range at the front and at least three at the
    // back. For start 1000 the first one has the negative position -24.
    for (int p = start - 1024; p <= end + 1024; p += 256) Mivo_SinusoidItersizer_Float_Add(&s, f.get(), p);
    s.PhaseControl = 1;  // as the harmonic-plus-noise synthesis runs it
    Mivo_SinusoidItersizer_Float_SetPosition(&s, start);
    Phases init({0.3f, 1.1f});
    Mivo_SinusoidItersizer_Float_SetInitPhase(&s, init.get());
    ASSERT_EQ(Mivo_SinusoidItersizer_Float_IterNextTo(&s, end), 1);
    for (int h = 1; h <= partials; h++) {
      // The partial's amplitude read by correlation at its frequency.
      double re = 0, im = 0;
      for (int t = start; t < end; t++) {
        // The time is taken relative to start, which keeps the argument small and exact even four
        // million samples into the wave.
        const double w = kTwoPi * h * f0 * (t - start) / 44100;
        re += out->Data[t] * std::cos(w);
        im += out->Data[t] * std::sin(w);
      }
      // Combining the cosine and sine sums makes the reading independent of phase. A wrong
      // frequency fails it: partial 1 at 172.27 Hz instead of 174.614 would drift by about 1.07
      // cycles over 20000 samples, and the sums would nearly cancel.
      EXPECT_NEAR(2 * std::hypot(re, im) / length, 0.1, 0.005) << "partial " << h;
    }
    // The whole wave is the partials' cosines from their initial phases
    // (those beyond the given ones start at 0).
    double worst = 0;
    for (int t = start; t < end; t++) {
      double want = 0;
      for (int h = 1; h <= partials; h++) {
        const double p0 = h == 1 ? 0.3 : h == 2 ? 1.1 : 0.0;
        want -= 0.1 * std::cos(kTwoPi * h * f0 * (t - start) / 44100 + p0);
      }
      worst = std::max(worst, std::fabs(out->Data[t] - want));
    }
    EXPECT_LT(worst, 5e-3);
  }
}

TEST(SinusoidItersizerDeathTest, MisuseAborts) {
  // The threadsafe style starts the test binary anew for each death check instead of continuing
  // from a fork of the running process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    void (*run)();
    // A regular expression that has to match somewhere in the error output, so parentheses and
    // full stops are escaped and [0-9]+ accepts whatever line number is reported.
    const char* message;
  };
  const Case cases[] = {
      {"no wave",
       [] {
         Mivo_SinusoidItersizer_Float s;
         Mivo_SinusoidItersizer_Float_Ctor(&s);
         Mivo_SinusoidItersizer_Float_IterNextTo(&s, 10);
       },
       "RAssert failed: Mivo/src/Iterator/_SinusoidItersizer:[0-9]+, "
       "Mivo_SinusoidItersizer_Float_IterNextTo\\(\\), at 'This -> Wave' require wave\\."},
      {"not forward",
       [] {
         Wave out(100);
         Mivo_SinusoidItersizer_Float s;
         Mivo_SinusoidItersizer_Float_Ctor(&s);
         Mivo_SinusoidItersizer_Float_SetWave(&s, out.I());
         Mivo_SinusoidItersizer_Float_SetPosition(&s, 10);
         // The target equals the current position 10. The check is strict, so even an empty range
         // aborts.
         Mivo_SinusoidItersizer_Float_IterNextTo(&s, 10);
       },
       "at 'Position > This -> LastPosition' destination position earlier than source position\\."},
      {"not backward",
       [] {
         Wave out(100);
         Mivo_SinusoidItersizer_Double s;
         Mivo_SinusoidItersizer_Double_Ctor(&s);
         Sorv_Wave_Double w;
         Sorv_Wave_Double_CtorSize(&w, 10);
         Mivo_SinusoidItersizer_Double_SetWave(&s, reinterpret_cast<Sorv_IWave_Double*>(&w));
         Mivo_SinusoidItersizer_Double_SetPosition(&s, 10);
         // The same boundary for backward rendering, measured from the initial position: 10 is not
         // before 10. Using the double type also checks that the message names that variant.
         Mivo_SinusoidItersizer_Double_PrevTo(&s, 10);
       },
       "Mivo_SinusoidItersizer_Double_PrevTo\\(\\), at 'Position < This -> InitPosition' destination "
       "position later than source position\\."},
      {"pulses without frames",
       [] {
         Wave out(100);
         Mivo_SinusoidItersizer_Float s;
         Mivo_SinusoidItersizer_Float_Ctor(&s);
         Mivo_SinusoidItersizer_Float_SetWave(&s, out.I());
         // Adding to PulseList directly bypasses Add, which leaves one pulse without a frame.
         Sorv_List_Int_Add(&s.PulseList, 5);
         Mivo_SinusoidItersizer_Float_IterNextTo(&s, 10);
       },
       "unmatching number of pulses and sinusoidal frames\\."},
      {"hnm without wave",
       [] {
         Mivo_HNMItersizer_Float h;
         Mivo_HNMItersizer_Float_CtorSize(&h, 256);
         Mivo_HNMItersizer_Float_IterNextTo(&h, 10);
       },
       "Mivo/src/Iterator/_HNMItersizer:[0-9]+, Mivo_HNMItersizer_Float_IterNextTo\\(\\), at 'This -> "
       "SubsizerS.Wave' require wave\\."},
      {"hnm without hop size",
       [] {
         Wave out(100);
         Mivo_HNMItersizer_Float h;
         Mivo_HNMItersizer_Float_CtorSize(&h, 256);
         // Setting the wave on the inner iterator satisfies the wave check, so the missing hop
         // size is what stops the call.
         h.SubsizerS.Wave = out.I();
         Mivo_HNMItersizer_Float_PrevTo(&h, -10);
       },
       "at 'This -> HopSize' require hopsize\\."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case fails if its call returns normally as well as if it dies with a different message.
    // The abort happens in a child process, so the loop can go on.
    EXPECT_DEATH(c.run(), c.message);
  }
}

class HNMItersizerTest : public testing::Test {
 protected:
  static constexpr int kSize = 512;
  static constexpr int kHop = 128;
  void SetUp() override {
    Sorv_SetArch(0);
    window.resize(kSize);
    Sorv_GenHanning_Float(window.data(), kSize);
    Sorv_Wave_Float_SetWindow(out.get(), window.data(), kSize);
    Mivo_HNMItersizer_Float_CtorSize(&h, kSize);
    Mivo_HNMItersizer_Float_SetHopSize(&h, kHop);
    Mivo_HNMItersizer_Float_SetWave(&h, out.I());
  }
  // Runs before the members go, so h is destroyed while the wave and window given to it still
  // exist.
  void TearDown() override { Mivo_HNMItersizer_Float_Dtor(&h); }

  // Queues a frame with one 441 Hz partial and the same noise level in all 257 bins, 0 to kSize /
  // 2 inclusive. The level is a natural logarithm: -1000 is silence, as its exponential underflows
  // to 0. The frame is destroyed straight after Add, so rendering must not depend on it.
  void AddFrame(int pos, float ampl, float noise) {
    Mivo_HNMFrame_Float f;
    Mivo_HNMFrame_Float_CtorSize(&f, kSize, 1);
    f.Hmnc.Freq[0] = 441.0f;
    f.Hmnc.Ampl[0] = ampl;
    for (int k = 0; k <= kSize / 2; k++) f.Noiz[k] = noise;
    Mivo_HNMItersizer_Float_Add(&h, &f, pos);
    Mivo_HNMFrame_Float_Dtor(&f);
  }

  Wave out{8000};
  std::vector<float> window;
  Mivo_HNMItersizer_Float h;
};

TEST_F(HNMItersizerTest, HarmonicsWithoutNoiseRenderTheCosine) {
  for (int p = 0; p <= 8000; p += kHop) AddFrame(p, 0.5f, -1000.0f);
  Mivo_HNMItersizer_Float_SetPosition(&h, 1024);
  Phases init({0.0f});
  Mivo_HNMItersizer_Float_SetInitPhase(&h, init.get());
  ASSERT_EQ(Mivo_HNMItersizer_Float_IterNextTo(&h, 6000), 1);
  EXPECT_EQ(Mivo_HNMItersizer_Float_GetPosition(&h), 6000);
  double worst = 0;
  for (int t = 1024; t < 6000; t++)
    worst = std::max(worst, std::fabs(out->Data[t] + 0.5 * std::cos(kTwoPi * 441 * (t - 1024) / 44100.0)));
  // The difference is written as a sum above because the output is the negated cosine.
  EXPECT_LT(worst, 2e-3);
}

TEST_F(HNMItersizerTest, NoiseIsAddedAndBounded) {
  // With amplitude 0 the harmonic part contributes nothing, so any energy measured below comes
  // from the noise.
  for (int p = 0; p <= 8000; p += kHop) AddFrame(p, 0.0f, std::log(0.01f));
  Mivo_HNMItersizer_Float_SetPosition(&h, 1024);
  Phases init({0.0f});
  Mivo_HNMItersizer_Float_SetInitPhase(&h, init.get());
  ASSERT_EQ(Mivo_HNMItersizer_Float_IterNextTo(&h, 6000), 1);
  double energy = 0;
  // Measures well inside the rendered range, 1024 samples after its start and 1000 before its end,
  // so the edges do not count. The noise has no expected waveform, so the test asks for finite
  // samples and some energy.
  for (int t = 2048; t < 5000; t++) {
    ASSERT_TRUE(std::isfinite(out->Data[t]));
    energy += out->Data[t] * out->Data[t];
  }
  EXPECT_GT(energy, 0);
}

TEST_F(HNMItersizerTest, OneFrameAheadRendersNothing) {
  AddFrame(0, 0.5f, -1000.0f);
  AddFrame(kHop, 0.5f, -1000.0f);
  Mivo_HNMItersizer_Float_SetPosition(&h, 10);
  Phases init({0.0f});
  Mivo_HNMItersizer_Float_SetInitPhase(&h, init.get());
  // The target 138 lies past the last frame at 128, and that is the one frame ahead of position
  // 10. The call then returns 0 instead of 1, keeps the position and writes nothing, rather than
  // aborting.
  EXPECT_EQ(Mivo_HNMItersizer_Float_IterNextTo(&h, kHop + 10), 0);
  EXPECT_EQ(Mivo_HNMItersizer_Float_GetPosition(&h), 10);
  for (int t = 0; t < 1000; t++) EXPECT_EQ(out->Data[t], 0.0f);
}

}  // namespace
