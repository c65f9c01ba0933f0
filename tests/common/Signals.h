#pragma once
// Test signals with a known answer, and a WAVE writer that does not share
// code with the library under test.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zepa_test {

constexpr double kPi = 3.14159265358979323846;

// Deterministic uniform noise in [-1, 1) (a 64-bit LCG), the same on every run.
class Noise {
 public:
  explicit Noise(uint64_t seed = 12345) : state_(seed) {}
  double Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state_ >> 11) / static_cast<double>(1ULL << 52) - 1.0;
  }

 private:
  uint64_t state_;
};

inline std::vector<float> Sine(double freq, double amp, int n, int sr = 44100, double phase = 0) {
  std::vector<float> x(n);
  for (int i = 0; i < n; i++) x[i] = static_cast<float>(amp * std::sin(2 * kPi * freq * i / sr + phase));
  return x;
}

// Sum of harmonics k = 1..amps.size() of f0 with amplitudes amps[k-1] (cosine
// phase), harmonics at or above the Nyquist frequency left out.
inline std::vector<float> Harmonic(double f0, const std::vector<double>& amps, int n, int sr = 44100) {
  std::vector<float> x(n, 0.0f);
  for (size_t k = 1; k <= amps.size(); k++) {
    if (k * f0 >= sr / 2.0) break;
    for (int i = 0; i < n; i++) x[i] += static_cast<float>(amps[k - 1] * std::cos(2 * kPi * f0 * k * i / sr));
  }
  return x;
}

// Band-limited sawtooth of peak amplitude about `amp` at f0 (harmonic k has amplitude 1/k),
// with an F0 that may vary: f0_at(i) gives the instantaneous F0 at sample i.
template <class F0At>
std::vector<float> Sawtooth(F0At f0_at, double amp, int n, int sr = 44100) {
  std::vector<float> x(n, 0.0f);
  double phase = 0;
  for (int i = 0; i < n; i++) {
    double f0 = f0_at(i);
    double s = 0;
    for (int k = 1; k * f0 < sr / 2.0; k++) s += std::sin(k * phase) / k;
    x[i] = static_cast<float>(amp * 0.55 * s);
    phase += 2 * kPi * f0 / sr;
    if (phase > 2 * kPi) phase -= 2 * kPi;
  }
  return x;
}

inline std::vector<float> Sawtooth(double f0, double amp, int n, int sr = 44100) {
  return Sawtooth([f0](int) { return f0; }, amp, n, sr);
}

inline void AddNoise(std::vector<float>& x, double amp, uint64_t seed = 7) {
  Noise noise(seed);
  for (auto& v : x) v += static_cast<float>(amp * noise.Next());
}

// Writes 16-bit PCM samples (interleaved when channels > 1) as a canonical WAVE file.
inline bool WriteWav16(const std::string& path, const std::vector<float>& x, int sr = 44100,
                       int channels = 1) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  auto u32 = [f](uint32_t v) { unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; std::fwrite(b, 1, 4, f); };
  auto u16 = [f](uint16_t v) { unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)}; std::fwrite(b, 1, 2, f); };
  uint32_t data_bytes = static_cast<uint32_t>(x.size() * 2);
  std::fwrite("RIFF", 1, 4, f); u32(36 + data_bytes); std::fwrite("WAVE", 1, 4, f);
  std::fwrite("fmt ", 1, 4, f); u32(16); u16(1); u16(static_cast<uint16_t>(channels)); u32(sr);
  u32(static_cast<uint32_t>(sr) * 2u * static_cast<uint32_t>(channels)); u16(static_cast<uint16_t>(2 * channels)); u16(16);
  std::fwrite("data", 1, 4, f); u32(data_bytes);
  for (float v : x) {
    double s = std::round(v * 32767.0);
    s = s > 32767 ? 32767 : (s < -32768 ? -32768 : s);
    u16(static_cast<uint16_t>(static_cast<int16_t>(s)));
  }
  return std::fclose(f) == 0;
}

}  // namespace zepa_test
