/*
 * Forwards a common set of short overloads to the exported STFT routines, so that a template over
 * the sample type can call one name and let the pointer argument pick the routine. The type of the
 * first argument settles two things at once: analyser or synthesiser, and float or double. The
 * wrappers keep no state and check nothing, so the call order and preconditions are those of the
 * routine behind them. An object has to go through a constructor overload before other calls and
 * through StftDtor at the end.
 */
#pragma once
// The STFT analyser's and synthesiser's exported routines as overloads on
// the class, for code written once over the sample type.

#include "mivo/Iterator/STFTIterlyzer.h"
#include "mivo/Iterator/STFTItersizer.h"

namespace mivo {

// TN is the type name pasted into the exported function's name and T is the matching C++ sample
// type; the two must agree, or the forwarded pointer has the wrong type. With Float and float,
// StftResize(s, n) on an analyser becomes Mivo_STFTIterlyzer_Float_Resize(s, n). The two classes
// do not get the same set: StftCtor without a size, StftAdd and StftExtractFrom exist for the
// synthesiser alone, so shared templates cannot use them on an analyser.
#define MIVO_STFT_TWIN_(TN, T)                                                                                 \
  inline void StftCtorSize(STFTIterlyzer<T>* s, int n) { Mivo_STFTIterlyzer_##TN##_CtorSize(s, n); }          \
  inline void StftDtor(STFTIterlyzer<T>* s) { Mivo_STFTIterlyzer_##TN##_Dtor(s); }                             \
  inline void StftResize(STFTIterlyzer<T>* s, int n) { Mivo_STFTIterlyzer_##TN##_Resize(s, n); }              \
  inline void StftFrom(STFTIterlyzer<T>* s, const STFTIterlyzer<T>* o) { Mivo_STFTIterlyzer_##TN##_From(s, o); } \
  inline void StftClear(STFTIterlyzer<T>* s) { Mivo_STFTIterlyzer_##TN##_Clear(s); }                           \
  inline void StftSetWave(STFTIterlyzer<T>* s, sorv::IWave<T>* w) { Mivo_STFTIterlyzer_##TN##_SetWave(s, w); } \
  inline void StftSetHopSize(STFTIterlyzer<T>* s, int h) { Mivo_STFTIterlyzer_##TN##_SetHopSize(s, h); }      \
  inline void StftSetPosition(STFTIterlyzer<T>* s, int p) { Mivo_STFTIterlyzer_##TN##_SetPosition(s, p); }    \
  inline int StftGetPosition(const STFTIterlyzer<T>* s) { return Mivo_STFTIterlyzer_##TN##_GetPosition(s); }  \
  inline int StftIterNextTo(STFTIterlyzer<T>* s, int p) { return Mivo_STFTIterlyzer_##TN##_IterNextTo(s, p); } \
  inline int StftIterPrevTo(STFTIterlyzer<T>* s, int p) { return Mivo_STFTIterlyzer_##TN##_IterPrevTo(s, p); } \
                                                                                                               \
  inline void StftCtor(STFTItersizer<T>* s) { Mivo_STFTItersizer_##TN##_Ctor(s); }                            \
  inline void StftCtorSize(STFTItersizer<T>* s, int n) { Mivo_STFTItersizer_##TN##_CtorSize(s, n); }          \
  inline void StftResize(STFTItersizer<T>* s, int n) { Mivo_STFTItersizer_##TN##_Resize(s, n); }              \
  inline void StftAdd(STFTItersizer<T>* s, const sorv::Spectrum<T>* f, int p) {                               \
    Mivo_STFTItersizer_##TN##_Add(s, f, p);                                                                    \
  }                                                                                                            \
  inline void StftDtor(STFTItersizer<T>* s) { Mivo_STFTItersizer_##TN##_Dtor(s); }                             \
  inline void StftFrom(STFTItersizer<T>* s, const STFTItersizer<T>* o) { Mivo_STFTItersizer_##TN##_From(s, o); } \
  inline void StftClear(STFTItersizer<T>* s) { Mivo_STFTItersizer_##TN##_Clear(s); }                           \
  inline void StftSetWave(STFTItersizer<T>* s, sorv::IWave<T>* w) { Mivo_STFTItersizer_##TN##_SetWave(s, w); } \
  inline void StftSetHopSize(STFTItersizer<T>* s, int h) { Mivo_STFTItersizer_##TN##_SetHopSize(s, h); }      \
  inline void StftSetPosition(STFTItersizer<T>* s, int p) { Mivo_STFTItersizer_##TN##_SetPosition(s, p); }    \
  inline int StftGetPosition(const STFTItersizer<T>* s) { return Mivo_STFTItersizer_##TN##_GetPosition(s); }  \
  inline void StftExtractFrom(STFTItersizer<T>* s, STFTIterlyzer<T>* a) {                                      \
    Mivo_STFTItersizer_##TN##_ExtractFrom(s, a);                                                               \
  }                                                                                                            \
  inline int StftIterNextTo(STFTItersizer<T>* s, int p) { return Mivo_STFTItersizer_##TN##_IterNextTo(s, p); } \
  inline int StftIterPrevTo(STFTItersizer<T>* s, int p) { return Mivo_STFTItersizer_##TN##_IterPrevTo(s, p); }

// Both expansions share the same function names and differ in parameter types, which makes them
// overloads. The macro is dropped afterwards so that it does not leak into files including this
// header.
MIVO_STFT_TWIN_(Float, float)
MIVO_STFT_TWIN_(Double, double)
#undef MIVO_STFT_TWIN_

}  // namespace mivo
