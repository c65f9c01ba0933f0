// Argument vectors of a resampler call, flag strings, pitch-bend strings and
// oto.ini lines.

#include "quor/ResamplerPara.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "TempDir.h"
#include "kesh/Tune.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// The outcome of one call: 1 for accepted, 0 for an invalid value with its message on stderr, -1
// for a wrong argument count with the usage text on stdout.
struct Parsed {
  int result;
  std::string out, err;
};

// All parsing goes into one para. Loops destroy and construct it before each case, so that no
// field of an earlier case can make a later one pass.
class ParaTest : public testing::Test {
 protected:
  void SetUp() override { Quor_ResamplerPara_Ctor(&para); }
  void TearDown() override { Quor_ResamplerPara_Dtor(&para); }

  // Puts the program name in front, so argc is one more than the arguments given. The argv
  // pointers refer to the strings of the local args, which must not change once they are collected
  // and which end with this call; what tests read from para afterwards has to be its own copy. No
  // null pointer closes argv, so the parser has to go by the count.
  Parsed Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "Quor_CLI");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    CaptureStdout();
    CaptureStderr();
    int r = Quor_ParsePara(&para, static_cast<int>(argv.size()), argv.data());
    std::string out = GetCapturedStdout();
    return {r, out, GetCapturedStderr()};
  }

  // X_Index is the index of the last frequency point, so the count is one more.
  int Points() const { return para.Freq.X_Index + 1; }

  Quor_ResamplerPara para;
};

// Takes the reference frequency from the library's own note conversion, so a test using it checks
// the bend relative to the note, not the tuning itself.
float NoteHz(const char* note) {
  String s;
  String_Ctor(&s);
  String_SetChars(&s, note);
  float f = Tune_SPNToFreq_Float(&s);
  String_Dtor(&s);
  return f;
}

TEST_F(ParaTest, FiveArgumentsGiveThePlainNote) {
  Parsed p = Parse({"in.wav", "out.wav", "A4", "100"});
  ASSERT_EQ(p.result, 1);
  EXPECT_EQ(p.err, "");
  ASSERT_EQ(Points(), 1);
  EXPECT_FLOAT_EQ(para.Freq.X[0], 0.0f);
  EXPECT_NEAR(para.Freq.Y[0], 440.0f, 1e-3);
  EXPECT_FLOAT_EQ(para.Velocity, 100);
  // With no length argument the field is -1, which cannot be mistaken for a real length of 0.
  EXPECT_FLOAT_EQ(para.LengthRequire, -1);
  EXPECT_FLOAT_EQ(para.Volume, 100);
  EXPECT_FLOAT_EQ(para.Breathness, 50);
  EXPECT_FLOAT_EQ(para.PhaseSync, 1);
  EXPECT_EQ(para.VFlag, 0);
  EXPECT_STREQ(String_GetChars(&para.Input), "in.wav");
  EXPECT_STREQ(String_GetChars(&para.Output), "out.wav");
}

TEST_F(ParaTest, ArgumentCounts) {
  // Each case passes the first part of this valid list, so a refusal can only come from the count.
  // A total of 7 is refused because it ends after the offset, and offset and required length must
  // come together.
  const std::vector<std::string> full = {"in.wav", "out.wav", "C4", "100", "B50", "10", "500",
                                         "20", "30", "100", "0", "!120", "AAAB"};
  // argc (program included) -> result
  const std::pair<int, int> cases[] = {{2, -1}, {4, -1}, {5, 1},  {6, 1},  {7, -1}, {8, 1},
                                       {9, 1},  {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}};
  for (auto [argc, expected] : cases) {
    SCOPED_TRACE("argc " + std::to_string(argc));
    Quor_ResamplerPara_Dtor(&para);
    Quor_ResamplerPara_Ctor(&para);
    // One less than argc, since Parse adds the program name.
    Parsed p = Parse(std::vector<std::string>(full.begin(), full.begin() + (argc - 1)));
    EXPECT_EQ(p.result, expected);
    if (expected == -1) {
      EXPECT_NE(p.out.find("Usage: Quor_CLI <input file> <output file> <pitch percent>\n"
                           "                <velocity> [<flags> [<offset> <length require>\n"),
                std::string::npos);
      // A wrong count is noticed before anything is stored: not even the input path is taken.
      EXPECT_EQ(String_GetLength(&para.Input), 0);
    }
  }
  // 14 arguments and the program name make 15, one more than the longest accepted call.
  std::vector<std::string> too_many = full;
  too_many.push_back("extra");
  EXPECT_EQ(Parse(too_many).result, -1);
}

