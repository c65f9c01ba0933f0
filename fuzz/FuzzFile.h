#pragma once
// Fuzz targets whose reader takes a path: the input goes to a per-process file.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

inline std::string FuzzWriteFile(const uint8_t* data, size_t size, const char* suffix) {
  static const std::string path = "/tmp/zepa-fuzz-" + std::to_string(getpid()) + suffix;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}
