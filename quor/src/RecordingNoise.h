#pragma once
// What the neutral pitch model measures of a recording for a note: where the
// analysis' noise envelope lies over the recording's own noise, by how much.
// Both read the unit's samples within the wave only, and give no change for
// an entry or wave they cannot measure.

#include <limits>
#include <vector>

#include "kesh/Interp.h"
#include "mivo/PitchModel.h"
#include "quor/ZEPA.h"
#include "sorv/Container/Wave.h"

namespace quor {

// Nepers (-4.6 .. 0) the noise below the recording's first harmonic differs
// from the envelope there, the median over up to eight voiced frames of
// [from, to]; 0 for a note whose lowest pitch lies three semitones or more
// above the highest F0 measured (see Quor_NoiseBelowFirstHarmonic).
float NoiseBelowFirstHarmonic(const Quor_DB_Entry* entry, const Sorv_Wave_Float* wave, const std::vector<char>& voiced,
                              int from, int to, double lowest_note = 0);

// What a note sung on `freq`, with harmonics up to `harmonicUpper` Hz, asks
// of the measure between the harmonics: the share of the change it takes
// there (0 .. 1), the recording's median F0 over [from, to] (0: none), where
// the note's harmonics end, and the nepers the pitch model adds to the noise
// above them after the change (its NoiseHigh).
struct BetweenCall {
  double share = 0, recorded = 0;
  double harmonicUpper = std::numeric_limits<double>::infinity();
  double aboveGain = 0;
};
BetweenCall PlanBetween(const Quor_DB_Entry* entry, const std::vector<char>& voiced, int from, int to,
                        const PMatch_Float_Float& freq, double harmonicUpper, const Mivo_PitchModel& model);

// Nepers to add to the note's noise per bin of an envelope of `bins` values
// (empty: no change): for each noise point between 1.5 times the first
// harmonic and 5 kHz, the recording's noise between the harmonics (its power
// pooled over the frames the note plays, found through the time map `map`
// from output sample c_out to n) against the frames' mean envelope there,
// times the call's share; for each point above the note's harmonics, the
// recording's power there, whole. Never above 0, never below -4.6.
std::vector<float> NoiseBetweenHarmonics(const Quor_DB_Entry* entry, const Sorv_Wave_Float* wave,
                                         const std::vector<char>& voiced, const std::vector<double>& energy,
                                         PMatch_Float_Float* map, double c_out, int n, int bins,
                                         const BetweenCall& call);

}  // namespace quor
