#pragma once
// Moving the envelopes of an analysed voice to another pitch.
//
// ApplyDecay(contour, decay, sr)
//     subtracts the triangular attenuation of `decay` from both envelopes.
// PitchShiftHNMContour(contour, shift, sr)
//     moves the harmonic envelope's region below about (shift + 900) Hz up by
//     half the shift (formants follow the pitch half-way) and blends it back
//     into the unshifted envelope above; a negative shift changes nothing.
// PitchAdjustHNMContour(contour, model, f0, sr)
//     applies the model's decay and level offsets for f0.
// PitchConvertHNMFrame(dst, src, model, f0new, upper, sr)
//     dst := src's envelopes converted to f0new: formant shift, half-way
//     energy compensation, then the pitch model. `upper` bounds the harmonics
//     used for the energy measure.
// Only envelope bins that exist (0 .. Size/2) are read or written.

#include "kesh/Compiler.h"
#include "kesh/Interp.h"
#include "mivo/HNMContour.h"
#include "mivo/HNMFrame.h"
#include "mivo/PitchModel.h"

// Names declared here through macros, listed so that a search finds them:
//   Mivo_ApplyDecay_Float              Mivo_ApplyDecay_Double
//   Mivo_PitchShiftHNMContour_Float    Mivo_PitchShiftHNMContour_Double
//   Mivo_PitchAdjustHNMContour_Float   Mivo_PitchAdjustHNMContour_Double
//   Mivo_PitchConvertHNMFrame_Float    Mivo_PitchConvertHNMFrame_Double

#define MIVO_PITCHCONV_DECLARE(TN, T)                                                                    \
  MIVO_API void Mivo_ApplyDecay_##TN(Mivo_HNMContour_##TN* contour, Mivo_Decay decay, int sr);           \
  MIVO_API void Mivo_PitchShiftHNMContour_##TN(Mivo_HNMContour_##TN* contour, float shift, int sr);      \
  MIVO_API void Mivo_PitchAdjustHNMContour_##TN(Mivo_HNMContour_##TN* contour, Mivo_PitchModel* model,   \
                                                float f0, int sr);                                       \
  MIVO_API void Mivo_PitchConvertHNMFrame_##TN(Mivo_HNMContour_##TN* dst, const Mivo_HNMFrame_##TN* src, \
                                               Mivo_PitchModel* model, float f0new, int upper, int sr);

MIVO_PITCHCONV_DECLARE(Float, float)
MIVO_PITCHCONV_DECLARE(Double, double)
#undef MIVO_PITCHCONV_DECLARE

// For loops that convert one frame after another: the same conversion with
// caller-owned working memory (the functions above build and free it on
// every call). Nothing in it carries over from one call to the next.
namespace mivo {

// Working memory of one conversion; holds nothing from one call to the next
// that changes a result. Construct once, pass to every call, destroy after.
template <class T>
struct PitchConvScratch {
  HNMFrame<T> Frame;         // the frame rebuilt at the new pitch
  kesh::PMatch<T, T> Curve;  // partial levels on the envelope axis
};

template <class T> MIVO_API void PitchConvScratch_Ctor(PitchConvScratch<T>* s);
template <class T> MIVO_API void PitchConvScratch_Dtor(PitchConvScratch<T>* s);

// As Mivo_PitchConvertHNMFrame_*, with the working memory of `scratch`.
template <class T>
MIVO_API void PitchConvertWith(HNMContour<T>* dst, const HNMFrame<T>* src, Mivo_PitchModel* model, float f0new,
                               int upper, int sr, PitchConvScratch<T>* scratch);

}  // namespace mivo
