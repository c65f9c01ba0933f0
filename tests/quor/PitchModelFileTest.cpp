// Pitch model files: groups by wildcard, inheritance, curves.

#include "quor/PitchModelFile.h"

#include <gtest/gtest.h>

#include <string>

#include "TempDir.h"

namespace {

// Each test starts from the model's default values, which the expectations rely on: LDecay_F0 240,
// HDecay_F0 450, and five pairs in HmncCurve and NoizCurve but six in PhseCurve.
class PitchModelFileTest : public testing::Test {
 protected:
  void SetUp() override { Mivo_PitchModel_Ctor(&model); }
  void TearDown() override { Mivo_PitchModel_Dtor(&model); }

  // Applies the file on top of whatever the model holds; nothing is reset. A test that needs the
  // defaults again destroys and constructs the model first.
  int Load(const std::string& json, const char* unit) {
    zepa_test::WriteFileBytes(dir / "pitch.json", json);
    String name, path;
    String_Ctor(&name);
    String_Ctor(&path);
    String_SetChars(&name, unit);
    String_SetChars(&path, (dir / "pitch.json").c_str());
    const int status = Quor_LoadPitchModelFile(&model, &name, &path);
    String_Dtor(&name);
    String_Dtor(&path);
    return status;
  }

  // X_Index is the index of the last pair, so the count is one more.
  int Pairs(const PMatch_Float_Float& c) const { return c.X_Index + 1; }

  Mivo_PitchModel model;
  zepa_test::TempDir dir;
};

TEST_F(PitchModelFileTest, LastMatchingGroupWins) {
  // "ka" matches both groups, and only the later one is applied; "sa" matches just "*".
  const std::string json = R"({"Entries": [
      {"Wildcard": "*", "LDecay_F0": 100, "HDecay_F0": 500},
      {"Wildcard": "k*", "LDecay_F0": 200}]})";
  Load(json, "ka");
  EXPECT_FLOAT_EQ(model.LDecay_F0, 200);
  EXPECT_FLOAT_EQ(model.HDecay_F0, 450);  // default: k* does not inherit
  Mivo_PitchModel_Dtor(&model);
  Mivo_PitchModel_Ctor(&model);
  Load(json, "sa");
  EXPECT_FLOAT_EQ(model.LDecay_F0, 100);
  EXPECT_FLOAT_EQ(model.HDecay_F0, 500);
}

TEST_F(PitchModelFileTest, InheritanceAppliesTheParentFirst) {
  for (const char* inherit : {R"("Inherit": "*",)", R"("inherit": "*",)"}) {
    SCOPED_TRACE(inherit);
    Mivo_PitchModel_Dtor(&model);
    Mivo_PitchModel_Ctor(&model);
    Load(std::string(R"({"Entries": [
        {"Wildcard": "*", "LDecay_F0": 100, "HDecay_F0": 500},
        {"Wildcard": "k*", )") + inherit + R"( "LDecay_F0": 200}]})", "ka");
    // The parent "*" sets 100 and 500, then "k*" overwrites the first with 200. Applied the other
    // way round, LDecay_F0 would end as 100.
    EXPECT_FLOAT_EQ(model.LDecay_F0, 200);
    EXPECT_FLOAT_EQ(model.HDecay_F0, 500);
  }
  // "none" and an absent "Inherit" alike; a cycle stops where a group recurs.
  Mivo_PitchModel_Dtor(&model);
  Mivo_PitchModel_Ctor(&model);
  Load(R"({"Entries": [{"Wildcard": "*", "HDecay_F0": 500},
                       {"Wildcard": "k*", "Inherit": "none", "LDecay_F0": 200}]})", "ka");
  EXPECT_FLOAT_EQ(model.HDecay_F0, 450);
  // From "a" the chain goes to "b" and back to "a", where it stops. Both groups are still applied,
  // so each leaves its own value: 1 from "a" and 2 from "b".
  Load(R"({"Entries": [{"Wildcard": "a", "Inherit": "b", "HDecay_F0": 1},
                       {"Wildcard": "b", "Inherit": "a", "LDecay_F0": 2}]})", "a");
  EXPECT_FLOAT_EQ(model.HDecay_F0, 1);
  EXPECT_FLOAT_EQ(model.LDecay_F0, 2);
}

