// genzepa's command line and the checks of its settings.

#include "Options.h"

#include <getopt.h>
#include <sched.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "../common/CommandLine.h"
#include "kesh/String.h"
#include "sorv/Energy.h"

namespace {

const char kUsage[] =
    "Usage: genzepa [-n unitname] [-r]\n"
    "               [-u freq] [-l freq] [-m method]\n"
    "               [-s freq] [-h hopsize] [-z size]\n"
    "               [-w window] [-t position] [-o offset]\n"
    "               [-i threshold] [-j jobs] [-v] [-V] lumofile\n";
const char kVersion[] = "Varelune GenZEPA version 1.0.1.0";

// Limits of the settings checks.
constexpr float kMinSinuUpperFreq = 1500.0f;
constexpr int kMinHopSize = 4;     // a hop must be larger
constexpr int kMaxHopSize = 4095;
constexpr int kMinWinSize = 512;   // a window must be larger
constexpr int kMaxWinSize = 8191;

constexpr int kMaxJobs = 1024;

// The whole text as a decimal integer within [lo, hi].
bool ParseInt(const char* text, long lo, long hi, int* out) {
  // strtol skips leading white space and leaves end at the terminator of an empty text, so the
  // test of *end below would let both through.
  if (!*text || std::isspace(static_cast<unsigned char>(*text))) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  // errno had to be cleared because strtol sets it only on failure. A text like 12a stops end at
  // the a. The range is tested before the cast, so nothing is lost as long as lo and hi are int
  // values.
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

// The whole text as a finite decimal number within [lo, hi] that a float holds.
bool ParseFloat(const char* text, double lo, double hi, float* out) {
  if (!*text || std::isspace(static_cast<unsigned char>(*text))) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  // The range is tested as a double, before the cast to a type that cannot hold a value such as
  // 1e300; 1e999 already fails in strtod.
  if (errno != 0 || *end != '\0' || !std::isfinite(v) || !(v >= lo && v <= hi)) return false;
  // No hexadecimal forms, no "inf"/"nan": a plain decimal number only.
  for (const char* p = text; *p; p++)
    if (*p == 'x' || *p == 'X' || *p == 'n' || *p == 'N') return false;
  *out = static_cast<float>(v);
  return true;
}

// The affinity mask comes first, so a process pinned to 2 of 16 processors gets 2; the online
// count serves when the mask cannot be read. The result is at least 1.
int ProcessorCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n < kMaxJobs ? n : kMaxJobs) : 1;
}

// n passes when 1, shifted by what Sorv_IntLogOf2 returns, gives n again: a shift of 9 gives 512,
// but none gives 300. The 64-bit type keeps a shift by 31 from overflowing.
bool IsPowerOf2(int n) { return (1LL << Sorv_IntLogOf2(n)) == static_cast<long long>(n); }

// The first check that fails, as its message; null when all pass.
const char* CheckSettings(const Quor_GenSettings& s) {
  if (s.LowerF0 > s.UpperF0) return "[Error] Upper bound of fundamental frequency lower than lower bound.\n";
  if (s.LowerF0 < 0 || s.UpperF0 < 0) return "[Error] Invalid fundamental frequency bound.\n";
  if (s.SinuUpperFreq < kMinSinuUpperFreq) return "[Error] Upper bound of sinusoidal component is too low.\n";
  if (!IsPowerOf2(s.HopSize)) return "[Error] Hop size must be power of 2.\n";
  // With the power of two already settled, a hop of 4 fails here, and the range left by both
  // limits is 8 to 2048.
  if (s.HopSize <= kMinHopSize) return "[Error] Hop size is too small.\n";
  if (s.HopSize > kMaxHopSize) return "[Error] Hop size is too large.\n";
  if (!IsPowerOf2(s.WinSize)) return "[Error] Size of analysis window must be power of 2.\n";
  // Half the hop counts here: a hop of 2048 refuses a window of 1024 and takes one of 2048. Both
  // limits together leave windows of 1024 to 4096.
  if (s.WinSize <= kMinWinSize || s.WinSize <= s.HopSize / 2) return "[Error] Analysis window is too small.\n";
  if (s.WinSize > kMaxWinSize) return "[Error] Analysis window is too large.\n";
  if (s.VOTGiven && s.VOT < 0) return "[Error] Invalid VOT.\n";
  return nullptr;
}

// The code of the first keyword that `text` abbreviates; -1 when none.
int MatchKeyword(const String* text, const char* const* keywords, const int* codes, int n) {
  // The two arrays run in parallel and hold at least n items. Callers recognise failure by a
  // negative result, so no code may be below 0.
  for (int i = 0; i < n; i++)
    if (String_EqualChars(text, keywords[i])) return codes[i];
  return -1;
}

}  // namespace

