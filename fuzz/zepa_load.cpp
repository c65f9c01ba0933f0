// Feeds arbitrary bytes to the unit database loader as a whole file image:
// once as they are, and once with the checksum field made to match, so that
// the chunk walk behind the checksum is reached too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kesh/CRC32.h"
#include "quor/ZEPA.h"

namespace {

void Load(const uint8_t* data, size_t size) {
  Quor_DB_Entry entry;
  Quor_DB_Entry_Ctor(&entry);
  Quor_ZEPA_LoadBuffer(&entry, data, static_cast<long long>(size));
  Quor_DB_Entry_Dtor(&entry);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Load(data, size);
  if (size < 24) return 0;
  uint64_t length = 0;
  for (int k = 7; k >= 0; k--) length = length << 8 | data[16 + k];
  if (length > size - 24) return 0;
  std::vector<uint8_t> fixed(data, data + size);
  const uint32_t crc = CRC32Sum(fixed.data() + 24, static_cast<size_t>(length), 0);
  for (int k = 0; k < 4; k++) fixed[4 + k] = static_cast<uint8_t>(crc >> (8 * k));
  Load(fixed.data(), fixed.size());
  return 0;
}
