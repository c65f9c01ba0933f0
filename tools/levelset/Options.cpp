// levelset's command line.

#include "Options.h"

#include <getopt.h>

#include <cfloat>
#include <cstdio>
#include <cstring>

#include "../common/CommandLine.h"
#include "quor/UnitName.h"

namespace {

const char kUsage[] =
    "Usage: levelset [-n unitname]\n"
    "               [-g gain] [-i intensity] [-z size]\n"
    "               [-v] [-V] lumofile\n";
const char kVersion[] = "Varelune Levelset version 1.0.0.2";

// Levels are 20 log10 of a mean square: 0 dB is a full-scale square wave, and
// a 16-bit wave holds nothing below about -181 dB.
constexpr float kMinIntensity = -200.0f;
constexpr float kMaxIntensity = 0.0f;
constexpr int kMaxWindowSize = 1 << 20;

}  // namespace

int LevelsetParseOptions(int argc, char** argv, LevelsetOptions* o) {
  *o = LevelsetOptions();
  optind = 0;  // a full restart of getopt's scan
  opterr = 0;  // its complaints are ours
  int c;
  while ((c = getopt_long(argc, argv, ":n:g:i:z:Vvh", zepa::kHelpOnly, nullptr)) != -1) {
    switch (c) {
      case 'n':
        // The name becomes a path beside the Lumo file.
        if (!quor::UnitNameIsSafe(optarg, static_cast<int>(std::strlen(optarg)))) {
          quor::ReportUnsafeUnitName(optarg, static_cast<int>(std::strlen(optarg)));
          return 1;
        }
        o->Unit = optarg;
        break;
      // A gain of 0 would silence every unit, and a target above full scale
      // clip it.
      case 'g':
        if (!zepa::ReadNumberOption("gain", optarg, FLT_MIN, FLT_MAX, &o->Gain)) return 1;
        break;
      case 'i':
        if (!zepa::ReadNumberOption("intensity", optarg, kMinIntensity, kMaxIntensity, &o->Intensity)) return 1;
        break;
      case 'z':
        if (!zepa::ReadNumberOption("window size", optarg, 1, kMaxWindowSize, &o->WindowSize)) return 1;
        break;
      case 'V': o->Verbose = true; break;
      default:
        return zepa::EndOptions(c, argc, argv, kUsage, kVersion);
    }
  }
  o->LumoPath = zepa::TakeArgument(argc, argv, "lumofile", kUsage);
  if (!o->LumoPath) return 1;
  return -1;
}
