// genzepa: every option check and message, the unit loop over small
// synthetic units, and the whole real-voice bank once.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "Process.h"
#include "Signals.h"
#include "TempDir.h"
#include "VoicebankTools.h"
#include "quor/Lumo.h"
#include "quor/ZEPA.h"

namespace {

using zepa_test::ReadFileBytes;
using zepa_test::RunProgram;
using zepa_test::TempDir;
using zepa_test::WriteFileBytes;

const std::string kUsage =
    "Usage: genzepa [-n unitname] [-r]\n"
    "               [-u freq] [-l freq] [-m method]\n"
    "               [-s freq] [-h hopsize] [-z size]\n"
    "               [-w window] [-t position] [-o offset]\n"
    "               [-i threshold] [-j jobs] [-v] [-V] lumofile\n";

zepa_test::ProcessResult GenzepaRaw(const std::vector<std::string>& args) {
  return RunProgram(zepa_test::Program("genzepa"), args);
}

// The text without its "Progress: ..." lines.
std::string WithoutProgress(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    nl = nl == std::string::npos ? text.size() : nl + 1;
    if (text.compare(at, 10, "Progress: ") != 0) out += text.substr(at, nl - at);
    at = nl;
  }
  return out;
}

// On one thread, so that the lines come in the order of the units; standard
// error without the progress lines.
zepa_test::ProcessResult Genzepa(const std::vector<std::string>& args) {
  std::vector<std::string> all{"-j", "1"};
  all.insert(all.end(), args.begin(), args.end());
  auto r = GenzepaRaw(all);
  r.err = WithoutProgress(r.err);
  return r;
}

// A Lumo document from (name, entry body) pairs.
std::string LumoText(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string s = "{\"Entries\": {";
  for (size_t i = 0; i < entries.size(); i++)
    s += (i ? ", \"" : "\"") + entries[i].first + "\": " + entries[i].second;
  return s + "}}";
}

struct Entry {
  bool found = false;
  std::string name;
  int vot = 0, left = 0, right = 0, overlap = 0;
};

Entry ReadEntry(const std::string& lumoPath, const std::string& name) {
  Entry e;
  Quor_Lumo lumo;
  String p, n;
  String_Ctor(&p);
  String_Ctor(&n);
  String_SetChars(&p, lumoPath.c_str());
  String_SetChars(&n, name.c_str());
  if (Quor_Lumo_CtorLoad(&lumo, &p)) {
    Quor_Lumo_Entry entry;
    Quor_Lumo_Entry_Ctor(&entry);
    e.found = Quor_Lumo_GetEntry(&lumo, &entry, &n) == 1;
    e.name = String_GetChars(&entry.Name);
    e.vot = entry.VOT;
    e.left = entry.InvarLeft;
    e.right = entry.InvarRight;
    e.overlap = entry.Overlap;
    Quor_Lumo_Entry_Dtor(&entry);
  }
  Quor_Lumo_Dtor(&lumo);
  String_Dtor(&n);
  String_Dtor(&p);
  return e;
}

// The unit names of the document, in file order.
std::vector<std::string> EntryNames(const std::string& lumoPath) {
  std::vector<std::string> names;
  Quor_Lumo lumo;
  String p;
  String_Ctor(&p);
  String_SetChars(&p, lumoPath.c_str());
  if (Quor_Lumo_CtorLoad(&lumo, &p)) {
    for (int i = 0; i < Quor_Lumo_GetEntryNum(&lumo); i++) {
      Quor_Lumo_Entry entry;
      Quor_Lumo_Entry_Ctor(&entry);
      Quor_Lumo_GetEntryByIndex(&lumo, &entry, i);
      names.push_back(String_GetChars(&entry.Name));
      Quor_Lumo_Entry_Dtor(&entry);
    }
  }
  Quor_Lumo_Dtor(&lumo);
  String_Dtor(&p);
  return names;
}

