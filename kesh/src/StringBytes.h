#pragma once
// Library-internal String setter for byte runs that may hold NUL bytes.

#include "kesh/String.h"

namespace kesh {
// s := the n bytes at p (p may point into s), character count taken from the bytes.
void SetStringBytes(String* s, const char* p, int n);
}  // namespace kesh
