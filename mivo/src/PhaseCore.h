#pragma once
// The phase-vector formulas on plain arrays of `n` phases, shared by the
// public phase utilities and the sinusoidal synthesiser (which works on the
// leading partials of longer vectors).

#include <cmath>

namespace mivo::phase {

constexpr double kPi = 3.141592653589793;
constexpr double k2Pi = 6.283185307179586;

// The rotation from phase a to b the short way: one of them raised by a turn.
inline void ShortArc(double& a, double& b) {
  if (std::fabs(a - b) > kPi) {
    if (b > a)
      a += k2Pi;
    else
      b += k2Pi;
  }
}

// ph[i] advanced so that ph[0] becomes x, each harmonic i moving i + 1 times as far.
template <class T>
void SyncH(T* ph, int n, T x) {
  if (n < 1) return;
  double a = ph[0], b = x;
  ShortArc(a, b);
  for (int i = 0; i < n; i++) ph[i] = static_cast<T>(std::fmod(ph[i] + (b - a) * (i + 1) + k2Pi, k2Pi));
}

// dst[i] := src[i] + 2 pi + 2 pi freq[i] seconds.
template <class T>
void Shift(T* dst, const T* src, const T* freq, int n, double seconds) {
  for (int i = 0; i < n; i++) dst[i] = static_cast<T>(src[i] + k2Pi + seconds * k2Pi * freq[i]);
}

// dst[i] moved by whole turns to lie closest to ref[i] plus the expected
// advance over `seconds` of a frequency gliding from f0[i] to f1[i].
template <class T>
void Unwrap(T* dst, const T* ref, const T* f0, const T* f1, int n, double seconds, double direction) {
  for (int i = 0; i < n; i++) {
    const double h = ref[i] / k2Pi - dst[i] / k2Pi +
                     direction * (seconds * f0[i] + (seconds * seconds / 2) * (f1[i] - f0[i]));
    const double turns = std::copysign(std::floor(std::fabs(h) + 0.5), h);
    dst[i] = static_cast<T>(dst[i] + k2Pi * turns);
  }
}

template <class T>
void Wrap(T* ph, int n) {
  for (int i = 0; i < n; i++) ph[i] = static_cast<T>(std::fmod(ph[i] + k2Pi, k2Pi));
}

}  // namespace mivo::phase
