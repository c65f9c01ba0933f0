/*
 * Runs the increasing and decreasing sorts, with and without an index output, over the element
 * types. A tag struct per type gathers its four C functions under common names, so that typed
 * tests can call them alike. Results are checked against small listed examples and std::sort,
 * including sorting in place, empty input and NaN.
 */
#include "kesh/Sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Signals.h"

namespace {

// The members are references to the functions themselves, so TypeParam::Inc(...) calls the C
// routine directly, with its own parameter types.
#define SORT_TAG(Name, CT)                                          \
  struct Tag##Name {                                                \
    using T = CT;                                                   \
    static constexpr const char* kName = #Name;                     \
    static constexpr auto& Inc = Sort_Inc_##Name;                   \
    static constexpr auto& Dec = Sort_Dec_##Name;                   \
    static constexpr auto& IncIndex = Sort_IncIndex_##Name;         \
    static constexpr auto& DecIndex = Sort_DecIndex_##Name;         \
  };
KESH_VECTOR_TYPES(SORT_TAG)
#undef SORT_TAG

struct TagNames {
  // GoogleTest calls this for the suite's type names, so failures show Float or UInt16 instead of
  // a number.
  template <class Tag> static std::string GetName(int) { return Tag::kName; }
};

template <class Tag> class SortTest : public ::testing::Test {};
using AllTypes = ::testing::Types<TagFloat, TagDouble, TagInt, TagUInt, TagShort, TagUShort, TagChar, TagUChar,
                                  TagInt16, TagUInt16, TagInt32, TagUInt32, TagInt64, TagUInt64>;
TYPED_TEST_SUITE(SortTest, AllTypes, TagNames);

// Converts element by element from int, so the listed values must fit the narrowest type tested.
template <class T> std::vector<T> As(const std::vector<int>& v) { return std::vector<T>(v.begin(), v.end()); }

TYPED_TEST(SortTest, ListedExample) {
  using T = typename TypeParam::T;
  const std::vector<T> a = As<T>({3, 1, 2});
  std::vector<T> d(3);
  std::vector<int32_t> idx(3);
  TypeParam::IncIndex(d.data(), idx.data(), a.data(), 3);
  EXPECT_EQ(d, As<T>({1, 2, 3}));
  // An index output gives, for each sorted slot, the position in the source: 1, 2 and 3 came from
  // positions 1, 2 and 0.
  EXPECT_EQ(idx, (std::vector<int32_t>{1, 2, 0}));
  TypeParam::Dec(d.data(), a.data(), 3);
  EXPECT_EQ(d, As<T>({3, 2, 1}));
  TypeParam::DecIndex(d.data(), idx.data(), a.data(), 3);
  EXPECT_EQ(d, As<T>({3, 2, 1}));
  EXPECT_EQ(idx, (std::vector<int32_t>{0, 2, 1}));
  EXPECT_EQ(a, As<T>({3, 1, 2}));  // the source is left alone
}

// Against std::sort on many values with repeats, out of place and in place;
// every index must point at its value and the indices must be a permutation.
TYPED_TEST(SortTest, MatchesReferenceWithRepeats) {
  using T = typename TypeParam::T;
  zepa_test::Noise noise(5);
  const int n = 1000;
  std::vector<T> a(n);
  // The upper limit of 100 also fits a signed 8-bit type.
  for (auto& v : a) v = static_cast<T>(std::floor((noise.Next() + 1) * 50));  // 0 .. 100, many repeats
  std::vector<T> asc = a, desc = a;
  std::sort(asc.begin(), asc.end());
  std::sort(desc.begin(), desc.end(), [](T x, T y) { return x > y; });

  for (bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "out of place");
    for (bool up : {true, false}) {
      // In place, d starts as a copy of the input and serves as both source and destination. The
      // original a stays untouched for the index check below.
      std::vector<T> d = inPlace ? a : std::vector<T>(n);
      // Starting at -1 makes an entry that was never written fail the range check.
      std::vector<int32_t> idx(n, -1);
      (up ? TypeParam::IncIndex : TypeParam::DecIndex)(d.data(), idx.data(), inPlace ? d.data() : a.data(), n);
      EXPECT_EQ(d, up ? asc : desc);
      std::vector<bool> seen(n, false);
      for (int k = 0; k < n; k++) {
        ASSERT_GE(idx[k], 0);
        ASSERT_LT(idx[k], n);
        // All n indices in range and none seen twice means that every source position occurs
        // exactly once.
        EXPECT_FALSE(seen[idx[k]]);
        seen[idx[k]] = true;
        // Equal values may come in any order, since just the value behind the index is compared.
        EXPECT_EQ(a[idx[k]], d[k]) << k;
      }
      std::vector<T> v = inPlace ? a : std::vector<T>(n);
      (up ? TypeParam::Inc : TypeParam::Dec)(v.data(), inPlace ? v.data() : a.data(), n);
      EXPECT_EQ(v, up ? asc : desc);
    }
  }
}

TYPED_TEST(SortTest, EmptyAndSingle) {
  using T = typename TypeParam::T;
  T one = 7, out = 0;
  int32_t idx = -1;
  // A count of 0 must leave the output alone, even though both pointers are valid.
  TypeParam::Inc(&out, &one, 0);
  EXPECT_EQ(out, T(0));
  TypeParam::IncIndex(&out, &idx, &one, 1);
  EXPECT_EQ(out, T(7));
  EXPECT_EQ(idx, 0);
}

TEST(SortFloat, NaNsGoLastInBothDirections) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> a = {2, nan, -1, 5, nan, 0};
  std::vector<float> d(6);
  std::vector<int32_t> idx(6);
  Sort_IncIndex_Float(d.data(), idx.data(), a.data(), 6);
  // NaN is unequal even to itself, so the numbers are compared as a vector and the last two slots
  // tested with isnan.
  EXPECT_EQ((std::vector<float>(d.begin(), d.begin() + 4)), (std::vector<float>{-1, 0, 2, 5}));
  EXPECT_TRUE(std::isnan(d[4]) && std::isnan(d[5]));
  // NaNs stay at the end here too, so the decreasing order is not simply the increasing one
  // reversed.
  Sort_Dec_Float(d.data(), a.data(), 6);
  EXPECT_EQ((std::vector<float>(d.begin(), d.begin() + 4)), (std::vector<float>{5, 2, 0, -1}));
  EXPECT_TRUE(std::isnan(d[4]) && std::isnan(d[5]));
}

}  // namespace
