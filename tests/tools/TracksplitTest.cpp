#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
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

namespace {

using zepa_test::ReadFileBytes;
using zepa_test::ReadPcm;
using zepa_test::RunProgram;
using zepa_test::TempDir;
using zepa_test::WriteFileBytes;

const std::string kUsageLine =
    "Usage: tracksplit [-r] [-t] [-g noisegate] [-e endinggate] [-h] wavfile labelfile recfile\n";

zepa_test::ProcessResult Tracksplit(const std::vector<std::string>& args, const std::string& cwd) {
  return RunProgram(zepa_test::Program("tracksplit"), args, cwd);
}

// A 3 s track at 44100 Hz whose sample i is a known ramp-modulated tone.
std::vector<float> Track(int n = 3 * 44100) {
  std::vector<float> x(n);
  for (int i = 0; i < n; i++) x[i] = 0.5f * std::sin(2 * zepa_test::kPi * 220 * i / 44100.0) * (0.2f + 0.8f * i / n);
  return x;
}

// A label time that falls on sample `n` at 44100 Hz.
std::string Seconds(int n) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9f", (n + 0.25) / 44100.0);
  return text;
}

struct Folder {
  TempDir dir;
  Folder(const std::string& labels, const std::string& words, const std::vector<float>& track = Track()) {
    zepa_test::WriteWav16(dir / "track.wav", track);
    WriteFileBytes(dir / "labels.txt", labels);
    WriteFileBytes(dir / "words.txt", words);
  }
  zepa_test::ProcessResult Run(std::vector<std::string> options = {}) {
    for (const char* f : {"track.wav", "labels.txt", "words.txt"}) options.push_back(dir / f);
    return Tracksplit(options, dir.path());
  }
};

// Folders for the runs: in/ holds the inputs, clean/ is empty, links/ has a
// wave linked out of it (sa) and one linked inside it (ta), regen/ a label
// track linked out of it, full/ old results that a full disk must not harm.
void MakeFolders(const std::string& root) {
  namespace fs = std::filesystem;
  for (const char* d : {"in", "clean", "links/takes", "regen", "full", "outside"}) fs::create_directories(root + "/" + d);
  zepa_test::WriteWav16(root + "/in/track.wav", Track());
  WriteFileBytes(root + "/in/labels.txt", "0\n1\n2\n");
  WriteFileBytes(root + "/in/words.txt", "ka sa ta\n");
  WriteFileBytes(root + "/in/unsafe.txt", "../evil ka /abs\n");
  WriteFileBytes(root + "/in/control.txt", "k\x01" "a ka s\x7f" "a\n");
  // A short track cut into many short segments: its label track is long.
  zepa_test::WriteWav16(root + "/in/short.wav", Track(1100));
  std::string labels, words;
  for (int i = 0; i < 100; i++) {
    labels += Seconds(10 * i) + "\n";
    words += "u" + std::to_string(i) + " ";
  }
  WriteFileBytes(root + "/in/many-labels.txt", labels);
  WriteFileBytes(root + "/in/many-words.txt", words);
  WriteFileBytes(root + "/outside/victim.wav", "not to be touched");
  fs::create_symlink("../outside/victim.wav", root + "/links/sa.wav");
  WriteFileBytes(root + "/links/takes/ta-take.wav", "an older take");
  ::chmod((root + "/links/takes/ta-take.wav").c_str(), 0640);
  fs::create_symlink("takes/ta-take.wav", root + "/links/ta.wav");
  fs::create_symlink("../outside/track.txt", root + "/regen/RegeneratedTrack.txt");
  WriteFileBytes(root + "/full/RegeneratedTrack.txt", "the old label track\n");
}

