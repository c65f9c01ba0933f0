/*
 * Runs the lumo2oto program on small voicebanks built from scratch and checks its exit status, its
 * two output streams and the oto.ini it leaves beside the Lumo file. One test passes a table of
 * command lines to a shared runner together with the function that builds the banks; the others
 * fill a temporary folder, call the program through a helper and compare the result as text. A
 * recurring check is the arithmetic from sample counts in the JSON to milliseconds in oto.ini,
 * which depends on the rate of each unit's wave. Failure cases also check that an earlier oto.ini
 * survives and that no temporary file stays behind.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "FileSizeLimit.h"
#include "Fixtures.h"
#include "Process.h"
#include "ProgramCases.h"
#include "Signals.h"
#include "TempDir.h"
#include "VoicebankTools.h"
#include "quor/ResamplerPara.h"

namespace {

using zepa_test::ReadFileBytes;
using zepa_test::RunProgram;
using zepa_test::TempDir;
using zepa_test::WriteFileBytes;

// Compared byte for byte: on standard output for -h and --help, on standard error after an [Error]
// line.
const std::string kUsage = "Usage: lumo2oto [-v] [-V] lumofile\n";

zepa_test::ProcessResult Lumo2oto(const std::vector<std::string>& args) {
  return RunProgram(zepa_test::Program("lumo2oto"), args);
}

// The rate goes to both the sine and the WAV header, since the expected timings hang on it: 2205
// samples are 50 ms at 44100 Hz but 100 ms at 22050. The name may hold a subfolder, as "bank/ka",
// which must already exist.
void Unit(const std::string& dir, const std::string& name, int sr = 44100) {
  zepa_test::WriteWav16(dir + "/" + name + ".wav", zepa_test::Sine(220, 0.3, 1000, sr), sr);
}

// Banks for the runs: bank/ a plain one, linked/ with its oto.ini linked out
// of it, inlink/ with its oto.ini linked to a file inside it, big/ with more
// lines than a small disk holds, control/ with a key that holds a line feed.
void MakeBanks(const std::string& root) {
  namespace fs = std::filesystem;
  const std::string lumo = "{\"Entries\": {\"ka\": {\"VOT\": 4410, \"InvarLeft\": 8820}}}";
  fs::create_directories(root + "/inlink/sub");
  // Each folder first gets the same valid Lumo.json; big and control have theirs overwritten
  // further down, so those writes must stay after this loop.
  for (const char* d : {"bank", "linked", "inlink", "big", "control", "outside"}) {
    fs::create_directories(root + "/" + d);
    WriteFileBytes(root + "/" + d + "/Lumo.json", lumo);
    zepa_test::WriteWav16(root + "/" + d + "/ka.wav", zepa_test::Sine(220, 0.3, 1000));
  }
  // JSON cut off in the middle: the program reports it with the same "Cannot open" message as a
  // file that does not exist.
  WriteFileBytes(root + "/bank/bad.json", "{\"Entries\": ");
  WriteFileBytes(root + "/outside/oto.ini", "the user's timings\n");
  // A relative link target is resolved from the folder that holds the link, so this one leads to
  // outside/oto.ini, next to linked/.
  fs::create_symlink("../outside/oto.ini", root + "/linked/oto.ini");
  // The mode set on this file has to survive the rewrite: the expected changes for inlink list its
  // content but no mode entry.
  WriteFileBytes(root + "/inlink/sub/oto-real.ini", "older timings\n");
  ::chmod((root + "/inlink/sub/oto-real.ini").c_str(), 0640);
  fs::create_symlink("sub/oto-real.ini", root + "/inlink/oto.ini");
  std::string entries;
  for (int i = 0; i < 40; i++) {  // about 1.6 kB of lines
    const std::string name = "u" + std::to_string(i);
    Unit(root + "/big", name);
    entries += (i ? ", \"" : "\"") + name + "\": {\"VOT\": 441}";
  }
  WriteFileBytes(root + "/big/Lumo.json", "{\"Entries\": {" + entries + "}}");
  WriteFileBytes(root + "/big/oto.ini", "the user's timings\n");
  // The doubled backslash leaves a JSON \n escape in the file, which becomes a line feed once
  // parsed. Copied unchecked into oto.ini, the key would end one forged line, "ka.wav=,0,0,0,0,0",
  // and begin another with "x".
  WriteFileBytes(root + "/control/Lumo.json",
                 "{\"Entries\": {\"ka\": {\"VOT\": 441}, \"ka.wav=,0,0,0,0,0\\nx\": {\"VOT\": 441}}}");
}

// Every refused command line leaves the banks byte for byte as they were;
// the accepted ones write only the oto.ini they name.
TEST(Lumo2otoCommandLine, RefusedOrDoneWithoutHarm) {
  const std::string usageErr = kUsage;
  // A new file shows up as two changes, its content and its mode. More than one case expects
  // "added" for the same path, so each of them has to start from banks without an oto.ini.
  const std::set<std::string> written = {"bank/oto.ini added", "bank/oto.ini (mode) added"};
  // A case holds the arguments, exit status, standard output, standard error, the changes expected
  // on disk and, for the big bank, a limit of 1024 bytes. {R} stands for the root of the banks.
  // Note the statuses: -v prints the version and ends with 1 without converting, --help ends with
  // 0 even when a file follows, and a redundant second file is reported while the first is still
  // converted with status 0.
  std::vector<zepa_test::ProgramCase> cases = {
      {{"-q", "{R}/bank/Lumo.json"}, 1, "", "[Error] Unknown option '-q'.\n" + usageErr},
      {{"--verbose", "{R}/bank/Lumo.json"}, 1, "", "[Error] Unknown option '--verbose'.\n" + usageErr},
      {{"-h"}, 0, kUsage, ""},
      {{"--help", "{R}/bank/Lumo.json"}, 0, kUsage, ""},
      {{"-v", "{R}/bank/Lumo.json"}, 1, "Varelune Lumo2Oto version 1.0.0.2\n", ""},
      {{}, 1, "", "[Error] Missing argument 'lumofile'.\n" + usageErr},
      {{"-V"}, 1, "", "[Error] Missing argument 'lumofile'.\n" + usageErr},
      {{"{R}/bank/none.json"}, 1, "", "[Error] Cannot open '{R}/bank/none.json'.\n"},
      {{"{R}/bank/bad.json"}, 1, "", "[Error] Cannot open '{R}/bank/bad.json'.\n"},
      {{"{R}/bank/Lumo.json"}, 0, "", "", written},
      {{"-V", "{R}/bank/Lumo.json", "{R}/linked/Lumo.json"}, 0, "Generating unit 'ka'...\n",
       "[Error] Redundant argument '{R}/linked/Lumo.json'.\n", written},
      // Links: out of the bank refused, inside it the target replaced.
      {{"{R}/linked/Lumo.json"}, 1, "",
       "[Error] Cannot write '{R}/linked/oto.ini': a symbolic link that leads outside the folder.\n"
       "[Error] Cannot create file '{R}/linked/oto.ini'.\n"},
      {{"{R}/inlink/Lumo.json"}, 0, "", "", {"inlink/sub/oto-real.ini changed"}},
      // A full disk: the old oto.ini stays, no temporary is left.
      {{"{R}/big/Lumo.json"}, 1, "", "[Error] Cannot create file '{R}/big/oto.ini'.\n", {}, 1024},
  };
  // A key with a line feed cannot add lines of its own to oto.ini.
  zepa_test::ControlBytesInNamesRefused(
      &cases, {{{"{R}/control/Lumo.json"}, 0, "", "[Error] Unsafe unit name 'ka.wav=,0,0,0,0,0\\x0Ax'.\n",
                {"control/oto.ini added", "control/oto.ini (mode) added"}}});
  zepa_test::RunProgramCases("lumo2oto", cases, MakeBanks);
}

// No entries is valid input, not an error: the run succeeds with nothing to write.
TEST(Lumo2otoCommandLine, EmptyEntriesGiveAnEmptyOtoIni) {
  TempDir dir;
  WriteFileBytes(dir / "Lumo.json", "{\"Entries\": {}}");
  auto res = Lumo2oto({dir / "Lumo.json"});
  EXPECT_EQ(res.status, 0);
  EXPECT_EQ(ReadFileBytes(dir / "oto.ini"), "");
}

TEST(Lumo2otoLines, TimingValuesInMilliseconds) {
  TempDir dir;
  Unit(dir.path(), "ka");
  // Half the rate of the other two, so a rate carried over from ka would turn sa's 2205 samples
  // into 50 ms instead of 100.
  Unit(dir.path(), "sa", 22050);
  Unit(dir.path(), "ta");
  // sa has no VOT and ta no InvarLeft: they read as 0, never as the value of
  // the unit before.
  WriteFileBytes(dir / "Lumo.json",
                 "{\"Entries\": {\"ka\": {\"VOT\": 4410, \"InvarLeft\": 8820, \"InvarRight\": 9000, \"Overlap\": 5},"
                 " \"sa\": {\"InvarLeft\": 2205}, \"missing\": {\"VOT\": 1}, \"ta\": {\"vot\": 441}}}");
  auto res = Lumo2oto({"-V", dir / "Lumo.json"});
  EXPECT_EQ(res.status, 0);
  EXPECT_EQ(res.out, "Generating unit 'ka'...\nGenerating unit 'sa'...\nGenerating unit 'ta'...\n");
  // A unit without a wave costs its own line but not the run: status stays 0 and ta, listed after
  // it, is still written.
  EXPECT_EQ(res.err, "[Error] Cannot load '" + dir / "missing.wav" + "'.\n");
  // After the empty alias come offset, consonant, cutoff, preutterance and overlap. For ka,
  // InvarLeft 8820 / 44100 gives 200 ms, VOT 4410 / 44100 gives 100 ms, and the overlap is a third
  // of the VOT; the entry's own InvarRight and Overlap have no effect. ta's lowercase "vot" is
  // accepted too: 441 / 44100 is 10 ms. The tail of 33.333336 comes from single-precision
  // arithmetic, so a change of type or of the order of operations can break this comparison.
  EXPECT_EQ(ReadFileBytes(dir / "oto.ini"),
            "ka.wav=,0,200.000000,0,100.000000,33.333336\n"
            "sa.wav=,0,100.000000,0,0.000000,0.000000\n"
            "ta.wav=,0,0.000000,0,10.000000,3.333333\n");
  // The Lumo file is not changed; without -V nothing goes to standard output.
  auto quiet = Lumo2oto({dir / "Lumo.json"});
  EXPECT_EQ(quiet.out, "");
}

TEST(Lumo2otoLines, ReadBackByTheResampler) {
  TempDir dir;
  Unit(dir.path(), "ka");
  Unit(dir.path(), "sa");
  // sa stands first with half of ka's values, so a lookup that took the first line instead of
  // matching the name would return 0.1 for ConsonantEnd, not 0.2.
  WriteFileBytes(dir / "Lumo.json",
                 "{\"Entries\": {\"sa\": {\"VOT\": 2205, \"InvarLeft\": 4410}, \"ka\": {\"VOT\": 4410, \"InvarLeft\": 8820}}}");
  ASSERT_EQ(Lumo2oto({dir / "Lumo.json"}).status, 0);
  String name, path;
  String_Ctor(&name);
  String_Ctor(&path);
  String_SetChars(&name, "ka");
  // Kept in a named string so that the pointer from c_str stays valid through the load.
  const std::string oto = dir / "oto.ini";
  String_SetChars(&path, oto.c_str());
  Quor_Oto_Entry e;
  Quor_Oto_Entry_Ctor(&e);
  ASSERT_EQ(Quor_Oto_LoadEntry(&e, &name, &path), 1);
  EXPECT_EQ(std::string(String_GetChars(&e.Alias)), "");
  EXPECT_FLOAT_EQ(e.Offset, 0.0f);
  // The loader gives seconds where the file holds milliseconds: 200.000000 becomes 0.2.
  EXPECT_FLOAT_EQ(e.ConsonantEnd, 0.2f);
  EXPECT_FLOAT_EQ(e.Cutoff, 0.0f);
  EXPECT_FLOAT_EQ(e.PreutteranceAt, 0.1f);
  // The overlap went through rounded decimal text (33.333336), hence an absolute tolerance here.
  EXPECT_NEAR(e.Overlap, 0.1f / 3, 1e-6);
  Quor_Oto_Entry_Dtor(&e);
  String_Dtor(&path);
  String_Dtor(&name);
}

TEST(Lumo2otoLines, UnsafeNamesAreSkipped) {
  TempDir dir;
  std::filesystem::create_directory(dir / "bank");
  // This wave really exists at the place "../outside" points to, so the refusal must come from the
  // name and not from a failed load.
  Unit(dir.path(), "outside");
  Unit(dir.path(), "bank/ka");
  WriteFileBytes(dir / "bank/Lumo.json",
                 "{\"Entries\": {\"../outside\": {\"VOT\": 1}, \"ka\": {\"VOT\": 441}, \"\": {}, \"..\": {}}}");
  auto res = Lumo2oto({dir / "bank/Lumo.json"});
  EXPECT_EQ(res.status, 0);
  EXPECT_EQ(res.err,
            "[Error] Unsafe unit name '../outside'.\n[Error] Unsafe unit name ''.\n[Error] Unsafe unit name '..'.\n");
  EXPECT_EQ(ReadFileBytes(dir / "bank/oto.ini"), "ka.wav=,0,0.000000,0,10.000000,3.333333\n");
}

TEST(Lumo2otoLines, OtoIniReplacedWhole) {
  TempDir dir;
  Unit(dir.path(), "ka");
  WriteFileBytes(dir / "Lumo.json", "{\"Entries\": {\"ka\": {\"VOT\": 4410}}}");
  // Longer than its replacement, 49 bytes against 42: writing over it without truncating would
  // leave the last 7 bytes behind.
  WriteFileBytes(dir / "oto.ini", "old content that is much longer than the new one\n");
  ::chmod((dir / "oto.ini").c_str(), 0640);
  auto res = Lumo2oto({dir / "Lumo.json"});
  ASSERT_EQ(res.status, 0);
  EXPECT_EQ(ReadFileBytes(dir / "oto.ini"), "ka.wav=,0,0.000000,0,100.000000,33.333336\n");
  struct stat st;
  ASSERT_EQ(::stat((dir / "oto.ini").c_str(), &st), 0);
  // The new file takes over the permissions of the one it replaces; the mask drops the file-type
  // bits.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Lumo.json, ka.wav and oto.ini.
  EXPECT_EQ(zepa_test::CountFiles(dir.path()), 3);  // no temporary left behind

  // oto.ini cannot be created where a folder of that name stands.
  TempDir other;
  Unit(other.path(), "ka");
  WriteFileBytes(other / "Lumo.json", "{\"Entries\": {\"ka\": {}}}");
  std::filesystem::create_directory(other / "oto.ini");
  auto res2 = Lumo2oto({other / "Lumo.json"});
  EXPECT_EQ(res2.status, 1);
  EXPECT_EQ(res2.err, "[Error] Cannot write '" + other / "oto.ini" + "': it is a folder.\n[Error] Cannot create file '" +
                          other / "oto.ini" + "'.\n");
  // ka.wav and Lumo.json; the folder named oto.ini does not count as a file.
  EXPECT_EQ(zepa_test::CountFiles(other.path()), 2);
}

// An oto.ini that cannot be written whole (here: past a file-size limit)
// leaves the old one in place.
TEST(Lumo2otoLines, FailedWriteKeepsTheOldOtoIni) {
  TempDir dir;
  std::string entries;
  for (int i = 0; i < 40; i++) {  // about 1.6 kB of lines
    const std::string name = "u" + std::to_string(i);
    Unit(dir.path(), name);
    entries += (i ? ", \"" : "\"") + name + "\": {\"VOT\": 441}";
  }
  // Lumo.json and the waves are written before the limit is lowered, as each wave alone is far
  // larger than 1024 bytes.
  WriteFileBytes(dir / "Lumo.json", "{\"Entries\": {" + entries + "}}");
  WriteFileBytes(dir / "oto.ini", "the user's timings\n");
  // Declared outside the block so that the result outlives the limit, which has to be in force
  // only while the program runs.
  zepa_test::ProcessResult res;
  {
    zepa_test::FileSizeLimit limit(1024);
    if (!limit.active()) GTEST_SKIP() << "cannot lower the file-size limit";
    res = Lumo2oto({dir / "Lumo.json"});
  }
  EXPECT_EQ(res.status, 1);
  EXPECT_EQ(res.err, "[Error] Cannot create file '" + dir / "oto.ini" + "'.\n");
  EXPECT_EQ(ReadFileBytes(dir / "oto.ini"), "the user's timings\n");
  // 40 waves, Lumo.json and the old oto.ini.
  EXPECT_EQ(zepa_test::CountFiles(dir.path()), 42);  // no temporary left behind
}

TEST(Lumo2otoLines, SoxAndRealRecordings) {
  TempDir dir;
  ZEPA_REQUIRE_SOX("-n", "-r", "48000", "-b", "16", "-c", "1", dir / "sx.wav", "synth", "0.2", "sine", "300");
  // The same sound with an extra chunk in the file; 480 samples must still be read at 48000 Hz,
  // giving 10 ms.
  WriteFileBytes(dir / "lx.wav", zepa_test::WithListChunk(ReadFileBytes(dir / "sx.wav")));
  std::string entries = "\"sx\": {\"VOT\": 4800, \"InvarLeft\": 9600}, \"lx\": {\"VOT\": 480}";
  std::string expected = "sx.wav=,0,200.000000,0,100.000000,33.333336\nlx.wav=,0,0.000000,0,10.000000,3.333333\n";
  // The real recordings are optional. Entries and expected lines grow together and in the same
  // order, because oto.ini follows the order of the JSON.
  if (!zepa_test::FixtureDir().empty()) {
    for (const char* u : {"ka", "a"})
      ASSERT_EQ(::symlink(zepa_test::Fixture(std::string(u) + ".wav").c_str(), (dir / (std::string(u) + ".wav")).c_str()), 0);
    entries += ", \"ka\": {\"VOT\": 2205, \"InvarLeft\": 4410}, \"a\": {\"VOT\": 0, \"InvarLeft\": 44100}";
    // At 44100 Hz, 2205 samples are 50 ms with a third of 16.666668, and 44100 samples are 1000
    // ms.
    expected += "ka.wav=,0,100.000000,0,50.000000,16.666668\na.wav=,0,1000.000000,0,0.000000,0.000000\n";
  }
  WriteFileBytes(dir / "Lumo.json", "{\"Entries\": {" + entries + "}}");
  auto res = Lumo2oto({dir / "Lumo.json"});
  EXPECT_EQ(res.status, 0) << res.err;
  EXPECT_EQ(res.err, "");
  EXPECT_EQ(ReadFileBytes(dir / "oto.ini"), expected);
}

// Units in every coding a unit loads from get their line at their own rate;
// a wave whose samples cannot be decoded is reported and left out.
TEST(Lumo2otoLines, WavesInOtherCodings) {
  TempDir dir;
  // Two channels: VOT counts sample frames, not single values, so 4800 at 48000 Hz is 100 ms and
  // not 50.
  ZEPA_REQUIRE_SOX("-n", "-r", "48000", "-b", "24", "-c", "2", dir / "st.wav", "synth", "0.2", "sine", "300");
  ASSERT_TRUE(zepa_test::Sox({"-n", "-r", "96000", "-e", "floating-point", "-b", "32", dir / "fl.wav", "synth", "0.2", "sine", "300"}));
  ASSERT_TRUE(zepa_test::Sox({"-n", "-r", "8000", "-e", "u-law", dir / "mu.wav", "synth", "0.2", "sine", "300"}));
  // mu stands between the two good units, so fl's line also shows that the run goes on after a
  // wave it cannot decode. fl's 9600 samples at 96000 Hz are 100 ms, the same as st.
  WriteFileBytes(dir / "Lumo.json",
                 "{\"Entries\": {\"st\": {\"VOT\": 4800}, \"mu\": {\"VOT\": 80}, \"fl\": {\"VOT\": 9600}}}");
  auto res = Lumo2oto({dir / "Lumo.json"});
  EXPECT_EQ(res.status, 0);
  EXPECT_EQ(res.err, "[Error] Cannot load '" + dir / "mu.wav" + "': 8-bit u-law samples are not supported.\n");
  EXPECT_EQ(ReadFileBytes(dir / "oto.ini"),
            "st.wav=,0,0.000000,0,100.000000,33.333336\nfl.wav=,0,0.000000,0,100.000000,33.333336\n");
}

}  // namespace
