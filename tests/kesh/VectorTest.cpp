/*
 * Checks the element-wise, reducing and complex array routines against results worked out one
 * element at a time or written down by hand. Each tag struct ties an element type to its routines,
 * so one typed test body runs for every listed type, and the FTag structs add the routines that
 * exist for float and double. Many inputs have a length that is not a multiple of four, to reach
 * both the blocks and the remainder, and several routines run again with the destination as a
 * source. The VectorEdges tests pin down wrap-around, empty ranges and the accuracy of float
 * arguments.
 */
#include "kesh/Vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

// One tag per element type name, holding that type's routines (Short and
// Int16 share a C++ type but are separate routines).
#define VECTOR_TAG(Name, CT)                                       \
  struct Tag##Name {                                               \
    using T = CT;                                                  \
    static constexpr const char* kName = #Name;                    \
    static constexpr auto& VAdd = Kesh_VAdd_Gnrc_##Name;           \
    static constexpr auto& VSub = Kesh_VSub_Gnrc_##Name;           \
    static constexpr auto& VSubBy = Kesh_VSubBy_Gnrc_##Name;       \
    static constexpr auto& VMul = Kesh_VMul_Gnrc_##Name;           \
    static constexpr auto& VDiv = Kesh_VDiv_Gnrc_##Name;           \
    static constexpr auto& VDivBy = Kesh_VDivBy_Gnrc_##Name;       \
    static constexpr auto& VMax = Kesh_VMax_Gnrc_##Name;           \
    static constexpr auto& VMin = Kesh_VMin_Gnrc_##Name;           \
    static constexpr auto& VCAdd = Kesh_VCAdd_Gnrc_##Name;         \
    static constexpr auto& VCSub = Kesh_VCSub_Gnrc_##Name;         \
    static constexpr auto& VCSubBy = Kesh_VCSubBy_Gnrc_##Name;     \
    static constexpr auto& VCMul = Kesh_VCMul_Gnrc_##Name;         \
    static constexpr auto& VCDiv = Kesh_VCDiv_Gnrc_##Name;         \
    static constexpr auto& VCDivBy = Kesh_VCDivBy_Gnrc_##Name;     \
    static constexpr auto& VCMax = Kesh_VCMax_Gnrc_##Name;         \
    static constexpr auto& VCMin = Kesh_VCMin_Gnrc_##Name;         \
    static constexpr auto& VSet = Kesh_VSet_Gnrc_##Name;           \
    static constexpr auto& VAbs = Kesh_VAbs_Gnrc_##Name;           \
    static constexpr auto& VCopy = Kesh_VCopy_Gnrc_##Name;         \
    static constexpr auto& VMaxElmt = Kesh_VMaxElmt_Gnrc_##Name;   \
    static constexpr auto& VMinElmt = Kesh_VMinElmt_Gnrc_##Name;   \
    static constexpr auto& VSum = Kesh_VSum_Gnrc_##Name;           \
    static constexpr auto& VAvg = Kesh_VAvg_Gnrc_##Name;           \
  };
// Makes one tag for each entry of the type list. AllTypes below is written by hand, so a type
// added to the list gets a tag but is tested only once it is named there too.
KESH_VECTOR_TYPES(VECTOR_TAG)
#undef VECTOR_TAG

#define FLOAT_TAG(Name, CT)                                        \
  struct FTag##Name : Tag##Name {                                  \
    static constexpr auto& VSqr = Kesh_VSqr_Gnrc_##Name;           \
    static constexpr auto& VRcp = Kesh_VRcp_Gnrc_##Name;           \
    static constexpr auto& VRcpSqr = Kesh_VRcpSqr_Gnrc_##Name;     \
    static constexpr auto& VFMA = Kesh_VFMA_Gnrc_##Name;           \
    static constexpr auto& VFCMA = Kesh_VFCMA_Gnrc_##Name;         \
    static constexpr auto& VCplxMul = Kesh_VCplxMul_Gnrc_##Name;   \
    static constexpr auto& VCplxAbs = Kesh_VCplxAbs_Gnrc_##Name;   \
    static constexpr auto& VCplxArg = Kesh_VCplxArg_Gnrc_##Name;   \
    static constexpr auto& VSin = Kesh_VSin_Gnrc_##Name;           \
    static constexpr auto& VCos = Kesh_VCos_Gnrc_##Name;           \
  };