// Every refused command line leaves every folder byte for byte as it was;
// the accepted ones add or replace only the segments they cut.
TEST(TracksplitCommandLine, RefusedOrDoneWithoutHarm) {
  const std::string W = "{R}/in/track.wav", L = "{R}/in/labels.txt", R = "{R}/in/words.txt";
  const std::string usageErr = kUsageLine;
  auto invalid = [](const std::string& what, const std::string& text) {
    return "[Error] Invalid " + what + " as '" + text + "'.\n";
  };
  auto added = [](const std::string& folder, std::set<std::string> names) {
    std::set<std::string> changes;
    for (const auto& n : names) {
      changes.insert(folder + "/" + n + " added");
      changes.insert(folder + "/" + n + " (mode) added");
    }
    return changes;
  };
  const std::string clean = "{R}/clean";
  std::set<std::string> manyWaves;
  for (int i = 0; i < 100; i++) manyWaves.insert("u" + std::to_string(i) + ".wav");
  std::set<std::string> linkRun = added("links", {"ka.wav"});
  linkRun.insert("links/takes/ta-take.wav changed");
  const std::set<std::string> regenRun = added("clean", {"ka.wav", "sa.wav", "ta.wav", "RegeneratedTrack.txt"});
  std::vector<zepa_test::ProgramCase> cases = {
      // Gates: the whole text, finite, an amplitude within full scale.
      {{"-g", "abc", W, L, R}, 1, "", invalid("noise gate", "abc"), {}, 0, clean},
      {{"-g", "-0.1", W, L, R}, 1, "", invalid("noise gate", "-0.1"), {}, 0, clean},
      {{"-g", "1.5", W, L, R}, 1, "", invalid("noise gate", "1.5"), {}, 0, clean},
      {{"-g", "nan", W, L, R}, 1, "", invalid("noise gate", "nan"), {}, 0, clean},
      {{"-t", "-e", "0.1x", W, L, R}, 1, "", invalid("ending gate", "0.1x"), {}, 0, clean},
      {{"-e", "", W, L, R}, 1, "", invalid("ending gate", ""), {}, 0, clean},
      {{"-e", "2", W, L, R}, 1, "", invalid("ending gate", "2"), {}, 0, clean},
      // Options and arguments.
      {{"-g"}, 1, "", "[Error] Missing value of option '-g'.\n" + usageErr, {}, 0, clean},
      {{"-x", W, L, R}, 1, "", "[Error] Unknown option '-x'.\n" + usageErr, {}, 0, clean},
      {{"-h"}, 0, kUsageLine, "", {}, 0, clean},
      {{"--help", W, L, R}, 0, kUsageLine, "", {}, 0, clean},
      {{}, 1, "", "Missing argument 'wavfile'.\n", {}, 0, clean},
      {{W, L}, 1, "", "Missing argument 'recfile'.\n", {}, 0, clean},
      {{"{R}/in/none.wav", L, R}, 1, "", "Cannot load wave file.\n", {}, 0, clean},
      {{L, L, R}, 1, "", "Cannot load wave file.\n", {}, 0, clean},
      {{W, "{R}/in/none.txt", R}, 1, "", "Cannot load label file.\n", {}, 0, clean},
      {{"-r", W, L, "{R}/in/none.txt"}, 1, "", "Cannot load word table.\n", {}, 0, clean},
      // Runs that write.
      {{"-r", W, L, R}, 0, "", "", regenRun, 0, clean},
      {{"-r", W, L, R, "extra1", "extra2"}, 0, "",
       "Warning: redundant argument 'extra1'.\nWarning: redundant argument 'extra2'.\n", regenRun, 0, clean},
      {{W, L, "{R}/in/unsafe.txt"}, 0, "", "[Error] Unsafe unit name '../evil'.\n[Error] Unsafe unit name '/abs'.\n",
       added("clean", {"ka.wav"}), 0, clean},
      // Links: out of the folder refused, inside it the target replaced.
      {{W, L, R}, 1, "", "[Error] Cannot write 'sa.wav': a symbolic link that leads outside the folder.\n"
       "Exporting 'sa.wav' failed. Skipped.\n",
       linkRun, 0, "{R}/links"},
      {{"-r", W, L, R}, 1, "", "[Error] Cannot write 'RegeneratedTrack.txt': a symbolic link that leads outside the folder.\n"
       "Cannot create 'RegeneratedTrack.txt'.\n", {}, 0,
       "{R}/regen"},
      // A full disk: no segment fits, nothing is left behind.
      {{W, L, R}, 1, "",
       "Exporting 'ka.wav' failed. Skipped.\nExporting 'sa.wav' failed. Skipped.\n"
       "Exporting 'ta.wav' failed. Skipped.\n",
       {}, 16384, "{R}/full"},
      // The segments fit but the label track does not: the old one stays.
      {{"-r", "{R}/in/short.wav", "{R}/in/many-labels.txt", "{R}/in/many-words.txt"}, 1, "",
       "[Error] Cannot write 'RegeneratedTrack.txt'.\n", added("full", manyWaves), 1024, "{R}/full"},
  };
  zepa_test::ControlBytesInNamesRefused(
      &cases, {{{W, L, "{R}/in/control.txt"}, 0, "",
                "[Error] Unsafe unit name 'k\\x01a'.\n[Error] Unsafe unit name 's\\x7Fa'.\n",
                added("clean", {"ka.wav"}), 0, clean}});
  zepa_test::RunProgramCases("tracksplit", cases, MakeFolders);
}

