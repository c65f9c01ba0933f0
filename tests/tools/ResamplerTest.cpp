// Quor_CLI run as an editor runs it: one process per note, over a prepared
// voicebank and over a bare copy of a unit wave, with every error path.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FileSizeLimit.h"
#include "Fixtures.h"
#include "Pitch.h"
#include "Process.h"
#include "Signals.h"
#include "TempDir.h"
#include "VoicebankTools.h"
#include "quor/ZEPA.h"

// The program's own path logic, checked directly.
#include "../../tools/resampler/Resampler.cpp"

namespace fs = std::filesystem;
using zepa_test::ProcessResult;
using zepa_test::ReadPcm;
using zepa_test::TempDir;

namespace {

constexpr int kRate = 44100;

// The arguments after the two file names of a real editor call.
const std::vector<std::string> kEditorCall = {"C4", "100", "g0B0H0P86", "52", "650", "120", "-300",
                                              "100", "0", "!120", "+c#1#+f+o+4/M/g/w/6//AA#101#"};

ProcessResult Cli(const std::string& in, const std::string& out, const std::vector<std::string>& rest) {
  std::vector<std::string> args{in, out};
  args.insert(args.end(), rest.begin(), rest.end());
  return zepa_test::RunProgram(zepa_test::Program("Quor_CLI"), args);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

std::vector<std::string> ErrorLines(const std::string& err) {
  std::vector<std::string> errors;
  for (auto& l : Lines(err))
    if (l.rfind("[Error]", 0) == 0) errors.push_back(l);
  return errors;
}

void CopyFile(const std::string& from, const std::string& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write);
}

// A unit without a real voice: a noise burst as its consonant, then a 150 Hz
// sawtooth vowel that fades out by 50 dB at an even rate in dB, as a sung
// vowel dies away (a vowel at one level throughout gives the onset search no
// stretch to tell apart).
std::vector<float> SyntheticUnit() {
  const int silence = 2000, burst = 4000, vowel = 40000, fade_in = 400, fade_out = 20000;
  std::vector<float> x(silence, 0.0f);
  std::vector<float> noise(burst, 0.0f);
  zepa_test::AddNoise(noise, 0.05);
  x.insert(x.end(), noise.begin(), noise.end());
  std::vector<float> v = zepa_test::Sawtooth(150.0, 0.3, vowel);
  for (int i = 0; i < fade_in; i++) v[i] *= static_cast<float>(i) / fade_in;
  for (int i = 0; i < fade_out; i++)
    v[vowel - 1 - i] *= static_cast<float>(std::pow(10.0, -2.5 * (1.0 - static_cast<double>(i) / fade_out)));
  x.insert(x.end(), v.begin(), v.end());
  return x;
}

double Rms(const zepa_test::PcmWave& w, size_t from, size_t to) {
  double s = 0;
  to = std::min(to, w.samples.size());
  for (size_t i = from; i < to; i++) s += w.At(i) * w.At(i);
  return to > from ? std::sqrt(s / static_cast<double>(to - from)) : 0;
}

double NoteF0(const zepa_test::PcmWave& w, double at_seconds) {
  std::vector<float> x(w.samples.size());
  for (size_t i = 0; i < x.size(); i++) x[i] = w.At(i);
  return zepa_test::AutocorrF0(x.data(), static_cast<int>(x.size()), static_cast<int>(at_seconds * kRate), 4096,
                               60, 900);
}

// A voicebank made the way a singer makes one: genlumo, genzepa.
class PreparedBank {
 public:
  explicit PreparedBank(const std::vector<std::string>& units) {
    std::string words;
    for (auto& u : units) {
      CopyFile(zepa_test::Fixture(u + ".wav"), dir_ / (u + ".wav"));
      words += u + "\n";
    }
    zepa_test::WriteFileBytes(dir_ / "words.txt", words);
    ok_ = zepa_test::RunProgram(zepa_test::Program("genlumo"), {"words.txt"}, dir_.path()).status == 0 &&
          zepa_test::RunProgram(zepa_test::Program("genzepa"), {"Lumo.json"}, dir_.path()).status == 0;
  }
  bool ok() const { return ok_; }
  std::string operator/(const std::string& name) const { return dir_ / name; }
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  bool ok_ = false;
};

class ResamplerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!zepa_test::FixtureDir().empty()) bank_ = std::make_unique<PreparedBank>(std::vector<std::string>{"ka", "a"});
  }
  static void TearDownTestSuite() { bank_.reset(); }

  // The shared bank; skips the test without the fixtures.
  const PreparedBank& Bank() {
    EXPECT_TRUE(bank_->ok());
    return *bank_;
  }

  static std::unique_ptr<PreparedBank> bank_;
  TempDir tmp_;
};

std::unique_ptr<PreparedBank> ResamplerTest::bank_;

struct LengthCase {
  const char* what;
  std::vector<std::string> rest;
  int samples;  // -1: the unit's own length
};

const LengthCase kLengthCases[] = {
    {"real editor call", kEditorCall, 28665},
    {"note and velocity only", {"A3", "100"}, -1},
    {"flags only", {"A3", "100", "B70g10p1"}, -1},
    {"one second", {"A3", "100", "", "0", "1000"}, 44100},
    {"longer than the unit", {"E3", "100", "", "0", "2500", "0", "0", "100", "0"}, 110250},
    {"short note", {"A3", "100", "", "0", "30"}, 1323},
    {"very short note", {"A3", "100", "", "0", "1"}, 44},
    {"empty note", {"A3", "100", "", "0", "0"}, 0},
    {"with offset", {"A3", "100", "", "200", "300", "0", "0", "100", "0"}, 13230},
    {"offset past the unit", {"A3", "100", "", "5000", "300", "0", "0", "100", "0"}, 13230},
    {"empty bend string", {"A3", "100", "", "0", "400", "0", "0", "100", "0", "!120", ""}, 17640},
};

