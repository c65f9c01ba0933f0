#pragma once
// CRC-32 of IEEE 802.3 (reflected, polynomial 0xEDB88320, preset and final
// complement), computed by zlib.

#include <cstddef>
#include <cstdint>

#include "kesh/Compiler.h"

// The CRC-32 of n bytes continued from the running value crc: pass 0 to start,
// or a previous result to continue over concatenated data.
KESH_API uint32_t CRC32Sum(const void* data, size_t n, uint32_t crc);

// The lookup tables are constants; this does nothing and is kept for callers that ask for the tables explicitly.
KESH_API void __Create_CRC32_Table();
