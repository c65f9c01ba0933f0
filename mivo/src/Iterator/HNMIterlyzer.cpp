// HNM analyser: the SinusoidalBase walk plus one model frame per analysed frame.

#include "mivo/Iterator/HNMIterlyzer.h"

#include "Iterator/SinusoidalAnalysis.h"

#define MIVO_HNMITERLYZER_DEFINE(TN, T)                                                          \
  void Mivo_HNMIterlyzer_##TN##_Ctor(Mivo_HNMIterlyzer_##TN* This) {                             \
    mivo::Analyser_CtorSize(This, mivo::kSinusoidalDefaultFrameSize);                            \
  }                                                                                               \
  void Mivo_HNMIterlyzer_##TN##_CtorSize(Mivo_HNMIterlyzer_##TN* This, int FrameSize) {          \
    mivo::Analyser_CtorSize(This, FrameSize);                                                    \
  }                                                                                               \
  void Mivo_HNMIterlyzer_##TN##_Dtor(Mivo_HNMIterlyzer_##TN* This) { mivo::Analyser_Dtor(This); } \
  void Mivo_HNMIterlyzer_##TN##_Resize(Mivo_HNMIterlyzer_##TN* This, int FrameSize) {            \
    mivo::SinusoidalBase_Resize<T>(This, FrameSize);                                             \
  }                                                                                               \
  void Mivo_HNMIterlyzer_##TN##_From(Mivo_HNMIterlyzer_##TN* This,                               \
                                     const Mivo_HNMIterlyzer_##TN* Sorc) {                        \
    mivo::Analyser_From(This, Sorc);                                                             \
  }                                                                                               \
  void Mivo_HNMIterlyzer_##TN##_Clear(Mivo_HNMIterlyzer_##TN* This) { mivo::Analyser_Clear(This); } \
  void Mivo_HNMIterlyzer_##TN##_SetWave(Mivo_HNMIterlyzer_##TN* This, Sorv_IWave_##TN* Sorc) {   \
    mivo::SinusoidalBase_SetWave<T>(This, Sorc);                                                 \
  }                                                                                               \
  void Mivo_HNMIterlyzer_##TN##_SetHopSize(Mivo_HNMIterlyzer_##TN* This, int HopSize) {          \
    mivo::SinusoidalBase_SetHopSize<T>(This, HopSize);                                           \
  }                                                                                               \
  void Mivo_HNMIterlyzer_##TN##_SetPosition(Mivo_HNMIterlyzer_##TN* This, int Position) {        \
    mivo::SinusoidalBase_SetPosition<T>(This, Position);                                         \
  }                                                                                               \
  int Mivo_HNMIterlyzer_##TN##_GetPosition(const Mivo_HNMIterlyzer_##TN* This) {                 \
    return This->LastPosition;                                                                    \
  }                                                                                               \
  void Mivo_HNMIterlyzer_##TN##_SetPitch(Mivo_HNMIterlyzer_##TN* This, PMatch_##TN##_##TN* Curve) { \
    This->RefF0 = Curve;                                                                          \
  }                                                                                               \
  void Mivo_HNMIterlyzer_##TN##_SetUpperFreq(Mivo_HNMIterlyzer_##TN* This, T Freq) {             \
    This->UpperFreq = Freq;                                                                       \
  }                                                                                               \
  int Mivo_HNMIterlyzer_##TN##_IterNextTo(Mivo_HNMIterlyzer_##TN* This, int Position) {          \
    return mivo::Analyser_IterNextTo(This, Position);                                            \
  }                                                                                               \
  int Mivo_HNMIterlyzer_##TN##_PrevTo(Mivo_HNMIterlyzer_##TN* This, int Position) {              \
    return mivo::Analyser_PrevTo(This, Position);                                                \
  }

MIVO_HNMITERLYZER_DEFINE(Float, float)
MIVO_HNMITERLYZER_DEFINE(Double, double)
