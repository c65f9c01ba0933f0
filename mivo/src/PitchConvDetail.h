#pragma once
// Pitch conversion with caller-owned working memory, for loops that convert
// one frame after another (the public Mivo_PitchConvertHNMFrame_* build and
// free this memory on every call).

#include "kesh/Interp.h"
#include "mivo/HNMContour.h"
#include "mivo/HNMFrame.h"
#include "mivo/PitchModel.h"

namespace mivo {

// Working memory of one conversion; holds nothing from one call to the next
// that changes a result. Construct once, pass to every call, destroy after.
template <class T>
struct PitchConvScratch {
  HNMFrame<T> Frame;         // the frame rebuilt at the new pitch
  kesh::PMatch<T, T> Curve;  // partial levels on the envelope axis
};

template <class T> void PitchConvScratch_Ctor(PitchConvScratch<T>* s);
template <class T> void PitchConvScratch_Dtor(PitchConvScratch<T>* s);

// As Mivo_PitchConvertHNMFrame_*, with the working memory of `scratch`.
template <class T>
void PitchConvertWith(HNMContour<T>* dst, const HNMFrame<T>* src, Mivo_PitchModel* model, float f0new,
                      int upper, int sr, PitchConvScratch<T>* scratch);

}  // namespace mivo
