#pragma once
// Analysis of one recorded unit into its database record: voice onset, F0
// curve, pitch pulses, harmonic-plus-noise frames and the invariant region
// (the stretch of frames whose timbre is closest to the steady middle).
//
// The settings come in one record whose defaults are those of genzepa's
// command line; genzepa fills it from its options, other callers (a resampler
// meeting a unit without a database file) take the defaults as they are.
//
// Calling order:
//   Quor_GenSettings s;  Quor_GenSettings_Default(&s);   (then change fields)
//   float* window = malloc(s.WinSize floats);  Quor_GenSettings_MakeWindow(&s, window);
//   Sorv_Wave_Float_SetWindow(&wave, window, s.WinSize);  (wave loaded from the file)
//   Quor_GenerateUnit(&entry, &dbentry, &wave, &s);       (entry.Name set)
//   Quor_ZEPA_Save(&dbentry, path);                      (atomic)

#include "kesh/Compiler.h"
#include "quor/Lumo.h"
#include "quor/ZEPA.h"
#include "sorv/Container/Wave.h"

// Window codes of Quor_GenSettings::WindowType.
enum { QUOR_GEN_HANNING = 0, QUOR_GEN_HAMMING = 1, QUOR_GEN_BLACKMAN = 2 };
// F0 method codes of Quor_GenSettings::F0Method (those of the F0 tracker's Method).
enum { QUOR_GEN_SPECSTEP = 0, QUOR_GEN_YIN = 1 };

struct Quor_GenSettings {
  float UpperF0;         // highest F0, Hz (-u; 700)
  float LowerF0;         // lowest F0, Hz (-l; 80)
  int F0Method;          // QUOR_GEN_YIN or QUOR_GEN_SPECSTEP (-m; YIN)
  float SinuUpperFreq;   // highest harmonic frequency, Hz (-s; 10000)
  int HopSize;           // HNM hop, samples (-h; 256)
  int WinSize;           // analysis window, samples (-z; 2048)
  int WindowType;        // QUOR_GEN_HANNING / _HAMMING / _BLACKMAN (-w; Hanning)
  int VOT;               // onset used instead of detecting one (-t; 0) ...
  int VOTGiven;          // ... when this is 1 (0 by default)
  int HNMOffset;         // onset to HNM start position, samples (-o; 500)
  float InvarThreshold;  // tolerance above the smallest invariance score (-i; 0.003)
  int Verbose;           // progress messages (-V; 0)
  int AllowUnvoiced;     // 1: a unit without voice (a breath) is analysed as
                         // noise instead of failing (0)
};

// The defaults above.
QUOR_API void Quor_GenSettings_Default(Quor_GenSettings* s);
// Fills window[0 .. WinSize - 1] with the window of WindowType (Hanning for
// an unknown code).
QUOR_API void Quor_GenSettings_MakeWindow(const Quor_GenSettings* s, float* window);

// Time spent in each stage of one Quor_GenerateUnitTimed call, seconds.
struct Quor_GenStageTimes {
  double Onset;
  double F0;
  double PSOLA;
  double HNM;
  double Convert;
  double Invariant;
};

// Analyses the wave of the unit entry->Name (loaded at the sample rate of its
// file, with the s->WinSize window attached). Prints "Generating unit ..."
// and, with s->Verbose, progress lines on standard output; a failing step
// prints its "... Skipped." line on standard error and gives 0.
// The frames and pulses cover the whole wave (every syllable of a wave that
// holds several), not only the part after the onset; the onset and the
// invariant region are found as before, from the part after the onset.
// With s->AllowUnvoiced a wave whose F0 cannot be estimated is analysed as
// noise: pulses at a fixed spacing and frames without harmonics whose noise
// envelope holds the whole spectrum. On success
// (1) entry->VOT, InvarLeft, InvarRight are set, and dbentry's HopSize,
// NoizSize, frames, pulses, InvarLeft and InvarRight are replaced. The wave
// is padded with 2 * WinSize zeros while it runs and given back at its
// original length.
QUOR_API int Quor_GenerateUnit(Quor_Lumo_Entry* entry, Quor_DB_Entry* dbentry, Sorv_Wave_Float* wave,
                               const Quor_GenSettings* s);
// The same, also adding the time of each stage to *times (when not null).
QUOR_API int Quor_GenerateUnitTimed(Quor_Lumo_Entry* entry, Quor_DB_Entry* dbentry, Sorv_Wave_Float* wave,
                                    const Quor_GenSettings* s, Quor_GenStageTimes* times);

// The pieces of the invariant-region search, exposed for checking.
//
// Distance of two harmonic envelopes a, b of n = size / 2 + 1 values: the
// mean squared difference over their first C values, C half the smaller of
// the two "end" indices (the first value below -100, 0 when there is none).
// 0 when C is 0; -1 when the sizes differ.
QUOR_API float Quor_ContourDistance(const float* a, int sizeA, const float* b, int sizeB, float* scratch);
// Given the raw scores A[0 .. F] (F + 1 >= 1 values), the smoothing width W
// and the tolerance: writes the smoothed scores to M (F + 1 values) and the
// frame indices of the two ends of the invariant region to *left and *right.
// A NaN score never becomes the minimum and always counts as above the
// threshold; when every score is NaN the region is the whole range.
QUOR_API void Quor_InvariantFromScores(const float* A, float* M, int F, int W, float tolerance, int* left,
                                       int* right);
