// Pitch-synchronous overlap-add synthesis: grain placement, the position
// rules of the three rendering steps, and the calling-order checks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kesh/Window.h"
#include "mivo/Iterator/PSOLAItersizer.h"
#include "sorv/Container/DataFrame.h"
#include "sorv/Container/Wave.h"

namespace {

// The exported functions of one twin, so that every case runs on both.
template <class T> struct Api;
// Binds one set of names to either twin: Name is pasted into the C symbols and TT is the sample
// type, so Api<double>::Add calls Mivo_PSOLAItersizer_Double_Add. HanningSize and HanningValue do
// not compute anything; each returns a pointer to an exported function, in the form FwSetFunc
// takes, and that is why their declarations look inverted. The wrappers add no checks, so the
// death tests see the synthesiser's own.
#define PSOLA_TEST_API(Name, TT)                                                   \
  template <> struct Api<TT> {                                                     \
    using Sizer = Mivo_PSOLAItersizer_##Name;                                      \
    using Frame = Sorv_DataFrame_##Name;                                           \
    using Wave = Sorv_Wave_##Name;                                                 \
    using FWindow = Kesh_FWindow_##Name;                                           \
    static constexpr const char* kName = #Name;                                    \
    static void Ctor(Sizer* s) { Mivo_PSOLAItersizer_##Name##_Ctor(s); }           \
    static void Dtor(Sizer* s) { Mivo_PSOLAItersizer_##Name##_Dtor(s); }           \
    static void From(Sizer* s, const Sizer* src) { Mivo_PSOLAItersizer_##Name##_From(s, src); } \
    static void SetWave(Sizer* s, Wave* w) { Mivo_PSOLAItersizer_##Name##_SetWave(s, w); } \
    static void SetWindow(Sizer* s, FWindow* fw) { Mivo_PSOLAItersizer_##Name##_SetWindow(s, fw); } \
    static void SetPosition(Sizer* s, int p) { Mivo_PSOLAItersizer_##Name##_SetPosition(s, p); } \
    static int GetPosition(const Sizer* s) { return Mivo_PSOLAItersizer_##Name##_GetPosition(s); } \
    static void RepositionFrom(Sizer* s, int p) { Mivo_PSOLAItersizer_##Name##_RepositionFrom(s, p); } \
    static void Add(Sizer* s, const Frame* f, int p) { Mivo_PSOLAItersizer_##Name##_Add(s, f, p); } \
    static void IterNextTo(Sizer* s, int p) { Mivo_PSOLAItersizer_##Name##_IterNextTo(s, p); } \
    static void IterPrevTo(Sizer* s, int p) { Mivo_PSOLAItersizer_##Name##_IterPrevTo(s, p); } \
    static void PrevTo(Sizer* s, int p) { Mivo_PSOLAItersizer_##Name##_PrevTo(s, p); } \
    static void FrameCtorSize(Frame* f, int n) { Sorv_DataFrame_##Name##_CtorSize(f, n); } \
    static void FrameDtor(Frame* f) { Sorv_DataFrame_##Name##_Dtor(f); }           \
    static void WaveCtorSize(Wave* w, int n) { Sorv_Wave_##Name##_CtorSize(w, n); } \
    static void WaveDtor(Wave* w) { Sorv_Wave_##Name##_Dtor(w); }                  \
    static void FwCtor(FWindow* fw) { Kesh_FWindow_Gnrc_##Name##_Ctor(fw); }       \
    static void FwDtor(FWindow* fw) { Kesh_FWindow_Gnrc_##Name##_Dtor(fw); }       \
    static void FwSetPara(FWindow* fw, TT a, TT b, TT c) { Kesh_FWindow_Gnrc_##Name##_SetPara(fw, a, b, c); } \
    static void FwSetFunc(FWindow* fw, int (*s)(TT), TT (*v)(TT, int)) {            \
      Kesh_FWindow_Gnrc_##Name##_SetFunc(fw, s, v);                                \
    }                                                                              \
    static int FwInitialize(FWindow* fw) { return Kesh_FWindow_Gnrc_##Name##_Initialize(fw); } \
    static int FwGenerate(FWindow* fw, TT* d, TT len) { return Kesh_FWindow_Gnrc_##Name##_Generate(fw, d, len); } \
    static int (*HanningSize())(TT) { return Kesh_Hanning_Size_Gnrc_##Name; }      \
    static TT (*HanningValue())(TT, int) { return Kesh_Hanning_Valu_Gnrc_##Name; } \
  };
PSOLA_TEST_API(Float, float)
PSOLA_TEST_API(Double, double)
#undef PSOLA_TEST_API

// A rectangular window, so that rendered samples equal the grain samples.
template <class T> T Ones(T, int) { return 1; }

// An output wave, an itersizer writing into it and a window generator.
template <class T>
struct Rig {
  using A = Api<T>;
  // The synthesiser keeps pointers to the wave and the window generator, so they belong to the
  // same object and a Rig must not be copied or moved once built.
  typename A::Sizer sizer;
  typename A::Wave wave;
  typename A::FWindow fw;
  std::vector<typename A::Frame> frames;

  // rect: exact unit windows of lengths 2 .. 401; else the voice engine's
  // Hanning generator (lengths 30 .. 2990 in steps of 20).
  explicit Rig(int waveSize = 3000, bool rect = true) {
    // The size function is the Hanning one in both modes and only the value function changes. With
    // weights of 1, a sample of the output wave is exactly the sum of the grains lying on it,
    // which lets the tests compare with plain equality.
    A::Ctor(&sizer);
    A::WaveCtorSize(&wave, waveSize);
    A::FwCtor(&fw);
    if (rect) {
      A::FwSetPara(&fw, 2, 402, 1);
      A::FwSetFunc(&fw, A::HanningSize(), Ones<T>);
    } else {
      A::FwSetPara(&fw, 30, 3000, 20);
      A::FwSetFunc(&fw, A::HanningSize(), A::HanningValue());
    }
    // The parameters and functions have to be set before this call, which builds on them. The
    // check is EXPECT because ASSERT cannot be used in a constructor.
    EXPECT_EQ(A::FwInitialize(&fw), 1);
    A::SetWave(&sizer, &wave);
    A::SetWindow(&sizer, &fw);
  }
  ~Rig() {
    for (auto& f : frames) A::FrameDtor(&f);
    // The synthesiser is destroyed before the wave and the window generator it points to.
    A::Dtor(&sizer);
    A::WaveDtor(&wave);
    A::FwDtor(&fw);
  }

  // Queues a grain of `size` samples, all equal to `value`, at `pulse`.
  void Queue(int pulse, int size, T value) {
    // The frame is destroyed right after Add, so the queue must hold its own copy of the samples.
    // The grains that tests later read from DataList are those copies.
    typename A::Frame f;
    A::FrameCtorSize(&f, size);
    for (int i = 0; i < size; i++) f.Data[i] = value;
    A::Add(&sizer, &f, pulse);
    A::FrameDtor(&f);
  }

  std::vector<int> Pulses() const {
    // Frames_Index is the index of the last pulse and -1 when the queue is empty, so the + 1 gives
    // the end of the range in both cases.
    return std::vector<int>(sizer.PulseList.Frames, sizer.PulseList.Frames + sizer.PulseList.Frames_Index + 1);
  }
  T At(int i) const { return wave.Data[i]; }
};

template <class T>
class PSOLAItersizerTest : public ::testing::Test {};
using Twins = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PSOLAItersizerTest, Twins);

TYPED_TEST(PSOLAItersizerTest, GrainCoversPulseMinusHalfItsSize) {
  // The grain starts at the pulse minus size / 2 in integer division. Sizes 200 and 201 both start
  // at 1000 - 100 = 900, and the odd one has its extra sample at the end.
  struct Case { int size, first, last; } cases[] = {{200, 900, 1099}, {201, 900, 1100}, {2, 999, 1000}, {3, 999, 1001}};
  for (const Case& c : cases) {
    Rig<TypeParam> rig;
    rig.Queue(1000, c.size, 1);
    Api<TypeParam>::IterNextTo(&rig.sizer, 2000);
    for (int i = 0; i < rig.wave.Size; i++)
      ASSERT_EQ(rig.At(i), (i >= c.first && i <= c.last) ? 1 : 0) << "size " << c.size << " sample " << i;
    // A rendered grain leaves the queue, and its pulse and its data have to go together: the two
    // lists must keep matching lengths or the next step aborts.
    EXPECT_EQ(rig.sizer.PulseList.Frames_Index, -1);
    EXPECT_EQ(rig.sizer.DataList.FrameNum, 0);
  }
}

TYPED_TEST(PSOLAItersizerTest, GrainIsWeightedByAWindowOfItsOwnLength) {
  using A = Api<TypeParam>;
  Rig<TypeParam> rig(3000, false);
  const int size = 200;
  rig.Queue(1000, size, 2);
  A::IterNextTo(&rig.sizer, 1500);
  // The buffer is larger than any length the generator is set up for. The reference window is
  // generated with the grain's own length of 200, and each output sample must be the grain value 2
  // times its weight.
  std::vector<TypeParam> w(3000);
  ASSERT_EQ(A::FwGenerate(&rig.fw, w.data(), size), size);
  for (int k = 0; k < size; k++) ASSERT_NEAR(rig.At(900 + k), 2 * w[k], 1e-6) << k;
  // The samples next to the grain on both sides stay untouched, so the window has not widened it.
  EXPECT_EQ(rig.At(899), 0);
  EXPECT_EQ(rig.At(1100), 0);
  // A Hanning grain peaks in its middle and vanishes at its ends.
  EXPECT_NEAR(rig.At(900), 0, 0.02);  // a blend of the 190- and 210-sample windows
  EXPECT_NEAR(rig.At(1000), 2, 0.02);
}

TYPED_TEST(PSOLAItersizerTest, ForwardStepRendersPulsesAfterPositionUpToDestination) {
  using A = Api<TypeParam>;
  Rig<TypeParam> rig;
  // A grain of 2 samples covers the pulse and the sample before it, so the one at 200 shows up at
  // 199 and 200. The three different values tell which grain was rendered.
  rig.Queue(100, 2, 1);
  rig.Queue(200, 2, 2);
  rig.Queue(300, 2, 3);
  A::SetPosition(&rig.sizer, 100);
  A::IterNextTo(&rig.sizer, 250);
  EXPECT_EQ(A::GetPosition(&rig.sizer), 250);
  // The step from 100 to 250 takes pulses above 100 and up to 250. The pulse at 100 sits on the
  // position itself and is left out, and 300 is still ahead. Both stay queued, although the
  // removed pulse was between them.
  EXPECT_EQ(rig.Pulses(), (std::vector<int>{100, 300}));
  EXPECT_EQ(rig.sizer.DataList.FrameNum, 2);
  EXPECT_EQ(rig.sizer.DataList.Frames[0].Data[0], 1);  // the grains stay with their pulses
  EXPECT_EQ(rig.sizer.DataList.Frames[1].Data[0], 3);
  EXPECT_EQ(rig.At(99), 0);
  EXPECT_EQ(rig.At(199), 2);
  EXPECT_EQ(rig.At(200), 2);
  EXPECT_EQ(rig.At(300), 0);
  // The destination itself is included.
  A::IterNextTo(&rig.sizer, 300);
  EXPECT_EQ(rig.At(300), 3);
  // The pulse at 100 is now well behind the position and remains queued; forward steps pass over
  // it without discarding it.
  EXPECT_EQ(rig.Pulses(), (std::vector<int>{100}));
}

TYPED_TEST(PSOLAItersizerTest, StepWithNothingAtOrBeforeDestinationKeepsThePosition) {
  using A = Api<TypeParam>;
  {
    Rig<TypeParam> rig;
    A::SetPosition(&rig.sizer, 10);
    // With an empty queue the call is valid but has no effect, so a caller cannot assume that the
    // position equals the destination afterwards.
    A::IterNextTo(&rig.sizer, 500);
    EXPECT_EQ(A::GetPosition(&rig.sizer), 10);
  }
  {
    Rig<TypeParam> rig;
    rig.Queue(800, 4, 1);
    // The queued pulse at 800 lies beyond the destination of 500, so the position stays at 10. A
    // later step to 900 then starts from 10 and still finds the pulse.
    A::SetPosition(&rig.sizer, 10);
    A::IterNextTo(&rig.sizer, 500);
    EXPECT_EQ(A::GetPosition(&rig.sizer), 10);
    A::IterNextTo(&rig.sizer, 900);
    EXPECT_EQ(A::GetPosition(&rig.sizer), 900);
    EXPECT_EQ(rig.At(800), 1);
  }
  {
    // Pulses at or before the position are behind it: the step moves on
    // without rendering them, and they stay queued.
    Rig<TypeParam> rig;
    rig.Queue(50, 4, 1);
    A::SetPosition(&rig.sizer, 100);
    A::IterNextTo(&rig.sizer, 500);
    // What lets the position move is a queued pulse at or before the destination, even one that is
    // not rendered: 50 lies below 500, so the step arrives at 500.
    EXPECT_EQ(A::GetPosition(&rig.sizer), 500);
    EXPECT_EQ(rig.Pulses(), (std::vector<int>{50}));
    EXPECT_EQ(rig.At(50), 0);
  }
}

TYPED_TEST(PSOLAItersizerTest, EqualPulsesKeepTheirOrderAndBothRender) {
  using A = Api<TypeParam>;
  Rig<TypeParam> rig;
  // The pulses are added out of order to show that Add sorts them. The two at 500 differ in size,
  // which makes it visible that the newer one goes behind the older.
  rig.Queue(500, 4, 1);
  rig.Queue(400, 4, 7);
  rig.Queue(500, 2, 10);
  EXPECT_EQ(rig.Pulses(), (std::vector<int>{400, 500, 500}));
  EXPECT_EQ(rig.sizer.DataList.Frames[1].Size, 4);  // the one added first comes first
  EXPECT_EQ(rig.sizer.DataList.Frames[2].Size, 2);
  A::IterNextTo(&rig.sizer, 1000);
  // The grain of 4 samples covers 498 to 501 with 1, the one of 2 samples covers 499 and 500 with
  // 10. Where they overlap the output is 1 + 10 = 11, since grains are added to the wave and do
  // not replace what is there.
  EXPECT_EQ(rig.At(498), 1);
  EXPECT_EQ(rig.At(499), 11);
  EXPECT_EQ(rig.At(500), 11);
  EXPECT_EQ(rig.At(501), 1);
  EXPECT_EQ(rig.At(400), 7);
}

TYPED_TEST(PSOLAItersizerTest, BackwardStepsRenderBelowThePosition) {
  using A = Api<TypeParam>;
  Rig<TypeParam> rig;
  for (int p : {400, 600, 1000, 1200}) rig.Queue(p, 2, 1);
  A::SetPosition(&rig.sizer, 1000);
  // PrevTo takes the pulses from the initial position downward, including the one at 1000 itself,
  // which a forward step would leave out. The position does not move, so a forward walk can go on
  // as if nothing had happened.
  A::PrevTo(&rig.sizer, 500);
  EXPECT_EQ(A::GetPosition(&rig.sizer), 1000);
  EXPECT_EQ(rig.Pulses(), (std::vector<int>{400, 1200}));
  EXPECT_EQ(rig.At(600), 1);
  EXPECT_EQ(rig.At(1000), 1);
  EXPECT_EQ(rig.At(1200), 0);

  // Unlike PrevTo, this step starts at the current position and moves it. Going from 1000 to 399
  // takes the pulse at 400 and leaves 1200, which lies above.
  A::IterPrevTo(&rig.sizer, 399);
  EXPECT_EQ(A::GetPosition(&rig.sizer), 399);
  EXPECT_EQ(rig.Pulses(), (std::vector<int>{1200}));
  EXPECT_EQ(rig.At(400), 1);
  // Nothing at or below the position: no change.
  A::IterPrevTo(&rig.sizer, 100);
  EXPECT_EQ(A::GetPosition(&rig.sizer), 399);
}

TYPED_TEST(PSOLAItersizerTest, PrevToAfterAForwardWalkStartsFromTheInitialPosition) {
  using A = Api<TypeParam>;
  Rig<TypeParam> rig;
  for (int p : {300, 700, 1300}) rig.Queue(p, 2, 1);
  A::SetPosition(&rig.sizer, 1000);
  // The forward step renders 1300 and moves the position to 1500, while the initial position stays
  // at 1000. PrevTo then takes 700 and 300, which lie below that start.
  A::IterNextTo(&rig.sizer, 1500);
  A::PrevTo(&rig.sizer, 0);
  EXPECT_EQ(A::GetPosition(&rig.sizer), 1500);
  EXPECT_EQ(rig.Pulses(), std::vector<int>{});
  // A value of exactly 1 at each pulse also shows that none was rendered twice, because a second
  // pass would add up to 2.
  for (int p : {300, 700, 1300}) EXPECT_EQ(rig.At(p), 1) << p;
}

TYPED_TEST(PSOLAItersizerTest, RepositionMovesTheQueueAsAWhole) {
  using A = Api<TypeParam>;
  Rig<TypeParam> rig;
  A::RepositionFrom(&rig.sizer, 50);  // empty queue: nothing to do
  EXPECT_EQ(rig.sizer.PulseList.Frames_Index, -1);
  // The first pulse is put on the given position and the others keep their distance to it: 500 and
  // 700 become 0 and 200, and then 1000 and 1200. The second call starts from the moved positions,
  // not from the original ones.
  rig.Queue(500, 2, 1);
  rig.Queue(700, 2, 1);
  A::RepositionFrom(&rig.sizer, 0);
  EXPECT_EQ(rig.Pulses(), (std::vector<int>{0, 200}));
  A::RepositionFrom(&rig.sizer, 1000);
  EXPECT_EQ(rig.Pulses(), (std::vector<int>{1000, 1200}));
}

TYPED_TEST(PSOLAItersizerTest, GrainsReachingPastTheWaveAreClipped) {
  using A = Api<TypeParam>;
  Rig<TypeParam> rig(100);
  rig.Queue(5, 40, 1);    // starts at -15
  rig.Queue(95, 40, 1);   // ends at 114
  // The position has to lie below the first pulse at 5, or a forward step would pass over that
  // grain. Half a grain is 20 samples, so the two cover -15 to 24 and 75 to 114, of which 0 to 24
  // and 75 to 99 fall inside the wave.
  A::SetPosition(&rig.sizer, -100);
  A::IterNextTo(&rig.sizer, 200);
  for (int i = 0; i < 100; i++) EXPECT_EQ(rig.At(i), (i < 25 || i >= 75) ? 1 : 0) << i;
}

TYPED_TEST(PSOLAItersizerTest, FromCopiesQueueReferencesAndPositions) {
  using A = Api<TypeParam>;
  Rig<TypeParam> rig;
  rig.Queue(300, 4, 5);
  A::SetPosition(&rig.sizer, 100);
  typename A::Sizer copy;
  A::Ctor(&copy);
  A::From(&copy, &rig.sizer);
  // The wave and the window generator are shared by pointer, while the grains are copied into
  // buffers of their own, as the comparison of the data pointers shows. Either synthesiser can
  // therefore render or be destroyed without touching the other's queue.
  EXPECT_EQ(copy.Wave, rig.sizer.Wave);
  EXPECT_EQ(copy.Window, rig.sizer.Window);
  EXPECT_EQ(A::GetPosition(&copy), 100);
  EXPECT_EQ(copy.InitPosition, 100);
  ASSERT_EQ(copy.DataList.FrameNum, 1);
  EXPECT_NE(copy.DataList.Frames[0].Data, rig.sizer.DataList.Frames[0].Data);
  A::IterNextTo(&copy, 400);  // rendering the copy leaves the source queued
  // An index of 0 means one pulse is still queued in the source. The output does appear in the
  // source's wave, because both write into the same one.
  EXPECT_EQ(rig.sizer.PulseList.Frames_Index, 0);
  EXPECT_EQ(rig.At(300), 5);
  A::Dtor(&copy);
}

// Escapes a literal text for a death-test pattern.
std::string Literal(const std::string& text) {
  // Conditions and reasons are matched as plain text inside a regular expression. Without the
  // backslash the plus sign in "Frames_Index + 1" would be read as a repetition, and the pattern
  // would not match the message.
  std::string out;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

TYPED_TEST(PSOLAItersizerTest, BrokenCallingOrdersAbortWithTheirReason) {
  // The child process starts the test binary afresh for the death statement, so the result does
  // not depend on threads running in the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  using A = Api<TypeParam>;
  // A new Rig has both a wave and a window, and the first three setups each spoil one thing: no
  // wave, no window, or a pulse without a grain. kReady spoils nothing, so those rows can fail
  // only through their destination.
  enum Setup { kNoWave, kNoWindow, kUnmatched, kReady };
  struct Case {
    Setup setup;
    const char* op;
    // Before the step the current and the initial position are both 1000. The rows with a
    // destination of exactly 1000 show that standing still is refused in either direction.
    // IterPrevTo is held against the current position and PrevTo against the initial one.
    int position;  // the position is 1000 before the step
    const char* condition;
    const char* reason;
  } cases[] = {
      {kNoWave, "IterNextTo", 2000, "This -> Wave", "require wave."},
      {kNoWave, "IterPrevTo", 0, "This -> Wave", "require wave."},
      {kNoWave, "PrevTo", 0, "This -> Wave", "require wave."},
      {kNoWindow, "IterNextTo", 2000, "This -> Window", "require fast window."},
      {kNoWindow, "IterPrevTo", 0, "This -> Window", "require fast window."},
      {kNoWindow, "PrevTo", 0, "This -> Window", "require fast window."},
      {kUnmatched, "IterNextTo", 2000, "This -> DataList.FrameNum == This -> PulseList.Frames_Index + 1",
       "unmatching number of pulses and data frames."},
      {kUnmatched, "PrevTo", 0, "This -> DataList.FrameNum == This -> PulseList.Frames_Index + 1",
       "unmatching number of pulses and data frames."},
      {kReady, "IterNextTo", 1000, "Position > This -> LastPosition",
       "destination position earlier than source position."},
      {kReady, "IterNextTo", 999, "Position > This -> LastPosition",
       "destination position earlier than source position."},
      {kReady, "IterPrevTo", 1000, "Position < This -> LastPosition",
       "destination position later than source position."},
      {kReady, "PrevTo", 1000, "Position < This -> InitPosition",
       "destination position later than source position."},
  };
  for (const Case& c : cases) {
    const std::string function = std::string("Mivo_PSOLAItersizer_") + A::kName + "_" + c.op;
    // The number in the assertion's location is the one part left open, so the test survives
    // changes elsewhere in the synthesiser. Function, condition and reason must match literally.
    const std::string pattern = Literal("RAssert failed: Mivo/src/Iterator/_PSOLAItersizer:") + "[0-9]+" +
                                Literal(", " + function + "(), at '" + c.condition + "' " + c.reason);
    auto run = [&c]() {
      Rig<TypeParam> rig;
      if (c.setup == kNoWave) A::SetWave(&rig.sizer, nullptr);
      if (c.setup == kNoWindow) A::SetWindow(&rig.sizer, nullptr);
      // Writes to the pulse list directly, past Add, which would have queued a grain too. That
      // leaves 0 frames against one pulse, whose Frames_Index + 1 is 1.
      if (c.setup == kUnmatched) Sorv_List_Int_Add(&rig.sizer.PulseList, 1200);
      A::SetPosition(&rig.sizer, 1000);
      const std::string op = c.op;
      if (op == "IterNextTo") A::IterNextTo(&rig.sizer, c.position);
      if (op == "IterPrevTo") A::IterPrevTo(&rig.sizer, c.position);
      if (op == "PrevTo") A::PrevTo(&rig.sizer, c.position);
    };
    EXPECT_DEATH(run(), pattern) << function << " " << c.reason;
  }
}

}  // namespace
