// levelset's command line: the input split at NUL bytes into arguments, read
// and checked as the program does before it touches any file.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "../tools/levelset/Options.cpp"
#include "FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzArgs args("levelset", data, size, 32);
  // The usage and version go to standard output; keep the fuzzer's output readable.
  static FILE* quiet_out = freopen("/dev/null", "w", stdout);
  (void)quiet_out;
  LevelsetOptions o;
  const int status = LevelsetParseOptions(args.argc(), args.argv(), &o);
  if (status != -1 && status != 0 && status != 1) __builtin_trap();
  // Settings that pass are within the ranges that keep every unit's data.
  if (status < 0) {
    if (!(o.Gain > 0) || !std::isfinite(o.Gain)) __builtin_trap();
    if (!(o.Intensity >= -200 && o.Intensity <= 0)) __builtin_trap();
    if (o.WindowSize < 1 || o.WindowSize > (1 << 20)) __builtin_trap();
    if (!o.LumoPath) __builtin_trap();
    if (o.Unit && !quor::UnitNameIsSafe(o.Unit, static_cast<int>(std::strlen(o.Unit)))) __builtin_trap();
  }
  return 0;
}