TEST(TracksplitSegments, CutAtLabelsIntoNamedWaves) {
  // A two-column label track, and a one-column file with CR LF line ends.
  for (const char* labels : {"0.5\t0.5\tfirst\n1.5\t1.5\tsecond\n", "0.5\r\n1.5\r\n"}) {
    Folder f(labels, "ka sa\n");
    auto res = f.Run();
    ASSERT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.err, "");
    auto ka = ReadPcm(f.dir / "ka.wav"), sa = ReadPcm(f.dir / "sa.wav");
    ASSERT_TRUE(ka.ok && sa.ok);
    EXPECT_EQ(ka.samples.size(), 44100u);
    EXPECT_EQ(sa.samples.size(), 66150u);
    EXPECT_EQ(ka.sampleRate, 44100);
    EXPECT_EQ(ka.channels, 1);
    // Cutting changes no sample.
    const std::string track = zepa_test::ReadWaveBytes(f.dir / "track.wav").data;
    EXPECT_TRUE(zepa_test::ReadWaveBytes(f.dir / "ka.wav").data == track.substr(2 * 22050, 2 * 44100));
    EXPECT_TRUE(zepa_test::ReadWaveBytes(f.dir / "sa.wav").data == track.substr(2 * 66150));
  }
}

TEST(TracksplitSegments, TrimmingWithTheGates) {
  // Segment ka: silence, a burst loud from 1000 to 2999, silence. Segment sa:
  // a near-silent stretch. Segment ta: loud from its first to its last sample.
  std::vector<float> x(30000, 0.0f);
  for (int i = 1000; i < 3000; i++) x[i] = (i % 2 ? 0.3f : -0.3f);
  for (int i = 10000; i < 20000; i++) x[i] = 0.002f;
  for (int i = 20000; i < 30000; i++) x[i] = 0.5f;
  const std::string labels = "0\n" + Seconds(10000) + "\n" + Seconds(20000) + "\n";
  Folder f(labels, "ka sa ta", x);
  auto res = f.Run({"-t"});
  ASSERT_EQ(res.status, 0);
  EXPECT_EQ(res.err, "Boundary detection failed for 'sa'.\n");
  auto ka = ReadPcm(f.dir / "ka.wav"), sa = ReadPcm(f.dir / "sa.wav"), ta = ReadPcm(f.dir / "ta.wav");
  EXPECT_EQ(ka.samples.size(), 1999u);  // a = 1000, b = 2999, b itself left out
  EXPECT_EQ(sa.samples.size(), 10000u);  // exported whole
  EXPECT_EQ(ta.samples.size(), 9999u);  // without its last sample

  // Gates given on the command line: with -g 0.001 the quiet stretch opens
  // the gate, while -e 0.4 still finds no end in it.
  auto res2 = f.Run({"-t", "-g", "0.001", "-e", "0.4"});
  EXPECT_EQ(res2.status, 0);
  EXPECT_EQ(res2.err, "Boundary detection failed for 'ka'.\nBoundary detection failed for 'sa'.\n");
  EXPECT_EQ(ReadPcm(f.dir / "ta.wav").samples.size(), 9999u);
}

