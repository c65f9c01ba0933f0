// Harmonic-plus-noise contour: two natural-log envelopes of N/2 + 1 values.

#include "mivo/HNMContour.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "SinusoidalModel.h"

namespace mivo {

namespace {

// Keeps pairs of log envelopes, Hmnc and Noiz, that share one Size and are allocated, copied and
// freed together. A size N stands for N / 2 + 1 values per array, so 1024 gives 513, while -4
// gives -1, which the loops and copies treat as empty. A contour has to be constructed before
// Resize or From, because both look at its pointers and may free them. The macros at the end
// expose the templates as plain functions for float and double.
int EnvelopeLength(int size) { return size / 2 + 1; }

template <class T>
T* AllocEnvelope(int size) {
  // Asking for at least one element keeps a negative count from turning into a huge size_t, and
  // avoids malloc(0), which may return null and look like a missing array to Resize.
  int n = EnvelopeLength(size);
  return static_cast<T*>(std::malloc(sizeof(T) * (n > 0 ? n : 1)));
}

}  // namespace

template <class T>
void HNMContour_Ctor(HNMContour<T>* c) {
  c->Size = 0;
  c->Hmnc = nullptr;
  c->Noiz = nullptr;
}

// Overwrites the pointers without freeing them, so a contour that already owns arrays goes through
// Resize instead. The values stay uninitialised.
template <class T>
void HNMContour_CtorSize(HNMContour<T>* c, int size) {
  c->Size = size;
  c->Hmnc = AllocEnvelope<T>(size);
  c->Noiz = AllocEnvelope<T>(size);
}

template <class T>
void HNMContour_Dtor(HNMContour<T>* c) {
  std::free(c->Hmnc);
  std::free(c->Noiz);
  // Null pointers make a second Dtor harmless. Size keeps its value, which is why Resize tests the
  // pointers as well as the size.
  c->Hmnc = nullptr;
  c->Noiz = nullptr;
}

template <class T>
void HNMContour_Resize(HNMContour<T>* c, int size) {
  // A constructed contour of the same size but without arrays still gets them,
  // so that callers may write N/2 + 1 values after any Resize.
  if (size == c->Size && c->Hmnc && c->Noiz) return;
  // Old values are not carried over to the new arrays.
  HNMContour_Dtor(c);
  HNMContour_CtorSize(c, size);
}

template <class T>
void HNMContour_From(HNMContour<T>* c, const HNMContour<T>* sorc) {
  // With c == sorc the memcpy calls below would get overlapping ranges.
  if (c == sorc) return;
  if (!sorc->Hmnc || !sorc->Noiz) {
    // A source without envelopes (just constructed): so is the copy.
    HNMContour_Dtor(c);
    c->Size = sorc->Size;
    return;
  }
  HNMContour_Resize(c, sorc->Size);
  int n = EnvelopeLength(sorc->Size);
  if (n <= 0) return;
  std::memcpy(c->Hmnc, sorc->Hmnc, sizeof(T) * n);
  std::memcpy(c->Noiz, sorc->Noiz, sizeof(T) * n);
}

template <class T>
void HNMContour_Clear(HNMContour<T>* c) {
  // The zeros are log levels, so they mean amplitude 1: a cleared contour of size 4 has three bins
  // and Energy returns 3.
  int n = EnvelopeLength(c->Size);
  for (int k = 0; k < n; k++) {
    if (c->Hmnc) c->Hmnc[k] = 0;
    if (c->Noiz) c->Noiz[k] = 0;
  }
}

template <class T>
T HNMContour_Energy(const HNMContour<T>* c) {
  int n = EnvelopeLength(c->Size);
  if (!c->Hmnc || n <= 0) return 0;
  T sum = 0;
  // exp(2 ln a) is a squared, so a bin holding ln 0.5 adds 0.25. Noiz does not count.
  for (int k = 0; k < n; k++) sum += std::exp(2 * c->Hmnc[k]);
  return sum;
}

// The template bodies live in this source, so other sources can link only against what is
// instantiated here. Energy is instantiated through its wrapper below.
#define MIVO_HNMCONTOUR_INSTANTIATE(T)                                        \
  template void HNMContour_Ctor<T>(HNMContour<T>*);                           \
  template void HNMContour_CtorSize<T>(HNMContour<T>*, int);                  \
  template void HNMContour_Dtor<T>(HNMContour<T>*);                           \
  template void HNMContour_Resize<T>(HNMContour<T>*, int);                    \
  template void HNMContour_From<T>(HNMContour<T>*, const HNMContour<T>*);     \
  template void HNMContour_Clear<T>(HNMContour<T>*);
MIVO_HNMCONTOUR_INSTANTIATE(float)
MIVO_HNMCONTOUR_INSTANTIATE(double)

}  // namespace mivo

#define MIVO_HNMCONTOUR_DEFINE(TN, T)                                                            \
  void Mivo_HNMContour_##TN##_Ctor(Mivo_HNMContour_##TN* c) { mivo::HNMContour_Ctor(c); }        \
  void Mivo_HNMContour_##TN##_CtorSize(Mivo_HNMContour_##TN* c, int size) {                      \
    mivo::HNMContour_CtorSize(c, size);                                                          \
  }                                                                                              \
  void Mivo_HNMContour_##TN##_Dtor(Mivo_HNMContour_##TN* c) { mivo::HNMContour_Dtor(c); }        \
  void Mivo_HNMContour_##TN##_Resize(Mivo_HNMContour_##TN* c, int size) {                        \
    mivo::HNMContour_Resize(c, size);                                                            \
  }                                                                                              \
  void Mivo_HNMContour_##TN##_From(Mivo_HNMContour_##TN* c, const Mivo_HNMContour_##TN* sorc) {  \
    mivo::HNMContour_From(c, sorc);                                                              \
  }                                                                                              \
  void Mivo_HNMContour_##TN##_Clear(Mivo_HNMContour_##TN* c) { mivo::HNMContour_Clear(c); }      \
  T Mivo_EnergyFromHNMContour_##TN(const Mivo_HNMContour_##TN* c) {                              \
    return mivo::HNMContour_Energy(c);                                                           \
  }

MIVO_HNMCONTOUR_DEFINE(Float, float)
MIVO_HNMCONTOUR_DEFINE(Double, double)

SORV_LIST_DEFINE_SIZED(Mivo_List_HNMContour_Float, Mivo_HNMContour_Float)
SORV_LIST_DEFINE_SIZED(Mivo_List_HNMContour_Double, Mivo_HNMContour_Double)
