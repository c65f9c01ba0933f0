/*
 * Exercises a JSON document of named unit entries through its calls for loading, looking up,
 * replacing and writing back. The fixture keeps one document, one entry record and one path in a
 * temporary folder; tests write JSON text, load it, and read the results through that same record.
 * Since the record survives from one lookup to the next, numbers left by an earlier read stay
 * visible unless it is renewed. A flag tells whether the document was ever constructed, because
 * each test chooses between an empty and a loaded one.
 */
#include "quor/Lumo.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <string>

#include "TempDir.h"

namespace {

using zepa_test::ReadFileBytes;
using zepa_test::TempDir;
using zepa_test::WriteFileBytes;

// Copies by the stored length, so a comparison also sees bytes behind an embedded zero.
std::string Text(String* s) { return std::string(String_GetChars(s), String_GetLength(s)); }

class LumoTest : public ::testing::Test {
 protected:
  // The document itself is not constructed here: a test either calls Quor_Lumo_Ctor and sets
  // loaded, or goes through Load or Reload.
  void SetUp() override {
    Quor_Lumo_Entry_Ctor(&e);
    String_Ctor(&name);
    String_Ctor(&path);
    String_SetChars(&path, (dir / "Lumo.json").c_str());
  }
  void TearDown() override {
    if (loaded) Quor_Lumo_Dtor(&lumo);
    Quor_Lumo_Entry_Dtor(&e);
    String_Dtor(&name);
    String_Dtor(&path);
  }
  int Load(const std::string& json) {
    WriteFileBytes(dir / "Lumo.json", json);
    return Reload();
  }
  // The flag is set before the outcome is known, so a document whose load failed is destroyed as
  // well; a failed load must therefore still leave something that can be destroyed.
  int Reload() {
    if (loaded) Quor_Lumo_Dtor(&lumo);
    loaded = true;
    return Quor_Lumo_CtorLoad(&lumo, &path);
  }
  // Gives 1 when found, -1 when the entries hold no such name, and 0 when the document has no
  // entries object. Found values land in e.
  int Get(const char* n) {
    String_SetChars(&name, n);
    return Quor_Lumo_GetEntry(&lumo, &e, &name);
  }
  // ASSERT_EQ needs a void function and leaves only this helper, so the calling test runs on after
  // a failure here.
  void Set(const char* n, int vot, int left, int right, int overlap) {
    String_SetChars(&e.Name, n);
    e.VOT = vot;
    e.InvarLeft = left;
    e.InvarRight = right;
    e.Overlap = overlap;
    ASSERT_EQ(Quor_Lumo_SetEntry(&lumo, &e), 1);
  }
  // Constructing the record anew sets its numbers back to 0, which separates "absent key" from
  // "kept from the last lookup".
  void Fresh() {
    Quor_Lumo_Entry_Dtor(&e);
    Quor_Lumo_Entry_Ctor(&e);
  }
  TempDir dir;
  Quor_Lumo lumo{};
  // A test that constructs lumo directly must set this, or TearDown leaves the document
  // undestroyed.
  bool loaded = false;
  Quor_Lumo_Entry e;
  String name, path;
};

TEST_F(LumoTest, NewDocumentIsEmptyEntries) {
  Quor_Lumo_Ctor(&lumo);
  loaded = true;
  EXPECT_EQ(Quor_Lumo_GetEntryNum(&lumo), 0);
  EXPECT_EQ(Get("ka"), -1);
  ASSERT_EQ(Quor_Lumo_Write(&lumo, &path), 1);
  // Compared byte for byte: the tab layout of cJSON, with a newline after the closing brace.
  EXPECT_EQ(ReadFileBytes(dir / "Lumo.json"), "{\n\t\"Entries\":\t{\n\t}\n}\n");
}

TEST_F(LumoTest, LoadFailures) {
  EXPECT_EQ(Reload(), 0);  // missing
  EXPECT_EQ(Load("{\"Entries\": {"), 0);
  EXPECT_EQ(Load(""), 0);
  // This comes last because Load writes to the JSON file but reads from path, which names the
  // folder from here on.
  String_SetChars(&path, dir.path().c_str());
  EXPECT_EQ(Reload(), 0);  // a directory
}

TEST_F(LumoTest, ReadingEntries) {
  ASSERT_EQ(Load(R"({"Other": [1, 2], "Entries": {
      "KA": {"VOT": 1234.9, "InvarLeft": 5000, "InvarRight": 7000, "Overlap": 10},
      "sa": {"VOT": -0.5},
      "ta": {"vot": 3, "INVARLEFT": 4, "InvarRight": "text", "Overlap": 1e300},
      "na": {"VOT": -1e300, "Overlap": -2147483649}}})"),
            1);
  EXPECT_EQ(Quor_Lumo_GetEntryNum(&lumo), 4);

  ASSERT_EQ(Get("ka"), 1);  // found whatever the letter case
  EXPECT_EQ(Text(&e.Name), "KA");  // the key as spelled in the file
  // Fractions are cut towards zero: 1234.9 gives 1234, and the -0.5 of "sa" gives 0, not -1.
  EXPECT_EQ(e.VOT, 1234);
  EXPECT_EQ(e.InvarLeft, 5000);
  EXPECT_EQ(e.InvarRight, 7000);
  EXPECT_EQ(e.Overlap, 10);

  ASSERT_EQ(Get("sa"), 1);  // absent keys keep the record's values
  EXPECT_EQ(e.VOT, 0);
  EXPECT_EQ(e.InvarLeft, 5000);
  EXPECT_EQ(e.Overlap, 10);
  Fresh();
  ASSERT_EQ(Get("sa"), 1);  // and on a fresh record read as 0
  EXPECT_EQ(e.InvarLeft, 0);
  EXPECT_EQ(e.InvarRight, 0);
  EXPECT_EQ(e.Overlap, 0);

  // The keys inside an entry ignore letter case too: "vot" fills VOT and "INVARLEFT" fills
  // InvarLeft.
  ASSERT_EQ(Get("TA"), 1);
  EXPECT_EQ(e.VOT, 3);
  EXPECT_EQ(e.InvarLeft, 4);
  EXPECT_EQ(e.InvarRight, 0);  // not a number
  EXPECT_EQ(e.Overlap, INT_MAX);  // clamped
  ASSERT_EQ(Get("na"), 1);
  EXPECT_EQ(e.VOT, INT_MIN);
  // -2147483649 is one below the int range, so it checks the clamp right at its edge.
  EXPECT_EQ(e.Overlap, INT_MIN);

  e.VOT = 77;
  EXPECT_EQ(Get("zz"), -1);
  EXPECT_EQ(e.VOT, 77);  // untouched

  ASSERT_EQ(Quor_Lumo_GetEntryByIndex(&lumo, &e, 1), 1);
  EXPECT_EQ(Text(&e.Name), "sa");
  ASSERT_EQ(Quor_Lumo_GetEntryByIndex(&lumo, &e, -3), 1);  // a negative index selects the first
  EXPECT_EQ(Text(&e.Name), "KA");
  EXPECT_EQ(Quor_Lumo_GetEntryByIndex(&lumo, &e, 4), -1);
}

