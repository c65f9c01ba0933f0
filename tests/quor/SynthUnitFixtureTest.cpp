// Notes rendered from real analysed units: pitch over a range of targets,
// pitch bends, length and level, the volume, the junction of the consonant
// and voiced parts, and short notes. Each unit is analysed once per run of
// this program and shared by every test that uses it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "Pitch.h"
#include "mivo/F0.h"
#include "quor/SynthUnit.h"
#include "quor/UnitAnalysis.h"
#include "sorv/Routines.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

constexpr int kRate = 44100;
// Measuring frames; the secure estimator searches its final estimate on the
// bin grid of the wave's window, and a finer grid keeps low fundamentals
// inside its 0.7 .. 1.3 search range.
constexpr int kWin = 4096;
constexpr int kStep = 1024;
// Pitch bar of a rendered note, cents.
constexpr double kPitchTolerance = 20;
// The voiced part: frames loud throughout (see VoicedFrames). As a unit's
// voice fades out its noise part takes over, and any pitch tracker strays
// there while the harmonics stay on the target.
constexpr double kVoicedEnergy = 0.1;
// A note has at least this many voiced measuring frames besides the secure
// estimate's edge picks.
constexpr int kMinFrames = 4;
// Junction: energy above kHighBand Hz in frames of kShort samples (two or
// more pitch periods, so that the pulses of the consonant part do not read
// as level changes) every kShortStep, over the crossfade and, as its level
// just before and just after, in kReferenceFrames frames on either side.
constexpr double kHighBand = 8000;
constexpr int kShort = 512, kShortStep = 64, kReferenceFrames = 3;
constexpr double kJunctionTolerance = 6;  // dB
constexpr unsigned kJunctionSeeds = 4;

// One analysed fixture unit, ready for Quor_SynthUnit.
struct Unit {
  Sorv_Wave_Float wave;
  Quor_DB_Entry db;
  double pitch = 0;  // the unit's own F0: median fundamental of its invariant region
  bool ok = false;

  explicit Unit(const std::string& name) {
    Sorv_Wave_Float_Ctor(&wave);
    Quor_DB_Entry_Ctor(&db);
    String path;
    String_Ctor(&path);
    String_SetChars(&path, zepa_test::Fixture(name + ".wav").c_str());
    const int loaded = Sorv_Wave_Float_FromFile(&wave, &path);
    String_Dtor(&path);
    if (loaded != 1) return;
    Quor_GenSettings s;
    Quor_GenSettings_Default(&s);
    std::vector<float> window(s.WinSize);
    Quor_GenSettings_MakeWindow(&s, window.data());
    Sorv_Wave_Float_SetWindow(&wave, window.data(), s.WinSize);
    Quor_Lumo_Entry lumo;
    Quor_Lumo_Entry_Ctor(&lumo);
    String_SetChars(&lumo.Name, name.c_str());
    CaptureStdout();
    const int analysed = Quor_GenerateUnit(&lumo, &db, &wave, &s);
    GetCapturedStdout();
    Sorv_Wave_Float_SetWindow(&wave, nullptr, 0);
    db.VOT = lumo.VOT;
    db.InvarLeft = lumo.InvarLeft;
    db.InvarRight = lumo.InvarRight;
    Quor_Lumo_Entry_Dtor(&lumo);
    if (analysed != 1) return;
    db.WaveSize = wave.Size;
    db.WaveSamprate = wave.SampleRate;
    db.Wave = static_cast<float*>(std::malloc(sizeof(float) * wave.Size));
    std::memcpy(db.Wave, wave.Data, sizeof(float) * wave.Size);
    std::vector<float> f0;
    for (int i = 0; i <= db.Frames_Index; i++) {
      const Quor_DB_Frame& f = db.Frames[i];
      if (f.Freq_Index >= 0 && f.Pos >= db.InvarLeft && f.Pos <= db.InvarRight) f0.push_back(f.Freq[0]);
    }
    if (f0.empty()) return;
    std::nth_element(f0.begin(), f0.begin() + f0.size() / 2, f0.end());
    pitch = f0[f0.size() / 2];
    ok = true;
  }
  ~Unit() {
    Sorv_Wave_Float_Dtor(&wave);
    Quor_DB_Entry_Dtor(&db);
  }
  // Where the voiced part takes over (the second frame of the note) and
  // where its rendering ends.
  // The note starts its voiced part from the frames of the onset's syllable
  // (500 samples after the onset), not from the frames the analysis keeps
  // before them.
  int FirstVoicedFrame() const {
    int k = 0;
    while (k < db.Frames_Index && db.Frames[k].Pos < db.VOT + 500) k++;
    return db.Frames[k].Pos;
  }
  int Junction() const { return FirstVoicedFrame() + db.HopSize; }
  int VoicedEnd(int n) const { return n - 2 * db.HopSize; }
};

