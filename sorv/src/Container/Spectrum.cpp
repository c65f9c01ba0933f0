/*
 * Converts frames of Size samples to and from a half spectrum of Size / 2 + 1 magnitudes and
 * phases. The analysis calls for real input prepare a frame in scratch space and end in
 * Spectrum_FromReal, which swaps the halves, transforms and stores polar values through
 * Spectrum_Cplx2Arg. Synthesis runs the other way, through Spectrum_Arg2Cplx, the inverse
 * transform and a second swap. MagnType tells which scale Magn is in, and both polar conversions
 * follow it. The transforms get the length only as its base-2 logarithm, so Size has to be a power
 * of two.
 */
#include "sorv/Container/Spectrum.h"

#include <cmath>
#include <math.h>  // sincosf
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "ArrayAlloc.h"
#include "Scratch.h"
#include "sorv/Energy.h"
#include "sorv/RAssert.h"
#include "sorv/Routines.h"

#if defined(ZEPA_HAVE_LIBMVEC)
// glibc's vector math library (libmvec) holds 4- and 8-lane versions of
// these, accurate to an ulp; declared as SIMD functions, the loops marked
// "omp simd" below call them a vector of bins at a time.
extern "C" {
// The notinbranch variants serve calls made unconditionally in a vector loop, so the loops below
// must not put these calls behind a per-bin condition.
__attribute__((__simd__("notinbranch"))) float expf(float) noexcept;
__attribute__((__simd__("notinbranch"))) void sincosf(float, float*, float*) noexcept;
}
#endif

