#pragma once
// The argument vector of one resampler call (one note), its flag string and
// pitch-bend string, and one unit's line of an oto.ini file.
//
// Command line (argv[0] is the program):
//   1 input file   2 output file   3 note (e.g. "C4")   4 velocity
//   5 flags        6 offset (ms)   7 length require (ms)
//   8 fixed length (ms)   9 end blank (ms)   10 volume (%)   11 modulation
//   12 tempo with a one-character prefix (e.g. "!120")   13 pitch-bend string
// Accepted argc: 5, 6, 8 to 14.
//
// Every number is read strictly: the whole argument (or, in the flag string,
// the whole text up to the next letter, surrounding spaces aside) must be a
// finite decimal number (digits with an optional sign, point and exponent)
// inside its range; the note is a letter A to G, at most one accidental '#'
// or 'b', and an octave number. Ranges (milliseconds for the times):
//   velocity 0..200          offset, length require, fixed length 0..600000
//   end blank -600000..600000   volume 0..200   modulation -200..200
//   tempo above 0, at most 1000 (after its one-character prefix; checked
//   whenever argument 12 is present)
//   flags: B 0..100, g -99..99, p 0..2, t -1200..1200, P 0..100, d any
//   number; V and the other letters take an optional number.
// Anything else is "[Error] Invalid <what> as '<argument>'." (for a flag:
// "flag 'X'" as the whole flag string) and result 0.

#include <cstdint>
#include <cstdio>

#include "kesh/Compiler.h"
#include "kesh/Interp.h"
#include "kesh/String.h"

struct Quor_ResamplerPara {
  String Input;
  String Output;
  float Offset;         // s
  float EndBlank;       // s
  float LengthRequire;  // s; -1 when not given
  // The length require as written: LengthRequireDigits / 10^LengthRequireScale
  // ms (18 significant digits and 24 decimals kept); digits -1 when not given.
  long long LengthRequireDigits;
  int LengthRequireScale;
  float FixedLength;    // s
  float Velocity;
  float Volume;         // percent
  float Modulation;
  float Breathness;     // flag "B"
  float Gender;         // flag "g"
  float DFlag;          // flag "d"
  float PhaseSync;      // flag "p"
  int VFlag;            // 1 when flag "V" is present
  float PitchShift;     // flag "t": cents added to the whole pitch curve (0)
  float PeakNorm;       // flag "P": peak normalisation, percent (86; 0 leaves the level)
  int PitchModelFlag;   // flag "m1": the built-in pitch model even without a voicebank model file (0)
  PMatch_Float_Float Freq;  // pitch curve: time (s) -> frequency (Hz); owned
};

QUOR_API void Quor_ResamplerPara_Ctor(Quor_ResamplerPara* para);
QUOR_API void Quor_ResamplerPara_Dtor(Quor_ResamplerPara* para);

// 1 on success; 0 for an invalid value (message printed on standard error);
// -1 for a wrong argument count (usage printed on standard output).
QUOR_API int Quor_ParsePara(Quor_ResamplerPara* para, int argc, char** argv);

// Applies a flag string ("g0B50") to `para` as the argument parser does:
// each letter with the number after it; unknown letters and bad values are
// reported on standard error as warnings.
QUOR_API void Quor_ParseFlags(Quor_ResamplerPara* para, const char* flags);

// Samples of the note at sample rate sr: floor(length require * sr), counted
// exactly from the milliseconds as written (LengthRequireDigits) while they agree
// with LengthRequire; a LengthRequire set by other means is counted from its
// float value. -1 when no length was given.
QUOR_API long long Quor_NoteSamples(const Quor_ResamplerPara* para, int sr);

// The samples of `seconds` (a length stored as a float) at sample rate sr:
// floor(seconds * sr), one float step up, so that the length the
// milliseconds ask for is kept although their float falls just short of
// it (650 ms at 44100 Hz is 28665 samples, while 0.65f * 44100 is less).
QUOR_API long long Quor_SecondsToSamples(double seconds, int sr);

// Prints the usage text of the resampler front end on standard output
// (PrintUsage) or on `stream`.
QUOR_API void PrintUsage();
QUOR_API void PrintUsageTo(std::FILE* stream);

// Number of values a pitch-bend string decodes to: one per pair of Base64
// characters, plus N per run "#N#" (a run without its closing '#' ends at the
// end of the text). Quor_Pitchbend_Decode never writes more values than this.
QUOR_API int Quor_Pitchbend_GetLength(const String* s);

// Raw 12-bit values (0..4095, before the mapping to cents). A run repeats the
// value last written (0 at the very start); a lone Base64 character left at the
// end of a stretch decodes to nothing.
QUOR_API void Quor_Pitchbend_Decode(uint16_t* dst, const String* s);

struct Quor_Oto_Entry {
  String Name;
  String Alias;
  float Offset;          // s
  float Cutoff;          // s
  float ConsonantEnd;    // s, offset + consonant
  float PreutteranceAt;  // s, offset + preutterance
  float Overlap;         // s
};

QUOR_API void Quor_Oto_Entry_Ctor(Quor_Oto_Entry* oto);
QUOR_API void Quor_Oto_Entry_Dtor(Quor_Oto_Entry* oto);

// Reads the first line of the oto.ini file at `path` whose key (the text
// before its first '.') is `name`. 1 when found, else 0.
QUOR_API int Quor_Oto_LoadEntry(Quor_Oto_Entry* oto, const String* name, const String* path);