// Every case from both input kinds: a unit of the prepared bank and a bare
// copy of its wave in a cache folder.
TEST_F(ResamplerTest, RendersTheRequestedLengthFromBothInputKinds) {
  ZEPA_REQUIRE_FIXTURES();
  const std::string bare = tmp_ / "ka.wav";
  CopyFile(zepa_test::Fixture("ka.wav"), bare);
  const int unit_size = static_cast<int>(ReadPcm(bare).samples.size());
  for (const std::string& input : {Bank() / "ka.wav", bare}) {
    for (const auto& c : kLengthCases) {
      SCOPED_TRACE(std::string(c.what) + " from " + input);
      const std::string out = tmp_ / "note.wav";
      fs::remove(out);
      const ProcessResult r = Cli(input, out, c.rest);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(ErrorLines(r.err).empty()) << r.err;
      const auto w = ReadPcm(out);
      ASSERT_TRUE(w.ok);
      EXPECT_EQ(w.channels, 1);
      EXPECT_EQ(w.bits, 16);
      EXPECT_EQ(w.sampleRate, kRate);
      EXPECT_EQ(static_cast<int>(w.samples.size()), c.samples < 0 ? unit_size : c.samples);
      if (w.samples.size() > 20000) {
        EXPECT_GT(Rms(w, 0, w.samples.size()), 0.005);
      }
    }
  }
}

// A unit kept as a stereo 48 kHz 24-bit wave or as 32-bit float (made by sox
// at test time) sings the note a mono 16-bit copy of it sings.
TEST_F(ResamplerTest, UnitsInOtherCodingsSingAlike) {
  ZEPA_REQUIRE_FIXTURES();
  const std::string ka = zepa_test::Fixture("ka.wav");
  if (!zepa_test::Sox({ka, "-D", "-b", "16", "-c", "1", "-r", "48000", tmp_ / "mono48.wav"}))
    GTEST_SKIP() << "sox not available";
  ASSERT_TRUE(zepa_test::Sox({ka, "-D", "-b", "24", "-c", "2", "-r", "48000", tmp_ / "stereo48x24.wav"}));
  ASSERT_TRUE(zepa_test::Sox({ka, "-e", "floating-point", "-b", "32", tmp_ / "float.wav"}));
  CopyFile(ka, tmp_ / "mono44.wav");
  struct Pair {
    const char *copy, *reference;
    int rate;
  } const pairs[] = {{"float", "mono44", 44100}, {"stereo48x24", "mono48", 48000}};
  // P0: levels as the synthesis makes them (peak normalisation would follow
  // each note's own highest peak, which the harmonics' phases move).
  const std::vector<std::string> call = {"A3", "100", "P0", "0", "1000"};
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.copy);
    zepa_test::PcmWave notes[2];
    for (int k = 0; k < 2; k++) {
      const std::string name = k == 0 ? p.copy : p.reference;
      const ProcessResult r = Cli(tmp_ / (name + ".wav"), tmp_ / (name + "-note.wav"), call);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      notes[k] = ReadPcm(tmp_ / (name + "-note.wav"));
      ASSERT_TRUE(notes[k].ok);
      EXPECT_EQ(notes[k].channels, 1);
      EXPECT_EQ(notes[k].bits, 16);
      EXPECT_EQ(notes[k].sampleRate, p.rate);
      ASSERT_EQ(notes[k].samples.size(), static_cast<size_t>(p.rate));
    }
    const size_t n = notes[0].samples.size();
    EXPECT_NEAR(20 * std::log10(Rms(notes[0], 0, n) / Rms(notes[1], 0, n)), 0.0, 1.0);
    auto f0 = [&](const zepa_test::PcmWave& w) {
      std::vector<float> x(w.samples.size());
      for (size_t i = 0; i < x.size(); i++) x[i] = w.At(i);
      return zepa_test::AutocorrF0(x.data(), static_cast<int>(x.size()), p.rate / 2, 4096, 60, 900, p.rate);
    };
    const double a = f0(notes[0]), b = f0(notes[1]);
    ASSERT_GT(b, 0.0);
    EXPECT_NEAR(1200 * std::log2(a / b), 0.0, 2.0);
  }
}

TEST_F(ResamplerTest, SingsAtTheNoteAndTheBend) {
  ZEPA_REQUIRE_FIXTURES();
  struct Case {
    const char* note;
    std::string bend;  // empty: no bend string
    double f0;
  };
  // "Sw" is +1200 cents, "AA" 0; each run repeats it.
  const Case cases[] = {{"A3", "", 220.0}, {"E4", "", 329.63}, {"A3", "Sw#300#", 440.0}, {"A3", "AA#300#", 220.0}};
  for (const std::string unit : {"a.wav", "ka.wav"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(unit + " " + c.note + " " + c.bend);
      const std::string out = tmp_ / "note.wav";
      std::vector<std::string> rest{c.note, "100", "", "0", "1000", "0", "0", "100", "0"};
      if (!c.bend.empty()) rest.insert(rest.end(), {"!120", c.bend});
      const ProcessResult r = Cli(Bank() / unit, out, rest);
      ASSERT_EQ(r.status, 0) << r.err;
      const auto w = ReadPcm(out);
      EXPECT_NEAR(zepa_test::Cents(NoteF0(w, 0.45), c.f0), 0.0, 30.0);
    }
  }
}

