/*
 * Converts bytes to Base64 text with '=' padding and back. Encoding fills a temporary heap buffer
 * and hands it to the String, while decoding makes two passes: one counts characters and notes the
 * last two, the next unpacks each group of four into three bytes. Both directions rest on one
 * alphabet, inverted into a lookup table at compile time.
 */
#include "kesh/Base64.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned char kInvalid = 255;

struct DecodeTable {
  unsigned char Value[256];
  constexpr DecodeTable() : Value() {
    for (int i = 0; i < 256; i++) Value[i] = kInvalid;
    for (int i = 0; i < 64; i++) Value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
  }
};
constexpr DecodeTable kDecode;

inline unsigned char D(char c) { return kDecode.Value[static_cast<unsigned char>(c)]; }

// Only spaces and line feeds are skipped; anything else is decoded.
inline bool Skipped(char c) { return c == ' ' || c == '\n'; }

}  // namespace

int Base64_EncodeSize(int n) { return n <= 0 ? 0 : 4 * ((n + 2) / 3); }

// An upper bound, since spaces, line feeds and padding count as data: 5 characters give 3 * (8 /
// 4) = 6. Base64_Decode stores whole three-byte groups, so its buffer needs that room even when
// padding shortens the result.
int Base64_DecodeSize(int n) { return n <= 0 ? 0 : 3 * ((n + 3) / 4); }

int Base64_Encode(String* s, const void* data, int n) {
  if (data == nullptr || n <= 0) return 0;
  const unsigned char* b = static_cast<const unsigned char*>(data);
  const int len = Base64_EncodeSize(n);
  char* text = static_cast<char*>(std::malloc(static_cast<size_t>(len) + 1));
  if (text == nullptr) return 0;
  char* t = text;
  int i = 0;
  for (; i + 3 <= n; i += 3) {
    t[0] = kAlphabet[b[i] >> 2];
    t[1] = kAlphabet[(b[i] & 3) << 4 | b[i + 1] >> 4];
    t[2] = kAlphabet[(b[i + 1] & 15) << 2 | b[i + 2] >> 6];
    t[3] = kAlphabet[b[i + 2] & 63];
    t += 4;
  }
  // The final partial group reads only the bytes that exist.
  if (n - i == 1) {
    t[0] = kAlphabet[b[i] >> 2];
    t[1] = kAlphabet[(b[i] & 3) << 4];
    t[2] = '=';
    t[3] = '=';
    t += 4;
  } else if (n - i == 2) {
    t[0] = kAlphabet[b[i] >> 2];
    t[1] = kAlphabet[(b[i] & 3) << 4 | b[i + 1] >> 4];
    t[2] = kAlphabet[(b[i + 1] & 15) << 2];
    t[3] = '=';
    t += 4;
  }
  *t = '\0';
  String_SetChars(s, text);
  std::free(text);
  return len;
}

int Base64_Decode(void* out, const String* s) {
  const char* text = s->Data;
  const int length = String_GetLength(s);
  int count = 0;
  char last = 0, beforeLast = 0;
  for (int i = 0; i < length; i++) {
    if (Skipped(text[i])) continue;
    // Skipped characters never get here, so padding is still recognised when a line feed splits or
    // follows it.
    beforeLast = last;
    last = text[i];
    count++;
  }
  // Only empty text decodes to 0 bytes; text of nothing but spaces falls through to -1.
  if (count == 0 && length == 0) return 0;
  if (count < 4 || count % 4 != 0) return -1;

  unsigned char* o = static_cast<unsigned char*>(out);
  unsigned char group[4];
  int filled = 0;
  for (int i = 0; i < length; i++) {
    if (Skipped(text[i])) continue;
    group[filled++] = D(text[i]);
    if (filled < 4) continue;
    filled = 0;
    o[0] = static_cast<unsigned char>(group[0] << 2 | group[1] >> 4);
    o[1] = static_cast<unsigned char>(group[1] << 4 | group[2] >> 2);
    o[2] = static_cast<unsigned char>(group[2] << 6 | group[3]);
    o += 3;
  }
  int bytes = count / 4 * 3;
  // "QQ==" fills three bytes, of which 3 - 2 = 1 is data.
  if (beforeLast == '=' || last == '=') {
    bytes -= beforeLast == '=' ? 2 : 1;
    // Padded text ends up NUL-terminated; the terminator lies inside the last group.
    static_cast<unsigned char*>(out)[bytes] = 0;
  }
  return bytes;
}

// First character is the high six bits: "BA" gives 64 * 1 + 0 = 64, and "//" the largest value,
// 4095.
int Base64_Decode_Int12(const char* p) { return 64 * D(p[0]) + D(p[1]); }
