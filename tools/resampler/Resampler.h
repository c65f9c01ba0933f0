#pragma once
// Quor_CLI, the resampler that singing-synthesis editors start once per note.
//
// It takes the editor's argument vector, finds the unit the input wave
// belongs to, renders the note with Quor_SynthUnit and writes it as a mono
// 16-bit WAVE at the unit's sample rate, floor(length * rate) samples long.
//
// Where the unit comes from, for the input <dir>/<file> (<stem> = <file>
// without ".wav"):
//   prepared voicebank  <dir>/Lumo.json lists <stem> and <dir>/<stem>.zepa
//                       exists: both are loaded with the wave
//                       (Quor_DB_LoadEntry);
//   kept analysis       <dir>/<file>.zepa and the one-unit Lumo document
//                       <dir>/<file>.lumo, written by an earlier note from
//                       the same wave (editors render from bare copies of
//                       the unit waves in their cache folders);
//   bare copy           anything else: the wave is analysed with the unit
//                       analysis at its default settings and the result is
//                       kept in the two files above, each written to a
//                       temporary file beside it and renamed into place.
// A kept analysis older than its wave, or one that does not load, is made
// again. Notes started at once on the same bare copy take turns on an
// advisory lock of the wave, so one analyses and the others load its result.
// An optional pitch model <dir>/PitchModel.json applies in every case.
//
// The output starts at the offset (argument 6) into the unit, as editors
// expect; fixed length, end blank, velocity and modulation are not used.
// Without a length (5 or 6 arguments) the note is as long as the unit.

#include <string>

#include "kesh/TempFile.h"
#include "mivo/PitchModel.h"
#include "quor/ResamplerPara.h"
#include "quor/UnitCheck.h"
#include "quor/ZEPA.h"
#include "sorv/Container/Wave.h"

namespace resampler {

// Exit statuses of Quor_CLI.
enum Status {
  kRendered = 0,      // the note was written
  kUsage = 1,         // wrong argument count (usage on standard error)
  kInvalidValue = 2,  // an argument holds an invalid value
  kLoadFailed = 3,    // the input wave or a voicebank file is missing or broken
  kAnalysisFailed = 4,  // a bare copy could not be analysed
  kRenderFailed = 5,  // the unit cannot render a note, or memory ran out
  kWriteFailed = 6,   // the output file cannot be written
};

// The pitch model file of a voicebank folder.
inline constexpr const char* kPitchModelName = "PitchModel.json";
// The unit configuration file of a prepared voicebank folder.
inline constexpr const char* kLumoName = "Lumo.json";
// Suffixes added to the input file name for a kept analysis.
inline constexpr const char* kKeptZEPASuffix = ".zepa";
inline constexpr const char* kKeptLumoSuffix = ".lumo";
// The kept Lumo document records, under this key, which analysis made the
// kept pair; a pair another version made (or one without the record) is made
// again. Raise the version whenever the analysis gives different results.
inline constexpr const char* kKeptAnalysisKey = "Analysis";
inline constexpr int kKeptAnalysisVersion = 2;
// Pitches a note or its bend may ask for, Hz (C0 is 16.4 Hz; a bend of
// 2048 cents above C8 stays below the upper bound).
inline constexpr float kMinPitch = quor::kLowestPitch;
inline constexpr float kMaxPitch = 20000.0f;
// Sample rates a unit wave may have, Hz.
inline constexpr int kMinSampleRate = 1000;
inline constexpr int kMaxSampleRate = 384000;
// Longest note rendered, seconds.
inline constexpr double kMaxNoteSeconds = 600.0;
// A note finding another process analysing the same wave waits for it as
// long as that process holds the wave's lock (a lock dies with its holder),
// so a long analysis is never run twice.

// The files that belong to one input wave.
struct UnitPaths {
  std::string input;       // as given
  std::string dir;         // folder of the input, without a trailing '/'
  std::string stem;        // unit name: file name without ".wav"
  std::string lumo;        // <dir>/Lumo.json
  std::string zepa;        // <dir>/<stem>.zepa
  std::string keptZEPA;    // <input>.zepa
  std::string keptLumo;    // <input>.lumo
  std::string pitchModel;  // <dir>/PitchModel.json
};

UnitPaths LocateUnit(const std::string& input);

enum class Source { kPrepared, kKept, kAnalysed };

// The unit ready to render: its database record (wave and Lumo numbers
// included) and the wave as a Sorv_Wave.
struct Unit {
  Quor_DB_Entry entry;
  Sorv_Wave_Float wave;
  Source source = Source::kAnalysed;
  Unit();
  ~Unit();
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;
};

// Loads the input wave, then the unit from the prepared voicebank or the kept
// analysis, or analyses the wave and keeps the result. kRendered when the
// unit is ready; otherwise a status, with one "[Error] ..." line printed on
// standard error.
int LoadUnit(Unit* unit, const UnitPaths& paths);

// Runs the unit analysis (default settings) on unit->wave and fills
// unit->entry. 1, or 0 with *reason set to the analysis' own complaint.
int AnalyseUnit(Unit* unit, const std::string& name, std::string* reason);

// Writes the kept analysis of the input (database file first, then its Lumo
// numbers), each atomically. True when both were written.
bool KeepAnalysis(const Quor_DB_Entry* entry, const UnitPaths& paths);

// Loads a kept analysis into unit->entry when both files are present, not
// older than the wave and readable. True when loaded.
bool LoadKeptAnalysis(Unit* unit, const UnitPaths& paths);

// Empty when the record can be rendered from; else why not
// (Quor_CheckUnitRecord).
std::string CheckEntry(const Quor_DB_Entry* entry);

// Applies <dir>/PitchModel.json to the model when present. kRendered, or
// kLoadFailed (with the message printed) when it is present but broken.
// Without the file the model is made neutral (the voice keeps its timbre and
// level at every pitch), or left as constructed (the built-in model) when
// `builtIn` (the note's flag m1).
int LoadPitchModel(Mivo_PitchModel* model, const UnitPaths& paths, bool builtIn = false);

// Writes the note to the prepared output (see kesh/TempFile.h: a temporary
// file renamed over a regular file, or copied into a device or FIFO). True
// when written; *why says what failed otherwise.
bool WriteNoteTo(const Sorv_Wave_Float* note, kesh::OutputFile* out, std::string* why);
// The same for an output path named by the user.
bool WriteNote(const Sorv_Wave_Float* note, const std::string& path);

// Empty when a note of `noteSamples` samples (-1: the whole wave) can be
// rendered from the record within the cost limits; else why not
// (Quor_CheckNoteCost).
std::string CheckNoteCost(const Quor_DB_Entry* entry, long long noteSamples);

// The whole program: parse, load, render, write. Returns the exit status.
// --help and -h print the usage on standard output (status 0); a wrong
// argument count prints it on standard error (status 1). Running out of
// memory is "[Error] Out of memory ..." and status 5.
int Run(int argc, char** argv);
// Run, with running out of memory caught (what main calls).
int Main(int argc, char** argv);
// Removes the temporary file of the note being written, if any; safe to
// call where nothing may be allocated (a failed allocation).
void AbandonOnOutOfMemory();

}  // namespace resampler