TEST_F(LumoTest, DocumentsWithoutEntries) {
  const char* docs[] = {R"({"Entries": {}})", R"({"Other": 1})", R"({"Entries": [1, 2]})", "[1]", "3"};
  for (const char* doc : docs) {
    ASSERT_EQ(Load(doc), 1) << doc;
    // Only the first document has an object under "Entries". The others parse and load, but
    // lookups give 0 instead of -1 and SetEntry refuses to add.
    bool empty = std::string(doc) == R"({"Entries": {}})";
    EXPECT_EQ(Quor_Lumo_GetEntryNum(&lumo), 0) << doc;
    EXPECT_EQ(Get("ka"), empty ? -1 : 0) << doc;
    EXPECT_EQ(Quor_Lumo_GetEntryByIndex(&lumo, &e, 0), empty ? -1 : 0) << doc;
    String_SetChars(&e.Name, "ka");
    EXPECT_EQ(Quor_Lumo_SetEntry(&lumo, &e), empty ? 1 : 0) << doc;
    EXPECT_EQ(Quor_Lumo_Write(&lumo, &path), 1) << doc;  // still written
  }
}

TEST_F(LumoTest, RoundTripWithRenameByCase) {
  ASSERT_EQ(Load(R"({"Version": "x", "Entries": {
      "ka": {"VOT": 1, "Comment": "drop me"}, "sa": {"VOT": 2}}})"),
            1);
  // The name matches "ka" regardless of case, the key takes the new spelling, and the whole old
  // entry goes, including its "Comment" member.
  Set("KA", 10, 20, 30, 40);   // replaces ka in place, renamed
  Set("ta", 5, 6, 7, 8);       // appended
  ASSERT_EQ(Quor_Lumo_Write(&lumo, &path), 1);
  std::string text = ReadFileBytes(dir / "Lumo.json");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find("Comment"), std::string::npos);
  EXPECT_NE(text.find("\"Version\":\t\"x\""), std::string::npos);  // other root members kept

  ASSERT_EQ(Reload(), 1);
  ASSERT_EQ(Quor_Lumo_GetEntryNum(&lumo), 3);
  // "KA" keeps the position of "ka"; an entry that was removed and added again would come after
  // "sa".
  const char* order[] = {"KA", "sa", "ta"};
  for (int i = 0; i < 3; i++) {
    ASSERT_EQ(Quor_Lumo_GetEntryByIndex(&lumo, &e, i), 1);
    EXPECT_EQ(Text(&e.Name), order[i]);
  }
  Fresh();
  ASSERT_EQ(Get("ka"), 1);
  EXPECT_EQ(e.VOT, 10);
  EXPECT_EQ(e.InvarLeft, 20);
  EXPECT_EQ(e.InvarRight, 30);
  EXPECT_EQ(e.Overlap, 40);
  // The replaced entry holds exactly the four numbers, in order.
  cJSON* ka = cJSON_GetObjectItem(cJSON_GetObjectItem(lumo.Root, "Entries"), "KA");
  ASSERT_EQ(cJSON_GetArraySize(ka), 4);
  EXPECT_STREQ(cJSON_GetArrayItem(ka, 0)->string, "VOT");
  EXPECT_STREQ(cJSON_GetArrayItem(ka, 3)->string, "Overlap");
}

