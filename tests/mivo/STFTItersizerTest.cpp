// STFT synthesis: which pending frames each walk renders, the overlap-add
// gain, analysis followed by synthesis giving the input back, and the
// calling-order checks.

#include "mivo/Iterator/STFTItersizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "F0TestKit.h"
#include "Signals.h"
#include "kesh/Scoped.h"

namespace {

using f0_test::AssertLine;
using f0_test::OwnedWave;

// Frame and window length used unless a test passes its own size. The default hop is half of it,
// so with a Hanning window two neighbouring frames overlap at each sample and their windows add up
// to about 1.
constexpr int kN = 512;
constexpr int kHop = 256;

// Frames_Index is the index of the last entry, not a count, and is -1 when the list is empty.
// Adding 1 gives the end pointer, so an empty list yields an empty vector.
std::vector<int> Positions(const Mivo_STFTItersizer_Float& s) {
  return std::vector<int>(s.PosList.Frames, s.PosList.Frames + s.PosList.Frames_Index + 1);
}

// Owns a synthesiser of frame size n for one scope. The hop is set before the wave because SetWave
// aborts on a zero hop and derives WinFactor from it. Passing a null out skips SetWave and leaves
// the object without a wave, which the calling-order checks rely on.
struct Synth : kesh::Scoped<Mivo_STFTItersizer_Float, Mivo_STFTItersizer_Float_Ctor, Mivo_STFTItersizer_Float_Dtor> {
  explicit Synth(Sorv_IWave_Float* out, int n = kN, int hop = kHop) : Scoped(Mivo_STFTItersizer_Float_CtorSize, n) {
    Mivo_STFTItersizer_Float_SetHopSize(get(), hop);
    if (out) Mivo_STFTItersizer_Float_SetWave(get(), out);
  }
};

// A spectrum whose centred synthesis is an impulse of height `height` at the
// frame's middle sample: flat magnitude height, zero phase.
struct Impulse : kesh::Scoped<Sorv_Spectrum_Float, Sorv_Spectrum_Float_Ctor, Sorv_Spectrum_Float_Dtor> {
  explicit Impulse(float height, int n = kN) : Scoped(Sorv_Spectrum_Float_CtorSize, n) {
    // A real frame of n samples has n / 2 + 1 bins, so the bound is inclusive and the bin at n / 2
    // is filled too.
    for (int k = 0; k <= n / 2; k++) {
      get()->Magn[k] = height;
      get()->Phse[k] = 0;
    }
  }
};

TEST(STFTItersizer, WinFactorOfTheOverlap) {
  const std::vector<float> w = f0_test::Hanning(512);
  // The factor is the reciprocal of the window samples taken one hop apart. At hop 256 these are
  // w[0] and w[256], about 0 + 1, which gives 1.
  EXPECT_NEAR(Mivo_WinFactorFromWindow_Float(w.data(), 256, 512), 1.0, 1e-4);
  // At hop 128 the samples are about 0, 0.5, 1 and 0.5. They sum to 2, so the factor is 0.5.
  EXPECT_NEAR(Mivo_WinFactorFromWindow_Float(w.data(), 128, 512), 0.5, 1e-3);
  EXPECT_NEAR(Mivo_WinFactorFromWindow_Float(w.data(), 256, 512), 1.0 / (w[0] + w[256]), 1e-6);
  // A hop longer than the window, a zero hop and a negative hop each give infinity rather than a
  // usable gain.
  EXPECT_EQ(Mivo_WinFactorFromWindow_Float(w.data(), 1024, 512), std::numeric_limits<float>::infinity());
  EXPECT_EQ(Mivo_WinFactorFromWindow_Float(w.data(), 0, 512), std::numeric_limits<float>::infinity());
  EXPECT_EQ(Mivo_WinFactorFromWindow_Float(w.data(), -3, 512), std::numeric_limits<float>::infinity());
  const std::vector<double> wd(512, 0.25);
  // Four samples of 0.25 lie 128 apart in 512, so the sum and its reciprocal are exactly 1.
  EXPECT_DOUBLE_EQ(Mivo_WinFactorFromWindow_Double(wd.data(), 128, 512), 1.0);
}

TEST(STFTItersizer, ConstructionAndSetWave) {
  OwnedWave out(std::vector<float>(4096, 0.0f), kN);
  Mivo_STFTItersizer_Float s;
  Mivo_STFTItersizer_Float_Ctor(&s);
  // The plain constructor leaves frame size and gain at 0, so Resize and SetHopSize have to run
  // before SetWave will accept a wave with a 512-sample window.
  EXPECT_EQ(s.UseWindow, 0);
  EXPECT_EQ(s.WinFactor, 0);
  EXPECT_EQ(Mivo_STFTItersizer_Float_GetFrameSize(&s), 0);
  Mivo_STFTItersizer_Float_Resize(&s, kN);
  Mivo_STFTItersizer_Float_SetHopSize(&s, 128);
  // A recognisable non-zero value, so that the check below proves SetWave puts the position back
  // to 0.
  s.LastPosition = 77;
  Mivo_STFTItersizer_Float_SetWave(&s, out.get());
  EXPECT_EQ(Mivo_STFTItersizer_Float_GetPosition(&s), 0);
  // SetWave computed the gain from the wave's window and the hop of 128 set earlier.
  EXPECT_NEAR(s.WinFactor, 0.5, 1e-3);
  Mivo_STFTItersizer_Float_Dtor(&s);
}

TEST(STFTItersizer, ForwardWalkRendersPendingFramesUpToTheDestination) {
  OwnedWave out(std::vector<float>(4096, 0.0f), kN);
  Synth sy(out.get());
  Impulse one(1.0f);
  // The positions are 500 apart while a frame reaches 256 to each side, so neighbouring frames
  // overlap slightly. The impulses stay separate because each frame is zero away from its centre.
  for (int p : {1000, 1500, 2000}) Mivo_STFTItersizer_Float_Add(sy.get(), one.get(), p);
  const float gain = sy->WinFactor;

  // Every pending frame after dest: nothing rendered, LastPosition stays.
  EXPECT_EQ(Mivo_STFTItersizer_Float_IterNextTo(sy.get(), 900), 0);
  // The position stays at 0 rather than moving to 900, so a later walk still starts below the
  // pending frames.
  EXPECT_EQ(Mivo_STFTItersizer_Float_GetPosition(sy.get()), 0);
  EXPECT_EQ(Positions(*sy).size(), 3u);
  // Frames with LastPosition < p <= dest are rendered and removed.
  EXPECT_EQ(Mivo_STFTItersizer_Float_IterNextTo(sy.get(), 1500), 2);
  EXPECT_EQ(Mivo_STFTItersizer_Float_GetPosition(sy.get()), 1500);
  EXPECT_EQ(Positions(*sy), (std::vector<int>{2000}));
  // The impulse lands on the frame position (the frame starts N/2 before it).
  EXPECT_NEAR(out->Data[1000], gain, 1e-4);
  // A frame exactly at the destination belongs to the forward walk: 0 < 1500 <= 1500.
  EXPECT_NEAR(out->Data[1500], gain, 1e-4);
  EXPECT_NEAR(out->Data[1001], 0, 1e-4);
  // The frame at 2000 is still pending, so nothing has been added there yet.
  EXPECT_NEAR(out->Data[2000], 0, 1e-6);
  EXPECT_EQ(Mivo_STFTItersizer_Float_IterNextTo(sy.get(), 3000), 1);
  EXPECT_NEAR(out->Data[2000], gain, 1e-4);
  EXPECT_EQ(sy->SpecList.Frames_Index, -1);
}

TEST(STFTItersizer, BackwardWalksRenderAboveTheDestination) {
  OwnedWave out(std::vector<float>(8192, 0.0f), kN);
  Synth sy(out.get());
  Impulse one(1.0f);
  for (int p : {1000, 2000, 3000, 4000, 5000}) Mivo_STFTItersizer_Float_Add(sy.get(), one.get(), p);
  // InitPosition is written directly to give the two backward walks different starting points.
  // SetPosition must then move LastPosition alone.
  sy->InitPosition = 2500;
  Mivo_STFTItersizer_Float_SetPosition(sy.get(), 4000);
  EXPECT_EQ(sy->InitPosition, 2500);
  // dest < p <= LastPosition.
  EXPECT_EQ(Mivo_STFTItersizer_Float_IterPrevTo(sy.get(), 2999), 2);
  EXPECT_EQ(Mivo_STFTItersizer_Float_GetPosition(sy.get()), 2999);
  // The walk covered 2999 < p <= 4000, which takes 3000 and 4000. The frame at 5000 lies above the
  // start and stays pending, as do the two below the destination.
  EXPECT_EQ(Positions(*sy), (std::vector<int>{1000, 2000, 5000}));
  // PrevTo walks from InitPosition and keeps LastPosition.
  EXPECT_EQ(Mivo_STFTItersizer_Float_PrevTo(sy.get(), 500), 2);
  // From InitPosition 2500 down to 500 the walk takes 2000 and 1000, and the position left by
  // IterPrevTo is still in place afterwards.
  EXPECT_EQ(Mivo_STFTItersizer_Float_GetPosition(sy.get()), 2999);
  EXPECT_EQ(Positions(*sy), (std::vector<int>{5000}));
  EXPECT_NEAR(out->Data[1000], sy->WinFactor, 1e-4);
  EXPECT_NEAR(out->Data[5000], 0, 1e-6);
}

TEST(STFTItersizer, EqualPositionsKeepTheirOrderAndRepositionRenumbers) {
  OwnedWave out(std::vector<float>(4096, 0.0f), kN);
  Synth sy(out.get(), kN, 64);
  Impulse a(1.0f), b(2.0f), c(3.0f);
  // Frames are added out of order, two of them at the same position. The differing magnitudes
  // identify which spectrum ended up in which slot.
  Mivo_STFTItersizer_Float_Add(sy.get(), a.get(), 700);
  Mivo_STFTItersizer_Float_Add(sy.get(), b.get(), 700);
  Mivo_STFTItersizer_Float_Add(sy.get(), c.get(), 300);
  EXPECT_EQ(Positions(*sy), (std::vector<int>{300, 700, 700}));
  // Add keeps the list sorted and places a frame behind those already at its position, so a comes
  // before b.
  EXPECT_EQ(sy->SpecList.Frames[1].Magn[0], 1.0f);
  EXPECT_EQ(sy->SpecList.Frames[2].Magn[0], 2.0f);
  Mivo_STFTItersizer_Float_RepositionFrom(sy.get(), 1000);
  // The new positions start at 1000 and advance by the hop of 64 in list order. The old spacing,
  // including the duplicate 700, is lost.
  EXPECT_EQ(Positions(*sy), (std::vector<int>{1000, 1064, 1128}));
  // The spectrum added at 300 is still first, so positions and spectra stay paired by index.
  EXPECT_EQ(sy->SpecList.Frames[0].Magn[0], 3.0f);
}

TEST(STFTItersizer, UseWindowWeightsEveryRenderedFrame) {
  OwnedWave out(std::vector<float>(4096, 0.0f), kN);
  Synth sy(out.get());
  sy->UseWindow = 1;
  // A constant frame of 1: flat spectrum of only bin 0 (magnitude N).
  Sorv_Spectrum_Float dc;
  Sorv_Spectrum_Float_CtorSize(&dc, kN);
  for (int k = 0; k <= kN / 2; k++) dc.Magn[k] = dc.Phse[k] = 0;
  // The inverse transform divides by N, so magnitude N in bin 0 alone gives samples of 1. Whatever
  // shape appears in the output then comes from the window.
  dc.Magn[0] = kN;
  Mivo_STFTItersizer_Float_Add(sy.get(), &dc, 1024);
  Mivo_STFTItersizer_Float_IterNextTo(sy.get(), 2000);
  for (int i = 0; i < kN; i++) {
    // A frame centred on 1024 begins at 1024 - 256 = 768. With a single frame there is no overlap,
    // so each sample is just the gain times the window.
    ASSERT_NEAR(out->Data[1024 - kN / 2 + i], sy->WinFactor * out.window[i], 1e-4) << i;
  }
  Sorv_Spectrum_Float_Dtor(&dc);
}

// Analysis, moving the frames over, and overlap-add at hop N/2 with the
// same Hanning window gives the input back wherever two frames overlap.
TEST(STFTItersizer, AnalysisThenSynthesisReconstructsTheInput) {
  std::vector<float> x = zepa_test::Sawtooth(180.0, 0.6, 8192);
  zepa_test::AddNoise(x, 0.05);
  OwnedWave in(x, kN);
  OwnedWave out(std::vector<float>(8192, 0.0f), kN);
  Mivo_STFTIterlyzer_Float an;
  Mivo_STFTIterlyzer_Float_CtorSize(&an, kN);
  Mivo_STFTIterlyzer_Float_SetHopSize(&an, kHop);
  Mivo_STFTIterlyzer_Float_SetWave(&an, in.get());
  Synth sy(out.get());
  // Stream in pieces, as the pulse analysis does.
  for (int dest = 1000; dest <= 8192; dest += 1000) {
    Mivo_STFTIterlyzer_Float_IterNextTo(&an, dest);
    // ExtractFrom moves the frames and leaves both analyser lists empty, so the next round hands
    // over new frames only. Frames left behind would be added to the output twice.
    Mivo_STFTItersizer_Float_ExtractFrom(sy.get(), &an);
    EXPECT_EQ(an.PosList.Frames_Index, -1);
    EXPECT_EQ(an.SpecList.Frames_Index, -1);
    Mivo_STFTItersizer_Float_IterNextTo(sy.get(), dest);
  }
  double worst = 0;
  // One frame length is left out at each end, where a sample may lack its second overlapping
  // frame.
  for (int i = kN; i < 7680; i++) worst = std::fmax(worst, std::fabs(out->Data[i] - x[i]));
  // The symmetric Hanning window sums to 1 within about pi / N at hop N/2.
  EXPECT_LT(worst, 0.01);
  Mivo_STFTIterlyzer_Float_Dtor(&an);
}

TEST(STFTItersizer, StreamsThroughAnInfWaveAndFromIterlyzerCopies) {
  std::vector<float> x = zepa_test::Sawtooth(220.0, 0.5, 6000);
  OwnedWave in(x, kN);
  Mivo_STFTIterlyzer_Float an;
  Mivo_STFTIterlyzer_Float_CtorSize(&an, kN);
  Mivo_STFTIterlyzer_Float_SetHopSize(&an, kHop);
  Mivo_STFTIterlyzer_Float_SetWave(&an, in.get());
  Mivo_STFTIterlyzer_Float_IterNextTo(&an, 6000);

  // FromIterlyzer copies the frames (the analyser keeps them) and the gain
  // follows the analysed wave's window.
  Mivo_STFTItersizer_Float copy;
  Mivo_STFTItersizer_Float_Ctor(&copy);
  // The target was built without a size, so the frame size checked below comes from the analyser.
  Mivo_STFTItersizer_Float_FromIterlyzer(&copy, &an);
  EXPECT_EQ(copy.PosList.Frames_Index, an.PosList.Frames_Index);
  EXPECT_EQ(copy.LastPosition, an.LastPosition);
  EXPECT_EQ(Mivo_STFTItersizer_Float_GetFrameSize(&copy), kN);
  EXPECT_NEAR(copy.WinFactor, 1.0, 1e-4);
  Mivo_STFTItersizer_Float_Dtor(&copy);

  Sorv_InfWave_Float z;
  Sorv_InfWave_Float_CtorSize(&z, 8192);
  // After this, Data[0] holds position -1024, so position i is found at Data[i + 1024] in the
  // comparison below.
  Sorv_InfWave_Float_Relocate(&z, -1024);
  // Synthesis adds into the buffer, so leftover values would show up as error.
  for (int i = 0; i < 8192; i++) z.Data[i] = 0;
  Sorv_InfWave_Float_SetWindow(&z, in.window.data(), kN);
  Synth sy(&z);
  Mivo_STFTItersizer_Float_ExtractFrom(sy.get(), &an);
  // The forward walk skips a frame lying exactly at its starting position. Starting at -1024 puts
  // a frame at 0 inside the range.
  Mivo_STFTItersizer_Float_SetPosition(sy.get(), -1024);
  Mivo_STFTItersizer_Float_IterNextTo(sy.get(), 6000);
  double worst = 0;
  for (int i = 600; i < 5400; i++) worst = std::fmax(worst, std::fabs(z.Data[i + 1024] - x[i]));
  EXPECT_LT(worst, 0.01);
  Sorv_InfWave_Float_Dtor(&z);
  Mivo_STFTIterlyzer_Float_Dtor(&an);
}

TEST(STFTItersizer, DoubleTwinReconstructsToo) {
  const int n = 8192;
  std::vector<float> xf = zepa_test::Sawtooth(300.0, 0.6, n);
  // The signal is generated in float and widened, so both precisions are tested on the same kind
  // of input.
  std::vector<double> x(xf.begin(), xf.end()), win(kN);
  Kesh_GenHanning_Gnrc_Double(win.data(), kN);
  Sorv_Wave_Double in, out;
  Sorv_Wave_Double_CtorSize(&in, n);
  Sorv_Wave_Double_CtorSize(&out, n);
  for (int i = 0; i < n; i++) in.Data[i] = x[i];
  Sorv_Wave_Double_SetWindow(&in, win.data(), kN);
  Sorv_Wave_Double_SetWindow(&out, win.data(), kN);
  Mivo_STFTIterlyzer_Double an;
  Mivo_STFTItersizer_Double sy;
  Mivo_STFTIterlyzer_Double_CtorSize(&an, kN);
  Mivo_STFTItersizer_Double_CtorSize(&sy, kN);
  Mivo_STFTIterlyzer_Double_SetHopSize(&an, kHop);
  Mivo_STFTItersizer_Double_SetHopSize(&sy, kHop);
  Mivo_STFTIterlyzer_Double_SetWave(&an, &in);
  Mivo_STFTItersizer_Double_SetWave(&sy, &out);
  // Here the whole signal is analysed, handed over and rendered in one pass, unlike the float test
  // that works in pieces.
  Mivo_STFTIterlyzer_Double_IterNextTo(&an, n);
  Mivo_STFTItersizer_Double_ExtractFrom(&sy, &an);
  Mivo_STFTItersizer_Double_IterNextTo(&sy, n);
  double worst = 0;
  for (int i = kN; i < n - kN; i++) worst = std::fmax(worst, std::fabs(out.Data[i] - x[i]));
  EXPECT_LT(worst, 0.01);
  Mivo_STFTIterlyzer_Double_Dtor(&an);
  Mivo_STFTItersizer_Double_Dtor(&sy);
  Sorv_Wave_Double_Dtor(&in);
  Sorv_Wave_Double_Dtor(&out);
}

// ---- calling-order checks ------------------------------------------------

struct Misuse {
  const char* name;
  void (*run)();
  const char* unit;
  const char* function;
  const char* condition;
  const char* reason;
};

const char* const kUnit = "Mivo/src/Iterator/_STFTItersizer";

// Built on first use and kept for the life of the process, which lets the captureless lambdas
// reach a valid wave with a 512-sample window.
OwnedWave& SharedWave() {
  static OwnedWave w(std::vector<float>(4096, 0.0f), kN);
  return w;
}

// The condition and reason strings follow the library's assertion text literally, including its
// casts and the double space in "later than  source position.". Each row breaks one rule and
// satisfies those checked before it, so that the expected check is the one that fires.
const Misuse kMisuses[] = {
    {"SetWaveWrongWindow", [] { Synth sy(nullptr, 1024); Mivo_STFTItersizer_Float_SetWave(sy, SharedWave().get()); },
     kUnit, "Mivo_STFTItersizer_Float_SetWave",
     "Mivo_STFTItersizer_Float_GetFrameSize(This) == ((Sorv_Wave_Float*)Sorc) -> WinSize",
     "incompatible winsize of source wave."},
    {"SetWaveWithoutHop", [] { Synth sy(nullptr, kN, 0); Mivo_STFTItersizer_Float_SetWave(sy, SharedWave().get()); },
     kUnit, "Mivo_STFTItersizer_Float_SetWave", "((Mivo_STFTIterlyzer_Float*)This) -> HopSize", "require hopsize"},
    {"SetWaveNull", [] { Synth sy(nullptr); Mivo_STFTItersizer_Float_SetWave(sy.get(), nullptr); },
     kUnit, "Mivo_STFTItersizer_Float_SetWave", "Sorc", "require wave."},
    {"IterNextToWithoutWave", [] { Synth sy(nullptr); Mivo_STFTItersizer_Float_IterNextTo(sy.get(), 10); },
     kUnit, "Mivo_STFTItersizer_Float_IterNextTo", "This -> Wave", "require wave."},
    {"IterPrevToWithoutHop",
     [] {
       Synth sy(SharedWave().get());
       // The hop is cleared after construction because SetWave would already have aborted on a
       // zero hop. The destination -10 is below the position 0, so the position check is not what
       // fails.
       Mivo_STFTItersizer_Float_SetHopSize(sy.get(), 0);
       Mivo_STFTItersizer_Float_IterPrevTo(sy.get(), -10);
     },
     kUnit, "Mivo_STFTItersizer_Float_IterPrevTo", "This -> HopSize", "require hopsize."},
    {"IterNextToSamePosition", [] { Synth sy(SharedWave().get()); Mivo_STFTItersizer_Float_IterNextTo(sy.get(), 0); },
     kUnit, "Mivo_STFTItersizer_Float_IterNextTo", "Position > This -> LastPosition",
     "destination position earlier than source position."},
    {"IterPrevToSamePosition", [] { Synth sy(SharedWave().get()); Mivo_STFTItersizer_Float_IterPrevTo(sy.get(), 0); },
     kUnit, "Mivo_STFTItersizer_Float_IterPrevTo", "Position < This -> LastPosition",
     "destination position later than  source position."},
    {"PrevToAboveInitPosition",
     [] {
       Synth sy(SharedWave().get());
       // 100 is below LastPosition 500, so PrevTo's own check passes. The walk then starts from
       // InitPosition, which is 0, and 100 < 0 fails inside IterPrevTo. That is why the message
       // names IterPrevTo, while the next row, with LastPosition 0, fails in PrevTo itself.
       Mivo_STFTItersizer_Float_SetPosition(sy.get(), 500);
       Mivo_STFTItersizer_Float_PrevTo(sy.get(), 100);
     },
     kUnit, "Mivo_STFTItersizer_Float_IterPrevTo", "Position < This -> LastPosition",
     "destination position later than  source position."},
    {"PrevToAboveLastPosition", [] { Synth sy(SharedWave().get()); Mivo_STFTItersizer_Float_PrevTo(sy.get(), 100); },
     kUnit, "Mivo_STFTItersizer_Float_PrevTo", "Position < This -> LastPosition",
     "destination position later than  source position."},
    {"AddWrongSize",
     [] {
       Synth sy(SharedWave().get());
       Impulse small(1.0f, 256);
       Mivo_STFTItersizer_Float_Add(sy.get(), small.get(), 0);
     },
     kUnit, "Mivo_STFTItersizer_Float_Add", "Sorc -> Size == Mivo_STFTItersizer_Float_GetFrameSize(This)",
     "incompatible size."},
    {"ExtractFromWrongSize",
     [] {
       Synth sy(SharedWave().get());
       Mivo_STFTIterlyzer_Float an;
       // The analyser needs neither wave nor frames here, since the frame sizes 1024 and 512
       // already disagree.
       Mivo_STFTIterlyzer_Float_CtorSize(&an, 1024);
       Mivo_STFTItersizer_Float_ExtractFrom(sy.get(), &an);
     },
     kUnit, "Mivo_STFTItersizer_Float_ExtractFrom",
     "Mivo_STFTIterlyzer_Float_GetFrameSize(Sorc) == Mivo_STFTItersizer_Float_GetFrameSize(This)",
     "incompatible frame size."},
    // Reported under the analyser's name and source unit.
    {"SetPositionWithoutWave", [] { Synth sy(nullptr); Mivo_STFTItersizer_Float_SetPosition(sy.get(), 0); },
     "Mivo/src/Iterator/_STFTIterlyzer", "Mivo_STFTIterlyzer_Float_SetPosition", "This -> Wave",
     "improper call sequence(Wave not set yet)."},
};

TEST(STFTItersizerDeathTest, BrokenCallingOrderAbortsWithItsLine) {
  // The threadsafe style re-runs the test binary for each death test, so the aborting call starts
  // in a fresh process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Misuse& m : kMisuses) {
    // The rows share one EXPECT_DEATH line, so the name is what tells which of them failed.
    SCOPED_TRACE(m.name);
    EXPECT_DEATH(m.run(), AssertLine(m.unit, m.function, m.condition, m.reason));
  }
}