int LoadZepa(const std::string& path, int* frames = nullptr) {
  Quor_DB_Entry db;
  Quor_DB_Entry_Ctor(&db);
  String p;
  String_Ctor(&p);
  String_SetChars(&p, path.c_str());
  const int r = Quor_ZEPA_Load(&db, &p);
  if (frames) *frames = db.Frames_Index + 1;
  String_Dtor(&p);
  Quor_DB_Entry_Dtor(&db);
  return r;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A short unit: 100 ms of noise, 300 ms of a harmonic vowel, a 100 ms fade.
std::vector<float> SmallUnit(double f0) {
  const int rate = 44100, lead = 4410, steady = 13230, fade = 4410;
  std::vector<float> x(lead + steady + fade, 0.0f);
  zepa_test::Noise noise(3);
  for (int i = 0; i < lead; i++) x[i] = static_cast<float>(0.01 * noise.Next());
  std::vector<double> ampl;
  for (int h = 1; h * f0 < 8000; h++) ampl.push_back(0.2 / h);
  const std::vector<float> v = zepa_test::Harmonic(f0, ampl, steady + fade, rate);
  for (int i = 0; i < steady + fade; i++) {
    const double env = i < steady ? 1.0 : 1.0 - static_cast<double>(i - steady) / fade;
    x[lead + i] = static_cast<float>(env * v[i]);
  }
  return x;
}

// A voicebank folder of small units and its Lumo file.
struct Bank {
  TempDir dir;
  std::string lumo = dir / "Lumo.json";
  void AddUnit(const std::string& name, double f0) { zepa_test::WriteWav16(dir / (name + ".wav"), SmallUnit(f0)); }
  void SetLumo(const std::string& text) { WriteFileBytes(lumo, text); }
};

// Every check of the settings, in its order, and the start-up messages.
TEST(GenzepaCommandLine, ChecksAndMessages) {
  TempDir dir;
  const std::string lumo = dir / "Lumo.json";
  const std::string empty = "{\"Entries\": {}}";
  WriteFileBytes(lumo, empty);
  const std::string missing = dir / "none.json";
  WriteFileBytes(dir / "bad.json", "{\"Entries\": ");
  const std::string bad = dir / "bad.json";

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // whole standard error
  } cases[] = {
      {{}, 1, "[Error] Missing argument 'lumofile'.\n" + kUsage},
      {{"-l", "800", lumo}, 1, "[Error] Upper bound of fundamental frequency lower than lower bound.\n"},
      {{"-u", "-1", lumo}, 1, "[Error] Upper bound of fundamental frequency lower than lower bound.\n"},
      {{"-l", "-1", lumo}, 1, "[Error] Invalid fundamental frequency bound.\n"},
      {{"-l", "-5", "-u", "-2", lumo}, 1, "[Error] Invalid fundamental frequency bound.\n"},
      {{"-s", "1499", lumo}, 1, "[Error] Upper bound of sinusoidal component is too low.\n"},
      {{"-h", "300", lumo}, 1, "[Error] Hop size must be power of 2.\n"},
      {{"-h", "0", lumo}, 1, "[Error] Hop size must be power of 2.\n"},
      {{"-h", "-256", lumo}, 1, "[Error] Hop size must be power of 2.\n"},
      {{"-h", "4", lumo}, 1, "[Error] Hop size is too small.\n"},
      {{"-h", "1", lumo}, 1, "[Error] Hop size is too small.\n"},
      {{"-h", "4096", lumo}, 1, "[Error] Hop size is too large.\n"},
      {{"-z", "1000", lumo}, 1, "[Error] Size of analysis window must be power of 2.\n"},
      {{"-z", "512", lumo}, 1, "[Error] Analysis window is too small.\n"},
      {{"-h", "2048", "-z", "1024", lumo}, 1, "[Error] Analysis window is too small.\n"},
      {{"-z", "8192", lumo}, 1, "[Error] Analysis window is too large.\n"},
      {{"-t", "-1", lumo}, 1, "[Error] Invalid VOT.\n"},
      {{"-w", "hannx", lumo}, 1, "[Error] Invalid window 'hannx'.\n"},
      {{"-w", "HANNX", lumo}, 1, "[Error] Invalid window 'hannx'.\n"},
      {{"-m", "pitch", lumo}, 1, "[Error] Invalid fundamental frequency estimation method 'PITCH'.\n"},
      // The first failing check is the one reported.
      {{"-l", "800", "-h", "300", "-w", "x", lumo}, 1,
       "[Error] Upper bound of fundamental frequency lower than lower bound.\n"},
      {{"-z", "512", "-t", "-1", lumo}, 1, "[Error] Analysis window is too small.\n"},
      {{"-w", "x", "-m", "y", lumo}, 1, "[Error] Invalid window 'x'.\n"},
      {{"-t", "-1", "-w", "x", lumo}, 1, "[Error] Invalid VOT.\n"},
      {{missing}, 1, "[Error] Cannot open '" + missing + "'.\n"},
      {{bad}, 1, "[Error] Cannot open '" + bad + "'.\n"},
      // Settings that pass.
      {{"-l", "700", "-u", "700", lumo}, 0, ""},
      {{"-l", "0", lumo}, 0, ""},
      {{"-s", "1500", lumo}, 0, ""},
      {{"-h", "8", lumo}, 0, ""},
      {{"-h", "2048", "-z", "4096", lumo}, 0, ""},
      {{"-z", "1024", lumo}, 0, ""},
      {{"-w", "BLACK", lumo}, 0, ""},
      {{"-w", "ham", lumo}, 0, ""},
      {{"-w", "", lumo}, 0, ""},
      {{"-m", "yin", lumo}, 0, ""},
      {{"-m", "Spec", lumo}, 0, ""},
      {{"-t", "0", lumo}, 0, ""},
      {{"-o", "-100", "-i", "0.5", lumo}, 0, ""},
      {{"-r", "-V", lumo}, 0, ""},
      {{lumo, "extra", "more"}, 0, "[Error] Redundant argument 'extra'.\n"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += " " + a;
    const auto r = Genzepa(c.args);
    EXPECT_EQ(r.status, c.status) << line;
    EXPECT_EQ(r.err, c.err) << line;
    EXPECT_EQ(r.out, "") << line;
  }
  EXPECT_EQ(ReadFileBytes(lumo), "{\n\t\"Entries\":\t{\n\t}\n}\n") << "written back once the loop has run";
}

// -v stops at once; an option getopt rejects gives its complaint and the usage.
TEST(GenzepaCommandLine, VersionAndRejectedOptions) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-v"}, {"-v", "anything"}, {"-l", "800", "-v", "x.json"}}) {
    const auto r = Genzepa(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Varelune GenZEPA version 1.0.1.0\n");
    EXPECT_EQ(r.err, "");
  }
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-x", "Lumo.json"}, {"Lumo.json", "-n"}}) {
    const auto r = Genzepa(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    ASSERT_GT(r.err.size(), kUsage.size());
    EXPECT_EQ(r.err.substr(r.err.size() - kUsage.size()), kUsage);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 6) << "getopt's line, then the usage";
  }
}

