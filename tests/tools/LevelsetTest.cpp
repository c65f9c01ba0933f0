#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "FileSizeLimit.h"
#include "Fixtures.h"
#include "Process.h"
#include "ProgramCases.h"
#include "Signals.h"
#include "TempDir.h"
#include "VoicebankTools.h"

namespace {

using zepa_test::ReadFileBytes;
using zepa_test::ReadPcm;
using zepa_test::RunProgram;
using zepa_test::TempDir;
using zepa_test::WriteFileBytes;

const std::string kUsage =
    "Usage: levelset [-n unitname]\n"
    "               [-g gain] [-i intensity] [-z size]\n"
    "               [-v] [-V] lumofile\n";

zepa_test::ProcessResult Levelset(const std::vector<std::string>& args) {
  return RunProgram(zepa_test::Program("levelset"), args);
}

// Level in the program's convention: 20 log10 of the mean square.
double LevelDB(const std::vector<float>& x) {
  double s = 0;
  for (float v : x) s += static_cast<double>(v) * v;
  return 20 * std::log10(s / x.size());
}

std::vector<float> Samples(const zepa_test::PcmWave& w) {
  std::vector<float> x(w.samples.size());
  for (size_t i = 0; i < x.size(); i++) x[i] = w.At(i);
  return x;
}

// The level a sine of amplitude a has: 20 log10(a^2 / 2).
std::string SineLevel(double a) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", 20 * std::log10(a * a / 2));
  return text;
}

std::string Lumo(const std::vector<std::string>& names) {
  std::string s = "{\"Entries\": {";
  for (size_t i = 0; i < names.size(); i++) s += (i ? ", \"" : "\"") + names[i] + "\": {\"VOT\": 0}";
  return s + "}}";
}

// A bank beside a folder it must never touch: ka and sa are plain units, zz
// a link that leads out of the bank, in a link to another wave of the bank.
void MakeBank(const std::string& root) {
  namespace fs = std::filesystem;
  fs::create_directories(root + "/bank/takes");
  fs::create_directory(root + "/outside");
  zepa_test::WriteWav16(root + "/bank/ka.wav", zepa_test::Sine(300, 0.05, 5000));
  zepa_test::WriteWav16(root + "/bank/sa.wav", zepa_test::Sine(500, 0.3, 3000));
  zepa_test::WriteWav16(root + "/bank/takes/in-take.wav", zepa_test::Sine(200, 0.1, 4000));
  ::chmod((root + "/bank/takes/in-take.wav").c_str(), 0640);
  zepa_test::WriteWav16(root + "/outside/victim.wav", zepa_test::Sine(300, 0.05, 5000));
  fs::create_symlink("../outside/victim.wav", root + "/bank/zz.wav");
  fs::create_symlink("takes/in-take.wav", root + "/bank/in.wav");
  WriteFileBytes(root + "/bank/Lumo.json", Lumo({"ka", "sa", "zz", "in", "../outside/victim"}));
}

