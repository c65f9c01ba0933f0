#pragma once
// Where a sound starts in a wave.
//
// Mivo_VOTFromWave_Float finds the voice onset time of a recorded unit: the
// position where the voiced, steady part begins after the consonant. It
// follows the level of the 200-1500 Hz band over a 512-point short-time
// spectrum sequence at a hop of 64 samples, finds the longest stretch where
// the level does not rise by more than 0.3 dB per hop, and goes back from its
// end to the last rise above 0.8 dB per hop: the frame of that rise is the
// onset. Frames at the level floor (silence) are never part of a steady
// run, so a long silent lead-in cannot stand for the steady part. It replaces the wave's window for the duration of the call and puts
// it back before returning; it changes nothing else.
//
// Mivo_OnsetFromWave_Float is a plain amplitude trigger: the first index in
// [Start, End) whose sample is greater than Threshold (signed comparison), or
// -1 when there is none. Indices outside the wave are not read.

#include "kesh/Compiler.h"
#include "sorv/Container/Wave.h"

namespace mivo {

// Band-level thresholds of the onset search, in dB per 64-sample hop.
constexpr double kVOTSteadyRise = 0.3;  // a rise above this ends a steady run
constexpr double kVOTOnsetRise = 0.8;   // a rise above this opens the steady part
constexpr double kVOTLevelFloor = -50;  // band levels below this count as this (dB)
// The rise given to a hop into a frame at the floor: unsteady, but no onset.
constexpr double kVOTSilentHop = (kVOTSteadyRise + kVOTOnsetRise) / 2;
constexpr int kVOTFrameSize = 512;
constexpr int kVOTHopSize = 64;

// The frame chosen from the band levels e[0 .. n-1] (dB, already floored):
// the rise that opened the longest steady run, 0 when there is none. Exposed
// so the run rules can be checked on given level sequences.
template <class T>
MIVO_API int VOTFrameFromLevels(const T* e, int n);

// The same from the rises d[j] = max(e[j + 1] - e[j], 0), j = 0 .. n - 1
// (kVOTSilentHop where e[j + 1] is at the floor).
template <class T>
MIVO_API int VOTFrameFromRises(const T* d, int n);

}  // namespace mivo

MIVO_API int Mivo_VOTFromWave_Float(Sorv_Wave_Float* Sorc, int Start, int End);
MIVO_API int Mivo_VOTFromWave_Double(Sorv_Wave_Double* Sorc, int Start, int End);
MIVO_API int Mivo_OnsetFromWave_Float(const Sorv_Wave_Float* Sorc, float Threshold, int Start, int End);
MIVO_API int Mivo_OnsetFromWave_Double(const Sorv_Wave_Double* Sorc, double Threshold, int Start, int End);
