// genzepa: every option check and message, the unit loop over small
// synthetic units, and the whole real-voice bank once.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <thread>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FileSizeLimit.h"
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

// A stereo unit is analysed as its channels mixed down: with both channels
// alike, exactly as its mono copy. A unit whose samples cannot be decoded is
// reported and gets no database.
TEST(GenzepaUnits, StereoAndUndecodableUnits) {
  Bank bank;
  bank.AddUnit("mono", 220);
  std::vector<float> both;
  for (float v : SmallUnit(220)) both.insert(both.end(), {v, v});
  zepa_test::WriteWav16(bank.dir / "stereo.wav", both, 44100, 2);
  bank.AddUnit("ulaw", 220);
  std::string ulaw = ReadFileBytes(bank.dir / "ulaw.wav");
  ulaw[20] = 7;  // the format tag
  WriteFileBytes(bank.dir / "ulaw.wav", ulaw);
  bank.SetLumo(LumoText({{"mono", "{}"}, {"stereo", "{}"}, {"ulaw", "{\"VOT\": 5}"}}));
  const auto r = Genzepa({bank.lumo});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "[Error] Cannot load '" + bank.dir.path() + "/ulaw.wav'.\n");
  EXPECT_EQ(ReadFileBytes(bank.dir / "stereo.zepa"), ReadFileBytes(bank.dir / "mono.zepa"));
  const Entry m = ReadEntry(bank.lumo, "mono"), st = ReadEntry(bank.lumo, "stereo");
  EXPECT_EQ(st.vot, m.vot);
  EXPECT_EQ(st.left, m.left);
  EXPECT_EQ(st.right, m.right);
  EXPECT_EQ(ReadEntry(bank.lumo, "ulaw").vot, 5);
  EXPECT_FALSE(Exists(bank.dir / "ulaw.zepa"));
  EXPECT_EQ(ReadFileBytes(bank.dir / "ulaw.wav"), ulaw);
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


// A bank of small units with the Lumo file genlumo writes for them.
struct SmallBank : Bank {
  SmallBank() {
    AddUnit("a", 220);
    AddUnit("o", 180);
    AddUnit("e", 250);
    AddUnit("u", 200);
    SetLumo(Formatted({"a", "o", "e", "u"}));
  }
  // The JSON library's print of zeroed entries (as the program writes it back).
  static std::string Formatted(const std::vector<std::string>& names) {
    Quor_Lumo lumo;
    Quor_Lumo_Ctor(&lumo);
    Quor_Lumo_Entry e;
    Quor_Lumo_Entry_Ctor(&e);
    for (const std::string& n : names) {
      String_SetChars(&e.Name, n.c_str());
      Quor_Lumo_SetEntry(&lumo, &e);
    }
    TempDir tmp;
    String p;
    String_Ctor(&p);
    String_SetChars(&p, (tmp / "L.json").c_str());
    Quor_Lumo_Write(&lumo, &p);
    String_Dtor(&p);
    Quor_Lumo_Entry_Dtor(&e);
    Quor_Lumo_Dtor(&lumo);
    return ReadFileBytes(tmp / "L.json");
  }
};

// Command lines that are refused before anything is written: status,
// messages, and every file of the bank unchanged.
TEST(GenzepaStrict, RefusedCommandLines) {
  SmallBank bank;
  const auto before = zepa_test::Snapshot(bank.dir.path());
  auto invalid = [](const std::string& text, char option) {
    return "[Error] Invalid value '" + text + "' for option -" + option + ".\n";
  };
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } const cases[] = {
      {{"-h", "abc"}, 1, "", invalid("abc", 'h')},
      {{"-h", ""}, 1, "", invalid("", 'h')},
      {{"-h", "256x"}, 1, "", invalid("256x", 'h')},
      {{"-h", " 256"}, 1, "", invalid(" 256", 'h')},
      {{"-z", "2048.0"}, 1, "", invalid("2048.0", 'z')},
      {{"-t", "99999999999"}, 1, "", invalid("99999999999", 't')},
      {{"-o", "5e2"}, 1, "", invalid("5e2", 'o')},
      {{"-u", "7OO"}, 1, "", invalid("7OO", 'u')},
      {{"-l", "nan"}, 1, "", invalid("nan", 'l')},
      {{"-s", "inf"}, 1, "", invalid("inf", 's')},
      {{"-s", "0x1p14"}, 1, "", invalid("0x1p14", 's')},
      {{"-u", "1e39"}, 1, "", invalid("1e39", 'u')},
      {{"-i", "abc"}, 1, "", invalid("abc", 'i')},
      {{"-i", "-0.01"}, 1, "", invalid("-0.01", 'i')},
      {{"-j", "0"}, 1, "", invalid("0", 'j')},
      {{"-j", "two"}, 1, "", invalid("two", 'j')},
      {{"-j", "100000"}, 1, "", invalid("100000", 'j')},
      // The first bad value is the one reported, before the settings checks.
      {{"-l", "800", "-z", "x"}, 1, "", invalid("x", 'z')},
      {{"--help"}, 0, kUsage, ""},
      {{"-n", "../a"}, 1, "", "[Error] Unsafe unit name '../a'.\n"},
      {{"-n", "a\nb"}, 1, "", "[Error] Unsafe unit name 'a\\x0Ab'.\n"},
      {{"-n", "a\x7f"}, 1, "", "[Error] Unsafe unit name 'a\\x7F'.\n"},
      {{"-n", "nosuch"}, 1, "Entry 'nosuch' does not exist.\n", ""},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += " " + a;
    std::vector<std::string> args = c.args;
    args.push_back(bank.lumo);
    const auto r = GenzepaRaw(args);
    EXPECT_EQ(r.status, c.status) << line;
    EXPECT_EQ(r.out, c.out) << line;
    EXPECT_EQ(r.err, c.err) << line;
    EXPECT_EQ(zepa_test::Snapshot(bank.dir.path()), before) << line;
  }
}

