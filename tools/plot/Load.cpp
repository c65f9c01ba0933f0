/*
 * Builds PlotUnits from files, either a whole bank or a single wave, and then completes them. Both
 * routes read the wave with LoadWave and copy it with TakeWave before they look for an analysis,
 * so a unit whose analysis fails still carries its samples. A unit's failure is text inside it
 * rather than an error return; only a Lumo file that does not load makes LoadBank fail.
 * AttachAliases matches by wavePath and AssignFileStems reads the name, so both need units already
 * loaded.
 */
#include "Load.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>

#include "Resampler.h"
#include "kesh/Scoped.h"
#include "kesh/WaveFile.h"
#include "quor/Lumo.h"
#include "quor/UnitName.h"

namespace plot {

namespace {

using Str = kesh::ScopedString;

// Loads a mono PCM wave into unit->wave; empty, or why not.
std::string LoadWave(resampler::Unit* unit, const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "no wave file '" + path + "'";
  Str p(path);
  WaveFile file;
  WaveFile_Ctor(&file);
  std::string why;
  // The header is checked before the samples are read, so an unsuitable file gets a specific
  // reason.
  if (!WaveFile_Open(&file, p))
    why = "not an 8- or 16-bit PCM WAVE file";
  else if (file.Channel != 1)
    why = std::to_string(file.Channel) + " channels, a unit wave is mono";
  else if (file.SampleRate < resampler::kMinSampleRate || file.SampleRate > resampler::kMaxSampleRate)
    why = "a sample rate of " + std::to_string(file.SampleRate) + " Hz";
  WaveFile_Close(&file);
  WaveFile_Dtor(&file);
  if (why.empty() && Sorv_Wave_Float_FromFile(&unit->wave, p) != 1) why = "not a readable WAVE file";
  if (why.empty() && unit->wave.Size <= 0) why = "no samples";
  return why.empty() ? "" : "the wave '" + path + "' does not load: " + why;
}

// Copies the samples, because the resampler::Unit they come from is a local of the caller and goes
// away with it.
void TakeWave(PlotUnit* u, const resampler::Unit& unit) {
  u->waveLoaded = true;
  u->sampleRate = unit.wave.SampleRate;
  u->samples.assign(unit.wave.Data, unit.wave.Data + unit.wave.Size);
}

void TakeAnalysis(PlotUnit* u, const Quor_DB_Entry& e) {
  u->analysed = true;
  u->frames.clear();
  // Frames_Index, Freq_Index and Pulses_Index hold the last used index, not a count: the loop
  // includes it, and -1 means empty. A frame without a positive frequency is stored with F0 0,
  // which VoicedFrameCount leaves out.
  for (int i = 0; i <= e.Frames_Index; i++) {
    const Quor_DB_Frame& f = e.Frames[i];
    u->frames.push_back({f.Pos, f.Freq_Index >= 0 && f.Freq[0] > 0 ? f.Freq[0] : 0.0f});
  }
  u->pulses.assign(e.Pulses, e.Pulses + e.Pulses_Index + 1);
  u->vot = e.VOT;
  u->invarLeft = e.InvarLeft;
  u->invarRight = e.InvarRight;
}

// True only when both times can be read and a is strictly older; the nanoseconds decide within the
// same second.
bool Older(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  if (sa.st_mtim.tv_sec != sb.st_mtim.tv_sec) return sa.st_mtim.tv_sec < sb.st_mtim.tv_sec;
  return sa.st_mtim.tv_nsec < sb.st_mtim.tv_nsec;
}

// The bank unit `item` of `dir`.
PlotUnit LoadBankUnit(const std::string& dir, Quor_Lumo_Entry& item) {
  PlotUnit u;
  u.name = String_GetChars(&item.Name);
  if (!Quor_IsSafeUnitName(&item.Name)) {
    u.failure = "the unit name cannot be a file name";
    return u;
  }
  u.wavePath = dir + "/" + u.name + ".wav";
  const std::string zepa = dir + "/" + u.name + ".zepa";
  resampler::Unit unit;
  u.failure = LoadWave(&unit, u.wavePath);
  if (!u.failure.empty()) return u;
  TakeWave(&u, unit);

  struct stat st;
  if (stat(zepa.c_str(), &st) != 0) {
    u.failure = "analysis failed or not run: no unit database '" + u.name + ".zepa'";
    return u;
  }
  Str path(zepa);
  const int code = Quor_ZEPA_Load(&unit.entry, path);
  if (code != 1) {
    u.failure = "the unit database '" + u.name + ".zepa' does not load (code " + std::to_string(code) + ")";
    return u;
  }
  // The timing from the Lumo file replaces that of the database before CheckEntry runs, so the
  // values checked are those TakeAnalysis copies.
  unit.entry.VOT = item.VOT;
  unit.entry.InvarLeft = item.InvarLeft;
  unit.entry.InvarRight = item.InvarRight;
  unit.entry.WaveSize = unit.wave.Size;
  unit.entry.WaveSamprate = unit.wave.SampleRate;
  const std::string problem = resampler::CheckEntry(&unit.entry);
  if (!problem.empty()) {
    u.failure = "the unit database '" + u.name + ".zepa' is unusable: " + problem;
    return u;
  }
  u.source = "database";
  TakeAnalysis(&u, unit.entry);
  // Set after TakeAnalysis, so a stale database is reported while its frames and timing stay in
  // the unit, and FindMarks still runs its other checks.
  if (Older(zepa, u.wavePath)) u.failure = "the unit database is older than the wave: run genzepa again";
  return u;
}

// weakly_canonical follows links and accepts a path whose last parts do not exist; if it fails,
// the path is only made absolute and tidied, with links left unresolved.
std::string Resolved(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
  return ec ? std::filesystem::absolute(path, ec).lexically_normal().string() : p.string();
}

}  // namespace

bool LoadBank(const std::string& dir, std::vector<PlotUnit>* units, std::string* error) {
  const std::string lumoPath = dir + "/" + resampler::kLumoName;
  Str path(lumoPath);
  Quor_Lumo doc;
  if (!Quor_Lumo_CtorLoad(&doc, path)) {
    Quor_Lumo_Dtor(&doc);
    *error = "Cannot load the voicebank file '" + lumoPath + "'.";
    return false;
  }
  const int n = Quor_Lumo_GetEntryNum(&doc);
  Quor_Lumo_Entry item;
  Quor_Lumo_Entry_Ctor(&item);
  for (int i = 0; i < n; i++) {
    // One item serves the whole loop, so its timing is cleared first: a key missing from an entry
    // must not take the previous entry's value.
    item.VOT = item.InvarLeft = item.InvarRight = 0;
    if (Quor_Lumo_GetEntryByIndex(&doc, &item, i) != 1) continue;
    units->push_back(LoadBankUnit(dir, item));
  }
  Quor_Lumo_Entry_Dtor(&item);
  Quor_Lumo_Dtor(&doc);
  return true;
}

PlotUnit LoadWaveUnit(const std::string& path) {
  PlotUnit u;
  const resampler::UnitPaths paths = resampler::LocateUnit(path);
  u.name = paths.stem;
  u.wavePath = path;
  resampler::Unit unit;
  u.failure = LoadWave(&unit, path);
  if (!u.failure.empty()) return u;
  TakeWave(&u, unit);
  if (resampler::LoadKeptAnalysis(&unit, paths)) {
    u.source = "kept analysis";
    TakeAnalysis(&u, unit.entry);
    return u;
  }
  std::string reason;
  if (!resampler::AnalyseUnit(&unit, paths.stem, &reason)) {
    u.failure = "analysis failed" + (reason.empty() ? "" : ": " + reason);
    return u;
  }
  const std::string problem = resampler::CheckEntry(&unit.entry);
  if (!problem.empty()) {
    u.failure = "analysis failed: " + problem;
    return u;
  }
  u.source = "analysed now";
  TakeAnalysis(&u, unit.entry);
  return u;
}

void AttachAliases(std::vector<PlotUnit>* units, const std::vector<zepa::OtoAlias>& aliases,
                   const std::string& otoDir) {
  // The pointers refer to elements of aliases, which stays unchanged during the call. Within a
  // group they keep the order of aliases, and two units with the same wave both get the whole
  // group.
  std::map<std::string, std::vector<const zepa::OtoAlias*>> byWave;
  for (const zepa::OtoAlias& a : aliases) byWave[Resolved(otoDir + "/" + a.wave)].push_back(&a);
  for (PlotUnit& u : *units) {
    if (u.wavePath.empty()) continue;
    auto it = byWave.find(Resolved(u.wavePath));
    if (it == byWave.end()) continue;
    for (const zepa::OtoAlias* a : it->second) u.aliases.push_back(*a);
  }
}

void AssignFileStems(std::vector<PlotUnit>* units) {
  std::set<std::string> taken;
  for (PlotUnit& u : *units) {
    std::string stem;
    // unsigned char keeps UTF-8 bytes from 0x80 up above the control range, so they pass
    // unchanged.
    for (unsigned char c : u.name) stem += (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == '%' || c == '?' ||
                                            c == '#' || c == '"' || c == '<' || c == '>' || c == '&')
                                               ? '_'
                                               : static_cast<char>(c);
    if (stem.empty() || stem == "." || stem == "..") stem = "unit";
    std::string unique = stem;
    // Numbers start at 2 and go up until one is free: a/b and a?b both become a_b, so the second
    // gets a_b-2.
    for (int k = 2; taken.count(unique); k++) unique = stem + "-" + std::to_string(k);
    taken.insert(unique);
    u.fileStem = unique;
  }
}

}  // namespace plot
