#include "kesh/Vector.h"

#include "kesh/Compiler.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kesh {
namespace {

template <class T> constexpr bool kFloating = std::is_floating_point_v<T>;

// Integer arithmetic is done in an unsigned type at least as wide as int, so
// that it wraps around instead of overflowing (narrow types would otherwise
// be promoted to signed int, and uint16 * uint16 can overflow int).
template <class T>
using Wrap = std::conditional_t<(sizeof(T) < sizeof(unsigned)), unsigned, std::make_unsigned_t<T>>;

template <class T> inline T Add(T x, T y) {
  if constexpr (kFloating<T>) return x + y;
  else return static_cast<T>(static_cast<Wrap<T>>(x) + static_cast<Wrap<T>>(y));
}
template <class T> inline T Sub(T x, T y) {
  if constexpr (kFloating<T>) return x - y;
  else return static_cast<T>(static_cast<Wrap<T>>(x) - static_cast<Wrap<T>>(y));
}
template <class T> inline T Mul(T x, T y) {
  if constexpr (kFloating<T>) return x * y;
  else return static_cast<T>(static_cast<Wrap<T>>(x) * static_cast<Wrap<T>>(y));
}
template <class T> inline T Div(T x, T y) { return static_cast<T>(x / y); }
template <class T> inline T Abs(T x) {
  if constexpr (kFloating<T>) return std::fabs(x);
  else if constexpr (std::is_unsigned_v<T>) return x;
  else return x < 0 ? static_cast<T>(Wrap<T>(0) - static_cast<Wrap<T>>(x)) : x;
}

// The element-wise loops work on blocks of four: all four results of a block
// are computed (so every input of it is loaded) before any output is stored,
// which keeps d == a safe and lets the compiler turn a block into vector
// instructions without alias checks. d[i] = f(s[i]...) over the inputs s.
template <class T, class F, class... S>
inline void MapEach(T* d, int n, F f, const S*... s) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const T r0 = f(s[i]...), r1 = f(s[i + 1]...), r2 = f(s[i + 2]...), r3 = f(s[i + 3]...);
    d[i] = r0;
    d[i + 1] = r1;
    d[i + 2] = r2;
    d[i + 3] = r3;
  }
  for (; i < n; i++) d[i] = f(s[i]...);
}

template <class T, class F>
inline void Map1(T* d, const T* a, int n, F f) {
  MapEach(d, n, f, a);
}

template <class T, class F>
inline void Map2(T* d, const T* a, const T* b, int n, F f) {
  MapEach(d, n, f, a, b);
}

// d[i] = f(d[i], a[i], b[i])
template <class T, class F>
inline void Map3(T* d, const T* a, const T* b, int n, F f) {
  MapEach(d, n, f, static_cast<const T*>(d), a, b);
}

}  // namespace

template <class T> void VAdd(T* d, const T* a, const T* b, int n) { Map2(d, a, b, n, [](T x, T y) { return Add(x, y); }); }
template <class T> void VSub(T* d, const T* a, const T* b, int n) { Map2(d, a, b, n, [](T x, T y) { return Sub(x, y); }); }
template <class T> void VSubBy(T* d, const T* a, const T* b, int n) { Map2(d, a, b, n, [](T x, T y) { return Sub(y, x); }); }
template <class T> void VMul(T* d, const T* a, const T* b, int n) { Map2(d, a, b, n, [](T x, T y) { return Mul(x, y); }); }
template <class T> void VDiv(T* d, const T* a, const T* b, int n) { Map2(d, a, b, n, [](T x, T y) { return Div(x, y); }); }
template <class T> void VDivBy(T* d, const T* a, const T* b, int n) { Map2(d, a, b, n, [](T x, T y) { return Div(y, x); }); }
template <class T> void VMax(T* d, const T* a, const T* b, int n) { Map2(d, a, b, n, [](T x, T y) { return x >= y ? x : y; }); }
template <class T> void VMin(T* d, const T* a, const T* b, int n) { Map2(d, a, b, n, [](T x, T y) { return x >= y ? y : x; }); }

