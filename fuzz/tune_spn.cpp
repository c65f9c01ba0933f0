// Note names of any bytes.
#include <cstdint>
#include <string>

#include "kesh/Tune.h"

// Reads the input as a note name up to its first NUL byte, as c_str() carries no length, then
// turns whatever pitch results back into a name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  String name, back;
  String_Ctor(&name);
  String_Ctor(&back);
  String_SetChars(&name, text.c_str());
  const float pitch = Tune_SPNToPitch_Float(&name);
  Tune_SPNToFreq_Double(&name);
  Tune_PitchToSPN_Float(pitch, &back);
  String_Dtor(&name);
  String_Dtor(&back);
  return 0;
}