// Analyses a unit the first time it is asked for.
Unit& GetUnit(const std::string& name) {
  static std::map<std::string, std::unique_ptr<Unit>> cache;
  auto& slot = cache[name];
  if (!slot) slot = std::make_unique<Unit>(name);
  return *slot;
}

class SynthUnitFixture : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ZEPA_REQUIRE_FIXTURES();
    Sorv_Wave_Float_Ctor(&dst);
    Mivo_PitchModel_Ctor(&model);
    Quor_ResamplerPara_Ctor(&para);
    constructed = true;
    Sorv_GenHanning_Float(hann, kWin);
    unit = &GetUnit(GetParam());
    ASSERT_TRUE(unit->ok) << "analysis of " << GetParam() << " failed";
  }
  void TearDown() override {
    if (!constructed) return;
    Sorv_Wave_Float_SetWindow(&dst, nullptr, 0);
    Sorv_Wave_Float_Dtor(&dst);
    Mivo_PitchModel_Dtor(&model);
    Quor_ResamplerPara_Dtor(&para);
  }

  // A note of `seconds` at the pitch curve `curve` (time in s, Hz).
  void Render(double seconds, const std::vector<std::pair<float, float>>& curve, float volume = 100,
              float breathiness = 50, float gender = 0, unsigned seed = 1) {
    Quor_ResamplerPara_Dtor(&para);
    Quor_ResamplerPara_Ctor(&para);
    para.LengthRequire = static_cast<float>(seconds);
    para.Volume = volume;
    para.Breathness = breathiness;
    para.Gender = gender;
    para.PhaseSync = 1;
    PMatch_Float_Float_Clear(&para.Freq);
    for (auto [t, f] : curve) PMatch_Float_Float_AddPair(&para.Freq, t, f);
    Sorv_Wave_Float_SetWindow(&dst, nullptr, 0);
    // The noise phases come from rand(): the same for every run of a test,
    // whichever tests ran before it.
    std::srand(seed);
    CaptureStdout();
    result = Quor_SynthUnit(&dst, &unit->wave, &unit->db, &model, &para);
    GetCapturedStdout();
    dst.SampleRate = kRate;
    Sorv_Wave_Float_SetWindow(&dst, hann, kWin);
  }

  // Centres of the measuring frames of the voiced part: after the
  // crossfade, before the end of the voiced rendering, and loud throughout
  // (every quarter of the frame within 10 dB of the loudest quarter of the
  // note), so that no frame reaches into the fading end of the voice.
  std::vector<int> VoicedFrames() const {
    const int quarter = kWin / 4;
    auto energy = [&](int from) {
      double e = 0;
      for (int i = from; i < from + quarter; i++) e += static_cast<double>(dst.Data[i]) * dst.Data[i];
      return e;
    };
    const int from = unit->Junction() + unit->db.HopSize + kWin / 2;
    const int to = unit->VoicedEnd(dst.Size) - kWin / 2;
    double loudest = 0;
    for (int i = unit->Junction() + unit->db.HopSize; i + quarter <= unit->VoicedEnd(dst.Size); i += quarter)
      loudest = std::max(loudest, energy(i));
    std::vector<int> voiced;
    for (int p = from; p <= to; p += kStep) {
      double quietest = energy(p - kWin / 2);
      for (int q = 1; q < 4; q++) quietest = std::min(quietest, energy(p - kWin / 2 + q * quarter));
      if (quietest >= kVoicedEnergy * loudest) voiced.push_back(p);
    }
    return voiced;
  }

  struct PitchCheck {
    int frames = 0;         // voiced frames measured
    double median = 0;      // median error of the secure estimates but the edge picks (the note's F0), cents
    double worst = 0;       // largest error of those, cents
    int edgePicks = 0;      // frames where the secure estimate fell to the foot of its range
    double acorrWorst = 0;  // largest error of the autocorrelation measure, cents
  };

  // The upper end of the secure estimate's edge picks near `target`: it
  // searches its final peak between 0.7 and 1.3 times its median YIN vote,
  // taken on the bin grid of the window, and lets any peak among the first
  // three bins of that range win outright, so on a breathy voice a noise bump
  // there is now and then taken for the fundamental. One bin more covers the
  // refinement from the phase advance.
  static double EdgePickTop(double target) {
    const long long bin = static_cast<long long>(target * kWin / kRate);
    const int low = static_cast<int>(0.7 * static_cast<double>(bin * kRate / kWin));
    const int first = static_cast<int>(std::max(static_cast<double>(kWin) * low / kRate, 2.0));
    return (first + 3) * static_cast<double>(kRate) / kWin;
  }

  // Compares the note's voiced frames with the pitch curve `want` (Hz at a
  // sample position), by the secure estimate and by the autocorrelation
  // measure; frames beyond the bar are printed.
  template <class Want>
  PitchCheck MeasurePitch(Want want) {
    PitchCheck c;
    std::vector<double> errors;
    for (int p : VoicedFrames()) {
      const double target = want(p);
      const double f = Mivo_SecureF0FromWave_Float(&dst, p, p - kWin / 2, p + kWin / 2, 80, 1000);
      const double fa = zepa_test::AutocorrF0(dst.Data, dst.Size, p - kWin / 2, kWin, 0.6 * target, 1.6 * target);
      const double e = f > 0 ? zepa_test::Cents(f, target) : -2400;
      const double ea = fa > 0 ? zepa_test::Cents(fa, target) : -2400;
      const bool edge = f > 0 && f < EdgePickTop(target);
      if (edge) {
        c.edgePicks++;
      } else {
        errors.push_back(e);
        if (std::fabs(e) > std::fabs(c.worst)) c.worst = e;
      }
      if (std::fabs(ea) > std::fabs(c.acorrWorst)) c.acorrWorst = ea;
      if ((!edge && std::fabs(e) > kPitchTolerance) || std::fabs(ea) > kPitchTolerance)
        std::printf("[frame] %-4s at %5d: want %6.1f Hz, secure %6.1f Hz (%+7.1f), autocorrelation %6.1f Hz (%+7.1f)\n",
                    GetParam(), p, target, f, e, fa, ea);
    }
    c.frames = static_cast<int>(errors.size()) + c.edgePicks;
    if (!errors.empty()) {
      std::nth_element(errors.begin(), errors.begin() + errors.size() / 2, errors.end());
      c.median = errors[errors.size() / 2];
    }
    return c;
  }

  void ExpectPitch(const PitchCheck& c) {
    EXPECT_GE(c.frames - c.edgePicks, kMinFrames);
    EXPECT_LE(std::fabs(c.median), kPitchTolerance);
    EXPECT_LE(std::fabs(c.worst), kPitchTolerance);
    EXPECT_LE(std::fabs(c.acorrWorst), kPitchTolerance);
  }

  // Energy above kHighBand Hz of the kShort samples centred on c.
  double HighBandEnergy(int c) const {
    double e = 0;
    const int first = static_cast<int>(std::ceil(kHighBand * kShort / kRate));
    for (int k = first; k <= kShort / 2; k++) {
      double re = 0, im = 0;
      for (int i = 0; i < kShort; i++) {
        const double x = dst.Data[c - kShort / 2 + i] * shortWindow[i];
        re += x * cosTable[(k * i) % kShort];
        im -= x * cosTable[(k * i + 3 * kShort / 4) % kShort];
      }
      e += re * re + im * im;
    }
    return e;
  }

  struct JunctionCheck {
    double before = 0, after = 0;  // mean high-band energy just before and after, dB
    double low = 0, high = 0;      // extremes over the crossfade, dB
  };

  // Centres of the measuring frames: kReferenceFrames before the crossfade,
  // those over it, and kReferenceFrames after it. Units whose voicing starts
  // at once leave no room before the junction.
  std::vector<int> JunctionFrames(int* before, int* over) const {
    const int j = unit->Junction(), h = unit->db.HopSize;
    std::vector<int> frames;
    for (int k = kReferenceFrames - 1; k >= 0; k--)
      if (j - kShort / 2 - k * kShortStep >= kShort / 2) frames.push_back(j - kShort / 2 - k * kShortStep);
    *before = static_cast<int>(frames.size());
    for (int c = j; c <= j + h; c += kShortStep) frames.push_back(c);
    *over = static_cast<int>(frames.size()) - *before;
    for (int k = 0; k < kReferenceFrames; k++) frames.push_back(j + h + kShort / 2 + k * kShortStep);
    return frames;
  }

  // The high-band energy of every frame, averaged over the notes rendered
  // with kJunctionSeeds noise phases (the level of the noise part varies from
  // one short frame to the next).
  template <class RenderNote>
  JunctionCheck MeasureJunction(RenderNote render) {
    shortWindow.resize(kShort);
    cosTable.resize(kShort);
    for (int i = 0; i < kShort; i++) {
      shortWindow[i] = 0.5 - 0.5 * std::cos(2 * M_PI * i / kShort);
      cosTable[i] = std::cos(2 * M_PI * i / kShort);
    }
    int before = 0, over = 0;
    const std::vector<int> frames = JunctionFrames(&before, &over);
    std::vector<double> energy(frames.size(), 0.0);
    for (unsigned seed = 1; seed <= kJunctionSeeds; seed++) {
      render(seed);
      for (size_t f = 0; f < frames.size(); f++) energy[f] += HighBandEnergy(frames[f]) / kJunctionSeeds;
    }
    auto dB = [](double e) { return 10 * std::log10(e + 1e-30); };
    auto mean = [&](int from, int count) {
      double sum = 0;
      for (int f = from; f < from + count; f++) sum += energy[f];
      return dB(sum / count);
    };
    JunctionCheck r;
    r.after = mean(before + over, kReferenceFrames);
    r.before = before > 0 ? mean(0, before) : r.after;
    r.low = 1e9;
    r.high = -1e9;
    for (int f = before; f < before + over; f++) {
      r.low = std::min(r.low, dB(energy[f]));
      r.high = std::max(r.high, dB(energy[f]));
    }
    return r;
  }

  double Peak() const {
    double m = 0;
    for (int i = 0; i < dst.Size; i++) m = std::max(m, static_cast<double>(std::fabs(dst.Data[i])));
    return m;
  }

  Unit* unit = nullptr;
  bool constructed = false;
  Sorv_Wave_Float dst;
  Mivo_PitchModel model;
  Quor_ResamplerPara para;
  float hann[kWin];
  std::vector<double> shortWindow, cosTable;
  int result = 0;
};