// Every refused command line leaves the bank and its surroundings byte for
// byte as they were; the accepted ones change only the units they name.
TEST(LevelsetCommandLine, RefusedOrDoneWithoutHarm) {
  const std::string L = "{R}/bank/Lumo.json";
  const std::string usageErr = kUsage;
  auto invalid = [](const std::string& what, const std::string& text) {
    return "[Error] Invalid " + what + " as '" + text + "'.\n";
  };
  const std::string ka = "bank/ka.wav changed", sa = "bank/sa.wav changed", in = "bank/takes/in-take.wav changed";
  std::vector<zepa_test::ProgramCase> cases = {
      // Numbers: the whole text, finite, within the option's range.
      {{"-g", "abc", L}, 1, "", invalid("gain", "abc")},
      {{"-g", "0", L}, 1, "", invalid("gain", "0")},
      {{"-g", "-1.5", L}, 1, "", invalid("gain", "-1.5")},
      {{"-g", "inf", L}, 1, "", invalid("gain", "inf")},
      {{"-g", "1e39", L}, 1, "", invalid("gain", "1e39")},
      {{"-g", "2x", L}, 1, "", invalid("gain", "2x")},
      {{"-g", " 2", L}, 1, "", invalid("gain", " 2")},
      {{"-g", "", L}, 1, "", invalid("gain", "")},
      {{"-i", "abc", L}, 1, "", invalid("intensity", "abc")},
      {{"-i", "3", L}, 1, "", invalid("intensity", "3")},
      {{"-i", "nan", L}, 1, "", invalid("intensity", "nan")},
      {{"-i", "-1e9", L}, 1, "", invalid("intensity", "-1e9")},
      {{"-z", "abc", L}, 1, "", invalid("window size", "abc")},
      {{"-z", "0", L}, 1, "", invalid("window size", "0")},
      {{"-z", "-5", L}, 1, "", invalid("window size", "-5")},
      {{"-z", "1.5", L}, 1, "", invalid("window size", "1.5")},
      {{"-z", "99999999999", L}, 1, "", invalid("window size", "99999999999")},
      {{"-z", "1\n024", L}, 1, "", invalid("window size", "1\\x0A024")},
      // Options and arguments.
      {{"-g"}, 1, "", "[Error] Missing value of option '-g'.\n" + usageErr},
      {{"-x", L}, 1, "", "[Error] Unknown option '-x'.\n" + usageErr},
      {{"--gain=2", L}, 1, "", "[Error] Unknown option '--gain=2'.\n" + usageErr},
      {{"-h"}, 0, kUsage, ""},
      {{"--help", L}, 0, kUsage, ""},
      {{"-v", L}, 1, "Varelune Levelset version 1.0.0.2\n", ""},
      {{}, 1, "", "[Error] Missing argument 'lumofile'.\n" + usageErr},
      {{"{R}/bank/none.json"}, 1, "", "[Error] Cannot open '{R}/bank/none.json'.\n"},
      // Unit names.
      {{"-n", "../outside/victim", L}, 1, "", "[Error] Unsafe unit name '../outside/victim'.\n"},
      {{"-n", "..", L}, 1, "", "[Error] Unsafe unit name '..'.\n"},
      {{"-n", "nosuch", L}, 1, "", "[Error] Entry 'nosuch' does not exist.\n"},
      // Links: out of the bank refused, inside it the target replaced.
      {{"-n", "zz", L}, 1, "", "[Error] Cannot write '{R}/bank/zz.wav': a symbolic link that leads outside the folder.\n"},
      {{"-n", "in", L}, 0, "Generating unit 'in'...\n", "", {in}},
      // A full disk: the recording stays, no temporary is left.
      {{"-n", "ka", L}, 1, "Generating unit 'ka'...\n", "[Error] Cannot write '{R}/bank/ka.wav'.\n", {}, 4096},
      {{"-n", "ka", L, "{R}/other"}, 0, "Generating unit 'ka'...\n", "[Error] Redundant argument '{R}/other'.\n", {ka}},
      // Every unit: the link out of the bank fails the run, the others are done.
      {{L}, 1, "Generating unit 'ka'...\nGenerating unit 'sa'...\nGenerating unit 'in'...\n",
       "[Error] Cannot write '{R}/bank/zz.wav': a symbolic link that leads outside the folder.\n"
       "[Error] Unsafe unit name '../outside/victim'.\n",
       {ka, sa, in}},
  };
  zepa_test::ControlBytesInNamesRefused(
      &cases, {
                  {{"-n", "ka\nsa", L}, 1, "", "[Error] Unsafe unit name 'ka\\x0Asa'.\n"},
                  {{"-n", "ka\x7f", L}, 1, "", "[Error] Unsafe unit name 'ka\\x7F'.\n"},
              });
  zepa_test::RunProgramCases("levelset", cases, MakeBank);
}

