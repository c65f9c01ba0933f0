#pragma once
// Library objects held for a test's scope (kesh/Scoped.h), made from the
// values a test writes down.
//
//   Text           a String holding a copy of its text
//   Curve          a PMatch_Float_Float through (x, y) pairs

#include <initializer_list>
#include <utility>
#include <vector>

#include "kesh/Interp.h"
#include "kesh/Scoped.h"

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

}  // namespace zepa_test
