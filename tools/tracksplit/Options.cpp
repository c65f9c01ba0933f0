// tracksplit's command line.

#include "Options.h"

#include <getopt.h>

#include <cstdio>

#include "../common/CommandLine.h"

namespace {

// Options are scanned first, then what is left of argv fills the three paths by position. A result
// of 0 or more makes main exit with it before any file is opened.
const char kUsage[] = "Usage: tracksplit [-r] [-t] [-g noisegate] [-e endinggate] [-h] wavfile labelfile recfile\n";

}  // namespace

int TracksplitParseOptions(int argc, char** argv, TracksplitOptions* o) {
  *o = TracksplitOptions();
  optind = 0;  // a full restart of getopt's scan
  opterr = 0;  // its complaints are ours
  int c;
  // The leading ':' makes getopt return ':' for an option without its value and '?' for an unknown
  // one; both reach the default case, as -h does.
  while ((c = getopt_long(argc, argv, ":rtg:e:h", zepa::kHelpOnly, nullptr)) != -1) {
    switch (c) {
      case 'r': o->Regenerate = true; break;
      case 't': o->Trim = true; break;
      // The gates are amplitudes of samples, which lie within full scale.
      case 'g':
        if (!zepa::ReadNumberOption("noise gate", optarg, 0.0f, 1.0f, &o->NoiseGate)) return 1;
        break;
      case 'e':
        if (!zepa::ReadNumberOption("ending gate", optarg, 0.0f, 1.0f, &o->EndingGate)) return 1;
        break;
      default:
        return zepa::EndOptions(c, argc, argv, kUsage, nullptr);
    }
  }
  const char* names[] = {"wavfile", "labelfile", "recfile"};
  // Same order as names, since one index serves both: with only "a.wav" given, k = 1 is the first
  // null and 'labelfile' is reported.
  const char** args[] = {&o->WavPath, &o->LabelPath, &o->RecPath};
  for (int i = optind, k = 0; i < argc; i++, k++) {
    if (k < 3)
      *args[k] = argv[i];
    else
      std::fprintf(stderr, "Warning: redundant argument '%s'.\n", argv[i]);
  }
  for (int k = 0; k < 3; k++) {
    if (!*args[k]) {
      std::fprintf(stderr, "Missing argument '%s'.\n", names[k]);
      return 1;
    }
  }
  return -1;
}