TEST_F(PitchModelFileTest, CurvesReplaceTheDefaults) {
  // A curve is a flat list of x, y, x, y. The pairs are given with x descending, (1000, 1.5) then
  // (0, 0.5), and must be stored by ascending x.
  Load(R"({"Entries": [{"Wildcard": "*", "PhseCurve": [1000, 1.5, 0, 0.5]}]})", "a");
  ASSERT_EQ(Pairs(model.PhseCurve), 2);
  EXPECT_FLOAT_EQ(model.PhseCurve.X[0], 0);
  EXPECT_FLOAT_EQ(model.PhseCurve.Y[0], 0.5f);
  EXPECT_FLOAT_EQ(model.PhseCurve.X[1], 1000);
  EXPECT_FLOAT_EQ(model.PhseCurve.Y[1], 1.5f);
  // A curve the group does not name keeps its default pairs.
  EXPECT_EQ(Pairs(model.HmncCurve), 5);
}

TEST_F(PitchModelFileTest, OddCurveStopsTheGroup) {
  // Three numbers leave an x without its y. The decay read before stays, while the two curves
  // after it keep their defaults although their own lists are well formed.
  Load(R"({"Entries": [{"Wildcard": "*", "LDecay_F0": 99, "HmncCurve": [0, 1, 2],
                        "NoizCurve": [0, 1], "PhseCurve": [0, 1]}]})", "a");
  EXPECT_FLOAT_EQ(model.LDecay_F0, 99);
  EXPECT_EQ(Pairs(model.HmncCurve), 5);
  EXPECT_EQ(Pairs(model.NoizCurve), 5);
  EXPECT_EQ(Pairs(model.PhseCurve), 6);
}

TEST_F(PitchModelFileTest, BrokenFilesChangeNothing) {
  // In turn: text that does not parse, no entries, entries that are no array, groups whose
  // wildcard is absent or no string, and a pattern that does not match "ka". The model is not
  // reset between cases, so a change made by one would also show in the next.
  const char* cases[] = {"", "not json", "{}", R"({"Entries": 3})",
                         R"({"Entries": [{"LDecay_F0": 1}, {"Wildcard": 5, "LDecay_F0": 2}]})",
                         R"({"Entries": [{"Wildcard": "x*", "LDecay_F0": 1}]})"};
  for (const char* json : cases) {
    SCOPED_TRACE(json);
    Load(json, "ka");
    EXPECT_FLOAT_EQ(model.LDecay_F0, 240);
    EXPECT_EQ(Pairs(model.HmncCurve), 5);
  }
  String name, path;
  String_Ctor(&name);
  String_Ctor(&path);
  String_SetChars(&name, "ka");
  String_SetChars(&path, (dir / "missing.json").c_str());
  // This is the call without a status check; here too a missing file must leave the defaults.
  Quor_LoadPitchModel(&model, &name, &path);
  EXPECT_FLOAT_EQ(model.LDecay_F0, 240);
  String_Dtor(&name);
  String_Dtor(&path);
}

// Read files give 1 whether or not a group matched; text that is not a JSON
// object gives -1, a missing file 0.
TEST_F(PitchModelFileTest, StatusTellsWhetherTheFileWasRead) {
  const struct {
    const char* json;
    int status;
  } cases[] = {{"", -1}, {"not json", -1}, {"[1, 2]", -1}, {"{}", 1},
               {R"({"Entries": [{"Wildcard": "x*", "LDecay_F0": 1}]})", 1},
               {R"({"Entries": [{"Wildcard": "k*", "LDecay_F0": 1}]})", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(Load(c.json, "ka"), c.status);
  }
  // The "k*" case ran last and is the one that matches "ka", so its value is what the model holds.
  EXPECT_FLOAT_EQ(model.LDecay_F0, 1);
  String name, path;
  String_Ctor(&name);
  String_Ctor(&path);
  String_SetChars(&path, (dir / "missing.json").c_str());
  // No unit name is set, so the 0 comes from the missing file and not from a failed match.
  EXPECT_EQ(Quor_LoadPitchModelFile(&model, &name, &path), 0);
  String_Dtor(&name);
  String_Dtor(&path);
}

}  // namespace