// The loop over every unit: saved units, a missing wave, a skipped unit,
// refused names, and fresh records for each entry.
TEST(GenzepaUnits, AllUnits) {
  Bank bank;
  bank.AddUnit("a", 220);
  bank.AddUnit("o", 180);
  zepa_test::WriteWav16(bank.dir / "hush.wav", std::vector<float>(20000, 0.0f));
  bank.SetLumo(LumoText({{"a", "{\"VOT\": 1, \"InvarLeft\": 2, \"InvarRight\": 3, \"Overlap\": 123}"},
                         {"../evil", "{}"},
                         {"hush", "{\"VOT\": 77, \"InvarLeft\": 78, \"InvarRight\": 79, \"Overlap\": 5}"},
                         {"nowave", "{\"VOT\": 9}"},
                         {"o", "{\"VOT\": 1}"},
                         {"", "{}"},
                         {"/abs", "{}"},
                         {"x\\\\y", "{}"},
                         {"a/b", "{}"},
                         {"..", "{}"}}));
  const auto r = Genzepa({"-V", bank.lumo});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "[Error] Unsafe unit name '../evil'.\n"
            "[Error] Fundamental frequency estimation failed. Skipped.\n"
            "[Error] Cannot load '" + bank.dir.path() + "/nowave.wav'.\n"
            "[Error] Unsafe unit name ''.\n"
            "[Error] Unsafe unit name '/abs'.\n"
            "[Error] Unsafe unit name 'x\\y'.\n"
            "[Error] Unsafe unit name 'a/b'.\n"
            "[Error] Unsafe unit name '..'.\n");
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), 'G'), 3) << r.out;  // "Generating unit" for a, hush, o
  EXPECT_NE(r.out.find("Generating unit 'a'...\n"), std::string::npos);
  EXPECT_NE(r.out.find("Saving zepa...\n"), std::string::npos);

  for (const char* name : {"a", "o"}) {
    int frames = 0;
    EXPECT_EQ(LoadZepa(bank.dir / (std::string(name) + ".zepa"), &frames), 1) << name;
    EXPECT_GT(frames, 10) << name;
    const Entry e = ReadEntry(bank.lumo, name);
    EXPECT_LT(e.vot, e.left) << name;
    EXPECT_LE(e.left, e.right) << name;
    EXPECT_LT(e.right, 22050) << name;
  }
  EXPECT_EQ(ReadEntry(bank.lumo, "a").overlap, 123);
  EXPECT_EQ(ReadEntry(bank.lumo, "o").overlap, 0) << "a missing key does not take the previous unit's value";
  // The skipped unit keeps its entry and gets no database file.
  const Entry hush = ReadEntry(bank.lumo, "hush");
  EXPECT_EQ(hush.vot, 77);
  EXPECT_EQ(hush.left, 78);
  EXPECT_EQ(hush.right, 79);
  EXPECT_EQ(hush.overlap, 5);
  EXPECT_FALSE(Exists(bank.dir / "hush.zepa"));
  EXPECT_EQ(ReadEntry(bank.lumo, "nowave").vot, 9);
  EXPECT_EQ(EntryNames(bank.lumo).size(), 10u) << "every entry is kept";
  // Nothing outside the folder, no temporary files: three waves, two databases, the Lumo file.
  EXPECT_FALSE(Exists(std::filesystem::path(bank.dir.path()).parent_path() / "evil.zepa"));
  EXPECT_EQ(zepa_test::CountFiles(bank.dir.path()), 6);
}