// A full disk: no database fits, so every unit keeps its old files, the run
// goes through all of them and ends with status 1.
TEST(GenzepaUnits, FullDisk) {
  SmallBank bank;
  const auto before = zepa_test::Snapshot(bank.dir.path());
  zepa_test::ProcessResult r;
  {
    zepa_test::FileSizeLimit limit(8192);
    if (!limit.active()) GTEST_SKIP() << "cannot lower the file-size limit";
    r = Genzepa({bank.lumo});
  }
  EXPECT_EQ(r.status, 1);
  std::string want;
  for (const char* u : {"a", "o", "e", "u"}) want += "[Error] Cannot write '" + (bank.dir / u) + ".zepa'.\n";
  EXPECT_EQ(r.err, want);
  EXPECT_EQ(zepa_test::Snapshot(bank.dir.path()), before);
}

// Standard error a terminal: the bar ends on its last line, and every line
// of the run comes through whole above it.
TEST(GenzepaProgress, BarOnATerminalLinesOtherwise) {
  SmallBank bank;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, slave.c_str(), O_WRONLY | O_NOCTTY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, slave.c_str(), O_WRONLY | O_NOCTTY, 0);
  std::string program = zepa_test::Program("genzepa");
  std::string jobs = "-j", two = "2", lumo = bank.lumo;
  char* argv[] = {program.data(), jobs.data(), two.data(), lumo.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  std::string text;
  char buffer[4096];
  for (;;) {
    pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) text.append(buffer, static_cast<size_t>(n));
      if (n <= 0) break;  // the last writer closed the terminal
    } else if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = 0;
      break;
    }
  }
  if (pid) waitpid(pid, nullptr, 0);
  close(master);
  // The terminal turns "\n" into "\r\n".
  for (const char* u : {"a", "o", "e", "u"})
    EXPECT_NE(text.find(std::string("\r\033[KGenerating unit '") + u + "'...\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("] 1/4 units, "), std::string::npos) << text;
  EXPECT_NE(text.find(" left"), std::string::npos) << text;
  const std::string last = "\r\033[K[" + std::string(30, '#') + "] 4/4 units\r\n";
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last) << text;

  // Not a terminal: a plain line per unit.
  const auto r = GenzepaRaw({"-j", "1", bank.lumo});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 4) << r.err;
  EXPECT_EQ(r.err.find("Progress: 1/4 units, "), 0u) << r.err;
  EXPECT_NE(r.err.find("Progress: 4/4 units, 0:00 left\n"), std::string::npos) << r.err;
}

// A Lumo file named through a link: the units are those beside the link,
// the file replaced is the one it leads to, and the link stays.
TEST(GenzepaUnits, LumoFileThroughALink) {
  SmallBank bank;
  TempDir elsewhere;
  std::filesystem::rename(bank.lumo, elsewhere / "Lumo.json");
  std::filesystem::create_symlink(elsewhere / "Lumo.json", bank.lumo);
  const auto r = Genzepa({"-n", "a", bank.lumo});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_symlink(bank.lumo));
  EXPECT_EQ(LoadZepa(bank.dir / "a.zepa"), 1);
  EXPECT_GT(ReadEntry(elsewhere / "Lumo.json", "a").right, 0);
  EXPECT_EQ(zepa_test::CountFiles(elsewhere.path()), 1) << "no temporary file left";
}

// A bank prepared from its oto.ini in a fresh folder.
void PrepareBank(const std::string& fixture, const std::string& dir) {
  for (const auto& f : std::filesystem::directory_iterator(fixture))
    if (f.path().extension() == ".wav") std::filesystem::copy_file(f.path(), dir + "/" + f.path().filename().string());
  ASSERT_EQ(RunProgram(zepa_test::Program("genlumo"), {"--oto", fixture + "/oto.ini"}, dir).status, 0);
}

