#pragma once
// Shared pieces of the fuzz targets: inputs that become a file, or an
// argument vector.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline std::string FuzzWriteFile(const uint8_t* data, size_t size, const char* suffix) {
  static const std::string path = "/tmp/zepa-fuzz-" + std::to_string(getpid()) + suffix;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

// An argument vector: `program`, then the input split at NUL bytes (at most
// `max_args` arguments in all). argv() points into the strings and ends with null.
struct FuzzArgs {
  std::vector<std::string> args;
  std::vector<char*> pointers;

  FuzzArgs(const char* program, const uint8_t* data, size_t size, size_t max_args) : args{program} {
    std::string current;
    for (size_t i = 0; i < size && args.size() < max_args; i++) {
      if (data[i] == 0) {
        args.push_back(current);
        current.clear();
      } else {
        current.push_back(static_cast<char>(data[i]));
      }
    }
    args.push_back(current);
    for (auto& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(args.size()); }
  char** argv() { return pointers.data(); }
};
