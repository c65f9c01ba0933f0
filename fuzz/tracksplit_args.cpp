// tracksplit's command line: the input split at NUL bytes into arguments, read
// and checked as the program does before it touches any file.
#include <cstdint>
#include <cstdio>

#include "../tools/tracksplit/Options.cpp"
#include "FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzArgs args("tracksplit", data, size, 32);
  // The usage goes to standard output; keep the fuzzer's output readable.
  static FILE* quiet_out = freopen("/dev/null", "w", stdout);
  (void)quiet_out;
  TracksplitOptions o;
  const int status = TracksplitParseOptions(args.argc(), args.argv(), &o);
  if (status != -1 && status != 0 && status != 1) __builtin_trap();
  if (status < 0) {
    if (!(o.NoiseGate >= 0 && o.NoiseGate <= 1) || !(o.EndingGate >= 0 && o.EndingGate <= 1)) __builtin_trap();
    if (!o.WavPath || !o.LabelPath || !o.RecPath) __builtin_trap();
  }
  return 0;
}
