// zepa-sing as a program: its refusals, and whole songs on the real-voice
// voicebanks measured with Praat.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "Process.h"
#include "Project.h"
#include "TempDir.h"
#include "VoicebankTools.h"

namespace fs = std::filesystem;

namespace {

using zepa_test::ProcessResult;
using zepa_test::TempDir;

// The environment variable wins over the compiled-in folder, and a variable that is set but empty
// counts as unset. Callers append paths that begin with a slash.
std::string SharedDir() {
  const char* env = std::getenv("ZEPA_SHARED_DIR");
  return env && *env ? env : ZEPA_SHARED_DIR;
}

ProcessResult Sing(const std::vector<std::string>& args) { return zepa_test::RunProgram(zepa_test::Program("zepa-sing"), args); }

// Cuts at each newline and drops it. A newline at the very end adds no empty line, and a last line
// without one is kept, so a single message counts as one line either way; empty lines in between
// stay.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Names only, sorted because a directory iterator gives no fixed order; two listings can then be
// compared with ==.
std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const char kSmallUst[] = "[#SETTING]\r\nTempo=120\r\n[#0000]\r\nLength=480\r\nLyric=a\r\nNoteNum=60\r\n[#TRACKEND]\r\n";

TEST(SingProgram, RefusalsWriteNothing) {
  TempDir dir;
  zepa_test::WriteFileBytes(dir / "song.ust", kSmallUst);
  // The length is given because the bytes start with a zero: built from the bare literal, the
  // string would be empty.
  zepa_test::WriteFileBytes(dir / "binary.ust", std::string("\x00\x01\x02\xff", 4));
  zepa_test::WriteFileBytes(dir / "rests.ust", "[#SETTING]\nTempo=120\n[#0000]\nLength=480\nLyric=R\nNoteNum=60\n");
  zepa_test::WriteFileBytes(dir / "song.ustx", "voice_parts:\n- notes:\n  - {position: 0, duration: 480, tone: 60, lyric: a}\n");
  fs::create_directory(dir / "empty-bank");
  const std::string out = dir / "out.wav";
  // The exit status groups the refusals: 1 for wrong usage, 2 for the thread count or the output
  // path, 3 for the project file, 4 for the voicebank.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;  // in the one error line (null: usage)
  } cases[] = {
      {{}, 1, nullptr},
      {{dir / "song.ust", dir / "song.ust"}, 1, nullptr},
      {{"-j", "0", "-o", out, dir / "song.ust"}, 2, "thread count"},
      {{"-j", "4x", "-o", out, dir / "song.ust"}, 2, "thread count"},
      {{"-o", dir / "song.ust", dir / "song.ust"}, 2, "the project itself"},
      {{"-o", dir / "no/folder/out.wav", dir / "song.ust"}, 2, "no folder"},
      {{"-o", out, dir / "missing.ust"}, 3, "no such file"},
      {{"-o", out, dir / "binary.ust"}, 3, "not a UST"},
      {{"-o", out, dir / "rests.ust"}, 3, "no notes"},
      {{"-o", out, "-b", dir / "no-bank", dir / "song.ust"}, 4, "No voicebank folder"},
      {{"-o", out, "-b", dir / "empty-bank", dir / "song.ust"}, 4, "oto.ini"},
      {{"-o", out, dir / "song.ustx"}, 4, "give one with -b"},
  };
  // Taken after the inputs are written and before the first run, then compared after each case, so
  // a stray output or temporary file is reported with the arguments that left it.
  const std::vector<std::string> before = Files(dir.path());
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += " " + a;
    SCOPED_TRACE(shown);
    const ProcessResult r = Sing(c.args);
    EXPECT_EQ(r.status, c.status);
    if (c.says) {
      const std::vector<std::string> lines = Lines(r.err);
      // An ASSERT, because lines[0] is read next. It leaves the whole test, so the cases after a
      // failing one do not run.
      ASSERT_EQ(lines.size(), 1u) << r.err;
      // rfind with position 0 can match only at the start, so this asks that the line begins with
      // the tag.
      EXPECT_EQ(lines[0].rfind("[Error] ", 0), 0u) << r.err;
      EXPECT_NE(lines[0].find(c.says), std::string::npos) << r.err;
    } else {
      EXPECT_NE(r.err.find("Usage: zepa-sing"), std::string::npos) << r.err;
    }
    EXPECT_EQ(Files(dir.path()), before);
  }
}

// ---- Whole songs on the fixture voicebanks ----

struct Frame {
  double t, f;
};

