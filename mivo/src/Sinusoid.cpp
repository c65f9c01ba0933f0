// Sets of partials: sizing, copying, blending, rendering and measurement.

#include "mivo/Sinusoid.h"

#include <cstdlib>
#include <cstring>

#include "SinusoidalModel.h"
#include "sorv/Routines.h"

namespace mivo {

namespace {

// A fresh sinusoid has room for this many partials.
constexpr int kInitialCapacity = 8;

template <class T>
T* Grow(T* p, int n) {
  // With p null realloc acts as malloc, so construction and resizing share this one path. At least
  // one element is requested, because a zero-byte realloc may free the block or return null.
  return static_cast<T*>(std::realloc(p, sizeof(T) * (n > 0 ? n : 1)));
}

}  // namespace

// Starts with no partials but room for kInitialCapacity. The _Index fields hold the last used
// position, so an empty set has -1, while the _Size fields hold the allocated length.
template <class T>
void Sinusoid_Ctor(Sinusoid<T>* s) {
  s->Size = 0;
  s->Freq = Grow<T>(nullptr, kInitialCapacity);
  s->Freq_Index = -1;
  s->Freq_Size = kInitialCapacity;
  s->Ampl = Grow<T>(nullptr, kInitialCapacity);
  s->Ampl_Index = -1;
  s->Ampl_Size = kInitialCapacity;
}

// A negative n counts as 0. The n frequencies and amplitudes are left unset, so the caller fills
// them or calls Sinusoid_Clear before reading them.
template <class T>
void Sinusoid_CtorSize(Sinusoid<T>* s, int n) {
  if (n < 0) n = 0;
  s->Size = n;
  s->Freq = Grow<T>(nullptr, n);
  s->Freq_Index = n - 1;
  s->Freq_Size = n;
  s->Ampl = Grow<T>(nullptr, n);
  s->Ampl_Index = n - 1;
  s->Ampl_Size = n;
}

// Frees both arrays and nulls the pointers, so a second call is harmless. Size and the index
// fields keep their old values, so the object needs constructing again before further use.
template <class T>
void Sinusoid_Dtor(Sinusoid<T>* s) {
  std::free(s->Freq);
  std::free(s->Ampl);
  s->Freq = nullptr;
  s->Ampl = nullptr;
}

// Changes the partial count and keeps the values of the first min(old, n) partials. Slots gained
// by growing are unset. Pointers into Freq or Ampl taken earlier may dangle afterwards, because
// realloc can move the blocks.
template <class T>
void Sinusoid_Resize(Sinusoid<T>* s, int n) {
  if (n < 0) n = 0;
  // An unchanged count keeps the present blocks, so resizing a fresh set to 0 leaves its initial
  // capacity in place.
  if (n == s->Size) return;
  s->Freq = Grow(s->Freq, n);
  s->Ampl = Grow(s->Ampl, n);
  s->Size = n;
  s->Freq_Index = s->Ampl_Index = n - 1;
  s->Freq_Size = s->Ampl_Size = n;
}

template <class T>
void Sinusoid_From(Sinusoid<T>* s, const Sinusoid<T>* sorc) {
  // Copying onto itself must stop here: memcpy does not allow overlapping ranges.
  // Sinusoid_InterpFrom relies on this when its result is also its first input.
  if (s == sorc) return;
  Sinusoid_Resize(s, sorc->Size);
  if (sorc->Size <= 0) return;
  std::memcpy(s->Freq, sorc->Freq, sizeof(T) * sorc->Size);
  std::memcpy(s->Ampl, sorc->Ampl, sizeof(T) * sorc->Size);
}

template <class T>
void Sinusoid_Clear(Sinusoid<T>* s) {
  for (int i = 0; i < s->Size; i++) s->Freq[i] = s->Ampl[i] = 0;
}

// Blends partial by partial, index against index, from a at ratio 0 towards b at ratio 1. The
// result may be the same object as a or b.
template <class T>
void Sinusoid_InterpFrom(Sinusoid<T>* s, const Sinusoid<T>* a, const Sinusoid<T>* b, T ratio) {
  // With s equal to both inputs no copy is needed, since every difference is then zero. In the
  // nested call s differs from the copy, so the recursion goes one level deep.
  if (s == b && s != a) {
    // The result overwrites b before b is read: blend from a copy of it.
    Sinusoid<T> copy;
    Sinusoid_Ctor(&copy);
    Sinusoid_From(&copy, b);
    Sinusoid_InterpFrom(s, a, &copy, ratio);
    Sinusoid_Dtor(&copy);
    return;
  }
  // Both counts are read before s is touched: when s is a, the resize below changes a->Size too,
  // and the loops would then use the wrong bounds.
  int na = a->Size, nb = b->Size;
  Sinusoid_From(s, a);
  Sinusoid_Resize(s, na > nb ? na : nb);
  // The resize left these slots unset, so they are filled before the blend reads them. As they
  // already equal b, the blend leaves them at b's values for any ratio.
  for (int i = na; i < nb; i++) {
    s->Freq[i] = b->Freq[i];
    s->Ampl[i] = b->Ampl[i];
  }
  // With ratio 0.25, an amplitude of 0.8 in a and 0.4 in b gives 0.8 + 0.25 * (0.4 - 0.8) = 0.7.
  for (int i = 0; i < nb; i++) {
    s->Freq[i] += ratio * (b->Freq[i] - s->Freq[i]);
    s->Ampl[i] += ratio * (b->Ampl[i] - s->Ampl[i]);
  }
  // Partials that only a has keep their frequency and fade out: 0.8 at ratio 0.25 becomes 0.6, and
  // at ratio 1 it is 0.
  for (int i = nb; i < na; i++) s->Ampl[i] *= (1 - ratio);
}

// The caller sets dest->Size and dest->SampleRate beforehand: they decide how many samples are
// rendered and at what rate. An empty dest is left untouched.
template <class T>
void Sinusoid_ToSpectrum(const Sinusoid<T>* s, sorv::Spectrum<T>* dest) {
  int n = dest->Size;
  if (n <= 0) return;
  T* x = static_cast<T*>(std::malloc(sizeof(T) * n));
  model::RenderPartials(s, x, n, dest->SampleRate);
  sorv::Routines<T>::Hanning(x, x, n);
  sorv::Spectrum_FromReal(dest, x);
  std::free(x);
}

// s->Size on entry is the number of harmonics to look for, so s must be sized before the call;
// with size 0 nothing is measured. phases may be null when no phases are wanted. The scratch is
// built and freed on each call, whereas frame loops can hold one and call model::SearchHarmonics
// directly.
template <class T>
void Sinusoid_FromSpectrum(Sinusoid<T>* s, sorv::DataFrame<T>* phases, const sorv::Spectrum<T>* sorc,
                           T f0) {
  model::AnalysisScratch<T> w;
  model::Scratch_Ctor(&w);
  model::SearchHarmonics(s, phases, sorc, f0, &w);
  model::Scratch_Dtor(&w);
}

// Lists the templates that SinusoidalModel.h declares for other source files, which need their
// bodies emitted here. The two spectrum functions are used only by the wrappers below, which
// instantiate them implicitly.
#define MIVO_SINUSOID_INSTANTIATE(T)                                                       \
  template void Sinusoid_Ctor<T>(Sinusoid<T>*);                                            \
  template void Sinusoid_CtorSize<T>(Sinusoid<T>*, int);                                   \
  template void Sinusoid_Dtor<T>(Sinusoid<T>*);                                            \
  template void Sinusoid_Resize<T>(Sinusoid<T>*, int);                                     \
  template void Sinusoid_From<T>(Sinusoid<T>*, const Sinusoid<T>*);                        \
  template void Sinusoid_Clear<T>(Sinusoid<T>*);                                           \
  template void Sinusoid_InterpFrom<T>(Sinusoid<T>*, const Sinusoid<T>*, const Sinusoid<T>*, T);
MIVO_SINUSOID_INSTANTIATE(float)
MIVO_SINUSOID_INSTANTIATE(double)

}  // namespace mivo

