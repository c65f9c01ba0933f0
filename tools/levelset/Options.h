#pragma once
// levelset's command line: the options into the run settings, with their
// checks and messages.

struct LevelsetOptions {
  const char* Unit = nullptr;  // -n; null for every unit
  float Gain = 1.5f;           // -g
  float Intensity = -50.0f;    // -i, dB
  int WindowSize = 1024;       // -z, samples
  bool Verbose = false;        // -V
  const char* LumoPath = nullptr;
};

// Reads argv from its start (getopt is reset) and prints the usage, version
// and error lines of the command line. Returns -1 when the run goes on,
// otherwise the exit status.
int LevelsetParseOptions(int argc, char** argv, LevelsetOptions* options);