// Runs the pitch tracker on the wave and keeps the lines that start with two numbers, seconds and
// Hz; headers and other text drop out. The exit status is not looked at: a failed run with no
// output gives no frames, which turn into NaN medians in NoteCents. Callers leave out unvoiced
// frames by asking for f > 0.
std::vector<Frame> PraatF0(const std::string& wav) {
  const ProcessResult r = zepa_test::RunProgram(SharedDir() + "/tools/praat-f0", {wav});
  std::vector<Frame> frames;
  for (const std::string& line : Lines(r.out)) {
    double t, f;
    if (std::sscanf(line.c_str(), "%lf %lf", &t, &f) == 2) frames.push_back({t, f});
  }
  return frames;
}

// Works on its own copy, so the sort does not touch the caller's order. No values give NaN; an
// even count gives the mean of the middle two, so 1, 2, 3, 10 gives 2.5.
double Median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Equal temperament from note 69 at 440 Hz, positive when sharp. Note 60 is 440 * 2^(-9/12), about
// 261.6 Hz; 100 cents make a semitone.
double CentsFrom(double hz, int noteNum) { return 1200 * std::log2(hz / (440 * std::pow(2.0, (noteNum - 69) / 12.0))); }

// A writable copy of a fixture bank (analyses are kept beside its waves).
std::string CopyBank(const std::string& name, const TempDir& dir) {
  const std::string to = dir / name;
  fs::copy(SharedDir() + "/fixtures/" + name, to, fs::copy_options::recursive);
  // The copies take over the permissions of their sources, so files from a read-only fixture
  // folder would be read-only here too, and the program could not renew them.
  for (const auto& e : fs::recursive_directory_iterator(to))
    fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
  return to;
}

