#include "kesh/CRC32.h"

#include <zlib.h>

// zlib's crc32 is the same CRC (reflected polynomial 0xEDB88320, preset and
// final complement, continued from a previous result) and folds several
// bytes per step; crc32_z takes the length as size_t, so no split is needed.
uint32_t CRC32Sum(const void* data, size_t n, uint32_t crc) {
  if (n == 0) return crc;
  return static_cast<uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), n));
}

// zlib's tables are constants; nothing is left to build.
void __Create_CRC32_Table() {}
