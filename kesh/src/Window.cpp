#include "kesh/Window.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "InterpDetail.h"

namespace kesh::detail {
namespace {

// Shape coefficients, single precision in both twins.
constexpr float kHammingA = 0.54f;
constexpr float kHammingB = 0.46f;
constexpr float kBlackmanA = 0.42f;
constexpr float kBlackmanC = 0.08f;

// cos(2 pi p / steps) for a table position p in [0, steps]: the table entry
// below p blended linearly with the next (position `steps` is entry 65536).
template <class T>
inline T TableCosAt(T p) {
  int i = static_cast<int>(p);
  if (i > Kesh_SinCosTable_Steps - 1) i = Kesh_SinCosTable_Steps - 1;
  const T* c = CosTable<T>();
  return c[i] + (c[i + 1] - c[i]) * (p - static_cast<T>(i));
}

// cos(2 pi turns) for any number of turns (the fraction of the turn is used).
template <class T>
inline T TableCos(T turns) {
  constexpr T kSteps = T(Kesh_SinCosTable_Steps);
  T p = turns * kSteps;
  if (!(p >= T(0) && p <= kSteps)) {
    p -= kSteps * std::floor(p / kSteps);
    if (!(p >= T(0) && p <= kSteps)) p = T(0);  // NaN or infinity
  }
  return TableCosAt(p);
}

enum class Shape { Hanning, Hamming, Blackman };

// Value at table position p = steps * x / (N - 1). Inside the window (p in
// [0, steps]) only the doubled angle needs reducing, which keeps the
// whole-window loops free of the general reduction.
template <Shape S, class T, bool kInside>
inline T ShapeAt(T p) {
  constexpr T kSteps = T(Kesh_SinCosTable_Steps);
  const T c1 = kInside ? TableCosAt(p) : TableCos(p / kSteps);
  if constexpr (S == Shape::Hanning) {
    return T(0.5) * (T(1) - c1);
  } else if constexpr (S == Shape::Hamming) {
    return T(kHammingA) - T(kHammingB) * c1;
  } else {
    T c2;
    if constexpr (kInside) {
      T p2 = p + p;
      if (p2 > kSteps) p2 -= kSteps;
      c2 = TableCosAt(p2);
    } else {
      c2 = TableCos((p + p) / kSteps);
    }
    return T(kBlackmanA) - T(0.5) * c1 + T(kBlackmanC) * c2;
  }
}

// Table steps per sample, steps / (N - 1), shared by the value function and
// the whole-window loops so that both give identical samples.
template <class T>
inline T PositionScale(int N) {
  return T(Kesh_SinCosTable_Steps) / static_cast<T>(N - 1);
}

// A window of one sample (or none) is its own centre, the peak.
template <Shape S, class T>
inline T WindowValue(T x, int N) {
  if (N <= 1) return ShapeAt<S, T, true>(T(Kesh_SinCosTable_Steps / 2));
  const T p = x * PositionScale<T>(N);
  return p >= T(0) && p <= T(Kesh_SinCosTable_Steps) ? ShapeAt<S, T, true>(p) : ShapeAt<S, T, false>(p);
}

template <Shape S, class T>
void GenWindow(T* dst, int N) {
  if (N <= 1) {
    if (N == 1) dst[0] = WindowValue<S, T>(T(0), 1);
    return;
  }
  const T scale = PositionScale<T>(N);
  for (int i = 0; i < N; i++) dst[i] = ShapeAt<S, T, true>(static_cast<T>(i) * scale);
}

template <Shape S, class T>
void ApplyWindow(T* dst, const T* src, int N) {
  if (N <= 1) {
    if (N == 1) dst[0] = src[0] * WindowValue<S, T>(T(0), 1);
    return;
  }
  const T scale = PositionScale<T>(N);
  for (int i = 0; i < N; i++) dst[i] = src[i] * ShapeAt<S, T, true>(static_cast<T>(i) * scale);
}

// ---- fast window generator ---------------------------------------------------

// The rows of a table share one zeroed block (windows[0] is its start), so
// pages that only margins cover are never touched.
template <class T>
void FreeWindows(T** windows, int count) {
  if (!windows) return;
  if (count > 0) std::free(windows[0]);
  std::free(windows);
}

template <class T>
void FWindowCtor(FWindow<T>* fw) {
  fw->Min = fw->Max = fw->Step = T(0);
  fw->SizeFunc = nullptr;
  fw->ValueFunc = nullptr;
  fw->Windows = nullptr;
  fw->WindowNum = 0;
  fw->MaxSize = 0;
}

template <class T>
void FWindowReset(FWindow<T>* fw) {
  FreeWindows(fw->Windows, fw->WindowNum);
  fw->Windows = nullptr;
  fw->WindowNum = 0;
  fw->MaxSize = 0;
}

template <class T>
inline T TabulatedLength(const FWindow<T>* fw, int k) {
  return static_cast<T>(k) * fw->Step + fw->Min;
}

// The shapes' own value functions, so a generator on one of them fills its
// windows by the whole-window loop.
template <class T> struct ShapeValues;
template <> struct ShapeValues<float> {
  static constexpr float (*kHanning)(float, int) = Kesh_Hanning_Valu_Gnrc_Float;
  static constexpr float (*kHamming)(float, int) = Kesh_Hamming_Valu_Gnrc_Float;
  static constexpr float (*kBlackman)(float, int) = Kesh_Blackman_Valu_Gnrc_Float;
};
template <> struct ShapeValues<double> {
  static constexpr double (*kHanning)(double, int) = Kesh_Hanning_Valu_Gnrc_Double;
  static constexpr double (*kHamming)(double, int) = Kesh_Hamming_Valu_Gnrc_Double;
  static constexpr double (*kBlackman)(double, int) = Kesh_Blackman_Valu_Gnrc_Double;
};

// dst[m] = value(m, s) for m < s. For the shapes of this file the loop gives
// the same samples as the value function below the last one; the last is
// taken from the value function, whose position may round past the table.
template <class T>
void FillWindow(T (*value)(T, int), T* dst, int s) {
  using V = ShapeValues<T>;
  if (s > 1 && (value == V::kHanning || value == V::kHamming || value == V::kBlackman)) {
    if (value == V::kHanning) GenWindow<Shape::Hanning, T>(dst, s);
    else if (value == V::kHamming) GenWindow<Shape::Hamming, T>(dst, s);
    else GenWindow<Shape::Blackman, T>(dst, s);
    dst[s - 1] = value(static_cast<T>(s - 1), s);
    return;
  }
  for (int m = 0; m < s; m++) dst[m] = value(static_cast<T>(m), s);
}

template <class T>
int FWindowInitialize(FWindow<T>* fw) {
  if (!fw->SizeFunc || !fw->ValueFunc) return 0;
  if (!std::isfinite(fw->Min) || !std::isfinite(fw->Max)) return 0;
  if (fw->Min > fw->Max || !(fw->Step > T(0))) return 0;

  int count = 0;
  int maxSize = 0;
  for (;; count++) {
    const T length = TabulatedLength(fw, count);
    if (!(length < fw->Max)) break;
    if (count == INT32_MAX) return 0;
    const int s = fw->SizeFunc(length);
    if (s < 0) return 0;
    if (s > maxSize) maxSize = s;
  }
  const int lastSize = fw->SizeFunc(fw->Max);
  if (lastSize > maxSize) maxSize = lastSize;

  // Build the new table completely before dropping the old one, so that a
  // failure leaves the generator as it was.
  T** windows = nullptr;
  if (count > 0) {
    windows = static_cast<T**>(std::calloc(static_cast<size_t>(count), sizeof(T*)));
    if (!windows) return 0;
    const size_t row = static_cast<size_t>(maxSize > 0 ? maxSize : 1);
    if (row > SIZE_MAX / sizeof(T) / static_cast<size_t>(count)) {
      std::free(windows);
      return 0;
    }
    T* block = static_cast<T*>(std::calloc(row * static_cast<size_t>(count), sizeof(T)));
    if (!block) {
      std::free(windows);
      return 0;
    }
    for (int k = 0; k < count; k++) {
      T* w = block + row * static_cast<size_t>(k);
      windows[k] = w;
      const int s = fw->SizeFunc(TabulatedLength(fw, k));
      FillWindow(fw->ValueFunc, w + (maxSize - s) / 2, s);
    }
  }
  FreeWindows(fw->Windows, fw->WindowNum);
  fw->Windows = windows;
  fw->WindowNum = count;
  fw->MaxSize = maxSize;
  return 1;
}

template <class T>
int FWindowGenerate(const FWindow<T>* fw, T* dst, T length) {
  const int count = fw->WindowNum;
  if (count <= 0 || !fw->Windows || !fw->SizeFunc) return 0;
  int s = fw->SizeFunc(length);
  if (s <= 0) return 0;
  // Lengths outside the table take the nearest tabulated window, and no
  // window is wider than the table's.
  if (s > fw->MaxSize) s = fw->MaxSize;
  const T d = (length - fw->Min) / fw->Step;
  int k = 0;
  T t = T(0);
  if (d >= static_cast<T>(count - 1)) {
    k = count - 1;
  } else if (d > T(0)) {
    k = SaturatingFloor(d);
    t = d - static_cast<T>(k);
  }
  const int k2 = k + 1 < count ? k + 1 : k;
  const int offset = (fw->MaxSize - s) / 2;
  const T* a = fw->Windows[k] + offset;
  const T* b = fw->Windows[k2] + offset;
  const T u = T(1) - t;
  for (int m = 0; m < s; m++) dst[m] = u * a[m] + t * b[m];
  return s;
}

// ---- peak curve ----------------------------------------------------------------

template <class P, class V>
void GenPeak(PMatch<P, V>* curve, const V* x, int interval, int n) {
  PMatchClear(curve);
  if (interval < 1 || n < interval) return;
  const int blocks = n / interval;
  for (int i = 0; i < blocks; i++) {
    const int b = i * interval;
    V peak = x[b];
    for (int j = b + 1; j < b + interval; j++)
      if (x[j] > peak) peak = x[j];
    const P centre = (static_cast<P>(b) + static_cast<P>(b + interval)) / P(2);
    PMatchAddPair(curve, centre, peak);
  }
}

}  // namespace
}  // namespace kesh::detail