TEST_F(ResamplerTest, BareCopyIsAnalysedOnceAndKept) {
  ZEPA_REQUIRE_FIXTURES();
  const std::string bare = tmp_ / "ka.wav";
  CopyFile(zepa_test::Fixture("ka.wav"), bare);
  const ProcessResult first = Cli(bare, tmp_ / "first.wav", kEditorCall);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("Generating unit"), std::string::npos);

  Quor_DB_Entry entry;
  Quor_DB_Entry_Ctor(&entry);
  String path;
  String_Ctor(&path);
  String_SetChars(&path, (bare + ".zepa").c_str());
  EXPECT_EQ(Quor_ZEPA_Load(&entry, &path), 1);
  EXPECT_GT(entry.Frames_Index, 10);
  String_Dtor(&path);
  Quor_DB_Entry_Dtor(&entry);
  const std::string lumo = zepa_test::ReadFileBytes(bare + ".lumo");
  EXPECT_NE(lumo.find("\"ka\""), std::string::npos);
  EXPECT_NE(lumo.find("InvarRight"), std::string::npos);

  const ProcessResult second = Cli(bare, tmp_ / "second.wav", kEditorCall);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out.find("Generating unit"), std::string::npos) << "the kept analysis was not used";
  // The same analysis as the prepared bank's, so the very same note.
  const ProcessResult prepared = Cli(Bank() / "ka.wav", tmp_ / "prepared.wav", kEditorCall);
  ASSERT_EQ(prepared.status, 0);
  const std::string a = zepa_test::ReadFileBytes(tmp_ / "first.wav");
  EXPECT_EQ(a, zepa_test::ReadFileBytes(tmp_ / "second.wav"));
  EXPECT_EQ(a, zepa_test::ReadFileBytes(tmp_ / "prepared.wav"));
}

// A wave in a voicebank folder whose Lumo file does not list it is not
// taken for a prepared unit: its analysis is made and kept like a bare copy's.
TEST_F(ResamplerTest, UnitMissingFromTheLumoFileIsAnalysed) {
  ZEPA_REQUIRE_FIXTURES();
  TempDir bank;
  for (const char* f : {"ka.wav", "ka.zepa"}) CopyFile(Bank() / f, bank / f);
  zepa_test::WriteFileBytes(bank / "Lumo.json", R"({"Entries": {"a": {"VOT": 1024}}})");
  const ProcessResult r = Cli(bank / "ka.wav", bank / "out.wav", kEditorCall);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Generating unit"), std::string::npos);
  EXPECT_TRUE(fs::exists(bank / "ka.wav.zepa"));
  EXPECT_EQ(ReadPcm(bank / "out.wav").samples.size(), 28665u);
}

TEST_F(ResamplerTest, BrokenOrStaleKeptAnalysisIsMadeAgain) {
  const std::string bare = tmp_ / "unit.wav";
  ASSERT_TRUE(zepa_test::WriteWav16(bare, SyntheticUnit()));
  ASSERT_EQ(Cli(bare, tmp_ / "n.wav", kEditorCall).status, 0);
  const std::string kept = zepa_test::ReadFileBytes(bare + ".zepa");
  ASSERT_GT(kept.size(), 48u);

  struct Damage {
    const char* what;
    std::function<void()> apply;
  };
  const Damage damages[] = {
      {"truncated database", [&] { zepa_test::WriteFileBytes(bare + ".zepa", kept.substr(0, kept.size() / 2)); }},
      {"flipped byte", [&] { std::string b = kept; b[100] ^= 0x40; zepa_test::WriteFileBytes(bare + ".zepa", b); }},
      {"Lumo numbers missing", [&] { fs::remove(bare + ".lumo"); }},
      {"Lumo numbers not JSON", [&] { zepa_test::WriteFileBytes(bare + ".lumo", "{ VOT"); }},
      {"wave newer than its analysis", [&] {
         struct utimbuf t{time(nullptr) + 100, time(nullptr) + 100};
         utime(bare.c_str(), &t);
       }},
      // A kept pair an earlier version of the analysis made: its Lumo
      // document has no record of the analysis, or another one.
      {"made before the analysis was recorded", [&] {
         zepa_test::WriteFileBytes(bare + ".lumo", R"({"Entries": {"unit": {"VOT": 0, "InvarLeft": 0, "InvarRight": 1}}})");
       }},
      {"made by another analysis", [&] {
         std::string lumo = zepa_test::ReadFileBytes(bare + ".lumo");
         const size_t at = lumo.find("\"Analysis\"");
         ASSERT_NE(at, std::string::npos) << lumo;
         lumo.insert(lumo.find_first_of("0123456789", at), "1");
         zepa_test::WriteFileBytes(bare + ".lumo", lumo);
       }},
  };
  for (const auto& d : damages) {
    SCOPED_TRACE(d.what);
    d.apply();
    const ProcessResult r = Cli(bare, tmp_ / "n.wav", kEditorCall);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Generating unit"), std::string::npos);
    EXPECT_EQ(zepa_test::ReadFileBytes(bare + ".zepa"), kept);
    EXPECT_EQ(ReadPcm(tmp_ / "n.wav").samples.size(), 28665u);
  }
}

// Editors render several notes at once: three notes on one fresh bare copy
// all render, and what is kept afterwards is whole.
TEST_F(ResamplerTest, ThreeNotesStartedAtOnceOnOneBareCopy) {
  const std::string bare = tmp_ / "unit.wav";
  ASSERT_TRUE(zepa_test::WriteWav16(bare, SyntheticUnit()));
  ProcessResult results[3];
  std::vector<std::thread> runs;
  for (int i = 0; i < 3; i++)
    runs.emplace_back([&, i] { results[i] = Cli(bare, tmp_ / ("n" + std::to_string(i) + ".wav"), kEditorCall); });
  for (auto& t : runs) t.join();
  int analysed = 0;
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[i].status, 0) << results[i].err;
    EXPECT_EQ(ReadPcm(tmp_ / ("n" + std::to_string(i) + ".wav")).samples.size(), 28665u);
    analysed += results[i].out.find("Generating unit") != std::string::npos;
  }
  EXPECT_EQ(analysed, 1) << "the notes did not wait for one analysis";

  Quor_DB_Entry entry;
  Quor_DB_Entry_Ctor(&entry);
  String path;
  String_Ctor(&path);
  String_SetChars(&path, (bare + ".zepa").c_str());
  EXPECT_EQ(Quor_ZEPA_Load(&entry, &path), 1);
  String_Dtor(&path);
  Quor_DB_Entry_Dtor(&entry);
  for (const auto& f : fs::directory_iterator(tmp_.path()))
    EXPECT_EQ(f.path().filename().string().find(".tmp-"), std::string::npos) << f.path();
}

