#pragma once
// A small synthetic unit for the fuzz targets that render notes: a noise
// burst as its consonant, then a 150 Hz sawtooth vowel that fades out, at
// 44.1 kHz (half a second).

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline std::vector<float> FuzzUnitSamples() {
  const int rate = 44100, silence = 1000, burst = 2000, vowel = 19000;
  std::vector<float> x(silence + burst + vowel, 0.0f);
  uint32_t seed = 7;
  for (int i = 0; i < burst; i++) {
    seed = seed * 1664525u + 1013904223u;
    x[silence + i] = 0.05f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
  }
  for (int i = 0; i < vowel; i++) {
    const double phase = std::fmod(150.0 * i / rate, 1.0);
    const double fade = std::pow(10.0, -2.5 * static_cast<double>(i) / vowel);
    x[silence + burst + i] = static_cast<float>(0.3 * (2 * phase - 1) * fade * (i < 400 ? i / 400.0 : 1.0));
  }
  return x;
}

// Writes the samples as a mono 16-bit WAVE file; true when written.
inline bool FuzzWriteUnitWave(const std::string& path) {
  const std::vector<float> x = FuzzUnitSamples();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  auto u32 = [f](uint32_t v) {
    const unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
  };
  auto u16 = [f](uint16_t v) {
    const unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
  };
  const uint32_t bytes = static_cast<uint32_t>(x.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(1);
  u32(44100);
  u32(88200);
  u16(2);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(bytes);
  for (float v : x) u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767.0f))));
  return std::fclose(f) == 0;
}
