#pragma once
// A voicebank's pitch model file: JSON with an array "Entries" of groups. Each
// group has a "Wildcard" (an fnmatch pattern on unit names, also the group's
// name), an optional "Inherit" (the "Wildcard" of a group applied first, or
// "none"), and any of the Mivo_PitchModel fields: the eight decay numbers and
// the curves "HmncCurve", "NoizCurve", "PhseCurve" as flat arrays of
// (fundamental, value) pairs. Keys match regardless of ASCII letter case.

#include "kesh/Compiler.h"
#include "kesh/String.h"
#include "mivo/PitchModel.h"

// Applies the last group whose pattern matches `name` (with its inherited
// groups first) to a constructed `model`. A missing or unparsable file, or no
// matching group, leaves the model as it is. Inheritance stops when a group
// recurs. Nothing is printed.
QUOR_API void Quor_LoadPitchModel(Mivo_PitchModel* model, const String* name, const String* path);
// The same, with a status: 1 when the file was read (whether or not a group
// matched), 0 when it cannot be opened, -1 when it is not a JSON object. The
// model is changed only on 1.
QUOR_API int Quor_LoadPitchModelFile(Mivo_PitchModel* model, const String* name, const String* path);
