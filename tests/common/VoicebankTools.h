#pragma once
// Helpers for the tests of the voicebank programs (tracksplit, levelset,
// lumo2oto): an independent WAVE reader, sox-made files, and small folders.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <cstdlib>
#include <string>
#include <vector>

#include "Process.h"
#include "TempDir.h"

namespace zepa_test {

struct PcmWave {
  bool ok = false;
  int sampleRate = 0;
  int channels = 0;
  int bits = 0;
  std::vector<int> samples;  // 16-bit values, or 8-bit values minus 128
  float At(size_t i) const { return bits == 8 ? samples[i] / 127.0f : samples[i] / 32767.0f; }
};

// Walks the chunk list of a RIFF WAVE file (independent of the library's reader).
inline PcmWave ReadPcm(const std::string& path) {
  PcmWave w;
  const std::string b = ReadFileBytes(path);
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int k = 0; k < 4; k++) v |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + k])) << (8 * k);
    return v;
  };
  auto u16 = [&](size_t at) { return u32(at) & 0xFFFF; };
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return w;
  size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::string id = b.substr(at, 4);
    const size_t size = u32(at + 4);
    const size_t body = at + 8;
    if (id == "fmt ") {
      w.channels = static_cast<int>(u16(body + 2));
      w.sampleRate = static_cast<int>(u32(body + 4));
      w.bits = static_cast<int>(u16(body + 14));
    } else if (id == "data") {
      const size_t end = std::min(b.size(), body + size);
      if (w.bits == 16) {
        for (size_t i = body; i + 2 <= end; i += 2) w.samples.push_back(static_cast<int16_t>(u16(i)));
      } else if (w.bits == 8) {
        for (size_t i = body; i < end; i++) w.samples.push_back(static_cast<unsigned char>(b[i]) - 128);
      }
      w.ok = true;
      return w;
    }
    at = body + size + (size & 1);
  }
  return w;
}

// Runs sox with the arguments; false when sox is missing or fails.
inline bool Sox(const std::vector<std::string>& args) {
  for (const char* sox : {"/usr/bin/sox", "/usr/local/bin/sox"}) {
    if (access(sox, X_OK) != 0) continue;
    return RunProgram(sox, args).status == 0;
  }
  return false;
}

#define ZEPA_REQUIRE_SOX(...)                                     \
  do {                                                            \
    if (!zepa_test::Sox({__VA_ARGS__})) GTEST_SKIP() << "sox not available"; \
  } while (0)

// A copy of a WAVE file with a LIST chunk (and a padded odd-sized one) put
// before "data", as recorders with metadata write them.
inline std::string WithListChunk(const std::string& wav) {
  const size_t data = wav.find("data", 12);
  if (data == std::string::npos) return wav;
  std::string list = "LIST";
  const std::string info("INFOISFT\x05\0\0\0zepa\0\0", 18);  // odd-sized item, padded
  uint32_t n = static_cast<uint32_t>(info.size());
  for (int k = 0; k < 4; k++) list.push_back(static_cast<char>(n >> (8 * k)));
  list += info;
  std::string out = wav.substr(0, data) + list + wav.substr(data);
  uint32_t riff = static_cast<uint32_t>(out.size() - 8);
  for (int k = 0; k < 4; k++) out[4 + k] = static_cast<char>(riff >> (8 * k));
  return out;
}

// Every regular file under a folder (relative path) with its bytes.
inline std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& f : std::filesystem::recursive_directory_iterator(dir))
    if (f.is_regular_file()) files[f.path().lexically_relative(dir).string()] = ReadFileBytes(f.path());
  return files;
}

inline int CountFiles(const std::string& dir) {
  int n = 0;
  for (const auto& f : std::filesystem::directory_iterator(dir)) n += f.is_regular_file() ? 1 : 0;
  return n;
}

}  // namespace zepa_test
