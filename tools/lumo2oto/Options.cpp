// lumo2oto's command line.

#include "Options.h"

#include <getopt.h>

#include <cstdio>

#include "../common/CommandLine.h"

namespace {

const char kUsage[] = "Usage: lumo2oto [-v] [-V] lumofile\n";
const char kVersion[] = "Varelune Lumo2Oto version 1.0.0.2";

}  // namespace

// Starts from fresh defaults, so nothing left in *o by an earlier call carries over.
int Lumo2otoParseOptions(int argc, char** argv, Lumo2otoOptions* o) {
  *o = Lumo2otoOptions();
  optind = 0;  // a full restart of getopt's scan
  opterr = 0;  // its complaints are ours
  int c;
  while ((c = getopt_long(argc, argv, ":Vvh", zepa::kHelpOnly, nullptr)) != -1) {
    switch (c) {
      case 'V': o->Verbose = true; break;
      // Anything but -V ends the parse: -v, -h, long options and unknown ones go to EndOptions,
      // whose result becomes the exit status.
      default:
        return zepa::EndOptions(c, argc, argv, kUsage, kVersion);
    }
  }
  o->LumoPath = zepa::TakeArgument(argc, argv, "lumofile", kUsage);
  if (!o->LumoPath) return 1;
  return -1;
}
