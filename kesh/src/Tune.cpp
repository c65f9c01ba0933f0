/*
 * Converts between frequency, pitch number (A4 = 69 = 440 Hz), cents, beats, time and note names
 * such as "Db4". The formulas stand once in the Tune template: a macro stamps out the Float and
 * Double functions from it, and the Int functions pass a float result through Truncate. Names are
 * written by NearestNote then NoteName, and read by SPNToPitch with ParseOctave. The spelling mode
 * is the only mutable state; it changes written names but not how names are read.
 */
#include "kesh/Tune.h"

#include <cmath>
#include <cstdio>

namespace {

// Reference and step constants are single precision in every twin.
constexpr float kInv440 = 1.0f / 440.0f;
constexpr float kInv12 = 1.0f / 12.0f;
constexpr float kInv1200 = 1.0f / 1200.0f;
constexpr int kA4Pitch = 69;

// Rows are semitones above C, columns the spelling mode: 0 sharps, 1 flats, 2 a mix (C#, Eb, F#,
// Ab, Bb).
constexpr const char* kNames[12][3] = {
    {"C", "C", "C"},    {"C#", "Db", "C#"}, {"D", "D", "D"},   {"D#", "Eb", "Eb"},
    {"E", "E", "E"},    {"F", "F", "F"},    {"F#", "Gb", "F#"}, {"G", "G", "G"},
    {"G#", "Ab", "Ab"}, {"A", "A", "A"},    {"A#", "Bb", "Bb"}, {"B", "B", "B"},
};
constexpr bool kBlackKey[12] = {false, true, false, true, false, false, true, false, true, false, true, false};

int gNameMode = 0;

// Octave numbers are read like atoi does (leading blanks, a sign, digits), but
// saturate instead of overflowing on absurdly long digit runs.
constexpr long kOctaveLimit = 100000000;
// Stops at the first character that is not a digit and gives 0 when there is none, so "C" reads as
// C0, pitch 12.
long ParseOctave(const String* name, int from) {
  int i = from;
  char c = String_GetChar(name, i);
  while (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') c = String_GetChar(name, ++i);
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = String_GetChar(name, ++i);
  }
  long v = 0;
  while (c >= '0' && c <= '9') {
    v = v * 10 + (c - '0');
    // Clamping after each digit keeps the next step at or below 1000000009, which fits even a
    // 32-bit long.
    if (v > kOctaveLimit) v = kOctaveLimit;
    c = String_GetChar(name, ++i);
  }
  return negative ? -v : v;
}

// Pitch of a note name, in double so that no octave number can overflow.
double SPNToPitch(const String* name) {
  const char first = String_GetChar(name, 0);
  const char second = String_GetChar(name, 1);
  // Accidentals are accepted in any spelling of the table whatever the current mode, so "Db4" and
  // "C#4" both give 1 + 48 + 12 = 61. Spellings the table lacks, such as "E#" or "Cb", are
  // invalid.
  if (second == 'b' || second == '#') {
    for (int pc = 0; pc < 12; pc++) {
      if (!kBlackKey[pc]) continue;
      for (int mode = 0; mode < 3; mode++)
        if (kNames[pc][mode][0] == first && kNames[pc][mode][1] == second)
          return pc + 12.0 * static_cast<double>(ParseOctave(name, 2)) + 12;
    }
    return TUNE_INVALID_PITCH;
  }
  int pc;
  switch (first) {
    case 'C': pc = 0; break;
    case 'D': pc = 2; break;
    case 'E': pc = 4; break;
    case 'F': pc = 5; break;
    case 'G': pc = 7; break;
    case 'A': pc = 9; break;
    case 'B': pc = 11; break;
    default: return TUNE_INVALID_PITCH;
  }
  // The final 12 makes C-1 pitch 0: "A4" gives 9 + 48 + 12 = 69.
  return pc + 12.0 * static_cast<double>(ParseOctave(name, 1)) + 12;
}

// Nearest note, half away from zero; kept in a range where the octave
// arithmetic below cannot overflow (NaN counts as 0).
constexpr double kNoteLimit = 1e9;
long NearestNote(double p) {
  if (!(p == p)) return 0;
  double r = std::round(p);
  if (r > kNoteLimit) r = kNoteLimit;
  if (r < -kNoteLimit) r = -kNoteLimit;
  return static_cast<long>(r);
}

void NoteName(long r, String* name) {
  // % keeps the sign of r, hence the second wrap: r = -1 gives pc 11 and octave -12 / 12 - 1 = -2,
  // so "B-2".
  const long pc = ((r % 12) + 12) % 12;
  const long octave = (r - pc) / 12 - 1;  // floor division
  const char* letter = kNames[pc][kBlackKey[pc] ? gNameMode : 0];
  char text[32];
  std::snprintf(text, sizeof text, "%s%ld", letter, octave);
  String_SetChars(name, text);
}

template <class T>
struct Tune {
  // Widening kInv440 to double keeps its float rounding, so in double 440 Hz comes out very near
  // 69 rather than exactly on it.
  static T FreqToPitch(T f) { return T(12) * std::log2(f * T(kInv440)) + T(kA4Pitch); }
  static T PitchToFreq(T p) { return T(440) * std::exp2((p - T(kA4Pitch)) * T(kInv12)); }
  static T AddCentToFreq(T f, T c) { return f * std::exp2(c * T(kInv1200)); }
  static T CalcCentFromFreq(T f1, T f2) { return T(1200) * std::log2(f1 / f2); }
  static T BeatToTime(T tempo, T beats) { return beats / tempo * T(60); }
  static T TimeToBeat(T tempo, T time) { return time * tempo / T(60); }
  // Returns what is left in semitones: 60.5 rounds to 61, writes "C#4" in mode 0 and returns -0.5.
  // NaN writes "C-1" and returns NaN.
  static T PitchToSPN(T p, String* name) {
    const long r = NearestNote(static_cast<double>(p));
    NoteName(r, name);
    return p - static_cast<T>(r);
  }
  // The leading :: is needed: without it the name would find this member and recurse forever.
  static T SPNToPitch(const String* name) { return static_cast<T>(::SPNToPitch(name)); }
  static T FreqToSPN(T f, String* name) { return PitchToSPN(FreqToPitch(f), name); }
  static T SPNToFreq(const String* name) { return PitchToFreq(SPNToPitch(name)); }
};

// The integer twins compute in float and truncate toward zero, saturating
// where the float result does not fit (an infinite pitch for 0 Hz, say).
int Truncate(float v) {
  if (!(v == v)) return 0;
  // This is the largest float below 2^31; any float above it would not fit the cast.
  if (v >= 2147483520.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(v);
}

}  // namespace

void Tune_SetPitchNameMode(int mode) {
  // Unknown modes are ignored rather than indexing past the name table.
  if (mode >= 0 && mode <= 2) gNameMode = mode;
}

#define KESH_TUNE_DEFINE(Twin, T)                                                                  \
  T Tune_FreqToPitch_##Twin(T f) { return Tune<T>::FreqToPitch(f); }                               \
  T Tune_PitchToFreq_##Twin(T p) { return Tune<T>::PitchToFreq(p); }                               \
  T Tune_AddCentToFreq_##Twin(T f, T cents) { return Tune<T>::AddCentToFreq(f, cents); }           \
  T Tune_CalcCentFromFreq_##Twin(T f1, T f2) { return Tune<T>::CalcCentFromFreq(f1, f2); }         \
  T Tune_BeatToTime_##Twin(T tempo, T beats) { return Tune<T>::BeatToTime(tempo, beats); }         \
  T Tune_TimeToBeat_##Twin(T tempo, T time) { return Tune<T>::TimeToBeat(tempo, time); }           \
  T Tune_PitchToSPN_##Twin(T p, String* name) { return Tune<T>::PitchToSPN(p, name); }             \
  T Tune_SPNToPitch_##Twin(const String* name) { return Tune<T>::SPNToPitch(name); }               \
  T Tune_FreqToSPN_##Twin(T f, String* name) { return Tune<T>::FreqToSPN(f, name); }               \
  T Tune_SPNToFreq_##Twin(const String* name) { return Tune<T>::SPNToFreq(name); }

KESH_TUNE_DEFINE(Float, float)
KESH_TUNE_DEFINE(Double, double)
#undef KESH_TUNE_DEFINE

#define KESH_TUNE_INT(Name, ...) Truncate(Tune<float>::Name(__VA_ARGS__))
int Tune_FreqToPitch_Int(int f) { return KESH_TUNE_INT(FreqToPitch, float(f)); }
int Tune_PitchToFreq_Int(int p) { return KESH_TUNE_INT(PitchToFreq, float(p)); }
int Tune_AddCentToFreq_Int(int f, int cents) { return KESH_TUNE_INT(AddCentToFreq, float(f), float(cents)); }
int Tune_CalcCentFromFreq_Int(int f1, int f2) { return KESH_TUNE_INT(CalcCentFromFreq, float(f1), float(f2)); }
int Tune_BeatToTime_Int(int tempo, int beats) { return KESH_TUNE_INT(BeatToTime, float(tempo), float(beats)); }
int Tune_TimeToBeat_Int(int tempo, int time) { return KESH_TUNE_INT(TimeToBeat, float(tempo), float(time)); }
int Tune_PitchToSPN_Int(int p, String* name) { return KESH_TUNE_INT(PitchToSPN, float(p), name); }
int Tune_SPNToPitch_Int(const String* name) { return Truncate(static_cast<float>(SPNToPitch(name))); }
// For a positive frequency the remainder is at most half a semitone and truncates to 0, so the
// result is in the name; 0 Hz returns the lowest int.
int Tune_FreqToSPN_Int(int f, String* name) { return KESH_TUNE_INT(FreqToSPN, float(f), name); }
int Tune_SPNToFreq_Int(const String* name) { return KESH_TUNE_INT(SPNToFreq, name); }
#undef KESH_TUNE_INT
