// Note synthesis from an analysed unit: length, level, pitch, the short-note
// path, the pitch-curve remapping and refused units.

#include "quor/SynthUnit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Pitch.h"
#include "Signals.h"
#include "kesh/Tune.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Builds a one-second artificial unit in the fixture and checks the notes synthesised from it.
// SetUp fills the wave, pulse marks and harmonic frames from the same pitch and amplitudes, so
// that the three agree. Tests then call Render, which parses command-line style arguments, runs
// the synthesis and leaves the note in the shared dst, where Peak and the pitch estimator read it.
// Each render reuses dst, so a result needed later has to be copied first. Tests may also alter
// src or entry before rendering, since SetUp rebuilds both for each test.
constexpr int kRate = 44100;
constexpr double kUnitF0 = 200;

// A steady 200 Hz unit, analysed by hand: pulses one period apart and frames
// every 256 samples with the harmonics the wave is made of.
class SynthUnitTest : public testing::Test {
 protected:
  void SetUp() override {
    std::vector<double> amps;
    // The strict bound stops at k = 39 (7800 Hz), because the 40th harmonic would sit exactly on
    // 8000. Amplitudes fall as 1/k, from 0.15 down to about 0.004.
    for (int k = 1; k * kUnitF0 < 8000; k++) amps.push_back(0.15 / k);
    samples = zepa_test::Harmonic(kUnitF0, amps, kRate);
    Sorv_Wave_Float_CtorSize(&src, kRate);
    // Nothing here checks the length, so Harmonic must return no more than the kRate samples
    // allotted to src.
    std::copy(samples.begin(), samples.end(), src.Data);

    Quor_DB_Entry_Ctor(&entry);
    entry.HopSize = 256;
    entry.NoizSize = 128;
    entry.WaveSize = kRate;
    entry.WaveSamprate = kRate;
    entry.VOT = 2000;
    entry.InvarLeft = 10000;
    entry.InvarRight = 30000;
    std::vector<int> pulses;
    // The period is 220.5 samples. Stepping in double and truncating only the stored value gives
    // 0, 220, 441, 661 and so on, so rounding never accumulates; 200 pulses fit in the second.
    for (double p = 0; p < kRate; p += kRate / kUnitF0) pulses.push_back(static_cast<int>(p));
    Quor_DB_Entry_ResizePulses(&entry, static_cast<int>(pulses.size()));
    std::copy(pulses.begin(), pulses.end(), entry.Pulses);
    std::vector<int> positions;
    // Frames start after the VOT of 2000 and stop 2048 samples short of the end: 156 positions,
    // the last at 41980.
    for (int p = 2300; p < kRate - 2048; p += 256) positions.push_back(p);
    Quor_DB_Entry_ResizeFrames(&entry, static_cast<int>(positions.size()));
    for (size_t i = 0; i < positions.size(); i++) SetFrame(&entry.Frames[i], positions[i], amps);

    Mivo_PitchModel_Ctor(&model);
    Sorv_Wave_Float_Ctor(&dst);
  }
  void TearDown() override {
    Sorv_Wave_Float_Dtor(&src);
    Sorv_Wave_Float_Dtor(&dst);
    Quor_DB_Entry_Dtor(&entry);
    Mivo_PitchModel_Dtor(&model);
  }

  // The *_Index fields hold the last valid index rather than a count, so n elements give n - 1 and
  // an empty array is -1. The incoming pointer must be null or come from the malloc family, as
  // realloc requires.
  static void Grow(float** data, int* index, int* size, int n) {
    *data = static_cast<float*>(std::realloc(*data, sizeof(float) * n));
    *index = n - 1;
    *size = n;
  }

  void SetFrame(Quor_DB_Frame* f, int pos, const std::vector<double>& amps) {
    const int c = static_cast<int>(amps.size());
    f->Pos = pos;
    Grow(&f->Freq, &f->Freq_Index, &f->Freq_Size, c);
    Grow(&f->Ampl, &f->Ampl_Index, &f->Ampl_Size, c);
    Grow(&f->Phse, &f->Phse_Index, &f->Phse_Size, c);
    for (int k = 0; k < c; k++) {
      f->Freq[k] = static_cast<float>(kUnitF0 * (k + 1));
      f->Ampl[k] = static_cast<float>(amps[k]);
      f->Phse[k] = 0;
    }
    // The length comes from the entry, so NoizSize must be set before any frame is filled, as
    // SetUp does.
    f->Noiz = static_cast<float*>(std::realloc(f->Noiz, sizeof(float) * entry.NoizSize));
    for (int k = 0; k < entry.NoizSize; k++) f->Noiz[k] = -12;
  }

