/*
 * Checks the Base64 routines for sizes, exact text, return values and writes beyond the promised
 * size. Decoding tests go through Decoded, which asks Base64_DecodeSize for the capacity, appends
 * guard bytes and runs Base64_Decode; encoding tests collect their output in a Text. The binary
 * round trip joins both directions, and the last test covers the two-character decoder alone.
 */
#include "kesh/Base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Held.h"
#include "Signals.h"

namespace {

using zepa_test::Text;
constexpr unsigned char kSentinel = 0xA5;
constexpr int kGuard = 8;

// Decodes into a buffer of exactly Base64_DecodeSize(length) bytes followed by
// sentinels, and checks that nothing beyond it was written.
struct Decoded {
  explicit Decoded(const std::string& text) {
    Text t(text);
    size = Base64_DecodeSize(static_cast<int>(text.size()));
    buf.assign(size + kGuard, kSentinel);
    result = Base64_Decode(buf.data(), t);
    for (int i = size; i < size + kGuard; i++) EXPECT_EQ(buf[i], kSentinel) << "written past the buffer: " << text;
  }
  // A failed decode (-1) becomes an empty string, so the range never gets a negative length.
  std::string bytes() const { return std::string(buf.begin(), buf.begin() + (result > 0 ? result : 0)); }
  // size is the capacity from Base64_DecodeSize; result is the byte count Base64_Decode returned,
  // or -1 for rejected text.
  int size, result;
  std::vector<unsigned char> buf;
};

TEST(Base64Test, Sizes) {
  const int enc[][2] = {{0, 0}, {1, 4}, {2, 4}, {3, 4}, {4, 8}, {6, 8}, {7, 12}};
  for (auto& c : enc) EXPECT_EQ(Base64_EncodeSize(c[0]), c[1]) << c[0];
  // The size depends on the length alone and rounds up to whole groups: 5 characters count as two
  // groups, so 6 bytes.
  const int dec[][2] = {{0, 0}, {3, 3}, {4, 3}, {5, 6}, {8, 6}, {9, 9}};
  for (auto& c : dec) EXPECT_EQ(Base64_DecodeSize(c[0]), c[1]) << c[0];
}

// The vectors of RFC 4648 and the padding cases, both ways.
TEST(Base64Test, EncodesAndDecodesKnownVectors) {
  struct Case {
    const char* bytes;
    const char* text;
  };
  const Case cases[] = {{"f", "Zg=="},       {"fo", "Zm8="},         {"foo", "Zm9v"},
                        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},   {"foobar", "Zm9vYmFy"},
                        {"M", "TQ=="},        {"Ma", "TWE="},           {"Man", "TWFu"},
                        {"Many hands make light work.", "TWFueSBoYW5kcyBtYWtlIGxpZ2h0IHdvcmsu"}};
  for (const Case& c : cases) {
    const std::string bytes = c.bytes;
    Text out;
    EXPECT_EQ(Base64_Encode(out, bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(std::strlen(c.text)));
    EXPECT_EQ(out.str(), c.text);

    Decoded d(c.text);
    EXPECT_EQ(d.result, static_cast<int>(bytes.size())) << c.text;
    EXPECT_EQ(d.bytes(), bytes) << c.text;
    // "TQ==" yields one byte in a capacity of three, so buf[1] is inside the buffer and must be 0.
    // "TWFu" fills all three, and buf[3] is already the first guard byte.
    if (bytes.size() % 3 != 0) {
      EXPECT_EQ(d.buf[bytes.size()], 0) << "padded text is NUL-terminated: " << c.text;
    } else {
      EXPECT_EQ(d.buf[bytes.size()], kSentinel) << "no terminator without padding: " << c.text;
    }
  }
}

// The missing bytes of a final group count as zero, whatever follows the data.
TEST(Base64Test, EncodingReadsOnlyTheGivenBytes) {
  const char one[] = {'M', '\xFF', '\xFF'};
  const char two[] = {'M', 'a', '\xFF'};
  Text a, b;
  // Reading the 0xFF after 'M' would turn the second character from 'Q' (010000) into 'f'
  // (011111).
  Base64_Encode(a, one, 1);
  Base64_Encode(b, two, 2);
  EXPECT_EQ(a.str(), "TQ==");
  EXPECT_EQ(b.str(), "TWE=");
}

TEST(Base64Test, EncodeOfNothingLeavesTheString) {
  Text s("keep");
  EXPECT_EQ(Base64_Encode(s, nullptr, 3), 0);
  EXPECT_EQ(Base64_Encode(s, "x", 0), 0);
  EXPECT_EQ(Base64_Encode(s, "x", -2), 0);
  EXPECT_EQ(s.str(), "keep");
}

TEST(Base64Test, DecodeLengthsAndSkippedCharacters) {
  struct Case {
    std::string text;
    int result;
    std::string bytes;
  };
  // Length is judged after skipping: "TW\nE=" leaves four characters and decodes, "TWE" leaves
  // three and fails. Spaces alone fail, but an empty text gives 0.
  const Case cases[] = {
      {"", 0, ""},
      {"TWE", -1, ""},
      {"TWE=T", -1, ""},
      {"Zm9vY", -1, ""},
      {"   ", -1, ""},
      {"TWE=\n", 2, "Ma"},
      {"TW\nE=", 2, "Ma"},
      {" T W E = ", 2, "Ma"},
      {"Zm9v\nYmFy\n", 6, "foobar"},
      {"TW\tE=", -1, ""},   // only spaces and line feeds are skipped
      {"TW\rE=", -1, ""},
  };
  for (const Case& c : cases) {
    Decoded d(c.text);
    EXPECT_EQ(d.result, c.result) << "'" << c.text << "'";
    EXPECT_EQ(d.bytes(), c.bytes) << "'" << c.text << "'";
  }
}

TEST(Base64Test, BinaryRoundTrip) {
  zepa_test::Noise noise(99);
  // Steps by one up to 20, covering each remainder modulo 3, then by 37 up to 279.
  for (int n = 1; n <= 300; n += (n < 20 ? 1 : 37)) {
    std::string bytes(n, '\0');
    for (char& b : bytes) b = static_cast<char>(static_cast<int>((noise.Next() + 1) * 128) & 0xFF);
    Text text;
    ASSERT_EQ(Base64_Encode(text, bytes.data(), n), Base64_EncodeSize(n));
    Decoded d(text.str());
    ASSERT_EQ(d.result, n);
    ASSERT_EQ(d.bytes(), bytes) << n;
  }
}

TEST(Base64Test, TwelveBitValues) {
  struct Case {
    const char* pair;
    int value;
  };
  // The first character supplies the high six bits, so "BA" is 1 * 64 + 0. A character outside the
  // alphabet counts as 255 instead of being rejected, so "_A" gives 16320, beyond twelve bits.
  const Case cases[] = {{"AA", 0}, {"//", 4095}, {"BA", 64}, {"AB", 1}, {"+/", 62 * 64 + 63},
                        {"zz", 51 * 64 + 51}, {"_A", 255 * 64}, {"A=", 255}};
  for (const Case& c : cases) EXPECT_EQ(Base64_Decode_Int12(c.pair), c.value) << c.pair;
}

}  // namespace
