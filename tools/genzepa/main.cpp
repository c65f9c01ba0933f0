// genzepa: analyses the recorded units of a voicebank into unit database
// files. For one named unit or every unit of the Lumo file it loads
// <dir>/<unit>.wav, runs the unit analysis, writes <dir>/<unit>.zepa and keeps
// the unit's onset and invariant region for the Lumo file, which is written
// back once at the end (unless -r asks only for a report).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "kesh/File.h"
#include "kesh/String.h"
#include "quor/Lumo.h"
#include "quor/UnitAnalysis.h"
#include "quor/UnitName.h"
#include "quor/ZEPA.h"
#include "sorv/Container/Wave.h"
#include "sorv/Energy.h"
#include "sorv/Routines.h"

namespace {

const char kUsage[] =
    "Usage: genzepa [-n unitname] [-r]\n"
    "               [-u freq] [-l freq] [-m method]\n"
    "               [-s freq] [-h hopsize] [-z size]\n"
    "               [-w window] [-t position] [-o offset]\n"
    "               [-i threshold] [-v] [-V] lumofile\n";
const char kVersion[] = "Varelune GenZEPA version 1.0.1.0";

// Limits of the settings checks.
constexpr float kMinSinuUpperFreq = 1500.0f;
constexpr int kMinHopSize = 4;     // a hop must be larger
constexpr int kMaxHopSize = 4095;
constexpr int kMinWinSize = 512;   // a window must be larger
constexpr int kMaxWinSize = 8191;

bool IsPowerOf2(int n) { return (1LL << Sorv_IntLogOf2(n)) == static_cast<long long>(n); }

// The first check that fails, as its message; null when all pass.
const char* CheckSettings(const Quor_GenSettings& s) {
  if (s.LowerF0 > s.UpperF0) return "[Error] Upper bound of fundamental frequency lower than lower bound.\n";
  if (s.LowerF0 < 0 || s.UpperF0 < 0) return "[Error] Invalid fundamental frequency bound.\n";
  if (s.SinuUpperFreq < kMinSinuUpperFreq) return "[Error] Upper bound of sinusoidal component is too low.\n";
  if (!IsPowerOf2(s.HopSize)) return "[Error] Hop size must be power of 2.\n";
  if (s.HopSize <= kMinHopSize) return "[Error] Hop size is too small.\n";
  if (s.HopSize > kMaxHopSize) return "[Error] Hop size is too large.\n";
  if (!IsPowerOf2(s.WinSize)) return "[Error] Size of analysis window must be power of 2.\n";
  if (s.WinSize <= kMinWinSize || s.WinSize <= s.HopSize / 2) return "[Error] Analysis window is too small.\n";
  if (s.WinSize > kMaxWinSize) return "[Error] Analysis window is too large.\n";
  if (s.VOTGiven && s.VOT < 0) return "[Error] Invalid VOT.\n";
  return nullptr;
}

// The code of the first keyword that `text` abbreviates; -1 when none.
int MatchKeyword(const String* text, const char* const* keywords, const int* codes, int n) {
  for (int i = 0; i < n; i++)
    if (String_EqualChars(text, keywords[i])) return codes[i];
  return -1;
}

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
    if (Quor_SaveUnitZEPA(&run->db, &zepaPath) != 1) {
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
  Quor_GenSettings& s = run.settings;
  Quor_GenSettings_Default(&s);
  const char* unit = nullptr;
  const char* methodArg = "YIN";
  const char* windowArg = "hanning";
  int c;
  while ((c = getopt(argc, argv, "n:ru:l:m:s:h:z:w:t:o:i:Vv")) != -1) {
    switch (c) {
      case 'n': unit = optarg; break;
      case 'r': run.report = true; break;
      case 'u': s.UpperF0 = static_cast<float>(std::atof(optarg)); break;
      case 'l': s.LowerF0 = static_cast<float>(std::atof(optarg)); break;
      case 'm': methodArg = optarg; break;
      case 's': s.SinuUpperFreq = static_cast<float>(std::atof(optarg)); break;
      case 'h': s.HopSize = std::atoi(optarg); break;
      case 'z': s.WinSize = std::atoi(optarg); break;
      case 'w': windowArg = optarg; break;
      case 't':
        s.VOT = std::atoi(optarg);
        s.VOTGiven = 1;
        break;
      case 'o': s.HNMOffset = std::atoi(optarg); break;
      case 'i': s.InvarThreshold = static_cast<float>(std::atof(optarg)); break;
      case 'V': s.Verbose = 1; break;
      case 'v':
        std::puts(kVersion);
        return 1;
      default:
        std::fputs(kUsage, stderr);
        return 1;
    }
  }
  if (optind >= argc) {
    std::fputs("[Error] Missing argument 'lumofile'.\n", stderr);
    std::fputs(kUsage, stderr);
    return 1;
  }
  if (optind + 1 < argc) std::fprintf(stderr, "[Error] Redundant argument '%s'.\n", argv[optind + 1]);
  const char* lumoArg = argv[optind];

  String text, method, windowName;
  String_Ctor(&text);
  String_Ctor(&method);
  String_Ctor(&windowName);
  String_SetChars(&text, methodArg);
  UpperCase(&method, &text);
  String_SetChars(&text, windowArg);
  LowerCase(&windowName, &text);
  String_Dtor(&text);

  static const char* const kWindows[] = {"hanning", "hamming", "blackman"};
  static const int kWindowCodes[] = {QUOR_GEN_HANNING, QUOR_GEN_HAMMING, QUOR_GEN_BLACKMAN};
  static const char* const kMethods[] = {"YIN", "SPECSTEP"};
  static const int kMethodCodes[] = {QUOR_GEN_YIN, QUOR_GEN_SPECSTEP};
  int status = 0;
  if (const char* failed = CheckSettings(s)) {
    std::fputs(failed, stderr);
    status = 1;
  } else if ((s.WindowType = MatchKeyword(&windowName, kWindows, kWindowCodes, 3)) < 0) {
    std::fprintf(stderr, "[Error] Invalid window '%s'.\n", String_GetChars(&windowName));
    status = 1;
  } else if ((s.F0Method = MatchKeyword(&method, kMethods, kMethodCodes, 2)) < 0) {
    std::fprintf(stderr, "[Error] Invalid fundamental frequency estimation method '%s'.\n",
                 String_GetChars(&method));
    status = 1;
  }
  String_Dtor(&windowName);
  String_Dtor(&method);
  if (status) return status;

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
