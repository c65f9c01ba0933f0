// STFT analysis: the iterator position conventions in both directions, the
// spectra filed per frame, and the calling-order checks.

#include "mivo/Iterator/STFTIterlyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "F0TestKit.h"
#include "Signals.h"
#include "kesh/Scoped.h"

namespace {

using f0_test::AssertLine;
using f0_test::OwnedWave;

// Drives the STFT analyser over sine waves and checks which positions it visits, what it files for
// them and how it aborts on misuse. A test attaches a wave, sets a position and walks forward or
// backward in hops; each visited position adds one entry to PosList and one spectrum to SpecList,
// both kept in ascending order of position. LastPosition is the state that successive walks share:
// a forward walk leaves it on the next hop still to be analysed, a backward walk on the last one
// analysed. The frame size has to equal the wave's window size, so both are kN except where a test
// breaks that rule.
constexpr int kN = 512;
constexpr int kHop = 256;

// Frames_Index is the index of the last entry, not a count, and is -1 for an empty list, so the +
// 1 gives an empty vector then.
std::vector<int> Positions(const Mivo_STFTIterlyzer_Float& a) {
  return std::vector<int>(a.PosList.Frames, a.PosList.Frames + a.PosList.Frames_Index + 1);
}

// An analyser that frees itself, ready to walk from position 0. Passing a null wave, a hop of 0 or
// less, or a size other than the wave's window size sets up the misuse cases further down.
struct Analyser : kesh::Scoped<Mivo_STFTIterlyzer_Float, Mivo_STFTIterlyzer_Float_Ctor, Mivo_STFTIterlyzer_Float_Dtor> {
  explicit Analyser(Sorv_Wave_Float* w, int n = kN, int hop = kHop) : Scoped(Mivo_STFTIterlyzer_Float_CtorSize, n) {
    Mivo_STFTIterlyzer_Float_SetHopSize(get(), hop);
    if (w) Mivo_STFTIterlyzer_Float_SetWave(get(), w);
  }
};

TEST(STFTIterlyzer, ConstructionAndSizes) {
  Mivo_STFTIterlyzer_Float a;
  Mivo_STFTIterlyzer_Float_Ctor(&a);
  EXPECT_EQ(Mivo_STFTIterlyzer_Float_GetFrameSize(&a), 0);
  EXPECT_EQ(Mivo_STFTIterlyzer_Float_GetHopSize(&a), 0);
  EXPECT_EQ(Mivo_STFTIterlyzer_Float_GetPosition(&a), 0);
  EXPECT_EQ(a.Wave, nullptr);
  Mivo_STFTIterlyzer_Float_Resize(&a, 1024);
  EXPECT_EQ(Mivo_STFTIterlyzer_Float_GetFrameSize(&a), 1024);
  EXPECT_EQ(a.SpecList.Frames_Index, -1);
  EXPECT_EQ(a.PosList.Frames_Index, -1);
  Mivo_STFTIterlyzer_Float_Dtor(&a);
}

TEST(STFTIterlyzer, ForwardWalkAnalysesEveryHopBelowTheDestination) {
  OwnedWave w(zepa_test::Sine(440, 0.5, 4096), kN);
  Analyser an(w.get());
  Mivo_STFTIterlyzer_Float_SetPosition(an.get(), 0);
  // Hops 0, 256, 512 and 768 lie below 1000, hence 4 frames; the walk stops at 1024, which the
  // next call analyses first.
  EXPECT_EQ(Mivo_STFTIterlyzer_Float_IterNextTo(an.get(), 1000), 4);
  EXPECT_EQ(Positions(*an), (std::vector<int>{0, 256, 512, 768}));
  EXPECT_EQ(Mivo_STFTIterlyzer_Float_GetPosition(an.get()), 1024);
  EXPECT_EQ(an->SpecList.Frames_Index, 3);
  // A destination right on a hop is not analysed.
  Mivo_STFTIterlyzer_Float_IterNextTo(an.get(), 1536);
  EXPECT_EQ(Positions(*an), (std::vector<int>{0, 256, 512, 768, 1024, 1280}));
  // 1536 was not analysed but is now the current position, so a further forward walk would neither
  // skip nor repeat a hop.
  EXPECT_EQ(Mivo_STFTIterlyzer_Float_GetPosition(an.get()), 1536);
}

TEST(STFTIterlyzer, BackwardWalkSkipsTheStartAndStaysAboveTheDestination) {
  OwnedWave w(zepa_test::Sine(440, 0.5, 4096), kN);
  Analyser an(w.get());
  Mivo_STFTIterlyzer_Float_SetPosition(an.get(), 1024);
  // The backward walk steps before it analyses: from 1024 it files 768, 512 and 256, and leaves
  // out 0 because the destination itself is excluded.
  EXPECT_EQ(Mivo_STFTIterlyzer_Float_IterPrevTo(an.get(), 0), 3);
  EXPECT_EQ(Positions(*an), (std::vector<int>{256, 512, 768}));
  EXPECT_EQ(Mivo_STFTIterlyzer_Float_GetPosition(an.get()), 256);
  // LastPosition ends in (dest, dest + hop].
  Mivo_STFTIterlyzer_Float_IterPrevTo(an.get(), -300);
  // From 256 the walk files 0 and -256; the next step, -512, would pass -300. Positions before the
  // start of the wave are valid.
  EXPECT_EQ(Mivo_STFTIterlyzer_Float_GetPosition(an.get()), -256);
  EXPECT_EQ(Positions(*an), (std::vector<int>{-256, 0, 256, 512, 768}));
}

TEST(STFTIterlyzer, PrevToWalksFromInitPositionAndKeepsLastPosition) {
  OwnedWave w(zepa_test::Sine(440, 0.5, 8192), kN);
  Analyser an(w.get());
  // SetPosition leaves InitPosition at 0, so PrevTo walks down from 0.
  Mivo_STFTIterlyzer_Float_SetPosition(an.get(), 2000);
  EXPECT_EQ(an->InitPosition, 0);
  Mivo_STFTIterlyzer_Float_IterNextTo(an.get(), 2600);
  // The walk files -256, -512 and -768, since -1024 would pass -1000. These go in front of the
  // frames already filed, and LastPosition returns to the 2768 that the forward walk left.
  EXPECT_EQ(Mivo_STFTIterlyzer_Float_PrevTo(an.get(), -1000), 3);
  EXPECT_EQ(Mivo_STFTIterlyzer_Float_GetPosition(an.get()), 2768);
  EXPECT_EQ(Positions(*an), (std::vector<int>{-768, -512, -256, 2000, 2256, 2512}));

  // With InitPosition set, forward and backward walks run in either order.
  Analyser b(w.get());
  // InitPosition has to be set by hand, as SetPosition changes only LastPosition. With both at
  // 3000 the two walks meet without a gap or a duplicate: backward starts at 2744, forward at 3000
  // itself.
  b->InitPosition = 3000;
  Mivo_STFTIterlyzer_Float_SetPosition(b.get(), 3000);
  Mivo_STFTIterlyzer_Float_PrevTo(b.get(), 2000);
  EXPECT_EQ(Mivo_STFTIterlyzer_Float_GetPosition(b.get()), 3000);
  Mivo_STFTIterlyzer_Float_IterNextTo(b.get(), 3600);
  EXPECT_EQ(Positions(*b), (std::vector<int>{2232, 2488, 2744, 3000, 3256, 3512}));
}

TEST(STFTIterlyzer, SetWaveResetsTheCurrentPosition) {
  OwnedWave w(zepa_test::Sine(440, 0.5, 2048), kN);
  Analyser an(w.get());
  Mivo_STFTIterlyzer_Float_SetPosition(an.get(), 700);
  an->InitPosition = 300;
  // Attaching a wave, even the same one again, moves LastPosition back to 0, so SetPosition has to
  // come after SetWave. InitPosition survives.
  Mivo_STFTIterlyzer_Float_SetWave(an.get(), w.get());
  EXPECT_EQ(Mivo_STFTIterlyzer_Float_GetPosition(an.get()), 0);
  EXPECT_EQ(an->InitPosition, 300);
}

TEST(STFTIterlyzer, FramesHoldTheCentredWindowedSpectrum) {
  // 20 cycles per 512-sample frame: bin 20 exactly.
  const double f = 20.0 * 44100 / kN;
  OwnedWave w(zepa_test::Sine(f, 0.5, 8192), kN);
  Analyser an(w.get());
  Mivo_STFTIterlyzer_Float_SetPosition(an.get(), 2048);
  // A destination one sample past the position yields exactly one frame.
  Mivo_STFTIterlyzer_Float_IterNextTo(an.get(), 2049);

  Sorv_Spectrum_Float expect, got;
  Sorv_Spectrum_Float_CtorSize(&expect, kN);
  Sorv_Spectrum_Float_Ctor(&got);
  // A frame is centred on its position, so the reference spectrum starts half a frame earlier, at
  // 2048 - 256 = 1792.
  Sorv_Spectrum_Float_FromWaveW(&expect, w.get(), 2048 - kN / 2);
  // Fetch returns the frame's position and leaves the frame filed, which is why Extract can still
  // take index 0 below.
  EXPECT_EQ(Mivo_STFTIterlyzer_Float_Fetch(an.get(), &got, 0), 2048);
  ASSERT_EQ(got.Size, kN);
  EXPECT_EQ(got.MagnType, 0);
  int peak = 0;
  for (int k = 0; k <= kN / 2; k++) {
    EXPECT_FLOAT_EQ(got.Magn[k], expect.Magn[k]);
    if (got.Magn[k] > got.Magn[peak]) peak = k;
  }
  EXPECT_EQ(peak, 20);
  // A Hanning-weighted sine of amplitude A peaks at A N / 4.
  EXPECT_NEAR(got.Magn[20], 0.5 * kN / 4, 0.5);
  EXPECT_EQ(got.SampleRate, 44100);

  // Extract removes the frame and its position.
  EXPECT_EQ(Mivo_STFTIterlyzer_Float_Extract(an.get(), &got, 0), 2048);
  EXPECT_EQ(an->PosList.Frames_Index, -1);
  EXPECT_EQ(an->SpecList.Frames_Index, -1);
  Sorv_Spectrum_Float_Dtor(&expect);
  Sorv_Spectrum_Float_Dtor(&got);
}

TEST(STFTIterlyzer, FromCopiesDeeplyAndClearKeepsTheFrameSize) {
  OwnedWave w(zepa_test::Sine(440, 0.5, 4096), kN);
  Analyser an(w.get());
  Mivo_STFTIterlyzer_Float_SetPosition(an.get(), 512);
  Mivo_STFTIterlyzer_Float_IterNextTo(an.get(), 1200);
  Mivo_STFTIterlyzer_Float copy;
  Mivo_STFTIterlyzer_Float_Ctor(&copy);
  Mivo_STFTIterlyzer_Float_From(&copy, an.get());
  EXPECT_EQ(Positions(copy), Positions(*an));
  EXPECT_EQ(copy.LastPosition, an->LastPosition);
  // The wave is shared, not copied: both analysers point to the same one.
  EXPECT_EQ(copy.Wave, an->Wave);
  EXPECT_EQ(Mivo_STFTIterlyzer_Float_GetFrameSize(&copy), kN);
  // Writing into the copy's spectrum shows that the frames have storage of their own.
  copy.SpecList.Frames[0].Magn[3] = -5;
  EXPECT_NE(an->SpecList.Frames[0].Magn[3], -5);
  Mivo_STFTIterlyzer_Float_Clear(&copy);
  EXPECT_EQ(copy.PosList.Frames_Index, -1);
  EXPECT_EQ(Mivo_STFTIterlyzer_Float_GetFrameSize(&copy), kN);
  Mivo_STFTIterlyzer_Float_Dtor(&copy);
}

TEST(STFTIterlyzer, StreamingWaveIsReadAtAbsolutePositions) {
  const std::vector<float> x = zepa_test::Sine(20.0 * 44100 / kN, 0.5, 4096);
  OwnedWave flat(x, kN);
  Sorv_InfWave_Float inf;
  Sorv_InfWave_Float_CtorSize(&inf, 4096);
  // The buffer now covers positions 100000 to 104095, so sample i of the flat wave sits at 100000
  // + i.
  Sorv_InfWave_Float_Relocate(&inf, 100000);
  for (int i = 0; i < 4096; i++) inf.Data[i] = x[i];
  // Both waves need the same window for their spectra to agree bin by bin.
  Sorv_InfWave_Float_SetWindow(&inf, flat.window.data(), kN);
  Analyser a(&inf), b(flat.get());
  Mivo_STFTIterlyzer_Float_SetPosition(a.get(), 100000 + 1024);
  Mivo_STFTIterlyzer_Float_IterNextTo(a.get(), 100000 + 1025);
  Mivo_STFTIterlyzer_Float_SetPosition(b.get(), 1024);
  Mivo_STFTIterlyzer_Float_IterNextTo(b.get(), 1025);
  for (int k = 0; k <= kN / 2; k++) EXPECT_FLOAT_EQ(a->SpecList.Frames[0].Magn[k], b->SpecList.Frames[0].Magn[k]);
  // A frame beyond the buffer cannot be read: it is filed silent, not as a
  // copy of the frame before it.
  Mivo_STFTIterlyzer_Float_SetPosition(a.get(), 100000 + 3840);
  // The hops 3840 and 4096 follow the frame filed earlier, so they get indexes 1 and 2. The first
  // spans 3584 to 4095 and just fits; the second would need samples up to 4351.
  Mivo_STFTIterlyzer_Float_IterNextTo(a.get(), 100000 + 4097);
  ASSERT_EQ(a->PosList.Frames_Index, 2);
  EXPECT_GT(a->SpecList.Frames[1].Magn[20], 10);  // 3840: inside
  for (int k = 0; k <= kN / 2; k++) EXPECT_EQ(a->SpecList.Frames[2].Magn[k], 0) << k;  // 4096: runs past the end
  Sorv_InfWave_Float_Dtor(&inf);
}

// ---- calling-order checks ------------------------------------------------

struct Misuse {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything and build what
  // they need themselves.
  void (*run)();
  // The function whose check is expected to fail, which need not be the one that run calls: see
  // PrevToAboveInitPosition.
  const char* function;
  const char* condition;
  const char* reason;
};

const char* const kUnit = "Mivo/src/Iterator/_STFTIterlyzer";
const char* const kWinCond = "Mivo_STFTIterlyzer_Float_GetFrameSize(This) == ((Sorv_Wave_Float*)This -> Wave) -> WinSize";

// Built on first use and kept until the program ends, so that the captureless lambdas can reach a
// valid wave with window size kN.
OwnedWave& SharedWave() {
  static OwnedWave w(std::vector<float>(4096, 0.1f), kN);
  return w;
}

// Each row breaks one rule and meets the others that are checked before it, so that the expected
// check is the one that fires. A fresh analyser stands at position 0, which makes 0 and 10 wrong
// destinations for a backward walk.
const Misuse kMisuses[] = {
    {"SetPositionWithoutWave", [] { Analyser an(nullptr); Mivo_STFTIterlyzer_Float_SetPosition(an.get(), 0); },
     "Mivo_STFTIterlyzer_Float_SetPosition", "This -> Wave", "improper call sequence(Wave not set yet)."},
    {"IterNextToWithoutWave", [] { Analyser an(nullptr); Mivo_STFTIterlyzer_Float_IterNextTo(an.get(), 100); },
     "Mivo_STFTIterlyzer_Float_IterNextTo", "This -> Wave", "require wave."},
    {"IterPrevToWithoutHop", [] { Analyser an(SharedWave().get(), kN, 0); Mivo_STFTIterlyzer_Float_IterPrevTo(an, -100); },
     "Mivo_STFTIterlyzer_Float_IterPrevTo", "This -> HopSize", "require hopsize."},
    {"IterNextToNegativeHop", [] { Analyser an(SharedWave().get(), kN, -4); Mivo_STFTIterlyzer_Float_IterNextTo(an, 100); },
     "Mivo_STFTIterlyzer_Float_IterNextTo", "This -> HopSize > 0", "require hopsize."},
    {"PrevToWithoutWave", [] { Analyser an(nullptr); Mivo_STFTIterlyzer_Float_PrevTo(an.get(), -100); },
     "Mivo_STFTIterlyzer_Float_PrevTo", "This -> Wave", "require wave."},
    {"IterNextToWrongWindow", [] { Analyser an(SharedWave().get(), 1024); Mivo_STFTIterlyzer_Float_IterNextTo(an, 100); },
     "Mivo_STFTIterlyzer_Float_IterNextTo", kWinCond, "incompatible winsize of wave."},
    {"IterNextToSamePosition", [] { Analyser an(SharedWave().get()); Mivo_STFTIterlyzer_Float_IterNextTo(an, 0); },
     "Mivo_STFTIterlyzer_Float_IterNextTo", "Position > This -> LastPosition",
     "destination position earlier than source position."},
    {"IterPrevToSamePosition", [] { Analyser an(SharedWave().get()); Mivo_STFTIterlyzer_Float_IterPrevTo(an, 0); },
     "Mivo_STFTIterlyzer_Float_IterPrevTo", "Position < This -> LastPosition",
     "destination position later than  source position."},
    {"PrevToAboveLastPosition", [] { Analyser an(SharedWave().get()); Mivo_STFTIterlyzer_Float_PrevTo(an.get(), 10); },
     "Mivo_STFTIterlyzer_Float_PrevTo", "Position < This -> LastPosition",
     "destination position later than  source position."},
    {"PrevToAboveInitPosition",
     [] {
       Analyser an(SharedWave().get());
       Mivo_STFTIterlyzer_Float_SetPosition(an.get(), 1000);
       // PrevTo's own check passes, as 10 is below 1000; the walk then starts from InitPosition 0,
       // and the check that fails is reported under IterPrevTo.
       Mivo_STFTIterlyzer_Float_PrevTo(an.get(), 10);  // below LastPosition, above InitPosition 0
     },
     "Mivo_STFTIterlyzer_Float_IterPrevTo", "Position < This -> LastPosition",
     "destination position later than  source position."},
    {"ExtractOutOfRange",
     [] {
       Analyser an(SharedWave().get());
       Sorv_Spectrum_Float s;
       Sorv_Spectrum_Float_Ctor(&s);
       // Nothing has been filed, so Frames_Index is -1 and even index 0 is out of range.
       Mivo_STFTIterlyzer_Float_Extract(an.get(), &s, 0);
     },
     "Mivo_STFTIterlyzer_Float_Extract", "Index >= 0 && Index <= This -> PosList.Frames_Index", "index out of range."},
};

TEST(STFTIterlyzerDeathTest, BrokenCallingOrderAbortsWithItsLine) {
  // In this style the child process runs the test binary afresh up to the death statement, rather
  // than going on from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Misuse& m : kMisuses) {
    SCOPED_TRACE(m.name);
    // The abort happens in the child process, so the loop goes on to the next row; the child's
    // error output has to match the expected line.
    EXPECT_DEATH(m.run(), AssertLine(kUnit, m.function, m.condition, m.reason));
  }
}

}  // namespace