template <class T> void VCAdd(T* d, const T* a, T c, int n) { Map1(d, a, n, [c](T x) { return Add(x, c); }); }
template <class T> void VCSub(T* d, const T* a, T c, int n) { Map1(d, a, n, [c](T x) { return Sub(x, c); }); }
template <class T> void VCSubBy(T* d, const T* a, T c, int n) { Map1(d, a, n, [c](T x) { return Sub(c, x); }); }
template <class T> void VCMul(T* d, const T* a, T c, int n) { Map1(d, a, n, [c](T x) { return Mul(x, c); }); }
template <class T> void VCDiv(T* d, const T* a, T c, int n) {
  if constexpr (kFloating<T>) {
    const T r = T(1) / c;
    Map1(d, a, n, [r](T x) { return x * r; });
  } else {
    Map1(d, a, n, [c](T x) { return Div(x, c); });
  }
}
template <class T> void VCDivBy(T* d, const T* a, T c, int n) { Map1(d, a, n, [c](T x) { return Div(c, x); }); }
template <class T> void VCMax(T* d, const T* a, T c, int n) { Map1(d, a, n, [c](T x) { return c <= x ? x : c; }); }
template <class T> void VCMin(T* d, const T* a, T c, int n) { Map1(d, a, n, [c](T x) { return c >= x ? x : c; }); }

template <class T> void VSet(T* d, T c, int n) {
  if (n <= 0) return;
  const T zero{};
  if (std::memcmp(&c, &zero, sizeof c) == 0) {  // all bits clear: +0 or integer 0
    std::memset(d, 0, static_cast<size_t>(n) * sizeof(T));
    return;
  }
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    d[i] = c;
    d[i + 1] = c;
    d[i + 2] = c;
    d[i + 3] = c;
  }
  for (; i < n; i++) d[i] = c;
}
template <class T> void VAbs(T* d, const T* a, int n) { Map1(d, a, n, [](T x) { return Abs(x); }); }
template <class T> void VCopy(T* d, const T* a, int n) {
  // memmove also gives the expected result when a caller shifts a buffer onto itself.
  if (n > 0 && d != a) std::memmove(d, a, static_cast<size_t>(n) * sizeof(T));
}

template <class T> T VMaxElmt(const T* a, int s, int e) {
  T m;
  if constexpr (kFloating<T>) m = -std::numeric_limits<T>::infinity();
  else m = std::numeric_limits<T>::min();
  for (int i = s; i < e; i++)
    if (a[i] > m) m = a[i];
  return m;
}
template <class T> T VMinElmt(const T* a, int s, int e) {
  T m;
  if constexpr (kFloating<T>) m = std::numeric_limits<T>::infinity();
  else m = std::numeric_limits<T>::max();
  for (int i = s; i < e; i++)
    if (a[i] < m) m = a[i];
  return m;
}

// Floating sums are carried one precision up.
template <class T> using WideFloat = std::conditional_t<std::is_same_v<T, float>, double, long double>;

template <class T> typename VSumResult<T>::type VSum(const T* a, int s, int e) {
  if constexpr (kFloating<T>) {
    WideFloat<T> acc = 0;
    for (int i = s; i < e; i++) acc += a[i];
    return static_cast<T>(acc);
  } else {
    uint64_t acc = 0;  // wraps modulo 2^64
    for (int i = s; i < e; i++) acc += static_cast<uint64_t>(a[i]);  // sign- or zero-extends
    return static_cast<typename VSumResult<T>::type>(acc);
  }
}

template <class T> typename VAvgResult<T>::type VAvg(const T* a, int s, int e) {
  if constexpr (kFloating<T>) {
    WideFloat<T> acc = 0;
    for (int i = s; i < e; i++) acc += a[i];
    return static_cast<T>(acc / static_cast<WideFloat<T>>(e > s ? e - s : 0));
  } else {
    // The promoted type: 32 bits, or 64 for the 64-bit types; wraps on overflow.
    using Acc = std::conditional_t<(sizeof(T) > 4), uint64_t, uint32_t>;
    using Signed = std::make_signed_t<Acc>;
    Acc acc = 0;
    for (int i = s; i < e; i++) acc += static_cast<Acc>(a[i]);
    const double sum = std::is_signed_v<T> ? static_cast<double>(static_cast<Signed>(acc)) : static_cast<double>(acc);
    return sum / static_cast<double>(e > s ? e - s : 0);
  }
}

template <class T> void VSqr(T* d, const T* a, int n) { Map1(d, a, n, [](T x) { return std::sqrt(x); }); }
template <class T> void VRcp(T* d, const T* a, int n) { Map1(d, a, n, [](T x) { return T(1) / x; }); }
template <class T> void VRcpSqr(T* d, const T* a, int n) { Map1(d, a, n, [](T x) { return T(1) / std::sqrt(x); }); }
template <class T> void VFMA(T* d, const T* a, const T* b, int n) { Map3(d, a, b, n, [](T z, T x, T y) { return z + x * y; }); }
template <class T> void VFCMA(T* d, const T* a, T c, int n) { Map2(d, d, a, n, [c](T z, T x) { return z + x * c; }); }

