// Unit analysis: a synthetic unit with a known onset, F0 and harmonic
// amplitudes, real voice units, the skip paths, and the invariant-region
// search on given scores.

#include "quor/UnitAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "Signals.h"
#include "TempDir.h"
#include "VoicebankTools.h"
#include "sorv/Routines.h"

namespace {

constexpr int kRate = 44100;

// One unit's working set: settings, window, wave, entry and database record.
class Unit {
 public:
  explicit Unit(const Quor_GenSettings* s = nullptr) {
    if (s)
      settings = *s;
    else
      Quor_GenSettings_Default(&settings);
    Sorv_SetArch(0);
    window.resize(settings.WinSize);
    Quor_GenSettings_MakeWindow(&settings, window.data());
    Sorv_Wave_Float_Ctor(&wave);
    Sorv_Wave_Float_SetWindow(&wave, window.data(), settings.WinSize);
    Quor_Lumo_Entry_Ctor(&entry);
    Quor_DB_Entry_Ctor(&db);
  }
  ~Unit() {
    Quor_DB_Entry_Dtor(&db);
    Quor_Lumo_Entry_Dtor(&entry);
    Sorv_Wave_Float_Dtor(&wave);
  }
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;

  void SetSamples(const std::vector<float>& x, int rate = kRate) {
    Sorv_Wave_Float_Resize(&wave, static_cast<int>(x.size()));
    for (size_t i = 0; i < x.size(); i++) wave.Data[i] = x[i];
    wave.SampleRate = rate;
  }
  bool Load(const std::string& path) {
    String p;
    String_Ctor(&p);
    String_SetChars(&p, path.c_str());
    const int ok = Sorv_Wave_Float_FromFile(&wave, &p);
    String_Dtor(&p);
    return ok == 1;
  }
  int Generate(const std::string& name) {
    String_SetChars(&entry.Name, name.c_str());
    return Quor_GenerateUnit(&entry, &db, &wave, &settings);
  }
  // Runs Generate and gives back what it wrote to standard error.
  int GenerateCapturing(const std::string& name, std::string* err) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int r = Generate(name);
    testing::internal::GetCapturedStdout();
    *err = testing::internal::GetCapturedStderr();
    return r;
  }

  Quor_GenSettings settings;
  std::vector<float> window;
  Sorv_Wave_Float wave;
  Quor_Lumo_Entry entry;
  Quor_DB_Entry db;
};

int Frames(const Quor_DB_Entry& db) { return db.Frames_Index + 1; }

// A vowel-like harmonic amplitude: a falling slope with three formants,
// at least 0.01 up to 5 kHz.
double VowelAmplitude(double f) {
  auto peak = [f](double c, double w) { return std::exp(-((f - c) / w) * ((f - c) / w)); };
  return 0.1 * std::exp(-f / 2500) * (1 + 2 * peak(700, 150) + 1.5 * peak(1200, 200) + peak(2600, 300));
}

// 150 ms of high-tilted noise swelling and fading like a fricative, then a
// steady harmonic vowel, then an exponential decay.
struct SyntheticUnit {
  double f0;
  std::vector<double> ampl;
  int vowelStart, vowelEnd;
  std::vector<float> x;
};

SyntheticUnit MakeSyntheticUnit(double f0) {
  SyntheticUnit u;
  u.f0 = f0;
  for (int h = 1; h * f0 < kRate / 2.0; h++) u.ampl.push_back(VowelAmplitude(h * f0));
  u.vowelStart = static_cast<int>(0.150 * kRate);
  u.vowelEnd = u.vowelStart + static_cast<int>(0.600 * kRate);
  const int decay = static_cast<int>(0.200 * kRate);
  const int n = u.vowelEnd + decay;
  u.x.assign(n, 0.0f);
  zepa_test::Noise noise(99);
  double last = 0;
  for (int i = 0; i < u.vowelStart; i++) {
    const double w = noise.Next();
    const double env = std::sin(zepa_test::kPi * i / u.vowelStart);
    u.x[i] = static_cast<float>(0.03 * env * (w - last));  // first difference: a high tilt
    last = w;
  }
  // The release fades the upper harmonics faster, as a voice does: harmonic
  // h loses (2 + h / 2) nepers over the decay.
  for (size_t h = 1; h <= u.ampl.size(); h++) {
    const double w = 2 * zepa_test::kPi * f0 * h / kRate;
    const double rate = (2.0 + 0.5 * h) / decay;
    for (int i = u.vowelStart; i < n; i++) {
      const double env = i < u.vowelEnd ? 1.0 : std::exp(-rate * (i - u.vowelEnd));
      u.x[i] += static_cast<float>(u.ampl[h - 1] * env * std::cos(w * (i - u.vowelStart)));
    }
  }
  zepa_test::AddNoise(u.x, 0.0005);
  return u;
}

