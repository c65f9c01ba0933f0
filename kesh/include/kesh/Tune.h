#pragma once
// Musical tuning: frequencies, pitches (note numbers, 69 = A4 = 440 Hz, 12 per
// octave), note names in scientific pitch notation, cents and musical time.
//
// Every conversion has Float, Double and Int twins; the Int twins take and
// return integers, computing as the Float twin does and truncating the result
// toward zero.

#include "kesh/Compiler.h"
#include "kesh/String.h"

// Naming of the black keys: 0 sharps (C# D# F# G# A#, the default), 1 flats
// (Db Eb Gb Ab Bb), 2 mixed (C# Eb F# Ab Bb). Process-wide; set it once at start.
KESH_API void Tune_SetPitchNameMode(int mode);

// The invalid-name result of the SPNToPitch functions.
#define TUNE_INVALID_PITCH (-233333)

// Names declared here through macros, listed so that a search finds them:
//   Tune_FreqToPitch_Float        Tune_FreqToPitch_Double       Tune_FreqToPitch_Int
//   Tune_PitchToFreq_Float        Tune_PitchToFreq_Double       Tune_PitchToFreq_Int
//   Tune_AddCentToFreq_Float      Tune_AddCentToFreq_Double     Tune_AddCentToFreq_Int
//   Tune_CalcCentFromFreq_Float   Tune_CalcCentFromFreq_Double  Tune_CalcCentFromFreq_Int
//   Tune_BeatToTime_Float         Tune_BeatToTime_Double        Tune_BeatToTime_Int
//   Tune_TimeToBeat_Float         Tune_TimeToBeat_Double        Tune_TimeToBeat_Int
//   Tune_PitchToSPN_Float         Tune_PitchToSPN_Double        Tune_PitchToSPN_Int
//   Tune_SPNToPitch_Float         Tune_SPNToPitch_Double        Tune_SPNToPitch_Int
//   Tune_FreqToSPN_Float          Tune_FreqToSPN_Double         Tune_FreqToSPN_Int
//   Tune_SPNToFreq_Float          Tune_SPNToFreq_Double         Tune_SPNToFreq_Int

// FreqToPitch(f)            12 log2(f / 440) + 69
// PitchToFreq(p)            440 * 2^((p - 69) / 12)
// AddCentToFreq(f, c)       f raised by c cents: f * 2^(c / 1200)
// CalcCentFromFreq(f1, f2)  the interval from f2 up to f1 in cents: 1200 log2(f1 / f2)
// BeatToTime(tempo, beats)  seconds for a number of beats at a tempo in beats per minute
// TimeToBeat(tempo, time)   the inverse: beats in `time` seconds at `tempo`, time * tempo / 60
// PitchToSPN(p, name)       name := the note nearest to p (half away from zero), such
//                           as "C#4" or "B-2"; returns p minus that note (-0.5 .. 0.5)
// SPNToPitch(name)          the pitch of a note name; TUNE_INVALID_PITCH when the
//                           name is not recognised (unknown letter, or E#, Fb, B#, Cb)
// FreqToSPN(f, name)        PitchToSPN(FreqToPitch(f), name)
// SPNToFreq(name)           PitchToFreq(SPNToPitch(name))
#define KESH_TUNE_DECLARE(Twin, T)                       \
  KESH_API T Tune_FreqToPitch_##Twin(T f);               \
  KESH_API T Tune_PitchToFreq_##Twin(T p);               \
  KESH_API T Tune_AddCentToFreq_##Twin(T f, T cents);    \
  KESH_API T Tune_CalcCentFromFreq_##Twin(T f1, T f2);   \
  KESH_API T Tune_BeatToTime_##Twin(T tempo, T beats);   \
  KESH_API T Tune_TimeToBeat_##Twin(T tempo, T time);    \
  KESH_API T Tune_PitchToSPN_##Twin(T p, String* name);  \
  KESH_API T Tune_SPNToPitch_##Twin(const String* name); \
  KESH_API T Tune_FreqToSPN_##Twin(T f, String* name);   \
  KESH_API T Tune_SPNToFreq_##Twin(const String* name);

KESH_TUNE_DECLARE(Float, float)
KESH_TUNE_DECLARE(Double, double)
KESH_TUNE_DECLARE(Int, int)
#undef KESH_TUNE_DECLARE
