#pragma once
// lumo2oto's command line: the options into the run settings, with their
// messages.

struct Lumo2otoOptions {
  bool Verbose = false;  // -V
  const char* LumoPath = nullptr;
};

// Reads argv from its start (getopt is reset) and prints the usage, version
// and error lines of the command line. Returns -1 when the run goes on,
// otherwise the exit status.
int Lumo2otoParseOptions(int argc, char** argv, Lumo2otoOptions* options);
