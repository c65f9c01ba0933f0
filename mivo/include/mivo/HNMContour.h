#pragma once
// Harmonic-plus-noise contour: one analysed frame as two natural-log envelopes
// over the bins 0 .. N/2 of an N-point transform, the harmonic one and the
// noise one. Value k belongs to frequency k * SampleRate / N; -999 marks a bin
// without data. This is the form kept in the unit database and used for
// pitch conversion.

#include <cstdint>

#include "kesh/Compiler.h"
#include "sorv/Container/List.h"

namespace mivo {

template <class T>
struct HNMContour {
  int32_t Size;  // transform size N
  T* Hmnc;       // N/2 + 1 log amplitudes of the harmonics (owned; null after Ctor)
  T* Noiz;       // N/2 + 1 log magnitudes of the noise (owned; null after Ctor)
};

}  // namespace mivo

using Mivo_HNMContour_Float = mivo::HNMContour<float>;
using Mivo_HNMContour_Double = mivo::HNMContour<double>;

// Names declared here through macros, listed so that a search finds them:
//   Mivo_HNMContour_Float_Ctor               Mivo_HNMContour_Double_Ctor
//   Mivo_HNMContour_Float_CtorSize           Mivo_HNMContour_Double_CtorSize
//   Mivo_HNMContour_Float_Dtor               Mivo_HNMContour_Double_Dtor
//   Mivo_HNMContour_Float_Resize             Mivo_HNMContour_Double_Resize
//   Mivo_HNMContour_Float_From               Mivo_HNMContour_Double_From
//   Mivo_HNMContour_Float_Clear              Mivo_HNMContour_Double_Clear
//   Mivo_EnergyFromHNMContour_Float          Mivo_EnergyFromHNMContour_Double
//   Mivo_List_HNMContour_Float_Ctor          Mivo_List_HNMContour_Double_Ctor
//   Mivo_List_HNMContour_Float_Dtor          Mivo_List_HNMContour_Double_Dtor
//   Mivo_List_HNMContour_Float_From          Mivo_List_HNMContour_Double_From
//   Mivo_List_HNMContour_Float_Clear         Mivo_List_HNMContour_Double_Clear
//   Mivo_List_HNMContour_Float_Fetch         Mivo_List_HNMContour_Double_Fetch
//   Mivo_List_HNMContour_Float_Extract       Mivo_List_HNMContour_Double_Extract
//   Mivo_List_HNMContour_Float_Remove        Mivo_List_HNMContour_Double_Remove
//   Mivo_List_HNMContour_Float_RemoveRange   Mivo_List_HNMContour_Double_RemoveRange
//   Mivo_List_HNMContour_Float_Add           Mivo_List_HNMContour_Double_Add
//   Mivo_List_HNMContour_Float_CtorSize      Mivo_List_HNMContour_Double_CtorSize
//   Mivo_List_HNMContour_Float_Resize        Mivo_List_HNMContour_Double_Resize

// Ctor       Size 0, no arrays
// CtorSize   Size N, both envelopes of N/2 + 1 values (contents undefined)
// Dtor       frees the arrays that exist
// Resize     nothing when N equals Size, else both arrays reallocated to N/2 + 1
//            values (contents undefined)
// From       copy of source, resizing when needed
// Clear      both envelopes 0
// Mivo_EnergyFromHNMContour: sum over k = 0 .. N/2 of exp(2 * Hmnc[k]), the
// energy of the harmonic envelope (0 when there is none).
#define MIVO_HNMCONTOUR_DECLARE(TN, T)                                                                  \
  MIVO_API void Mivo_HNMContour_##TN##_Ctor(Mivo_HNMContour_##TN* c);                                   \
  MIVO_API void Mivo_HNMContour_##TN##_CtorSize(Mivo_HNMContour_##TN* c, int size);                     \
  MIVO_API void Mivo_HNMContour_##TN##_Dtor(Mivo_HNMContour_##TN* c);                                   \
  MIVO_API void Mivo_HNMContour_##TN##_Resize(Mivo_HNMContour_##TN* c, int size);                       \
  MIVO_API void Mivo_HNMContour_##TN##_From(Mivo_HNMContour_##TN* c, const Mivo_HNMContour_##TN* sorc); \
  MIVO_API void Mivo_HNMContour_##TN##_Clear(Mivo_HNMContour_##TN* c);                                  \
  MIVO_API T Mivo_EnergyFromHNMContour_##TN(const Mivo_HNMContour_##TN* c);

MIVO_HNMCONTOUR_DECLARE(Float, float)
MIVO_HNMCONTOUR_DECLARE(Double, double)
#undef MIVO_HNMCONTOUR_DECLARE

// Mivo_List_HNMContour_Float / _Double: the generic object list of sorv over
// contours, a sized list: every element is built with the list's ElemSize
// (the contour size N), given to CtorSize and Resize (see
// sorv/Container/List.h for its operations).
SORV_LIST_ELEMENT_SIZED(Mivo_HNMContour_Float)
SORV_LIST_ELEMENT_SIZED(Mivo_HNMContour_Double)
SORV_LIST_DECLARE_SIZED(Mivo_List_HNMContour_Float, Mivo_HNMContour_Float)
SORV_LIST_DECLARE_SIZED(Mivo_List_HNMContour_Double, Mivo_HNMContour_Double)