#define KESH_WINDOW_DEFINE(Name, Twin, T)                                                         \
  T Kesh_##Name##_Valu_Gnrc_##Twin(T x, int N) {                                                  \
    return kesh::detail::WindowValue<kesh::detail::Shape::Name, T>(x, N);                         \
  }                                                                                               \
  int Kesh_##Name##_Size_Gnrc_##Twin(T length) { return kesh::detail::SaturatingTrunc(length); }  \
  void Kesh_Gen##Name##_Gnrc_##Twin(T* dst, int N) {                                              \
    kesh::detail::GenWindow<kesh::detail::Shape::Name, T>(dst, N);                                \
  }                                                                                               \
  void Kesh_##Name##_Gnrc_##Twin(T* dst, const T* src, int N) {                                   \
    kesh::detail::ApplyWindow<kesh::detail::Shape::Name, T>(dst, src, N);                         \
  }

KESH_WINDOW_DEFINE(Hanning, Float, float)
KESH_WINDOW_DEFINE(Hanning, Double, double)
KESH_WINDOW_DEFINE(Hamming, Float, float)
KESH_WINDOW_DEFINE(Hamming, Double, double)
KESH_WINDOW_DEFINE(Blackman, Float, float)
KESH_WINDOW_DEFINE(Blackman, Double, double)
#undef KESH_WINDOW_DEFINE

