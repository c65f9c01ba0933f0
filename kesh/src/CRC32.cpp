#include "kesh/CRC32.h"

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;  // reflected IEEE 802.3
constexpr int kSlices = 8;

// Table k maps a byte to its CRC contribution k bytes further on, so one step
// folds eight input bytes with eight independent lookups. Built by the
// compiler: loading the library costs nothing.
struct Tables {
  uint32_t v[kSlices][256];
  constexpr Tables() : v() {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      for (int b = 0; b < 8; b++) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
      v[0][i] = c;
    }
    for (int i = 0; i < 256; i++)
      for (int k = 1; k < kSlices; k++) v[k][i] = (v[k - 1][i] >> 8) ^ v[0][v[k - 1][i] & 0xFF];
  }
};
constexpr Tables kTables;
constexpr const uint32_t (&gTable)[kSlices][256] = kTables.v;

inline uint32_t Load32LE(const unsigned char* p) {
  // Byte assembly keeps the result independent of host order; compilers turn
  // it into one load on little-endian machines.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

// The tables are constants of the library; nothing is left to build.
void __Create_CRC32_Table() {}

uint32_t CRC32Sum(const void* data, size_t n, uint32_t crc) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  crc = ~crc;
  while (n > 0 && (reinterpret_cast<uintptr_t>(p) & (kSlices - 1)) != 0) {
    crc = gTable[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    n--;
  }
  while (n >= kSlices) {
    const uint32_t lo = Load32LE(p) ^ crc;
    const uint32_t hi = Load32LE(p + 4);
    crc = gTable[7][lo & 0xFF] ^ gTable[6][(lo >> 8) & 0xFF] ^ gTable[5][(lo >> 16) & 0xFF] ^
          gTable[4][lo >> 24] ^ gTable[3][hi & 0xFF] ^ gTable[2][(hi >> 8) & 0xFF] ^
          gTable[1][(hi >> 16) & 0xFF] ^ gTable[0][hi >> 24];
    p += kSlices;
    n -= kSlices;
  }
  while (n > 0) {
    crc = gTable[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    n--;
  }
  return ~crc;
}
