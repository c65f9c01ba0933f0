/*
 * Runs the genlumo program in temporary folders and checks its exit status, both of its output
 * streams and the files it leaves behind. The wanted Lumo.json comes from Expected, which builds
 * the document with cJSON itself, so files are compared byte for byte, formatting included. Tests
 * with many inputs keep them in a table of cases and pass the case name or message to the checks,
 * so that a failure shows which row broke. Refusals matter as much as results: after a failed run
 * the folder must hold just what it held before.
 */
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "FileSizeLimit.h"
#include "Fixtures.h"
#include "Process.h"
#include "TempDir.h"
#include "VoicebankTools.h"

namespace {

using zepa_test::ReadFileBytes;
using zepa_test::RunProgram;
using zepa_test::Snapshot;
using zepa_test::TempDir;
using zepa_test::WriteFileBytes;

// Compared as part of whole outputs, so a change to the program's help text must be made here too.
// It is expected on standard output with status 0 when help is asked for, and on standard error
// after the message with status 1 when the arguments are wrong.
const std::string kUsage =
    "Usage: genlumo [-f] recfile\n"
    "       genlumo [-f] --oto oto.ini\n";

// What the JSON library's formatted print gives for these units, zeroed.
std::string Expected(const std::vector<std::string>& units) {
  cJSON* root = cJSON_CreateObject();
  cJSON* entries = cJSON_CreateObject();
  // The root takes ownership of each item added below it, so the single cJSON_Delete at the end
  // frees the whole tree.
  cJSON_AddItemToObject(root, "Entries", entries);
  // cJSON prints members in the order they were added, so the order of the units is part of what
  // the tests check. No units gives an empty "Entries" object.
  for (const std::string& u : units) {
    cJSON* e = cJSON_CreateObject();
    for (const char* key : {"VOT", "InvarLeft", "InvarRight", "Overlap"}) cJSON_AddItemToObject(e, key, cJSON_CreateNumber(0));
    cJSON_AddItemToObject(entries, u.c_str(), e);
  }
  char* text = cJSON_Print(root);
  // cJSON_Print ends without a newline, while the file is expected to end with one.
  std::string out = std::string(text) + "\n";
  // The printed text is a separate allocation, not part of the tree, and needs its own free.
  cJSON_free(text);
  cJSON_Delete(root);
  return out;
}

// Names that differ just in case count as one unit, which keeps the place of its first use and the
// spelling of its last: "ka sa Ka ta" gives Ka, sa, ta.
TEST(Genlumo, WritesOneZeroedEntryPerUnit) {
  struct Case {
    const char* name;
    std::string table;
    std::vector<std::string> units;
  } const cases[] = {
      {"three words", "ka sa\nta", {"ka", "sa", "ta"}},
      {"repeat by case", "ka KA", {"KA"}},
      {"empty table", "", {}},
      {"blanks only", " \r\n\t ", {}},
      {"one-letter last word", "ka a", {"ka", "a"}},
      {"CR LF and trailing blanks", "ka\r\nsa\r\n  \n", {"ka", "sa"}},
      {"repeat keeps the first place", "ka sa Ka ta", {"Ka", "sa", "ta"}},
      {"UTF-8 names", "\xE3\x81\x8B \xE3\x81\x95\n", {"\xE3\x81\x8B", "\xE3\x81\x95"}},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so a Lumo.json from the case before cannot satisfy the check.
    TempDir dir;
    WriteFileBytes(dir / "words.txt", c.table);
    // The last argument is the folder the program runs in: the relative "words.txt" is found there
    // and Lumo.json is written there.
    auto r = RunProgram(zepa_test::Program("genlumo"), {"words.txt"}, dir.path());
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(ReadFileBytes(dir / "Lumo.json"), Expected(c.units)) << c.name;
  }
}

TEST(Genlumo, MessagesAndStatuses) {
  TempDir dir;
  WriteFileBytes(dir / "words.txt", "ka");
  WriteFileBytes(dir / "Lumo.json", "old content that is overwritten");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
    // Whether Lumo.json must exist after the run.
    bool written;
  } const cases[] = {
      {{}, 1, "Missing argument 'recfile'.\n" + kUsage, false},
      {{"missing.txt"}, 1, "Cannot load word table 'missing.txt'.\n", false},
      {{"."}, 1, "Cannot load word table '.'.\n", false},
      {{"words.txt", "extra", "more"}, 0, "Warning: redundant argument 'extra'.\n", true},
  };
  for (const Case& c : cases) {
    // Removed before each run, so that its existence afterwards tells whether this run wrote it.
    std::filesystem::remove(dir / "Lumo.json");
    auto r = RunProgram(zepa_test::Program("genlumo"), c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::filesystem::exists(dir / "Lumo.json"), c.written) << c.err;
  }
  // Relies on the last case being one that succeeds, since the loop removes the file before each
  // run.
  EXPECT_EQ(ReadFileBytes(dir / "Lumo.json"), Expected({"ka"}));
}