TEST(STFTItersizer, RenderingWithoutPendingFramesIsNotAnError) {
  OwnedWave out(std::vector<float>(1024, 0.0f), kN);
  Synth sy(out.get());
  EXPECT_EQ(Mivo_STFTItersizer_Float_IterNextTo(sy.get(), 500), 0);
  // With nothing to render the position does not advance to 500, so the frame added at 100 below
  // is still ahead of it.
  EXPECT_EQ(Mivo_STFTItersizer_Float_GetPosition(sy.get()), 0);
  Impulse one(1.0f);
  Mivo_STFTItersizer_Float_Add(sy.get(), one.get(), 100);
  // Copying an object onto itself must not lose its frames. The position 100 found in the second
  // copy confirms this.
  Mivo_STFTItersizer_Float_From(sy.get(), sy.get());
  Mivo_STFTItersizer_Float copy;
  Mivo_STFTItersizer_Float_Ctor(&copy);
  // Set to the opposite of the constructor's default, so the check on the copy shows that From
  // carries the flag over.
  sy->UseWindow = 1;
  Mivo_STFTItersizer_Float_From(&copy, sy.get());
  EXPECT_EQ(copy.UseWindow, 1);
  EXPECT_EQ(copy.WinFactor, sy->WinFactor);
  EXPECT_EQ(Positions(copy), (std::vector<int>{100}));
  Mivo_STFTItersizer_Float_Clear(&copy);
  EXPECT_EQ(copy.PosList.Frames_Index, -1);
  Mivo_STFTItersizer_Float_Dtor(&copy);
}

}  // namespace
