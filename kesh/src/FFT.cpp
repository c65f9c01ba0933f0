#include "kesh/FFT.h"

#include "kesh/Compiler.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <type_traits>

const float* __Kesh_SinTable_Float = nullptr;
const float* __Kesh_CosTable_Float = nullptr;
const double* __Kesh_SinTable_Double = nullptr;
const double* __Kesh_CosTable_Double = nullptr;

namespace kesh {
namespace {

constexpr int kSteps = Kesh_SinCosTable_Steps;  // table steps per period
constexpr int kQuarter = kSteps / 4;
constexpr int kMaxPower = 30;
// Largest butterfly half-size whose twiddles are tabulated (transforms of
// up to 2^16 points take every twiddle from the table).
constexpr int kMaxTableHalf = kSteps / 2;
// In-place work up to this many elements uses the stack instead of the heap.
constexpr int kStackElements = 4096;

constexpr long double kTwoPiL = 6.283185307179586476925286766559005768L;

// Published pointers and sizes are read with acquire and written with release.
template <class V> inline V Acquire(V& v) { return std::atomic_ref<V>(v).load(std::memory_order_acquire); }
template <class V, class W> inline void Release(V& v, W value) {
  std::atomic_ref<V>(v).store(static_cast<V>(value), std::memory_order_release);
}

// Guards the building and freeing of every table below. Readers take the
// fast path: a table is published (release) only once it is complete.
std::mutex gTableMutex;

// sin(2 pi i / kSteps) for 0 <= i <= kQuarter, evaluated with more precision
// than the table keeps (double for the float table, extended for the double
// one) and then rounded. Up to pi / 4 the sine is evaluated directly, above
// it as the cosine of the complement, so no argument needs reducing.
template <class T> T QuarterSine(int i) {
  using E = std::conditional_t<(sizeof(T) < sizeof(double)), double, long double>;
  constexpr E kStep = static_cast<E>((1.0L / kSteps) * kTwoPiL);
  if (8 * i <= kSteps) return static_cast<T>(std::sin(static_cast<E>(i) * kStep));
  return static_cast<T>(std::cos(static_cast<E>(kQuarter - i) * kStep));
}

// The float quarter wave, QuarterSine<float>(i) for 0 <= i <= kQuarter, from
// far fewer sines: with i = kFine a + b, sin(A + B) = sin A cos B + cos A sin B
// in double from kQuarter / kFine + 1 coarse and kFine fine evaluations. The
// double sum is within a few ulps of the direct sine, and rounded to float
// every entry comes out as QuarterSine's (the tests compare all of them).
// Built once, under gTableMutex (every caller holds it).
constexpr int kFine = 128;
float gQuarterFloat[kQuarter + 1];
bool gQuarterFloatBuilt = false;

const float* QuarterFloat() {
  if (gQuarterFloatBuilt) return gQuarterFloat;
  constexpr double kStep = static_cast<double>((1.0L / kSteps) * kTwoPiL);
  double fineSin[kFine], fineCos[kFine];
  for (int b = 0; b < kFine; b++) {
    fineSin[b] = std::sin(b * kStep);
    fineCos[b] = std::cos(b * kStep);
  }
  for (int a = 0; a * kFine <= kQuarter; a++) {
    const double coarseSin = std::sin(a * kFine * kStep), coarseCos = std::cos(a * kFine * kStep);
    for (int b = 0; b < kFine && a * kFine + b <= kQuarter; b++)
      gQuarterFloat[a * kFine + b] = static_cast<float>(coarseSin * fineCos[b] + coarseCos * fineSin[b]);
  }
  gQuarterFloatBuilt = true;
  return gQuarterFloat;
}

// QuarterSine, through the float quarter wave for the float twin.
template <class T> T QuarterEntry(int i) {
  if constexpr (std::is_same_v<T, float>) return QuarterFloat()[i];
  else return QuarterSine<T>(i);
}

// Entry i (0 <= i <= kSteps) of the sine table: the first quarter computed,
// the rest by symmetry, which keeps sin(pi) and cos(pi / 2) exactly zero.
template <class T> T SineEntry(int i) {
  if (i <= kQuarter) return QuarterEntry<T>(i);
  if (i < kSteps / 2) return QuarterEntry<T>(kSteps / 2 - i);
  if (i == kSteps / 2 || i == kSteps) return T(0);
  return -SineEntry<T>(i - kSteps / 2);
}

// Fills s[0 .. kSteps] with the sine table.
template <class T> void FillSine(T* s) {
  for (int i = 0; i <= kQuarter; i++) s[i] = QuarterEntry<T>(i);
  for (int i = kQuarter + 1; i < kSteps / 2; i++) s[i] = s[kSteps / 2 - i];
  s[kSteps / 2] = 0;
  for (int i = kSteps / 2 + 1; i < kSteps; i++) s[i] = -s[i - kSteps / 2];
  s[kSteps] = 0;
}

template <class T> T* AllocTable(size_t count) {
  const size_t bytes = (count * sizeof(T) + 15) / 16 * 16;
  return static_cast<T*>(std::aligned_alloc(16, bytes));
}

// Fills c[0 .. kSteps] with the cosine table, entry i equal to the sine
// table's entry (i + kQuarter) mod kSteps, from the quarter computed once.
template <class T> void FillCosine(T* c) {
  constexpr int q = kQuarter;
  for (int i = 0; i <= q; i++) c[i] = QuarterEntry<T>(q - i);
  for (int i = q + 1; i <= 2 * q; i++) c[i] = -c[2 * q - i];
  for (int i = 2 * q + 1; i < 3 * q; i++) c[i] = -c[i - 2 * q];
  for (int i = 3 * q; i < kSteps; i++) c[i] = c[kSteps - i];
  c[kSteps] = c[0];
}

// The cosine table alone, as most users need it; published once complete.
template <class T> const T* EnsureCos(const T*& cosTab) {
  if (const T* c = Acquire(cosTab)) return c;
  std::lock_guard<std::mutex> lock(gTableMutex);
  if (!cosTab) {
    if (T* c = AllocTable<T>(kSteps + 1)) {
      FillCosine(c);
      Release(cosTab, static_cast<const T*>(c));
    }
  }
  return cosTab;
}

// Builds whichever of the exported pair is missing.
template <class T> void InitSinCos(const T*& sinTab, const T*& cosTab) {
  if (Acquire(sinTab) && Acquire(cosTab)) return;
  EnsureCos(cosTab);
  std::lock_guard<std::mutex> lock(gTableMutex);
  if (sinTab) return;
  if (T* s = AllocTable<T>(kSteps + 1)) {
    FillSine(s);
    Release(sinTab, static_cast<const T*>(s));
  }
}

template <class T> void ExitSinCos(const T*& sinTab, const T*& cosTab) {
  std::lock_guard<std::mutex> lock(gTableMutex);
  std::free(const_cast<T*>(sinTab));
  std::free(const_cast<T*>(cosTab));
  sinTab = nullptr;
  cosTab = nullptr;
}

// Butterfly twiddles laid out by stage: Re[h + k] + i Im[h + k] = e^(-i pi k / h)
// for h = 1, 2, 4 .. Half and 0 <= k < h, so each stage reads its twiddles
// contiguously. The stages are filled on first use, up to the largest
// transform asked for (at most kMaxTableHalf); Half is published after them.
template <class T> struct Twiddles {
  T* Re = nullptr;
  T* Im = nullptr;
  int Half = 0;
};
Twiddles<float> gTwiddleFloat;
Twiddles<double> gTwiddleDouble;

template <class T> Twiddles<T>& TwiddlesOf();
template <> Twiddles<float>& TwiddlesOf<float>() { return gTwiddleFloat; }
template <> Twiddles<double>& TwiddlesOf<double>() { return gTwiddleDouble; }

// Makes the stages up to half-size `half` (a power of two) available and
// returns the largest tabulated half-size, 0 when there is no table.
template <class T> int EnsureTwiddles(int half) {
  Twiddles<T>& tw = TwiddlesOf<T>();
  if (half > kMaxTableHalf) half = kMaxTableHalf;
  int have = Acquire(tw.Half);
  if (have >= half) return have;
  std::lock_guard<std::mutex> lock(gTableMutex);
  have = tw.Half;
  if (have >= half) return have;
  if (!tw.Re) {
    // Room for every stage; only the pages of the stages filled are touched.
    T* re = AllocTable<T>(kMaxTableHalf * 2);
    T* im = AllocTable<T>(kMaxTableHalf * 2);
    if (!re || !im) {
      std::free(re);
      std::free(im);
      return 0;  // the transforms then compute their twiddles directly
    }
    re[0] = 1;
    im[0] = 0;
    tw.Re = re;
    tw.Im = im;
  }
  int h = have > 0 ? 2 * have : 1;
  for (; h <= half; h *= 2) {
    const int stride = kMaxTableHalf / h;  // angle pi k / h in table steps
    for (int k = 0; k < h; k++) {
      const int idx = k * stride;
      tw.Re[h + k] = SineEntry<T>((idx + kQuarter) % kSteps);
      tw.Im[h + k] = -SineEntry<T>(idx);
    }
  }
  Release(tw.Half, h / 2);
  return h / 2;
}

template <class T> void ExitTwiddles() {
  Twiddles<T>& tw = TwiddlesOf<T>();
  std::lock_guard<std::mutex> lock(gTableMutex);
  std::free(tw.Re);
  std::free(tw.Im);
  tw.Re = nullptr;
  tw.Im = nullptr;
  tw.Half = 0;
}

// e^(-i pi k / h), from the table when it holds the stage (`have` is what
// EnsureTwiddles returned).
template <class T> inline void Twiddle(int h, int k, int have, T& wr, T& wi) {
  if (h <= have) {
    const Twiddles<T>& tw = TwiddlesOf<T>();
    wr = tw.Re[h + k];
    wi = tw.Im[h + k];
  } else {
    const long double a = kTwoPiL * 0.5L * static_cast<long double>(k) / static_cast<long double>(h);
    wr = static_cast<T>(std::cos(a));
    wi = static_cast<T>(-std::sin(a));
  }
}

// ---- bit reversal ----

constexpr uint8_t ReverseByte(unsigned b) {
  unsigned r = 0;
  for (int i = 0; i < 8; i++) r |= ((b >> i) & 1u) << (7 - i);
  return static_cast<uint8_t>(r);
}
struct ByteReversal {
  uint8_t v[256];
  constexpr ByteReversal() : v() {
    for (unsigned i = 0; i < 256; i++) v[i] = ReverseByte(i);
  }
};
constexpr ByteReversal kByteRev;

// 16-bit reversals, built at compile time; indices of transforms up to 2^16
// points are reversed with one lookup.
struct ShortReversal {
  uint16_t v[65536];
  constexpr ShortReversal() : v() {
    for (unsigned i = 0; i < 65536; i++) v[i] = static_cast<uint16_t>((kByteRev.v[i & 255] << 8) | kByteRev.v[i >> 8]);
  }
};
constexpr ShortReversal kShortRev;

// Reverses the low `power` bits of i (1 <= power <= 30, i < 2^power).
inline uint32_t BitReverse(uint32_t i, int power) {
  if (power <= 16) return uint32_t(kShortRev.v[i]) >> (16 - power);
  const uint32_t r = (uint32_t(kShortRev.v[i & 0xffff]) << 16) | kShortRev.v[i >> 16];
  return r >> (32 - power);
}

inline bool ValidPower(int power) { return power >= 0 && power <= kMaxPower; }

// In-place reversal: every index visits its partner and the pair is
// exchanged only from the lower side, written without a branch because the
// comparison is unpredictable.
template <class T> void BitRevInPlace(T* d, int power) {
  const uint32_t n = uint32_t(1) << power;
  for (uint32_t i = 0; i < n; i++) {
    const uint32_t j = BitReverse(i, power);
    const T a = d[i], b = d[j];
    const bool lower = i < j;
    d[i] = lower ? b : a;
    d[j] = lower ? a : b;
  }
}

template <class T> void RBitRev(T* dst, const T* src, int power) {
  if (!ValidPower(power)) return;
  if (power == 0) {
    dst[0] = src[0];
    return;
  }
  if (dst == src) {
    BitRevInPlace(dst, power);
    return;
  }
  const uint32_t n = uint32_t(1) << power;
  for (uint32_t i = 0; i < n; i++) dst[i] = src[BitReverse(i, power)];
}

// ---- butterflies ----

template <class T> using Vec = LaneVector<T>;
template <class T> constexpr int kLanes = kLaneCount<T>;

template <class T> inline Vec<T> Load(const T* p) {
  Vec<T> v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T> inline void Store(T* p, Vec<T> v) { std::memcpy(p, &v, sizeof v); }

// Loads and stores of any lane vector V of T. Whatever takes or gives a
// wide vector below is inlined, so the compilers' note that 32-byte vectors
// pass differently without AVX concerns no call that is made.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
template <class V, class T> KESH_INLINE_IN_CLONES inline V LoadAs(const T* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class V, class T> KESH_INLINE_IN_CLONES inline void StoreAs(T* p, V v) { std::memcpy(p, &v, sizeof v); }

// Twice the lanes of Vec<T> (32 bytes): the passes' avx2 clones work on
// eight floats (four doubles) per instruction, the default ones on two
// halves. No fused multiply-add either way, so both give the same values.
template <class T> struct WideOf;
template <> struct WideOf<float> { typedef float V __attribute__((vector_size(32))); };
template <> struct WideOf<double> { typedef double V __attribute__((vector_size(32))); };
template <class T> using Wide = typename WideOf<T>::V;
template <class T> constexpr int kWideLanes = int(sizeof(Wide<T>) / sizeof(T));

// Loads p[-L+1 .. 0] reversed, so lane j holds p[-j].
template <class T> inline Vec<T> LoadReversed(const T* p) { return ReverseLanes<T>(Load(p - kLanes<T> + 1)); }
template <class T> inline void StoreReversed(T* p, Vec<T> v) { Store(p - kLanes<T> + 1, ReverseLanes<T>(v)); }

// (pr, pi) = (ar + i ai)(br + i bi), for scalars and lane vectors alike.
template <class V> KESH_INLINE_IN_CLONES inline void CMul(V ar, V ai, V br, V bi, V& pr, V& pi) {
  pr = ar * br - ai * bi;
  pi = ar * bi + ai * br;
}

// The 4 x 4 matrix of rows a, b, c, d transposed in place.
inline void Transpose4(Vec<float>& a, Vec<float>& b, Vec<float>& c, Vec<float>& d) {
  const Vec<float> ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5), ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
  const Vec<float> cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5), cd1 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  a = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
  b = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
  c = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
  d = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
}

// The first two passes on four groups of four points at once (float): the
// groups are transposed so that lane j works on group j, with the same
// operations as the scalar loop below, and transposed back.
inline void FirstTwoPassesBy4(float* r, float* i) {
  Vec<float> r0 = Load(r), r1 = Load(r + 4), r2 = Load(r + 8), r3 = Load(r + 12);
  Vec<float> i0 = Load(i), i1 = Load(i + 4), i2 = Load(i + 8), i3 = Load(i + 12);
  Transpose4(r0, r1, r2, r3);
  Transpose4(i0, i1, i2, i3);
  const Vec<float> a0r = r0 + r1, a0i = i0 + i1;
  const Vec<float> a1r = r0 - r1, a1i = i0 - i1;
  const Vec<float> a2r = r2 + r3, a2i = i2 + i3;
  const Vec<float> a3r = r2 - r3, a3i = i2 - i3;
  r0 = a0r + a2r;
  i0 = a0i + a2i;
  r2 = a0r - a2r;
  i2 = a0i - a2i;
  r1 = a1r + a3i;
  i1 = a1i - a3r;
  r3 = a1r - a3i;
  i3 = a1i + a3r;
  Transpose4(r0, r1, r2, r3);
  Transpose4(i0, i1, i2, i3);
  Store(r, r0), Store(r + 4, r1), Store(r + 8, r2), Store(r + 12, r3);
  Store(i, i0), Store(i + 4, i1), Store(i + 8, i2), Store(i + 12, i3);
}

// The first two passes (half-sizes 1 and 2) together: their twiddles are 1 and -i.
template <class T> void FirstTwoPasses(T* re, T* im, int n) {
  int g0 = 0;
  if constexpr (std::is_same_v<T, float> && kLanes<T> == 4)
    for (; g0 + 16 <= n; g0 += 16) FirstTwoPassesBy4(re + g0, im + g0);
  for (int g = g0; g < n; g += 4) {
    T* r = re + g;
    T* i = im + g;
    const T a0r = r[0] + r[1], a0i = i[0] + i[1];
    const T a1r = r[0] - r[1], a1i = i[0] - i[1];
    const T a2r = r[2] + r[3], a2i = i[2] + i[3];
    const T a3r = r[2] - r[3], a3i = i[2] - i[3];
    // t = -i * a3
    r[0] = a0r + a2r;
    i[0] = a0i + a2i;
    r[2] = a0r - a2r;
    i[2] = a0i - a2i;
    r[1] = a1r + a3i;
    i[1] = a1i - a3r;
    r[3] = a1r - a3i;
    i[3] = a1i + a3r;
  }
}

// One pass of half-size h >= the lanes of V with tabulated twiddles.
template <class T, class V> KESH_INLINE_IN_CLONES inline void TablePassOf(T* re, T* im, int n, int h) {
  const Twiddles<T>& tw = TwiddlesOf<T>();
  const T* wre = tw.Re + h;
  const T* wim = tw.Im + h;
  constexpr int L = int(sizeof(V) / sizeof(T));
  for (int g = 0; g < n; g += 2 * h) {
    T* pr = re + g;
    T* pi = im + g;
    T* qr = pr + h;
    T* qi = pi + h;
    for (int k = 0; k < h; k += L) {
      const V wr = LoadAs<V>(wre + k), wi = LoadAs<V>(wim + k);
      V tr, ti;
      CMul(wr, wi, LoadAs<V>(qr + k), LoadAs<V>(qi + k), tr, ti);
      const V ar = LoadAs<V>(pr + k), ai = LoadAs<V>(pi + k);
      StoreAs(qr + k, ar - tr);
      StoreAs(qi + k, ai - ti);
      StoreAs(pr + k, ar + tr);
      StoreAs(pi + k, ai + ti);
    }
  }
}

// Two passes at once, half-sizes h and 2h (h >= kLanes, 2h tabulated): each
// point is loaded and stored once for both. For k < h the four points
// k, k+h, k+2h, k+3h of a group of 4h take w1 = W_2h^k in the first pass and
// w2 = W_4h^k, W_4h^(k+h) = -i w2 in the second.
template <class T, class V> KESH_INLINE_IN_CLONES inline void TablePassPairOf(T* re, T* im, int n, int h) {
  const Twiddles<T>& tw = TwiddlesOf<T>();
  const T* w1re = tw.Re + h;
  const T* w1im = tw.Im + h;
  const T* w2re = tw.Re + 2 * h;
  const T* w2im = tw.Im + 2 * h;
  constexpr int L = int(sizeof(V) / sizeof(T));
  for (int g = 0; g < n; g += 4 * h) {
    T* r0 = re + g;
    T* i0 = im + g;
    T* r1 = r0 + h;
    T* i1 = i0 + h;
    T* r2 = r1 + h;
    T* i2 = i1 + h;
    T* r3 = r2 + h;
    T* i3 = i2 + h;
    for (int k = 0; k < h; k += L) {
      const V ar = LoadAs<V>(w1re + k), ai = LoadAs<V>(w1im + k);
      const V br = LoadAs<V>(w2re + k), bi = LoadAs<V>(w2im + k);
      const V x0r = LoadAs<V>(r0 + k), x0i = LoadAs<V>(i0 + k);
      const V x1r = LoadAs<V>(r1 + k), x1i = LoadAs<V>(i1 + k);
      const V x2r = LoadAs<V>(r2 + k), x2i = LoadAs<V>(i2 + k);
      const V x3r = LoadAs<V>(r3 + k), x3i = LoadAs<V>(i3 + k);
      // first pass
      V t1r, t1i, t3r, t3i;
      CMul(ar, ai, x1r, x1i, t1r, t1i);
      CMul(ar, ai, x3r, x3i, t3r, t3i);
      const V b0r = x0r + t1r, b0i = x0i + t1i;
      const V b1r = x0r - t1r, b1i = x0i - t1i;
      const V b2r = x2r + t3r, b2i = x2i + t3i;
      const V b3r = x2r - t3r, b3i = x2i - t3i;
      // second pass; v = -i (w2 b3)
      V ur, ui, sr, si;
      CMul(br, bi, b2r, b2i, ur, ui);
      CMul(br, bi, b3r, b3i, sr, si);
      const V vr = si, vi = -sr;
      StoreAs(r0 + k, b0r + ur);
      StoreAs(i0 + k, b0i + ui);
      StoreAs(r2 + k, b0r - ur);
      StoreAs(i2 + k, b0i - ui);
      StoreAs(r1 + k, b1r + vr);
      StoreAs(i1 + k, b1i + vi);
      StoreAs(r3 + k, b1r - vr);
      StoreAs(i3 + k, b1i - vi);
    }
  }
}

// The passes on lane vectors, and on wide ones for half-sizes of at least
// their lanes.
template <class T> void TablePass(T* re, T* im, int n, int h) { TablePassOf<T, Vec<T>>(re, im, n, h); }
template <class T> void TablePassPair(T* re, T* im, int n, int h) { TablePassPairOf<T, Vec<T>>(re, im, n, h); }
template <class T> KESH_VECTOR_CLONES void TablePassWide(T* re, T* im, int n, int h) {
  TablePassOf<T, Wide<T>>(re, im, n, h);
}
template <class T> KESH_VECTOR_CLONES void TablePassPairWide(T* re, T* im, int n, int h) {
  TablePassPairOf<T, Wide<T>>(re, im, n, h);
}

// One pass of any half-size, twiddles from Twiddle() one k at a time.
template <class T> void GenericPass(T* re, T* im, int n, int h, int have) {
  for (int k = 0; k < h; k++) {
    T wr, wi;
    Twiddle(h, k, have, wr, wi);
    for (int p = k; p < n; p += 2 * h) {
      const int q = p + h;
      T tr, ti;
      CMul(wr, wi, re[q], im[q], tr, ti);
      re[q] = re[p] - tr;
      im[q] = im[p] - ti;
      re[p] += tr;
      im[p] += ti;
    }
  }
}

template <class T> void Radix2(T* re, T* im, int power) {
  if (!ValidPower(power) || power == 0) return;
  const int n = 1 << power;
  int h = 1;
  if (power >= 2) {
    FirstTwoPasses(re, im, n);
    h = 4;
  }
  const int have = h < n ? EnsureTwiddles<T>(n / 2) : 0;
  while (h < n) {
    if (h >= kLanes<T> && 4 * h <= n && 2 * h <= have) {
      if (h >= kWideLanes<T>) TablePassPairWide(re, im, n, h);
      else TablePassPair(re, im, n, h);
      h *= 4;
    } else {
      if (h >= kWideLanes<T> && h <= have) TablePassWide(re, im, n, h);
      else if (h >= kLanes<T> && h <= have) TablePass(re, im, n, h);
      else GenericPass(re, im, n, h, have);
      h *= 2;
    }
  }
}

// Bit-reversed copy; an in-place call goes through a copy on the stack when
// it fits, since gathering is much faster than exchanging pairs in place.
template <class T> void Reorder(T* dst, const T* src, int power) {
  if (dst == src && power > 0 && (1 << power) <= kStackElements) {
    T copy[kStackElements];
    std::memcpy(copy, src, sizeof(T) * (size_t(1) << power));
    RBitRev(dst, static_cast<const T*>(copy), power);
  } else {
    RBitRev(dst, src, power);
  }
}

template <class T> void CFFT(T* re, T* im, const T* xre, const T* xim, int power) {
  if (!ValidPower(power)) return;
  Reorder(re, xre, power);
  Reorder(im, xim, power);
  Radix2(re, im, power);
}

// The inverse through the forward transform with real and imaginary parts
// exchanged (that exchange is i times the conjugate), then scaled by 1 / N.
template <class T> void ICFFT(T* yre, T* yim, const T* re, const T* im, int power) {
  if (!ValidPower(power)) return;
  CFFT(yim, yre, im, re, power);
  const int n = 1 << power;
  const T scale = T(1) / static_cast<T>(n);
  for (int i = 0; i < n; i++) {
    yre[i] *= scale;
    yim[i] *= scale;
  }
}

// re[n-k] := re[k], im[n-k] := -im[k] for k = 1 .. n/2 - 1.
template <class T> void Mirror(T* re, T* im, int n) {
  const int h = n / 2;
  int k = 1;
  constexpr int L = kLanes<T>;
  for (; k + L <= h; k += L) {
    StoreReversed(re + n - k, Load(re + k));
    StoreReversed(im + n - k, -Load(im + k));
  }
  for (; k < h; k++) {
    re[n - k] = re[k];
    im[n - k] = -im[k];
  }
}

// Real forward transform: the even and odd samples form an N/2-point complex
// sequence z, whose transform Z gives X[k] = E[k] + W^k O[k] with
// E = (Z[k] + conj Z[m-k]) / 2, O = (Z[k] - conj Z[m-k]) / 2i, W = e^(-2 pi i / N);
// X[m-k] follows from the same terms as conj(E - W^k O).
// Written for scalars and lane vectors alike (half is 0.5 in every lane).
template <class V> inline void SplitPair(V ar, V ai, V br, V bi, V wr, V wi, V half, V& xr, V& xi, V& yr, V& yi) {
  const V er = half * (ar + br), ei = half * (ai - bi);
  const V orr = half * (ai + bi), oi = half * (br - ar);
  V tr, ti;
  CMul(wr, wi, orr, oi, tr, ti);
  xr = er + tr;
  xi = ei + ti;
  yr = er - tr;
  yi = ti - ei;
}

// zr[j] = x[2 rev(j)] and zi[j] = x[2 rev(j) + 1] for j < m = 2^half, rev
// reversing `half` >= 2 bits. With j = 4q + t, rev(j) = rev(t) m/4 + rev'(q)
// (rev' over half - 2 bits, rev(t) = 0, 2, 1, 3), so one reversal serves
// four points.
template <class T> void GatherReversedPairs(T* zr, T* zi, const T* x, int half) {
  const int quarter = 1 << (half - 2);
  for (int q = 0; q < quarter; q++) {
    const uint32_t r = half > 2 ? BitReverse(uint32_t(q), half - 2) : 0u;
    const T* p0 = x + 2 * r;
    const T* p1 = x + 2 * (r + 2 * quarter);
    const T* p2 = x + 2 * (r + quarter);
    const T* p3 = x + 2 * (r + 3 * quarter);
    T* a = zr + 4 * q;
    T* b = zi + 4 * q;
    if constexpr (std::is_same_v<T, float> && kLanes<T> == 4) {
      // Each pair is one 8-byte load; the real and imaginary lanes are then
      // picked out of two vectors.
      typedef float Pair __attribute__((vector_size(8)));
      Pair v0, v1, v2, v3;
      std::memcpy(&v0, p0, sizeof v0);
      std::memcpy(&v1, p1, sizeof v1);
      std::memcpy(&v2, p2, sizeof v2);
      std::memcpy(&v3, p3, sizeof v3);
      const Vec<float> lo = __builtin_shufflevector(v0, v1, 0, 1, 2, 3);
      const Vec<float> hi = __builtin_shufflevector(v2, v3, 0, 1, 2, 3);
      Store(a, __builtin_shufflevector(lo, hi, 0, 2, 4, 6));
      Store(b, __builtin_shufflevector(lo, hi, 1, 3, 5, 7));
    } else {
      a[0] = p0[0], b[0] = p0[1];
      a[1] = p1[0], b[1] = p1[1];
      a[2] = p2[0], b[2] = p2[1];
      a[3] = p3[0], b[3] = p3[1];
    }
  }
}

template <class T> void RFFT(T* re, T* im, const T* x, int power) {
  if (!ValidPower(power)) return;
  if (power == 0) {
    re[0] = x[0];
    im[0] = 0;
    return;
  }
  const int n = 1 << power;
  const int m = n / 2;
  const int half = power - 1;
  // z is gathered straight into bit-reversed order. Its real parts go to re, or,
  // when re is x (still being read), to the upper half of im, which is only
  // filled at the very end.
  T* zr = re == x ? im + m : re;
  T* zi = im;
  if (half == 0) {
    zr[0] = x[0];
    zi[0] = x[1];
  }
  if (half >= 2) {
    GatherReversedPairs(zr, zi, x, half);
  } else {
    for (int j = 0; half > 0 && j < m; j++) {
      const uint32_t r = BitReverse(uint32_t(j), half);
      zr[j] = x[2 * r];
      zi[j] = x[2 * r + 1];
    }
  }
  Radix2(zr, zi, half);

  // Every pair (k, m-k) is read before it is written, so zr may be re.
  const T z0r = zr[0], z0i = zi[0];
  re[0] = z0r + z0i;
  im[0] = 0;
  re[m] = z0r - z0i;
  im[m] = 0;
  int k = 1;
  const Twiddles<T>& tw = TwiddlesOf<T>();
  const int have = EnsureTwiddles<T>(m);
  if (m <= have) {
    // Blocks of lanes from both ends while they do not meet.
    constexpr int L = kLanes<T>;
    const Vec<T> hv = Vec<T>{} + T(0.5);
    for (; 2 * (k + L - 1) < m; k += L) {
      const int l = m - k;
      const Vec<T> ar = Load(zr + k), ai = Load(zi + k);
      const Vec<T> br = LoadReversed(zr + l), bi = LoadReversed(zi + l);
      const Vec<T> wr = Load(tw.Re + m + k), wi = Load(tw.Im + m + k);
      Vec<T> xr, xi, yr, yi;
      SplitPair(ar, ai, br, bi, wr, wi, hv, xr, xi, yr, yi);
      Store(re + k, xr);
      Store(im + k, xi);
      StoreReversed(re + l, yr);
      StoreReversed(im + l, yi);
    }
  }
  for (; k <= m / 2; k++) {
    const int l = m - k;
    T wr, wi;
    Twiddle(m, k, have, wr, wi);
    SplitPair(zr[k], zi[k], zr[l], zi[l], wr, wi, T(0.5), re[k], im[k], re[l], im[l]);
  }
  Mirror(re, im, n);
}

// The terms of one pair (k, m-k) of the real inverse, for scalars and lane
// vectors alike: O = (X[k] - conj X[m-k]) * conj(W^k), and the pair of Z
// values p (at k) and q (at m-k).
template <class V> inline void MergePair(V ar, V ai, V br, V bi, V wr, V wi, V& pr, V& pi, V& qr, V& qi) {
  const V er = ar + br, ei = ai - bi;
  const V dr = ar - br, di = ai + bi;
  const V orr = dr * wr + di * wi;
  const V oi = di * wr - dr * wi;
  pr = er - oi;
  pi = ei + orr;
  qr = er + oi;
  qi = orr - ei;
}

// y[2j] = zr[j] scale and y[2j + 1] = zi[j] scale for j < m, a block of lanes
// at a time, where zr may be y + m: going forwards, the block at j is read
// before its stores, which reach no further than y[2j + 2L - 1] < y[m + j + L],
// the first value not read yet.
template <class T> void InterleaveScaled(T* y, const T* zr, const T* zi, int m, T scale) {
  constexpr int L = kLanes<T>;
  const Vec<T> s = Vec<T>{} + scale;
  int j = 0;
  for (; j + L <= m; j += L) {
    const Vec<T> r = Load(zr + j) * s, i = Load(zi + j) * s;
    if constexpr (L == 4) {
      Store(y + 2 * j, __builtin_shufflevector(r, i, 0, 4, 1, 5));
      Store(y + 2 * j + L, __builtin_shufflevector(r, i, 2, 6, 3, 7));
    } else {
      Store(y + 2 * j, __builtin_shufflevector(r, i, 0, 2));
      Store(y + 2 * j + L, __builtin_shufflevector(r, i, 1, 3));
    }
  }
  for (; j < m; j++) {
    const T r = zr[j] * scale, i = zi[j] * scale;
    y[2 * j] = r;
    y[2 * j + 1] = i;
  }
}

// Real inverse: rebuilds 2Z from bins 0 .. N/2, runs the unscaled N/2-point
// inverse (the forward transform with parts exchanged), and interleaves the
// real and imaginary results into y scaled by 1 / N. The real parts of Z are
// kept in the upper half of y, which is free even when y is re (only bins
// 0 .. N/2 are read, and bin N/2 is read first).
template <class T> void IRFFT(T* y, const T* re, const T* im, int power) {
  if (!ValidPower(power)) return;
  if (power == 0) {
    y[0] = re[0];
    return;
  }
  const int n = 1 << power;
  const int m = n / 2;
  const int half = power - 1;
  T stack[kStackElements];
  T* zi = m <= kStackElements ? stack : static_cast<T*>(std::malloc(sizeof(T) * static_cast<size_t>(m)));
  if (!zi) {
    for (int i = 0; i < n; i++) y[i] = 0;
    return;
  }
  T* zr = y + m;
  auto rev = [half](int k) { return half > 0 ? BitReverse(uint32_t(k), half) : 0u; };
  const T x0 = re[0], xm = re[m];
  zr[0] = x0 + xm;  // bit reverse of 0 is 0
  zi[0] = x0 - xm;
  int k = 1;
  const Twiddles<T>& tw = TwiddlesOf<T>();
  const int have = EnsureTwiddles<T>(m);
  if (m <= have) {
    constexpr int L = kLanes<T>;
    for (; 2 * (k + L - 1) < m; k += L) {
      const int l = m - k;
      const Vec<T> ar = Load(re + k), ai = Load(im + k);
      const Vec<T> br = LoadReversed(re + l), bi = LoadReversed(im + l);
      const Vec<T> wr = Load(tw.Re + m + k), wi = Load(tw.Im + m + k);
      Vec<T> pr, pi, qr, qi;
      MergePair(ar, ai, br, bi, wr, wi, pr, pi, qr, qi);
      for (int j = 0; j < L; j++) {
        const uint32_t rk = rev(k + j), rl = rev(l - j);
        zr[rk] = pr[j];
        zi[rk] = pi[j];
        zr[rl] = qr[j];
        zi[rl] = qi[j];
      }
    }
  }
  for (; k <= m / 2; k++) {
    const int l = m - k;
    T wr, wi;
    Twiddle(m, k, have, wr, wi);
    const uint32_t rk = rev(k), rl = rev(l);
    MergePair(re[k], im[k], re[l], im[l], wr, wi, zr[rk], zi[rk], zr[rl], zi[rl]);
  }
  Radix2(zi, zr, half);
  InterleaveScaled(y, zr, zi, m, T(1) / static_cast<T>(n));
  if (zi != stack) std::free(zi);
}

template <class T> void FFTReflect(T* re, T* im, int power) {
  if (!ValidPower(power)) return;
  Mirror(re, im, 1 << power);
}

}  // namespace
}  // namespace kesh

