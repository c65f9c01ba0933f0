// Base64 text of any bytes decodes within the size the library asks for.
#include <cstdint>
#include <string>
#include <vector>

#include "kesh/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  String s;
  String_Ctor(&s);
  String_SetChars(&s, text.c_str());
  std::vector<unsigned char> out(static_cast<size_t>(Base64_DecodeSize(String_GetLength(&s))) + 1);
  Base64_Decode(out.data(), &s);
  if (size >= 2) Base64_Decode_Int12(text.c_str());
  String_Dtor(&s);
  return 0;
}
