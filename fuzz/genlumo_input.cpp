// genlumo's reading of its input file on any bytes: the test for what is no
// word table, the word split, and the unit names taken from an oto.ini
// (its warnings about skipped waves appear on standard error).
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#define main GenlumoMain
#include "../tools/genlumo/main.cpp"
#undef main

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!NotAWordTable(bytes)) {
    for (const std::string& w : Words(bytes))
      if (w.empty() || w.find_first_of(" \t\r\n") != std::string::npos) __builtin_trap();
  }
  std::vector<std::string> units;
  if (OtoUnits("oto.ini", bytes, &units)) {
    if (units.empty()) __builtin_trap();
    for (const std::string& u : units)
      if (!quor::UnitNameIsSafe(u.data(), static_cast<int>(u.size())) || u.find('/') != std::string::npos)
        __builtin_trap();
  }
  return 0;
}
