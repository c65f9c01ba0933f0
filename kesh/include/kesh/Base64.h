#pragma once
// Base64 (standard alphabet A-Z a-z 0-9 + /, '=' padding) and the two-character
// 12-bit values of which pitch-bend strings are made.

#include "kesh/Compiler.h"
#include "kesh/String.h"

// Characters produced for n bytes: 4 * ceil(n / 3).
KESH_API int Base64_EncodeSize(int n);
// Bytes needed to decode n characters (an upper bound): 3 * ceil(n / 4).
KESH_API int Base64_DecodeSize(int n);

// s := the encoding of the n bytes at data; returns its length. Returns 0 and
// leaves s alone when data is null or n <= 0.
KESH_API int Base64_Encode(String* s, const void* data, int n);

// Decodes the text of s into out, which must hold Base64_DecodeSize(length of s)
// bytes. Spaces and line feeds are skipped. Returns the number of decoded bytes,
// 0 for an empty text, -1 when the remaining characters are not a positive
// multiple of 4. Padded text gets a 0 byte after the decoded bytes (inside the
// buffer). Characters outside the alphabet are not detected: they decode as 255.
KESH_API int Base64_Decode(void* out, const String* s);

// 64 * D(p[0]) + D(p[1]) for the two characters at p (0 .. 4095 when both are in
// the alphabet; D is 255 for any other character).
KESH_API int Base64_Decode_Int12(const char* p);
