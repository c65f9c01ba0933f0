#pragma once
// Library objects held for a test's scope (kesh/Scoped.h), made from the
// values a test writes down.
//
//   Text           a String holding a copy of its text
//   Curve          a PMatch_Float_Float through (x, y) pairs
//   OwnedWave<T>   a sorv::Wave<T> of Size{n} samples, or of a copy of samples
//   OwnedSpectrum<T> a sorv::Spectrum<T> of n points

#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

#include "kesh/Interp.h"
#include "kesh/Scoped.h"
#include "sorv/Container/Spectrum.h"
#include "sorv/Container/Wave.h"

namespace zepa_test {

using Text = kesh::ScopedString;

struct Curve : kesh::Scoped<PMatch_Float_Float, PMatch_Float_Float_Ctor, PMatch_Float_Float_Dtor> {
  Curve() = default;
  Curve(std::initializer_list<std::pair<float, float>> pairs) {
    for (auto [x, y] : pairs) Add(x, y);
  }
  Curve(const std::vector<float>& x, const std::vector<float>& y) {
    for (size_t i = 0; i < x.size() && i < y.size(); i++) Add(x[i], y[i]);
  }
  void Add(double x, double y) { PMatch_Float_Float_AddPair(get(), static_cast<float>(x), static_cast<float>(y)); }
  std::vector<float> X() const { return std::vector<float>(get()->X, get()->X + get()->X_Index + 1); }
  std::vector<float> Y() const { return std::vector<float>(get()->Y, get()->Y + get()->Y_Index + 1); }
};

// A size, kept apart from a list of one sample.
struct Size {
  int n;
};

template <class T>
struct OwnedWave : kesh::Scoped<sorv::Wave<T>, sorv::Wave_Ctor<T>, sorv::Wave_Dtor<T>> {
  OwnedWave() = default;
  explicit OwnedWave(Size size) : OwnedWave::Scoped(sorv::Wave_CtorSize<T>, size.n) {}
  explicit OwnedWave(const std::vector<T>& x) : OwnedWave(Size{static_cast<int>(x.size())}) {
    for (size_t i = 0; i < x.size(); i++) (*this)->Data[i] = x[i];
  }
  // Samples of another type, converted.
  template <class U, std::enable_if_t<!std::is_same_v<U, T>, int> = 0>
  explicit OwnedWave(const std::vector<U>& x) : OwnedWave(Size{static_cast<int>(x.size())}) {
    for (size_t i = 0; i < x.size(); i++) (*this)->Data[i] = static_cast<T>(x[i]);
  }
  std::vector<T> Samples() const { return std::vector<T>((*this)->Data, (*this)->Data + (*this)->Size); }
};

template <class T>
struct OwnedSpectrum : kesh::Scoped<sorv::Spectrum<T>, sorv::Spectrum_Ctor<T>, sorv::Spectrum_Dtor<T>> {
  OwnedSpectrum() = default;
  explicit OwnedSpectrum(int n) : OwnedSpectrum::Scoped(sorv::Spectrum_CtorSize<T>, n) {}
};

}  // namespace zepa_test