TEST_F(ParaTest, InvalidValuesNameTheArgument) {
  struct Case {
    int index;  // argument replaced (1-based, as on the command line)
    std::string value, message;
  };
  // The tempo is written with a leading '!', and the message quotes it as given, mark included. A
  // mark alone or an empty string holds no number and is refused like a tempo of 0.
  const Case cases[] = {
      {12, "!0", "[Error] Invalid tempo as '!0'.\n"},
      {12, "", "[Error] Invalid tempo as ''.\n"},
      {12, "!", "[Error] Invalid tempo as '!'.\n"},
      {10, "-1", "[Error] Invalid volume as '-1'.\n"},
      {8, "-3", "[Error] Invalid fixed length as '-3'.\n"},
      {7, "-5", "[Error] Invalid length require as '-5'.\n"},
      {6, "-1", "[Error] Invalid offset as '-1'.\n"},
      {4, "-2", "[Error] Invalid velocity as '-2'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Every value here is valid, so the replaced one is the only reason for the refusal.
    std::vector<std::string> args = {"in.wav", "out.wav", "C4", "100", "", "0", "500",
                                     "0", "0", "100", "0", "!120", "AA"};
    args[c.index - 1] = c.value;
    Quor_ResamplerPara_Dtor(&para);
    Quor_ResamplerPara_Ctor(&para);
    Parsed p = Parse(args);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.err, c.message);
  }
}

TEST_F(ParaTest, HighestInvalidArgumentIsReported) {
  // Velocity, offset, required length and volume are all negative, yet a single message appears:
  // the one for volume, argument 10, the highest of them.
  Parsed p = Parse({"in.wav", "out.wav", "C4", "-1", "", "-1", "-1", "10", "0", "-1"});
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(p.err, "[Error] Invalid volume as '-1'.\n");
}

TEST_F(ParaTest, EditorDefaultsAreAccepted) {
  // Fixed length 0 and a negative end blank are what editors send for most units.
  Parsed p = Parse({"in.wav", "out.wav", "C4", "100", "", "0", "500", "0", "-300"});
  ASSERT_EQ(p.result, 1) << p.err;
  EXPECT_FLOAT_EQ(para.FixedLength, 0);
  // Milliseconds become seconds and the sign is kept: -300 gives -0.3.
  EXPECT_FLOAT_EQ(para.EndBlank, -0.3f);
  EXPECT_FLOAT_EQ(para.LengthRequire, 0.5f);
}