// Defaults go in first and options overwrite them, so the last of a repeated option counts. Rules
// between settings wait for the end of the scan, which lets -u and -l come in either order.
int GenzepaParseOptions(int argc, char** argv, GenzepaOptions* o) {
  Quor_GenSettings& s = o->Settings;
  Quor_GenSettings_Default(&s);
  o->Unit = nullptr;
  o->Report = false;
  o->LumoPath = nullptr;
  o->Jobs = 0;
  const char* methodArg = "YIN";
  const char* windowArg = "hanning";
  optind = 0;  // a full restart of getopt's scan
  static const option kLong[] = {{"help", no_argument, nullptr, 'H'}, {nullptr, 0, nullptr, 0}};
  // Numbers: any int or float the option's setting holds; the settings checks
  // below then give their own messages (a hop of 300, a negative bound).
  constexpr long kIntMin = std::numeric_limits<int>::min(), kIntMax = std::numeric_limits<int>::max();
  constexpr double kFloatMax = std::numeric_limits<float>::max();
  int c;
  bool ok = true;
  while (ok && (c = getopt_long(argc, argv, "n:ru:l:m:s:h:z:w:t:o:i:j:Vv", kLong, nullptr)) != -1) {
    switch (c) {
      case 'n': o->Unit = optarg; break;
      case 'r': o->Report = true; break;
      case 'u': ok = ParseFloat(optarg, -kFloatMax, kFloatMax, &s.UpperF0); break;
      case 'l': ok = ParseFloat(optarg, -kFloatMax, kFloatMax, &s.LowerF0); break;
      case 'm': methodArg = optarg; break;
      case 's': ok = ParseFloat(optarg, -kFloatMax, kFloatMax, &s.SinuUpperFreq); break;
      case 'h': ok = ParseInt(optarg, kIntMin, kIntMax, &s.HopSize); break;
      case 'z': ok = ParseInt(optarg, kIntMin, kIntMax, &s.WinSize); break;
      case 'w': windowArg = optarg; break;
      case 't':
        ok = ParseInt(optarg, kIntMin, kIntMax, &s.VOT);
        s.VOTGiven = 1;
        break;
      case 'o': ok = ParseInt(optarg, kIntMin, kIntMax, &s.HNMOffset); break;
      // A tolerance below 0 would leave no frame inside the region.
      case 'i': ok = ParseFloat(optarg, 0, kFloatMax, &s.InvarThreshold); break;
      case 'j': ok = ParseInt(optarg, 1, kMaxJobs, &o->Jobs); break;
      case 'V': s.Verbose = 1; break;
      case 'v':
        std::puts(kVersion);
        return 1;
      case 'H':
        std::fputs(kUsage, stdout);
        return 0;
      default:
        std::fputs(kUsage, stderr);
        return 1;
    }
    // Only options with a required argument can clear ok, so optarg is not null here and c is a
    // letter that can be printed.
    if (!ok) {
      std::fprintf(stderr, "[Error] Invalid value '%s' for option -%c.\n", optarg, c);
      return 1;
    }
  }
  if (o->Jobs == 0) o->Jobs = ProcessorCount();
  o->LumoPath = zepa::TakeArgument(argc, argv, "lumofile", kUsage);
  if (!o->LumoPath) return 1;

  String text, method, windowName;
  // There is no return between here and the end: a failure only sets status, so the strings are
  // destroyed on every path.
  String_Ctor(&text);
  String_Ctor(&method);
  String_Ctor(&windowName);
  String_SetChars(&text, methodArg);
  // The method table is in upper case and the window table in lower case, so yin is looked up as
  // YIN and Hanning as hanning.
  UpperCase(&method, &text);
  String_SetChars(&text, windowArg);
  LowerCase(&windowName, &text);
  String_Dtor(&text);

  // A new keyword needs its code at the same index and a higher count in the MatchKeyword call
  // below.
  static const char* const kWindows[] = {"hanning", "hamming", "blackman"};
  static const int kWindowCodes[] = {QUOR_GEN_HANNING, QUOR_GEN_HAMMING, QUOR_GEN_BLACKMAN};
  static const char* const kMethods[] = {"YIN", "SPECSTEP"};
  static const int kMethodCodes[] = {QUOR_GEN_YIN, QUOR_GEN_SPECSTEP};
  int status = -1;
  // The chain stops at its first failure, so at most one message is printed and later fields keep
  // their defaults.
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
