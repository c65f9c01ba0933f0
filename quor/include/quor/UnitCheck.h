#pragma once
// What a unit's database record must hold before a note is rendered from it,
// and the pitches a note may ask for, in one place for the library and the
// programs.
//
//   quor::kLowestPitch                    the lowest pitch a note may ask for, Hz
//   Quor_CheckUnitRecord(entry)           0 when a note can be rendered from
//                                         the record; else why not
//   Quor_CheckNoteCost(entry, samples)    0 when a note of `samples` samples
//                                         (-1: the whole wave) stays within
//                                         the cost limits; else why not
//
// The reasons are short lower-case phrases ("invalid hop size", "no
// frames") for the caller's own message. Nothing is printed.
//
// A record is refused when its hop or noise envelope is out of bounds, it
// has fewer than two pulses or no frames, it holds more frames or pulses
// than its wave can have made (one frame per hop, pulses at least 8 samples
// apart, with the analysis' padding of 2 * 8192 samples and 16 spare), its
// pulses or frames are out of order or outside the wave, a frame has
// harmonics that are not finite or more than the lowest pitch allows up to
// half the sample rate, a noise value is NaN, or its onset or invariant
// region lies outside the wave.
//
// A note costs too much when its record asks for more than 2000 frames per
// second, or more than 2 GiB of harmonics and noise envelopes over all the
// note's frames.

#include "kesh/Compiler.h"
#include "quor/ZEPA.h"

namespace quor {

// Below this the harmonics would number in the thousands per frame.
inline constexpr float kLowestPitch = 10.0f;

}  // namespace quor

QUOR_API const char* Quor_CheckUnitRecord(const Quor_DB_Entry* entry);
QUOR_API const char* Quor_CheckNoteCost(const Quor_DB_Entry* entry, long long noteSamples);
