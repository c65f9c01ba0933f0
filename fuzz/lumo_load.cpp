// Feeds arbitrary bytes to the Lumo loader and walks every entry it finds.
#include <cstddef>
#include <cstdint>

#include "FuzzFile.h"
#include "kesh/String.h"
#include "quor/Lumo.h"

// Loads the input as a Lumo file, looks up each entry by index and again by its own name, then
// stores an entry under a new name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string file = FuzzWriteFile(data, size, "-lumo.json");
  String path, name;
  String_Ctor(&path);
  String_Ctor(&name);
  String_SetChars(&path, file.c_str());
  Quor_Lumo lumo;
  if (Quor_Lumo_CtorLoad(&lumo, &path)) {
    Quor_Lumo_Entry e;
    Quor_Lumo_Entry_Ctor(&e);
    int n = Quor_Lumo_GetEntryNum(&lumo);
    // Runs from -1 to n inclusive, so the index just outside each end is tried too.
    for (int i = -1; i <= n; i++) {
      if (Quor_Lumo_GetEntryByIndex(&lumo, &e, i) == 1) {
        String_Copy(&name, &e.Name);
        Quor_Lumo_GetEntry(&lumo, &e, &name);
      }
    }
    String_SetChars(&name, "ka");
    Quor_Lumo_GetEntry(&lumo, &e, &name);
    String_SetChars(&e.Name, "KA");
    Quor_Lumo_SetEntry(&lumo, &e);
    Quor_Lumo_Entry_Dtor(&e);
  }
  // Runs after a failed load as well.
  Quor_Lumo_Dtor(&lumo);
  String_Dtor(&path);
  String_Dtor(&name);
  return 0;
}
