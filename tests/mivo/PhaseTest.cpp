// Phase-vector utilities, over both twins.

#include "mivo/Phase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kesh/Scoped.h"

namespace {

// Checks the phase-vector routines on small hand-worked vectors, in float and in double. Twin maps
// an element type to its frame struct and C functions, Vec fills such a frame and frees it at
// scope end, and the typed tests reach the routines through both. Phases are in radians; the
// expected results of Wrap and Contract lie within one turn from 0, those of Shift and Unwrap may
// lie outside it.
template <class T>
struct Twin;
template <>
struct Twin<float> {
  using Frame = Sorv_DataFrame_Float;
  static void Ctor(Frame* f, int n) { Sorv_DataFrame_Float_CtorSize(f, n); }
  static void CtorEmpty(Frame* f) { Sorv_DataFrame_Float_Ctor(f); }
  static void Dtor(Frame* f) { Sorv_DataFrame_Float_Dtor(f); }
  static constexpr auto Interp = Mivo_PhaseInterp_Float;
  static constexpr auto Sync = Mivo_PhaseSync_Float;
  static constexpr auto SyncH = Mivo_PhaseSyncH_Float;
  static constexpr auto Contract = Mivo_PhaseContract_Float;
  static constexpr auto Shift = Mivo_PhaseShift_Float;
  static constexpr auto Unwrap = Mivo_PhaseUnwrap_Float;
  static constexpr auto Wrap = Mivo_PhaseWrap_Float;
};
template <>
struct Twin<double> {
  using Frame = Sorv_DataFrame_Double;
  static void Ctor(Frame* f, int n) { Sorv_DataFrame_Double_CtorSize(f, n); }
  static void CtorEmpty(Frame* f) { Sorv_DataFrame_Double_Ctor(f); }
  static void Dtor(Frame* f) { Sorv_DataFrame_Double_Dtor(f); }
  static constexpr auto Interp = Mivo_PhaseInterp_Double;
  static constexpr auto Sync = Mivo_PhaseSync_Double;
  static constexpr auto SyncH = Mivo_PhaseSyncH_Double;
  static constexpr auto Contract = Mivo_PhaseContract_Double;
  static constexpr auto Shift = Mivo_PhaseShift_Double;
  static constexpr auto Unwrap = Mivo_PhaseUnwrap_Double;
  static constexpr auto Wrap = Mivo_PhaseWrap_Double;
};

// A phase vector that frees itself.
template <class T>
struct Vec : kesh::Scoped<typename Twin<T>::Frame, Twin<T>::CtorEmpty, Twin<T>::Dtor> {
  // An empty list gives a frame of size 0, used below as a destination that Interp has to size
  // itself.
  explicit Vec(std::vector<T> v) : Vec::Scoped(Twin<T>::Ctor, static_cast<int>(v.size())) {
    for (size_t i = 0; i < v.size(); i++) (*this)->Data[i] = v[i];
  }
  T operator[](int i) const { return (*this)->Data[i]; }
};

template <class T>
class PhaseTest : public testing::Test {};
using Twins = testing::Types<float, double>;
TYPED_TEST_SUITE(PhaseTest, Twins);

TYPED_TEST(PhaseTest, InterpTakesTheShortArc) {
  using T = TypeParam;
  // 6.2 is 0.0832 short of a full turn, so halfway from 0.1 lies (0.1 - 0.0832) / 2 = 0.0084.
  Vec<T> a({0.1, 1.0, 2.0}), b({6.2, 2.0}), dst({});
  Twin<T>::Interp(dst.get(), a.get(), b.get(), 0.5);
  ASSERT_EQ(dst->Size, 3);
  EXPECT_NEAR(dst[0], 0.0084, 1e-3);  // through 0, not 3.15
  EXPECT_NEAR(dst[1], 1.5, 1e-6);
  EXPECT_NEAR(dst[2], 2.0, 1e-6);     // beyond the shorter vector: the longer one's value
  // In place, into the first source.
  Twin<T>::Interp(a.get(), a.get(), b.get(), 1.0);
  EXPECT_NEAR(a[1], 2.0, 1e-6);
}

TYPED_TEST(PhaseTest, SyncContractShiftWrapUnwrap) {
  using T = TypeParam;
  Vec<T> h({1.0, 2.0, 3.0});
  // The first phase moves by 0.5 to reach 1.5, and element i moves by (i + 1) times that: 2.0 +
  // 1.0, 3.0 + 1.5.
  Twin<T>::SyncH(h.get(), 1.5);
  EXPECT_NEAR(h[0], 1.5, 1e-5);
  EXPECT_NEAR(h[1], 3.0, 1e-5);
  EXPECT_NEAR(h[2], 4.5, 1e-5);

  Vec<T> s({1.0, 2.0});
  const T freq[] = {100, 300};
  Twin<T>::Sync(s.get(), freq, 1.5);  // the fundamental moves 0.5, the third harmonic 1.5
  EXPECT_NEAR(s[0], 1.5, 1e-5);
  EXPECT_NEAR(s[1], 3.5, 1e-5);

  Vec<T> c({1.0, 6.0});
  // The distance to the nearest whole turn is scaled: 6.0 counts as -0.2832, half is -0.1416,
  // which wraps to 6.1416 and not 3.0.
  Twin<T>::Contract(c.get(), 0.5);
  EXPECT_NEAR(c[0], 0.5, 1e-6);
  EXPECT_NEAR(c[1], 6.1416, 1e-4);

  Vec<T> src({0.0, 1.0}), dst({9, 9, 9});
  const T f2[] = {100, 200};
  // In that time 100 Hz advances one turn and 200 Hz two; the expected values hold one further
  // turn and stay unwrapped.
  Twin<T>::Shift(dst.get(), src.get(), f2, 441, 44100);  // 10 ms
  EXPECT_NEAR(dst[0], 2 * M_PI + 2 * M_PI * 1.0, 1e-4);
  EXPECT_NEAR(dst[1], 1.0 + 2 * M_PI + 2 * M_PI * 2.0, 1e-4);
  EXPECT_EQ(dst[2], 9);  // beyond the source: left alone

  Vec<T> w({-1.0, 7.0});
  Twin<T>::Wrap(w.get());
  EXPECT_NEAR(w[0], 2 * M_PI - 1.0, 1e-5);
  EXPECT_NEAR(w[1], 7.0 - 2 * M_PI, 1e-5);

  Vec<T> u({6.0}), ref({0.0});
  const T zero[] = {0};
  // Zero frequencies expect no advance, so 6.0 goes to the turn nearest 0.0: 6.0 - 2 pi = -0.2832.
  Twin<T>::Unwrap(u.get(), ref.get(), zero, zero, 100, 44100, 1);
  EXPECT_NEAR(u[0], -0.2832, 1e-4);
}

TYPED_TEST(PhaseTest, UnwrapFollowsTheExpectedAdvance) {
  using T = TypeParam;
  // A 100 Hz partial advances 2.5 turns over 25 ms; the measured (wrapped)
  // phase is pulled to the turn nearest that advance, in either direction.
  const T f[] = {100};
  for (T direction : {T(1), T(-1)}) {
    // The 8 pi keeps fmod's argument positive, as fmod keeps its dividend's sign. Both rounds
    // start from about 3.6416, so the direction alone decides between 16.208 and -15.208.
    Vec<T> ref({0.5}), d({static_cast<T>(std::fmod(0.5 + direction * 2.5 * 2 * M_PI + 8 * M_PI, 2 * M_PI))});
    Twin<T>::Unwrap(d.get(), ref.get(), f, f, 1102.5, 44100, direction);
    EXPECT_NEAR(d[0], 0.5 + direction * 2.5 * 2 * M_PI, 1e-3) << direction;
  }
}

}  // namespace
