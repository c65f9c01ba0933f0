#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "Process.h"
#include "TempDir.h"

namespace {

using zepa_test::ReadFileBytes;
using zepa_test::RunProgram;
using zepa_test::TempDir;
using zepa_test::WriteFileBytes;

// What the JSON library's formatted print gives for these units, zeroed.
std::string Expected(const std::vector<std::string>& units) {
  cJSON* root = cJSON_CreateObject();
  cJSON* entries = cJSON_CreateObject();
  cJSON_AddItemToObject(root, "Entries", entries);
  for (const std::string& u : units) {
    cJSON* e = cJSON_CreateObject();
    for (const char* key : {"VOT", "InvarLeft", "InvarRight", "Overlap"}) cJSON_AddItemToObject(e, key, cJSON_CreateNumber(0));
    cJSON_AddItemToObject(entries, u.c_str(), e);
  }
  char* text = cJSON_Print(root);
  std::string out = std::string(text) + "\n";
  cJSON_free(text);
  cJSON_Delete(root);
  return out;
}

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
    TempDir dir;
    WriteFileBytes(dir / "words.txt", c.table);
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
    bool written;
  } const cases[] = {
      {{}, 1, "Missing argument 'recfile'.\nUsage: genlumo recfile\n", false},
      {{"missing.txt"}, 1, "Cannot load word table 'missing.txt'.\n", false},
      {{"."}, 1, "Cannot load word table '.'.\n", false},
      {{"words.txt", "extra", "more"}, 0, "Warning: redundant argument 'extra'.\n", true},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir / "Lumo.json");
    auto r = RunProgram(zepa_test::Program("genlumo"), c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::filesystem::exists(dir / "Lumo.json"), c.written) << c.err;
  }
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
  for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);  // only the word table: no temporary file left
}

TEST(Genlumo, ExampleWordTable) {
  TempDir dir;
  auto r = RunProgram(zepa_test::Program("genlumo"), {std::string(ZEPA_SOURCE_DIR) + "/examples/words.txt"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(dir / "Lumo.json"), Expected({"ka", "sa", "ta", "na", "a", "i"}));
}

}  // namespace
