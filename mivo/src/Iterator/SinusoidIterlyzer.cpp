// Sinusoid analyser: the SinusoidalBase walk plus one model frame per analysed frame.

#include "mivo/Iterator/SinusoidIterlyzer.h"

#include "Iterator/SinusoidalAnalysis.h"

#define MIVO_SINUSOIDITERLYZER_DEFINE(TN, T)                                                          \
  void Mivo_SinusoidIterlyzer_##TN##_Ctor(Mivo_SinusoidIterlyzer_##TN* This) {                             \
    mivo::Analyser_CtorSize(This, mivo::kSinusoidalDefaultFrameSize);                            \
  }                                                                                               \
  void Mivo_SinusoidIterlyzer_##TN##_CtorSize(Mivo_SinusoidIterlyzer_##TN* This, int FrameSize) {          \
    mivo::Analyser_CtorSize(This, FrameSize);                                                    \
  }                                                                                               \
  void Mivo_SinusoidIterlyzer_##TN##_Dtor(Mivo_SinusoidIterlyzer_##TN* This) { mivo::Analyser_Dtor(This); } \
  void Mivo_SinusoidIterlyzer_##TN##_Resize(Mivo_SinusoidIterlyzer_##TN* This, int FrameSize) {            \
    mivo::SinusoidalBase_Resize<T>(This, FrameSize);                                             \
  }                                                                                               \
  void Mivo_SinusoidIterlyzer_##TN##_From(Mivo_SinusoidIterlyzer_##TN* This,                               \
                                     const Mivo_SinusoidIterlyzer_##TN* Sorc) {                        \
    mivo::Analyser_From(This, Sorc);                                                             \
  }                                                                                               \
  void Mivo_SinusoidIterlyzer_##TN##_Clear(Mivo_SinusoidIterlyzer_##TN* This) { mivo::Analyser_Clear(This); } \
  void Mivo_SinusoidIterlyzer_##TN##_SetWave(Mivo_SinusoidIterlyzer_##TN* This, Sorv_IWave_##TN* Sorc) {   \
    mivo::SinusoidalBase_SetWave<T>(This, Sorc);                                                 \
  }                                                                                               \
  void Mivo_SinusoidIterlyzer_##TN##_SetHopSize(Mivo_SinusoidIterlyzer_##TN* This, int HopSize) {          \
    mivo::SinusoidalBase_SetHopSize<T>(This, HopSize);                                           \
  }                                                                                               \
  void Mivo_SinusoidIterlyzer_##TN##_SetPosition(Mivo_SinusoidIterlyzer_##TN* This, int Position) {        \
    mivo::SinusoidalBase_SetPosition<T>(This, Position);                                         \
  }                                                                                               \
  int Mivo_SinusoidIterlyzer_##TN##_GetPosition(const Mivo_SinusoidIterlyzer_##TN* This) {                 \
    return This->LastPosition;                                                                    \
  }                                                                                               \
  void Mivo_SinusoidIterlyzer_##TN##_SetPitch(Mivo_SinusoidIterlyzer_##TN* This, PMatch_##TN##_##TN* Curve) { \
    This->RefF0 = Curve;                                                                          \
  }                                                                                               \
  void Mivo_SinusoidIterlyzer_##TN##_SetUpperFreq(Mivo_SinusoidIterlyzer_##TN* This, T Freq) {             \
    This->UpperFreq = Freq;                                                                       \
  }                                                                                               \
  int Mivo_SinusoidIterlyzer_##TN##_IterNextTo(Mivo_SinusoidIterlyzer_##TN* This, int Position) {          \
    return mivo::Analyser_IterNextTo(This, Position);                                            \
  }                                                                                               \
  int Mivo_SinusoidIterlyzer_##TN##_PrevTo(Mivo_SinusoidIterlyzer_##TN* This, int Position) {              \
    return mivo::Analyser_PrevTo(This, Position);                                                \
  }

MIVO_SINUSOIDITERLYZER_DEFINE(Float, float)
MIVO_SINUSOIDITERLYZER_DEFINE(Double, double)