// Semitones from the unit's own pitch.
constexpr int kOffsets[] = {-7, -3, 0, 4, 7};

TEST_P(SynthUnitFixture, NotesSingTheTargetPitch) {
  for (int st : kOffsets) {
    const double target = unit->pitch * std::pow(2.0, st / 12.0);
    SCOPED_TRACE(testing::Message() << GetParam() << " " << st << " semitones, " << target << " Hz");
    Render(1.0, {{0.f, static_cast<float>(target)}});
    ASSERT_EQ(result, 1);
    ASSERT_EQ(dst.Size, kRate);
    for (int i = 0; i < dst.Size; i++) ASSERT_TRUE(std::isfinite(dst.Data[i])) << i;
    EXPECT_LE(Peak(), 1.0);
    const PitchCheck c = MeasurePitch([&](int) { return target; });
    std::printf("[pitch] %-4s %+3d %6.1f Hz: peak %.3f, %2d frames, secure median %+5.2f worst %+5.2f "
                "(edge picks %d), autocorrelation worst %+6.2f cents\n",
                GetParam(), st, target, Peak(), c.frames, c.median, c.worst, c.edgePicks, c.acorrWorst);
    ExpectPitch(c);
  }
}

TEST_P(SynthUnitFixture, NotesFollowAPitchBend) {
  // A glide from 150 cents below the unit's pitch to 150 above, one point
  // every 5 ms (so the part before the onset is remapped).
  const double seconds = 1.0, span = 300;
  auto glide = [&](double t) { return unit->pitch * std::pow(2.0, (-span / 2 + span * t / seconds) / 1200); };
  std::vector<std::pair<float, float>> curve;
  for (double t = 0; t <= seconds + 1e-9; t += 0.005)
    curve.emplace_back(static_cast<float>(t), static_cast<float>(glide(t)));
  Render(seconds, curve);
  ASSERT_EQ(result, 1);
  ASSERT_EQ(dst.Size, kRate);

  // Before the onset the note keeps the unit's own pitch and reaches the
  // curve at the onset, gliding over its last 20 ms when the onset is late;
  // a curve with fewer than two points up to the onset stays as it is.
  const float v = static_cast<float>(unit->db.VOT) / kRate;
  const float own = static_cast<float>(kRate) / (unit->db.Pulses[1] - unit->db.Pulses[0]);
  std::vector<std::pair<float, float>> head, want;
  for (int i = 0; i <= para.Freq.X_Index && para.Freq.X[i] <= v; i++) head.emplace_back(para.Freq.X[i], para.Freq.Y[i]);
  const int k = static_cast<int>(v / 0.005f);
  if (k >= 1) {
    want.emplace_back(0.f, own);
    if (v > 0.05f) want.emplace_back(v - 0.02f, own);
    // The curve's value at the onset, between its points around it.
    const float y = curve[k].second + (curve[k + 1].second - curve[k].second) * (v - curve[k].first) /
                                          (curve[k + 1].first - curve[k].first);
    want.emplace_back(v, y);
  } else {
    want.push_back(curve[0]);
  }
  ASSERT_EQ(head.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_FLOAT_EQ(head[i].first, want[i].first) << i;
    EXPECT_NEAR(head[i].second, want[i].second, 1e-3 * want[i].second) << i;
  }

  const PitchCheck c = MeasurePitch([&](int p) { return glide(static_cast<double>(p) / kRate); });
  std::printf("[bend]  %-4s: %2d frames, secure median %+5.2f worst %+5.2f (edge picks %d), "
              "autocorrelation worst %+6.2f cents\n",
              GetParam(), c.frames, c.median, c.worst, c.edgePicks, c.acorrWorst);
  ExpectPitch(c);
}