template <class T>
void VCplxMul(T* dRe, T* dIm, const T* aRe, const T* aIm, const T* bRe, const T* bIm, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    T ar[4], ai[4], br[4], bi[4];
    for (int j = 0; j < 4; j++) {
      ar[j] = aRe[i + j];
      ai[j] = aIm[i + j];
      br[j] = bRe[i + j];
      bi[j] = bIm[i + j];
    }
    for (int j = 0; j < 4; j++) {
      dRe[i + j] = ar[j] * br[j] - ai[j] * bi[j];
      dIm[i + j] = ai[j] * br[j] + ar[j] * bi[j];
    }
  }
  for (; i < n; i++) {
    const T ar = aRe[i], ai = aIm[i], br = bRe[i], bi = bIm[i];
    dRe[i] = ar * br - ai * bi;
    dIm[i] = ai * br + ar * bi;
  }
}
// |x + iy| of finite floats: the square root of the double sum of squares,
// rounded to float, which is how glibc's hypotf computes it. Anything else
// (an infinity or NaN in, or a result past the float range) goes to hypot.
inline float FloatMagnitude(float x, float y) {
  const float r = static_cast<float>(std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y));
  return std::isfinite(r) ? r : std::hypot(x, y);
}

template <class T> void VCplxAbs(T* d, const T* re, const T* im, int n) {
  if constexpr (std::is_same_v<T, float>) {
    int i = 0;
#if defined(__SSE2__)
    // Four at a time; a block is stored only after its inputs are read (d may
    // be re or im).
    for (; i + 4 <= n; i += 4) {
      const __m128 x = _mm_loadu_ps(re + i), y = _mm_loadu_ps(im + i);
      const __m128d xl = _mm_cvtps_pd(x), xh = _mm_cvtps_pd(_mm_movehl_ps(x, x));
      const __m128d yl = _mm_cvtps_pd(y), yh = _mm_cvtps_pd(_mm_movehl_ps(y, y));
      const __m128d sl = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(xl, xl), _mm_mul_pd(yl, yl)));
      const __m128d sh = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(xh, xh), _mm_mul_pd(yh, yh)));
      const __m128 r = _mm_movelh_ps(_mm_cvtpd_ps(sl), _mm_cvtpd_ps(sh));
      const __m128 diff = _mm_sub_ps(r, r);  // NaN where r is infinite or NaN
      if (_mm_movemask_ps(_mm_cmpunord_ps(diff, diff)) == 0) {
        _mm_storeu_ps(d + i, r);
      } else {
        float out[4];
        for (int j = 0; j < 4; j++) out[j] = FloatMagnitude(re[i + j], im[i + j]);
        std::memcpy(d + i, out, sizeof out);
      }
    }
