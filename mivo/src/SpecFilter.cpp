// Brick-wall filters on spectrum magnitudes.

#include "mivo/SpecFilter.h"

#include "F0Common.h"
#include "sorv/Routines.h"

namespace mivo {

namespace {

// Bin of a cut-off, clamped to 0 .. N/2 + 1 (one past the last bin) so that
// the silenced ranges always lie inside the spectrum.
template <class T>
int CutBin(const sorv::Spectrum<T>* s, T f) {
  // Computed in double, so a float cut-off loses no further precision in the product. For Size
  // 1024 at 44100 Hz, 1000 Hz gives 23.2 and so bin 23, while 30000 Hz gives bin 696, which is
  // clamped to 513.
  const int b = detail::TruncToInt(static_cast<double>(f) * s->Size / s->SampleRate);
  const int top = s->Size / 2 + 1;
  return b < 0 ? 0 : (b > top ? top : b);
}

// Silences bins [first, last).
template <class T>
void Silence(sorv::Spectrum<T>* s, int first, int last) {
  // An empty or reversed range does nothing, which lets the callers pass cut-offs in any order
  // without testing them.
  if (last <= first || !s->Magn) return;
  // Zero amplitude has no finite logarithm, so every scale other than linear gets the fixed floor
  // kSpecSilenceLog instead.
  const T silence = s->MagnType == sorv::MagnLinear ? T(0) : static_cast<T>(kSpecSilenceLog);
  sorv::Routines<T>::VSet(s->Magn + first, silence, last - first);
}

// Size / 2 + 1 would give 1 for an empty spectrum, so that case is answered with 0 to keep the
// filters off its data.
template <class T>
int BinCount(const sorv::Spectrum<T>* s) {
  return s->Size > 0 ? s->Size / 2 + 1 : 0;
}

}  // namespace

// The cut-off's own bin is silenced too. At 44100 Hz and Size 1024, 8000 Hz falls in bin 185, so
// bins 185 to 512 go silent.
template <class T>
void SpecLowPass(sorv::Spectrum<T>* s, T f) {
  Silence(s, CutBin(s, f), BinCount(s));
}

// Silences the bins below the cut-off's bin and keeps that bin itself, so with the same f this and
// SpecLowPass split the spectrum with no bin shared or lost.
template <class T>
void SpecHighPass(sorv::Spectrum<T>* s, T f) {
  Silence(s, 0, CutBin(s, f));
}

// Keeps bins [b1, b2). If f1 lies above f2 the two silenced ranges overlap and nothing is left.
template <class T>
void SpecBandPass(sorv::Spectrum<T>* s, T f1, T f2) {
  const int b1 = CutBin(s, f1), b2 = CutBin(s, f2);
  Silence(s, 0, b1);
  Silence(s, b2, BinCount(s));
}

// Silences from f1's bin up to, but not including, f2's bin. Cut-offs that share a bin, or come in
// reverse order, leave the spectrum unchanged.
template <class T>
void SpecBandStop(sorv::Spectrum<T>* s, T f1, T f2) {
  Silence(s, CutBin(s, f1), CutBin(s, f2));
}

// response holds one linear gain per bin, so it must have at least Size / 2 + 1 values.
template <class T>
void SpecFilter(sorv::Spectrum<T>* s, const T* response) {
  if (!s->Magn || BinCount(s) == 0) return;
  // Remembered before the conversion so that the caller gets the spectrum back in the scale it
  // came in. Gains multiply linear magnitudes only, hence the detour.
  const int scale = s->MagnType;
  sorv::Spectrum_MagnConv(s, sorv::MagnLinear);
  sorv::Routines<T>::VMul(s->Magn, s->Magn, response, BinCount(s));
  sorv::Spectrum_MagnConv(s, scale);
}

#define MIVO_SPECFILTER_INSTANTIATE(T)                        \
  template void SpecLowPass<T>(sorv::Spectrum<T>*, T);        \
  template void SpecHighPass<T>(sorv::Spectrum<T>*, T);       \
  template void SpecBandPass<T>(sorv::Spectrum<T>*, T, T);    \
  template void SpecBandStop<T>(sorv::Spectrum<T>*, T, T);    \
  template void SpecFilter<T>(sorv::Spectrum<T>*, const T*);

MIVO_SPECFILTER_INSTANTIATE(float)
MIVO_SPECFILTER_INSTANTIATE(double)
#undef MIVO_SPECFILTER_INSTANTIATE

}  // namespace mivo

// Each list function runs the single-spectrum filter up to and including Frames_Index, the last
// used position, so -1 means no frames. Cut-off bins are worked out per frame from its own size
// and rate. SpecFilter applies one response to all frames, so it must be long enough for the
// largest.
#define MIVO_SPECFILTER_DEFINE(Name, T)                                                                 \
  void Mivo_SpecLowPass_##Name(Sorv_Spectrum_##Name* s, T f) { mivo::SpecLowPass(s, f); }             \
  void Mivo_SpecHighPass_##Name(Sorv_Spectrum_##Name* s, T f) { mivo::SpecHighPass(s, f); }           \
  void Mivo_SpecBandPass_##Name(Sorv_Spectrum_##Name* s, T f1, T f2) { mivo::SpecBandPass(s, f1, f2); } \
  void Mivo_SpecBandStop_##Name(Sorv_Spectrum_##Name* s, T f1, T f2) { mivo::SpecBandStop(s, f1, f2); } \
  void Mivo_SpecFilter_##Name(Sorv_Spectrum_##Name* s, const T* response) { mivo::SpecFilter(s, response); } \
  void Mivo_LSpecLowPass_##Name(Sorv_List_Spectrum_##Name* l, T f) {                                  \
    for (int i = 0; i <= l->Frames_Index; i++) mivo::SpecLowPass(&l->Frames[i], f);                    \
  }                                                                                                     \
  void Mivo_LSpecHighPass_##Name(Sorv_List_Spectrum_##Name* l, T f) {                                 \
    for (int i = 0; i <= l->Frames_Index; i++) mivo::SpecHighPass(&l->Frames[i], f);                   \
  }                                                                                                     \
  void Mivo_LSpecBandPass_##Name(Sorv_List_Spectrum_##Name* l, T f1, T f2) {                          \
    for (int i = 0; i <= l->Frames_Index; i++) mivo::SpecBandPass(&l->Frames[i], f1, f2);              \
  }                                                                                                     \
  void Mivo_LSpecBandStop_##Name(Sorv_List_Spectrum_##Name* l, T f1, T f2) {                          \
    for (int i = 0; i <= l->Frames_Index; i++) mivo::SpecBandStop(&l->Frames[i], f1, f2);              \
  }                                                                                                     \
  void Mivo_LSpecFilter_##Name(Sorv_List_Spectrum_##Name* l, const T* response) {                     \
    for (int i = 0; i <= l->Frames_Index; i++) mivo::SpecFilter(&l->Frames[i], response);              \
  }

MIVO_SPECFILTER_DEFINE(Float, float)
MIVO_SPECFILTER_DEFINE(Double, double)