TEST(LevelsetGain, BoostLimitFollowsTheMeanLevel) {
  TempDir dir;
  // Quiet enough that a target 40 dB above it is still below full scale.
  const double amplitude = 0.005, level = 20 * std::log10(amplitude * amplitude / 2);
  WriteFileBytes(dir / "Lumo.json", Lumo({"ka"}));
  struct Case {
    double intensity, g, expectedGain;
  } cases[] = {
      {level, 1.5, 1.5},         // at the target: G = g
      {level + 40, 1.5, 15.0},   // 40 dB below the target: G = 10 g
      {level - 40, 2.0, 0.2},    // 40 dB above: G = g / 10
  };
  for (const Case& c : cases) {
    zepa_test::WriteWav16(dir / "ka.wav", zepa_test::Sine(441, amplitude, 44100));
    char i[32], g[32];
    std::snprintf(i, sizeof i, "%.6f", c.intensity);
    std::snprintf(g, sizeof g, "%.6f", c.g);
    auto res = Levelset({"-V", "-i", i, "-g", g, dir / "Lumo.json"});
    ASSERT_EQ(res.status, 0) << res.err;
    double mean = 0, gain = 0;
    ASSERT_EQ(std::sscanf(res.out.c_str(), "Generating unit 'ka'...\nMean energy = %lfdB.\nGain = %lf.\n", &mean, &gain), 2)
        << res.out;
    EXPECT_NEAR(mean, level, 0.01);
    EXPECT_NEAR(gain, c.expectedGain, c.expectedGain * 0.002);
    EXPECT_NE(res.out.find("Normalizing...\nSaving wav...\n"), std::string::npos) << res.out;
  }
}

TEST(LevelsetGain, EverySampleScaledUpToTheLastOne) {
  // Units of 1000 samples (the last gain point at 768), of 300 samples (shorter
  // than the 1024-sample window) and of 44100 samples, at a steady level 6 dB
  // below the target: every sample doubles, including the last ones.
  for (int n : {1000, 300, 44100, 257}) {
    TempDir dir;
    auto x = zepa_test::Sine(441, 0.1, n);
    zepa_test::WriteWav16(dir / "ka.wav", x);
    auto in = Samples(ReadPcm(dir / "ka.wav"));
    WriteFileBytes(dir / "Lumo.json", Lumo({"ka"}));
    auto res = Levelset({"-i", SineLevel(0.2), dir / "Lumo.json"});
    ASSERT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.out, "Generating unit 'ka'...\n");
    auto out = Samples(ReadPcm(dir / "ka.wav"));
    ASSERT_EQ(out.size(), static_cast<size_t>(n));
    double worst = 0;
    for (int k = 0; k < n; k++) worst = std::max(worst, static_cast<double>(std::fabs(out[k] - 2 * in[k])));
    // A window that holds no whole number of periods measures the level a
    // little off (at most about 1.5 % in gain here).
    EXPECT_LT(worst, 0.004) << n;
    EXPECT_NEAR(out[n - 1], 2 * in[n - 1], 0.004) << n;
    EXPECT_NEAR(LevelDB(out), std::stod(SineLevel(0.2)), 0.1) << n;
  }
}

TEST(LevelsetGain, QuietPartBoostedAtMostG) {
  // First half at amplitude 0.8, second half at 0.01, target the level of
  // amplitude 0.9. The loud half reaches the target; the quiet half rises by
  // no more than G = 10^((I - M) / 40) g, M being the whole unit's level.
  TempDir dir;
  const int n = 44100;
  auto x = zepa_test::Sine(441, 0.8, n);
  for (int k = n / 2; k < n; k++) x[k] *= 0.0125f;
  zepa_test::WriteWav16(dir / "ka.wav", x);
  auto in = Samples(ReadPcm(dir / "ka.wav"));
  WriteFileBytes(dir / "Lumo.json", Lumo({"ka"}));
  auto res = Levelset({"-V", "-g", "1", "-i", SineLevel(0.9), dir / "Lumo.json"});
  ASSERT_EQ(res.status, 0);
  double mean = 0, gain = 0;
  ASSERT_EQ(std::sscanf(res.out.c_str(), "Generating unit 'ka'...\nMean energy = %lfdB.\nGain = %lf.\n", &mean, &gain), 2);
  EXPECT_NEAR(gain, std::pow(10.0, (std::stod(SineLevel(0.9)) - mean) * 0.025), 1e-3);
  EXPECT_GT(gain, 1.4);
  auto out = Samples(ReadPcm(dir / "ka.wav"));
  std::vector<float> loudOut(out.begin() + 2000, out.begin() + 20000);
  std::vector<float> quietIn(in.begin() + 25000, in.end()), quietOut(out.begin() + 25000, out.end());
  EXPECT_NEAR(LevelDB(loudOut), std::stod(SineLevel(0.9)), 0.1);
  EXPECT_NEAR(LevelDB(quietOut) - LevelDB(quietIn), 20 * std::log10(gain * gain), 0.1);
}