KESH_VECTOR_FLOAT_TYPES(FLOAT_TAG)
#undef FLOAT_TAG

struct TagNames {
  // Gives the instances readable names, so a failure is reported under Float or UInt16 and not
  // under an index.
  template <class Tag> static std::string GetName(int) { return Tag::kName; }
};

// The fixture holds no state; it only carries the tag to the test bodies as TypeParam.
template <class Tag> class VectorTest : public ::testing::Test {};
using AllTypes = ::testing::Types<TagFloat, TagDouble, TagInt, TagUInt, TagShort, TagUShort, TagChar, TagUChar,
                                  TagInt16, TagUInt16, TagInt32, TagUInt32, TagInt64, TagUInt64>;
TYPED_TEST_SUITE(VectorTest, AllTypes, TagNames);

template <class Tag> class FloatVectorTest : public ::testing::Test {};
using FloatTypes = ::testing::Types<FTagFloat, FTagDouble>;
TYPED_TEST_SUITE(FloatVectorTest, FloatTypes, TagNames);

// Nine elements: two blocks of four and a remainder of one. Values fit every
// type, a >= b so differences stay in range, and b has no zeros.
const std::vector<int> kA = {12, 7, 3, 9, 20, 5, 6, 8, 1};
// The largest product with kA is 20 * 4 = 80, which fits a signed byte. Only 9 / 2 leaves a
// remainder, so it is the pair that tells truncation from an exact quotient.
const std::vector<int> kB = {3, 7, 1, 2, 4, 5, 2, 8, 1};

template <class T> std::vector<T> As(const std::vector<int>& v) { return std::vector<T>(v.begin(), v.end()); }

// The expected element from the one-by-one definition, computed in 64 bits and
// narrowed like the routine's wrap-around.
template <class T> T Narrow(int64_t v) { return static_cast<T>(v); }

TYPED_TEST(VectorTest, ElementWiseTwoArrays) {
  using T = typename TypeParam::T;
  using Fn = void (*)(T*, const T*, const T*, int);
  // `want` works in 64 bits whatever T is, so the expectation itself cannot overflow and is cut
  // down to T only afterwards.
  struct Case {
    const char* name;
    Fn fn;
    std::function<int64_t(int64_t, int64_t)> want;
  };
  const bool integer = std::is_integral_v<T>;
  const std::vector<Case> cases = {
      {"VAdd", TypeParam::VAdd, [](int64_t a, int64_t b) { return a + b; }},
      {"VSub", TypeParam::VSub, [](int64_t a, int64_t b) { return a - b; }},
      {"VSubBy", TypeParam::VSubBy, [](int64_t a, int64_t b) { return b - a; }},
      {"VMul", TypeParam::VMul, [](int64_t a, int64_t b) { return a * b; }},
      {"VMax", TypeParam::VMax, [](int64_t a, int64_t b) { return a >= b ? a : b; }},
      {"VMin", TypeParam::VMin, [](int64_t a, int64_t b) { return a >= b ? b : a; }},
  };
  const std::vector<T> a = As<T>(kA), b = As<T>(kB);
  const int n = static_cast<int>(a.size());
  for (const Case& c : cases) {
    std::vector<T> d(n);
    c.fn(d.data(), a.data(), b.data(), n);
    // The second run writes over its own first source, which works only if each block is read
    // before it is stored.
    std::vector<T> inPlace = a;
    c.fn(inPlace.data(), inPlace.data(), b.data(), n);
    for (int i = 0; i < n; i++) {
      // For unsigned types this matters in VSubBy: 3 - 12 = -9 becomes 247 in an unsigned byte.
      const T want = Narrow<T>(c.want(kA[i], kB[i]));
      EXPECT_EQ(d[i], want) << c.name << " " << i;
      EXPECT_EQ(inPlace[i], want) << c.name << " in place " << i;
    }
  }
  // Division: truncating for integers, exact quotients otherwise.
  std::vector<T> q(n), qb(n);
  TypeParam::VDiv(q.data(), a.data(), b.data(), n);
  // VDivBy divides its second source by its first. With the arguments swapped it computes the same
  // quotients as VDiv, so the results must be equal exactly.
  TypeParam::VDivBy(qb.data(), b.data(), a.data(), n);
  for (int i = 0; i < n; i++) {
    // EXPECT_FLOAT_EQ takes both sides as float and allows four units in the last place.
    if (integer) EXPECT_EQ(q[i], T(kA[i] / kB[i])) << i;
    else EXPECT_FLOAT_EQ(static_cast<double>(q[i]), double(kA[i]) / kB[i]) << i;
    EXPECT_EQ(qb[i], q[i]) << i;
  }
  // n <= 0 touches nothing.
  std::vector<T> untouched = b;
  // The destination starts as a copy of b, so even one stored element would show: the first would
  // become 12 + 12 = 24 in place of 3.
  TypeParam::VAdd(untouched.data(), a.data(), a.data(), 0);
  TypeParam::VMul(untouched.data(), a.data(), a.data(), -3);
  EXPECT_EQ(untouched, b);
}

