// lumo2oto's command line: the input split at NUL bytes into arguments, read
// as the program does before it touches any file.
#include <cstdint>
#include <cstdio>

#include "../tools/lumo2oto/Options.cpp"
#include "FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzArgs args("lumo2oto", data, size, 32);
  // The usage and version go to standard output; keep the fuzzer's output readable.
  static FILE* quiet_out = freopen("/dev/null", "w", stdout);
  (void)quiet_out;
  Lumo2otoOptions o;
  const int status = Lumo2otoParseOptions(args.argc(), args.argv(), &o);
  if (status != -1 && status != 0 && status != 1) __builtin_trap();
  if (status < 0 && !o.LumoPath) __builtin_trap();
  return 0;
}