void __Kesh_Init_SinCosTable_Float() { kesh::InitSinCos(__Kesh_SinTable_Float, __Kesh_CosTable_Float); }
void __Kesh_Exit_SinCosTable_Float() { kesh::ExitSinCos(__Kesh_SinTable_Float, __Kesh_CosTable_Float); }
void __Kesh_Init_SinCosTable_Double() { kesh::InitSinCos(__Kesh_SinTable_Double, __Kesh_CosTable_Double); }
const float* __Kesh_CosTableOnFirstUse_Float() { return kesh::EnsureCos(__Kesh_CosTable_Float); }
const double* __Kesh_CosTableOnFirstUse_Double() { return kesh::EnsureCos(__Kesh_CosTable_Double); }
void __Kesh_Exit_SinCosTable_Double() { kesh::ExitSinCos(__Kesh_SinTable_Double, __Kesh_CosTable_Double); }

#define KESH_DEFINE_FFT(Name, T)                                                                                  \
  void Kesh_RFFT_Gnrc_##Name(T* re, T* im, const T* x, int power) { kesh::RFFT(re, im, x, power); }               \
  void Kesh_CFFT_Gnrc_##Name(T* re, T* im, const T* xre, const T* xim, int power) {                               \
    kesh::CFFT(re, im, xre, xim, power);                                                                          \
  }                                                                                                               \
  void Kesh_IRFFT_Gnrc_##Name(T* y, const T* re, const T* im, int power) { kesh::IRFFT(y, re, im, power); }       \
  void Kesh_ICFFT_Gnrc_##Name(T* yre, T* yim, const T* re, const T* im, int power) {                              \
    kesh::ICFFT(yre, yim, re, im, power);                                                                         \
  }                                                                                                               \
  void Kesh_FFTReflect_Gnrc_##Name(T* re, T* im, int power) { kesh::FFTReflect(re, im, power); }                  \
  void Kesh_RBitRev_Gnrc_##Name(T* dst, const T* src, int power) { kesh::RBitRev(dst, src, power); }              \
  void Kesh_CBitRev_Gnrc_##Name(T* dre, T* dim, const T* sre, const T* sim, int power) {                          \
    kesh::RBitRev(dre, sre, power);                                                                               \
    kesh::RBitRev(dim, sim, power);                                                                               \
  }                                                                                                               \
  void Kesh_Radix2_Gnrc_##Name(T* re, T* im, int power) { kesh::Radix2(re, im, power); }

KESH_DEFINE_FFT(Float, float)
KESH_DEFINE_FFT(Double, double)

namespace {

// Tables are built on first use; whatever was built is freed at unload.
KESH_AT_UNLOAD void UnloadFFTTables() {
  __Kesh_Exit_SinCosTable_Float();
  __Kesh_Exit_SinCosTable_Double();
  kesh::ExitTwiddles<float>();
  kesh::ExitTwiddles<double>();
}

}  // namespace