  // Parses a note and renders it; returns the result of the synthesis.
  int Render(std::vector<std::string> args, std::string* out = nullptr, std::string* err = nullptr) {
    args.insert(args.begin(), "Quor_CLI");
    std::vector<char*> argv;
    // The pointers refer to the strings inside args. It is taken by value, so they are writable
    // and stay valid until Render returns, provided args is not changed after this loop.
    for (auto& a : args) argv.push_back(a.data());
    Quor_ResamplerPara para;
    Quor_ResamplerPara_Ctor(&para);
    // ASSERT_EQ cannot be used here, since it returns without a value and Render returns int.
    EXPECT_EQ(Quor_ParsePara(&para, static_cast<int>(argv.size()), argv.data()), 1);
    // Capture starts after parsing, so the texts handed back hold only what the synthesis printed.
    CaptureStdout();
    CaptureStderr();
    int r = Quor_SynthUnit(&dst, &src, &entry, &model, &para);
    std::string o = GetCapturedStdout(), e = GetCapturedStderr();
    if (out) *out = o;
    if (err) *err = e;
    Quor_ResamplerPara_Dtor(&para);
    return r;
  }

  double Peak() const {
    double m = 0;
    for (int i = 0; i < dst.Size; i++) m = std::max(m, static_cast<double>(std::fabs(dst.Data[i])));
    return m;
  }

  std::vector<float> samples;
  Sorv_Wave_Float src, dst;
  Quor_DB_Entry entry;
  Mivo_PitchModel model;
};

TEST_F(SynthUnitTest, NoteHasTheLengthLevelAndPitchAsked) {
  std::string out;
  ASSERT_EQ(Render({"in.wav", "out.wav", "A3", "100", "", "0", "1500"}, &out), 1);
  // 1500 ms at 44100 Hz is 1500 * 44.1 = 66150 samples.
  ASSERT_EQ(dst.Size, 66150);
  for (int i = 0; i < dst.Size; i++) ASSERT_TRUE(std::isfinite(dst.Data[i])) << i;
  EXPECT_LE(Peak(), 1.0);
  EXPECT_GT(Peak(), 0.1);
  EXPECT_EQ(out,
            "Initializing windows...\nInitializing waves...\nInitializing PSOLA-based consonant synthesis...\n"
            "Initializing source PSOLA frames...\nFrequency remapping...\nPulse accumulative reconstruction...\n"
            "PSOLA-based consonant synthesis...\nInitializing HNM frames...\nTime mapping for HNM composition...\n"
            "Interpolating & pitch-scaling target HNM frames...\n"
            "Concatenative PSOLA-HNM & initial phase analysis...\nHNM synthesis...\nConcatenating...\n"
            "Freeing memory...\n");
  // The voiced part, after the junction, sings A3.
  for (int at : {8000, 20000, 40000, 60000}) {
    const double f0 = zepa_test::AutocorrF0(dst.Data, dst.Size, at, 4096, 100, 500);
    // Twenty cents is about 1.2 %, so estimates from roughly 217.5 to 222.6 Hz pass.
    EXPECT_NEAR(zepa_test::Cents(f0, 220.0), 0, 20) << "at " << at << ": " << f0 << " Hz";
  }
}

TEST_F(SynthUnitTest, PitchesAcrossTheRange) {
  for (const char* note : {"A#2", "D3", "G3", "C#4", "F4"}) {
    SCOPED_TRACE(note);
    String name;
    String_Ctor(&name);
    String_SetChars(&name, note);
    const double want = Tune_SPNToFreq_Float(&name);
    // Released before the next ASSERT_EQ, which leaves the test body at once on failure and would
    // skip a later destructor call.
    String_Dtor(&name);
    ASSERT_EQ(Render({"in.wav", "out.wav", note, "100", "", "0", "800"}), 1);
    const double f0 = zepa_test::AutocorrF0(dst.Data, dst.Size, 12000, 4096, 80, 700);
    EXPECT_NEAR(zepa_test::Cents(f0, want), 0, 20) << f0;
  }
}

TEST_F(SynthUnitTest, VolumeScalesTheNote) {
  // The same noise phases in both renders.
  std::srand(1);
  ASSERT_EQ(Render({"in.wav", "out.wav", "A3", "100", "", "0", "600", "0", "0", "100"}), 1);
  // A copy is needed because the next render overwrites dst.
  std::vector<float> full(dst.Data, dst.Data + dst.Size);
  std::srand(1);
  ASSERT_EQ(Render({"in.wav", "out.wav", "A3", "100", "", "0", "600", "0", "0", "50"}), 1);
  ASSERT_EQ(dst.Size, static_cast<int>(full.size()));
  double worst = 0;
  for (int i = 0; i < dst.Size; i++) worst = std::max(worst, std::fabs(dst.Data[i] - 0.5 * full[i]));
  EXPECT_LT(worst, 1e-6);
  ASSERT_EQ(Render({"in.wav", "out.wav", "A3", "100", "", "0", "600", "0", "0", "0"}), 1);
  EXPECT_EQ(Peak(), 0.0);
}