TEST_F(ParaTest, FlagStrings) {
  // Reads as B0, g-10, p2, V, x3, t-50, P20 without separators. V takes no number, so the 'x'
  // right behind it starts a new flag.
  Parsed p = Parse({"in.wav", "out.wav", "C4", "100", "B0g-10p2Vx3t-50P20"});
  ASSERT_EQ(p.result, 1);
  // B0 is stored as 0.1, not as 0.
  EXPECT_FLOAT_EQ(para.Breathness, 0.1f);
  EXPECT_FLOAT_EQ(para.Gender, -10);
  EXPECT_FLOAT_EQ(para.PhaseSync, 2);
  EXPECT_EQ(para.VFlag, 1);
  EXPECT_FLOAT_EQ(para.PitchShift, -50);
  EXPECT_FLOAT_EQ(para.PeakNorm, 20);
  // An unknown flag is only warned about. Its number is consumed with it, so t-50 and P20 behind
  // it are still read.
  EXPECT_EQ(p.err, "[Warning] Unrecognized flag 'x' with parameter 3.000000.\n");

  // What editors send, and the letters other resamplers read: no word.
  for (const char* flags : {"g0B0H0P86", "Y0e", "A10F3G-2L5M50N", "C0D5c1b20n3h1H50W200u1", "Mt50", "", "V",
                            "B70 g5"}) {
    SCOPED_TRACE(flags);
    Quor_ResamplerPara_Dtor(&para);
    Quor_ResamplerPara_Ctor(&para);
    Parsed q = Parse({"in.wav", "out.wav", "C4", "100", flags});
    EXPECT_EQ(q.result, 1);
    EXPECT_EQ(q.err, "");
  }
  // Still the values of the last string, "B70 g5": the blank between two flags is skipped.
  EXPECT_FLOAT_EQ(para.Breathness, 70);
  EXPECT_FLOAT_EQ(para.Gender, 5);

  // A number that is not one, or outside the flag's range, is refused.
  const struct {
    const char* flags;
    const char* message;
  } bad[] = {
      {"B-5", "[Error] Invalid flag 'B' as 'B-5'.\n"},      {"B101", "[Error] Invalid flag 'B' as 'B101'.\n"},
      {"g100", "[Error] Invalid flag 'g' as 'g100'.\n"},    {"g-99.5", "[Error] Invalid flag 'g' as 'g-99.5'.\n"},
      {"p3", "[Error] Invalid flag 'p' as 'p3'.\n"},        {"B50g", "[Error] Invalid flag 'g' as 'B50g'.\n"},
      {"t1201", "[Error] Invalid flag 't' as 't1201'.\n"},  {"P-1", "[Error] Invalid flag 'P' as 'P-1'.\n"},
      {"B5.5.5", "[Error] Invalid flag 'B' as 'B5.5.5'.\n"}, {"H1/2", "[Error] Invalid flag 'H' as 'H1/2'.\n"},
      {"d", "[Error] Invalid flag 'd' as 'd'.\n"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.flags);
    Quor_ResamplerPara_Dtor(&para);
    Quor_ResamplerPara_Ctor(&para);
    Parsed q = Parse({"in.wav", "out.wav", "C4", "100", c.flags});
    EXPECT_EQ(q.result, 0);
    // The message names the flag at fault but quotes the whole string: in "B50g" the B is fine and
    // the 'g' lacks its number. Unlike 'V' or 'e', a bare 'd' is refused as well.
    EXPECT_EQ(q.err, c.message);
  }
}

// Each value is read as a whole and within its range; what atof would have
// read as 0 (silencing the note) is refused.
TEST_F(ParaTest, NumbersAndNotesAreReadStrictly) {
  struct Case {
    int index;  // argument replaced (1-based, as on the command line)
    const char* value;
    const char* what;  // empty: accepted
  };
  // The limits themselves are accepted: 200 passes and 201 does not, 600000 passes and 600001 does
  // not. Exponents and a plus sign are allowed, but hexadecimal, "inf" and "nan", which strtod
  // would take, are not. A note is one capital letter from A to G, at most one '#' or 'b', then an
  // octave that may be negative.
  const Case cases[] = {
      {4, "abc", "velocity"},    {4, "100x", "velocity"},      {4, "201", "velocity"},
      {4, " ", "velocity"},      {4, "0x10", "velocity"},      {4, "200", ""},
      {4, "1e2", ""},            {4, "+50.5", ""},             {6, "1e9", "offset"},
      {6, "", "offset"},         {6, "inf", "offset"},         {6, "12.5", ""},
      {7, "abc", "length require"}, {7, "600001", "length require"}, {7, "nan", "length require"},
      {7, "600000", ""},         {8, "x", "fixed length"},     {9, "-600001", "end blank"},
      {9, "-300", ""},           {9, "3e", "end blank"},       {10, "loud", "volume"},
      {10, "201", "volume"},     {10, "0", ""},                {11, "-201", "modulation"},
      {11, "ten", "modulation"}, {11, "-100", ""},             {12, "!abc", "tempo"},
      {12, "!1001", "tempo"},    {12, "!-120", "tempo"},       {12, "!120.5", ""},
      {3, "C#b4", "pitch"},      {3, "C4#", "pitch"},          {3, "C", "pitch"},
      {3, "c4", "pitch"},        {3, "H4", "pitch"},           {3, "C 4", "pitch"},
      {3, "Db4", ""},            {3, "C#-1", ""},              {3, "A10", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " '" + c.value + "'");
    std::vector<std::string> args = {"in.wav", "out.wav", "C4", "100", "", "0", "500",
                                     "0", "0", "100", "0", "!120", "AA"};
    args[c.index - 1] = c.value;
    Quor_ResamplerPara_Dtor(&para);
    Quor_ResamplerPara_Ctor(&para);
    Parsed p = Parse(args);
    // The name of the value doubles as the middle of the expected message; when it is empty, the
    // call must succeed without a word.
    if (*c.what) {
      EXPECT_EQ(p.result, 0);
      EXPECT_EQ(p.err, std::string("[Error] Invalid ") + c.what + " as '" + c.value + "'.\n");
    } else {
      EXPECT_EQ(p.result, 1) << p.err;
      EXPECT_EQ(p.err, "");
    }
  }
  // The tempo is checked without a bend string too.
  Quor_ResamplerPara_Dtor(&para);
  Quor_ResamplerPara_Ctor(&para);
  Parsed p = Parse({"in.wav", "out.wav", "C4", "100", "", "0", "500", "0", "0", "100", "0", "!x"});
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(p.err, "[Error] Invalid tempo as '!x'.\n");
}