TYPED_TEST(VectorTest, ElementWiseWithScalar) {
  using T = typename TypeParam::T;
  using Fn = void (*)(T*, const T*, T, int);
  // The lambdas below repeat this value as a literal 4, so the two have to be changed together.
  const T c = 4;
  struct Case {
    const char* name;
    Fn fn;
    std::function<int64_t(int64_t)> want;
  };
  const std::vector<Case> cases = {
      {"VCAdd", TypeParam::VCAdd, [](int64_t a) { return a + 4; }},
      {"VCSub", TypeParam::VCSub, [](int64_t a) { return a - 4; }},
      {"VCSubBy", TypeParam::VCSubBy, [](int64_t a) { return 4 - a; }},
      {"VCMul", TypeParam::VCMul, [](int64_t a) { return a * 4; }},
      {"VCMax", TypeParam::VCMax, [](int64_t a) { return 4 <= a ? a : 4; }},
      {"VCMin", TypeParam::VCMin, [](int64_t a) { return 4 >= a ? a : 4; }},
  };
  const std::vector<T> a = As<T>(kA);
  const int n = static_cast<int>(a.size());
  for (const Case& cs : cases) {
    // d is both source and destination here, so all the scalar routines in the table are checked
    // in place.
    std::vector<T> d = a;
    cs.fn(d.data(), d.data(), c, n);
    for (int i = 0; i < n; i++) EXPECT_EQ(d[i], Narrow<T>(cs.want(kA[i]))) << cs.name << " " << i;
  }
  std::vector<T> d(n);
  TypeParam::VCDiv(d.data(), a.data(), c, n);
  for (int i = 0; i < n; i++) {
    // Integers truncate. The floating-point expectation multiplies by the reciprocal, and as 4 is
    // a power of two that gives exactly the same as dividing.
    if (std::is_integral_v<T>) EXPECT_EQ(d[i], T(kA[i] / 4)) << i;
    else EXPECT_EQ(d[i], T(kA[i]) * (T(1) / T(4))) << i;
  }
  const std::vector<T> divisors = As<T>({1, 2, 4, 8, 3});
  std::vector<T> r(5);
  // Divides the scalar by each element: 8 / 1, 8 / 4 and 8 / 8 come out even, so the same
  // expectations hold for integer and floating-point types.
  TypeParam::VCDivBy(r.data(), divisors.data(), T(8), 5);
  EXPECT_EQ(r[0], T(8));
  EXPECT_EQ(r[2], T(2));
  EXPECT_EQ(r[3], T(1));
  TypeParam::VSet(d.data(), T(9), n);
  EXPECT_EQ(d, std::vector<T>(n, T(9)));
  std::vector<T> copy(n);
  TypeParam::VCopy(copy.data(), a.data(), n);
  EXPECT_EQ(copy, a);
}

TYPED_TEST(VectorTest, AbsoluteValue) {
  using T = typename TypeParam::T;
  std::vector<T> a = As<T>({0, 5, 100, 1, 2});
  // Unsigned types keep the list above, for which the absolute value has to act as a plain copy.
  if constexpr (std::is_signed_v<T>) a = As<T>({0, -5, 100, -1, 2});
  std::vector<T> d(a.size());
  TypeParam::VAbs(d.data(), a.data(), 5);
  EXPECT_EQ(d, As<T>({0, 5, 100, 1, 2}));
  if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    // The most negative value has no positive twin: it wraps onto itself.
    const T lowest = std::numeric_limits<T>::min();
    // For a signed byte this is -128: 128 does not fit and wraps back to -128. y starts at 0 so
    // that a routine which stored nothing would fail.
    T x = lowest, y = 0;
    TypeParam::VAbs(&y, &x, 1);
    EXPECT_EQ(y, lowest);
  }
}