#endif
    for (; i < n; i++) d[i] = FloatMagnitude(re[i], im[i]);
  } else {
    Map2(d, re, im, n, [](T x, T y) { return std::hypot(x, y); });
  }
}
namespace {

template <class T> T ScalarArg(T x, T y) {
  T v = std::atan2(y, x);
  // atan2(-0, negative) is -pi; the range is (-pi, pi].
  if (y == 0 && v < 0) v = -v;
  return v;
}

// Arguments of four float pairs at a time, evaluated in double. The smaller
// magnitude over the larger, t in [0, 1], is brought to |u| <= tan(pi/8)
// (above it u = (t - 1) / (t + 1), adding pi/4); there the arctangent's
// series up to u^25 is within 3e-11 of it, so the float result is the
// correctly rounded argument or one of its neighbours. The octant follows
// from which magnitude is larger and the signs. Blocks holding an infinity
// or a NaN go to atan2 element by element.
typedef Quad<float> Floats4;
typedef Quad<double> Doubles4;
typedef int64_t Masks4 __attribute__((vector_size(32)));

KESH_INLINE_IN_CLONES inline bool AnyNaN(const Floats4& v) {
#if defined(__SSE2__)
  return _mm_movemask_ps(_mm_cmpunord_ps(v, v)) != 0;
#else
  return (v[0] != v[0]) | (v[1] != v[1]) | (v[2] != v[2]) | (v[3] != v[3]);
#endif
}

KESH_VECTOR_CLONES void CplxArgFloat(float* d, const float* re, const float* im, int n) {
  constexpr double kTanPi8 = 0.41421356237309503, kQuarterPi = 0.78539816339744831;
  constexpr double kHalfPi = 1.5707963267948966, kPiD = 3.1415926535897931;
  const Masks4 magnitude = {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX};
  const Doubles4 zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    Floats4 xf, yf;
    std::memcpy(&xf, re + i, sizeof xf);
    std::memcpy(&yf, im + i, sizeof yf);
    const Floats4 finite = (xf - xf) + (yf - yf);  // NaN where an input is infinite or NaN
    if (AnyNaN(finite)) {
      float out[4];
      for (int j = 0; j < 4; j++) out[j] = ScalarArg(re[i + j], im[i + j]);
      std::memcpy(d + i, out, sizeof out);
      continue;
    }
    // Widened lane by lane (one conversion, where the vector conversion
    // takes two halves); the signs of zeros carry over.
    const Doubles4 x = {xf[0], xf[1], xf[2], xf[3]}, y = {yf[0], yf[1], yf[2], yf[3]};
    const Masks4 xNegative = (Masks4)x < 0, yNegative = (Masks4)y < 0;  // -0 included
    const Doubles4 ax = (Doubles4)((Masks4)x & magnitude), ay = (Doubles4)((Masks4)y & magnitude);
    const Masks4 steep = ay > ax;
    const Doubles4 mx = steep ? ay : ax, mn = steep ? ax : ay;
    const Masks4 upper = mn > kTanPi8 * mx;
    const Doubles4 num = upper ? mn - mx : mn;
    Doubles4 den = upper ? mn + mx : mx;
    den = den == 0 ? one : den;  // both zero: argument 0 (or pi for -0)
    const Doubles4 u = num / den, z = u * u;
    // p(z) = sum over k < 12 of (-1)^(k+1) z^k / (2k + 3), by powers of z
    // (Estrin): a short chain of dependent steps instead of twelve.
    const Doubles4 z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
    const Doubles4 q0 = (zero - 1.0 / 3) + z * (1.0 / 5), q1 = (zero - 1.0 / 7) + z * (1.0 / 9);
    const Doubles4 q2 = (zero - 1.0 / 11) + z * (1.0 / 13), q3 = (zero - 1.0 / 15) + z * (1.0 / 17);
    const Doubles4 q4 = (zero - 1.0 / 19) + z * (1.0 / 21), q5 = (zero - 1.0 / 23) + z * (1.0 / 25);
    const Doubles4 p = (q0 + q1 * z2) + (q2 + q3 * z2) * z4 + (q4 + q5 * z2) * z8;
    Doubles4 r = u + u * (z * p);
    r = upper ? r + kQuarterPi : r;
    r = steep ? kHalfPi - r : r;
    r = xNegative ? kPiD - r : r;
    r = yNegative ? -r : r;
    r = ((y == 0) & (r < 0)) ? -r : r;  // as above: -pi becomes pi, -0 stays
    const Floats4 out = KESH_CONVERT_LANES(r, Floats4);
    std::memcpy(d + i, &out, sizeof out);
  }
  for (; i < n; i++) d[i] = ScalarArg(re[i], im[i]);
}

}  // namespace

template <class T> void VCplxArg(T* d, const T* re, const T* im, int n) {
  if constexpr (std::is_same_v<T, float>) {
    CplxArgFloat(d, re, im, n);
  } else {
    Map2(d, re, im, n, [](T x, T y) { return ScalarArg(x, y); });
  }
}
template <class T> void VSin(T* d, const T* a, int n) { Map1(d, a, n, [](T x) { return std::sin(x); }); }
template <class T> void VCos(T* d, const T* a, int n) { Map1(d, a, n, [](T x) { return std::cos(x); }); }

}  // namespace kesh