// floor(ms * rate / 1000) exactly, also where a float product would round
// past a whole sample.
TEST_F(ParaTest, NoteSamplesAreExact) {
  struct Case {
    const char* ms;
    int rate;
    long long samples;
  };
  // The result is always cut, never rounded: 1 ms at 44100 is 44.1 and gives 44, and 123456.789 ms
  // at 48000 is 5925925.872 and gives 5925925. In the other direction, 333.3333334 ms at 3000 is
  // just above 1000 and must not fall to 999.
  const Case cases[] = {
      {"600000", 44100, 26460000}, {"650", 44100, 28665},     {"1", 44100, 44},
      {"0", 44100, 0},             {"0.5", 44100, 22},        {"123456.789", 48000, 5925925},
      {"599999.999", 96000, 57599999}, {"1e3", 8000, 8000},   {"333.3333334", 3000, 1000},
      {"190000", 192000, 36480000}, {"0.0000001", 384000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ms) + " ms at " + std::to_string(c.rate));
    Quor_ResamplerPara_Dtor(&para);
    Quor_ResamplerPara_Ctor(&para);
    ASSERT_EQ(Parse({"in.wav", "out.wav", "C4", "100", "", "0", c.ms}).result, 1);
    EXPECT_EQ(Quor_NoteSamples(&para, c.rate), c.samples);
  }
  // A length set without the command line is counted from its value.
  Quor_ResamplerPara_Dtor(&para);
  Quor_ResamplerPara_Ctor(&para);
  // No length was set at all, so there is no sample count either.
  EXPECT_EQ(Quor_NoteSamples(&para, 44100), -1);
  para.LengthRequire = 0.65f;
  // 0.65f lies slightly below 0.65, so 0.65f * 44100 is about 28664.999 and plain cutting would
  // lose a sample. The count has to match the 28665 that "650" gives on the command line.
  EXPECT_EQ(Quor_NoteSamples(&para, 44100), 28665);
  ASSERT_EQ(Parse({"in.wav", "out.wav", "C4", "100", "", "0", "1000"}).result, 1);
  para.LengthRequire = 0.5f;  // changed after parsing: the field wins
  // The parsed text said 1000 ms, which would be 44100 samples. Code that keeps the exact text
  // must notice that the field no longer agrees with it.
  EXPECT_EQ(Quor_NoteSamples(&para, 44100), 22050);
}

TEST_F(ParaTest, BendRunsRepeatTheLastValue) {
  Parsed p = Parse({"in.wav", "out.wav", "A4", "100", "", "0", "500", "0", "0", "100", "0",
                    "!120", "AA#3#AB"});
  ASSERT_EQ(p.result, 1) << p.err;
  // "AA" gives one point, "#3#" repeats it three more times and "AB" adds the last: 1 + 3 + 1 = 5.
  ASSERT_EQ(Points(), 5);
  for (int i = 0; i < 5; i++) {
    EXPECT_NEAR(para.Freq.X[i], i * 0.0052083f, 1e-5) << i;
    // Bend values are cents: "AB" is 1, which raises 440 Hz by about 0.25 Hz, well outside the
    // tolerance of 0.01.
    float cents = i < 4 ? 0.0f : 1.0f;
    EXPECT_NEAR(para.Freq.Y[i], 440.0f * std::pow(2.0f, cents / 1200), 1e-2) << i;
  }
}

