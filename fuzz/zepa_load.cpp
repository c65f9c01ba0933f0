// Feeds arbitrary bytes to the unit database loader as a whole file image.
#include <cstddef>
#include <cstdint>

#include "quor/ZEPA.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Quor_DB_Entry entry;
  Quor_DB_Entry_Ctor(&entry);
  Quor_ZEPA_LoadBuffer(&entry, data, static_cast<long long>(size));
  Quor_DB_Entry_Dtor(&entry);
  return 0;
}
