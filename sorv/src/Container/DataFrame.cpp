/*
 * Holds a heap array of samples with its length and fills it from another frame or from a stretch
 * of a wave. Sizing goes through DataFrame_Resize, which changes Size only after the reallocation
 * has succeeded, so a caller detects failure by comparing Size with the length it asked for. A
 * constructor has to run first, because Resize and Dtor hand Data to realloc and free. The
 * templates are instantiated for float and double, and the C functions at the end forward to them.
 */
#include "sorv/Container/DataFrame.h"

#include <cstdint>
#include <cstdlib>

#include "ArrayAlloc.h"
#include "sorv/Routines.h"

namespace sorv {

template <class T>
void DataFrame_Ctor(DataFrame<T>* f) {
  f->Data = nullptr;
  f->Size = 0;
}

// The samples start uninitialised, so call DataFrame_Clear if zeros are needed. When memory runs
// out the frame stays empty.
template <class T>
void DataFrame_CtorSize(DataFrame<T>* f, int size) {
  DataFrame_Ctor(f);
  DataFrame_Resize(f, size);
}

template <class T>
void DataFrame_Dtor(DataFrame<T>* f) {
  std::free(f->Data);
  f->Data = nullptr;
  f->Size = 0;
}

// Samples up to the smaller of the two lengths survive; those gained by growing are uninitialised.
template <class T>
void DataFrame_Resize(DataFrame<T>* f, int size) {
  if (size < 0) size = 0;
  if (size == f->Size) return;
  if (!ReallocArray(&f->Data, size)) return;
  f->Size = size;
}

template <class T>
void DataFrame_From(DataFrame<T>* f, const DataFrame<T>* src) {
  if (f == src) return;
  DataFrame_Resize(f, src->Size);
  if (f->Size != src->Size) return;  // out of memory
  Routines<T>::VCopy(f->Data, src->Data, src->Size);
}

template <class T>
void DataFrame_Clear(DataFrame<T>* f) {
  Routines<T>::VSet(f->Data, T(0), f->Size);
}

// Takes 2 * half samples starting at center - half: center 1000 and half 200 read 400 samples, 800
// to 1199.
template <class T>
void DataFrame_FromWave(DataFrame<T>* f, IWave<T>* wave, int center, int half) {
  // A frame longer than an int can count (pulses far apart in a broken
  // list) is left empty rather than sized by an overflowed length.
  const long long wide = 2LL * half;
  // The largest half that passes is 1073741823, giving 2147483646; one more gives 2147483648,
  // which becomes 0.
  const int n = wide <= INT32_MAX ? static_cast<int>(wide) : 0;
  if (f->Size != n) DataFrame_Resize(f, n);
  // A Size other than n means the allocation failed, so the wave is not read and the old samples
  // stay.
  if (n <= 0 || f->Size != n) return;
  IWave_Read(wave, f->Data, center - half, n);
}

// The template bodies are in this .cpp, so other units can link to them only for the types
// instantiated here.
#define SORV_DATAFRAME_INSTANTIATE_(T)                                      \
  template void DataFrame_Ctor(DataFrame<T>*);                              \
  template void DataFrame_CtorSize(DataFrame<T>*, int);                     \
  template void DataFrame_Dtor(DataFrame<T>*);                              \
  template void DataFrame_Resize(DataFrame<T>*, int);                       \
  template void DataFrame_From(DataFrame<T>*, const DataFrame<T>*);         \
  template void DataFrame_Clear(DataFrame<T>*);                             \
  template void DataFrame_FromWave(DataFrame<T>*, IWave<T>*, int, int);

SORV_DATAFRAME_INSTANTIATE_(float)
SORV_DATAFRAME_INSTANTIATE_(double)
#undef SORV_DATAFRAME_INSTANTIATE_

}  // namespace sorv

#define SORV_DATAFRAME_DEFINE_(Name, T)                                                            \
  void Sorv_DataFrame_##Name##_Ctor(Sorv_DataFrame_##Name* f) { sorv::DataFrame_Ctor(f); }         \
  void Sorv_DataFrame_##Name##_CtorSize(Sorv_DataFrame_##Name* f, int size) {                      \
    sorv::DataFrame_CtorSize(f, size);                                                             \
  }                                                                                                \
  void Sorv_DataFrame_##Name##_Dtor(Sorv_DataFrame_##Name* f) { sorv::DataFrame_Dtor(f); }         \
  void Sorv_DataFrame_##Name##_Resize(Sorv_DataFrame_##Name* f, int size) {                        \
    sorv::DataFrame_Resize(f, size);                                                               \
  }                                                                                                \
  void Sorv_DataFrame_##Name##_From(Sorv_DataFrame_##Name* f, const Sorv_DataFrame_##Name* src) {  \
    sorv::DataFrame_From(f, src);                                                                  \
  }                                                                                                \
  void Sorv_DataFrame_##Name##_Clear(Sorv_DataFrame_##Name* f) { sorv::DataFrame_Clear(f); }       \
  void Sorv_DataFrame_##Name##_FromWave(Sorv_DataFrame_##Name* f, Sorv_IWave_##Name* wave,         \
                                        int center, int half) {                                    \
    sorv::DataFrame_FromWave(f, wave, center, half);                                               \
  }

SORV_DATAFRAME_DEFINE_(Float, float)
SORV_DATAFRAME_DEFINE_(Double, double)
