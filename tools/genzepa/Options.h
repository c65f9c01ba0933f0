#pragma once
// genzepa's command line: options into the run settings, the checks of the
// settings and their messages.

#include "quor/UnitAnalysis.h"

struct GenzepaOptions {
  Quor_GenSettings Settings;
  const char* Unit;      // -n; null for every unit
  bool Report;           // -r
  const char* LumoPath;  // the positional argument
  int Jobs;              // -j: units analysed at once (default: the processors this process may use)
};

// Reads argv from its start (getopt is reset), prints the usage, version and
// error lines of the command line, and checks the settings. Every number must
// be a whole decimal text inside its option's range ("[Error] Invalid ..."
// otherwise). --help prints the usage on standard output (status 0; -h is the
// hop size). Returns -1 when the run goes on, otherwise the exit status.
int GenzepaParseOptions(int argc, char** argv, GenzepaOptions* options);