TEST(LevelsetUnits, AllUnitsMatchOneByOne) {
  TempDir all, single;
  const std::vector<std::string> names = {"ka", "sa", "ta"};
  for (const TempDir* d : {&all, &single}) {
    zepa_test::WriteWav16(*d / "ka.wav", zepa_test::Sine(300, 0.05, 20000));
    zepa_test::WriteWav16(*d / "sa.wav", zepa_test::Sawtooth(180.0, 0.6, 30000));
    auto noisy = zepa_test::Sine(500, 0.2, 5000);
    zepa_test::AddNoise(noisy, 0.05);
    zepa_test::WriteWav16(*d / "ta.wav", noisy);
    WriteFileBytes(*d / "Lumo.json", Lumo(names));
  }
  auto res = Levelset({all / "Lumo.json"});
  ASSERT_EQ(res.status, 0);
  EXPECT_EQ(res.out, "Generating unit 'ka'...\nGenerating unit 'sa'...\nGenerating unit 'ta'...\n");
  for (const auto& n : names) {
    auto one = Levelset({"-n", n, single / "Lumo.json"});
    ASSERT_EQ(one.status, 0);
    EXPECT_EQ(one.out, "Generating unit '" + n + "'...\n");
    EXPECT_EQ(ReadFileBytes(all / (n + ".wav")), ReadFileBytes(single / (n + ".wav"))) << n;
  }
}

TEST(LevelsetUnits, MissingAndRefusedUnits) {
  TempDir dir;
  std::filesystem::create_directory(dir / "bank");
  zepa_test::WriteWav16(dir / "outside.wav", zepa_test::Sine(300, 0.05, 2000));
  zepa_test::WriteWav16(dir / "bank/ka.wav", zepa_test::Sine(300, 0.05, 2000));
  const std::string outsideBefore = ReadFileBytes(dir / "outside.wav");
  WriteFileBytes(dir / "bank/Lumo.json", Lumo({"../outside", "gone", "ka", "a\\\\b"}));
  const std::string lumoBefore = ReadFileBytes(dir / "bank/Lumo.json");
  auto res = Levelset({dir / "bank/Lumo.json"});
  EXPECT_EQ(res.status, 0);
  EXPECT_EQ(res.out, "Generating unit 'ka'...\n");
  EXPECT_EQ(res.err, "[Error] Unsafe unit name '../outside'.\n[Error] Cannot load '" + dir / "bank/gone.wav" +
                         "'.\n[Error] Unsafe unit name 'a\\b'.\n");
  EXPECT_EQ(ReadFileBytes(dir / "outside.wav"), outsideBefore);
  EXPECT_EQ(ReadFileBytes(dir / "bank/Lumo.json"), lumoBefore);
}