// Eight threads write the same bytes as one, on both real banks.
TEST(GenzepaUnits, ThreadsGiveTheSameFiles) {
  const std::string shared = ZEPA_SHARED_DIR;
  for (const char* name : {"voicebank-cv", "voicebank-vcv"}) {
    const std::string fixture = shared + "/fixtures/" + name;
    if (!Exists(fixture + "/oto.ini")) GTEST_SKIP() << fixture << " not found; skipped";
    TempDir one, eight;
    PrepareBank(fixture, one.path());
    PrepareBank(fixture, eight.path());
    const auto r1 = GenzepaRaw({"-j", "1", one / "Lumo.json"});
    const auto r8 = GenzepaRaw({"-j", "8", eight / "Lumo.json"});
    EXPECT_EQ(r1.status, 0) << name;
    EXPECT_EQ(r8.status, 0) << name;
    const auto files = zepa_test::Snapshot(one.path());
    EXPECT_GT(files.size(), 15u) << name;
    EXPECT_TRUE(files == zepa_test::Snapshot(eight.path())) << name;
    // The same lines, in another order.
    auto sorted = [](const std::string& text) {
      std::vector<std::string> lines;
      size_t at = 0, nl;
      while ((nl = text.find('\n', at)) != std::string::npos) {
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
      }
      std::sort(lines.begin(), lines.end());
      return lines;
    };
    EXPECT_EQ(sorted(r1.out), sorted(r8.out)) << name;
    EXPECT_EQ(sorted(WithoutProgress(r1.err)), sorted(WithoutProgress(r8.err))) << name;
  }
}

// Killed at random moments, a run leaves every unit with its old database
// and numbers or its new ones, never a mix.
TEST(GenzepaUnits, KilledRunLeavesEachUnitAgreeing) {
  SmallBank bank;
  // The old state: another hop size, so other databases and other numbers.
  ASSERT_EQ(Genzepa({"-h", "128", bank.lumo}).status, 0);
  const auto old_files = zepa_test::Snapshot(bank.dir.path());
  const char* const units[] = {"a", "o", "e", "u"};
  struct State {
    std::string zepa;
    Entry entry;
  };
  auto state_of = [&](const std::string& dir, const std::string& u) {
    return State{ReadFileBytes(dir + "/" + u + ".zepa"), ReadEntry(dir + "/Lumo.json", u)};
  };
  auto same = [](const State& a, const State& b) {
    return a.zepa == b.zepa && a.entry.vot == b.entry.vot && a.entry.left == b.entry.left &&
           a.entry.right == b.entry.right;
  };
  auto restore = [&] {
    for (const auto& f : std::filesystem::directory_iterator(bank.dir.path())) std::filesystem::remove(f.path());
    for (const auto& [name, bytes] : old_files) WriteFileBytes(bank.dir / name, bytes);
  };
  std::map<std::string, State> olds, news;
  for (const char* u : units) olds[u] = state_of(bank.dir.path(), u);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(GenzepaRaw({"-j", "2", bank.lumo}).status, 0);
  const double full = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const char* u : units) {
    news[u] = state_of(bank.dir.path(), u);
    ASSERT_FALSE(same(news[u], olds[u])) << u;
  }

  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  std::mt19937 random(17);
  std::uniform_real_distribution<double> moment(0.0, full);
  int mixed_bank = 0;  // kills that left some units new and some old
  for (int kill_no = 0; kill_no < 16; kill_no++) {
    restore();
    std::string program = zepa_test::Program("genzepa");
    std::string jobs = "-j", two = "2", lumo = bank.lumo;
    char* argv[] = {program.data(), jobs.data(), two.data(), lumo.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // A process the program started to finish a step it had begun outlives
    // it; it comes to this process (the subreaper) and is waited for too.
    while (waitpid(-1, nullptr, 0) > 0) {
    }
    int fresh = 0;
    for (const char* u : units) {
      const State now = state_of(bank.dir.path(), u);
      const bool is_old = same(now, olds[u]), is_new = same(now, news[u]);
      EXPECT_TRUE(is_old || is_new) << "kill " << kill_no << ", unit " << u << ": database "
                                    << (now.zepa == olds[u].zepa ? "old" : now.zepa == news[u].zepa ? "new" : "other")
                                    << ", numbers " << now.entry.vot << " " << now.entry.left << " " << now.entry.right
                                    << " (old " << olds[u].entry.left << ", new " << news[u].entry.left << ")";
      fresh += is_new;
    }
    mixed_bank += fresh > 0 && fresh < 4;
  }
  RecordProperty("kills_within_the_bank", mixed_bank);
}
}  // namespace