// The two numbers after the array are a first index and an end index that is not included, not an
// offset and a count. All the values stay below 128 so that they fit the byte types.
TYPED_TEST(VectorTest, ExtremaOverARange) {
  using T = typename TypeParam::T;
  const std::vector<T> a = As<T>({50, 3, 90, 7, 1, 60});
  EXPECT_EQ(TypeParam::VMaxElmt(a.data(), 0, 6), T(90));
  EXPECT_EQ(TypeParam::VMinElmt(a.data(), 0, 6), T(1));
  EXPECT_EQ(TypeParam::VMaxElmt(a.data(), 3, 6), T(60));  // only [3, 6)
  EXPECT_EQ(TypeParam::VMinElmt(a.data(), 0, 3), T(3));
  // Empty ranges return the start value.
  T lowest, highest;
  // Floating-point searches start from an infinity and not from the largest finite value, so an
  // array holding nothing but infinities can still give the right answer.
  if constexpr (std::is_floating_point_v<T>) {
    lowest = -std::numeric_limits<T>::infinity();
    highest = std::numeric_limits<T>::infinity();
  } else {
    lowest = std::numeric_limits<T>::min();
    highest = std::numeric_limits<T>::max();
  }
  EXPECT_EQ(TypeParam::VMaxElmt(a.data(), 2, 2), lowest);
  // A start beyond the end counts as empty too, and no element is read as the result.
  EXPECT_EQ(TypeParam::VMinElmt(a.data(), 4, 1), highest);
}

TYPED_TEST(VectorTest, SumAndAverage) {
  using T = typename TypeParam::T;
  const std::vector<T> a = As<T>(kA);
  EXPECT_EQ(TypeParam::VSum(a.data(), 0, 9), 71);
  EXPECT_EQ(TypeParam::VSum(a.data(), 2, 5), 32);
  EXPECT_EQ(TypeParam::VSum(a.data(), 5, 5), 0);
  // The average keeps its fraction for integer types as well: 12 + 7 + 3 + 9 = 31, over 4 is 7.75.
  EXPECT_DOUBLE_EQ(static_cast<double>(TypeParam::VAvg(a.data(), 0, 4)), 31.0 / 4);
  // The average of no elements is NaN for every type, unlike the sum, which is 0. A caller has to
  // expect this even for integer arrays.
  EXPECT_TRUE(std::isnan(static_cast<double>(TypeParam::VAvg(a.data(), 3, 3))));
  if constexpr (std::is_signed_v<T>) {
    const std::vector<T> neg = As<T>({-100, 20, -3});
    // The negative sum needs a signed total; bytes read or added as unsigned would give a large
    // positive number.
    EXPECT_EQ(TypeParam::VSum(neg.data(), 0, 3), -83);
    EXPECT_DOUBLE_EQ(static_cast<double>(TypeParam::VAvg(neg.data(), 0, 2)), -40);
  }
}

TEST(VectorEdges, ListedExamples) {
  float a = 1, b = 5, d = 0;
  // VSubBy takes the first source from the second, 5 - 1 = 4, and VSub the other way round.
  Kesh_VSubBy_Gnrc_Float(&d, &a, &b, 1);
  EXPECT_EQ(d, 4);
  Kesh_VSub_Gnrc_Float(&d, &a, &b, 1);
  EXPECT_EQ(d, -4);

  const int32_t sevens[2] = {7, -7};
  int32_t halves[2];
  Kesh_VCDiv_Gnrc_Int(halves, sevens, 2, 2);
  EXPECT_EQ(halves[0], 3);
  // Division truncates toward zero: -7 / 2 is -3, where an arithmetic shift to the right would
  // give -4.
  EXPECT_EQ(halves[1], -3);
  Kesh_VCDiv_Gnrc_Float(&d, &a, 4, 1);
  EXPECT_EQ(d, 0.25f);

  EXPECT_EQ(Kesh_VMaxElmt_Gnrc_Float(&a, 0, 0), -std::numeric_limits<float>::infinity());
  const uint8_t bytes[1] = {9};
  // An empty range gives the smallest value of the type, 0 for unsigned bytes, and not the 9 in
  // the array.
  EXPECT_EQ(Kesh_VMaxElmt_Gnrc_UChar(bytes, 0, 0), 0);
}