// The shell is started only when both files are there, since && stops at the first thing missing.
bool HaveSongFixtures() {
  return fs::exists(SharedDir() + "/fixtures/songs/kanata.ust") && fs::exists(SharedDir() + "/tools/praat-f0") &&
         std::system("command -v praat >/dev/null 2>&1") == 0;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave only the helper and the test would run on. The do-while makes it one
// statement that takes a semicolon.
#define REQUIRE_SONG_FIXTURES()                                                                   \
  do {                                                                                            \
    if (!HaveSongFixtures()) GTEST_SKIP() << "song fixtures, voicebanks or Praat not found; skipped"; \
  } while (0)

// The pointer refers into the Project given to Spans, so that project must outlive the spans and
// its note list must not change meanwhile.
struct NoteSpan {
  double start, end;  // s
  const sing::Note* note;
};

// One span for each note in project order, rests included, since CheckSong looks at a note's
// neighbours to find phrases. The end is converted from its own tick and not added as a duration,
// so a tempo change is counted in.
std::vector<NoteSpan> Spans(const sing::Project& p) {
  std::vector<NoteSpan> out;
  for (const sing::Note& n : p.notes)
    out.push_back({sing::TickToMs(p, static_cast<double>(n.tick)) / 1000,
                   sing::TickToMs(p, static_cast<double>(n.tick + n.length)) / 1000, &n});
  return out;
}

// The median pitch (cents from the note) of Praat's voiced frames in the
// middle 30 % of every sung note.
std::vector<double> NoteCents(const std::vector<Frame>& frames, const std::vector<NoteSpan>& spans) {
  // Rests add no entry, so an index here counts sung notes and not spans. Fewer than five voiced
  // frames in the window give NaN.
  std::vector<double> out;
  for (const NoteSpan& s : spans) {
    if (s.note->rest) continue;
    // The window keeps clear of the consonant and the glides at both ends. A note of 600 ms is
    // measured from 210 to 390 ms after its start.
    const double d = s.end - s.start, a = s.start + 0.35 * d, b = s.start + 0.65 * d;
    std::vector<double> v;
    for (const Frame& f : frames)
      if (f.t >= a && f.t <= b && f.f > 0) v.push_back(CentsFrom(f.f, s.note->noteNum));
    out.push_back(v.size() >= 5 ? Median(v) : NAN);
  }
  return out;
}

// Checks a rendered song against its project: every note on pitch, no
// silence inside a phrase, no clipping, the vibrato as written.
void CheckSong(const std::string& wav, const sing::Project& project) {
  // A failed ASSERT leaves only CheckSong; the calling test goes on and is still marked as failed.
  const zepa_test::PcmWave w = zepa_test::ReadPcm(wav);
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.sampleRate, 44100);
  int peak = 0;
  for (int s : w.samples) peak = std::max(peak, std::abs(s));
  // The samples are 16-bit, so a peak of 32767 means the wave touched full scale. The lower bound
  // below catches a song that was written but holds next to nothing.
  EXPECT_LT(peak, 32767) << "clipped";
  EXPECT_GT(peak, 3000) << "nearly silent";

  // Project times are used as wave times here, with no lead added. That holds for a song that
  // opens with a rest long enough for its first preutterance; otherwise the wave starts early and
  // each window is shifted.
  const std::vector<NoteSpan> spans = Spans(project);
  const std::vector<Frame> frames = PraatF0(wav);
  const std::vector<double> cents = NoteCents(frames, spans);
  size_t k = 0;
  for (const NoteSpan& s : spans) {
    if (s.note->rest) continue;
    // A NaN fails this comparison too, so a sung note without enough voiced frames counts as an
    // error and is not passed over.
    EXPECT_LT(std::fabs(cents[k]), 10) << "note " << s.note->number << " '" << s.note->lyric << "' at " << s.start
                                       << " s: " << cents[k] << " cents";
    k++;
  }

  // Inside a phrase (from its first note's start to its last note's end) no
  // stretch of 20 ms is silent: below the last bit of the 16-bit song, where
  // no note sounds. The closure of a plosive (about -70 dBFS) and the quiet
  // lead-in a unit recording has before its voice (about -85 dBFS in the CV
  // bank) are the singer's own and stay above it; notes that do not meet
  // leave zeros.
  const int rate = w.sampleRate;
  // Integer division: 44 samples at 44100 Hz, just under 1 ms.
  const size_t hop = static_cast<size_t>(rate / 1000);  // 1 ms frames
  for (size_t i = 0; i < spans.size(); i++) {
    // Goes on only from a note that opens a phrase: a sung one with a rest or nothing before it.
    // The index j then moves to the phrase's last sung note.
    if (spans[i].note->rest || (i > 0 && !spans[i - 1].note->rest)) continue;
    size_t j = i;
    while (j + 1 < spans.size() && !spans[j + 1].note->rest) j++;
    // Stops 40 ms before the end because the last note fades to zero there, which would otherwise
    // count as a gap.
    const size_t from = static_cast<size_t>(spans[i].start * rate), to = static_cast<size_t>((spans[j].end - 0.04) * rate);
    int run = 0, longest = 0;
    double at = 0;
    for (size_t f = from; f + hop <= std::min(to, w.samples.size()); f += hop) {
      double e = 0;
      for (size_t n = f; n < f + hop; n++) e += static_cast<double>(w.samples[n]) * w.samples[n];
      // The root mean square of the frame is under one step of the 16-bit scale. All zeros pass as
      // silent, and so do a few scattered samples of 1.
      const bool silent = std::sqrt(e / hop) < 1.0;
      run = silent ? run + 1 : 0;
      if (run > longest) longest = run, at = static_cast<double>(f) / rate;
    }
    EXPECT_LE(longest, 20) << "a silent gap of " << longest << " ms ending at " << at << " s";
  }

  // The vibrato note: its period and depth in the part between the fades.
  for (const NoteSpan& s : spans) {
    const sing::Vibrato& v = s.note->vibrato;
    if (s.note->rest || !v.on) continue;
    // The vibrato fills the last part of the note, and its fades are percentages of the vibrato,
    // not of the note. With a 1.2 s note, length 65 and fades of 20, it lasts 0.78 s and the
    // steady part 0.468 s, about 93 frames of 5 ms, which is well over the 60 asked for below.
    const double length = (s.end - s.start) * v.length / 100, vs = s.end - length;
    const double a = vs + length * v.fadeIn / 100, b = s.end - length * v.fadeOut / 100;
    std::vector<double> c;
    for (const Frame& f : frames)
      if (f.t >= a && f.t <= b && f.f > 0) c.push_back(CentsFrom(f.f, s.note->noteNum));
    ASSERT_GT(c.size(), 60u);
    double mean = 0;
    for (double x : c) mean += x / c.size();
    double power = 0;
    for (double& x : c) x -= mean, power += x * x / c.size();
    // A sine of amplitude A has a mean square of A * A / 2, so the depth comes back as the root of
    // twice the power: 30 cents give 450, and the root of 900 is 30.
    const double depth = std::sqrt(2 * power);
    // Period: the lag (5 ms frames) of the autocorrelation's peak past its first zero.
    size_t lag = 1;
    // Divides by the number of products, so longer lags, which overlap less, are not marked down.
    // L has to stay below the frame count; both loops see to that.
    auto corr = [&](size_t L) {
      double r = 0;
      for (size_t n = 0; n + L < c.size(); n++) r += c[n] * c[n + L];
      return r / (c.size() - L);
    };
    while (lag < c.size() / 2 && corr(lag) > 0) lag++;
    // The search starts past the first zero because neighbouring frames are nearly alike and a lag
    // of 1 would win. For 180 ms the true peak is at lag 36; with 93 frames the search ends before
    // 69, so the second peak at 72 is out of reach.
    size_t best = lag;
    for (size_t L = lag; L < c.size() * 3 / 4; L++)
      if (corr(L) > corr(best)) best = L;
    // A lag counts frames, so this holds only while the voiced frames in the window follow each
    // other without holes. Lag 36 gives 180 ms.
    const double period = best * 5.0;
    EXPECT_NEAR(period, v.period, 0.1 * v.period) << "vibrato period, ms";
    EXPECT_NEAR(depth, v.depth, 0.1 * v.depth) << "vibrato depth, cents";
    EXPECT_LT(std::fabs(mean), 10) << "vibrato centre, cents";
  }
}