TEST_F(LumoTest, WritingIsAtomic) {
  Quor_Lumo_Ctor(&lumo);
  loaded = true;
  Set("ka", INT_MIN, INT_MAX, -1, 0);
  ASSERT_EQ(Quor_Lumo_Write(&lumo, &path), 1);
  std::string first = ReadFileBytes(dir / "Lumo.json");
  EXPECT_NE(first.find("-2147483648"), std::string::npos);  // whole numbers print as integers
  EXPECT_NE(first.find("2147483647"), std::string::npos);
  // 0640 is neither the 0644 of a new file under the common umask 022 nor the 0600 of mkstemp, so
  // it can only come from the replaced file.
  chmod((dir / "Lumo.json").c_str(), 0640);

  Set("sa", 1, 2, 3, 4);
  ASSERT_EQ(Quor_Lumo_Write(&lumo, &path), 1);
  struct stat st;
  ASSERT_EQ(stat((dir / "Lumo.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's permissions are kept
  int files = 0;
  for (auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    files++;
  }
  EXPECT_EQ(files, 1);  // no temporary file left behind

  // A folder that cannot be written leaves the old file as it was.
  if (geteuid() != 0) {
    // Without write permission on the folder no file can be created in it. Root is not bound by
    // this, hence the user check; the mode is restored so that the folder can be cleaned up.
    chmod(dir.path().c_str(), 0500);
    Set("ta", 1, 1, 1, 1);
    EXPECT_EQ(Quor_Lumo_Write(&lumo, &path), 0);
    chmod(dir.path().c_str(), 0700);
  }
  String_SetChars(&path, (dir / "no-such-folder/Lumo.json").c_str());
  EXPECT_EQ(Quor_Lumo_Write(&lumo, &path), 0);
  String_SetChars(&path, dir.path().c_str());
  EXPECT_EQ(Quor_Lumo_Write(&lumo, &path), 0);  // cannot replace a folder
  EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
}

}  // namespace