#define KESH_DEFINE_VECTOR(Name, T)                                                                          \
  void Kesh_VAdd_Gnrc_##Name(T* d, const T* a, const T* b, int n) { kesh::VAdd(d, a, b, n); }               \
  void Kesh_VSub_Gnrc_##Name(T* d, const T* a, const T* b, int n) { kesh::VSub(d, a, b, n); }               \
  void Kesh_VSubBy_Gnrc_##Name(T* d, const T* a, const T* b, int n) { kesh::VSubBy(d, a, b, n); }           \
  void Kesh_VMul_Gnrc_##Name(T* d, const T* a, const T* b, int n) { kesh::VMul(d, a, b, n); }               \
  void Kesh_VDiv_Gnrc_##Name(T* d, const T* a, const T* b, int n) { kesh::VDiv(d, a, b, n); }               \
  void Kesh_VDivBy_Gnrc_##Name(T* d, const T* a, const T* b, int n) { kesh::VDivBy(d, a, b, n); }           \
  void Kesh_VMax_Gnrc_##Name(T* d, const T* a, const T* b, int n) { kesh::VMax(d, a, b, n); }               \
  void Kesh_VMin_Gnrc_##Name(T* d, const T* a, const T* b, int n) { kesh::VMin(d, a, b, n); }               \
  void Kesh_VCAdd_Gnrc_##Name(T* d, const T* a, T c, int n) { kesh::VCAdd(d, a, c, n); }                    \
  void Kesh_VCSub_Gnrc_##Name(T* d, const T* a, T c, int n) { kesh::VCSub(d, a, c, n); }                    \
  void Kesh_VCSubBy_Gnrc_##Name(T* d, const T* a, T c, int n) { kesh::VCSubBy(d, a, c, n); }                \
  void Kesh_VCMul_Gnrc_##Name(T* d, const T* a, T c, int n) { kesh::VCMul(d, a, c, n); }                    \
  void Kesh_VCDiv_Gnrc_##Name(T* d, const T* a, T c, int n) { kesh::VCDiv(d, a, c, n); }                    \
  void Kesh_VCDivBy_Gnrc_##Name(T* d, const T* a, T c, int n) { kesh::VCDivBy(d, a, c, n); }                \
  void Kesh_VCMax_Gnrc_##Name(T* d, const T* a, T c, int n) { kesh::VCMax(d, a, c, n); }                    \
  void Kesh_VCMin_Gnrc_##Name(T* d, const T* a, T c, int n) { kesh::VCMin(d, a, c, n); }                    \
  void Kesh_VSet_Gnrc_##Name(T* d, T c, int n) { kesh::VSet(d, c, n); }                                     \
  void Kesh_VAbs_Gnrc_##Name(T* d, const T* a, int n) { kesh::VAbs(d, a, n); }                              \
  void Kesh_VCopy_Gnrc_##Name(T* d, const T* a, int n) { kesh::VCopy(d, a, n); }                            \
  T Kesh_VMaxElmt_Gnrc_##Name(const T* a, int s, int e) { return kesh::VMaxElmt(a, s, e); }                 \
  T Kesh_VMinElmt_Gnrc_##Name(const T* a, int s, int e) { return kesh::VMinElmt(a, s, e); }                 \
  kesh::VSumResult<T>::type Kesh_VSum_Gnrc_##Name(const T* a, int s, int e) { return kesh::VSum(a, s, e); } \
  kesh::VAvgResult<T>::type Kesh_VAvg_Gnrc_##Name(const T* a, int s, int e) { return kesh::VAvg(a, s, e); }

#define KESH_DEFINE_VECTOR_FLOAT(Name, T)                                                             \
  void Kesh_VSqr_Gnrc_##Name(T* d, const T* a, int n) { kesh::VSqr(d, a, n); }                        \
  void Kesh_VRcp_Gnrc_##Name(T* d, const T* a, int n) { kesh::VRcp(d, a, n); }                        \
  void Kesh_VRcpSqr_Gnrc_##Name(T* d, const T* a, int n) { kesh::VRcpSqr(d, a, n); }                  \
  void Kesh_VFMA_Gnrc_##Name(T* d, const T* a, const T* b, int n) { kesh::VFMA(d, a, b, n); }         \
  void Kesh_VFCMA_Gnrc_##Name(T* d, const T* a, T c, int n) { kesh::VFCMA(d, a, c, n); }              \
  void Kesh_VCplxMul_Gnrc_##Name(T* dRe, T* dIm, const T* aRe, const T* aIm, const T* bRe,            \
                                 const T* bIm, int n) {                                               \
    kesh::VCplxMul(dRe, dIm, aRe, aIm, bRe, bIm, n);                                                  \
  }                                                                                                   \
  void Kesh_VCplxAbs_Gnrc_##Name(T* d, const T* re, const T* im, int n) { kesh::VCplxAbs(d, re, im, n); } \
  void Kesh_VCplxArg_Gnrc_##Name(T* d, const T* re, const T* im, int n) { kesh::VCplxArg(d, re, im, n); } \
  void Kesh_VSin_Gnrc_##Name(T* d, const T* a, int n) { kesh::VSin(d, a, n); }                        \
  void Kesh_VCos_Gnrc_##Name(T* d, const T* a, int n) { kesh::VCos(d, a, n); }

KESH_VECTOR_TYPES(KESH_DEFINE_VECTOR)
KESH_VECTOR_FLOAT_TYPES(KESH_DEFINE_VECTOR_FLOAT)
