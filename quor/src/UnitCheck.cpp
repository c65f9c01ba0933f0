// The checks a unit's record passes before a note is rendered from it.

#include "quor/UnitCheck.h"

#include <cmath>

#include "SynthEngine.h"
#include "sorv/Report.h"

namespace {

// Bounds of a database record the synthesis can work with (the hop bounds
// are the analysis' own; a smaller hop makes a note cost more frames).
constexpr int kMinHopSize = 8;
constexpr int kMaxHopSize = 4096;
constexpr int kMaxNoizSize = 65536;
constexpr int kMaxHarmonics = 16384;
// How far past the wave's end the analysis may place pulses and frames (it
// pads the wave by twice its largest window).
constexpr int kMaxWavePadding = 2 * 8192;
// Pulses closer than this many samples on average, or more frames than one
// per hop of the wave (with the padding and this many spare), are refused.
constexpr int kMinPulseSpacing = 8;
constexpr int kSpareFrames = 16;
// At most this many frames per second of note (a hop of at least 23 samples
// at 44.1 kHz; the analysis uses 256), and at most this many bytes for the
// record's harmonics and noise envelopes over all the note's frames (a 600 s
// note at the analysis' hop takes about 130 MB).
constexpr double kMaxFramesPerSecond = 2000;
constexpr double kMaxNoteFrameBytes = 2.0 * (1 << 30);
// Notes of more samples than this are refused (about 6 hours at 44.1 kHz).
constexpr double kLongestNote = 1 << 30;

bool Finite(float x) { return std::isfinite(x); }

bool PitchInRange(const PMatch_Float_Float* freq, int sr) {
  if (freq->X_Index < 0) return false;
  for (int i = 0; i <= freq->X_Index; i++)
    if (!(freq->Y[i] >= quor::kLowestPitch && freq->Y[i] < 0.5f * sr)) return false;
  return true;
}

}  // namespace

const char* Quor_CheckUnitRecord(const Quor_DB_Entry* e) {
  if (e->HopSize < kMinHopSize || e->HopSize > kMaxHopSize) return "invalid hop size";
  if (e->NoizSize <= 0 || e->NoizSize > kMaxNoizSize) return "invalid noise envelope size";
  if (e->Pulses_Index < 1) return "fewer than two pitch pulses";
  if (e->Frames_Index < 0) return "no frames";
  // Pulses and frames lie in the wave (the analysis pads it by a window and
  // may place the last ones in that padding).
  const long long limit = static_cast<long long>(e->WaveSize) + kMaxWavePadding;
  // A record cannot hold more than the analysis makes of its wave: one frame
  // per hop, pulses at the highest pitch.
  if (e->Frames_Index + 1LL > limit / e->HopSize + kSpareFrames) return "more frames than the wave holds";
  if (e->Pulses_Index + 1LL > limit / kMinPulseSpacing + kSpareFrames) return "more pitch pulses than the wave holds";
  for (int i = 0; i <= e->Pulses_Index; i++)
    if (e->Pulses[i] < 0 || (i > 0 && e->Pulses[i] < e->Pulses[i - 1])) return "pitch pulses out of order";
  if (e->Pulses[e->Pulses_Index] > limit) return "pitch pulses outside the wave";
  // Harmonics of the lowest pitch up to half the sample rate.
  const long long harmonicsLimit = static_cast<long long>(e->WaveSamprate / (2 * quor::kLowestPitch)) + 1;
  for (int i = 0; i <= e->Frames_Index; i++) {
    const Quor_DB_Frame& f = e->Frames[i];
    if (f.Pos < 0 || (i > 0 && f.Pos < e->Frames[i - 1].Pos)) return "frames out of order";
    if (f.Pos > limit) return "frames outside the wave";
    const int c = f.Freq_Index + 1;
    if (c < 0 || c > kMaxHarmonics || c > harmonicsLimit || f.Ampl_Index != f.Freq_Index ||
        f.Phse_Index != f.Freq_Index)
      return "a frame with invalid harmonics";
    for (int k = 0; k < c; k++)
      if (!Finite(f.Freq[k]) || !Finite(f.Ampl[k]) || !Finite(f.Phse[k])) return "a frame with invalid harmonics";
    if (f.Noiz)
      for (int k = 0; k < e->NoizSize; k++)
        if (std::isnan(f.Noiz[k])) return "a frame with an invalid noise envelope";
  }
  if (e->VOT < 0 || e->VOT > e->WaveSize || e->InvarLeft < 0 || e->InvarLeft > e->InvarRight ||
      e->InvarRight > e->WaveSize)
    return "onset or invariant region outside the wave";
  return nullptr;
}

const char* Quor_CheckNoteCost(const Quor_DB_Entry* e, long long noteSamples) {
  if (e->HopSize <= 0 || e->WaveSamprate <= 0) return "invalid hop size";
  if (static_cast<double>(e->WaveSamprate) / e->HopSize > kMaxFramesPerSecond) return "a hop too small for its sample rate";
  long long harmonics = 0;
  for (int i = 0; i <= e->Frames_Index; i++) harmonics += e->Frames[i].Freq_Index + 1;
  const long long frames = e->Frames_Index + 1;
  const long long samples = noteSamples >= 0 ? noteSamples : e->WaveSize;
  const double noteFrames = static_cast<double>(samples) / e->HopSize + 1;
  // A frequency, amplitude and phase per harmonic, one value per noise point.
  const double perFrame = (frames > 0 ? 12.0 * static_cast<double>(harmonics) / static_cast<double>(frames) : 0) +
                          4.0 * (e->NoizSize > 0 ? e->NoizSize : 0);
  if (noteFrames * perFrame > kMaxNoteFrameBytes) return "more data than a note may take";
  return nullptr;
}

namespace quor {

bool RefuseUnit(const Quor_DB_Entry* entry, const Sorv_Wave_Float* src, const PMatch_Float_Float* freq,
                double seconds) {
  const char* problem = nullptr;
  if (!(seconds > 0))
    problem = "[Error] The note length must be above 0.\n";
  else if (entry->Pulses_Index < 1)
    problem = "[Error] The unit has fewer than two pitch pulses.\n";
  else if (entry->Frames_Index < 0)
    problem = "[Error] The unit has no frames.\n";
  else if (src->Size <= 0 || src->SampleRate <= 0)
    problem = "[Error] The unit has no samples.\n";
  else if (!(seconds * src->SampleRate < kLongestNote))
    problem = "[Error] The note is too long.\n";
  else if (entry->HopSize <= 0 || entry->Frames[0].Pos < 0)
    problem = "[Error] The unit's frames do not fit its wave.\n";
  if (problem) {
    Sorv_Report(SORV_REPORT_ERROR, problem);
    return true;
  }
  if (PitchInRange(freq, src->SampleRate)) return false;
  Sorv_Reportf(SORV_REPORT_ERROR, "[Error] The note's pitch lies outside %g Hz to half the sample rate.\n",
               static_cast<double>(kLowestPitch));
  return true;
}

}  // namespace quor