#define KESH_FWINDOW_DEFINE(Twin, T)                                                                \
  void Kesh_FWindow_Gnrc_##Twin##_Ctor(Kesh_FWindow_##Twin* fw) { kesh::detail::FWindowCtor(fw); }   \
  void Kesh_FWindow_Gnrc_##Twin##_Dtor(Kesh_FWindow_##Twin* fw) { kesh::detail::FWindowReset(fw); }  \
  void Kesh_FWindow_Gnrc_##Twin##_SetPara(Kesh_FWindow_##Twin* fw, T min, T max, T step) {          \
    fw->Min = min;                                                                                  \
    fw->Max = max;                                                                                  \
    fw->Step = step;                                                                                \
  }                                                                                                 \
  void Kesh_FWindow_Gnrc_##Twin##_SetFunc(Kesh_FWindow_##Twin* fw, int (*sizeFunc)(T),              \
                                          T (*valueFunc)(T, int)) {                                 \
    fw->SizeFunc = sizeFunc;                                                                        \
    fw->ValueFunc = valueFunc;                                                                      \
  }                                                                                                 \
  int Kesh_FWindow_Gnrc_##Twin##_Initialize(Kesh_FWindow_##Twin* fw) {                              \
    return kesh::detail::FWindowInitialize(fw);                                                     \
  }                                                                                                 \
  int Kesh_FWindow_Gnrc_##Twin##_Generate(const Kesh_FWindow_##Twin* fw, T* dst, T length) {        \
    return kesh::detail::FWindowGenerate(fw, dst, length);                                          \
  }                                                                                                 \
  void Kesh_FWindow_Gnrc_##Twin##_Reset(Kesh_FWindow_##Twin* fw) { kesh::detail::FWindowReset(fw); }

KESH_FWINDOW_DEFINE(Float, float)
KESH_FWINDOW_DEFINE(Double, double)
#undef KESH_FWINDOW_DEFINE

#define KESH_GENPEAK_DEFINE(PV, P, V)                                                       \
  void Kesh_GenPeak_Gnrc_##PV(PMatch_##PV* curve, const V* x, int interval, int n) {        \
    kesh::detail::GenPeak(curve, x, interval, n);                                           \
  }

KESH_GENPEAK_DEFINE(Float_Float, float, float)
KESH_GENPEAK_DEFINE(Float_Double, float, double)
KESH_GENPEAK_DEFINE(Double_Float, double, float)
KESH_GENPEAK_DEFINE(Double_Double, double, double)
#undef KESH_GENPEAK_DEFINE