TEST_P(SynthUnitFixture, VolumeScalesTheNote) {
  const float target = static_cast<float>(unit->pitch);
  std::srand(1);  // the same noise phases in both renders
  Render(0.5, {{0.f, target}}, 100);
  ASSERT_EQ(result, 1);
  const std::vector<float> full(dst.Data, dst.Data + dst.Size);
  std::srand(1);
  Render(0.5, {{0.f, target}}, 50);
  ASSERT_EQ(result, 1);
  ASSERT_EQ(dst.Size, static_cast<int>(full.size()));
  double worst = 0, peak = 0;
  for (int i = 0; i < dst.Size; i++) {
    worst = std::max(worst, static_cast<double>(std::fabs(dst.Data[i] - 0.5f * full[i])));
    peak = std::max(peak, static_cast<double>(std::fabs(full[i])));
  }
  EXPECT_LE(peak, 1.0);
  EXPECT_GT(peak, 0.05);
  EXPECT_LT(worst, 1e-6);
}

// The noise part alone scales with the breathiness: the harmonics and the
// noise phases being the same, B100 - B50 is twice B50 - B25.
TEST_P(SynthUnitFixture, BreathinessScalesTheNoise) {
  const float target = static_cast<float>(unit->pitch);
  std::vector<std::vector<float>> notes;
  for (float b : {25.f, 50.f, 100.f}) {
    std::srand(1);
    Render(0.5, {{0.f, target}}, 100, b);
    ASSERT_EQ(result, 1);
    notes.emplace_back(dst.Data, dst.Data + dst.Size);
  }
  double worst = 0, noise = 0;
  for (int i = 0; i < dst.Size; i++) {
    const double low = notes[1][i] - notes[0][i], high = notes[2][i] - notes[1][i];
    worst = std::max(worst, std::fabs(high - 2 * low));
    noise = std::max(noise, std::fabs(high));
  }
  EXPECT_GT(noise, 1e-3);
  EXPECT_LT(worst, 1e-4);
}

