// Resampler argument vectors: the input split at NUL bytes into arguments.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzFile.h"
#include "quor/ResamplerPara.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzArgs args("Quor_CLI", data, size, 16);
  // The parser prints usage and warnings; keep the fuzzer's output readable.
  static FILE* quiet_out = freopen("/dev/null", "w", stdout);
  (void)quiet_out;
  Quor_ResamplerPara para;
  Quor_ResamplerPara_Ctor(&para);
  Quor_ParsePara(&para, args.argc(), args.argv());
  Quor_ResamplerPara_Dtor(&para);
  return 0;
}