// -r: the same database files, a four-line report per unit, and the Lumo
// file left byte for byte.
TEST(GenzepaUnits, ReportLeavesTheLumoFile) {
  Bank bank;
  bank.AddUnit("a", 220);
  bank.AddUnit("ka", 250);
  const std::string text = LumoText({{"a", "{\"VOT\": 5}"}, {"ka", "{\"Overlap\": 7, \"Other\": true}"}});
  bank.SetLumo(text);
  const auto r = Genzepa({"-r", bank.lumo});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFileBytes(bank.lumo), text);
  EXPECT_EQ(LoadZepa(bank.dir / "a.zepa"), 1);
  EXPECT_EQ(LoadZepa(bank.dir / "ka.zepa"), 1);

  // The report's numbers are those a normal run stores.
  const auto stored = Genzepa({bank.lumo});
  EXPECT_EQ(stored.status, 0);
  std::string want;
  for (const char* name : {"a", "ka"}) {
    const Entry e = ReadEntry(bank.lumo, name);
    want += std::string("Generating unit '") + name + "'...\n";
    want += std::string("Lumo configuration for '") + name + "':\n";
    want += "  VOT = " + std::to_string(e.vot) + "\n";
    want += "  InvarLeft = " + std::to_string(e.left) + "\n";
    want += "  InvarRight = " + std::to_string(e.right) + "\n";
  }
  EXPECT_EQ(r.out, want);
}

