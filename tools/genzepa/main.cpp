// genzepa: analyses the recorded units of a voicebank into unit database
// files. For one named unit or every unit of the Lumo file it loads
// <dir>/<unit>.wav, runs the unit analysis, writes <dir>/<unit>.zepa and keeps
// the unit's onset and invariant region for the Lumo file, which is written
// back once at the end (unless -r asks only for a report).

#include <cstdio>
#include <cstdlib>

#include "Options.h"
#include "kesh/File.h"
#include "kesh/String.h"
#include "quor/Lumo.h"
#include "quor/UnitAnalysis.h"
#include "quor/UnitName.h"
#include "quor/ZEPA.h"
#include "sorv/Container/Wave.h"
#include "sorv/Routines.h"

namespace {

// <dir>/<name><ext>
void UnitPath(String* out, const String* dir, const String* name, const char* ext) {
  String_Copy(out, dir);
  String_JoinChars(out, "/");
  String_Join(out, name);
  String_JoinChars(out, ext);
}

// What the whole run shares.
struct Run {
  Quor_GenSettings settings;
  bool report = false;
  Quor_Lumo lumo;
  Quor_DB_Entry db;
  float* window = nullptr;
  String dir;
};

// Loads, analyses and saves one unit whose entry holds its name; the entry
// goes into the Lumo document once its database file is on disk.
void ProcessUnit(Run* run, Quor_Lumo_Entry* entry) {
  String wavPath, zepaPath;
  String_Ctor(&wavPath);
  String_Ctor(&zepaPath);
  UnitPath(&wavPath, &run->dir, &entry->Name, ".wav");
  UnitPath(&zepaPath, &run->dir, &entry->Name, ".zepa");

  Sorv_Wave_Float wave;
  Sorv_Wave_Float_Ctor(&wave);
  Sorv_Wave_Float_SetWindow(&wave, run->window, run->settings.WinSize);
  if (Sorv_Wave_Float_FromFile(&wave, &wavPath) != 1) {
    std::fprintf(stderr, "[Error] Cannot load '%s'.\n", String_GetChars(&wavPath));
  } else if (Quor_GenerateUnit(entry, &run->db, &wave, &run->settings)) {
    if (run->settings.Verbose) std::puts("Saving zepa...");
    if (Quor_ZEPA_Save(&run->db, &zepaPath) != 1) {
      // The Lumo numbers describe the database file: without the file they stay as they were.
      std::fprintf(stderr, "[Error] Cannot write '%s'.\n", String_GetChars(&zepaPath));
    } else {
      Quor_Lumo_SetEntry(&run->lumo, entry);
      if (run->report) {
        std::printf("Lumo configuration for '%s':\n", String_GetChars(&entry->Name));
        std::printf("  VOT = %d\n", entry->VOT);
        std::printf("  InvarLeft = %d\n", entry->InvarLeft);
        std::printf("  InvarRight = %d\n", entry->InvarRight);
      }
    }
  }
  Sorv_Wave_Float_Dtor(&wave);
  String_Dtor(&zepaPath);
  String_Dtor(&wavPath);
}

}  // namespace

int main(int argc, char** argv) {
  Run run;
  GenzepaOptions options;
  const int status = GenzepaParseOptions(argc, argv, &options);
  if (status >= 0) return status;
  Quor_GenSettings& s = run.settings;
  s = options.Settings;
  run.report = options.Report;
  const char* unit = options.Unit;
  const char* lumoArg = options.LumoPath;

  String lumoPath;
  String_Ctor(&lumoPath);
  String_SetChars(&lumoPath, lumoArg);
  if (!Quor_Lumo_CtorLoad(&run.lumo, &lumoPath)) {
    std::fprintf(stderr, "[Error] Cannot open '%s'.\n", lumoArg);
    Quor_Lumo_Dtor(&run.lumo);
    String_Dtor(&lumoPath);
    return 1;
  }

  Quor_DB_Entry_Ctor(&run.db);
  String_Ctor(&run.dir);
  DirFromFilePath(&run.dir, &lumoPath);
  Sorv_SetArch(0);
  run.window = static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(s.WinSize)));
  Quor_GenSettings_MakeWindow(&s, run.window);

  if (unit) {
    Quor_Lumo_Entry entry;
    Quor_Lumo_Entry_Ctor(&entry);
    String name;
    String_Ctor(&name);
    String_SetChars(&name, unit);
    // A name that would reach outside the voicebank folder is refused.
    if (Quor_CheckUnitName(&name)) {
      if (Quor_Lumo_GetEntry(&run.lumo, &entry, &name) != 1) std::printf("Entry '%s' does not exist.\n", unit);
      String_Copy(&entry.Name, &name);
      ProcessUnit(&run, &entry);
    }
    String_Dtor(&name);
    Quor_Lumo_Entry_Dtor(&entry);
  } else {
    const int n = Quor_Lumo_GetEntryNum(&run.lumo);
    for (int i = 0; i < n; i++) {
      // A fresh record, so a key missing from this unit's entry stays 0
      // instead of taking the previous unit's value.
      Quor_Lumo_Entry entry;
      Quor_Lumo_Entry_Ctor(&entry);
      if (Quor_Lumo_GetEntryByIndex(&run.lumo, &entry, i) == 1 && Quor_CheckUnitName(&entry.Name))
        ProcessUnit(&run, &entry);
      Quor_Lumo_Entry_Dtor(&entry);
    }
  }

  if (!run.report && Quor_Lumo_Write(&run.lumo, &lumoPath) != 1)
    std::fprintf(stderr, "[Error] Cannot write '%s'.\n", lumoArg);

  std::free(run.window);
  String_Dtor(&run.dir);
  Quor_DB_Entry_Dtor(&run.db);
  Quor_Lumo_Dtor(&run.lumo);
  String_Dtor(&lumoPath);
  return 0;
}