TEST_F(SynthUnitTest, ShortNotesComeFromTheConsonantPartAlone) {
  for (const char* ms : {"1", "30", "60"}) {
    SCOPED_TRACE(ms);
    ASSERT_EQ(Render({"in.wav", "out.wav", "A3", "100", "", "0", ms}), 1);
    // The 1 ms note gives 44.1, floored to 44 samples; 30 and 60 ms give 1323 and 2646. The tiny
    // addend keeps a product that lands just under a whole number from losing a sample.
    EXPECT_EQ(dst.Size, static_cast<int>(std::floor(std::atof(ms) * kRate / 1000 + 1e-9)));
    for (int i = 0; i < dst.Size; i++) ASSERT_TRUE(std::isfinite(dst.Data[i]));
  }
  // Looks at the last render of the loop only, the 60 ms one.
  EXPECT_GT(Peak(), 0.01);
}

TEST_F(SynthUnitTest, BendIsFollowedAfterTheOnset) {
  // Up 200 cents ("DI" decodes to 200) held for the whole note, at 120 BPM.
  ASSERT_EQ(Render({"in.wav", "out.wav", "A3", "100", "", "0", "1000", "0", "0", "100", "0", "!120",
                    "DI#200#"}),
            1);
  const double f0 = zepa_test::AutocorrF0(dst.Data, dst.Size, 20000, 4096, 100, 500);
  // 200 cents above 220 Hz is about 246.9 Hz.
  EXPECT_NEAR(zepa_test::Cents(f0, 220.0 * std::pow(2.0, 200.0 / 1200)), 0, 20) << f0;
}

TEST_F(SynthUnitTest, SilentTailDoesNotSilenceTheNote) {
  // The voice ends at 22000; the recording goes on silent to 44100.
  const int voice_end = 22000;
  // The wave and the frame amplitudes are both silenced, so the unit stays consistent whichever of
  // them the synthesis reads.
  for (int i = voice_end; i < src.Size; i++) src.Data[i] = 0;
  for (int i = 0; i <= entry.Frames_Index; i++)
    if (entry.Frames[i].Pos > voice_end)
      for (int k = 0; k <= entry.Frames[i].Ampl_Index; k++) entry.Frames[i].Ampl[k] = 0;
  // Moves the right edge from 30000, which is now in the silence, back inside the voice.
  entry.InvarRight = 20000;
  ASSERT_EQ(Render({"in.wav", "out.wav", "A3", "100", "", "0", "1500"}), 1);
  double energy = 0;
  for (int i = 50000; i < 60000; i++) energy += dst.Data[i] * dst.Data[i];
  // This is the RMS over 10000 samples near the end of the 66150-sample note.
  EXPECT_GT(std::sqrt(energy / 10000), 0.02) << "the end of the note reads the voice, not the silence";
}

TEST_F(SynthUnitTest, BrokenUnitsAreRefused) {
  std::string err;
  entry.Pulses_Index = 0;  // one pulse
  EXPECT_EQ(Render({"in.wav", "out.wav", "A3", "100", "", "0", "500"}, nullptr, &err), 0);
  EXPECT_EQ(err, "[Error] The unit has fewer than two pitch pulses.\n");
  EXPECT_EQ(dst.Size, 0);
  // Eleven pulses are enough to get past the pulse check, so the following cases reach their own
  // errors.
  entry.Pulses_Index = 10;
  const int frames = entry.Frames_Index;
  // An index of -1 means no frames. The real value is put back afterwards so that later cases do
  // not stop at this check.
  entry.Frames_Index = -1;
  EXPECT_EQ(Render({"in.wav", "out.wav", "A3", "100", "", "0", "500"}, nullptr, &err), 0);
  EXPECT_EQ(err, "[Error] The unit has no frames.\n");
  entry.Frames_Index = frames;
  // Only four arguments are passed, so the length keeps the value the parameter constructor and
  // parser leave in it.
  EXPECT_EQ(Render({"in.wav", "out.wav", "A3", "100"}, nullptr, &err), 0);  // no length given
  EXPECT_EQ(err, "[Error] The note length must be above 0.\n");
  // Pitches the engine cannot render (a note of 400 kHz would queue millions
  // of grains, one of a millionth of a hertz millions of harmonics).
  for (const char* note : {"C20", "C-25"}) {
    EXPECT_EQ(Render({"in.wav", "out.wav", note, "100", "", "0", "500"}, nullptr, &err), 0) << note;
    EXPECT_EQ(err, "[Error] The note's pitch lies outside 10 Hz to half the sample rate.\n");
  }
  const int first = entry.Frames[0].Pos;
  entry.Frames[0].Pos = -5000;  // a first frame before the wave
  EXPECT_EQ(Render({"in.wav", "out.wav", "A3", "100", "", "0", "500"}, nullptr, &err), 0);
  EXPECT_EQ(err, "[Error] The unit's frames do not fit its wave.\n");
  entry.Frames[0].Pos = first;
}

}  // namespace