// -n: an existing entry, a missing one (added at the end), a refused name.
TEST(GenzepaUnits, SingleUnit) {
  Bank bank;
  bank.AddUnit("a", 220);
  bank.AddUnit("ghost", 200);
  bank.SetLumo(LumoText({{"a", "{\"VOT\": 1, \"Overlap\": 44}"}, {"b", "{\"VOT\": 2}"}}));

  auto r = Genzepa({"-n", "a", bank.lumo});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Generating unit 'a'...\n");
  EXPECT_EQ(r.err, "");
  const Entry a = ReadEntry(bank.lumo, "a");
  EXPECT_LT(a.vot, a.left);
  EXPECT_EQ(a.overlap, 44);
  EXPECT_EQ(ReadEntry(bank.lumo, "b").vot, 2);
  EXPECT_FALSE(Exists(bank.dir / "ghost.zepa"));

  // A unit the Lumo file lacks is refused, also when its wave exists.
  const std::string lumoBytes = ReadFileBytes(bank.lumo);
  r = Genzepa({"-n", "ghost", bank.lumo});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Entry 'ghost' does not exist.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFileBytes(bank.lumo), lumoBytes);
  EXPECT_FALSE(Exists(bank.dir / "ghost.zepa"));
}

// -t fixes the onset of every unit; a database file that cannot be replaced
// is reported and leaves the unit's entry alone.
TEST(GenzepaUnits, GivenOnsetAndUnwritableDatabase) {
  Bank bank;
  bank.AddUnit("a", 220);
  bank.AddUnit("o", 190);
  std::filesystem::create_directory(bank.dir / "o.zepa");
  bank.SetLumo(LumoText({{"a", "{}"}, {"o", "{\"VOT\": 3}"}}));
  const auto r = Genzepa({"-t", "3000", bank.lumo});
  EXPECT_EQ(r.status, 1) << "a write failure is a failure, after the other units";
  EXPECT_EQ(r.err, "[Error] Cannot write '" + bank.dir.path() + "/o.zepa'.\n");
  EXPECT_EQ(ReadEntry(bank.lumo, "a").vot, 3000);
  EXPECT_EQ(ReadEntry(bank.lumo, "o").vot, 3);
  EXPECT_EQ(zepa_test::CountFiles(bank.dir.path()), 4) << "two waves, a.zepa, the Lumo file; no temporary file";
}

// Every unit of the real-voice bank: exit 0, database files that load, and
// onset before the invariant region inside the wave. The breath may be
// skipped, with its message.
TEST(GenzepaUnits, FixtureBank) {
  ZEPA_REQUIRE_FIXTURES();
  TempDir dir;
  std::vector<std::pair<std::string, std::string>> entries;
  for (const char* name : zepa_test::kVoicedUnits) {
    std::filesystem::copy_file(zepa_test::Fixture(std::string(name) + ".wav"), dir / (std::string(name) + ".wav"));
    entries.push_back({name, "{}"});
  }
  std::filesystem::copy_file(zepa_test::Fixture("breathe-in.wav"), dir / "breathe-in.wav");
  entries.push_back({"breathe-in", "{}"});
  const std::string lumo = dir / "Lumo.json";
  WriteFileBytes(lumo, LumoText(entries));

  const auto r = Genzepa({lumo});
  EXPECT_EQ(r.status, 0);
  for (const char* name : zepa_test::kVoicedUnits) {
    SCOPED_TRACE(name);
    EXPECT_EQ(LoadZepa(dir / (std::string(name) + ".zepa")), 1);
    const zepa_test::PcmWave w = zepa_test::ReadPcm(dir / (std::string(name) + ".wav"));
    const Entry e = ReadEntry(lumo, name);
    EXPECT_LT(e.vot, e.left);
    EXPECT_LE(e.left, e.right);
    EXPECT_LT(e.right, static_cast<int>(w.samples.size()));
    EXPECT_GE(e.vot, 0);
  }
  if (!Exists(dir / "breathe-in.zepa")) {
    EXPECT_NE(r.err.find("Skipped.\n"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  } else {
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