TEST(VectorEdges, IntegerSumsAndOverflow) {
  const int32_t big[2] = {2147483647, 1};
  // VSum widens to 64 bits, so the total may pass the range of the element type.
  EXPECT_EQ(Kesh_VSum_Gnrc_Int(big, 0, 2), 2147483648LL);
  // VAvg accumulates Int in 32 bits: the sum wraps to -2^31.
  EXPECT_DOUBLE_EQ(Kesh_VAvg_Gnrc_Int(big, 0, 2), -1073741824.0);
  const uint32_t ubig[2] = {4294967295u, 1};
  EXPECT_EQ(Kesh_VSum_Gnrc_UInt(ubig, 0, 2), 4294967296ULL);
  // The unsigned average adds up in 32 bits: 4294967295 + 1 wraps to 0, although the sum just
  // above keeps 4294967296.
  EXPECT_DOUBLE_EQ(Kesh_VAvg_Gnrc_UInt(ubig, 0, 2), 0.0);
  // Narrow types are summed in 32 bits without loss.
  const int16_t shorts[3] = {32767, 32767, 32767};
  // The total is 98301, too large for 16 bits but not for 32, so the average comes out exact.
  EXPECT_DOUBLE_EQ(Kesh_VAvg_Gnrc_Short(shorts, 0, 3), 32767.0);
  // Both bytes are -128 when read as signed, and their sum of -256 is already outside the element
  // type.
  EXPECT_EQ(Kesh_VSum_Gnrc_Char(reinterpret_cast<const int8_t*>("\x80\x80"), 0, 2), -256);
  // 64-bit sums wrap modulo 2^64.
  const uint64_t huge[2] = {~0ULL, 2};
  // 2^64 - 1 plus 2 is 2^64 + 1, which leaves 1.
  EXPECT_EQ(Kesh_VSum_Gnrc_UInt64(huge, 0, 2), 1ULL);
  const int64_t top[2] = {std::numeric_limits<int64_t>::max(), 1};
  EXPECT_EQ(Kesh_VSum_Gnrc_Int64(top, 0, 2), std::numeric_limits<int64_t>::min());

  // Element-wise integer overflow wraps (no undefined behaviour).
  const int32_t one = 1, max32 = std::numeric_limits<int32_t>::max();
  int32_t r;
  Kesh_VAdd_Gnrc_Int32(&r, &max32, &one, 1);
  EXPECT_EQ(r, std::numeric_limits<int32_t>::min());
  const uint16_t u = 300;
  uint16_t ur;
  Kesh_VMul_Gnrc_UInt16(&ur, &u, &u, 1);  // 90000 mod 65536
  EXPECT_EQ(ur, 24464);
  const uint16_t uMax = 65535;
  // 65535 * 65535 is 4294836225, above the largest int, so the factors must be multiplied as
  // unsigned. Modulo 65536 the factor is -1, and its square is 1.
  Kesh_VMul_Gnrc_UShort(&ur, &uMax, &uMax, 1);  // would overflow int if promoted
  EXPECT_EQ(ur, 1);
  int64_t r64;
  const int64_t min64 = std::numeric_limits<int64_t>::min();
  Kesh_VCSubBy_Gnrc_Int64(&r64, &min64, 0, 1);  // 0 - min wraps onto min
  EXPECT_EQ(r64, min64);
}

