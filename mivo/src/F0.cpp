// One-shot F0 estimators: YIN, the SpecStep and Peak bin searches, the
// phase-advance refinement over two spectra, and the secure estimate.

#define MIVO_SOURCE_UNIT "Mivo/src/_F0"

#include "mivo/F0.h"

#include <cmath>
#include <cstring>
#include <type_traits>
#include <cstdlib>
#include <limits>

#include "F0Common.h"
#include "F0Scratch.h"
#include "kesh/Compiler.h"
#include "RAssert.h"
#include "sorv/Container/ListInt.h"
#include "sorv/Routines.h"

namespace mivo {

template <class T>
void detail::F0Scratch_Ctor(detail::F0Scratch<T>* s) {
  s->Block = nullptr;
  s->BlockSize = 0;
  sorv::Spectrum_Ctor(&s->Frame1);
  sorv::Spectrum_Ctor(&s->Frame2);
  sorv::Spectrum_Ctor(&s->Log);
  s->Log.NoPhase = 1;  // only magnitudes are read from the copy
  s->FreshRate = s->Frame1.SampleRate;
}

template <class T>
void detail::F0Scratch_Dtor(detail::F0Scratch<T>* s) {
  std::free(s->Block);
  s->Block = nullptr;
  s->BlockSize = 0;
  sorv::Spectrum_Dtor(&s->Frame1);
  sorv::Spectrum_Dtor(&s->Frame2);
  sorv::Spectrum_Dtor(&s->Log);
}

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// Filled into the normalised-difference slots before they are computed; the
// refinement of lag 1 reads slot 0 with this value.
constexpr double kYINFill = 100.0;

// SpecStep compares log magnitudes on the level of a 2048-point transform and
// raises everything below this floor to it, so that noise-floor wiggles do
// not count as peaks.
constexpr double kSpecStepRefSize = 2048.0;
constexpr double kSpecStepFloor = -1.0;

// Bins of an N-point spectrum: 0 .. N/2.
inline int TopBin(int n) { return n / 2; }

template <class T>
int BinOf(int n, T freq, int rate) {
  return detail::TruncToInt(static_cast<T>(static_cast<T>(n) * freq / static_cast<T>(rate)));
}

// The YIN block of s with room for n elements; null without memory.
template <class T>
T* GrowBlock(detail::F0Scratch<T>* s, size_t n) {
  if (s->BlockSize >= n) return s->Block;
  T* b = static_cast<T*>(std::realloc(s->Block, sizeof(T) * n));
  if (!b) return nullptr;
  s->Block = b;
  s->BlockSize = n;
  return b;
}

// f as a newly constructed N-point log-scale frame with cleared bins: a
// frame whose read fails then reads as it would from a fresh spectrum.
template <class T>
sorv::Spectrum<T>* FreshFrame(sorv::Spectrum<T>* f, int n, int freshRate) {
  if (f->Size != n) sorv::Spectrum_Resize(f, n);
  f->MagnType = sorv::MagnLog;
  f->SampleRate = freshRate;
  detail::ClearSpectrum(f);
  return f;
}

// Runs use(scratch) with working memory for this one call.
template <class T, class Use>
auto WithScratch(Use use) {
  detail::F0Scratch<T> s;
  detail::F0Scratch_Ctor(&s);
  auto result = use(&s);
  detail::F0Scratch_Dtor(&s);
  return result;
}

// YIN differences d(tau + k) = sum over j < W of (x[j] - x[j + tau + k])^2
// for k < count (at most kYINBlock), each summed in order as the vector
// routines would: the difference and its square in the twin, the sum in the
// wider type. The float twin runs sixteen lags at once, one per lane; the
// others go lag by lag.
constexpr int kYINBlock = 16;

typedef kesh::Quad<double> YinDoubles;
typedef float YinFloats8 __attribute__((vector_size(32)));

// acc[0], acc[1] += the squares of v - the eight floats from p, in double.
KESH_INLINE_IN_CLONES inline void AddSquares(YinDoubles* acc, float v, const float* p) {
  YinFloats8 a;
  std::memcpy(&a, p, sizeof a);
  a = v - a;
  a *= a;
  // Widened lane by lane: one conversion per half, where the vector
  // conversion compiles to quarters.
  acc[0] += YinDoubles{a[0], a[1], a[2], a[3]};
  acc[1] += YinDoubles{a[4], a[5], a[6], a[7]};
}

KESH_VECTOR_CLONES void YINBlockFloat(const float* x, int W, int tau, float* out) {
  YinDoubles acc[4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  for (int j = 0; j < W; j++) {
    AddSquares(acc, x[j], x + j + tau);
    AddSquares(acc + 2, x[j], x + j + tau + 8);
  }
  for (int q = 0; q < 4; q++)
    for (int k = 0; k < 4; k++) out[4 * q + k] = static_cast<float>(acc[q][k]);
}

template <class T>
void YINDifferences(const T* x, T* scratch, int W, int tau, int count, T* out) {
  using R = sorv::Routines<T>;
  if constexpr (std::is_same_v<T, float>) {
    if (count == kYINBlock) return YINBlockFloat(x, W, tau, out);
  }
  for (int k = 0; k < count; k++) {
    R::VSub(scratch, x, x + tau + k, W);
    R::VMul(scratch, scratch, scratch, W);
    out[k] = R::VSum(scratch, 0, W);
  }
}

}  // namespace

template <class T>
T detail::F0FromWave_YINWith(sorv::Wave<T>* Sorc, int Position, T MinFreq, int WinSize, T Threshold,
                             detail::F0Scratch<T>* s) {
  using R = sorv::Routines<T>;
  const double rate = Sorc->SampleRate;
  const T lagSlots = static_cast<T>(Sorc->SampleRate) / MinFreq;
  if (!(lagSlots >= T(2))) return 0;  // also NaN and negative frequencies
  const int L = lagSlots >= T(kYINMaxLag) ? kYINMaxLag : static_cast<int>(lagSlots);
  if (WinSize <= 0) return 0;  // every difference would be 0: no dip
  const int W = WinSize;

  // One block: the W + L samples read, the W-sample difference scratch, and
  // the L slots of d and of d'.
  T* x = GrowBlock(s, static_cast<size_t>(W) * 2 + static_cast<size_t>(L) * 3);
  if (!x) return 0;
  T* scratch = x + W + L;
  T* d = scratch + W;  // L slots
  T* dn = d + L;       // L slots
  R::VSet(dn, static_cast<T>(kYINFill), L);
  R::VSet(d, T(0), L);
  detail::ReadZeroPadded(Sorc, x, Position, W + L);

  double sum = 0;  // sum of d(1) .. d(tau - 1)
  int stop = -1;   // the stop lag n, once set
  T block[kYINBlock];
  int blockStart = 1, blockCount = 0;
  for (int tau = 1; tau < L; tau++) {
    if (tau >= blockStart + blockCount) {
      blockStart = tau;
      blockCount = L - tau < kYINBlock ? L - tau : kYINBlock;
      YINDifferences(x, scratch, W, tau, blockCount, block);
    }
    d[tau] = block[tau - blockStart];
    dn[tau] = tau == 1 ? std::numeric_limits<T>::infinity()
                       : static_cast<T>(tau * static_cast<double>(d[tau]) / sum);
    sum += d[tau];
    if (stop < 0 && dn[tau] < Threshold) stop = static_cast<int>(1.5 * tau);
    if (stop >= 0 && tau >= stop) break;
  }

  T result = 0;
  if (stop >= 0) {
    const int M = L < stop ? L : stop;
    int m = 1;
    for (int k = 2; k < M; k++)
      if (dn[k] < dn[m]) m = k;
    double delta = 0;
    // Slot L would lie outside d': the last slot is taken as it is.
    if (m + 1 < L) {
      const double a = dn[m - 1], b = dn[m], c = dn[m + 1];
      const double w = (a + c) / 2 - b;
      delta = (w - (c - b)) / w * 0.5;
      // Also catches a flat or infinite neighbourhood (NaN).
      if (!(std::fabs(delta) <= 1)) delta = 0;
    }
    result = static_cast<T>(rate / (m + delta));
  }
  return result;
}

template <class T>
T F0FromWave_YIN(sorv::Wave<T>* Sorc, int Position, T MinFreq, int WinSize, T Threshold) {
  return WithScratch<T>([&](detail::F0Scratch<T>* s) {
    return detail::F0FromWave_YINWith(Sorc, Position, MinFreq, WinSize, Threshold, s);
  });
}

template <class T>
int detail::F0FromSpectrumB_SpecStepWith(const sorv::Spectrum<T>* Sorc, T LowFreq, T HighFreq,
                                         detail::F0Scratch<T>* s) {
  using R = sorv::Routines<T>;
  const int N = Sorc->Size;
  const T l = static_cast<T>(N) * LowFreq / static_cast<T>(Sorc->SampleRate);
  const int h = BinOf(N, HighFreq, Sorc->SampleRate);
  const int fallback = detail::TruncToInt(static_cast<double>(l + 1));
  const int half = TopBin(N);
  if (half < 1 || !Sorc->Magn) return fallback;

  // Private copy in natural-log scale.
  sorv::Spectrum<T>* c = &s->Log;
  sorv::Spectrum_From(c, Sorc);
  sorv::Spectrum_MagnConv(c, sorv::MagnLog);
  T* M = c->Magn;
  R::VCAdd(M, M, static_cast<T>(std::log(kSpecStepRefSize / N)), half);
  R::VCMax(M, M, static_cast<T>(kSpecStepFloor), half + 1);

  const int W = l > 0 ? detail::TruncToInt(static_cast<double>(l)) : 0;
  const int U = detail::TruncToInt(l > T(2) ? static_cast<double>(l) : 2.0);
  // A candidate needs two bins on either side: the scan stops at half - 2.
  const int end = h < half - 1 ? h : half - 1;
  int result = fallback;
  T best = 0;
  for (int i = U; i < end; i++) {
    if (!(M[i - 2] < M[i - 1] && M[i - 1] < M[i] && M[i] > M[i + 1] && M[i + 1] > M[i + 2])) continue;
    // Largest value of M[W] .. M[i - 3]; -inf for an empty range.
    const T below = R::VMaxElmt(M, W, i - 2);
    const T step = M[i] - below;
    if (step > best) {
      best = step;
      result = i;
    }
  }
  return result;
}

template <class T>
int F0FromSpectrumB_SpecStep(const sorv::Spectrum<T>* Sorc, T LowFreq, T HighFreq) {
  return WithScratch<T>([&](detail::F0Scratch<T>* s) {
    return detail::F0FromSpectrumB_SpecStepWith(Sorc, LowFreq, HighFreq, s);
  });
}

template <class T>
int F0FromSpectrumB_Peak(const sorv::Spectrum<T>* Sorc, T LowFreq, T HighFreq) {
  const int N = Sorc->Size;
  const int i0 = BinOf(N, LowFreq, Sorc->SampleRate);
  const int i1 = BinOf(N, HighFreq, Sorc->SampleRate);
  if (i1 < i0 || N < 2 || !Sorc->Magn) return 0;
  const int lo = i0 > 0 ? i0 : 0;
  const int hi = i1 < TopBin(N) ? i1 : TopBin(N);
  const T* m = Sorc->Magn;
  T best = m[0];
  int result = 0;
  for (int i = lo; i <= hi; i++) {
    if (m[i] > best) {
      best = m[i];
      result = i;
    }
  }
  return result;
}

template <class T>
T F0FromSuccSpectrumAndBin(const sorv::Spectrum<T>* Sorc1, const sorv::Spectrum<T>* Sorc2, int Hop, int Bin) {
  const char* name = MIVO_TWIN_NAME(T, "Mivo_F0FromSuccSpectrumAndBin", "");
  MIVO_RASSERT_IN(name, Sorc1 -> NoPhase != 1 && Sorc2 -> NoPhase != 1, "source spectrums do not contain phase data.");
  MIVO_RASSERT_IN(name, Sorc1 -> Size == Sorc2 -> Size, "unmatching size of spectrums.");
  if (Bin < 0 || Bin > TopBin(Sorc1->Size) || !Sorc1->Phse || !Sorc2->Phse) return 0;
  const double p1 = Sorc1->Phse[Bin];
  const double p2 = Sorc2->Phse[Bin];
  const double advance = p1 > p2 ? p2 + kTwoPi - p1 : p2 - p1;
  return static_cast<T>(Sorc1->SampleRate * advance / kTwoPi / Hop);
}

template <class T>
T F0FromSuccSpectrum_SpecStep(const sorv::Spectrum<T>* Sorc1, const sorv::Spectrum<T>* Sorc2, int Hop,
                              T LowFreq, T HighFreq) {
  const int bin = F0FromSpectrumB_SpecStep(Sorc1, LowFreq, HighFreq);
  if (bin <= 2 || bin > TopBin(Sorc1->Size)) return -1;
  return F0FromSuccSpectrumAndBin(Sorc1, Sorc2, Hop, bin);
}

template <class T>
T F0FromSuccSpectrum_Peak(const sorv::Spectrum<T>* Sorc1, const sorv::Spectrum<T>* Sorc2, int Hop,
                          T LowFreq, T HighFreq) {
  const int i0 = BinOf(Sorc1->Size, LowFreq, Sorc1->SampleRate);
  const int i1 = BinOf(Sorc1->Size, HighFreq, Sorc1->SampleRate);
  if (i1 < i0) return -1;
  const int bin = F0FromSpectrumB_Peak(Sorc1, LowFreq, HighFreq);
  if (bin <= 2) return -1;
  return F0FromSuccSpectrumAndBin(Sorc1, Sorc2, Hop, bin);
}

template <class T>
T detail::F0FromWaveWith(sorv::Wave<T>* Sorc, int Position, int LowFreq, int HighFreq, int Method,
                         detail::F0Scratch<T>* s) {
  // Spelled as the Float twin so that both twins print the same condition.
  using Sorv_Wave_Float = sorv::Wave<T>;
  MIVO_RASSERT_IN(MIVO_TWIN_NAME(T, "_Mivo_F0FromWave", ""),
                  ((Sorv_Wave_Float*)Sorc) -> Window, "source Wave does not contain a window.");
  if (Method != 1 && Method != 2) return 0;
  const int N = Sorc->WinSize;
  const int start = Position - N / 2;

  sorv::Spectrum<T>* s1 = FreshFrame(&s->Frame1, N, s->FreshRate);
  sorv::Spectrum_FromWaveW<T>(s1, Sorc, start);
  const int bin = Method == 1
                      ? detail::F0FromSpectrumB_SpecStepWith(s1, static_cast<T>(LowFreq), static_cast<T>(HighFreq), s)
                      : F0FromSpectrumB_Peak(s1, static_cast<T>(LowFreq), static_cast<T>(HighFreq));
  T result = 0;
  if (bin >= 2 && bin <= TopBin(N)) {
    // The second frame is only needed once a bin was found.
    sorv::Spectrum<T>* s2 = FreshFrame(&s->Frame2, N, s->FreshRate);
    sorv::Spectrum_FromWaveW<T>(s2, Sorc, start + 1);
    result = F0FromSuccSpectrumAndBin(s1, s2, 1, bin);
  }
  return result;
}

template <class T>
T F0FromWave(sorv::Wave<T>* Sorc, int Position, int LowFreq, int HighFreq, int Method) {
  return WithScratch<T>([&](detail::F0Scratch<T>* s) {
    return detail::F0FromWaveWith(Sorc, Position, LowFreq, HighFreq, Method, s);
  });
}

template <class T>
T SecureF0FromWave(sorv::Wave<T>* Sorc, int Position, int Start, int End, int LowFreq, int HighFreq) {
  (void)HighFreq;
  using Sorv_Wave_Float = sorv::Wave<T>;  // see F0FromWave
  MIVO_RASSERT_IN(MIVO_TWIN_NAME(T, "Mivo_SecureF0FromWave", ""),
                  ((Sorv_Wave_Float*)Sorc) -> Window, "source Wave does not contain a window.");
  return WithScratch<T>([&](detail::F0Scratch<T>* s) {
    // YIN votes, counted on the bin grid of the wave's window.
    Sorv_List_Int votes;
    Sorv_List_Int_Ctor(&votes);
    for (long long p = Start; p < End; p += kSecureF0VoteHop) {
      const T f = detail::F0FromWave_YINWith(Sorc, static_cast<int>(p), static_cast<T>(LowFreq),
                                             kSecureF0YINWinSize, static_cast<T>(kSecureF0YINThreshold), s);
      const int b = detail::TruncToInt(f * static_cast<T>(Sorc->WinSize) / static_cast<T>(Sorc->SampleRate));
      if (b > 0) Sorv_List_Int_Add(&votes, b);
    }
    const int count = votes.Frames_Index + 1;
    const long long median = count > 0 ? votes.Frames[(count - 1) / 2] : 0;
    Sorv_List_Int_Dtor(&votes);
    const long long f = Sorc->WinSize > 0 ? median * Sorc->SampleRate / Sorc->WinSize : 0;
    return detail::F0FromWaveWith(Sorc, Position, detail::TruncToInt(kSecureF0LowRatio * f),
                                  detail::TruncToInt(kSecureF0HighRatio * f), 1, s);
  });
}

#define MIVO_F0_INSTANTIATE(T)                                                                               \
  template void detail::F0Scratch_Ctor<T>(detail::F0Scratch<T>*);                                           \
  template void detail::F0Scratch_Dtor<T>(detail::F0Scratch<T>*);                                           \
  template T detail::F0FromWave_YINWith<T>(sorv::Wave<T>*, int, T, int, T, detail::F0Scratch<T>*);          \
  template int detail::F0FromSpectrumB_SpecStepWith<T>(const sorv::Spectrum<T>*, T, T, detail::F0Scratch<T>*); \
  template T detail::F0FromWaveWith<T>(sorv::Wave<T>*, int, int, int, int, detail::F0Scratch<T>*);          \
  template T F0FromWave_YIN<T>(sorv::Wave<T>*, int, T, int, T);                                             \
  template int F0FromSpectrumB_SpecStep<T>(const sorv::Spectrum<T>*, T, T);                                 \
  template int F0FromSpectrumB_Peak<T>(const sorv::Spectrum<T>*, T, T);                                     \
  template T F0FromSuccSpectrumAndBin<T>(const sorv::Spectrum<T>*, const sorv::Spectrum<T>*, int, int);     \
  template T F0FromSuccSpectrum_SpecStep<T>(const sorv::Spectrum<T>*, const sorv::Spectrum<T>*, int, T, T); \
  template T F0FromSuccSpectrum_Peak<T>(const sorv::Spectrum<T>*, const sorv::Spectrum<T>*, int, T, T);     \
  template T F0FromWave<T>(sorv::Wave<T>*, int, int, int, int);                                             \
  template T SecureF0FromWave<T>(sorv::Wave<T>*, int, int, int, int, int);

MIVO_F0_INSTANTIATE(float)
MIVO_F0_INSTANTIATE(double)
#undef MIVO_F0_INSTANTIATE

}  // namespace mivo