// Gender beyond 99 is clamped (and stored back), and renders as 99.
TEST_P(SynthUnitFixture, GenderIsClamped) {
  const float target = static_cast<float>(unit->pitch);
  std::srand(1);
  Render(0.5, {{0.f, target}}, 100, 50, 99);
  ASSERT_EQ(result, 1);
  const std::vector<float> at99(dst.Data, dst.Data + dst.Size);
  std::srand(1);
  Render(0.5, {{0.f, target}}, 100, 50, 150);
  ASSERT_EQ(result, 1);
  EXPECT_EQ(para.Gender, 99);
  ASSERT_EQ(dst.Size, static_cast<int>(at99.size()));
  for (int i = 0; i < dst.Size; i++) ASSERT_EQ(dst.Data[i], at99[i]) << i;
}

TEST_P(SynthUnitFixture, ShortNotesHaveTheirLength) {
  // Around the shortest note with a voiced part (two frames after the
  // junction), and notes shorter than the onset.
  const int edge = unit->FirstVoicedFrame() + 3 * unit->db.HopSize;
  for (int n : {0, 1, 220, 1500, edge - 1, edge, edge + 1, edge + 300}) {
    SCOPED_TRACE(n);
    // Half a sample more than n: a length above 0 that truncates to n.
    Render((n + 0.5) / kRate, {{0.f, static_cast<float>(unit->pitch)}});
    ASSERT_EQ(result, 1);
    ASSERT_EQ(dst.Size, n);
    for (int i = 0; i < dst.Size; i++) {
      ASSERT_TRUE(std::isfinite(dst.Data[i])) << i;
      ASSERT_LE(std::fabs(dst.Data[i]), 1.0f) << i;
    }
  }
}

