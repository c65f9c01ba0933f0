#pragma once
// What zepa-plot shows of one unit: its recording, what the analysis found
// (onset, invariant region, F0 of the frames, pitch pulses), the oto.ini
// aliases of its wave, and the marks of what looks wrong.

#include <string>
#include <vector>

#include "OtoIni.h"

namespace plot {

// One analysis frame: its sample position and the frequency of its first
// harmonic (0 when the frame has none).
struct FramePoint {
  int pos = 0;
  float f0 = 0;
};

struct PlotUnit {
  std::string name;      // unit name (Lumo entry or wave stem), UTF-8
  std::string wavePath;  // as found or given
  std::string fileStem;  // picture file name without ".png", unique in the run

  bool waveLoaded = false;
  int sampleRate = 0;
  std::vector<float> samples;

  // Set when the analysis could not be had; the text says why.
  bool analysed = false;
  std::string failure;
  std::string source;  // where the analysis came from ("database", "kept analysis", "analysed now")

  std::vector<FramePoint> frames;
  std::vector<int> pulses;
  int vot = 0, invarLeft = 0, invarRight = 0;  // samples

  std::vector<zepa::OtoAlias> aliases;
};

// Kinds of marks, for styling and for tests.
enum class MarkKind { kFailed, kNoVoice, kLateOnset, kQuietRegion, kOctaveJump };

struct Mark {
  MarkKind kind;
  std::string text;
};

// CSS class of a mark kind ("failed", "novoice", ...).
const char* MarkClass(MarkKind kind);

// Frames count as voiced when their first harmonic has a positive frequency.
int VoicedFrameCount(const PlotUnit& unit);

// Level of the recording over [from, to) in dB relative to full scale (RMS);
// -200 for an empty or silent range.
double LevelDb(const std::vector<float>& samples, long long from, long long to);

// The loudest level of any 20 ms stretch (hop 10 ms), dB; -200 when silent.
double PeakLevelDb(const std::vector<float>& samples, int sampleRate);

// Thresholds of the checks.
inline constexpr double kQuietBelowPeakDb = 20.0;   // invariant region this far below the peak is quiet
inline constexpr double kJumpLevelBelowPeakDb = 25.0;  // F0 jumps count only where the voice is this loud
inline constexpr double kOctave = 1.0;              // log2 frequency ratio of an octave

// Everything that looks wrong in the unit, in a fixed order.
std::vector<Mark> FindMarks(const PlotUnit& unit);

// Alias times in samples (offset, end of the consonant, end of the alias by its
// cutoff, preutterance, overlap), clamped to the wave.
struct AliasSpan {
  long long offset, consonant, cutoff, preutterance, overlap;
};
AliasSpan AliasSamples(const zepa::OtoAlias& alias, int sampleRate, long long waveSize);

}  // namespace plot