#define MIVO_F0_DEFINE(Name, T)                                                                             \
  T Mivo_F0FromWave_YIN_##Name(Sorv_Wave_##Name* Sorc, int Position, T MinFreq, int WinSize, T Threshold) { \
    return mivo::F0FromWave_YIN(Sorc, Position, MinFreq, WinSize, Threshold);                               \
  }                                                                                                         \
  int Mivo_F0FromSpectrumB_SpecStep_##Name(const Sorv_Spectrum_##Name* Sorc, T LowFreq, T HighFreq) {       \
    return mivo::F0FromSpectrumB_SpecStep(Sorc, LowFreq, HighFreq);                                         \
  }                                                                                                         \
  int Mivo_F0FromSpectrumB_Peak_##Name(const Sorv_Spectrum_##Name* Sorc, T LowFreq, T HighFreq) {           \
    return mivo::F0FromSpectrumB_Peak(Sorc, LowFreq, HighFreq);                                             \
  }                                                                                                         \
  T Mivo_F0FromSuccSpectrumAndBin_##Name(const Sorv_Spectrum_##Name* Sorc1,                                 \
                                         const Sorv_Spectrum_##Name* Sorc2, int Hop, int Bin) {             \
    return mivo::F0FromSuccSpectrumAndBin(Sorc1, Sorc2, Hop, Bin);                                          \
  }                                                                                                         \
  T Mivo_F0FromSuccSpectrum_SpecStep_##Name(const Sorv_Spectrum_##Name* Sorc1,                              \
                                            const Sorv_Spectrum_##Name* Sorc2, int Hop, T LowFreq,          \
                                            T HighFreq) {                                                   \
    return mivo::F0FromSuccSpectrum_SpecStep(Sorc1, Sorc2, Hop, LowFreq, HighFreq);                         \
  }                                                                                                         \
  T Mivo_F0FromSuccSpectrum_Peak_##Name(const Sorv_Spectrum_##Name* Sorc1,                                  \
                                        const Sorv_Spectrum_##Name* Sorc2, int Hop, T LowFreq,              \
                                        T HighFreq) {                                                       \
    return mivo::F0FromSuccSpectrum_Peak(Sorc1, Sorc2, Hop, LowFreq, HighFreq);                             \
  }                                                                                                         \
  T Mivo_F0FromWave_SpecStep_##Name(Sorv_Wave_##Name* Sorc, int Position, int LowFreq, int HighFreq) {      \
    return mivo::F0FromWave(Sorc, Position, LowFreq, HighFreq, 1);                                          \
  }                                                                                                         \
  T Mivo_F0FromWave_Peak_##Name(Sorv_Wave_##Name* Sorc, int Position, int LowFreq, int HighFreq) {          \
    return mivo::F0FromWave(Sorc, Position, LowFreq, HighFreq, 2);                                          \
  }                                                                                                         \
  T _Mivo_F0FromWave_##Name(Sorv_Wave_##Name* Sorc, int Position, int LowFreq, int HighFreq, int Method) {  \
    return mivo::F0FromWave(Sorc, Position, LowFreq, HighFreq, Method);                                     \
  }                                                                                                         \
  T Mivo_SecureF0FromWave_##Name(Sorv_Wave_##Name* Sorc, int Position, int Start, int End, int LowFreq,    \
                                 int HighFreq) {                                                            \
    return mivo::SecureF0FromWave(Sorc, Position, Start, End, LowFreq, HighFreq);                           \
  }

MIVO_F0_DEFINE(Float, float)
MIVO_F0_DEFINE(Double, double)
