/*
 * Checks the reading of oto.ini voicebank files from the bottom up: bytes to UTF-8 text, the path
 * check on wave names, lines to OtoAlias records, and last a whole folder with its subfolders. The
 * parser and the folder reader fill vectors owned by the caller, so tests that index records first
 * assert success and the record count. The fixture banks may be absent, and their test then skips.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "OtoIni.h"
#include "TempDir.h"

namespace {

using zepa::OtoAlias;
using zepa_test::TempDir;
using zepa_test::WriteFileBytes;

std::string Shared(const std::string& rel) { return std::string(ZEPA_SHARED_DIR) + "/" + rel; }

// "か" in UTF-8 and in Shift-JIS; "ソ" in Shift-JIS ends in 0x5C, the byte of '\'.
const std::string kKaUtf8 = "\xE3\x81\x8B", kKaSjis = "\x82\xA9";
const std::string kSoUtf8 = "\xE3\x82\xBD", kSoSjis = "\x83\x5C";

// The cases fix an order: a byte-order mark commits the text to UTF-8, otherwise UTF-8 is tried
// before Shift-JIS. In the overlong case a half-width katakana byte b stands for U+FF61 + (b -
// 0xA1), so 0xC0 0xAF gives U+FF80 and U+FF6F.
TEST(OtoIni, DecodeText) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    std::string text;
  } const cases[] = {
      {"ASCII", "a.wav=a\n", true, "a.wav=a\n"},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + kKaUtf8, true, kKaUtf8},
      {"UTF-8 without BOM", kKaUtf8 + "\r\n", true, kKaUtf8 + "\r\n"},
      {"Shift-JIS", kKaSjis + "," + kSoSjis, true, kKaUtf8 + "," + kSoUtf8},
      {"empty", "", true, ""},
      {"BOM then Shift-JIS", "\xEF\xBB\xBF" + kKaSjis, false, ""},
      {"NUL byte", std::string("a\0b", 3), false, ""},
      {"escape byte", "a\x1b[2Jb", false, ""},
      {"DEL byte", "a\x7f", false, ""},
      {"truncated Shift-JIS pair", "a" + std::string("\x82"), false, ""},
      {"WAVE header", std::string("RIFF\x24\0\0\0WAVEfmt ", 16), false, ""},
      // Not UTF-8 (an overlong '/'), so read as two half-width katakana.
      {"overlong UTF-8 slash", "\xC0\xAF", true, "\xEF\xBE\x80\xEF\xBD\xAF"},
      {"neither UTF-8 nor Shift-JIS", "\x80\xFD", false, ""},
  };
  for (const Case& c : cases) {
    // Starting from a non-empty value shows that DecodeText replaces the output: a refusal and an
    // empty input both have to leave it empty.
    std::string out = "stale";
    EXPECT_EQ(zepa::DecodeText(c.bytes, &out), c.ok) << c.name;
    EXPECT_EQ(out, c.text) << c.name;
  }
}

TEST(OtoIni, IsInsideFolder) {
  for (const char* inside : {"a.wav", "sub/a.wav", "sub\\a.wav", "..a.wav", "a..wav", "./a.wav", "x/..y/z"})
    EXPECT_TRUE(zepa::IsInsideFolder(inside)) << inside;
  // A part that is exactly '..' is enough for a refusal, with either separator: 'sub\..\a.wav'
  // goes down once and up once, which would end in the folder again, yet it is refused. Names such
  // as '..a.wav' above only begin with two dots and pass.
  for (const char* outside : {"", "/etc/passwd", "\\a.wav", "..", "../a.wav", "sub/../../a.wav", "sub\\..\\a.wav",
                              "C:a.wav", "c:\\a.wav", "a\nb.wav", "a\tb.wav", "a\x7f.wav"})
    EXPECT_FALSE(zepa::IsInsideFolder(outside)) << outside;
}

TEST(OtoIni, ParsesLines) {
  std::vector<OtoAlias> out;
  std::vector<std::string> warnings;
  std::string error;
  const std::string text =
      "ka.wav=ka,10,20.5,-30,40,5\r\n"
      "\r\n"
      "; a comment without an equals sign\n"
      "sa.wav=,1\n"           // missing alias and fields
      "ta.wav=ta,abc,2\n"     // a field that is no number
      "sub\\na.wav=na\r"      // a backslash separator, a lone CR
      "../x.wav=x,1,2,3,4,5\n"  // leaves the folder
      "ha.wav";                 // no '=', last line without line end
  ASSERT_TRUE(zepa::ParseOtoIni(text, "voice/", &out, &warnings, &error)) << error;
  // Eight lines give four records. The blank line, the comment and 'ha.wav' have no '=' and drop
  // out silently; '../x.wav' drops out with a warning, and the call still succeeds.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].wave, "voice/ka.wav");
  EXPECT_EQ(out[0].alias, "ka");
  EXPECT_EQ(out[0].line, 1);
  EXPECT_DOUBLE_EQ(out[0].offset, 10);
  EXPECT_DOUBLE_EQ(out[0].consonant, 20.5);
  EXPECT_DOUBLE_EQ(out[0].cutoff, -30);
  EXPECT_DOUBLE_EQ(out[0].preutterance, 40);
  EXPECT_DOUBLE_EQ(out[0].overlap, 5);
  EXPECT_EQ(out[1].wave, "voice/sa.wav");
  // An empty alias falls back to the wave name without its extension, and absent trailing fields
  // read as 0.
  EXPECT_EQ(out[1].alias, "sa");
  EXPECT_EQ(out[1].line, 4);
  EXPECT_DOUBLE_EQ(out[1].offset, 1);
  EXPECT_DOUBLE_EQ(out[1].overlap, 0);
  EXPECT_EQ(out[2].wave, "voice/ta.wav");
  EXPECT_DOUBLE_EQ(out[2].offset, 0);
  // The bad field before it becomes 0 but keeps its place, so 2 is still the consonant.
  EXPECT_DOUBLE_EQ(out[2].consonant, 2);
  EXPECT_EQ(out[3].wave, "voice/sub/na.wav");
  EXPECT_EQ(out[3].line, 6);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "[Warning] Line 5 of voice/oto.ini: invalid number 'abc', read as 0.");
  EXPECT_EQ(warnings[1], "[Warning] Skipped line 7 of voice/oto.ini: wave name '../x.wav' leaves the folder.");
}

// The first JSON sample holds an '=' inside 'a=b', so the JSON check has to win over the search
// for alias lines, or that row could pass as an entry.
TEST(OtoIni, RefusesWhatIsNoOtoIni) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* error_part;
  } const cases[] = {
      {"JSON document", "{\n\t\"Entries\":\t{\n\t\t\"a=b\":\t{}\n\t}\n}\n", "JSON"},
      {"JSON after BOM and blanks", "\xEF\xBB\xBF \n[1]", "JSON"},
      {"word table", "ka sa\nta\n", "no line"},
      {"empty file", "", "no line"},
      {"binary", std::string("a.wav=a\0\x01\x02", 10), "not a text"},
  };
  for (const Case& c : cases) {
    std::vector<OtoAlias> out;
    std::vector<std::string> warnings;
    std::string error;
    EXPECT_FALSE(zepa::ParseOtoIni(c.bytes, "", &out, &warnings, &error)) << c.name;
    EXPECT_NE(error.find(c.error_part), std::string::npos) << c.name << ": " << error;
    EXPECT_TRUE(out.empty()) << c.name;
  }
}

TEST(OtoIni, ShiftJisNamesComeOutAsUtf8) {
  std::vector<OtoAlias> out;
  std::vector<std::string> warnings;
  std::string error;
  // Decoding has to precede the change of backslashes to slashes: done on the raw bytes, the
  // second byte of "ソ" would become '/' and split the name.
  ASSERT_TRUE(zepa::ParseOtoIni("_" + kSoSjis + ".wav=a " + kKaSjis + ",1,2,3,4,5\r\n", "", &out, &warnings, &error));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].wave, "_" + kSoUtf8 + ".wav");  // 0x5C inside the pair is no separator
  EXPECT_EQ(out[0].alias, "a " + kKaUtf8);
  EXPECT_TRUE(warnings.empty());
}

TEST(OtoIni, FixtureBanks) {
  const std::string cv = Shared("fixtures/voicebank-cv"), vcv = Shared("fixtures/voicebank-vcv");
  if (!std::filesystem::exists(cv + "/oto.ini") || !std::filesystem::exists(vcv + "/oto.ini"))
    GTEST_SKIP() << "voicebank fixtures not found under " << ZEPA_SHARED_DIR << "; skipped";

  std::vector<OtoAlias> out;
  std::vector<std::string> warnings;
  std::string error;
  ASSERT_TRUE(zepa::ReadVoicebankOto(cv, &out, &warnings, &error)) << error;
  EXPECT_TRUE(warnings.empty());
  ASSERT_EQ(out.size(), 12u);
  EXPECT_EQ(out[0].wave, "a.wav");  // the byte-order mark is not part of the name
  EXPECT_EQ(out[0].alias, "a");
  EXPECT_DOUBLE_EQ(out[0].offset, 0);  // an empty field
  EXPECT_DOUBLE_EQ(out[0].consonant, 50);
  EXPECT_EQ(out[1].wave, "breathe-in.wav");
  for (const OtoAlias& a : out) EXPECT_TRUE(std::filesystem::exists(cv + "/" + a.wave)) << a.wave;

  out.clear();
  ASSERT_TRUE(zepa::ReadVoicebankOto(vcv, &out, &warnings, &error)) << error;
  EXPECT_TRUE(warnings.empty());
  ASSERT_EQ(out.size(), 40u);
  const std::string kakikaku = "_\xE3\x81\x8B\xE3\x81\x8B\xE3\x81\x8D\xE3\x81\x8B\xE3\x81\x8F.wav";
  EXPECT_EQ(out[7].wave, kakikaku);
  EXPECT_EQ(out[7].alias, "a \xE3\x81\x8D");
  EXPECT_DOUBLE_EQ(out[7].offset, 1900.22);
  EXPECT_DOUBLE_EQ(out[7].consonant, 450);
  // Negative, so it is a length from the offset: the alias ends at 1900.22 + 700 = 2600.22 ms.
  EXPECT_DOUBLE_EQ(out[7].cutoff, -700);
  EXPECT_DOUBLE_EQ(out[7].preutterance, 300);
  EXPECT_DOUBLE_EQ(out[7].overlap, 100);
  for (const OtoAlias& a : out) EXPECT_TRUE(std::filesystem::exists(vcv + "/" + a.wave)) << a.wave;
}

TEST(OtoIni, ReadsSubfoldersInNameOrder) {
  TempDir dir;
  WriteFileBytes(dir / "oto.ini", "a.wav=a\n");
  // Made out of name order, and 'empty' gets no oto.ini: the root's entries come first, then bb
  // before zz, and a subfolder without the file is passed over.
  for (const char* sub : {"zz", "bb", "empty"}) std::filesystem::create_directory(dir / sub);
  WriteFileBytes(dir / "zz/oto.ini", "z.wav=z\n");
  WriteFileBytes(dir / "bb/oto.ini", kKaSjis + ".wav=\r\n");
  std::vector<OtoAlias> out;
  std::vector<std::string> warnings;
  std::string error;
  ASSERT_TRUE(zepa::ReadVoicebankOto(dir.path(), &out, &warnings, &error)) << error;
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].wave, "a.wav");
  EXPECT_EQ(out[1].wave, "bb/" + kKaUtf8 + ".wav");
  EXPECT_EQ(out[1].alias, kKaUtf8);
  EXPECT_EQ(out[2].wave, "zz/z.wav");

  // One undecodable file in a subfolder fails the whole bank, and the message has to name it.
  WriteFileBytes(dir / "bb/oto.ini", std::string("\0\0", 2));
  EXPECT_FALSE(zepa::ReadVoicebankOto(dir.path(), &out, &warnings, &error));
  EXPECT_NE(error.find("bb/oto.ini"), std::string::npos) << error;

  TempDir none;
  EXPECT_FALSE(zepa::ReadVoicebankOto(none.path(), &out, &warnings, &error));
  EXPECT_NE(error.find("no oto.ini"), std::string::npos) << error;
}

}  // namespace