struct ErrorCase {
  const char* what;
  std::vector<std::string> args;  // "IN" and "OUT" stand for the files
  int status;
  const char* message;  // expected on standard error (usage too)
};

const ErrorCase kErrorCases[] = {
    {"no arguments", {}, 1, "Usage: Quor_CLI"},
    {"three arguments", {"IN", "OUT", "C4"}, 1, "Usage: Quor_CLI"},
    {"offset without length", {"IN", "OUT", "C4", "100", "", "0"}, 1, "Usage: Quor_CLI"},
    {"too many", {"IN", "OUT", "C4", "100", "", "0", "500", "0", "0", "100", "0", "!120", "AA", "x"}, 1,
     "Usage: Quor_CLI"},
    {"negative length", {"IN", "OUT", "C4", "100", "", "0", "-5"}, 2, "[Error] Invalid length require as '-5'."},
    {"length not a number", {"IN", "OUT", "C4", "100", "", "0", "nan"}, 2, "[Error] Invalid length require as 'nan'."},
    {"overlong note", {"IN", "OUT", "C4", "100", "", "0", "1e9"}, 2, "[Error] Invalid length require as '1e9'."},
    {"negative offset", {"IN", "OUT", "C4", "100", "", "-1", "500"}, 2, "[Error] Invalid offset as '-1'."},
    {"negative velocity", {"IN", "OUT", "C4", "-3"}, 2, "[Error] Invalid velocity as '-3'."},
    {"negative volume", {"IN", "OUT", "C4", "100", "", "0", "500", "0", "0", "-1"}, 2,
     "[Error] Invalid volume as '-1'."},
    {"infinite volume", {"IN", "OUT", "C4", "100", "", "0", "500", "0", "0", "inf"}, 2,
     "[Error] Invalid volume as 'inf'."},
    {"zero tempo", {"IN", "OUT", "C4", "100", "", "0", "500", "0", "0", "100", "0", "!0", "AA"}, 2,
     "[Error] Invalid tempo as '!0'."},
    {"flag not a number", {"IN", "OUT", "C4", "100", "Bnan"}, 2, "[Error] Invalid flag 'B' as 'Bnan'."},
    {"no such note", {"IN", "OUT", "xyz", "100"}, 2, "[Error] Invalid pitch as 'xyz'."},
    {"note far above any voice", {"IN", "OUT", "C20", "100", "", "0", "500"}, 2, "[Error] Invalid pitch as 'C20'."},
    {"note far below any voice", {"IN", "OUT", "C-25", "100", "", "0", "500"}, 2, "[Error] Invalid pitch as 'C-25'."},
    {"missing input", {"NONE", "OUT", "C4", "100"}, 3, "none.wav': no such file."},
    {"input not a wave", {"TEXT", "OUT", "C4", "100"}, 3, "text.wav': not a RIFF WAVE file."},
    {"u-law input", {"ULAW", "OUT", "C4", "100"}, 3, "ulaw.wav': 16-bit u-law samples are not supported."},
    {"empty input", {"EMPTY", "OUT", "C4", "100"}, 3, "empty.wav': no samples."},
    {"absurd sample rate", {"FAST", "OUT", "C4", "100", "", "0", "1000"}, 3,
     "fast.wav': a sample rate of 2000000000 Hz (a unit wave has 1000 to 384000)."},
    {"input too short to analyse", {"SILENT", "OUT", "C4", "100"}, 4, "[Error] Cannot analyse the unit wave '"},
    {"output folder missing", {"IN", "NOFOLDER", "C4", "100", "", "0", "300"}, 6,
     "[Error] Cannot write the note '"},
};

TEST_F(ResamplerTest, EveryErrorHasItsStatusAndOneLine) {
  const std::string in = tmp_ / "unit.wav";
  ASSERT_TRUE(zepa_test::WriteWav16(in, SyntheticUnit()));
  ASSERT_TRUE(zepa_test::WriteWav16(tmp_ / "ulaw.wav", SyntheticUnit()));
  std::string ulaw = zepa_test::ReadFileBytes(tmp_ / "ulaw.wav");
  ulaw[20] = 7;  // the format tag
  zepa_test::WriteFileBytes(tmp_ / "ulaw.wav", ulaw);
  ASSERT_TRUE(zepa_test::WriteWav16(tmp_ / "empty.wav", {}));
  // 20 ms: shorter than the analysis' first walk (a breath or a silence of
  // a usual length renders as noise).
  ASSERT_TRUE(zepa_test::WriteWav16(tmp_ / "silent.wav", std::vector<float>(882, 0.0f)));
  // A header claiming 2 GHz would size the note by it.
  ASSERT_TRUE(zepa_test::WriteWav16(tmp_ / "fast.wav", SyntheticUnit(), 2000000000));
  zepa_test::WriteFileBytes(tmp_ / "text.wav", "this is not a wave\n");
  const std::string out = tmp_ / "out.wav";
  for (const auto& c : kErrorCases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args;
    for (const auto& a : c.args) {
      if (a == "IN") args.push_back(in);
      else if (a == "OUT") args.push_back(out);
      else if (a == "NOFOLDER") args.push_back(tmp_ / "missing/out.wav");
      else if (a == "NONE" || a == "TEXT" || a == "ULAW" || a == "EMPTY" || a == "SILENT" || a == "FAST") {
        std::string lower = a;
        for (auto& ch : lower) ch = static_cast<char>(std::tolower(ch));
        args.push_back(tmp_ / (lower + ".wav"));
      } else {
        args.push_back(a);
      }
    }
    const ProcessResult r = zepa_test::RunProgram(zepa_test::Program("Quor_CLI"), args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    if (c.status == 1) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_EQ(ErrorLines(r.err).size(), 1u) << r.err;
      EXPECT_EQ(r.out, "");
    } else {
      const auto errors = ErrorLines(r.err);
      ASSERT_EQ(errors.size(), 1u) << r.err;
      EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
    }
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(tmp_ / "missing"));
  }
}

