#pragma once
// Helpers for the tests of the voicebank programs (tracksplit, levelset,
// lumo2oto): an independent WAVE reader, sox-made files, and small folders.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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

// The format chunk's fields and the data chunk's bytes of a RIFF WAVE file,
// in any coding (for comparing files byte for byte).
struct WaveBytes {
  bool ok = false;
  int tag = 0, channels = 0, sampleRate = 0, bits = 0;
  std::string data;
};
inline WaveBytes ReadWaveBytes(const std::string& path) {
  WaveBytes w;
  const std::string b = ReadFileBytes(path);
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int k = 0; k < 4; k++) v |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + k])) << (8 * k);
    return v;
  };
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return w;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id = b.substr(at, 4);
    const size_t size = u32(at + 4), body = at + 8;
    if (id == "fmt " && body + 16 <= b.size()) {
      w.tag = static_cast<int>(u32(body) & 0xFFFF);
      w.channels = static_cast<int>(u32(body + 2) & 0xFFFF);
      w.sampleRate = static_cast<int>(u32(body + 4));
      w.bits = static_cast<int>(u32(body + 14) & 0xFFFF);
      if (w.tag == 0xFFFE && body + 26 <= b.size()) w.tag = static_cast<int>(u32(body + 24) & 0xFFFF);
    } else if (id == "data") {
      w.data = b.substr(body, std::min(size, b.size() - body));
      w.ok = true;
      return w;
    }
    at = body + size + (size & 1);
  }
  return w;
}

// The 8- or 16-bit samples of a RIFF WAVE file (independent of the library's reader).
inline PcmWave ReadPcm(const std::string& path) {
  PcmWave w;
  const WaveBytes b = ReadWaveBytes(path);
  w.ok = b.ok;
  w.sampleRate = b.sampleRate;
  w.channels = b.channels;
  w.bits = b.bits;
  const auto* d = reinterpret_cast<const unsigned char*>(b.data.data());
  if (b.bits == 16) {
    for (size_t i = 0; i + 2 <= b.data.size(); i += 2) w.samples.push_back(static_cast<int16_t>(d[i] | d[i + 1] << 8));
  } else if (b.bits == 8) {
    for (size_t i = 0; i < b.data.size(); i++) w.samples.push_back(d[i] - 128);
  }
  return w;
}

// The samples of a WaveBytes (interleaved), at full scale 2^(bits-1) - 1
// (8-bit: unsigned around 128); 32-bit float as stored.
inline std::vector<float> DecodeWaveBytes(const WaveBytes& w) {
  std::vector<float> x;
  const size_t bytes = static_cast<size_t>(w.bits / 8);
  if (bytes == 0) return x;
  for (size_t at = 0; at + bytes <= w.data.size(); at += bytes) {
    uint32_t u = 0;
    for (size_t k = 0; k < bytes; k++) u |= static_cast<uint32_t>(static_cast<unsigned char>(w.data[at + k])) << (8 * k);
    if (w.tag == 3) {
      float f;
      std::memcpy(&f, &u, 4);
      x.push_back(f);
    } else if (bytes == 1) {
      x.push_back((static_cast<int>(u) - 128) / 127.0f);
    } else {
      const int shift = 32 - w.bits;
      const double s = static_cast<int32_t>(u << shift) >> shift;
      x.push_back(static_cast<float>(s / (std::ldexp(1.0, w.bits - 1) - 1)));
    }
  }
  return x;
}

// Runs sox with the arguments; false when sox is missing or fails.
inline bool Sox(const std::vector<std::string>& args) {
  for (const char* sox : {"/usr/bin/sox", "/usr/local/bin/sox"}) {
    if (access(sox, X_OK) != 0) continue;
    return RunProgram(sox, args).status == 0;
  }
  return false;
}

// Writes a signal made by sox's `synth` effect (the arguments from "synth" on)
// to `path` at `rate` in the coding of the sox format options, undithered.
inline bool SoxSynth(const std::string& path, const std::string& rate, const std::vector<std::string>& format,
                     const std::vector<std::string>& synth) {
  std::vector<std::string> args = {"-n", "-D", "-r", rate};
  args.insert(args.end(), format.begin(), format.end());
  args.push_back(path);
  args.insert(args.end(), synth.begin(), synth.end());
  return Sox(args);
}

// The codings of unit waves besides mono 16-bit, as sox writes them.
struct SoxCoding {
  const char* name;
  std::vector<std::string> format;  // sox format options
  int tag, channels, bits;          // what the file's format chunk says (an extensible one's subformat)
};
inline const std::vector<SoxCoding>& SoxCodings() {
  static const std::vector<SoxCoding> codings = {
      {"m8", {"-b", "8", "-c", "1"}, 1, 1, 8},
      {"m24", {"-b", "24", "-c", "1"}, 1, 1, 24},
      {"m32", {"-b", "32", "-c", "1"}, 1, 1, 32},
      {"f32", {"-e", "floating-point", "-b", "32", "-c", "1"}, 3, 1, 32},
      {"s16", {"-b", "16", "-c", "2"}, 1, 2, 16},
      {"s24", {"-b", "24", "-c", "2"}, 1, 2, 24},  // written as WAVE_FORMAT_EXTENSIBLE
  };
  return codings;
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
