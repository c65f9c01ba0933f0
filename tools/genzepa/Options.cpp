// genzepa's command line and the checks of its settings.

#include "Options.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "../common/CommandLine.h"
#include "kesh/String.h"
#include "sorv/Energy.h"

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

}  // namespace

int GenzepaParseOptions(int argc, char** argv, GenzepaOptions* o) {
  Quor_GenSettings& s = o->Settings;
  Quor_GenSettings_Default(&s);
  o->Unit = nullptr;
  o->Report = false;
  o->LumoPath = nullptr;
  const char* methodArg = "YIN";
  const char* windowArg = "hanning";
  optind = 0;  // a full restart of getopt's scan
  int c;
  while ((c = getopt(argc, argv, "n:ru:l:m:s:h:z:w:t:o:i:Vv")) != -1) {
    switch (c) {
      case 'n': o->Unit = optarg; break;
      case 'r': o->Report = true; break;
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
  o->LumoPath = zepa::TakeArgument(argc, argv, "lumofile", kUsage);
  if (!o->LumoPath) return 1;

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
  int status = -1;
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
  return status;
}