TEST(TracksplitSegments, WordTableShorterOrLongerThanTheLabels) {
  {
    Folder f("0.5\n1.0\n2.0\n", "ka sa");
    auto res = f.Run();
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.err, "Insufficient records in word table.\nSegmentation aborted at 2.000000s.\n");
    EXPECT_TRUE(ReadPcm(f.dir / "ka.wav").ok);
    EXPECT_TRUE(ReadPcm(f.dir / "sa.wav").ok);
  }
  {
    Folder f("0.5\n1.0\n", "ka sa ta na");
    auto res = f.Run();
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.err, "Warning: redundant records in word table starting from 'ta'.\n");
    EXPECT_FALSE(ReadPcm(f.dir / "ta.wav").ok);
  }
  {
    // A last one-byte word without a trailing blank is still read.
    Folder f("0.5\n1.0\n", "ka a");
    auto res = f.Run();
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(ReadPcm(f.dir / "a.wav").samples.size(), 3 * 44100u - 44100u);
  }
}

TEST(TracksplitSegments, RegeneratedLabelTrack) {
  Folder f("0.25 x\n1.5 y\n", "ka sa\n");
  auto res = f.Run({"-r"});
  ASSERT_EQ(res.status, 0) << res.err;
  EXPECT_EQ(ReadFileBytes(f.dir / "RegeneratedTrack.txt"), "0.250000\t0.250000\tka\n1.500000\t1.500000\tsa\n");
  // The file cannot be created where a folder of that name stands.
  TempDir other;
  std::filesystem::create_directory(other / "RegeneratedTrack.txt");
  auto res2 = Tracksplit({"-r", f.dir / "track.wav", f.dir / "labels.txt", f.dir / "words.txt"}, other.path());
  EXPECT_EQ(res2.status, 1);
  EXPECT_EQ(res2.err, "[Error] Cannot write 'RegeneratedTrack.txt': it is a folder.\nCannot create 'RegeneratedTrack.txt'.\n");
}

TEST(TracksplitSegments, LabelsOutOfOrderAreSkipped) {
  Folder f("1.5\n0.5\n2.0\n", "ka sa ta");
  auto res = f.Run({"-r"});
  EXPECT_EQ(res.status, 0);
  EXPECT_EQ(res.err, "[Warning] Labels out of order at 1.500000s: segment 'ka' skipped.\n");
  EXPECT_FALSE(ReadPcm(f.dir / "ka.wav").ok);
  EXPECT_EQ(ReadPcm(f.dir / "sa.wav").samples.size(), 66150u);
  EXPECT_EQ(ReadPcm(f.dir / "ta.wav").samples.size(), 44100u);
  EXPECT_EQ(ReadFileBytes(f.dir / "RegeneratedTrack.txt"), "0.500000\t0.500000\tsa\n2.000000\t2.000000\tta\n");
}

TEST(TracksplitSegments, LabelsBeyondTheTrackStayInsideIt) {
  // Negative and huge times are held at the ends of the track.
  Folder f("-1\n2.5\n1e300\nnan\n", "ka sa ta na");
  auto res = f.Run();
  EXPECT_EQ(res.status, 0);
  EXPECT_EQ(ReadPcm(f.dir / "ka.wav").samples.size(), 110250u);
  EXPECT_EQ(ReadPcm(f.dir / "sa.wav").samples.size(), 22050u);
  // "1e300" ends at the track's end; "nan" reads as 0 and so lies before it.
  EXPECT_EQ(res.err, "[Warning] Labels out of order at 3.000000s: segment 'ta' skipped.\n");
  EXPECT_EQ(ReadPcm(f.dir / "na.wav").samples.size(), 132300u);
}

