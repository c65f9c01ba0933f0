#pragma once
// Renders one note the way a singing-synthesis editor asks for it: from the
// part of the unit's wave that the editor's alias timing names, with the
// consonant kept at the speed the velocity sets and the rest of the segment
// stretched to the note's length, on the note's pitch curve.
//
// What the note reads from `para`:
//   Offset        start of the segment in the wave, s
//   EndBlank      the cutoff, s: < 0 the segment lasts |cutoff| after the
//                 offset; > 0 it ends that long before the end of the wave;
//                 0 it ends at the end of the wave
//   FixedLength   the consonant, s: the first part of the segment, never
//                 stretched; it lasts consonant * 2^((100 - Velocity) / 100)
//   Velocity      0..200 (100 as recorded)
//   LengthRequire the note's length, s: the output has exactly
//                 floor(length * rate) samples; < 0 the segment as recorded
//   Modulation    percent of the recording's own F0 movement kept on top of
//                 the pitch curve (0 flat)
//   Freq          the pitch curve, s from the note's start -> Hz
//   PitchShift    cents added to the curve (flag t)
//   Breathness, Gender, PhaseSync   as for Quor_SynthUnit
//   PeakNorm      percent of the way the note's peak moves to -1 dBFS (flag P)
//   Volume        percent
// Nothing outside the segment is heard. The output never reaches full scale
// (a smooth limiter takes the peaks).
//
// `src` and `entry` are only read, so notes of one unit may be rendered from
// several threads at once; `para` is not changed either.
//
// Returns 1 with the note in dst (sample rate set), 0 with a one-line
// "[Error] ..." message and dst empty when the note cannot be rendered.

#include "kesh/Compiler.h"
#include "mivo/PitchModel.h"
#include "quor/ResamplerPara.h"
#include "quor/ZEPA.h"
#include "sorv/Container/Wave.h"

QUOR_API int Quor_SynthNote(Sorv_Wave_Float* dst, const Sorv_Wave_Float* src, const Quor_DB_Entry* entry,
                            const Mivo_PitchModel* model, const Quor_ResamplerPara* para);

// The noise a unit's recording holds below its first harmonic, against what
// its analysis keeps there (a note of the neutral model meets it):
//
//   Quor_NoiseBelowFirstHarmonic(entry, wave, from, to)
//       nepers (0 or below) by which the noise envelopes of the voiced frames
//       (as the note counts them) at positions from .. to (samples) lie above
//       the recording's noise below their first harmonic: the median over at
//       most 8 frames spread over the span; 0 when no frame there can be
//       measured.
//
// The analysis keeps a frame's noise as the largest residual in each block
// of 16 bins, and the first block (0 to some 320 Hz) holds the residual of a
// first harmonic that moved within the frame: for a voice above some 160 Hz
// the envelope below the harmonic lies up to 10 dB over the recording's
// noise there. The recording's noise is read from the samples the frame was
// analysed from (16 * NoizSize around it), from the second bin to 5 bins
// below the harmonic, through a window whose leakage has fallen 92 dB there;
// a frame whose harmonic lies too low for two such bins is not measured.
// Nothing is printed.
QUOR_API float Quor_NoiseBelowFirstHarmonic(const Quor_DB_Entry* entry, const Sorv_Wave_Float* wave, int from,
                                            int to);
