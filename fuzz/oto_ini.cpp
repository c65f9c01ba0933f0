// The voicebank oto.ini parser on any bytes, as text of the folder itself and
// of a subfolder.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "OtoIni.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const char* subfolder : {"", "sub/"}) {
    std::vector<zepa::OtoAlias> aliases;
    std::vector<std::string> warnings;
    std::string error;
    if (zepa::ParseOtoIni(bytes, subfolder, &aliases, &warnings, &error)) {
      for (const zepa::OtoAlias& a : aliases)
        if (!zepa::IsInsideFolder(a.wave)) __builtin_trap();  // an unsafe name got through
    }
  }
  return 0;
}