TEST(TracksplitSegments, UnsafeWordsAreRefused) {
  Folder f("0\n1\n2\n", "../evil ka /abs");
  const std::string sub = f.dir / "sub";
  std::filesystem::create_directory(sub);
  auto res = Tracksplit({f.dir / "track.wav", f.dir / "labels.txt", f.dir / "words.txt"}, sub);
  EXPECT_EQ(res.status, 0);
  EXPECT_EQ(res.err, "[Error] Unsafe unit name '../evil'.\n[Error] Unsafe unit name '/abs'.\n");
  EXPECT_FALSE(std::filesystem::exists(f.dir / "evil.wav"));
  EXPECT_EQ(ReadPcm(sub + "/ka.wav").samples.size(), 44100u);
  EXPECT_EQ(zepa_test::CountFiles(sub), 1);
}

// A segment that cannot be exported fails the run; the others are still cut.
TEST(TracksplitSegments, ExportFailureFailsTheRun) {
  Folder f("0\n1\n", "ka sa");
  std::filesystem::create_directory(f.dir / "ka.wav");
  auto res = f.Run();
  EXPECT_EQ(res.status, 1);
  EXPECT_EQ(res.err, "[Error] Cannot write 'ka.wav': it is a folder.\nExporting 'ka.wav' failed. Skipped.\n");
  EXPECT_EQ(ReadPcm(f.dir / "sa.wav").samples.size(), 88200u);
  EXPECT_EQ(zepa_test::CountFiles(f.dir.path()), 4);  // no temporary left behind
}

// A segment that cannot be written whole never replaces an existing wave of
// its name; a label track that cannot be written fails the run.
TEST(TracksplitSegments, FailedWritesAreReported) {
  Folder f("0\n" + Seconds(127890) + "\n", "ka sa");
  WriteFileBytes(f.dir / "ka.wav", "the singer's old take");
  zepa_test::ProcessResult res;
  {
    zepa_test::FileSizeLimit limit(16384);  // ka (2.9 s) does not fit, sa (0.1 s) does
    if (!limit.active()) GTEST_SKIP() << "cannot lower the file-size limit";
    res = f.Run();
  }
  EXPECT_EQ(res.status, 1);
  EXPECT_EQ(res.err, "Exporting 'ka.wav' failed. Skipped.\n");
  EXPECT_EQ(ReadFileBytes(f.dir / "ka.wav"), "the singer's old take");
  EXPECT_EQ(ReadPcm(f.dir / "sa.wav").samples.size(), 4410u);
  EXPECT_EQ(zepa_test::CountFiles(f.dir.path()), 5);  // no temporary left behind

  // A label track linked out of the folder is refused before any segment is cut.
  std::filesystem::create_symlink("/dev/full", f.dir / "RegeneratedTrack.txt");
  res = f.Run({"-r"});
  EXPECT_EQ(res.status, 1);
  EXPECT_EQ(res.err, "[Error] Cannot write 'RegeneratedTrack.txt': a symbolic link that leads outside the folder.\n"
            "Cannot create 'RegeneratedTrack.txt'.\n");
  EXPECT_EQ(ReadFileBytes(f.dir / "ka.wav"), "the singer's old take");
}

