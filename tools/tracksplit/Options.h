#pragma once
// tracksplit's command line: the options into the run settings, with their
// checks and messages.

struct TracksplitOptions {
  bool Regenerate = false;     // -r
  bool Trim = false;           // -t
  float NoiseGate = 0.005f;    // -g, full scale 1
  float EndingGate = 0.01f;    // -e
  const char* WavPath = nullptr;
  const char* LabelPath = nullptr;
  const char* RecPath = nullptr;
};

// Reads argv from its start (getopt is reset) and prints the usage and error
// lines of the command line. Returns -1 when the run goes on, otherwise the
// exit status.
int TracksplitParseOptions(int argc, char** argv, TracksplitOptions* options);
