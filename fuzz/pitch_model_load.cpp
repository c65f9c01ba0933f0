// Pitch model files of any bytes.
#include <cstdint>

#include "FuzzFile.h"
#include "quor/PitchModelFile.h"

// Loads one named model and then queries it at 200 whatever the load returned, so a model left by
// a failed load is exercised too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path_text = FuzzWriteFile(data, size, ".json");
  String name, path;
  String_Ctor(&name);
  String_Ctor(&path);
  String_SetChars(&path, path_text.c_str());
  String_SetChars(&name, "ka");
  Mivo_PitchModel model;
  Mivo_PitchModel_Ctor(&model);
  Quor_LoadPitchModel(&model, &name, &path);
  Mivo_PitchModel_GetHmncAmp(&model, 200);
  Mivo_PitchModel_Dtor(&model);
  String_Dtor(&name);
  String_Dtor(&path);
  return 0;
}
