// Resampler argument vectors: the input split at NUL bytes into arguments.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "quor/ResamplerPara.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args{"Quor_CLI"};
  std::string current;
  for (size_t i = 0; i < size && args.size() < 16; i++) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  args.push_back(current);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The parser prints usage and warnings; keep the fuzzer's output readable.
  static FILE* quiet_out = freopen("/dev/null", "w", stdout);
  (void)quiet_out;
  Quor_ResamplerPara para;
  Quor_ResamplerPara_Ctor(&para);
  Quor_ParsePara(&para, static_cast<int>(args.size()), argv.data());
  Quor_ResamplerPara_Dtor(&para);
  return 0;
}