TEST(Genlumo, UnwritableOutput) {
  TempDir dir;
  WriteFileBytes(dir / "words.txt", "ka sa");
  std::filesystem::create_directory(dir / "Lumo.json");  // cannot be replaced by a file
  auto r = RunProgram(zepa_test::Program("genlumo"), {"words.txt"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Cannot write to 'Lumo.json'.\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Lumo.json"));
  int files = 0;
  // Adds 1 for a regular file and 0 for the directory named Lumo.json.
  for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);  // only the word table: no temporary file left

  // A full disk: the old Lumo.json stays whole.
  std::filesystem::remove(dir / "Lumo.json");
  WriteFileBytes(dir / "Lumo.json", Expected({"old"}));
  // Five units give a document far longer than the 64 bytes allowed below, so the write has to
  // fail.
  WriteFileBytes(dir / "words.txt", "kakikukeko sasisuseso tatituteto naninuneno hahihuheho");
  // Set only after the files are in place, because even the old one-entry Lumo.json is longer than
  // 64 bytes.
  zepa_test::FileSizeLimit limit(64);
  if (!limit.active()) GTEST_SKIP() << "cannot lower the file-size limit";
  r = RunProgram(zepa_test::Program("genlumo"), {"words.txt"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Cannot write to 'Lumo.json'.\n");
  EXPECT_EQ(ReadFileBytes(dir / "Lumo.json"), Expected({"old"}));
  // The word table and the old Lumo.json, so the failed write left no temporary file.
  EXPECT_EQ(zepa_test::CountFiles(dir.path()), 2);
}

// A single nonzero number, InvarRight, is enough for the file to count as analysed and be kept
// unless -f is given. The zeroed Expected({"x"}) is replaced without it.
const std::string kAnalysed =
    "{\n\t\"Entries\":\t{\n\t\t\"ka\":\t{\n\t\t\t\"VOT\":\t0,\n\t\t\t\"InvarLeft\":\t0,\n"
    "\t\t\t\"InvarRight\":\t4410,\n\t\t\t\"Overlap\":\t0\n\t\t}\n\t}\n}\n";

// Inputs that are refused or guarded: status, message, and every file of the
// folder afterwards (nothing written unless the case says so).
TEST(Genlumo, RefusalsAndGuards) {
  // The explicit length is needed because the header contains zero bytes; without it the string
  // would end after five characters.
  const std::string riff("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0", 24);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string lumo;  // Lumo.json before the run ("" for none)
    int status;
    std::string out, err;
    std::string after;  // Lumo.json after the run ("" for none)
  } const cases[] = {
      {"help", {"--help"}, "", 0, kUsage, "", ""},
      {"-h", {"-h", "words.txt"}, "", 0, kUsage, "", ""},
      {"unknown option", {"-x", "words.txt"}, "", 1, "", "[Error] Unknown option '-x'.\n" + kUsage, ""},
      {"unknown long option", {"--force", "words.txt"}, "", 1, "", "[Error] Unknown option '--force'.\n" + kUsage, ""},
      {"--oto without file", {"--oto"}, "", 1, "", "[Error] Option '--oto' needs a value.\n" + kUsage, ""},
      {"wave as word table", {"ka.wav"}, kAnalysed, 1, "", "[Error] 'ka.wav' is not a word table: binary data.\n",
       kAnalysed},
      {"Lumo file as word table", {"Lumo.json"}, kAnalysed, 1, "",
       "[Error] 'Lumo.json' is not a word table: a JSON document.\n", kAnalysed},
      {"oto.ini as word table", {"oto.ini"}, "", 1, "", "[Error] 'oto.ini' is not a word table: an oto.ini (use --oto).\n",
       ""},
      {"wave as oto.ini", {"--oto", "ka.wav"}, "", 1, "",
       "[Error] 'ka.wav' is not an oto.ini: not a text file (binary data or an unknown encoding).\n", ""},
      {"Lumo file as oto.ini", {"--oto", "Lumo.json"}, kAnalysed, 1, "",
       "[Error] 'Lumo.json' is not an oto.ini: a JSON document, not an oto.ini.\n", kAnalysed},
      {"word table as oto.ini", {"--oto", "words.txt"}, "", 1, "",
       "[Error] 'words.txt' is not an oto.ini: no line of the form "
       "<wave>=<alias>,<offset>,<consonant>,<cutoff>,<preutterance>,<overlap>.\n",
       ""},
      {"missing oto.ini", {"--oto", "none.ini"}, "", 1, "", "[Error] Cannot load oto.ini 'none.ini'.\n", ""},
      {"oto.ini of subfolder waves only", {"--oto", "sub.ini"}, "", 1, "",
       "[Warning] Skipped line 2 of oto.ini: wave name '../up.wav' leaves the folder.\n"
       "[Warning] Skipped 'sub/ka.wav' (line 1): a wave in a subfolder needs a Lumo file there.\n"
       "[Warning] Skipped 'ka.aif' (line 3): not a .wav file.\n"
       "[Error] 'sub.ini' names no wave of this folder.\n",
       ""},
      {"analysed Lumo file kept", {"words.txt"}, kAnalysed, 1, "",
       "[Error] 'Lumo.json' holds analysed entries; kept (-f replaces it).\n", kAnalysed},
      {"analysed Lumo file kept (oto)", {"--oto", "oto.ini"}, kAnalysed, 1, "",
       "[Error] 'Lumo.json' holds analysed entries; kept (-f replaces it).\n", kAnalysed},
      {"-f replaces it", {"-f", "words.txt"}, kAnalysed, 0, "", "", Expected({"ka", "sa"})},
      {"zeroed Lumo file replaced", {"words.txt"}, Expected({"x"}), 0, "", "", Expected({"ka", "sa"})},
      {"unreadable Lumo file replaced", {"words.txt"}, "{broken", 0, "", "", Expected({"ka", "sa"})},
      {"oto.ini", {"--oto", "oto.ini", "extra"}, "", 0, "", "Warning: redundant argument 'extra'.\n",
       Expected({"ka", "a", "sa"})},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // Starts with a UTF-8 byte order mark, which must not become part of the first name: the entry
    // is still "ka".
    WriteFileBytes(dir / "words.txt", "\xEF\xBB\xBFka\nsa\n");
    WriteFileBytes(dir / "ka.wav", riff);
    // Entries are named after the waves, not the aliases. The second ka.wav line adds nothing, and
    // an empty alias or missing numbers do not drop a wave, so the result is ka, a, sa.
    WriteFileBytes(dir / "oto.ini", "ka.wav=ka,1,2,3,4,5\r\nka.wav=- ka,1,2,3,4,5\r\na.wav=\r\nsa.wav=sa\r\n");
    // Each line is refused for a different reason, which leaves no usable wave and turns the
    // warnings into an error.
    WriteFileBytes(dir / "sub.ini", "sub/ka.wav=ka\n../up.wav=up\nka.aif=ka\n");
    if (!c.lumo.empty()) WriteFileBytes(dir / "Lumo.json", c.lumo);
    // Taken before the run, then given the wanted Lumo.json, so the final comparison also catches
    // a changed input file or a stray new one.
    auto want = Snapshot(dir.path());
    want.erase("Lumo.json");
    if (!c.after.empty()) want["Lumo.json"] = c.after;
    const auto r = RunProgram(zepa_test::Program("genlumo"), c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(Snapshot(dir.path()), want) << c.name;
  }
}

// Both real banks: one entry per wave, in the order of their oto.ini.
TEST(Genlumo, FixtureBanksFromOtoIni) {
  const std::string shared = ZEPA_SHARED_DIR;
  if (!std::filesystem::exists(shared + "/fixtures/voicebank-vcv/oto.ini"))
    GTEST_SKIP() << "voicebank fixtures not found under " << shared << "; skipped";
  TempDir dir;
  // The folder holds none of the bank's waves, which earns a warning but still status 0 and a full
  // file.
  auto r = RunProgram(zepa_test::Program("genlumo"), {"--oto", shared + "/fixtures/voicebank-cv/oto.ini"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "[Warning] The waves of '" + shared +
                       "/fixtures/voicebank-cv/oto.ini' are not in this folder, where 'Lumo.json' is written.\n");
  EXPECT_EQ(ReadFileBytes(dir / "Lumo.json"), Expected({"a", "breathe-in", "chi", "ga", "ha", "i", "ka", "ma", "na",
                                                        "ra", "sa", "ta"}));
  // Runs over the first bank's Lumo.json. Its entries are all zero, so it is replaced without -f,
  // and none of its units may remain.
  r = RunProgram(zepa_test::Program("genlumo"), {"--oto", shared + "/fixtures/voicebank-vcv/oto.ini"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(dir / "Lumo.json"),
            Expected({"_ああいあう", "_かかきかく", "_ささすぃさす", "_たたてぃたとぅ", "_ななになぬ", "_ままみまむ", "_ららりらる", "_えんおんん"}));
}

TEST(Genlumo, ExampleWordTable) {
  TempDir dir;
  // The table is read from the source tree, but the output goes to the folder the program runs in,
  // so the tree stays untouched.
  auto r = RunProgram(zepa_test::Program("genlumo"), {std::string(ZEPA_SOURCE_DIR) + "/examples/words.txt"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(dir / "Lumo.json"), Expected({"ka", "sa", "ta", "na", "a", "i"}));
}

}  // namespace