// The public functions for one sample type: TN is pasted into the names and T is the matching
// scalar. The FromSpectrum wrappers spell out <T> because a nullptr argument gives the compiler
// nothing to deduce the phase frame's type from. ToReal overwrites out, as the renderer zeroes it
// before adding partials.
#define MIVO_SINUSOID_DEFINE(TN, T)                                                                \
  void Mivo_Sinusoid_##TN##_Ctor(Mivo_Sinusoid_##TN* s) { mivo::Sinusoid_Ctor(s); }                \
  void Mivo_Sinusoid_##TN##_CtorSize(Mivo_Sinusoid_##TN* s, int n) { mivo::Sinusoid_CtorSize(s, n); } \
  void Mivo_Sinusoid_##TN##_Dtor(Mivo_Sinusoid_##TN* s) { mivo::Sinusoid_Dtor(s); }                \
  void Mivo_Sinusoid_##TN##_Resize(Mivo_Sinusoid_##TN* s, int n) { mivo::Sinusoid_Resize(s, n); }  \
  void Mivo_Sinusoid_##TN##_From(Mivo_Sinusoid_##TN* s, const Mivo_Sinusoid_##TN* sorc) {          \
    mivo::Sinusoid_From(s, sorc);                                                                  \
  }                                                                                                \
  void Mivo_Sinusoid_##TN##_Clear(Mivo_Sinusoid_##TN* s) { mivo::Sinusoid_Clear(s); }              \
  void Mivo_Sinusoid_##TN##_InterpFrom(Mivo_Sinusoid_##TN* s, const Mivo_Sinusoid_##TN* a,         \
                                       const Mivo_Sinusoid_##TN* b, T ratio) {                     \
    mivo::Sinusoid_InterpFrom(s, a, b, ratio);                                                     \
  }                                                                                                \
  void Mivo_Sinusoid_##TN##_ToReal(const Mivo_Sinusoid_##TN* s, T* out, int n, int sampleRate) {   \
    mivo::model::RenderPartials(s, out, n, sampleRate);                                            \
  }                                                                                                \
  void Mivo_Sinusoid_##TN##_ToSpectrum(const Mivo_Sinusoid_##TN* s, Sorv_Spectrum_##TN* dest) {    \
    mivo::Sinusoid_ToSpectrum(s, dest);                                                            \
  }                                                                                                \
  void Mivo_Sinusoid_##TN##_FromSpectrum(Mivo_Sinusoid_##TN* s, const Sorv_Spectrum_##TN* sorc,    \
                                         T f0) {                                                   \
    mivo::Sinusoid_FromSpectrum<T>(s, nullptr, sorc, f0);                                          \
  }                                                                                                \
  void Mivo_Sinusoid_##TN##_FromSpectrumWithPhase(Mivo_Sinusoid_##TN* s,                           \
                                                  Sorv_DataFrame_##TN* phases,                     \
                                                  const Sorv_Spectrum_##TN* sorc, T f0) {          \
    mivo::Sinusoid_FromSpectrum<T>(s, phases, sorc, f0);                                           \
  }

MIVO_SINUSOID_DEFINE(Float, float)
MIVO_SINUSOID_DEFINE(Double, double)

SORV_LIST_DEFINE(Mivo_List_Sinusoid_Float, Mivo_Sinusoid_Float)
SORV_LIST_DEFINE(Mivo_List_Sinusoid_Double, Mivo_Sinusoid_Double)
