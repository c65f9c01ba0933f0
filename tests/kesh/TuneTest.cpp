/*
 * Checks the conversions between frequency, pitch number, cents, beats, seconds and note names in
 * their float, double and integer forms. TuneOps maps a C++ type to its set of functions, so the
 * typed tests run the same tables of inputs and expected values for float and for double. The
 * plain tests call functions by their full names and cover integer truncation, rejected modes and
 * extreme pitches. Note names depend on the mode last set, so tests that change it put mode 0 back
 * before the next one runs.
 */
#include "kesh/Tune.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "Held.h"

namespace {

using zepa_test::Text;

// Only declared here, so using a type that has no TUNE_OPS line below fails to compile.
template <class T>
struct TuneOps;
// Twin is pasted onto the end of each function name and Tv is the matching C++ type. A function
// has to be listed here before the typed tests can reach it through Ops.
#define TUNE_OPS(Twin, Tv)                                                             \
  template <>                                                                          \
  struct TuneOps<Tv> {                                                                 \
    static constexpr auto FreqToPitch = Tune_FreqToPitch_##Twin;                       \
    static constexpr auto PitchToFreq = Tune_PitchToFreq_##Twin;                       \
    static constexpr auto AddCentToFreq = Tune_AddCentToFreq_##Twin;                   \
    static constexpr auto CalcCentFromFreq = Tune_CalcCentFromFreq_##Twin;             \
    static constexpr auto BeatToTime = Tune_BeatToTime_##Twin;                         \
    static constexpr auto TimeToBeat = Tune_TimeToBeat_##Twin;                         \
    static constexpr auto PitchToSPN = Tune_PitchToSPN_##Twin;                         \
    static constexpr auto SPNToPitch = Tune_SPNToPitch_##Twin;                         \
    static constexpr auto FreqToSPN = Tune_FreqToSPN_##Twin;                           \
    static constexpr auto SPNToFreq = Tune_SPNToFreq_##Twin;                           \
  };
TUNE_OPS(Float, float)
TUNE_OPS(Double, double)
#undef TUNE_OPS

template <class T>
class TuneTest : public ::testing::Test {
 protected:
  using Ops = TuneOps<T>;
  // The naming mode is process-wide: every test leaves it at the default.
  void TearDown() override { Tune_SetPitchNameMode(0); }
};
using Twins = ::testing::Types<float, double>;
TYPED_TEST_SUITE(TuneTest, Twins);

TYPED_TEST(TuneTest, FrequencyPitchCentAndTime) {
  using Ops = typename TestFixture::Ops;
  using T = TypeParam;
  struct Case {
    const char* what;
    T got;
    double expect;
  };
  // The values follow from pitch 69 being 440 Hz with twelve pitches to the octave: pitch 60 is
  // 440 * 2^(-9/12) = 261.6255653. Cents are 1200 * log2 of the first frequency over the second,
  // and 3 beats at 90 per minute last 3 * 60 / 90 = 2 seconds.
  const Case cases[] = {
      {"PitchToFreq 69", Ops::PitchToFreq(69), 440},
      {"PitchToFreq 60", Ops::PitchToFreq(60), 261.6255653},
      {"PitchToFreq 81", Ops::PitchToFreq(81), 880},
      {"FreqToPitch 880", Ops::FreqToPitch(880), 81},
      {"FreqToPitch 220", Ops::FreqToPitch(220), 57},
      {"FreqToPitch C4", Ops::FreqToPitch(T(261.6255653)), 60},
      {"AddCentToFreq +1200", Ops::AddCentToFreq(440, 1200), 880},
      {"AddCentToFreq -100", Ops::AddCentToFreq(440, -100), 415.3046976},
      {"CalcCentFromFreq up", Ops::CalcCentFromFreq(880, 440), 1200},
      {"CalcCentFromFreq down", Ops::CalcCentFromFreq(440, 880), -1200},
      {"BeatToTime", Ops::BeatToTime(120, 1), 0.5},
      {"BeatToTime 3 at 90", Ops::BeatToTime(90, 3), 2},
      {"TimeToBeat", Ops::TimeToBeat(120, T(0.5)), 1},
      {"TimeToBeat 2 s at 90", Ops::TimeToBeat(90, 2), 3},
      {"TimeToBeat inverts BeatToTime", Ops::TimeToBeat(137, Ops::BeatToTime(137, T(7.25))), 7.25},
  };
  // The tolerance grows with the expected value to leave room for float rounding. At 440 it is
  // about 0.009, far below one cent, which is about 0.25 there.
  for (const Case& c : cases) EXPECT_NEAR(c.got, c.expect, 2e-5 * std::fabs(c.expect) + 1e-6) << c.what;
}

TYPED_TEST(TuneTest, NoteNamesInTheThreeModes) {
  using Ops = typename TestFixture::Ops;
  // `name` is indexed by the mode, and `deviation` is the pitch minus the whole pitch that was
  // named.
  struct Case {
    double pitch;
    const char* name[3];
    double deviation;
  };
  // Mode 0 writes sharps, mode 1 flats, and mode 2 mixes them: C#, Eb, F#, Ab, Bb. 60.5 rounds up
  // to 61 and so deviates by -0.5. Octaves round down below zero: -1 is B-2, where a division
  // truncating toward zero would give B-1.
  const Case cases[] = {
      {60, {"C4", "C4", "C4"}, 0},
      {61, {"C#4", "Db4", "C#4"}, 0},
      {63, {"D#4", "Eb4", "Eb4"}, 0},
      {66, {"F#4", "Gb4", "F#4"}, 0},
      {68, {"G#4", "Ab4", "Ab4"}, 0},
      {70, {"A#4", "Bb4", "Bb4"}, 0},
      {69, {"A4", "A4", "A4"}, 0},
      {60.4, {"C4", "C4", "C4"}, 0.4},
      {60.5, {"C#4", "Db4", "C#4"}, -0.5},
      {59.6, {"C4", "C4", "C4"}, -0.4},
      {-1, {"B-2", "B-2", "B-2"}, 0},
      {-0.5, {"B-2", "B-2", "B-2"}, 0.5},  // half away from zero
      {-12, {"C-2", "C-2", "C-2"}, 0},
      {0, {"C-1", "C-1", "C-1"}, 0},
      {127, {"G9", "G9", "G9"}, 0},
  };
  for (int mode = 0; mode < 3; mode++) {
    Tune_SetPitchNameMode(mode);
    for (const Case& c : cases) {
      // Starting with other text shows that the call replaces what the object held.
      Text name("stale");
      const double dev = Ops::PitchToSPN(static_cast<TypeParam>(c.pitch), name);
      EXPECT_EQ(name.str(), c.name[mode]) << "pitch " << c.pitch << " mode " << mode;
      EXPECT_NEAR(dev, c.deviation, 1e-5) << "pitch " << c.pitch << " mode " << mode;
    }
  }
}

TYPED_TEST(TuneTest, ParsesNoteNames) {
  using Ops = typename TestFixture::Ops;
  struct Case {
    const char* name;
    double pitch;
  };
  // A name is 12 * (octave + 1) plus the note's step, so Bb3 is 48 + 10 = 58, and a missing octave
  // counts as 0, making "A" 21. Sharps or flats that land on a white key, such as E# or Cb, are
  // rejected. The huge octave is capped at 100000000, hence 1200000012.
  const Case cases[] = {
      {"A4", 69},     {"Bb3", 58},    {"C#-1", 1},    {"C4", 60},     {"Db4", 61},
      {"D#4", 63},    {"Eb4", 63},    {"Gb2", 42},    {"Ab0", 20},    {"B-2", -1},
      {"A", 21},      {"G9", 127},    {"H4", -233333}, {"E#4", -233333}, {"Cb4", -233333},
      {"B#3", -233333}, {"Fb3", -233333}, {"a4", -233333}, {"", -233333}, {"#4", -233333},
      {"C99999999999999999999", 1200000012},  // saturates instead of overflowing
  };
  // Parsing accepts the names of every mode, whichever is set.
  for (int mode = 0; mode < 3; mode++) {
    Tune_SetPitchNameMode(mode);
    for (const Case& c : cases) {
      Text name(c.name);
      // The relative tolerance is for the capped octave: float cannot hold 1200000012 exactly,
      // while the ordinary pitches are still told apart.
      EXPECT_NEAR(Ops::SPNToPitch(name), c.pitch, std::fabs(c.pitch) * 1e-7) << c.name;
    }
  }
  EXPECT_EQ(TUNE_INVALID_PITCH, -233333);
}

TYPED_TEST(TuneTest, NamesRoundTripAndFrequencies) {
  using Ops = typename TestFixture::Ops;
  for (int mode = 0; mode < 3; mode++) {
    Tune_SetPitchNameMode(mode);
    for (int p = -24; p <= 140; p++) {
      Text name;
      Ops::PitchToSPN(static_cast<TypeParam>(p), name);
      // Whole pitches this small are exact in both types, so equality is required. The range runs
      // from octave -3 to octave 10, which covers names with a negative and with a two-digit
      // octave.
      ASSERT_EQ(Ops::SPNToPitch(name), p) << name.str();
    }
  }
  Tune_SetPitchNameMode(0);
  Text name;
  // 69 + 12 * log2(452 / 440) is 69.4658, so the nearest name is A4 and the rest is returned.
  EXPECT_NEAR(Ops::FreqToSPN(452, name), 0.4658, 1e-3);
  EXPECT_EQ(name.str(), "A4");
  Text a4("A4"), c5("C5");
  EXPECT_NEAR(Ops::SPNToFreq(a4), 440, 1e-3);
  EXPECT_NEAR(Ops::SPNToFreq(c5), 523.2511306, 1e-3);
}

TEST(TuneModeTest, UnknownModesAreIgnored) {
  // Mode 1 is set first so that an ignored call can be told from a reset: 61 must still read Db4,
  // where mode 0 would give C#4.
  Tune_SetPitchNameMode(1);
  Tune_SetPitchNameMode(3);
  Tune_SetPitchNameMode(-1);
  Text name;
  Tune_PitchToSPN_Float(61, name);
  EXPECT_EQ(name.str(), "Db4");
  // A plain TEST does not use the fixture's TearDown, so the mode is put back by hand.
  Tune_SetPitchNameMode(0);
}

TEST(TuneIntTest, IntegerTwinsTruncate) {
  Text name, a4("A4"), bad("H2");
  EXPECT_EQ(Tune_PitchToFreq_Int(69), 440);
  EXPECT_EQ(Tune_PitchToFreq_Int(60), 261);
  EXPECT_EQ(Tune_FreqToPitch_Int(300), 62);  // 62.38
  // Truncation is toward zero; rounding down would give -100.
  EXPECT_EQ(Tune_CalcCentFromFreq_Int(440, 466), -99);  // -99.4
  // Five beats at 120 per minute last 2.5 seconds, cut to 2.
  EXPECT_EQ(Tune_BeatToTime_Int(120, 5), 2);
  EXPECT_EQ(Tune_TimeToBeat_Int(120, 3), 6);
  EXPECT_EQ(Tune_PitchToSPN_Int(61, name), 0);
  EXPECT_EQ(name.str(), "C#4");
  EXPECT_EQ(Tune_SPNToPitch_Int(a4), 69);
  EXPECT_EQ(Tune_SPNToPitch_Int(bad), -233333);
  EXPECT_EQ(Tune_SPNToFreq_Int(a4), 440);
  EXPECT_EQ(Tune_FreqToPitch_Int(0), INT_MIN);  // -infinity saturates
}

// Pitches that are not numbers or far out of range still give a name.
TEST(TuneIntTest, ExtremePitchesStayDefined) {
  Text name;
  Tune_PitchToSPN_Double(std::nan(""), name);
  // A pitch that is not a number is named like pitch 0. For the two pitches below only a non-empty
  // name is required, not a certain text.
  EXPECT_EQ(name.str(), "C-1");
  Tune_FreqToSPN_Float(0, name);  // pitch -infinity
  EXPECT_FALSE(name.str().empty());
  Tune_PitchToSPN_Double(1e300, name);
  EXPECT_FALSE(name.str().empty());
}

}  // namespace
