/*
 * Defines the functions of the frame and spectrum lists through macros, and fills a list of frames
 * from a wave, one frame around each pulse. The C functions at the end forward to one template,
 * instantiated for float and double.
 */
#include "sorv/Container/List.h"

SORV_LIST_DEFINE(Sorv_List_DataFrame_Float, Sorv_DataFrame_Float)
SORV_LIST_DEFINE(Sorv_List_DataFrame_Double, Sorv_DataFrame_Double)
SORV_LIST_DEFINE_SIZED(Sorv_List_Spectrum_Float, Sorv_Spectrum_Float)
SORV_LIST_DEFINE_SIZED(Sorv_List_Spectrum_Double, Sorv_Spectrum_Double)

namespace sorv {

template <class T>
void List_DataFrame_FromWave(List<DataFrame<T>>* l, IWave<T>* wave, const Sorv_List_Int* pulses) {
  const int n = pulses->Frames_Index + 1;
  if (n < 2) {
    // No pulse distance to size a frame by.
    List_Resize(l, 0);
    return;
  }
  List_Resize(l, n);
  if (l->Frames_Index + 1 != n) return;  // out of memory
  const int32_t* p = pulses->Frames;
  for (int i = 0; i < n; i++) {
    // The first pulse has no predecessor and borrows the distance to the next. Pulses 100, 180,
    // 270 give halves 80, 80, 90, so the frames cover samples 20 to 179, 100 to 259 and 180 to
    // 359.
    const int half = i > 0 ? p[i] - p[i - 1] : p[1] - p[0];
    DataFrame_FromWave(&l->Frames[i], wave, p[i], half);
  }
  l->FrameNum = l->Frames_Index + 1;
}

template void List_DataFrame_FromWave(List<DataFrame<float>>*, IWave<float>*, const Sorv_List_Int*);
template void List_DataFrame_FromWave(List<DataFrame<double>>*, IWave<double>*, const Sorv_List_Int*);

}  // namespace sorv

void Sorv_List_DataFrame_Float_FromWave(Sorv_List_DataFrame_Float* l, Sorv_IWave_Float* wave,
                                        const Sorv_List_Int* pulses) {
  sorv::List_DataFrame_FromWave(l, wave, pulses);
}

void Sorv_List_DataFrame_Double_FromWave(Sorv_List_DataFrame_Double* l, Sorv_IWave_Double* wave,
                                         const Sorv_List_Int* pulses) {
  sorv::List_DataFrame_FromWave(l, wave, pulses);
}
