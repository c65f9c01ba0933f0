#pragma once
// Filling PlotUnits: from a prepared bank (Lumo.json, <unit>.zepa and
// <unit>.wav in one folder) or from single waves analysed on the spot.
// Nothing is written: an analysis made here is not kept.

#include <string>
#include <vector>

#include "OtoIni.h"
#include "PlotUnit.h"

namespace plot {

// One unit per entry of <dir>/Lumo.json, in file order. False, with *error
// set, when the Lumo file does not load; a unit whose files are missing or
// broken is kept with its failure set.
bool LoadBank(const std::string& dir, std::vector<PlotUnit>* units, std::string* error);

// The wave at `path` with its kept analysis (<wave>.zepa and <wave>.lumo, as
// the resampler leaves them) when that is current, else analysed now at the
// default settings. Failures are set in the unit.
PlotUnit LoadWaveUnit(const std::string& path);

// Gives every unit the aliases whose wave is the unit's wave. Wave names of
// `aliases` are relative to `otoDir`; files are compared after resolving
// links, so a unit reached through a link matches its target's aliases.
void AttachAliases(std::vector<PlotUnit>* units, const std::vector<zepa::OtoAlias>& aliases,
                   const std::string& otoDir);

// Gives every unit a picture file stem of its own: its name, with characters
// that do not belong in a file name replaced and a number added on a clash.
void AssignFileStems(std::vector<PlotUnit>* units);

}  // namespace plot