// On the synthetic unit, with either F0 method: the onset, the harmonic
// frames of the steady part, the record's layout and the invariant region.
TEST(UnitAnalysis, SyntheticUnitMeetsTheQualityBar) {
  struct Case {
    double f0;
    int method;
  } cases[] = {{220, QUOR_GEN_YIN}, {220, QUOR_GEN_SPECSTEP}, {140, QUOR_GEN_YIN}, {330, QUOR_GEN_SPECSTEP}};
  for (const Case& c : cases) {
    const int method = c.method;
    SCOPED_TRACE(testing::Message() << c.f0 << " Hz, " << (method == QUOR_GEN_YIN ? "YIN" : "SPECSTEP"));
    const SyntheticUnit u = MakeSyntheticUnit(c.f0);
    Quor_GenSettings s;
    Quor_GenSettings_Default(&s);
    s.F0Method = method;
    Unit unit(&s);
    unit.SetSamples(u.x);
    const int L = unit.wave.Size;
    ASSERT_EQ(unit.Generate("synth"), 1);
    EXPECT_EQ(unit.wave.Size, L) << "the padding is taken off again";

    EXPECT_NEAR(unit.entry.VOT, u.vowelStart, 0.020 * kRate);
    EXPECT_EQ(unit.db.HopSize, 256);
    EXPECT_EQ(unit.db.NoizSize, 128);
    ASSERT_GT(Frames(unit.db), 20);
    ASSERT_GT(unit.db.Pulses_Index, 100);

    double worstF0 = 0, worstDb = 0;
    int checked = 0;
    for (int i = 0; i < Frames(unit.db); i++) {
      const Quor_DB_Frame& f = unit.db.Frames[i];
      if (i > 0) {
        EXPECT_GT(f.Pos, unit.db.Frames[i - 1].Pos);
      }
      ASSERT_EQ(f.Freq_Index, f.Ampl_Index);
      ASSERT_EQ(f.Freq_Index, f.Phse_Index);
      ASSERT_NE(f.Noiz, nullptr);
      for (int k = 0; k < unit.db.NoizSize; k++) ASSERT_GE(f.Noiz[k], -1000.0f);
      // Frames whose whole window lies in the steady vowel.
      if (f.Pos - 1024 < u.vowelStart || f.Pos + 1024 > u.vowelEnd) continue;
      checked++;
      ASSERT_GE(f.Freq_Index, 0);
      worstF0 = std::max(worstF0, std::fabs(f.Freq[0] / u.f0 - 1));
      for (int h = 0; h <= f.Freq_Index && (h + 1) * u.f0 < 5000; h++)
        worstDb = std::max(worstDb, std::fabs(20 * std::log10(f.Ampl[h] / u.ampl[h])));
    }
    EXPECT_GT(checked, 80);
    EXPECT_LT(worstF0, 0.01);
    EXPECT_LT(worstDb, 1.0);

    // Each end is the first frame past the run of frames within the
    // tolerance, so it may lie up to one hop beyond the steady part.
    EXPECT_GE(unit.entry.InvarLeft, u.vowelStart - s.HopSize);
    EXPECT_LE(unit.entry.InvarRight, u.vowelEnd + s.HopSize);
    EXPECT_LT(unit.entry.InvarLeft, unit.entry.InvarRight);
    EXPECT_EQ(unit.db.InvarLeft, unit.entry.InvarLeft);
    EXPECT_EQ(unit.db.InvarRight, unit.entry.InvarRight);
    std::printf("synthetic unit (%.0f Hz, %s): VOT %d (vowel at %d), invariant %d..%d (steady %d..%d), "
                "first harmonic within %.3f %%, amplitudes within %.2f dB\n",
                c.f0, method == QUOR_GEN_YIN ? "YIN" : "SPECSTEP", unit.entry.VOT, u.vowelStart,
                unit.entry.InvarLeft, unit.entry.InvarRight, u.vowelStart, u.vowelEnd, 100 * worstF0, worstDb);
  }
}