namespace sorv {

namespace {

constexpr const char* kSpectrumUnit = "Sorv/src/Container/_Spectrum";
constexpr int kLineFromWaveW = 109;
constexpr int kSpectrumDefaultRate = 44100;

// The shortened conversion factors between the two logarithmic scales.
constexpr double kLnToDB = 8.6858;
// Multiplied by kLnToDB this gives about 0.999996, not 1, so a trip from decibel to log and back
// is slightly off: 100 dB returns as about 99.9996.
constexpr double kDBToLn = 0.11513;

const Sorv_Class kSpectrumFloat = {"Sorv_Spectrum_Float", nullptr, nullptr};
const Sorv_Class kSpectrumDouble = {"Sorv_Spectrum_Double", nullptr, nullptr};

constexpr double kPi = 3.14159265358979323846;

// The spectrum of a real frame is conjugate-symmetric, so bins 0 to n/2 describe it fully: 1024
// samples need 513 bins, 1 sample needs 1, and an empty frame none.
template <class T>
int Bins(int n) {
  return n > 0 ? n / 2 + 1 : 0;
}

// Decibels are amplitude decibels: 20 dB gives 10^(0.05 * 20) = 10. A type that is neither log nor
// decibel is taken as linear.
template <class T>
T LinearOf(T m, int type) {
  switch (type) {
    case MagnLog: return std::exp(m);
    case MagnDecibel: return std::pow(T(10), T(0.05) * m);
    default: return m;
  }
}

// Swaps the two halves of an N-sample frame (N even), or copies a 1-sample one.
template <class T>
void SwapHalves(T* dst, const T* src, int n) {
  // Eight samples 0 to 7 become 4 5 6 7 0 1 2 3. The frame's centre lands at index 0, so phases
  // are measured from the centre, and a second swap restores the order. dst and src must not
  // overlap, since the second copy still reads the start of src after the first has written dst.
  const int h = n / 2;
  if (h == 0) {
    if (n == 1) dst[0] = src[0];
    return;
  }
  Routines<T>::VCopy(dst, src + h, h);
  Routines<T>::VCopy(dst + h, src, h);
}

// The frame synthesised from the spectrum, into out (N values); needs 2N
// values of work space.
template <class T>
void Synthesise(const Spectrum<T>* s, T* out, T* work) {
  const int n = s->Size, p = Sorv_IntLogOf2(n);
  T* re = work;
  T* im = work + n;
  // The real inverse reads bins 0 .. n/2 only: the upper half needs no mirror.
  Spectrum_Arg2Cplx(s, re, im, Bins<T>(n));
  // The real output overwrites re, so the frame still has its halves swapped there; the swap then
  // needs out to be a separate array.
  Routines<T>::IRFFT(re, re, im, p);
  SwapHalves(out, re, n);
}

// Runs use(work, n) with scratch space for perSize * n values, n the
// spectrum's Size; nothing happens for an empty spectrum or when no scratch
// space is left.
template <class T, class S, class Use>
void WithScratch(S* s, long perSize, Use use) {
  const int n = s->Size;
  if (n <= 0) return;
  // perSize is a long, so the product is not computed in int.
  Scratch<T> work(perSize * n);
  if (!work.get()) return;
  use(work.get(), n);
}

// Synthesises the frame into scratch space and hands it to use(frame, n).
template <class T, class Use>
void WithSynthesisedFrame(const Spectrum<T>* s, Use use) {
  // The first 2N values are the work space of Synthesise and the last N hold the finished frame,
  // so the two do not overlap.
  WithScratch<T>(s, 3, [&](T* work, int n) {
    T* frame = work + 2L * n;
    Synthesise(s, frame, work);
    use(frame, n);
  });
}

#if defined(ZEPA_HAVE_LIBMVEC)
// re[k] = cos p[k] and im[k] = sin p[k] for k < m.
KESH_VECTOR_CLONES void UnitPhasors(const float* p, float* re, float* im, int m) {
#pragma omp simd
  // sincosf stores the sine through its first pointer and the cosine through its second, hence im
  // before re.
  for (int k = 0; k < m; k++) sincosf(p[k], &im[k], &re[k]);
}

// re[k] and im[k] scaled by e^g[k] for k < n.
KESH_VECTOR_CLONES void ScaleByExp(const float* g, float* re, float* im, int n) {
#pragma omp simd
  for (int k = 0; k < n; k++) {
    const float a = expf(g[k]);
    re[k] *= a;
    im[k] *= a;
  }
}
#endif

// Linear magnitudes a[0 .. m) onto the log or decibel scale; any other
// type leaves them linear.
template <class T>
void LinearToScale(T* a, int m, int type) {
  // A zero magnitude becomes minus infinity on either scale, and the exponential in the way back
  // turns it into 0 again.
  if (type == MagnLog) {
    for (int k = 0; k < m; k++) a[k] = std::log(a[k]);
  } else if (type == MagnDecibel) {
    for (int k = 0; k < m; k++) a[k] = T(20) * std::log10(a[k]);
  }
}

}  // namespace

template <class T>
const Sorv_Class* SpectrumClass() {
  if constexpr (std::is_same_v<T, float>) return &kSpectrumFloat;
  else return &kSpectrumDouble;
}

// Allocates nothing. NoPhase starts at 0, so a spectrum that should carry no phases needs the flag
// set between this call and the first Spectrum_Resize.
template <class T>
void Spectrum_Ctor(Spectrum<T>* s) {
  s->Class = SpectrumClass<T>();
  s->Size = 0;
  s->NoPhase = 0;
  s->MagnType = MagnLinear;
  s->Magn = nullptr;
  s->Phse = nullptr;
  s->SampleRate = kSpectrumDefaultRate;
  s->PhseSize = 0;
}

template <class T>
void Spectrum_CtorSize(Spectrum<T>* s, int n) {
  Spectrum_Ctor(s);
  Spectrum_Resize(s, n);
}

// Leaves Class, NoPhase, MagnType and SampleRate alone, so a later Spectrum_Resize gives a
// spectrum with the same settings.
template <class T>
void Spectrum_Dtor(Spectrum<T>* s) {
  std::free(s->Magn);
  std::free(s->Phse);
  s->Magn = nullptr;
  s->Phse = nullptr;
  s->Size = 0;
  s->PhseSize = 0;
}

// Sizes the arrays for a frame of n samples, not n bins; bins gained by growing are uninitialised.
// If the magnitudes can't be allocated, nothing changes.
template <class T>
void Spectrum_Resize(Spectrum<T>* s, int n) {
  if (n < 0) n = 0;
  const int m = Bins<T>(n);
  if (!ReallocArray(&s->Magn, m)) return;
  s->Size = n;
  // PhseSize is kept apart from Size because the phases may lag behind: NoPhase skips them, and
  // their allocation can fail after Size has changed. Code that reads Phse has to limit itself to
  // PhseSize.
  if (!s->NoPhase && ReallocArray(&s->Phse, m)) s->PhseSize = m;
}

// Takes over the values, scale and sample rate, but dst keeps its own NoPhase flag, which decides
// whether phases are copied.
template <class T>
void Spectrum_From(Spectrum<T>* dst, const Spectrum<T>* src) {
  if (dst == src) return;
  Spectrum_Resize(dst, src->Size);
  if (dst->Size != src->Size) return;  // out of memory
  const int m = Bins<T>(src->Size);
  Routines<T>::VCopy(dst->Magn, src->Magn, m);
  dst->MagnType = src->MagnType;
  dst->SampleRate = src->SampleRate;
  if (!dst->NoPhase && dst->PhseSize >= m) {
    // A source without phase may hold fewer phases than bins.
    const int have = src->PhseSize < m ? src->PhseSize : m;
    Routines<T>::VCopy(dst->Phse, src->Phse, have);
    if (have < m) Routines<T>::VSet(dst->Phse + have, T(0), m - have);
  }
}

// Stores n bins, which must fit in Magn. The magnitudes are put on the scale MagnType already
// names, so setting MagnType before an analysis chooses the scale of its result.
template <class T>
void Spectrum_Cplx2Arg(Spectrum<T>* s, const T* re, const T* im, int n) {
  Routines<T>::VCplxAbs(s->Magn, re, im, n);
  if (!s->NoPhase) {
    const int m = n < s->PhseSize ? n : s->PhseSize;
    // The comparison below uses -pi rounded to T, so that a float result of -pi matches it.
    Routines<T>::VCplxArg(s->Phse, re, im, m);
    // atan2 gives -pi for a negative real part with a negative zero imaginary
    // part; the phases are kept in (-pi, pi].
    for (int k = 0; k < m; k++)
      if (s->Phse[k] <= T(-kPi)) s->Phse[k] = T(kPi);
  }
  LinearToScale(s->Magn, n, s->MagnType);
}

// Builds a unit phasor from each phase first, then scales it by the linear magnitude: magnitude 2
// with phase pi/2 gives cosine 0 and sine 1, so re = 0 and im = 2. The spectrum itself is not
// changed, whatever its scale.
template <class T>
void Spectrum_Arg2Cplx(const Spectrum<T>* s, T* re, T* im, int n) {
  // Bins without a stored phase (a NoPhase spectrum grown since) take phase 0.
  const int m = n < s->PhseSize ? n : s->PhseSize;
#if defined(ZEPA_HAVE_LIBMVEC)
  // The trailing else joins the plain block after the #endif, so that block serves double here and
  // both types when neither preprocessor branch applies.
  if constexpr (std::is_same_v<T, float>) {
    UnitPhasors(s->Phse, re, im, m);
  } else
#elif defined(__GLIBC__)
  if constexpr (std::is_same_v<T, float>) {
    // One sincosf per bin: glibc's gives exactly its sinf and cosf.
    for (int k = 0; k < m; k++) ::sincosf(s->Phse[k], &im[k], &re[k]);
  } else
#endif
  {
    Routines<T>::VCos(re, s->Phse, m);
    Routines<T>::VSin(im, s->Phse, m);
  }
  if (m < n) {
    // Phase 0 is the phasor with cosine 1 and sine 0, which leaves the magnitude in re alone.
    Routines<T>::VSet(re + m, T(1), n - m);
    Routines<T>::VSet(im + m, T(0), n - m);
  }
  if (s->MagnType == MagnLinear) {
    Routines<T>::VMul(re, re, s->Magn, n);
    Routines<T>::VMul(im, im, s->Magn, n);
#if defined(ZEPA_HAVE_LIBMVEC)
  } else if (std::is_same_v<T, float> && s->MagnType == MagnLog) {
    // The enclosing if is an ordinary one and is compiled for double too; the constexpr test keeps
    // ScaleByExp, which takes float pointers, out of that instantiation.
    if constexpr (std::is_same_v<T, float>) ScaleByExp(s->Magn, re, im, n);
#endif
  } else {
    for (int k = 0; k < n; k++) {
      const T a = LinearOf(s->Magn[k], s->MagnType);
      re[k] *= a;
      im[k] *= a;
    }
  }
}

// Needs 3N scratch values: the swapped frame, then the real and imaginary parts, at offsets 0,
// 1024 and 2048 for N = 1024. x is only read, so callers may pass their own scratch space.
template <class T>
void Spectrum_FromReal(Spectrum<T>* s, const T* x) {
  WithScratch<T>(s, 3, [&](T* c, int n) {
    T* re = c + n;
    T* im = re + n;
    SwapHalves(c, x, n);
    Routines<T>::RFFT(re, im, c, Sorv_IntLogOf2(n));
    Spectrum_Cplx2Arg(s, re, im, Bins<T>(n));
  });
}

// The window is applied before the halves are swapped, so w runs in the same time order as x. The
// product stays allocated while Spectrum_FromReal takes its own 3N values, 4N in all.
template <class T>
void Spectrum_FromRealW(Spectrum<T>* s, const T* x, const T* w) {
  WithScratch<T>(s, 1, [&](T* work, int n) {
    Routines<T>::VMul(work, x, w, n);
    Spectrum_FromReal(s, work);
  });
}

template <class T>
void Spectrum_FromWave(Spectrum<T>* s, IWave<T>* wave, int pos) {
  WithScratch<T>(s, 1, [&](T* work, int n) {
    // A failed read returns before the analysis, so the spectrum keeps its former contents.
    if (!IWave_Read(wave, work, pos, n)) return;
    Spectrum_FromReal(s, work);
    // An IWave that is not a Wave gives no rate here, and SampleRate keeps its value.
    if (const Wave<T>* w = IWave_AsWave(wave)) s->SampleRate = w->SampleRate;
  });
}

// Works on a Wave only, as the window length comes from its WinSize; the spectrum is not resized
// to match it.
template <class T>
void Spectrum_FromWaveW(Spectrum<T>* s, IWave<T>* wave, int pos) {
  const Wave<T>* w = IWave_AsWave(wave);
  if (!w) {
    IWave_ReadW(wave, static_cast<T*>(nullptr), pos);  // reports the wrong class
    return;
  }
  const int n = s->Size;
  // A mismatch is reported, and if the report returns, the analysis goes on with the frame cut or
  // padded.
  if (n != w->WinSize) {
    char name[64];
    std::snprintf(name, sizeof name, "Sorv_Spectrum_%s_FromWaveW",
                  std::is_same_v<T, float> ? "Float" : "Double");
    Sorv_RAssertReport(kSpectrumUnit, kLineFromWaveW, name,
                       std::is_same_v<T, float>
                           ? "This -> Size == ((Sorv_Wave_Float*)Sorc) -> WinSize"
                           : "This -> Size == ((Sorv_Wave_Double*)Sorc) -> WinSize",
                       "incompatible window size.");
  }
  if (n <= 0) return;
  // The windowed read delivers WinSize samples: the frame takes the first
  // Size of them, zeros beyond a shorter window.
  const int len = n > w->WinSize ? n : w->WinSize;
  Scratch<T> work(len);
  if (!work.get()) return;
  // The read writes its WinSize samples: only what lies beyond them is cleared.
  const int filled = w->WinSize > 0 ? w->WinSize : 0;
  Routines<T>::VSet(work.get() + filled, T(0), len - filled);
  if (!IWave_ReadW(wave, work.get(), pos)) return;
  Spectrum_FromReal(s, work.get());
  s->SampleRate = w->SampleRate;
}

// Keeps bins 0 to n/2 of the complex transform and drops the rest, which for input that is not
// real loses information. Unlike Spectrum_FromReal it swaps no halves, so phases are measured from
// the first input value.
template <class T>
void Spectrum_FromCplx(Spectrum<T>* s, const T* re, const T* im) {
  WithScratch<T>(s, 2, [&](T* fr, int n) {
    T* fi = fr + n;
    Routines<T>::CFFT(fr, fi, re, im, Sorv_IntLogOf2(n));
    Spectrum_Cplx2Arg(s, fr, fi, Bins<T>(n));
  });
}

// Writes Size samples to out. Synthesise can fill out directly, so 2N scratch values are enough;
// without them out is left untouched.
template <class T>
void Spectrum_ToReal(const Spectrum<T>* s, T* out) {
  WithScratch<T>(s, 2, [&](T* work, int) { Synthesise(s, out, work); });
}

// Adds to what out already holds, so out must be initialised. The frame is built in scratch space
// first because synthesis overwrites its target.
template <class T>
void Spectrum_ToRealA(const Spectrum<T>* s, T* out) {
  WithSynthesisedFrame(s, [&](T* frame, int n) { Routines<T>::VAdd(out, out, frame, n); });
}

// Besides writing Size samples from pos, this gives a Wave the spectrum's sample rate, which then
// applies to the whole wave.
template <class T>
void Spectrum_ToWave(const Spectrum<T>* s, IWave<T>* wave, int pos) {
  WithSynthesisedFrame(s, [&](T* frame, int n) {
    IWave_Write(wave, frame, pos, n);
    if (Wave<T>* w = IWave_AsWave(wave)) w->SampleRate = s->SampleRate;
  });
}

// Adds the frame to the wave's samples instead of replacing them, so successive overlapping frames
// sum up.
template <class T>
void Spectrum_ToWaveA(const Spectrum<T>* s, IWave<T>* wave, int pos) {
  WithSynthesisedFrame(s, [&](T* frame, int n) {
    IWave_Add(wave, frame, pos, n);
    if (Wave<T>* w = IWave_AsWave(wave)) w->SampleRate = s->SampleRate;
  });
}

// Uses the caller's arrays as work space, so re and im must each hold Size values, not just the
// bins. No halves are swapped, which matches Spectrum_FromCplx.
template <class T>
void Spectrum_ToCplx(const Spectrum<T>* s, T* re, T* im) {
  const int n = s->Size;
  if (n <= 0) return;
  const int m = Bins<T>(n);
  Spectrum_Arg2Cplx(s, re, im, m);
  if (n > m) {
    // The upper bins are cleared, not filled with the conjugate mirror, so the result is in
    // general complex. For Size 8, bins 0 to 4 come from the spectrum and 5 to 7 are zero.
    Routines<T>::VSet(re + m, T(0), n - m);
    Routines<T>::VSet(im + m, T(0), n - m);
  }
  // The inverse runs in place, with the bins as input and the samples as output in the same
  // arrays.
  Routines<T>::ICFFT(re, im, re, im, Sorv_IntLogOf2(n));
}

// Converts the magnitudes in place and leaves the phases alone. A request for the present scale or
// an unknown one does nothing.
template <class T>
void Spectrum_MagnConv(Spectrum<T>* s, int type) {
  const int from = s->MagnType;
  // The range test relies on MagnLinear being the lowest and MagnDecibel the highest of the scale
  // values.
  if (type == from || type < MagnLinear || type > MagnDecibel) return;
  const int m = Bins<T>(s->Size);
  T* a = s->Magn;
  if (from == MagnLinear) {
    LinearToScale(a, m, type);  // type is log or decibel here
  } else if (from == MagnLog && type == MagnLinear) {
    for (int k = 0; k < m; k++) a[k] = std::exp(a[k]);
  } else if (from == MagnLog && type == MagnDecibel) {
    // Both scales are logarithms of the same magnitude, so a constant factor is enough: magnitude
    // 10 is 2.3026 in log, and times 8.6858 that is about 20 dB.
    Routines<T>::VCMul(a, a, T(kLnToDB), m);
  } else if (from == MagnDecibel && type == MagnLinear) {
    for (int k = 0; k < m; k++) a[k] = std::pow(T(10), T(0.05) * a[k]);
  } else if (from == MagnDecibel && type == MagnLog) {
    Routines<T>::VCMul(a, a, T(kDBToLn), m);
  } else {
    return;  // a scale this class does not know: leave it
  }
  // Updated after the values, and not reached by the early returns, so the tag keeps describing
  // what Magn holds.
  s->MagnType = static_cast<int8_t>(type);
}

// Returns s itself when it already has the wanted scale, otherwise a converted heap copy, or null
// when the struct can't be allocated. Treat the result as read-only, as it may be the original,
// and hand it back to Spectrum_FreeConvSpecRO together with the same s.
template <class T>
Spectrum<T>* Spectrum_AllocConvSpecRO(Spectrum<T>* s, int type) {
  if (s->MagnType == type) return s;
  Spectrum<T>* c = static_cast<Spectrum<T>*>(std::malloc(sizeof(Spectrum<T>)));
  if (!c) return nullptr;
  Spectrum_Ctor(c);
  // Has to come before Spectrum_From, which looks at the target's flag to decide whether to
  // allocate and copy phases.
  c->NoPhase = s->NoPhase;
  Spectrum_From(c, s);
  Spectrum_MagnConv(c, type);
  return c;
}

template <class T>
void Spectrum_FreeConvSpecRO(Spectrum<T>* s, Spectrum<T>* conv) {
  // conv equal to s means no copy was made, and freeing it would destroy the caller's spectrum.
  if (!conv || conv == s) return;
  Spectrum_Dtor(conv);
  std::free(conv);
}

// The bodies are in this .cpp, so a function added above needs a line here before other units can
// link to it.
#define SORV_SPECTRUM_INSTANTIATE_(T)                                        \
  template const Sorv_Class* SpectrumClass<T>();                             \
  template void Spectrum_Ctor(Spectrum<T>*);                                 \
  template void Spectrum_CtorSize(Spectrum<T>*, int);                        \
  template void Spectrum_Dtor(Spectrum<T>*);                                 \
  template void Spectrum_Resize(Spectrum<T>*, int);                          \
  template void Spectrum_From(Spectrum<T>*, const Spectrum<T>*);             \
  template void Spectrum_FromReal(Spectrum<T>*, const T*);                   \
  template void Spectrum_FromRealW(Spectrum<T>*, const T*, const T*);        \
  template void Spectrum_FromWave(Spectrum<T>*, IWave<T>*, int);             \
  template void Spectrum_FromWaveW(Spectrum<T>*, IWave<T>*, int);            \
  template void Spectrum_FromCplx(Spectrum<T>*, const T*, const T*);         \
  template void Spectrum_ToReal(const Spectrum<T>*, T*);                     \
  template void Spectrum_ToRealA(const Spectrum<T>*, T*);                    \
  template void Spectrum_ToWave(const Spectrum<T>*, IWave<T>*, int);         \
  template void Spectrum_ToWaveA(const Spectrum<T>*, IWave<T>*, int);        \
  template void Spectrum_ToCplx(const Spectrum<T>*, T*, T*);                 \
  template void Spectrum_MagnConv(Spectrum<T>*, int);                        \
  template Spectrum<T>* Spectrum_AllocConvSpecRO(Spectrum<T>*, int);         \
  template void Spectrum_FreeConvSpecRO(Spectrum<T>*, Spectrum<T>*);         \
  template void Spectrum_Cplx2Arg(Spectrum<T>*, const T*, const T*, int);    \
  template void Spectrum_Arg2Cplx(const Spectrum<T>*, T*, T*, int);

SORV_SPECTRUM_INSTANTIATE_(float)
SORV_SPECTRUM_INSTANTIATE_(double)
#undef SORV_SPECTRUM_INSTANTIATE_

}  // namespace sorv