TYPED_TEST(FloatVectorTest, RootsAndReciprocals) {
  using T = typename TypeParam::T;
  const std::vector<T> a = {4, 1, 0.25, 16, 9};
  std::vector<T> d(5);
  TypeParam::VSqr(d.data(), a.data(), 5);
  EXPECT_EQ(d, (std::vector<T>{2, 1, 0.5, 4, 3}));
  TypeParam::VRcp(d.data(), a.data(), 5);
  // The comparison is exact, so 1/9 must be the same value that a plain division gives; an
  // approximate reciprocal would fail. The fifth element falls in the remainder after one block of
  // four.
  EXPECT_EQ(d, (std::vector<T>{0.25, 1, 4, 0.0625, T(1) / T(9)}));
  TypeParam::VRcpSqr(d.data(), a.data(), 5);
  // One over the square root: 16 gives 1/4 and 9 gives 1/3, again compared exactly.
  EXPECT_EQ(d, (std::vector<T>{0.5, 1, 2, 0.25, T(1) / T(3)}));
  T zero = 0, inf;
  TypeParam::VRcp(&inf, &zero, 1);
  EXPECT_EQ(inf, std::numeric_limits<T>::infinity());
}

TYPED_TEST(FloatVectorTest, MultiplyAccumulate) {
  using T = typename TypeParam::T;
  std::vector<T> d = {1, 1, 1, 1, 1, 2};
  const std::vector<T> a = {2, 3, 4, 5, 6, 7}, b = {3, 1, 0, -1, 0.5, 2};
  // Adds the products onto what d already holds: the first element is 1 + 2 * 3 = 7 and the last 2
  // + 7 * 2 = 16.
  TypeParam::VFMA(d.data(), a.data(), b.data(), 6);
  EXPECT_EQ(d, (std::vector<T>{7, 4, 1, -4, 4, 16}));
  // Takes one scalar in place of the second array and continues from the results above: 7 + 2 * -2
  // = 3, and 16 + 7 * -2 = 2.
  TypeParam::VFCMA(d.data(), a.data(), T(-2), 6);
  EXPECT_EQ(d, (std::vector<T>{3, -2, -7, -14, -8, 2}));
  // d may also be a source.
  std::vector<T> x = {1, 2, 3};
  // With all three arguments the same array, each element becomes x + x * x, so 3 gives 12. The
  // old value has to be read for all its uses before the new one is stored.
  TypeParam::VFMA(x.data(), x.data(), x.data(), 3);
  EXPECT_EQ(x, (std::vector<T>{2, 6, 12}));
}

TYPED_TEST(FloatVectorTest, ComplexArithmetic) {
  using T = typename TypeParam::T;
  // (1 + 2i)(3 - i) = 5 + 5i; (0 + i)(0 + i) = -1; five pairs cover a block and a remainder.
  std::vector<T> ar = {1, 0, 2, -1, 3}, ai = {2, 1, 0, -1, 4};
  const std::vector<T> br = {3, 0, 0.5, 2, 1}, bi = {-1, 1, 0, 3, -1};
  std::vector<T> dr(5), di(5);
  TypeParam::VCplxMul(dr.data(), di.data(), ar.data(), ai.data(), br.data(), bi.data(), 5);
  EXPECT_EQ(dr, (std::vector<T>{5, -1, 1, 1, 7}));
  EXPECT_EQ(di, (std::vector<T>{5, 0, 0, -5, 1}));
  // In place into the first factor.
  TypeParam::VCplxMul(ar.data(), ai.data(), ar.data(), ai.data(), br.data(), bi.data(), 5);
  // Both old parts are needed for both results. If the real part were stored first, the first
  // imaginary part would come out as 5 * -1 + 2 * 3 = 1 and not 5.
  EXPECT_EQ(ar, dr);
  EXPECT_EQ(ai, di);

  const std::vector<T> re = {3, -5, 0, T(3e30), -1, -1}, im = {4, 12, -2, T(4e30), 0, -0.0};
  std::vector<T> mag(6), arg(6);
  TypeParam::VCplxAbs(mag.data(), re.data(), im.data(), 6);
  EXPECT_EQ(mag[0], 5);
  EXPECT_EQ(mag[1], 13);
  EXPECT_EQ(mag[2], 2);
  // Dividing by the expected size turns the tolerance into a relative one; an absolute 1e-6 would
  // mean nothing at 5e30.
  EXPECT_NEAR(mag[3] / T(5e30), 1, 1e-6);  // no overflow in the squares
  TypeParam::VCplxArg(arg.data(), re.data(), im.data(), 6);
  EXPECT_NEAR(arg[0], std::atan2(4.0, 3.0), 1e-6);
  EXPECT_NEAR(arg[2], -std::numbers::pi / 2, 1e-6);
  EXPECT_EQ(arg[4], T(std::numbers::pi));
  EXPECT_EQ(arg[5], T(std::numbers::pi));  // (-pi, pi]: a negative zero still gives +pi
}