// A unit recorded with a long silent tail (the voice ends before most of the
// reference frames): the region stays in the voice, not in the silence that
// matches itself best.
TEST(UnitAnalysis, RegionStaysInTheVoiceBeforeASilentTail) {
  SyntheticUnit u = MakeSyntheticUnit(220.0);
  const int voiceEnd = static_cast<int>(u.x.size());
  u.x.resize(u.x.size() + static_cast<size_t>(1.6 * kRate), 0.0f);
  zepa_test::AddNoise(u.x, 0.00005, 3);  // a quiet room, not digital silence
  Quor_GenSettings s;
  Quor_GenSettings_Default(&s);
  Unit unit(&s);
  unit.SetSamples(u.x);
  ASSERT_EQ(unit.Generate("tail"), 1);
  EXPECT_GE(unit.entry.InvarLeft, u.vowelStart - s.HopSize);
  EXPECT_LE(unit.entry.InvarRight, voiceEnd);
  EXPECT_LT(unit.entry.InvarLeft, unit.entry.InvarRight);
}

// A larger tolerance never narrows the region.
TEST(UnitAnalysis, ToleranceWidensTheRegion) {
  const SyntheticUnit u = MakeSyntheticUnit(180.0);
  int lastLeft = 1 << 30, lastRight = -1;
  for (float tol : {0.0f, 0.003f, 0.02f, 1.0f}) {
    Quor_GenSettings s;
    Quor_GenSettings_Default(&s);
    s.InvarThreshold = tol;
    Unit unit(&s);
    unit.SetSamples(u.x);
    testing::internal::CaptureStdout();
    ASSERT_EQ(unit.Generate("synth"), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_LE(unit.entry.InvarLeft, lastLeft) << tol;
    EXPECT_GE(unit.entry.InvarRight, lastRight) << tol;
    lastLeft = unit.entry.InvarLeft;
    lastRight = unit.entry.InvarRight;
    if (tol == 1.0f) {
      // Every score lies within 1 of the minimum: the whole range analysed
      // from the onset on (the frames before it are not candidates).
      int first = 0;
      while (unit.db.Frames[first].Pos < unit.entry.VOT + s.HNMOffset) first++;
      EXPECT_EQ(lastLeft, unit.db.Frames[first].Pos);
      EXPECT_EQ(lastRight, unit.db.Frames[unit.db.Frames_Index].Pos);
    }
  }
}

// A given onset is used as it is; the two-thirds limit is taken on the
// padded length; the record of a second, shorter unit replaces the first.
TEST(UnitAnalysis, GivenOnsetAndItsLimit) {
  Quor_GenSettings s;
  Quor_GenSettings_Default(&s);
  s.VOTGiven = 1;
  s.VOT = 3000;
  struct Case {
    int length;
    bool tooLarge;
  } cases[] = {{403, true}, {404, false}};
  for (const Case& c : cases) {
    Unit unit(&s);
    unit.SetSamples(zepa_test::Sine(220, 0.3, c.length));
    std::string err;
    EXPECT_EQ(unit.GenerateCapturing("short", &err), 0) << c.length;
    const bool saidTooLarge = err == "[Error] VOT(3000) is too large for unit 'short'. Skipped.\n";
    EXPECT_EQ(saidTooLarge, c.tooLarge) << c.length << ": " << err;
    EXPECT_NE(err.find("Skipped."), std::string::npos) << err;
    EXPECT_EQ(unit.wave.Size, c.length);
  }

  const SyntheticUnit u = MakeSyntheticUnit(200.0);
  s.VOT = 7000;
  Unit unit(&s);
  unit.SetSamples(u.x);
  testing::internal::CaptureStdout();
  ASSERT_EQ(unit.Generate("long"), 1);
  EXPECT_EQ(unit.entry.VOT, 7000);
  const int longFrames = Frames(unit.db);
  std::vector<float> shorter(u.x.begin(), u.x.begin() + u.vowelStart + 15000);
  unit.SetSamples(shorter);
  ASSERT_EQ(unit.Generate("shorter"), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_LT(Frames(unit.db), longFrames);
  EXPECT_LE(unit.db.Frames[unit.db.Frames_Index].Pos, static_cast<int>(shorter.size()));
  EXPECT_LE(unit.db.Pulses[unit.db.Pulses_Index], static_cast<int>(shorter.size()));
}

// Start positions that fall outside the wave skip the unit with the
// message of the walk that cannot run, or are brought into the wave.
TEST(UnitAnalysis, StartPositionsOutsideTheWave) {
  const SyntheticUnit u = MakeSyntheticUnit(220.0);
  struct Case {
    int length, vot, offset;
    const char* err;  // null: generated
  } cases[] = {
      // The pulse walk would start after the end (the F0 one just fits).
      {3600, 1000, 500, "[Error] PSOLA forward analysis failed. Skipped.\n"},
      {20000, 7000, 2147483647, "[Error] HNM forward analysis failed. Skipped.\n"},
      {20000, 7000, 12000, "[Error] HNM forward analysis failed. Skipped.\n"},
      {20000, 7000, -2147483647 - 1, nullptr},
      {20000, 7000, -9000, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " samples, VOT " << c.vot << ", offset " << c.offset);
    Quor_GenSettings s;
    Quor_GenSettings_Default(&s);
    s.VOTGiven = 1;
    s.VOT = c.vot;
    s.HNMOffset = c.offset;
    Unit unit(&s);
    std::vector<float> x(u.x.begin() + u.vowelStart, u.x.begin() + u.vowelStart + c.length);
    unit.SetSamples(x);
    std::string err;
    const int r = unit.GenerateCapturing("p", &err);
    EXPECT_EQ(r, c.err ? 0 : 1);
    EXPECT_EQ(err, c.err ? c.err : "");
    EXPECT_EQ(unit.wave.Size, c.length);
    if (r) {
      EXPECT_GE(unit.db.Frames[0].Pos, 0) << "no frames of the zeros before the wave";
      EXPECT_LE(unit.db.Frames[0].Pos, 2000 + s.HopSize);
    }
  }
}

// Silence, noise and an empty wave have no F0: the unit is skipped with
// the F0 message, also with a lower bound of 0 (where "no estimate" is not
// below the bound), and the wave comes back at its length.
TEST(UnitAnalysis, UnvoicedUnitIsSkipped) {
  std::vector<float> noise(30000, 0.0f);
  zepa_test::AddNoise(noise, 0.005);
  for (float lower : {80.0f, 0.0f}) {
    for (const auto& x : {std::vector<float>(30000, 0.0f), noise, std::vector<float>()}) {
      Quor_GenSettings s;
      Quor_GenSettings_Default(&s);
      s.LowerF0 = lower;
      Unit unit(&s);
      unit.SetSamples(x);
      std::string err;
      EXPECT_EQ(unit.GenerateCapturing("hush", &err), 0) << lower;
      EXPECT_EQ(err, "[Error] Fundamental frequency estimation failed. Skipped.\n") << lower;
      EXPECT_EQ(unit.wave.Size, static_cast<int>(x.size()));
    }
  }
}

// Progress goes to standard output: always the first line, the rest with -V.
TEST(UnitAnalysis, ProgressMessages) {
  const SyntheticUnit u = MakeSyntheticUnit(220.0);
  for (int verbose : {0, 1}) {
    Quor_GenSettings s;
    Quor_GenSettings_Default(&s);
    s.Verbose = verbose;
    Unit unit(&s);
    unit.SetSamples(u.x);
    testing::internal::CaptureStdout();
    ASSERT_EQ(unit.Generate("ka"), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    if (!verbose) {
      EXPECT_EQ(out, "Generating unit 'ka'...\n");
      continue;
    }
    const std::string vot = "VOT = " + std::to_string(unit.entry.VOT) + "\n";
    size_t at = 0;
    for (const std::string& line : {std::string("Generating unit 'ka'...\n"), vot,
                                    std::string("Average fundamental frequency: "), std::string("Hz\n"),
                                    std::string("PSOLA analysis...\n"), std::string("HNM analysis...\n"),
                                    std::string("Converting data structure...\n"),
                                    std::string("Invariant region analysis...\n")}) {
      const size_t found = out.find(line, at);
      ASSERT_NE(found, std::string::npos) << line << " in\n" << out;
      at = found + line.size();
    }
    EXPECT_EQ(at, out.size());
  }
}

// The selected F0 method is the one the tracker runs: the two methods give
// different curves (seen in the verbose average), both close to the truth.
TEST(UnitAnalysis, MethodReachesTheTracker) {
  const SyntheticUnit u = MakeSyntheticUnit(220.0);
  std::vector<double> averages;
  for (int method : {QUOR_GEN_YIN, QUOR_GEN_SPECSTEP}) {
    Quor_GenSettings s;
    Quor_GenSettings_Default(&s);
    s.F0Method = method;
    s.Verbose = 1;
    Unit unit(&s);
    unit.SetSamples(u.x);
    testing::internal::CaptureStdout();
    ASSERT_EQ(unit.Generate("m"), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string key = "Average fundamental frequency: ";
    const size_t at = out.find(key);
    ASSERT_NE(at, std::string::npos) << out;
    averages.push_back(std::atof(out.c_str() + at + key.size()));
    EXPECT_NEAR(averages.back(), 220.0, 2.2) << method;
  }
  EXPECT_NE(averages[0], averages[1]);
}

// Harmonics stop at the Nyquist frequency whatever upper frequency is asked
// for (an absurd one once made a million junk partials per frame).
TEST(UnitAnalysis, HarmonicsStopAtNyquist) {
  const SyntheticUnit u = MakeSyntheticUnit(220.0);
  std::vector<float> x(u.x.begin(), u.x.begin() + 20000);
  for (float upper : {30000.0f, 1e30f, std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()}) {
    Quor_GenSettings s;
    Quor_GenSettings_Default(&s);
    s.SinuUpperFreq = upper;
    Unit unit(&s);
    unit.SetSamples(x);
    testing::internal::CaptureStdout();
    ASSERT_EQ(unit.Generate("s"), 1) << upper;
    testing::internal::GetCapturedStdout();
    int most = 0;
    for (int i = 0; i < Frames(unit.db); i++) {
      const Quor_DB_Frame& f = unit.db.Frames[i];
      most = std::max(most, f.Freq_Index + 1);
      // Frames in the noisy lead-in measure their own F0; none reaches past
      // the Nyquist frequency with its harmonics.
      if (f.Freq_Index >= 0) {
        EXPECT_LE(f.Freq[f.Freq_Index], 22050.0f) << upper << " " << i;
      }
    }
    EXPECT_GT(most, 80) << upper;
  }
}

// The noise envelope is stored at Z / 16 points.
TEST(UnitAnalysis, NoiseEnvelopeSizeFollowsTheWindow) {
  const SyntheticUnit u = MakeSyntheticUnit(260.0);
  for (int z : {1024, 4096}) {
    Quor_GenSettings s;
    Quor_GenSettings_Default(&s);
    s.WinSize = z;
    Unit unit(&s);
    unit.SetSamples(u.x);
    testing::internal::CaptureStdout();
    ASSERT_EQ(unit.Generate("z"), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(unit.db.NoizSize, z / 16);
  }
}

// Real voice: every frame well formed, the Lumo numbers in order, and the
// record survives the file round trip.
TEST(UnitAnalysis, FixtureUnitsRoundTrip) {
  ZEPA_REQUIRE_FIXTURES();
  zepa_test::TempDir dir;
  for (const char* name : {"a", "ka", "sa"}) {
    SCOPED_TRACE(name);
    Unit unit;
    ASSERT_TRUE(unit.Load(zepa_test::Fixture(std::string(name) + ".wav")));
    const int L = unit.wave.Size;
    testing::internal::CaptureStdout();
    ASSERT_EQ(unit.Generate(name), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(unit.wave.Size, L);
    EXPECT_LT(unit.entry.VOT, unit.entry.InvarLeft);
    EXPECT_LE(unit.entry.InvarLeft, unit.entry.InvarRight);
    EXPECT_LT(unit.entry.InvarRight, L);
    for (int i = 0; i < Frames(unit.db); i++) {
      const Quor_DB_Frame& f = unit.db.Frames[i];
      for (int k = 0; k <= f.Freq_Index; k++) {
        ASSERT_TRUE(std::isfinite(f.Freq[k]) && std::isfinite(f.Ampl[k]) && std::isfinite(f.Phse[k]));
      }
      for (int k = 0; k < unit.db.NoizSize; k++) ASSERT_TRUE(std::isfinite(f.Noiz[k]));
    }

    const std::string path = dir / (std::string(name) + ".zepa");
    String p;
    String_Ctor(&p);
    String_SetChars(&p, path.c_str());
    EXPECT_EQ(Quor_ZEPA_Save(&unit.db, &p), 1);
    Quor_DB_Entry back;
    Quor_DB_Entry_Ctor(&back);
    EXPECT_EQ(Quor_ZEPA_Load(&back, &p), 1);
    EXPECT_EQ(back.HopSize, unit.db.HopSize);
    EXPECT_EQ(back.NoizSize, unit.db.NoizSize);
    ASSERT_EQ(back.Frames_Index, unit.db.Frames_Index);
    ASSERT_EQ(back.Pulses_Index, unit.db.Pulses_Index);
    for (int i = 0; i <= back.Frames_Index; i++) {
      EXPECT_EQ(back.Frames[i].Pos, unit.db.Frames[i].Pos);
      EXPECT_EQ(back.Frames[i].Freq_Index, unit.db.Frames[i].Freq_Index);
    }
    Quor_DB_Entry_Dtor(&back);
    String_Dtor(&p);
  }
  EXPECT_EQ(zepa_test::CountFiles(dir.path()), 3) << "no temporary file is left behind";
}

// The database file is replaced whole; a folder that does not exist gives
// -1 and leaves nothing.
TEST(UnitAnalysis, SaveReplacesTheFile) {
  zepa_test::TempDir dir;
  Quor_DB_Entry db;
  Quor_DB_Entry_Ctor(&db);
  db.HopSize = 256;
  db.NoizSize = 4;
  Quor_DB_Entry_ResizeFrames(&db, 2);
  Quor_DB_Entry_ResizePulses(&db, 3);
  for (int i = 0; i < 2; i++) {
    db.Frames[i].Pos = 100 * (i + 1);
    Quor_DB_Frame_AllocNoiz(&db.Frames[i], 4);
  }
  String p;
  String_Ctor(&p);
  const std::string path = dir / "u.zepa";
  zepa_test::WriteFileBytes(path, std::string(100000, 'x'));
  String_SetChars(&p, path.c_str());
  EXPECT_EQ(Quor_ZEPA_Save(&db, &p), 1);
  Quor_DB_Entry back;
  Quor_DB_Entry_Ctor(&back);
  EXPECT_EQ(Quor_ZEPA_Load(&back, &p), 1);
  EXPECT_EQ(back.Frames_Index, 1);
  EXPECT_EQ(back.Pulses_Index, 2);
  EXPECT_EQ(zepa_test::CountFiles(dir.path()), 1);
  Quor_DB_Entry_Dtor(&back);

  String_SetChars(&p, (dir / "missing/u.zepa").c_str());
  EXPECT_EQ(Quor_ZEPA_Save(&db, &p), -1);
  EXPECT_EQ(zepa_test::CountFiles(dir.path()), 1);
  String_Dtor(&p);
  Quor_DB_Entry_Dtor(&db);
}

// The contour distance on envelopes with a known answer.
TEST(UnitAnalysis, ContourDistance) {
  // Size 16: 9 values. a ends at index 6, b at 4: C = 2.
  std::vector<float> a = {1, 2, 3, 4, 5, 6, -999, -999, -999};
  std::vector<float> b = {0, 0, 3, 4, -999, -999, -999, -999, -999};
  std::vector<float> scratch(9);
  EXPECT_FLOAT_EQ(Quor_ContourDistance(a.data(), 16, b.data(), 16, scratch.data()), (1 + 4) / 2.0f);
  EXPECT_FLOAT_EQ(Quor_ContourDistance(a.data(), 16, b.data(), 14, scratch.data()), -1.0f);
  // No value below -100 in one envelope, or a first value already below: C = 0, D = 0.
  std::vector<float> full(9, 1.0f), none(9, -999.0f);
  EXPECT_EQ(Quor_ContourDistance(full.data(), 16, a.data(), 16, scratch.data()), 0.0f);
  EXPECT_EQ(Quor_ContourDistance(a.data(), 16, none.data(), 16, scratch.data()), 0.0f);
  // One value above -100 before the end: C = 0 as well.
  std::vector<float> one = {5, -999, -999, -999, -999, -999, -999, -999, -999};
  EXPECT_EQ(Quor_ContourDistance(one.data(), 16, a.data(), 16, scratch.data()), 0.0f);
}

// The search on given scores: smoothing layout, the minimum, the two ends,
// and undefined scores.
TEST(UnitAnalysis, InvariantFromScores) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<float> A;
    int W;
    float tol;
    int left, right;
  } cases[] = {
      {"no smoothing: the whole range", {5, 1, 1, 5}, 0, 0.1f, 0, 3},
      {"minimum in the middle", {9, 9, 5, 1, 1, 1, 5, 9, 9, 9}, 1, 0.5f, 3, 6},
      {"minimum at 0: index 0 is never tested", {0, 9, 9, 9, 9, 9, 9}, 1, 0.1f, 0, 1},
      {"nothing above the threshold", {1, 1, 1, 1, 1, 1}, 1, 0.1f, 0, 5},
      {"first minimum on ties", {9, 1, 1, 9, 9, 1, 1, 9, 9}, 1, 0.1f, 1, 3},
      {"a NaN never wins and counts as above", {9, 9, 2, 2, nan, 2, 1, 1, 9, 9, 9, 9}, 1, 0.5f, 5, 8},
      {"all NaN: the whole range", {nan, nan, nan, nan, nan}, 1, 0.1f, 0, 4},
  };
  for (const Case& c : cases) {
    const int F = static_cast<int>(c.A.size()) - 1;
    std::vector<float> M(c.A.size());
    int left = -1, right = -1;
    Quor_InvariantFromScores(c.A.data(), M.data(), F, c.W, c.tol, &left, &right);
    EXPECT_EQ(left, c.left) << c.what;
    EXPECT_EQ(right, c.right) << c.what;
  }

  // Smoothing: M[W + i] is the mean of A[i .. i + 2W - 1]; the first W and
  // the last W + 1 values stay raw.
  std::vector<float> A = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::vector<float> M(A.size());
  int left, right;
  Quor_InvariantFromScores(A.data(), M.data(), 9, 2, 0.0f, &left, &right);
  const std::vector<float> want = {1, 2, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 8, 9, 10};
  for (size_t k = 0; k < A.size(); k++) EXPECT_FLOAT_EQ(M[k], want[k]) << k;
  EXPECT_EQ(left, 0);
  EXPECT_EQ(right, 1);
  // W not below F - W: no smoothing at all.
  Quor_InvariantFromScores(A.data(), M.data(), 9, 5, 0.0f, &left, &right);
  for (size_t k = 0; k < A.size(); k++) EXPECT_EQ(M[k], A[k]) << k;
}

// The window buffer follows the window code.
TEST(UnitAnalysis, SettingsAndWindow) {
  Quor_GenSettings s;
  Quor_GenSettings_Default(&s);
  EXPECT_EQ(s.UpperF0, 700.0f);
  EXPECT_EQ(s.LowerF0, 80.0f);
  EXPECT_EQ(s.F0Method, QUOR_GEN_YIN);
  EXPECT_EQ(s.SinuUpperFreq, 10000.0f);
  EXPECT_EQ(s.HopSize, 256);
  EXPECT_EQ(s.WinSize, 2048);
  EXPECT_EQ(s.WindowType, QUOR_GEN_HANNING);
  EXPECT_EQ(s.VOTGiven, 0);
  EXPECT_EQ(s.HNMOffset, 500);
  EXPECT_EQ(s.InvarThreshold, 0.003f);
  EXPECT_EQ(s.Verbose, 0);
  s.WinSize = 1024;
  std::vector<float> w(1024);
  const double edge[] = {0.0, 0.08, 0.0};  // first value of Hanning, Hamming, Blackman
  for (int type : {QUOR_GEN_HANNING, QUOR_GEN_HAMMING, QUOR_GEN_BLACKMAN}) {
    s.WindowType = type;
    Quor_GenSettings_MakeWindow(&s, w.data());
    EXPECT_NEAR(w[0], edge[type], 1e-4) << type;
    EXPECT_NEAR(w[511], 1.0, 1e-3) << type;
  }
}

}  // namespace