// EXPECT and not ASSERT, since ASSERT may only be used in a function that returns void.
sing::Project ReadFixtureSong(const std::string& name) {
  sing::Project p;
  std::string error;
  EXPECT_TRUE(sing::ReadProject(SharedDir() + "/fixtures/songs/" + name, &p, &error)) << error;
  return p;
}

TEST(SingSongs, KasataOnTheCvBank) {
  REQUIRE_SONG_FIXTURES();
  TempDir dir;
  const std::string bank = CopyBank("voicebank-cv", dir);
  const std::string out = dir / "kasata.wav";
  const ProcessResult r = Sing({"-b", bank, "-o", out, SharedDir() + "/fixtures/songs/kasata.ust"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("No alias"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Rendered 9 notes in "), std::string::npos) << r.err;
  // Messages and the summary go to the error stream; standard output stays empty even on success.
  EXPECT_TRUE(r.out.empty()) << r.out;
  CheckSong(out, ReadFixtureSong("kasata.ust"));

}

TEST(SingSongs, ThreadCountsGiveTheSameSong) {
  REQUIRE_SONG_FIXTURES();
  TempDir dir;
  const std::string bank = CopyBank("voicebank-cv", dir);
  const std::string song = SharedDir() + "/fixtures/songs/kasata.ust";
  const ProcessResult one = Sing({"-j", "1", "-b", bank, "-o", dir / "one.wav", song});
  const ProcessResult four = Sing({"-j", "4", "-b", bank, "-o", dir / "four.wav", song});
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(four.status, 0) << four.err;
  // Notes render the same on any thread, and mix the same in any order.
  EXPECT_EQ(zepa_test::ReadFileBytes(dir / "one.wav"), zepa_test::ReadFileBytes(dir / "four.wav"));
}

TEST(SingSongs, KanataOnTheVcvBank) {
  REQUIRE_SONG_FIXTURES();
  TempDir dir;
  const std::string bank = CopyBank("voicebank-vcv", dir);
  const std::string out = dir / "kanata.wav";
  const ProcessResult r = Sing({"-b", bank, "-o", out, SharedDir() + "/fixtures/songs/kanata.ust"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("No alias"), std::string::npos) << r.err;
  CheckSong(out, ReadFixtureSong("kanata.ust"));
}

TEST(SingSongs, VoiceDirOfTheProjectFindsTheBank) {
  REQUIRE_SONG_FIXTURES();
  // VoiceDir=%VOICE%voicebank-cv: the bank beside the project's folder.
  TempDir dir;
  // The returned path is not needed: no -b is passed, so the program has to find the copy through
  // the project's own VoiceDir.
  CopyBank("voicebank-cv", dir);
  fs::create_directory(dir / "songs");
  fs::copy_file(SharedDir() + "/fixtures/songs/kasata.ust", dir / "songs/kasata.ust");
  // Without -o the song is written beside the project under the project's name with the extension
  // wav.
  const ProcessResult r = Sing({dir / "songs/kasata.ust"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "songs/kasata.wav"));
}

// kasata.ust written as an OpenUtau project: the same notes, glides and vibrato.
const char kKasataUstx[] = R"(name: kasata
resolution: 480
bpm: 100
tempos:
- {position: 0, bpm: 100}
voice_parts:
- name: part
  track_no: 0
  position: 480
  notes:
  - {position: 0, duration: 480, tone: 57, lyric: ka}
  - {position: 480, duration: 480, tone: 59, lyric: sa}
  - {position: 960, duration: 480, tone: 60, lyric: ta}
  - {position: 1440, duration: 480, tone: 62, lyric: な}
  - position: 1920
    duration: 960
    tone: 64
    lyric: a
    vibrato: {length: 65, period: 180, depth: 30, in: 20, out: 20, shift: 0, drift: 0}
  - position: 3120
    duration: 480
    tone: 62
    lyric: ma
    pitch:
      data:
      - {x: -40, y: 0, shape: io}
      - {x: 40, y: 0, shape: io}
      snap_first: true
  - {position: 3600, duration: 480, tone: 60, lyric: ra}
  - {position: 4080, duration: 480, tone: 59, lyric: ga}
  - position: 4560
    duration: 960
    tone: 57
    lyric: chi
    pitch:
      data:
      - {x: -40, y: 0, shape: io}
      - {x: 40, y: 0, shape: io}
      snap_first: true
    note_expressions:
    - {abbr: gen, value: 0}
)";

TEST(SingSongs, UstxGivesTheSameNotesAsUst) {
  REQUIRE_SONG_FIXTURES();
  TempDir dir;
  const std::string bank = CopyBank("voicebank-cv", dir);
  zepa_test::WriteFileBytes(dir / "kasata.ustx", kKasataUstx);
  const ProcessResult a = Sing({"-b", bank, "-o", dir / "ust.wav", SharedDir() + "/fixtures/songs/kasata.ust"});
  const ProcessResult b = Sing({"-b", bank, "-o", dir / "ustx.wav", dir / "kasata.ustx"});
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  // Both waves are measured with the spans of the UST, so notes that the USTX reader placed at
  // other times would fall out of their windows and show up as wrong pitches.
  const sing::Project project = ReadFixtureSong("kasata.ust");
  const std::vector<NoteSpan> spans = Spans(project);
  const std::vector<double> ca = NoteCents(PraatF0(dir / "ust.wav"), spans);
  const std::vector<double> cb = NoteCents(PraatF0(dir / "ustx.wav"), spans);
  ASSERT_EQ(ca.size(), 9u);
  ASSERT_EQ(cb.size(), 9u);
  int compared = 0;
  for (size_t k = 0; k < ca.size(); k++) {
    EXPECT_EQ(std::isnan(ca[k]), std::isnan(cb[k])) << "note " << k;
    if (std::isnan(ca[k]) || std::isnan(cb[k])) continue;  // unvoiced in the middle: nothing to compare
    // Tighter than the 10 cents of CheckSong: both renders use the same bank, so its own
    // deviations appear in both and cancel out.
    EXPECT_LT(std::fabs(ca[k] - cb[k]), 2) << "note " << k;
    compared++;
  }
  // Notes that are NaN in both waves are skipped above, so without this a pair of silent songs
  // would pass.
  EXPECT_GE(compared, 7);
}

TEST(SingSongs, LyricsWithoutAliasAreRestsReportedOnce) {
  REQUIRE_SONG_FIXTURES();
  TempDir dir;
  const std::string bank = CopyBank("voicebank-cv", dir);
  // Notes 1 and 2 share a lyric the bank lacks. One warning must name the first of them, while the
  // summary counts both.
  zepa_test::WriteFileBytes(dir / "song.ust",
                            "[#SETTING]\nTempo=120\n[#0000]\nLength=480\nLyric=ka\nNoteNum=60\n"
                            "[#0001]\nLength=480\nLyric=ぴゃ\nNoteNum=60\n[#0002]\nLength=480\nLyric=ぴゃ\nNoteNum=60\n"
                            "[#0003]\nLength=480\nLyric=a\nNoteNum=60\n");
  const ProcessResult r = Sing({"-b", bank, dir / "song.ust"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.err);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[Warning] No alias for 'ぴゃ' (note 1): rest."), 1) << r.err;
  EXPECT_NE(r.err.find("Rendered 2 notes (2 without alias) in "), std::string::npos) << r.err;
  // The rests are silent (the song starts 60 ms early: the first note's
  // preutterance).
  const zepa_test::PcmWave w = zepa_test::ReadPcm(dir / "song.wav");
  ASSERT_TRUE(w.ok);
  int loudest = 0;
  // At 120 BPM each note lasts 500 ms, so the two rests cover 500 to 1500 ms, or 560 to 1560 ms in
  // the wave with the 60 ms lead. The window starts 60 ms inside and stops early enough for the
  // preutterance of the last note.
  for (size_t i = static_cast<size_t>(0.62 * 44100); i < static_cast<size_t>(1.4 * 44100); i++)
    loudest = std::max(loudest, std::abs(w.samples[i]));
  EXPECT_EQ(loudest, 0);
}

}  // namespace
