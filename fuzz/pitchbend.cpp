// Pitch-bend strings: the decoder writes no more values than the length counts.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "quor/ResamplerPara.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  String s;
  String_Ctor(&s);
  String_SetChars(&s, text.c_str());
  const int n = Quor_Pitchbend_GetLength(&s);
  std::vector<uint16_t> values(static_cast<size_t>(n));  // exact size: ASan sees any overrun
  Quor_Pitchbend_Decode(values.data(), &s);
  String_Dtor(&s);
  return 0;
}