// Magnitudes are the C library's hypot, bit for bit, in blocks and in the
// remainder, in place, and where the squares overflow or the inputs are not
// finite.
TYPED_TEST(FloatVectorTest, MagnitudesAreHypot) {
  using T = typename TypeParam::T;
  const T inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
  const T big = std::numeric_limits<T>::max(), tiny = std::numeric_limits<T>::denorm_min();
  // Thirteen pairs make three blocks of four and one left over. 1.5e38 twice has a float result
  // near 2.1e38 although its squares overflow, and an infinity paired with a NaN still gives
  // infinity in hypot.
  const std::vector<T> re = {3, T(0.1), -big, inf, nan, tiny, T(1e-30), -0.0, 7, T(-2.5), nan, T(1.5e38), 1};
  const std::vector<T> im = {4, T(0.7), big / 2, nan, -inf, tiny, T(3e-31), 0, T(-1e-3), T(6.25), 1, T(1.5e38), T(1e-8)};
  const int n = static_cast<int>(re.size());
  std::vector<T> mag(n);
  TypeParam::VCplxAbs(mag.data(), re.data(), im.data(), n);
  std::vector<T> inPlace = re;
  TypeParam::VCplxAbs(inPlace.data(), inPlace.data(), im.data(), n);
  for (int i = 0; i < n; i++) {
    const T want = std::hypot(re[i], im[i]);
    // NaN compares unequal even to itself, so these elements are tested with isnan.
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(mag[i])) << i;
      EXPECT_TRUE(std::isnan(inPlace[i])) << i;
    } else {
      EXPECT_EQ(mag[i], want) << i;
      EXPECT_EQ(inPlace[i], want) << i;
    }
  }
}

// Distance in floats between a and b (0 when equal, zeros of either sign
// equal only to themselves).
int64_t UlpsApart(float a, float b) {
  // Maps a float to an integer that rises with its value, so neighbouring floats differ by one.
  // Non-negative bit patterns already do; for negative ones the magnitude is negated and one more
  // is taken off, so +0 maps to 0 and -0 to -1.
  auto key = [](float v) {
    int32_t i;
    // Copies the bits, as reading the float through an integer pointer would be undefined.
    std::memcpy(&i, &v, sizeof i);
    return i < 0 ? -static_cast<int64_t>(i & 0x7fffffff) - 1 : static_cast<int64_t>(i);
  };
  // Done in 64 bits, because the keys of a large positive and a large negative float are further
  // apart than 32 signed bits can hold.
  const int64_t d = key(a) - key(b);
  return d < 0 ? -d : d;
}

