#pragma once
// Renders one note from one analysed unit: the beginning up to shortly after
// the voice onset by PSOLA from the unit's own grains (consonants keep their
// detail), the voiced rest from the unit's HNM frames, stretched through the
// invariant region to the requested length and moved to the requested pitch
// with the pitch model, then joined in phase with a one-hop crossfade and
// scaled by the volume. Prints one progress line per stage on standard output.

#include "kesh/Compiler.h"
#include "mivo/PitchModel.h"
#include "quor/ResamplerPara.h"
#include "quor/ZEPA.h"
#include "sorv/Container/Wave.h"

// dst      output: resized to floor(LengthRequire * sr) samples (its sample
//          rate is the caller's to set)
// src      the unit's recording at sample rate sr; its window is replaced and
//          released by the call (set your own again before windowed use)
// entry    the loaded unit (frames, pulses, WaveSize, VOT, InvarLeft, InvarRight)
// model    pitch model
// para     the parsed note; its pitch curve Freq and Gender may be changed,
//          so parse again before rendering another note
//
// Returns 1 with the note in dst. A note too short for two HNM frames after
// the junction is rendered from the PSOLA part alone, cut to length. Returns
// 0, with a one-line "[Error] ..." message on standard error and dst empty,
// when the note cannot be rendered: LengthRequire not above 0, fewer than two
// pulses, no frames, or a unit without samples.
QUOR_API int Quor_SynthUnit(Sorv_Wave_Float* dst, Sorv_Wave_Float* src, Quor_DB_Entry* entry,
                            Mivo_PitchModel* model, Quor_ResamplerPara* para);