TEST_P(SynthUnitFixture, NoClickAtTheJunction) {
  // Long enough to stretch the invariant region, so that the voiced part
  // reads the recording at its own speed up to there, as the consonant part
  // does.
  const Quor_DB_Entry& db = unit->db;
  const double seconds = std::max(0.5, static_cast<double>(db.WaveSize - db.InvarRight + db.InvarLeft) / kRate + 0.1);
  for (int st : {-7, 0, 7}) {
    const float target = static_cast<float>(unit->pitch * std::pow(2.0, st / 12.0));
    SCOPED_TRACE(testing::Message() << GetParam() << " " << st << " semitones");
    const JunctionCheck c = MeasureJunction([&](unsigned seed) {
      Render(seconds, {{0.f, target}}, 100, 50, 0, seed);
      ASSERT_EQ(result, 1);
    });
    std::printf("[junction] %-4s %+3d: before %6.1f dB, after %6.1f dB, crossfade %6.1f .. %6.1f dB\n", GetParam(),
                st, c.before, c.after, c.low, c.high);
    EXPECT_LE(c.high, std::max(c.before, c.after) + kJunctionTolerance);  // a click
    EXPECT_GE(c.low, std::min(c.before, c.after) - kJunctionTolerance);  // a gap
  }
}

INSTANTIATE_TEST_SUITE_P(VoicedUnits, SynthUnitFixture, testing::ValuesIn(zepa_test::kVoicedUnits),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