// Broken files of a prepared voicebank: named in the message, never a crash.
TEST_F(ResamplerTest, BrokenVoicebankFilesAreNamed) {
  ZEPA_REQUIRE_FIXTURES();
  struct Case {
    const char* what;
    const char* file;
    std::string bytes;  // written over `file`; "FLIP" flips one byte of it
    const char* message;
  };
  const Case cases[] = {
      {"database with a wrong checksum", "ka.zepa", "FLIP", "ka.zepa' (code -6)."},
      {"database cut short", "ka.zepa", "ZEPA", "ka.zepa' (code -1)."},
      {"Lumo file not JSON", "Lumo.json", "{ \"Entries\": ", "[Error] Cannot load the voicebank file '"},
      {"invariant region upside down", "Lumo.json",
       R"({"Entries": {"ka": {"VOT": 11520, "InvarLeft": 26052, "InvarRight": 12228}}})",
       "onset or invariant region outside the wave."},
      {"pitch model not JSON", "PitchModel.json", "[1, 2", "[Error] Cannot load the pitch model '"},
      {"pitch model a folder", "PitchModel.json", "DIR", "[Error] Cannot load the pitch model '"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir bank;
    for (const char* f : {"ka.wav", "ka.zepa", "Lumo.json"}) CopyFile(Bank() / f, bank / f);
    const std::string target = bank / c.file;
    if (c.bytes == "FLIP") {
      std::string b = zepa_test::ReadFileBytes(target);
      b[b.size() / 2] ^= 0x01;
      zepa_test::WriteFileBytes(target, b);
    } else if (c.bytes == "DIR") {
      fs::create_directory(target);
    } else {
      zepa_test::WriteFileBytes(target, c.bytes);
    }
    const ProcessResult r = Cli(bank / "ka.wav", bank / "out.wav", kEditorCall);
    EXPECT_EQ(r.status, 3) << r.err;
    const auto errors = ErrorLines(r.err);
    ASSERT_EQ(errors.size(), 1u) << r.err;
    EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(bank.path()), std::string::npos) << errors[0];
    EXPECT_FALSE(fs::exists(bank / "out.wav"));
  }
}

// The voicebank's pitch model reaches the synthesis: a harmonic level
// lowered throughout makes the vowel quieter, for the units it names only.
TEST_F(ResamplerTest, PitchModelOfTheVoicebankApplies) {
  ZEPA_REQUIRE_FIXTURES();
  TempDir bank;
  for (const char* f : {"a.wav", "a.zepa", "Lumo.json"}) CopyFile(Bank() / f, bank / f);
  const std::vector<std::string> note{"A3", "100", "", "0", "1000"};
  ASSERT_EQ(Cli(bank / "a.wav", bank / "plain.wav", note).status, 0);
  // The note may ask for the built-in model (flag m1) without a model file.
  const std::vector<std::string> asked{"A3", "100", "m1", "0", "1000"};
  ASSERT_EQ(Cli(bank / "a.wav", bank / "asked.wav", asked).status, 0);
  zepa_test::WriteFileBytes(bank / "PitchModel.json",
                            R"({"Entries": [{"Wildcard": "k*", "HmncCurve": [0, -2, 2000, -2]}]})");
  ASSERT_EQ(Cli(bank / "a.wav", bank / "other.wav", note).status, 0);
  zepa_test::WriteFileBytes(bank / "PitchModel.json",
                            R"({"Entries": [{"Wildcard": "a", "HmncCurve": [0, -2, 2000, -2]}]})");
  ASSERT_EQ(Cli(bank / "a.wav", bank / "quiet.wav", note).status, 0);
  const auto plain = ReadPcm(bank / "plain.wav"), other = ReadPcm(bank / "other.wav"),
             quiet = ReadPcm(bank / "quiet.wav");
  // Without a model file the voice keeps its level; a model file that has
  // no entry for the unit applies the default model, one with an entry its
  // own curves (2 nepers lower here).
  const double loud = Rms(other, 11025, 30000);
  EXPECT_GT(loud, 0.01);
  EXPECT_GT(std::fabs(Rms(plain, 11025, 30000) - loud), loud * 0.02);
  EXPECT_NEAR(Rms(ReadPcm(bank / "asked.wav"), 11025, 30000), loud, loud * 0.02);
  EXPECT_LT(Rms(quiet, 11025, 30000), loud * 0.5);
}

// Every file under `dir` with what it holds: bytes, a link's text, or the
// kind of node.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& f : fs::recursive_directory_iterator(dir)) {
    const std::string path = f.path().string();
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) files[path] = "link:" + fs::read_symlink(f.path()).string();
    else if (S_ISREG(st.st_mode)) files[path] = "file:" + std::to_string(st.st_mode & 07777) + ":" +
                                                zepa_test::ReadFileBytes(path);
    else if (S_ISFIFO(st.st_mode)) files[path] = "fifo";
    else if (S_ISDIR(st.st_mode)) files[path] = "dir";
    else files[path] = "other";
  }
  return files;
}

bool IsCharDevice(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISCHR(st.st_mode);
}

