#pragma once
// The F0 estimators with caller-owned working memory, so that a tracker
// walking a unit frame by frame allocates once per walk instead of once per
// frame. Results equal those of the public Mivo_F0FromWave_* functions.

#include <cstddef>

#include "kesh/Compiler.h"
#include "sorv/Container/Spectrum.h"
#include "sorv/Container/Wave.h"

namespace mivo::detail {

template <class T>
struct F0Scratch {
  T* Block;                 // YIN samples, differences and lag slots
  size_t BlockSize;         // elements of Block
  sorv::Spectrum<T> Frame1; // the two successive frames of F0FromWave
  sorv::Spectrum<T> Frame2;
  sorv::Spectrum<T> Log;    // SpecStep's private log-scale copy
  int FreshRate;            // the rate of a new spectrum (kept by a frame whose read fails)
};

template <class T> MIVO_API void F0Scratch_Ctor(F0Scratch<T>* s);
template <class T> MIVO_API void F0Scratch_Dtor(F0Scratch<T>* s);

template <class T>
MIVO_API T F0FromWave_YINWith(sorv::Wave<T>* Sorc, int Position, T MinFreq, int WinSize, T Threshold, F0Scratch<T>* s);
template <class T>
MIVO_API int F0FromSpectrumB_SpecStepWith(const sorv::Spectrum<T>* Sorc, T LowFreq, T HighFreq, F0Scratch<T>* s);
template <class T>
MIVO_API T F0FromWaveWith(sorv::Wave<T>* Sorc, int Position, int LowFreq, int HighFreq, int Method, F0Scratch<T>* s);

}  // namespace mivo::detail
