// genzepa's command line: the input split at NUL bytes into arguments, read
// and checked as the program does before it touches any file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../tools/genzepa/Options.cpp"
#include "FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzArgs args("genzepa", data, size, 32);
  // The version line goes to standard output; keep the fuzzer's output readable.
  static FILE* quiet_out = freopen("/dev/null", "w", stdout);
  (void)quiet_out;
  opterr = 0;  // getopt's own complaints
  GenzepaOptions options;
  const int status = GenzepaParseOptions(args.argc(), args.argv(), &options);
  // Settings that pass the checks are within the ranges the analysis relies on.
  if (status < 0) {
    const Quor_GenSettings& s = options.Settings;
    if (s.HopSize < 8 || s.HopSize > 2048 || (s.HopSize & (s.HopSize - 1)) != 0) __builtin_trap();
    if (s.WinSize < 1024 || s.WinSize > 4096 || (s.WinSize & (s.WinSize - 1)) != 0) __builtin_trap();
    if (s.WindowType < 0 || s.WindowType > 2 || s.F0Method < 0 || s.F0Method > 1) __builtin_trap();
    if (!options.LumoPath) __builtin_trap();
  }
  return 0;
}