// Bad input of every kind a user makes: the status and the one message, and
// not a byte of the folder changed (the analysis is kept beforehand). The
// outputs that are not plain files: /dev/null and /dev/full stay devices (as
// root too), a FIFO receives the note, a link leads to the replaced note.
TEST_F(ResamplerTest, BadInputChangesNothing) {
  const std::string unit = tmp_ / "unit.wav";
  ASSERT_TRUE(zepa_test::WriteWav16(unit, SyntheticUnit()));
  ASSERT_EQ(Cli(unit, tmp_ / "out.wav", kEditorCall).status, 0);  // keeps the analysis; out.wav exists
  zepa_test::WriteFileBytes(tmp_ / "text.wav", "RIFF but not a wave at all\n");
  fs::create_directory(tmp_ / "other");
  fs::create_symlink(tmp_ / "other/note.wav", tmp_ / "link.wav");  // dangling: the note is made there
  fs::create_symlink(unit, tmp_ / "unit-link.wav");
  fs::create_hard_link(unit, tmp_ / "unit-hard.wav");
  ASSERT_EQ(mkfifo((tmp_ / "pipe").c_str(), 0644), 0);

  // Arguments after the two files, from the editor call with one replaced.
  auto with = [](int index, const std::string& value) {
    std::vector<std::string> rest = kEditorCall;
    rest[index - 3] = value;
    return rest;
  };
  std::vector<std::string> no_bend(kEditorCall.begin(), kEditorCall.end() - 1);
  no_bend.back() = "!fast";
  struct Case {
    const char* what;
    std::string in, out;
    std::vector<std::string> rest;
    int status;
    std::string message;  // in the one error line; empty: none expected
    std::string changes;  // the one path allowed to change
  };
  const std::string out = tmp_ / "out.wav";
  const Case cases[] = {
      {"velocity not a number", unit, out, with(4, "abc"), 2, "[Error] Invalid velocity as 'abc'.", ""},
      {"offset not a number", unit, out, with(6, "5x"), 2, "[Error] Invalid offset as '5x'.", ""},
      {"length not a number", unit, out, with(7, "long"), 2, "[Error] Invalid length require as 'long'.", ""},
      {"fixed length not a number", unit, out, with(8, "--1"), 2, "[Error] Invalid fixed length as '--1'.", ""},
      {"end blank not a number", unit, out, with(9, ""), 2, "[Error] Invalid end blank as ''.", ""},
      {"volume not a number", unit, out, with(10, "loud"), 2, "[Error] Invalid volume as 'loud'.", ""},
      {"modulation not a number", unit, out, with(11, "1,5"), 2, "[Error] Invalid modulation as '1,5'.", ""},
      {"tempo without a bend", unit, out, no_bend, 2, "[Error] Invalid tempo as '!fast'.", ""},
      {"velocity too high", unit, out, with(4, "1000"), 2, "[Error] Invalid velocity as '1000'.", ""},
      {"length too long", unit, out, with(7, "600001"), 2, "[Error] Invalid length require as '600001'.", ""},
      {"volume too high", unit, out, with(10, "5000"), 2, "[Error] Invalid volume as '5000'.", ""},
      {"tempo too high", unit, out, with(12, "!99999"), 2, "[Error] Invalid tempo as '!99999'.", ""},
      {"flag out of range", unit, out, with(5, "g0B500"), 2, "[Error] Invalid flag 'B' as 'g0B500'.", ""},
      {"flag not a number", unit, out, with(5, "g1/2"), 2, "[Error] Invalid flag 'g' as 'g1/2'.", ""},
      {"two accidentals", unit, out, with(3, "C#b4"), 2, "[Error] Invalid pitch as 'C#b4'.", ""},
      {"accidental after the octave", unit, out, with(3, "C4#"), 2, "[Error] Invalid pitch as 'C4#'.", ""},
      {"no octave", unit, out, with(3, "C"), 2, "[Error] Invalid pitch as 'C'.", ""},
      {"missing input", tmp_ / "none.wav", out, kEditorCall, 3, "none.wav': no such file.", ""},
      {"undecodable input", tmp_ / "text.wav", out, kEditorCall, 3, "text.wav': not a RIFF WAVE file", ""},
      {"output is the input", unit, unit, kEditorCall, 2, "[Error] Invalid output file as '" + unit + "'", ""},
      {"output links to the input", unit, tmp_ / "unit-link.wav", kEditorCall, 2, "[Error] Invalid output file", ""},
      {"output is a second name of the input", unit, tmp_ / "unit-hard.wav", kEditorCall, 2,
       "[Error] Invalid output file", ""},
      {"output is a folder", unit, tmp_ / "other", kEditorCall, 6, "[Error] Cannot write the note '", ""},
      {"output is a full device", unit, "/dev/full", kEditorCall, 6, "[Error] Cannot write the note '/dev/full'", ""},
      {"output is the null device", unit, "/dev/null", kEditorCall, 0, "", ""},
      {"output through a link", unit, tmp_ / "link.wav", kEditorCall, 0, "", tmp_ / "other/note.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = Snapshot(tmp_.path());
    const ProcessResult r = Cli(c.in, c.out, c.rest);
    EXPECT_EQ(r.status, c.status) << r.err;
    const auto errors = ErrorLines(r.err);
    if (c.message.empty()) {
      EXPECT_TRUE(errors.empty()) << r.err;
    } else {
      ASSERT_EQ(errors.size(), 1u) << r.err;
      EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
    }
    auto after = Snapshot(tmp_.path());
    if (!c.changes.empty()) {
      EXPECT_EQ(ReadPcm(c.changes).samples.size(), 28665u);
      after.erase(c.changes);
    }
    EXPECT_EQ(after, before);
  }
  EXPECT_TRUE(IsCharDevice("/dev/null"));
  EXPECT_TRUE(IsCharDevice("/dev/full"));
  EXPECT_TRUE(fs::is_symlink(tmp_ / "link.wav"));

  // A FIFO receives the whole note and stays a FIFO.
  std::string piped;
  std::thread reader([&] { piped = zepa_test::ReadFileBytes(tmp_ / "pipe"); });
  const ProcessResult r = Cli(unit, tmp_ / "pipe", kEditorCall);
  reader.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(piped.size(), 44u + 2 * 28665u);
  EXPECT_EQ(piped.substr(0, 4), "RIFF");
  EXPECT_TRUE(fs::is_fifo(tmp_ / "pipe"));

  // A full disk: the note cannot be written, the old one stays whole.
  const auto before = Snapshot(tmp_.path());
  {
    zepa_test::FileSizeLimit limit(20000);
    if (!limit.active()) GTEST_SKIP() << "cannot lower the file-size limit";
    const ProcessResult full = Cli(unit, out, kEditorCall);
    EXPECT_EQ(full.status, 6) << full.err;
    const auto errors = ErrorLines(full.err);
    ASSERT_EQ(errors.size(), 1u) << full.err;
    EXPECT_NE(errors[0].find("[Error] Cannot write the note '" + out + "'"), std::string::npos) << errors[0];
  }
  EXPECT_EQ(Snapshot(tmp_.path()), before);

  // Memory runs out (the float note alone needs 106 MB): a status and a
  // message, never a signal. Sanitizers reserve more address space than the
  // limit allows, so not under them.
#if !defined(__SANITIZE_ADDRESS__)
  std::string call = "ulimit -v 60000 && exec '" + zepa_test::Program("Quor_CLI") + "' '" + unit + "' '" + out +
                     "' C4 100 g0 0 600000";
  const ProcessResult oom = zepa_test::RunProgram("/bin/sh", {"-c", call});
  EXPECT_EQ(oom.status, 5) << oom.err;
  EXPECT_EQ(oom.err, "[Error] Out of memory while rendering the note.\n");
  EXPECT_EQ(Snapshot(tmp_.path()), before);
#endif

  // What a killed run left beside the output goes with the next note there.
  const std::string left = tmp_ / "out.wav.tmp-Kil1ed";
  zepa_test::WriteFileBytes(left, "half a note");
  struct utimbuf long_ago{time(nullptr) - 7200, time(nullptr) - 7200};
  utime(left.c_str(), &long_ago);
  EXPECT_EQ(Cli(unit, out, kEditorCall).status, 0);
  EXPECT_FALSE(fs::exists(left));
}

TEST(ResamplerUsage, HelpOnStandardOutputWrongCountOnStandardError) {
  for (const char* help : {"--help", "-h"}) {
    SCOPED_TRACE(help);
    const ProcessResult r = zepa_test::RunProgram(zepa_test::Program("Quor_CLI"), {help});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: Quor_CLI <input file> <output file> <pitch percent>\n", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
  const ProcessResult r = zepa_test::RunProgram(zepa_test::Program("Quor_CLI"), {"in.wav", "--help"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("[Error] Expected 4, 5 or 7 to 13 arguments, not 2.\nUsage: Quor_CLI", 0), 0u) << r.err;
}

// A plain record of a 22000-sample wave at 44.1 kHz: `frames` frames of
// `harmonics` harmonics a hop apart, pulses every 294 samples.
void MakeRecord(Quor_DB_Entry* e, int hop, int frames, int harmonics) {
  e->HopSize = hop;
  e->NoizSize = 8;
  e->WaveSize = 22000;
  e->WaveSamprate = kRate;
  Quor_DB_Entry_ResizeFrames(e, frames);
  for (int i = 0; i < frames; i++) {
    Quor_DB_Frame* f = &e->Frames[i];
    f->Pos = static_cast<int>(static_cast<long long>(i) * e->WaveSize / frames);
    Quor_DB_Frame_Resize(f, harmonics);
    for (int k = 0; k < harmonics; k++) f->Freq[k] = 150.0f * static_cast<float>(k + 1);
    Quor_DB_Frame_AllocNoiz(f, e->NoizSize);
  }
  Quor_DB_Entry_ResizePulses(e, 70);
  for (int i = 0; i < 70; i++) e->Pulses[i] = 1000 + 294 * i;
  e->VOT = 3000;
  e->InvarLeft = 6000;
  e->InvarRight = 16000;
}

// What a record may ask of a note is bounded before the note allocates
// anything: a small hostile database cannot ask for gigabytes.
TEST(ResamplerRecordLimits, HostileRecordsAreRefused) {
  struct Case {
    const char* what;
    int hop, frames, harmonics;
    long long note_samples;
    const char* problem;  // from CheckEntry, else from CheckNoteCost; empty: accepted
  };
  const Case cases[] = {
      {"the analysis' own record", 256, 86, 60, 600LL * kRate, ""},
      {"the whole wave as the note", 256, 86, 60, -1, ""},
      {"hop of 8 samples", 8, 86, 60, 60LL * kRate, "a hop too small for its sample rate"},
      {"a million frames for half a second", 256, 1000000, 1, kRate, "more frames than the wave holds"},
      {"harmonics far past half the rate", 256, 10, 3000, kRate, "a frame with invalid harmonics"},
      {"many harmonics over a long note", 32, 10, 2000, 600LL * kRate, "more data than a note may take"},
      {"the same, short", 32, 10, 2000, kRate, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Quor_DB_Entry e;
    Quor_DB_Entry_Ctor(&e);
    MakeRecord(&e, c.hop, c.frames, c.harmonics);
    std::string problem = resampler::CheckEntry(&e);
    if (problem.empty()) problem = resampler::CheckNoteCost(&e, c.note_samples);
    EXPECT_EQ(problem, c.problem);
    Quor_DB_Entry_Dtor(&e);
  }
  // A huge noise envelope, and many pulses.
  Quor_DB_Entry e;
  Quor_DB_Entry_Ctor(&e);
  MakeRecord(&e, 256, 86, 60);
  e.NoizSize = 65536;
  EXPECT_EQ(resampler::CheckNoteCost(&e, 60LL * kRate), "more data than a note may take");
  EXPECT_EQ(resampler::CheckNoteCost(&e, kRate), "");
  e.NoizSize = 8;
  Quor_DB_Entry_ResizePulses(&e, 20000);
  for (int i = 0; i < 20000; i++) e.Pulses[i] = i;
  EXPECT_EQ(resampler::CheckEntry(&e), "more pitch pulses than the wave holds");
  Quor_DB_Entry_Dtor(&e);
}

// The same end to end: a prepared unit with a hostile record is status 3,
// named, and no note is written.
TEST(ResamplerRecordLimits, HostileDatabaseIsAStatus) {
  TempDir bank;
  ASSERT_TRUE(zepa_test::WriteWav16(bank / "ka.wav", std::vector<float>(22000, 0.1f)));
  zepa_test::WriteFileBytes(bank / "Lumo.json",
                            R"({"Entries": {"ka": {"VOT": 3000, "InvarLeft": 6000, "InvarRight": 16000}}})");
  Quor_DB_Entry e;
  Quor_DB_Entry_Ctor(&e);
  MakeRecord(&e, 8, 86, 60);
  String path;
  String_Ctor(&path);
  String_SetChars(&path, (bank / "ka.zepa").c_str());
  ASSERT_EQ(Quor_ZEPA_Save(&e, &path), 1);
  String_Dtor(&path);
  Quor_DB_Entry_Dtor(&e);
  const ProcessResult r = Cli(bank / "ka.wav", bank / "out.wav", {"C4", "100", "", "0", "60000"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(r.err, "[Error] Cannot use the unit database of '" + bank / "ka.wav" +
                       "' for this note: a hop too small for its sample rate.\n");
  EXPECT_FALSE(fs::exists(bank / "out.wav"));
}

void CollectReports(int level, const char* message, void* data) {
  static_cast<std::vector<std::pair<int, std::string>>*>(data)->emplace_back(level, message);
}

// A failed analysis hands its complaint over as the reason (without its tag,
// "Skipped." and the period) instead of printing it; its progress lines pass
// on, and the report function in place before is back afterwards.
TEST(ResamplerAnalysis, FailureGivesTheComplaintAsTheReason) {
  resampler::Unit unit;
  ASSERT_EQ(Sorv_Wave_Float_Resize(&unit.wave, 882), 1);  // 20 ms of silence
  std::fill(unit.wave.Data, unit.wave.Data + unit.wave.Size, 0.0f);
  unit.wave.SampleRate = kRate;
  std::vector<std::pair<int, std::string>> seen;
  Sorv_SetReportFunction(&CollectReports, &seen);
  std::string reason;
  const int ok = resampler::AnalyseUnit(&unit, "silent", &reason);
  Sorv_ReportFunction fn = nullptr;
  void* data = nullptr;
  Sorv_GetReportFunction(&fn, &data);
  Sorv_SetReportFunction(nullptr, nullptr);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(reason, "HNM forward analysis failed");
  EXPECT_EQ(fn, &CollectReports);
  EXPECT_EQ(data, &seen);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0], std::make_pair(int(SORV_REPORT_PROGRESS), std::string("Generating unit 'silent'...\n")));
  for (const auto& [level, text] : seen) EXPECT_LT(level, SORV_REPORT_WARNING) << text;
}

TEST(ResamplerPaths, FilesBelongingToAnInput) {
  struct Case {
    const char* input;
    const char* dir;
    const char* stem;
    const char* zepa;
    const char* kept;
  };
  const Case cases[] = {
      {"bank/ka.wav", "bank", "ka", "bank/ka.zepa", "bank/ka.wav.zepa"},
      {"ka.wav", ".", "ka", "./ka.zepa", "ka.wav.zepa"},
      {"/ka.wav", "", "ka", "/ka.zepa", "/ka.wav.zepa"},
      {"c/ka", "c", "ka", "c/ka.zepa", "c/ka.zepa"},
      {"c/.wav", "c", ".wav", "c/.wav.zepa", "c/.wav.zepa"},
      {"a.b/ka.WAV", "a.b", "ka.WAV", "a.b/ka.WAV.zepa", "a.b/ka.WAV.zepa"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const resampler::UnitPaths p = resampler::LocateUnit(c.input);
    EXPECT_EQ(p.dir, c.dir);
    EXPECT_EQ(p.stem, c.stem);
    EXPECT_EQ(p.zepa, c.zepa);
    EXPECT_EQ(p.keptZEPA, c.kept);
    EXPECT_EQ(p.keptLumo, std::string(c.input) + ".lumo");
    EXPECT_EQ(p.lumo, p.dir + "/Lumo.json");
    EXPECT_EQ(p.pitchModel, p.dir + "/PitchModel.json");
  }
}

// Editors may start the resampler inside the voicebank with relative paths.
TEST_F(ResamplerTest, RelativePathsFromTheVoicebankFolder) {
  ZEPA_REQUIRE_FIXTURES();
  std::vector<std::string> args{"ka.wav", tmp_ / "rel.wav"};
  args.insert(args.end(), kEditorCall.begin(), kEditorCall.end());
  const ProcessResult r = zepa_test::RunProgram(zepa_test::Program("Quor_CLI"), args, Bank().path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("Generating unit"), std::string::npos) << "not loaded from the prepared bank";
  EXPECT_EQ(ReadPcm(tmp_ / "rel.wav").samples.size(), 28665u);
}

TEST(ResamplerManifest, DeclaresTheFlagsRead) {
  const std::string manifest = std::string(ZEPA_SOURCE_DIR) + "/tools/resampler/Quor_CLI.yaml";
  ASSERT_TRUE(fs::exists(manifest));
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 not available";
  const char* script =
      "import sys\n"
      "try:\n"
      "    import yaml\n"
      "except ImportError:\n"
      "    print('NOYAML'); sys.exit(0)\n"
      "d = yaml.safe_load(open(sys.argv[1]))\n"
      "print('filter', 'expression_filter' in d)\n"
      "for key, e in sorted(d['expressions'].items()):\n"
      "    print(key, e['abbr'], e['name'], e['type'], e['min'], e['max'], e['default_value'],\n"
      "          e['is_flag'], e['flag'])\n";
  const ProcessResult r = zepa_test::RunProgram("/usr/bin/python3", {"-c", script, manifest});
  ASSERT_EQ(r.status, 0) << r.err;
  if (r.out == "NOYAML\n") GTEST_SKIP() << "python3-yaml not available";
  EXPECT_EQ(r.out,
            "filter True\n"
            "bre bre breathiness Numerical 0 100 50 True B\n"
            "gen gen gender Numerical -99 99 0 True g\n"
            "nrm nrm peak normalisation Numerical 0 100 86 True P\n"
            "phs phs phase synchronicity Numerical 0 2 1 True p\n"
            "pmd pmd built-in pitch model Numerical 0 1 0 True m\n"
            "tof tof pitch offset Numerical -1200 1200 0 True t\n");
}

}  // namespace