// Exported functions under global names, one set for each sample type, that pass their arguments
// on unchanged. The preconditions of the templates therefore hold for their callers too.
#define SORV_SPECTRUM_DEFINE_(Name, T)                                                               \
  void Sorv_Spectrum_##Name##_Ctor(Sorv_Spectrum_##Name* s) { sorv::Spectrum_Ctor(s); }              \
  void Sorv_Spectrum_##Name##_CtorSize(Sorv_Spectrum_##Name* s, int n) { sorv::Spectrum_CtorSize(s, n); } \
  void Sorv_Spectrum_##Name##_Dtor(Sorv_Spectrum_##Name* s) { sorv::Spectrum_Dtor(s); }              \
  void Sorv_Spectrum_##Name##_Resize(Sorv_Spectrum_##Name* s, int n) { sorv::Spectrum_Resize(s, n); } \
  void Sorv_Spectrum_##Name##_From(Sorv_Spectrum_##Name* dst, const Sorv_Spectrum_##Name* src) {     \
    sorv::Spectrum_From(dst, src);                                                                   \
  }                                                                                                  \
  void Sorv_Spectrum_##Name##_FromReal(Sorv_Spectrum_##Name* s, const T* x) { sorv::Spectrum_FromReal(s, x); } \
  void Sorv_Spectrum_##Name##_FromRealW(Sorv_Spectrum_##Name* s, const T* x, const T* w) {           \
    sorv::Spectrum_FromRealW(s, x, w);                                                               \
  }                                                                                                  \
  void Sorv_Spectrum_##Name##_FromWave(Sorv_Spectrum_##Name* s, Sorv_IWave_##Name* wave, int pos) {  \
    sorv::Spectrum_FromWave(s, wave, pos);                                                           \
  }                                                                                                  \
  void Sorv_Spectrum_##Name##_FromWaveW(Sorv_Spectrum_##Name* s, Sorv_IWave_##Name* wave, int pos) { \
    sorv::Spectrum_FromWaveW(s, wave, pos);                                                          \
  }                                                                                                  \
  void Sorv_Spectrum_##Name##_FromCplx(Sorv_Spectrum_##Name* s, const T* re, const T* im) {          \
    sorv::Spectrum_FromCplx(s, re, im);                                                              \
  }                                                                                                  \
  void Sorv_Spectrum_##Name##_ToReal(const Sorv_Spectrum_##Name* s, T* out) { sorv::Spectrum_ToReal(s, out); } \
  void Sorv_Spectrum_##Name##_ToRealA(const Sorv_Spectrum_##Name* s, T* out) { sorv::Spectrum_ToRealA(s, out); } \
  void Sorv_Spectrum_##Name##_ToWave(const Sorv_Spectrum_##Name* s, Sorv_IWave_##Name* wave, int pos) { \
    sorv::Spectrum_ToWave(s, wave, pos);                                                             \
  }                                                                                                  \
  void Sorv_Spectrum_##Name##_ToWaveA(const Sorv_Spectrum_##Name* s, Sorv_IWave_##Name* wave, int pos) { \
    sorv::Spectrum_ToWaveA(s, wave, pos);                                                            \
  }                                                                                                  \
  void Sorv_Spectrum_##Name##_ToCplx(const Sorv_Spectrum_##Name* s, T* re, T* im) {                  \
    sorv::Spectrum_ToCplx(s, re, im);                                                                \
  }                                                                                                  \
  void Sorv_Spectrum_##Name##_MagnConv(Sorv_Spectrum_##Name* s, int type) { sorv::Spectrum_MagnConv(s, type); } \
  Sorv_Spectrum_##Name* Sorv_Spectrum_##Name##_AllocConvSpecRO(Sorv_Spectrum_##Name* s, int type) {  \
    return sorv::Spectrum_AllocConvSpecRO(s, type);                                                  \
  }                                                                                                  \
  void Sorv_Spectrum_##Name##_FreeConvSpecRO(Sorv_Spectrum_##Name* s, Sorv_Spectrum_##Name* conv) {  \
    sorv::Spectrum_FreeConvSpecRO(s, conv);                                                          \
  }                                                                                                  \
  void Sorv_Spectrum_##Name##__Cplx2Arg(Sorv_Spectrum_##Name* s, const T* re, const T* im, int n) {  \
    sorv::Spectrum_Cplx2Arg(s, re, im, n);                                                           \
  }                                                                                                  \
  void Sorv_Spectrum_##Name##__Arg2Cplx(const Sorv_Spectrum_##Name* s, T* re, T* im, int n) {        \
    sorv::Spectrum_Arg2Cplx(s, re, im, n);                                                           \
  }

SORV_SPECTRUM_DEFINE_(Float, float)
SORV_SPECTRUM_DEFINE_(Double, double)