TEST(LevelsetUnits, WaveReplacedInPlaceKeepingItsMode) {
  TempDir dir;
  zepa_test::WriteWav16(dir / "ka.wav", zepa_test::Sine(300, 0.05, 5000));
  ::chmod((dir / "ka.wav").c_str(), 0604);
  WriteFileBytes(dir / "Lumo.json", Lumo({"ka"}));
  ASSERT_EQ(Levelset({dir / "Lumo.json"}).status, 0);
  struct stat st;
  ASSERT_EQ(::stat((dir / "ka.wav").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  EXPECT_EQ(zepa_test::CountFiles(dir.path()), 2);
  EXPECT_EQ(ReadPcm(dir / "ka.wav").samples.size(), 5000u);
}

// A wave that cannot be written whole (here: past a file-size limit) leaves
// the recording as it was and fails the run; the other units still go on.
TEST(LevelsetUnits, FailedWriteKeepsTheRecording) {
  TempDir dir;
  zepa_test::WriteWav16(dir / "ka.wav", zepa_test::Sine(300, 0.05, 20000));  // 40044 bytes
  zepa_test::WriteWav16(dir / "sa.wav", zepa_test::Sine(300, 0.05, 1000));
  WriteFileBytes(dir / "Lumo.json", Lumo({"ka", "sa"}));
  const std::string ka = ReadFileBytes(dir / "ka.wav"), sa = ReadFileBytes(dir / "sa.wav");
  zepa_test::ProcessResult res;
  {
    zepa_test::FileSizeLimit limit(8192);
    if (!limit.active()) GTEST_SKIP() << "cannot lower the file-size limit";
    res = Levelset({dir / "Lumo.json"});
  }
  EXPECT_EQ(res.status, 1);
  EXPECT_EQ(res.err, "[Error] Cannot write '" + dir / "ka.wav" + "'.\n");
  EXPECT_EQ(res.out, "Generating unit 'ka'...\nGenerating unit 'sa'...\n");
  EXPECT_EQ(ReadFileBytes(dir / "ka.wav"), ka);
  EXPECT_NE(ReadFileBytes(dir / "sa.wav"), sa);
  EXPECT_EQ(zepa_test::CountFiles(dir.path()), 3);  // no temporary left behind
}

TEST(LevelsetUnits, SoxAndRealRecordings) {
  TempDir dir;
  ZEPA_REQUIRE_SOX("-n", "-r", "44100", "-b", "16", "-c", "1", dir / "sx.wav", "synth", "0.5", "sine", "300", "vol", "0.1");
  ASSERT_TRUE(zepa_test::Sox({"-n", "-r", "44100", "-b", "8", "-c", "1", dir / "s8.wav", "synth", "0.5", "sine", "300", "vol", "0.1"}));
  WriteFileBytes(dir / "lx.wav", zepa_test::WithListChunk(ReadFileBytes(dir / "sx.wav")));
  std::vector<std::string> names = {"sx", "s8", "lx"};
  if (!zepa_test::FixtureDir().empty()) {
    for (const char* u : {"ka", "a", "breathe-in"}) {
      std::filesystem::copy_file(zepa_test::Fixture(std::string(u) + ".wav"), dir / (std::string(u) + ".wav"));
      ::chmod((dir / (std::string(u) + ".wav")).c_str(), 0644);
      names.push_back(u);
    }
  }
  std::vector<zepa_test::PcmWave> before;
  for (const auto& n : names) before.push_back(ReadPcm(dir / (n + ".wav")));
  WriteFileBytes(dir / "Lumo.json", Lumo(names));
  auto res = Levelset({"-i", "-30", dir / "Lumo.json"});
  ASSERT_EQ(res.status, 0) << res.err;
  EXPECT_EQ(res.err, "");
  for (size_t u = 0; u < names.size(); u++) {
    auto after = ReadPcm(dir / (names[u] + ".wav"));
    ASSERT_TRUE(after.ok) << names[u];
    EXPECT_EQ(after.bits, before[u].bits);
    EXPECT_EQ(after.sampleRate, before[u].sampleRate);
    ASSERT_EQ(after.samples.size(), before[u].samples.size()) << names[u];
    // The gain varies slowly and is positive: the output keeps the sign of
    // the input wherever the input is clearly away from zero, and the end of
    // the recording is still there.
    size_t agree = 0, counted = 0;
    for (size_t i = 0; i < after.samples.size(); i++) {
      if (std::fabs(before[u].At(i)) < 0.01f) continue;
      counted++;
      agree += (after.At(i) > 0) == (before[u].At(i) > 0);
    }
    EXPECT_GE(agree, counted * 99 / 100) << names[u];
    const size_t n = after.samples.size();
    double tailIn = 0, tailOut = 0;
    for (size_t i = n - 200; i < n; i++) {
      tailIn += std::fabs(before[u].At(i));
      tailOut += std::fabs(after.At(i));
    }
    if (tailIn > 0.02) {
      EXPECT_GT(tailOut, 0.0) << names[u];
    }
  }
}

// A unit in any coding is rewritten in that coding, channels and rate, with
// the gain a mono 16-bit copy of it gets; every channel takes the same gain.
TEST(LevelsetUnits, KeepsEachWavesCoding) {
  TempDir dir;
  const std::vector<std::string> tone = {"synth", "0.5", "sine", "300", "vol", "0.1"};
  if (!zepa_test::SoxSynth(dir / "m16.wav", "44100", {"-b", "16", "-c", "1"}, tone))
    GTEST_SKIP() << "sox not available";
  std::vector<std::string> names = {"m16"};
  for (const auto& u : zepa_test::SoxCodings()) {
    ASSERT_TRUE(zepa_test::SoxSynth(dir / (std::string(u.name) + ".wav"), "44100", u.format, tone)) << u.name;
    names.push_back(u.name);
  }
  // Stereo with the right channel at half the left: the ratio stays.
  std::vector<float> lr;
  for (float v : zepa_test::Sine(300, 0.1, 22050)) {
    lr.push_back(v);
    lr.push_back(v / 2);
  }
  ASSERT_TRUE(zepa_test::WriteWav16(dir / "lr.wav", lr, 44100, 2));
  names.push_back("lr");
  WriteFileBytes(dir / "Lumo.json", Lumo(names));
  auto res = Levelset({"-i", "-30", dir / "Lumo.json"});
  ASSERT_EQ(res.status, 0) << res.err;
  EXPECT_EQ(res.err, "");

  const std::vector<float> ref = zepa_test::DecodeWaveBytes(zepa_test::ReadWaveBytes(dir / "m16.wav"));
  ASSERT_EQ(ref.size(), 22050u);
  for (const auto& u : zepa_test::SoxCodings()) {
    auto after = zepa_test::ReadWaveBytes(dir / (std::string(u.name) + ".wav"));
    EXPECT_EQ(after.tag, u.tag) << u.name;
    EXPECT_EQ(after.channels, u.channels) << u.name;
    EXPECT_EQ(after.bits, u.bits) << u.name;
    EXPECT_EQ(after.sampleRate, 44100) << u.name;
    const std::vector<float> x = zepa_test::DecodeWaveBytes(after);
    ASSERT_EQ(x.size(), ref.size() * u.channels) << u.name;
    // Both carry the rounding of their input, scaled by the gain (about 2.5
    // here), and of their output: a few steps of the coarser coding.
    const double tolerance = u.bits == 8 ? 2.5 / 127 : 4.0 / 32767;
    double worst = 0;
    for (size_t i = 0; i < x.size(); i++) worst = std::max(worst, std::fabs(double(x[i]) - ref[i / u.channels]));
    EXPECT_LE(worst, tolerance) << u.name;
  }
  const std::vector<float> x = zepa_test::DecodeWaveBytes(zepa_test::ReadWaveBytes(dir / "lr.wav"));
  ASSERT_EQ(x.size(), lr.size());
  for (size_t i = 0; i < x.size(); i += 2) {
    if (std::fabs(x[i]) > 0.1) {
      EXPECT_NEAR(x[i + 1] / x[i], 0.5, 0.002) << i;
    }
  }
}

// A wave whose samples cannot be decoded is reported and left byte for byte.
TEST(LevelsetUnits, UndecodableWavesAreLeftAlone) {
  TempDir dir;
  ZEPA_REQUIRE_SOX("-n", "-r", "8000", "-e", "u-law", "-c", "1", dir / "ulaw.wav", "synth", "0.5", "sine", "300");
  zepa_test::WriteWav16(dir / "b12.wav", zepa_test::Sine(300, 0.05, 2000));
  std::string b12 = ReadFileBytes(dir / "b12.wav");
  b12[34] = 12;  // 12 bits per sample
  WriteFileBytes(dir / "b12.wav", b12);
  const std::string ulaw = ReadFileBytes(dir / "ulaw.wav");
  WriteFileBytes(dir / "Lumo.json", Lumo({"ulaw", "b12"}));
  auto res = Levelset({dir / "Lumo.json"});
  EXPECT_EQ(res.status, 0);
  EXPECT_EQ(res.out, "");
  EXPECT_EQ(res.err, "[Error] Cannot load '" + dir / "ulaw.wav" + "': 8-bit u-law samples are not supported.\n" +
                         "[Error] Cannot load '" + dir / "b12.wav" + "': 12-bit integer PCM samples are not supported.\n");
  EXPECT_EQ(ReadFileBytes(dir / "ulaw.wav"), ulaw);
  EXPECT_EQ(ReadFileBytes(dir / "b12.wav"), b12);
  EXPECT_EQ(zepa_test::CountFiles(dir.path()), 3);
}

}  // namespace