TEST(PitchbendTest, LengthAndDecode) {
  struct Case {
    const char* bend;
    // The raw 12-bit values from 0 to 4095, before the upper half is taken as negative cents.
    std::vector<uint16_t> values;
  };
  // Two characters of the base64 alphabet make one value, the first holding the upper six bits:
  // "gB" is 32 * 64 + 1 = 2049, "BA" is 1 * 64 + 0 = 64 and "//" is 63 * 64 + 63 = 4095.
  const Case cases[] = {
      {"AA#3#AB", {0, 0, 0, 0, 1}},
      {"//gBgA", {4095, 2049, 2048}},
      {"#2#BA", {0, 0, 64}},          // a run at the very start repeats 0
      {"", {}},
      {"AB#0#", {1}},                 // a run of 0 adds nothing
      {"AB#-4#", {1}},
      {"AB#2", {1, 1, 1}},            // a run without its closing '#'
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bend);
    String s;
    String_Ctor(&s);
    String_SetChars(&s, c.bend);
    ASSERT_EQ(Quor_Pitchbend_GetLength(&s), static_cast<int>(c.values.size()));
    // Four spare elements hold a mark that no 12-bit value can equal, so a write past the
    // announced count shows.
    std::vector<uint16_t> got(c.values.size() + 4, 0xBEEF);
    Quor_Pitchbend_Decode(got.data(), &s);
    for (size_t i = 0; i < c.values.size(); i++) EXPECT_EQ(got[i], c.values[i]) << i;
    for (size_t i = c.values.size(); i < got.size(); i++) EXPECT_EQ(got[i], 0xBEEF) << "wrote past the count";
    String_Dtor(&s);
  }
}

// GetLength sizes the buffer that Decode then fills without being told its size, so both must read
// a string alike, however odd. The cases cover half pairs, runs without a closing '#' or with
// nothing to repeat, and run lengths too large for an int. The count itself is not fixed here,
// only that both agree on it.
TEST(PitchbendTest, MalformedStringsNeverWritePastTheCount) {
  const char* cases[] = {"A",     "ABC",    "A#2#B",  "ABC#1#DEF", "#",    "##",   "#5",
                         "A#99999999999999999999#", "AB#12345678901234567#", "#1#A#1#"};
  for (const char* bend : cases) {
    SCOPED_TRACE(bend);
    String s;
    String_Ctor(&s);
    String_SetChars(&s, bend);
    const int n = Quor_Pitchbend_GetLength(&s);
    // Checked before the cast, which would turn a negative count into a huge buffer size.
    ASSERT_GE(n, 0);
    std::vector<uint16_t> got(static_cast<size_t>(n) + 8, 0xBEEF);
    Quor_Pitchbend_Decode(got.data(), &s);
    for (size_t i = n; i < got.size(); i++) ASSERT_EQ(got[i], 0xBEEF);
    String_Dtor(&s);
  }
}

TEST_F(ParaTest, RealEditorCall) {
  Parsed p = Parse({"in.wav", "out.wav", "C4", "100", "g0B0H0P86", "52", "650", "120", "-300",
                    "100", "0", "!120", "+c#1#+f+o+4/M/g/w/6//AA#101#"});
  ASSERT_EQ(p.result, 1) << p.err;
  EXPECT_FLOAT_EQ(para.LengthRequire, 0.65f);
  EXPECT_FLOAT_EQ(para.Offset, 0.052f);
  // "+c" and its repeat give 2 points, the eight pairs from "+f" to "//" make 10, and "AA" with
  // its 101 repeats adds 102: 112 in all.
  ASSERT_EQ(Points(), 112);
  EXPECT_NEAR(para.Freq.X[1] - para.Freq.X[0], 0.005208f, 1e-5);
  EXPECT_NEAR(para.Freq.X[111], 111 * 0.0052083f, 1e-4);
  const float c4 = NoteHz("C4");
  // "+c" is 62 * 64 + 28 = 3996. Values from 2048 up are negative, so this is 3996 - 4096 = -100
  // cents, a semitone below the note.
  EXPECT_NEAR(para.Freq.Y[0], c4 * std::pow(2.0f, -100.0f / 1200), 0.01);
  EXPECT_NEAR(para.Freq.Y[111], c4, 0.01);  // "AA" held to the end
}

// Reads single units out of oto.ini files. The file gives milliseconds, the loaded entry holds
// seconds.
class OtoTest : public testing::Test {
 protected:
  void SetUp() override { Quor_Oto_Entry_Ctor(&oto); }
  void TearDown() override { Quor_Oto_Entry_Dtor(&oto); }