// Float arguments against the C library's atan2 (folded into (-pi, pi]) on a
// dense grid over the whole range: signed zeros, subnormals, the axes and
// the diagonals, at most two floats apart, exact on the axes; infinities and
// NaNs as atan2 has them; in place as well.
TEST(VectorEdges, FloatArgumentsFollowAtan2) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> mags = {0, std::numeric_limits<float>::denorm_min(), 1e-40f, std::numeric_limits<float>::min(),
                             std::numeric_limits<float>::max(), 1, 0.41421356f, 2.4142137f};
  // Multiplying by a fixed factor spreads the samples evenly over the exponents, while the loop
  // below adds evenly spaced values from 1/64 to a little above 3.
  for (float v = 1e-30f; v < 1e30f; v *= 1.37f) mags.push_back(v);
  for (int k = 1; k < 200; k++) mags.push_back(k / 64.0f);
  std::vector<float> values;
  for (const float m : mags) {
    values.push_back(m);
    // The zero is negated too, which puts -0 in the grid.
    values.push_back(-m);
  }
  auto want = [](float x, float y) {
    float v = std::atan2(y, x);
    // atan2 gives -pi for a negative zero over a negative x, and this turns it into +pi. A result
    // of -0, for positive x, is not below zero and keeps its sign.
    if (y == 0 && v < 0) v = -v;
    return v;
  };
  auto check = [&](const std::vector<float>& re, const std::vector<float>& im) {
    const int n = static_cast<int>(re.size());
    // The second run overwrites the imaginary parts, unlike the magnitude test, which overwrites
    // the real ones.
    std::vector<float> arg(n), inPlace = im;
    Kesh_VCplxArg_Gnrc_Float(arg.data(), re.data(), im.data(), n);
    Kesh_VCplxArg_Gnrc_Float(inPlace.data(), re.data(), inPlace.data(), n);
    int64_t worst = 0;
    int bad = 0;
    std::string first;
    for (int i = 0; i < n; i++) {
      const float w = want(re[i], im[i]);
      const bool nanOk = std::isnan(w) && std::isnan(arg[i]) && std::isnan(inPlace[i]);
      const bool axis = re[i] == 0 || im[i] == 0 || std::isinf(re[i]) || std::isinf(im[i]);
      // Takes the worse of the two runs. If a routine gave NaN where a number is expected, its
      // bits lie far from that number's, so it is counted as a large distance.
      const int64_t d = std::isnan(w) ? 0 : std::max(UlpsApart(arg[i], w), UlpsApart(inPlace[i], w));
      // On the axes, and wherever an infinity is involved, not even one float of difference is
      // allowed, so a zero of the wrong sign fails as well.
      if (std::isnan(w) ? !nanOk : d > (axis ? 0 : 2)) {
        // Only the first mismatch is described, since the grid has over a million pairs and one
        // fault could otherwise flood the report.
        if (bad++ == 0)
          first = "re " + std::to_string(re[i]) + " im " + std::to_string(im[i]) + ": " + std::to_string(arg[i]) +
                  " for " + std::to_string(w);
      }
      if (!std::isnan(w)) worst = std::max(worst, d);
    }
    EXPECT_EQ(bad, 0) << first;
    return worst;
  };
  std::vector<float> re, im;
  for (const float x : values)
    for (const float y : values) {
      re.push_back(x);
      im.push_back(y);
    }
  // The number of values is even, so the number of pairs divides by four and this added pair is
  // the only one left for the remainder.
  re.push_back(1);  // a remainder after the blocks of four
  im.push_back(-3);
  EXPECT_LE(check(re, im), 2);

  const std::vector<float> special = {inf, -inf, nan, 0, -0.0f, 1, -2.5f, 1e-40f};
  re.clear();
  im.clear();
  for (const float x : special)
    for (const float y : special) {
      re.push_back(x);
      im.push_back(y);
    }
  // The returned distance is not needed: check already reports mismatches itself, including the
  // wrong presence of a NaN.
  check(re, im);
}

// Filling keeps the value's exact bits, negative zero included, over blocks
// and the remainder.
TYPED_TEST(FloatVectorTest, FillKeepsTheSign) {
  using T = typename TypeParam::T;
  for (const T c : {T(0), T(-0.0), T(-3.25)}) {
    // One element more than is filled: it has to stay 1, which shows that the remainder of two is
    // not rounded up to a whole block.
    std::vector<T> d(11, T(1));
    TypeParam::VSet(d.data(), c, 10);
    // Compares the sign bits, because 0 and -0 are equal under the comparison below.
    for (int i = 0; i < 10; i++) EXPECT_EQ(std::signbit(d[i]), std::signbit(c)) << i;
    EXPECT_EQ(d, (std::vector<T>{c, c, c, c, c, c, c, c, c, c, T(1)}));
  }
}

TYPED_TEST(FloatVectorTest, SineAndCosine) {
  using T = typename TypeParam::T;
  const T pi = std::numbers::pi_v<T>;
  const std::vector<T> a = {0, pi / 6, pi / 2, pi, -pi / 3};
  std::vector<T> s(5), c(5);
  TypeParam::VSin(s.data(), a.data(), 5);
  TypeParam::VCos(c.data(), a.data(), 5);
  // The rounded pi is not exactly pi, so its sine is a tiny number and not 0; the tolerance of
  // 1e-6 covers that in float too.
  const std::vector<double> ws = {0, 0.5, 1, 0, -0.8660254037844386}, wc = {1, 0.8660254037844386, 0, -1, 0.5};
  for (int i = 0; i < 5; i++) {
    EXPECT_NEAR(s[i], ws[i], 1e-6) << i;
    EXPECT_NEAR(c[i], wc[i], 1e-6) << i;
  }
}

}  // namespace