// Tracks in every coding a recorder writes are cut into units of the same
// coding, channels and rate, whose samples are the track's bytes.
TEST(TracksplitSegments, SoxTracks) {
  TempDir dir;
  const std::vector<std::string> tone = {"synth", "2", "sine", "440"};
  if (!zepa_test::SoxSynth(dir / "m16.wav", "22050", {"-b", "16", "-c", "1"}, tone))
    GTEST_SKIP() << "sox not available";
  std::vector<zepa_test::SoxCoding> tracks = zepa_test::SoxCodings();
  for (const auto& t : tracks)
    ASSERT_TRUE(zepa_test::SoxSynth(dir / (std::string(t.name) + ".wav"), "22050", t.format, tone)) << t.name;
  WriteFileBytes(dir / "list.wav", zepa_test::WithListChunk(ReadFileBytes(dir / "m16.wav")));
  WriteFileBytes(dir / "labels.txt", "0\n1\n");
  WriteFileBytes(dir / "words.txt", "ka sa\n");
  tracks.push_back({"m16", {}, 1, 1, 16});
  tracks.push_back({"list", {}, 1, 1, 16});
  for (const auto& t : tracks) {
    const std::string track = dir / (std::string(t.name) + ".wav");
    auto res = Tracksplit({track, dir / "labels.txt", dir / "words.txt"}, dir.path());
    ASSERT_EQ(res.status, 0) << t.name << ": " << res.err;
    auto in = zepa_test::ReadWaveBytes(track);
    const size_t frame = size_t(t.channels * t.bits / 8);
    for (const char* unit : {"ka.wav", "sa.wav"}) {
      auto out = zepa_test::ReadWaveBytes(dir / unit);
      ASSERT_TRUE(out.ok) << t.name << " " << unit;
      EXPECT_EQ(out.tag, t.tag) << t.name;
      EXPECT_EQ(out.channels, t.channels) << t.name;
      EXPECT_EQ(out.bits, t.bits) << t.name;
      EXPECT_EQ(out.sampleRate, 22050) << t.name;
    }
    ASSERT_EQ(in.data.size(), 44100 * frame) << t.name;
    EXPECT_TRUE(zepa_test::ReadWaveBytes(dir / "ka.wav").data == in.data.substr(0, 22050 * frame)) << t.name;
    EXPECT_TRUE(zepa_test::ReadWaveBytes(dir / "sa.wav").data == in.data.substr(22050 * frame)) << t.name;
  }
}

// A track whose samples cannot be decoded is refused and writes no unit.
TEST(TracksplitSegments, UndecodableTrackIsRefused) {
  TempDir dir;
  ZEPA_REQUIRE_SOX("-n", "-r", "8000", "-e", "u-law", "-c", "1", dir / "ulaw.wav", "synth", "1", "sine", "440");
  WriteFileBytes(dir / "labels.txt", "0\n0.5\n");
  WriteFileBytes(dir / "words.txt", "ka sa\n");
  auto res = Tracksplit({dir / "ulaw.wav", dir / "labels.txt", dir / "words.txt"}, dir.path());
  EXPECT_EQ(res.status, 1);
  EXPECT_EQ(res.err, "[Error] Cannot load '" + dir / "ulaw.wav" + "': 8-bit u-law samples are not supported.\n");
  EXPECT_EQ(zepa_test::CountFiles(dir.path()), 3);
}

TEST(TracksplitSegments, RealRecording) {
  ZEPA_REQUIRE_FIXTURES();
  TempDir dir;
  auto na = ReadPcm(zepa_test::Fixture("na.wav"));
  ASSERT_TRUE(na.ok);
  const size_t half = na.samples.size() / 2;
  WriteFileBytes(dir / "labels.txt", "0\n" + Seconds(static_cast<int>(half)) + "\n");
  WriteFileBytes(dir / "words.txt", "n a\n");
  auto res = Tracksplit({"-t", zepa_test::Fixture("na.wav"), dir / "labels.txt", dir / "words.txt"}, dir.path());
  ASSERT_EQ(res.status, 0) << res.err;
  auto first = ReadPcm(dir / "n.wav"), second = ReadPcm(dir / "a.wav");
  ASSERT_TRUE(first.ok && second.ok);
  // Trimmed: shorter than the halves, but a real part of them, sample for sample.
  EXPECT_LT(first.samples.size(), half);
  EXPECT_GT(first.samples.size(), half / 4);
  EXPECT_LE(second.samples.size(), na.samples.size() - half);
  size_t start = 0;
  while (std::abs(na.samples[start]) <= static_cast<int>(0.005 * 32767)) start++;
  for (size_t i = 0; i < first.samples.size(); i++) ASSERT_NEAR(first.samples[i], na.samples[start + i], 1) << i;
}

}  // namespace