  // The entry is not reset between loads, so a successful load must overwrite each field;
  // otherwise the alias and overlap of "ka" would still show after loading "sa".
  int Load(const std::string& path, const char* unit) {
    String name, p;
    String_Ctor(&name);
    String_Ctor(&p);
    String_SetChars(&name, unit);
    String_SetChars(&p, path.c_str());
    int r = Quor_Oto_LoadEntry(&oto, &name, &p);
    String_Dtor(&name);
    String_Dtor(&p);
    return r;
  }

  Quor_Oto_Entry oto;
  zepa_test::TempDir dir;
};

TEST_F(OtoTest, LinesWithMarksEmptyFieldsAndCarriageReturns) {
  // The file starts with a UTF-8 byte order mark, which must be skipped or the first unit would
  // not be found. The literal is split after it because the 'a' of "a.wav" would otherwise count
  // as another hex digit. Line ends are mixed, and the last line has neither numbers nor a
  // newline.
  zepa_test::WriteFileBytes(dir / "oto.ini",
                            "\xEF\xBB\xBF" "a.wav=a,,50,25,60,30\r\n"
                            "ka.wav=- ka,100,50,-200,30,10\r\n"
                            "ka.wav=second,1,2,3,4,5\r\n"
                            "sa.wav=,10,20\n"
                            "na.wav=n");
  ASSERT_EQ(Load(dir / "oto.ini", "a"), 1);
  EXPECT_STREQ(String_GetChars(&oto.Alias), "a");
  EXPECT_FLOAT_EQ(oto.Offset, 0);
  EXPECT_FLOAT_EQ(oto.ConsonantEnd, 0.05f);
  EXPECT_FLOAT_EQ(oto.Cutoff, 0.025f);
  EXPECT_FLOAT_EQ(oto.PreutteranceAt, 0.06f);
  EXPECT_FLOAT_EQ(oto.Overlap, 0.03f);

  ASSERT_EQ(Load(dir / "oto.ini", "ka"), 1);  // the first matching line
  EXPECT_STREQ(String_GetChars(&oto.Name), "ka");
  EXPECT_STREQ(String_GetChars(&oto.Alias), "- ka");
  EXPECT_FLOAT_EQ(oto.Offset, 0.1f);
  // Consonant and preutterance are counted from the offset in the file but stored as positions in
  // the sound: 100 + 50 gives 0.15 and 100 + 30 gives 0.13. Cutoff and overlap are only converted
  // to seconds.
  EXPECT_FLOAT_EQ(oto.ConsonantEnd, 0.15f);
  EXPECT_FLOAT_EQ(oto.Cutoff, -0.2f);
  EXPECT_FLOAT_EQ(oto.PreutteranceAt, 0.13f);
  EXPECT_FLOAT_EQ(oto.Overlap, 0.01f);

  ASSERT_EQ(Load(dir / "oto.ini", "sa"), 1);  // missing numbers read as 0
  EXPECT_STREQ(String_GetChars(&oto.Alias), "");
  // 10 + 20 ms: the sum with the offset is formed on a shortened line too.
  EXPECT_FLOAT_EQ(oto.ConsonantEnd, 0.03f);
  EXPECT_FLOAT_EQ(oto.Overlap, 0);

  ASSERT_EQ(Load(dir / "oto.ini", "na"), 1);
  EXPECT_STREQ(String_GetChars(&oto.Alias), "n");

  // The whole name must match; being the beginning of "ka" is not enough.
  EXPECT_EQ(Load(dir / "oto.ini", "k"), 0);
  EXPECT_EQ(Load(dir / "oto.ini", "KA"), 0);  // names match case-sensitively
  EXPECT_EQ(Load(dir / "missing.ini", "a"), 0);
}

TEST_F(OtoTest, FixtureBank) {
  ZEPA_REQUIRE_FIXTURES();
  for (const char* unit : zepa_test::kVoicedUnits) {
    SCOPED_TRACE(unit);
    ASSERT_EQ(Load(zepa_test::Fixture("oto.ini"), unit), 1);
    EXPECT_STREQ(String_GetChars(&oto.Name), unit);
    // Both positions include the offset, so neither may lie before it; the small slack allows for
    // float rounding.
    EXPECT_GT(oto.PreutteranceAt, oto.Offset - 1e-6f);
    EXPECT_GE(oto.ConsonantEnd, oto.Offset);
  }
  ASSERT_EQ(Load(zepa_test::Fixture("oto.ini"), "breathe-in"), 1);
}

}  // namespace
