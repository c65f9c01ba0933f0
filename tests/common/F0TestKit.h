#pragma once
// Helpers for the STFT and F0 tests: waves with a Hanning window held by the
// scoped holder, and the expected "RAssert failed" line as a death-test pattern.

#include <string>
#include <vector>

#include "kesh/Scoped.h"
#include "kesh/Window.h"
#include "sorv/Container/Wave.h"

namespace f0_test {

// POSIX extended regular expression that matches the text literally.
inline std::string Literal(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string(".^$|()[]{}*+?\\").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

// Pattern of the assertion line of a mivo check (any line number).
inline std::string AssertLine(const std::string& unit, const std::string& function, const std::string& condition,
                              const std::string& reason) {
  return Literal("RAssert failed: " + unit + ":") + "[0-9]+" +
         Literal(", " + function + "(), at '" + condition + "' " + reason);
}

inline std::vector<float> Hanning(int n) {
  std::vector<float> w(n);
  Kesh_GenHanning_Gnrc_Float(w.data(), n);
  return w;
}

// A Sorv_Wave_Float that owns its window and is destroyed with the owner.
struct OwnedWave : kesh::Scoped<Sorv_Wave_Float, Sorv_Wave_Float_Ctor, Sorv_Wave_Float_Dtor> {
  std::vector<float> window;

  explicit OwnedWave(const std::vector<float>& samples, int winSize = 0, int rate = 44100)
      : Scoped(Sorv_Wave_Float_CtorSize, static_cast<int>(samples.size())) {
    for (size_t i = 0; i < samples.size(); i++) get()->Data[i] = samples[i];
    get()->SampleRate = rate;
    if (winSize > 0) {
      window = Hanning(winSize);
      Sorv_Wave_Float_SetWindow(get(), window.data(), winSize);
    }
  }
};

}  // namespace f0_test
