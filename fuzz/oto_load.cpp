// oto.ini files of any bytes.
#include <cstdint>

#include "FuzzFile.h"
#include "quor/ResamplerPara.h"

// Looks up several unit names in the same file, reusing one entry, so each load starts from what
// the previous one left in it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path_text = FuzzWriteFile(data, size, ".ini");
  String name, path;
  String_Ctor(&name);
  String_Ctor(&path);
  String_SetChars(&path, path_text.c_str());
  Quor_Oto_Entry oto;
  Quor_Oto_Entry_Ctor(&oto);
  for (const char* unit : {"a", "ka", ""}) {
    String_SetChars(&name, unit);
    Quor_Oto_LoadEntry(&oto, &name, &path);
  }
  Quor_Oto_Entry_Dtor(&oto);
  String_Dtor(&name);
  String_Dtor(&path);
  return 0;
}
