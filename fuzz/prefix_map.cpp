// prefix.map files of any bytes.
#include <cstdint>
#include <string_view>

#include "PrefixMap.h"

// Parses the input straight from memory into a fresh map, with no temporary file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zepa::PrefixMap map;
  zepa::ParsePrefixMap(std::string_view(reinterpret_cast<const char*>(data), size), &map);
  return 0;
}
