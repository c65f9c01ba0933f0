// The song renderer's pieces: project readers, alias lookup, the pitch line,
// note placement, mixing, the limiter and the song file.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "Alias.h"
#include "FlagManifest.h"
#include "SongPitch.h"
#include "PrefixMap.h"
#include "Sing.h"
#include "TempDir.h"
#include "Text.h"
#include "VoicebankTools.h"

namespace {

using sing::Project;

// Settings and notes are joined as they are, so each piece passed in must end its own line with
// CRLF; a missing one would run two entries together.
std::string Ust(const std::string& setting, const std::string& notes) {
  return "[#VERSION]\r\nUST Version1.2\r\n[#SETTING]\r\n" + setting + notes + "[#TRACKEND]\r\n";
}

// The extra lines come last in the note's section and must end with a line break as well. The
// brackets around "Length=" matter: they make a std::string first, since a char array and a
// literal cannot be added.
std::string UstNote(int n, int length, const std::string& lyric, int noteNum, const std::string& extra = "") {
  char head[32];
  std::snprintf(head, sizeof head, "[#%04d]\r\n", n);
  return head + ("Length=" + std::to_string(length) + "\r\nLyric=" + lyric + "\r\nNoteNum=" + std::to_string(noteNum) +
                 "\r\n" + extra);
}

// EXPECT because the function returns a value; a refused text marks the test as failed and shows
// the reader's own message.
Project ReadUstOk(const std::string& text) {
  Project p;
  std::string error;
  EXPECT_TRUE(sing::ReadUst(text, &p, &error)) << error;
  return p;
}

TEST(SingUst, EncodingsLineEndsAndRests) {
  // Shift-JIS with CRLF (as UTAU saves), UTF-8 with a byte-order mark and LF.
  const std::string sjis = Ust("Tempo=120\r\n", UstNote(0, 480, "R", 60) + UstNote(1, 480, "\x82\xa9", 62) +
                                                    UstNote(2, 240, "", 62) + UstNote(3, 480, "na", 64));
  std::string utf8 = "\xEF\xBB\xBF" + Ust("Tempo=120\n", UstNote(0, 480, "R", 60) + UstNote(1, 480, "か", 62) +
                                                             UstNote(2, 240, "", 62) + UstNote(3, 480, "na", 64));
  // Removing each CR turns the same song into one with bare LF line ends, so encoding and line
  // ends both differ between the two texts.
  std::string lf;
  for (char c : utf8)
    if (c != '\r') lf += c;
  for (const std::string& text : {sjis, lf}) {
    const Project p = ReadUstOk(text);
    ASSERT_EQ(p.notes.size(), 4u);
    EXPECT_TRUE(p.notes[0].rest);
    EXPECT_EQ(p.notes[1].lyric, "か");
    EXPECT_FALSE(p.notes[1].rest);
    EXPECT_TRUE(p.notes[2].rest);  // an empty lyric is a rest
    // Rests take up time like sung notes: 480 + 480 + 240 = 1200 ticks. At 120 BPM that is 2.5
    // beats of 500 ms, the 1250 ms below.
    EXPECT_EQ(p.notes[3].tick, 1200);
    EXPECT_EQ(p.notes[3].number, 3);
    EXPECT_DOUBLE_EQ(sing::TickToMs(p, 1200), 1250);
  }
}

TEST(SingUst, TempoChangesTimeTheNotesAfterThem) {
  const Project p = ReadUstOk(Ust("Tempo=120\r\n", UstNote(0, 480, "a", 60) + UstNote(1, 480, "a", 60, "Tempo=60\r\n") +
                                                       UstNote(2, 960, "a", 60, "Tempo=240\r\n") +
                                                       UstNote(3, 480, "a", 60)));
  // A tempo written on a note holds from that note's own start and stays until the next change.
  // 480 ticks at 120 take 500 ms, 480 at 60 take 1000, 960 at 240 take 500, and the last note,
  // with no tempo of its own, still runs at 240 for 250 ms.
  EXPECT_DOUBLE_EQ(sing::TickToMs(p, p.notes[1].tick), 500);
  EXPECT_DOUBLE_EQ(sing::TickToMs(p, p.notes[2].tick), 1500);
  EXPECT_DOUBLE_EQ(sing::TickToMs(p, p.notes[3].tick), 2000);
  EXPECT_DOUBLE_EQ(sing::TickToMs(p, p.notes[3].tick + 480), 2250);
}

TEST(SingUst, NoteValuesEnvelopeAndVibrato) {
  const Project p = ReadUstOk(Ust(
      "Tempo=100\r\nVoiceDir=%VOICE%bank\r\nFlags=g0\r\nMode2=True\r\n",
      UstNote(0, 480, "ka", 57,
              "Velocity=150\r\nIntensity=80\r\nModulation=20\r\nFlags=B30\r\nPreUtterance=\r\nVoiceOverlap=12.5\r\n"
              "StartPoint=7\r\nEnvelope=5,35,0,100,100,100,0,%,3,2,90\r\nVBR=65,180,30,20,20,0,10,0\r\n")));
  const sing::Note& n = p.notes[0];
  // The reader keeps %VOICE% as written, and keeps the project's flags apart from the note's own
  // instead of merging them.
  EXPECT_EQ(p.voiceDir, "%VOICE%bank");
  EXPECT_EQ(p.flags, "g0");
  EXPECT_EQ(n.flags, "B30");
  EXPECT_DOUBLE_EQ(n.velocity, 150);
  EXPECT_DOUBLE_EQ(n.intensity, 80);
  EXPECT_DOUBLE_EQ(n.modulation, 20);
  EXPECT_FALSE(n.hasPreutterance);  // empty: the alias' own
  EXPECT_TRUE(n.hasOverlap);
  EXPECT_DOUBLE_EQ(n.overlap, 12.5);
  EXPECT_DOUBLE_EQ(n.startPoint, 7);
  // The % field is a separator and is dropped: eleven fields give ten numbers, and what follows it
  // moves up to index 7.
  EXPECT_EQ(n.envelope, (std::vector<double>{5, 35, 0, 100, 100, 100, 0, 3, 2, 90}));
  // VBR is read by position: length, period, depth, fade-in, fade-out, phase, shift. The 10 in
  // seventh place is therefore the shift.
  EXPECT_TRUE(n.vibrato.on);
  EXPECT_DOUBLE_EQ(n.vibrato.length, 65);
  EXPECT_DOUBLE_EQ(n.vibrato.period, 180);
  EXPECT_DOUBLE_EQ(n.vibrato.depth, 30);
  EXPECT_DOUBLE_EQ(n.vibrato.fadeIn, 20);
  EXPECT_DOUBLE_EQ(n.vibrato.shift, 10);
}

TEST(SingUst, PitchCurvesOfBothModes) {
  struct Case {
    const char* name;
    std::string setting, extra;
    std::vector<sing::PitchPoint> points;
    bool snap;
  };
  using S = sing::Shape;
  // At 120 BPM a tick is 60000 / 57600 ms, so five ticks are about 5.21 ms.
  const double tick5 = 5 * 60000.0 / (120 * 480);  // Mode1 values are 5 ticks apart
  // In Mode2 the widths add up from the start point: -20, then 30, 10 and 15 more give 10, 20 and
  // 35 ms. Heights are tenths of a semitone, so 5 becomes 50 cents and -10 becomes -100; a missing
  // one is 0. Each shape letter belongs to the point where its segment starts, and a point without
  // a letter gets the S curve. Only a PBS without a height snaps to the note before. Mode1 values
  // are already cents.
  const Case cases[] = {
      {"mode2 glide from the note before", "Mode2=True\r\n", "PBS=-40\r\nPBW=80\r\nPBY=0\r\nPBM=\r\n",
       {{-40, 0, S::kSCurve}, {40, 0, S::kSCurve}}, true},
      {"mode2 start height, shapes, missing heights", "Mode2=True\r\n", "PBS=-20;5\r\nPBW=30,10,15\r\nPBY=-10,3\r\nPBM=s,r,j\r\n",
       {{-20, 50, S::kLinear}, {10, -100, S::kEaseOut}, {20, 30, S::kEaseIn}, {35, 0, S::kSCurve}}, false},
      {"mode1 bend", "", "PBStart=-10\r\nPitchBend=0,10,-20\r\n",
       {{-10, 0, S::kLinear}, {-10 + tick5, 10, S::kLinear}, {-10 + 2 * tick5, -20, S::kLinear}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Project p = ReadUstOk(Ust("Tempo=120\r\n" + c.setting, UstNote(0, 480, "a", 60) + UstNote(1, 480, "a", 62, c.extra)));
    const sing::Note& n = p.notes[1];
    // The sizes must agree before the loop indexes both lists; the case names in the trace tell
    // which curve failed.
    ASSERT_EQ(n.pitch.size(), c.points.size());
    for (size_t i = 0; i < c.points.size(); i++) {
      EXPECT_NEAR(n.pitch[i].ms, c.points[i].ms, 1e-9) << i;
      EXPECT_NEAR(n.pitch[i].cents, c.points[i].cents, 1e-9) << i;
      EXPECT_EQ(n.pitch[i].shape, c.points[i].shape) << i;
    }
    EXPECT_EQ(n.snapFirst, c.snap);
  }
}

TEST(SingUst, RefusesWhatIsNotASong) {
  // Each text breaks one rule, and the second string is the part of the message that must name it.
  // The binary text has its length given because it begins with a zero byte, and it is refused
  // although it holds a [# header. Rests and empty lyrics alone do not make a song.
  const struct {
    std::string text;
    const char* why;
  } cases[] = {
      {"{\"json\": true}", "no [#"},
      {std::string("\x00\x01\x02[#0000]\n", 11), "neither"},
      {Ust("Tempo=120\r\n", UstNote(0, 480, "R", 60) + UstNote(1, 480, "", 60)), "no notes"},
      {Ust("Tempo=0\r\n", UstNote(0, 480, "a", 60)), "tempo"},
      {Ust("Tempo=120\r\n", UstNote(0, 480, "a", 60, "Tempo=abc\r\n")), "tempo"},
      {Ust("Charset=UTF-8\r\n", UstNote(0, 480, "\x82\xa9", 60)), "neither"},  // says UTF-8, holds Shift-JIS
  };
  for (const auto& c : cases) {
    Project p;
    std::string error;
    EXPECT_FALSE(sing::ReadUst(c.text, &p, &error)) << c.why;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
}

// The later part stands first in the text, so the reader has to order notes by time and not by
// appearance. Between tick 960 and 1920 nothing sounds, and the part on track 1 overlaps the
// others so that singing it by mistake would show.
const char kUstx[] = R"(name: test
resolution: 480
bpm: 120
tempos:
- position: 0
  bpm: 120
- position: 960
  bpm: 60
voice_parts:
- name: second
  track_no: 0
  position: 1920
  notes:
  - position: 0
    duration: 480
    tone: 64
    lyric: ta
- name: first
  track_no: 0
  position: 0
  notes:
  - position: 0
    duration: 480
    tone: 60
    lyric: か
    pitch:
      data:
      - {x: -25, y: 0, shape: io}
      - {x: 25, y: 0, shape: l}
      snap_first: true
    vibrato: {length: 50, period: 200, depth: 40, in: 10, out: 20, shift: 25, drift: 5}
    note_expressions:
    - {abbr: vel, value: 150}
    - {abbr: vol, value: 80}
    - {abbr: mod, value: 10}
    - {abbr: bre, value: 30}
    - {abbr: gen, value: -5}
    - {abbr: unknown, value: 3}
  - position: 480
    duration: 480
    tone: 62
    lyric: na
- name: other track
  track_no: 1
  position: 0
  notes:
  - {position: 0, duration: 4000, tone: 70, lyric: la}
)";

TEST(SingUstx, PartsTemposPitchVibratoExpressions) {
  Project p;
  std::string error;
  ASSERT_TRUE(sing::ReadUstx(kUstx, &p, &error)) << error;
  ASSERT_EQ(p.notes.size(), 4u);  // か, na, the gap as a rest, ta; the second track is not sung
  EXPECT_EQ(p.notes[0].lyric, "か");
  EXPECT_EQ(p.notes[1].lyric, "na");
  EXPECT_TRUE(p.notes[2].rest);
  EXPECT_EQ(p.notes[2].tick, 960);
  EXPECT_EQ(p.notes[3].tick, 1920);
  // The tempo change at tick 960 splits the time: two beats of 500 ms at 120 BPM, then two beats
  // of 1000 ms at 60 BPM.
  EXPECT_DOUBLE_EQ(sing::TickToMs(p, 1920), 500 + 500 + 2000);
  const sing::Note& n = p.notes[0];
  EXPECT_DOUBLE_EQ(n.velocity, 150);
  EXPECT_DOUBLE_EQ(n.intensity, 80);
  EXPECT_DOUBLE_EQ(n.modulation, 10);
  // Only expressions known as resampler flags become letters: bre 30 gives B30 and gen -5 gives
  // g-5. Velocity, volume and modulation go to fields of their own, and the unknown one is dropped
  // without an error.
  EXPECT_EQ(n.flags, "B30g-5");
  ASSERT_EQ(n.pitch.size(), 2u);
  EXPECT_DOUBLE_EQ(n.pitch[1].ms, 25);
  EXPECT_EQ(n.pitch[1].shape, sing::Shape::kLinear);
  EXPECT_TRUE(n.snapFirst);
  EXPECT_TRUE(n.vibrato.on);
  EXPECT_DOUBLE_EQ(n.vibrato.period, 200);
  // The names cross over between the two formats: shift in the USTX is the phase of the wave, and
  // drift is the offset held in the note's shift.
  EXPECT_DOUBLE_EQ(n.vibrato.phase, 25);
  EXPECT_DOUBLE_EQ(n.vibrato.shift, 5);
}

TEST(SingUstx, RefusesWhatIsNotASong) {
  const struct {
    std::string text;
    const char* why;
  } cases[] = {
      {"name: x\nbpm: 120\n", "voice_parts"},
      {"voice_parts: [ {notes: [ {position: 0, duration: 480, tone: 60, lyric: a} ", "not a UST or USTX"},
      {"voice_parts:\n- notes: []\n", "no notes"},
      {"bpm: -4\nvoice_parts:\n- notes:\n  - {duration: 480, lyric: a}\n", "tempo"},
      {"just text", "not a UST or USTX"},
  };
  for (const auto& c : cases) {
    Project p;
    std::string error;
    EXPECT_FALSE(sing::ReadUstx(c.text, &p, &error)) << c.why;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
}

TEST(SingUstx, FlagExpressionsComeFromTheResamplerManifest) {
  // These are the letters the note flags above are built from. at() throws when a key is absent,
  // which fails the test.
  const auto& flags = sing::FlagExpressions();
  EXPECT_EQ(flags.at("bre"), 'B');
  EXPECT_EQ(flags.at("gen"), 'g');
  EXPECT_EQ(flags.at("phs"), 'p');
}

TEST(SingText, RomajiAndVowels) {
  // Katakana reads as hiragana, a small っ doubles the next consonant but gives t before chi, and
  // the long mark repeats the last vowel. Text that is not kana throughout, such as か1, gives an
  // empty string, as does empty text.
  const std::pair<const char*, const char*> romaji[] = {
      {"か", "ka"},    {"し", "shi"},  {"ち", "chi"}, {"つ", "tsu"},  {"ふ", "fu"},   {"じ", "ji"},
      {"ん", "n"},     {"を", "wo"},   {"きゃ", "kya"}, {"しょ", "sho"}, {"ちゃ", "cha"}, {"じゅ", "ju"},
      {"ぴゃ", "pya"}, {"てぃ", "ti"}, {"とぅ", "tu"}, {"ふぁ", "fa"}, {"うぃ", "wi"}, {"っか", "kka"},
      {"っち", "tchi"}, {"カ", "ka"},   {"ガー", "gaa"}, {"ka", ""},    {"か1", ""},   {"", ""},
  };
  for (auto [kana, spelled] : romaji) EXPECT_EQ(sing::Romaji(kana), spelled) << kana;
  // Takes kana, romaji or a whole alias, where the part after the space decides. ん counts as a
  // vowel of its own, n, because VCV banks have aliases that start from it; a lyric that ends in
  // no vowel gives an empty string.
  const std::pair<const char*, const char*> vowels[] = {
      {"か", "a"}, {"ki", "i"}, {"a く", "u"}, {"ん", "n"}, {"ちぇ", "e"}, {"breath", ""},
  };
  for (auto [lyric, vowel] : vowels) EXPECT_EQ(sing::EndVowel(lyric), vowel) << lyric;
}

// The lookup needs only names, so the timing values are all zero. Index() comes after the last
// alias has been added.
sing::Voicebank Bank(const std::vector<std::string>& aliases) {
  sing::Voicebank b;
  for (const std::string& a : aliases) b.aliases.push_back(zepa::OtoAlias{a + ".wav", a, 0, 0, 0, 0, 0, 1});
  b.Index();
  return b;
}

TEST(SingAlias, LookupTable) {
  sing::Voicebank vcv = Bank({"- か", "a か", "a な", "i か", "n か", "か", "ka", "na", "ka↑", "a か↑"});
  zepa::PrefixMap map;
  // The third line names no note and is skipped; the text is still accepted as a map. Only notes
  // 72 and 73 get the suffix.
  ASSERT_TRUE(zepa::ParsePrefixMap("C5\t\t\xE2\x86\x91\nC#5\t\t\xE2\x86\x91\nnot a note\t\tx\n", &map));
  vcv.prefixMap = map;
  // The alias starting with "- " is tried after a rest and the one with the previous vowel
  // otherwise, then the lyric as written, then its romaji. A missing "e か" falls back to か and not
  // to "- か". Where the map has a suffix for the note, the suffixed alias comes before the plain
  // one.
  const struct {
    const char* lyric;
    int note;
    const char* previous;
    const char* alias;  // null: none
  } cases[] = {
      {"か", 60, "", "- か"},          // after a rest
      {"か", 60, "な", "a か"},        // VCV from the previous vowel
      {"か", 60, "ki", "i か"},        // a romaji previous lyric has a vowel too
      {"か", 60, "ん", "n か"},
      {"か", 60, "e", "か"},           // no "e か": the lyric as written
      {"か", 72, "な", "a か↑"},      // prefix.map suffix at C5
      {"ka", 73, "", "ka↑"},
      {"な", 60, "", "na"},            // no "- な", no "な": its romaji
      {"a か", 60, "", "a か"},        // written as an alias
      {"ぴゃ", 60, "", nullptr},
      {"x y", 60, "", nullptr},
  };
  for (const auto& c : cases) {
    const zepa::OtoAlias* a = sing::FindAlias(vcv, c.lyric, c.note, c.previous);
    if (!c.alias) {
      EXPECT_EQ(a, nullptr) << c.lyric;
    } else {
      // Must be an ASSERT, since the pointer is followed on the next line.
      ASSERT_NE(a, nullptr) << c.lyric;
      EXPECT_EQ(a->alias, c.alias) << c.lyric << " at " << c.note << " after '" << c.previous << "'";
    }
  }
}

TEST(SingPrefixMap, ReadsNotesAndSkipsTheRest) {
  zepa::PrefixMap map;
  // Shift-JIS "↑" is 81 AA; CRLF line ends; a prefix too.
  ASSERT_TRUE(zepa::ParsePrefixMap("B7\t\t\x81\xaa\r\nA#3\tlow_\t\r\nC4\t\t\r\nH4\t\tz\r\nG4", &map));
  // Of the five lines only B7 and A#3 stay: C4 has neither a prefix nor a suffix, H4 is not a note
  // name, and G4 has no fields at all.
  ASSERT_EQ(map.size(), 2u);
  // C4 is 60, so B7 is 8 * 12 + 11 = 107 and A#3 is 4 * 12 + 10 = 58.
  EXPECT_EQ(map.at(107).suffix, "↑");
  EXPECT_EQ(map.at(58).prefix, "low_");
  EXPECT_FALSE(zepa::ParsePrefixMap(std::string("\x00\x01\xff\xfe", 4), &map));

  zepa_test::TempDir dir;
  std::string error;
  // A folder without a map is no error. The variable was used above, so it must come back empty
  // and not keep earlier entries.
  EXPECT_TRUE(zepa::ReadPrefixMap(dir.path(), &map, &error));  // none: empty
  EXPECT_TRUE(map.empty());
}

// At 125 BPM one tick lasts exactly 1 ms, so ticks can be read as times: sung notes start at 0,
// 480 and 1440 ms, a rest fills 960 to 1440, and the song ends at 1920. The extra lines go to the
// three sung notes only.
Project TwoNotes(const std::string& extra) {
  return ReadUstOk(Ust("Tempo=125\r\nMode2=True\r\n", UstNote(0, 480, "a", 60, extra) + UstNote(1, 480, "a", 62, extra) +
                                                          UstNote(2, 480, "R", 62) + UstNote(3, 480, "a", 64, extra)));
}

TEST(SingPitch, GlidesAcrossNoteBoundariesAndNotAfterRests) {
  // 125 BPM: a note of 480 ticks lasts 480 ms.
  const Project p = TwoNotes("PBS=-40\r\nPBW=80\r\nPBY=0\r\n");
  // Cents() is absolute, 100 for each note number, so note 60 is 6000.
  const sing::SongPitch pitch(p);
  EXPECT_DOUBLE_EQ(pitch.Cents(200), 6000);
  EXPECT_NEAR(pitch.Cents(480 - 40), 6000, 1e-9);  // the glide starts at the note before's pitch
  EXPECT_NEAR(pitch.Cents(480), 6100, 1e-9);       // S curve: half way at the note's start
  EXPECT_NEAR(pitch.Cents(480 + 40), 6200, 1e-9);
  // The glide climbs 200 cents in 80 ms, 1.25 cents on average for a step of 0.5 ms. The bound
  // leaves room for the steeper middle of the curve but not for a jump at the note boundary.
  for (double t = 400; t < 560; t += 0.5) EXPECT_LT(std::fabs(pitch.Cents(t + 0.5) - pitch.Cents(t)), 5) << t;
  // After the rest the glide starts from the note's own pitch, also in the rest.
  EXPECT_NEAR(pitch.Cents(1440 - 40), 6400, 1e-9);
  EXPECT_NEAR(pitch.Cents(1200), 6400, 1e-9);
}

TEST(SingPitch, VibratoPeriodDepthAndFades) {
  // 65 % of a 960 ms note, 180 ms period, 30 cents, 20 % fades.
  const Project p = ReadUstOk(Ust("Tempo=60\r\n", UstNote(0, 480, "a", 60, "VBR=65,180,30,20,20,0,0,0\r\n")));
  const sing::SongPitch pitch(p);
  // 480 ticks at 60 BPM last 1000 ms, so the vibrato runs for 650 ms from 350 ms to the note's
  // end.
  const double length = 1000 * 0.65, start = 1000 - length;
  EXPECT_DOUBLE_EQ(pitch.Cents(start - 1), 6000);
  // The phase counts from the vibrato's start; the fade-in ends at 130 ms.
  EXPECT_NEAR(pitch.Cents(start + 225), 6030, 1e-6);
  // 315 ms is 1.75 periods, a trough, as the 225 ms above is 1.25 periods, a crest. Both lie
  // between the end of the fade-in at 130 ms and the start of the fade-out at 520 ms, so they show
  // the full 30 cents.
  EXPECT_NEAR(pitch.Cents(start + 315), 5970, 1e-6);
  EXPECT_NEAR(pitch.Cents(start + 45), 6000 + 30 * 45 / 130.0, 1e-6);  // crest half faded in
  EXPECT_LT(std::fabs(pitch.Cents(999.9) - 6000), 0.1);  // faded out
}

// A bank of one alias whose timing is easy to follow.
sing::Voicebank OneAlias(double pre, double overlap) {
  // Only preutterance and overlap vary between the tests; the other timing values are fixed.
  sing::Voicebank b;
  b.aliases.push_back(zepa::OtoAlias{"a.wav", "a", 100, 50, -400, pre, overlap, 1});
  b.Index();
  return b;
}

TEST(SingPlan, PreutteranceOnTheNoteOverlapWithTheNoteBefore) {
  const sing::Voicebank bank = OneAlias(60, 30);
  struct Case {
    const char* name;
    std::string extra;
    double pre, overlap;
  } cases[] = {
      {"as recorded", "", 60, 30},
      {"velocity 200 halves the consonant timing", "Velocity=200\r\n", 30, 15},
      {"the note's own values", "PreUtterance=80\r\nVoiceOverlap=-10\r\n", 80, -10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Project p = TwoNotes(c.extra);
    const sing::Plan plan = sing::MakePlan(p, bank);
    ASSERT_EQ(plan.notes.size(), 3u);
    // The plan holds sung notes only, so the rest leaves no entry and the third placed note is the
    // fourth note of the project.
    const sing::PlacedNote &a = plan.notes[0], &b = plan.notes[1], &d = plan.notes[2];
    EXPECT_DOUBLE_EQ(b.preMs, c.pre);
    EXPECT_DOUBLE_EQ(b.overlapMs, c.overlap);
    // The sound starts ahead of the note by the preutterance, so that the vowel falls on the
    // note's start at 480 ms: with 60 ms it begins at 420.
    EXPECT_DOUBLE_EQ(b.soundMs, 480 - c.pre);
    // The first note sounds until the second's overlap has passed, the
    // second to its end before the rest.
    EXPECT_DOUBLE_EQ(a.soundMs + a.lengthMs, b.soundMs + c.overlap);
    EXPECT_DOUBLE_EQ(b.soundMs + b.lengthMs, 960);
    EXPECT_DOUBLE_EQ(a.fadeOutMs, std::max(0.0, c.overlap));
    EXPECT_DOUBLE_EQ(b.fadeInMs, std::max(0.0, c.overlap));
    EXPECT_DOUBLE_EQ(d.fadeInMs, 0);  // after a rest nothing to cross
    // The first note begins at 0, so its sound would start at minus its preutterance. The lead
    // moves the whole song later by that much.
    EXPECT_DOUBLE_EQ(plan.leadMs, a.preMs);  // the first sound starts before 0
  }
}

TEST(SingPlan, ShortNoteBeforeAndMissingAliases) {
  const Project p = ReadUstOk(Ust("Tempo=125\r\n", UstNote(0, 100, "a", 60) + UstNote(1, 480, "a", 60) +
                                                       UstNote(2, 480, "ぴゃ", 60) + UstNote(3, 480, "ぴゃ", 60) +
                                                       UstNote(4, 480, "a", 60)));
  const sing::Plan plan = sing::MakePlan(p, OneAlias(300, 100));
  ASSERT_EQ(plan.notes.size(), 3u);
  // 100 ticks = 100 ms before: pre - overlap shrinks to 50 ms, in proportion.
  EXPECT_DOUBLE_EQ(plan.notes[1].preMs, 75);
  EXPECT_DOUBLE_EQ(plan.notes[1].overlapMs, 25);
  // Counts notes, while the warnings count different lyrics: two notes with the same unknown lyric
  // give one line, with the number of the first.
  EXPECT_EQ(plan.missing, 2);
  ASSERT_EQ(plan.warnings.size(), 1u);
  EXPECT_EQ(plan.warnings[0], "[Warning] No alias for 'ぴゃ' (note 2): rest.");
  // The note after them starts as after a rest.
  EXPECT_DOUBLE_EQ(plan.notes[2].fadeInMs, 0);
  // A note followed by an unknown lyric ends at its own end, as before a written rest, with no
  // stretch for an overlap.
  EXPECT_DOUBLE_EQ(plan.notes[1].soundMs + plan.notes[1].lengthMs, plan.notes[1].endMs);
}

TEST(SingMix, NotesLandWithTheirPreutteranceOnTheNoteStart) {
  const sing::Voicebank bank = OneAlias(60, 30);
  // The envelope is flat at 100 %, so the intensity alone sets the level and a click of 1 must
  // come out as 0.5.
  const Project p = TwoNotes("Envelope=0,0,0,100,100,100,100\r\nIntensity=50\r\n");
  const sing::Plan plan = sing::MakePlan(p, bank);
  const int rate = 8000;
  // Each rendered note is a click at its preutterance point.
  std::vector<std::vector<float>> notes;
  for (const sing::PlacedNote& n : plan.notes) {
    std::vector<float> w(static_cast<size_t>(std::floor(n.lengthMs * rate / 1000)), 0.0f);
    // With 60 ms at 8000 Hz the click is at sample 480 of each note, past the 30 ms fade-in, so
    // the crossfade cannot lower it.
    w[static_cast<size_t>(std::lround(n.preMs * rate / 1000))] = 1.0f;
    notes.push_back(w);
  }
  const std::vector<float> song = sing::Mix(p, plan, notes, rate);
  const double lead = plan.leadMs;
  const double starts[] = {0, 480, 1440};
  for (int k = 0; k < 3; k++) {
    // The lead is added because the song's first sample is the first sound, not the first note.
    // The second note's click is expected at (480 + 60) * 8 = 4320.
    const size_t at = static_cast<size_t>(std::lround((starts[k] + lead) * rate / 1000));
    EXPECT_NEAR(song[at], 0.5, 1e-6) << k;
    double elsewhere = 0;
    // Looks 5 ms to either side, so a click that was shifted by a sample or spread over several is
    // noticed.
    for (size_t i = at - 40; i < at + 40; i++)
      if (i != at) elsewhere = std::max(elsewhere, static_cast<double>(std::fabs(song[i])));
    EXPECT_EQ(elsewhere, 0) << k;
  }
  const size_t end = static_cast<size_t>(std::ceil((1920 + lead) * rate / 1000));
  // The song reaches the project's end plus the lead, (1920 + 60) * 8 = 15840 samples; up to two
  // more are allowed for rounding.
  EXPECT_GE(song.size(), end);
  EXPECT_LE(song.size(), end + 2);
}

TEST(SingMix, OverlapCrossfadesToAConstantLevel) {
  const sing::Voicebank bank = OneAlias(60, 30);
  const Project p = TwoNotes("Envelope=0,0,0,100,100,100,100\r\n");
  sing::Plan plan = sing::MakePlan(p, bank);
  // Drops the note after the rest, so only the pair that crosses is mixed.
  plan.notes.resize(2);
  const int rate = 8000;
  std::vector<std::vector<float>> notes;
  for (const sing::PlacedNote& n : plan.notes)
    notes.push_back(std::vector<float>(static_cast<size_t>(std::floor(n.lengthMs * rate / 1000)), 0.5f));
  const std::vector<float> song = sing::Mix(p, plan, notes, rate);
  // From the first note's middle to the second's: the sum never dips or bumps.
  const size_t from = static_cast<size_t>((300 + plan.leadMs) * rate / 1000);
  const size_t to = static_cast<size_t>((700 + plan.leadMs) * rate / 1000);
  // The fade is 240 samples long, so one sample changes a note's level by 0.5 / 240. The two fades
  // may be apart by one sample through rounding, and the sum may be off by that much and no more.
  const double step = 0.5 / (30.0 * rate / 1000);  // one sample of the 30 ms fade
  for (size_t i = from; i < to; i++) EXPECT_NEAR(song[i], 0.5, step + 1e-6) << i;
}

TEST(SingMix, EnvelopePoints) {
  const std::vector<double> fixture{5, 35, 0, 100, 100, 100, 0};
  // The first point is at 5 ms with 100 %, and the level before it is that of the point, so the
  // note starts at full level instead of rising from 0.
  EXPECT_DOUBLE_EQ(sing::Envelope(fixture, 500).At(0), 1);
  EXPECT_DOUBLE_EQ(sing::Envelope(fixture, 500).At(250), 1);
  EXPECT_DOUBLE_EQ(sing::Envelope(fixture, 500).At(500), 0);
  const std::vector<double> none;  // default: 0 -> 100 % over 5 ms, back to 0 over the last 35 ms
  EXPECT_DOUBLE_EQ(sing::Envelope(none, 500).At(0), 0);
  EXPECT_DOUBLE_EQ(sing::Envelope(none, 500).At(2.5), 0.5);
  EXPECT_DOUBLE_EQ(sing::Envelope(none, 500).At(500 - 17.5), 0.5);
  const std::vector<double> five{10, 10, 20, 50, 100, 80, 40, 10, 5, 200};  // p4 and the fifth point
  // Times at the front add up: the points are at 10, 20 and 25 ms, the last being the fifth point
  // with 200 %. At the back they count from the end: 500 - 10 = 490 ms with 40 %, and 20 ms before
  // that, 470, with 80 %.
  EXPECT_DOUBLE_EQ(sing::Envelope(five, 500).At(10), 0.5);
  EXPECT_DOUBLE_EQ(sing::Envelope(five, 500).At(25), 2);
  EXPECT_DOUBLE_EQ(sing::Envelope(five, 500).At(470), 0.8);
  EXPECT_DOUBLE_EQ(sing::Envelope(five, 500).At(490), 0.4);
}

TEST(SingLimit, PeaksStayBelowFullScaleQuietPartsUntouched) {
  const int rate = 44100;
  // One second of sine, quiet at 0.3 in the first half and far over full scale at 2.5 in the
  // second.
  std::vector<float> x(rate);
  for (int i = 0; i < rate; i++)
    x[i] = static_cast<float>((i < rate / 2 ? 0.3 : 2.5) * std::sin(2 * std::numbers::pi * 220 * i / rate));
  const std::vector<float> before = x;
  sing::Limit(&x, rate);
  float peak = 0;
  for (float v : x) peak = std::max(peak, std::fabs(v));
  EXPECT_LE(peak, sing::kLimitThreshold * 1.000001f);
  // Together with the bound above: the loud half is brought down to the threshold but not much
  // further.
  EXPECT_GT(peak, 0.9f);
  // The quiet half must be unchanged to the bit, except for its last 10 ms, where the gain may
  // already come down ahead of the loud part.
  for (int i = 0; i < rate / 2 - rate / 100; i++) ASSERT_EQ(x[i], before[i]) << i;
  // The gain moves smoothly: no step between neighbouring samples' gains.
  double worst = 0;
  // The gain is recovered as output over input, so samples near a zero crossing are left out:
  // dividing by a tiny value would blow up rounding errors.
  for (int i = rate / 2 + 10; i < rate - 10; i++)
    if (std::fabs(before[i]) > 0.5 && std::fabs(before[i + 1]) > 0.5)
      worst = std::max(worst, static_cast<double>(std::fabs(x[i] / before[i] - x[i + 1] / before[i + 1])));
  EXPECT_LT(worst, 0.01);
}

TEST(SingWrite, SixteenBitAndFloatFiles) {
  zepa_test::TempDir dir;
  const std::vector<float> song{0.0f, 0.5f, -0.5f, 0.25f};
  ASSERT_TRUE(sing::WriteSong(song, 22050, false, dir / "a.wav"));
  const zepa_test::PcmWave w = zepa_test::ReadPcm(dir / "a.wav");
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.sampleRate, 22050);
  EXPECT_EQ(w.channels, 1);
  // The scale is 32768, so 0.5 becomes 16384 and -0.5 becomes -16384.
  EXPECT_EQ(w.samples, (std::vector<int>{0, 16384, -16384, 8192}));
  ASSERT_TRUE(sing::WriteSong(song, 22050, true, dir / "f.wav"));
  const std::string bytes = zepa_test::ReadFileBytes(dir / "f.wav");
  EXPECT_EQ(bytes[20], 3);  // IEEE float
  const size_t data = bytes.find("data");
  ASSERT_NE(data, std::string::npos);
  // After the chunk's name and size, 8 bytes, come four samples of 4 bytes and nothing else, so
  // the data chunk has to be the last one.
  ASSERT_EQ(bytes.size(), data + 8 + 16);
  EXPECT_NE(bytes.find("fact"), std::string::npos);
  float v;
  // Skips the chunk header and the first sample to read the second, 0.5. It is copied out because
  // the bytes in the string need not be aligned for a float.
  std::memcpy(&v, bytes.data() + data + 8 + 4, 4);
  EXPECT_EQ(v, 0.5f);
  uint32_t riff;
  std::memcpy(&riff, bytes.data() + 4, 4);
  // The RIFF size leaves out the 8 bytes of its own name and size field.
  EXPECT_EQ(riff, bytes.size() - 8);
  // A missing folder is reported by the return value; it is not created.
  EXPECT_FALSE(sing::WriteSong(song, 22050, false, dir / "no/such/folder/x.wav"));
  EXPECT_EQ(std::filesystem::directory_iterator(dir.path()) != std::filesystem::directory_iterator(), true);
}

}  // namespace
