/*
 * Checks CRC32Sum against known checksums and against BitwiseCRC, a slow reference that handles
 * one bit at a time. The last argument of CRC32Sum is the checksum so far: 0 starts a new one, and
 * passing a result back in continues it, so data cut into pieces must give the same value as one
 * call.
 */
#include "kesh/CRC32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Signals.h"

namespace {

// Bit-at-a-time CRC-32, the definition itself.
uint32_t BitwiseCRC(const unsigned char* p, size_t n, uint32_t crc = 0) {
  // This undoes the complement applied on return, so a finished checksum can be continued; a start
  // of 0 becomes all ones.
  crc = ~crc;
  for (size_t i = 0; i < n; i++) {
    crc ^= p[i];
    // The mask 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, which
    // applies the polynomial without a branch.
    for (int b = 0; b < 8; b++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

TEST(CRC32Test, CheckValueInOneAndTwoPieces) {
  const char* text = "123456789";
  EXPECT_EQ(CRC32Sum(text, 9, 0), 0xCBF43926u);
  EXPECT_EQ(CRC32Sum(text + 4, 5, CRC32Sum(text, 4, 0)), 0xCBF43926u);
}

TEST(CRC32Test, KnownStrings) {
  struct Case {
    const char* text;
    uint32_t crc;
  };
  const Case cases[] = {{"", 0}, {"a", 0xE8B7BE43u}, {"abc", 0x352441C2u},
                        {"The quick brown fox jumps over the lazy dog", 0x414FA339u}};
  for (const Case& c : cases) EXPECT_EQ(CRC32Sum(c.text, std::strlen(c.text), 0), c.crc) << c.text;
  EXPECT_EQ(CRC32Sum("x", 0, 0x12345678u), 0x12345678u);  // nothing to add
}

// Every length, alignment and split point agrees with the bitwise definition,
// so the eight-byte steps, the aligning head and the tail all line up.
TEST(CRC32Test, SlicedStepsMatchTheDefinition) {
  zepa_test::Noise noise(3);
  std::vector<unsigned char> buf(200);
  for (unsigned char& b : buf) b = static_cast<unsigned char>(static_cast<int>((noise.Next() + 1) * 128) & 0xFF);
  for (size_t offset = 0; offset < 8; offset++) {
    for (size_t n = 0; n <= 80; n++) {
      const unsigned char* p = buf.data() + offset;
      const uint32_t expect = BitwiseCRC(p, n);
      ASSERT_EQ(CRC32Sum(p, n, 0), expect) << "offset " << offset << " n " << n;
      // Split 0 passes an empty first piece, which must leave the checksum at 0.
      for (size_t split = 0; split <= n; split += 3)
        ASSERT_EQ(CRC32Sum(p + split, n - split, CRC32Sum(p, split, 0)), expect) << "split " << split;
    }
  }
}

TEST(CRC32Test, OneMebibyte) {
  std::vector<unsigned char> buf(1 << 20);
  uint32_t x = 1;
  for (unsigned char& b : buf) b = static_cast<unsigned char>((x = x * 1103515245u + 12345u) >> 24);
  EXPECT_EQ(CRC32Sum(buf.data(), buf.size(), 0), BitwiseCRC(buf.data(), buf.size()));
}

}  // namespace
