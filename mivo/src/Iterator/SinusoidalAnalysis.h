/*
 * Turns a walk over a wave into lists of harmonic model frames. Each step lets the base walk fill
 * PosList, F0List and the spectra of SubIterlyzer1. Analyser_Collect then builds one model frame
 * per position, files it beside its pulse and empties the base part for the next step.
 * ModelFrameOf supplies the result list and the builder, so one driver serves both analyser kinds.
 * The wave and the pitch curve must be set before a step; the model frames gather over successive
 * steps until Analyser_Clear.
 */
#pragma once
// The SinusoidalBase walk written once for both sample types, and the
// driver shared by the sinusoid and HNM analysers (which differ only in the
// model frame they build from each analysed spectrum).

#include "SinusoidalModel.h"
#include "mivo/Iterator/HNMIterlyzer.h"
#include "mivo/Iterator/SinusoidIterlyzer.h"
#include "mivo/Iterator/SinusoidalBase.h"

namespace mivo {

// Frame size and STFT hop of a default-constructed analyser.
constexpr int kSinusoidalDefaultFrameSize = 2048;
// Applied by the constructor whatever the frame size. With the default frame of 2048, neighbouring
// frames start 256 samples apart and share 1792.
constexpr int kSinusoidalDefaultHop = 256;
// Highest harmonic frequency of a fresh derived analyser, Hz.
constexpr float kSinusoidalDefaultUpperFreq = 10000.0f;

// These templates are defined in SinusoidalBase.cpp and instantiated there for float and double
// only, so another T compiles here but fails to link.
template <class T> void SinusoidalBase_CtorSize(SinusoidalBase<T>* This, int FrameSize);
template <class T> void SinusoidalBase_Dtor(SinusoidalBase<T>* This);
template <class T> void SinusoidalBase_Resize(SinusoidalBase<T>* This, int FrameSize);
template <class T> void SinusoidalBase_From(SinusoidalBase<T>* This, const SinusoidalBase<T>* Sorc);
// Drops positions, F0 values and analysed frames but keeps LastPosition and InitPosition, so a
// walk can go on after it.
template <class T> void SinusoidalBase_Clear(SinusoidalBase<T>* This);
// Keeps the bare pointer, which later steps read through, so the wave has to outlive them.
template <class T> void SinusoidalBase_SetWave(SinusoidalBase<T>* This, sorv::IWave<T>* Sorc);
template <class T> void SinusoidalBase_SetHopSize(SinusoidalBase<T>* This, int HopSize);
// Needs the wave first. Sets both LastPosition, where forward steps start, and InitPosition, where
// backward steps start.
template <class T> void SinusoidalBase_SetPosition(SinusoidalBase<T>* This, int Position);
// Position must lie beyond LastPosition, which then becomes the place the first analyser really
// reached. Each F0 is searched from 0.7 to 1.6 times the curve's value, so 200 Hz gives 140 to 320
// Hz. An unbelievable result is replaced by the previous frame's F0, or by the curve's value for
// the first frame.
template <class T> int SinusoidalBase_IterNextTo(SinusoidalBase<T>* This, int Position);
// Position must lie before InitPosition. F0 is refined from the last frame down to the first, each
// falling back on its later neighbour, with an upper factor of 1.4. Afterwards the analysers
// return to LastPosition, so a forward walk resumes undisturbed.
template <class T> int SinusoidalBase_PrevTo(SinusoidalBase<T>* This, int Position);

// The model frame of each analyser kind.
template <class A> struct ModelFrameOf;
template <class T> struct ModelFrameOf<SinusoidIterlyzer<T>> {
  using Frame = Sinusoid<T>;
  static sorv::List<Frame>* List(SinusoidIterlyzer<T>* a) { return &a->SinuList; }
  static const sorv::List<Frame>* List(const SinusoidIterlyzer<T>* a) { return &a->SinuList; }
  static void Ctor(Frame* f) { Sinusoid_Ctor(f); }
  static void Dtor(Frame* f) { Sinusoid_Dtor(f); }
  // The unnamed int is the sample rate, unused here but kept so that Analyser_Collect can call
  // either Build alike. A null phases means no phases are wanted.
  static void Build(Frame* f, sorv::DataFrame<T>* phases, const sorv::Spectrum<T>* spec, T f0, int n,
                    int, model::AnalysisScratch<T>* w) {
    // SearchHarmonics is given no harmonic count, so the frame must have its size beforehand.
    Sinusoid_Resize(f, n);
    model::SearchHarmonics(f, phases, spec, f0, w);
  }
};
template <class T> struct ModelFrameOf<HNMIterlyzer<T>> {
  using Frame = HNMFrame<T>;
  static sorv::List<Frame>* List(HNMIterlyzer<T>* a) { return &a->HNMList; }
  static const sorv::List<Frame>* List(const HNMIterlyzer<T>* a) { return &a->HNMList; }
  static void Ctor(Frame* f) { HNMFrame_Ctor(f); }
  static void Dtor(Frame* f) { HNMFrame_Dtor(f); }
  static void Build(Frame* f, sorv::DataFrame<T>* phases, const sorv::Spectrum<T>* spec, T f0, int n,
                    int sampleRate, model::AnalysisScratch<T>* w) {
    // SplitFrame gets no rate argument, so the frame has to carry it before the call.
    f->SampleRate = sampleRate;
    model::SplitFrame(f, phases, spec, f0, n, w);
  }
};

// Harmonics below upperFreq for a frame of fundamental f0 (none when f0 is
// not a usable frequency).
template <class T>
int HarmonicCount(T upperFreq, T f0) {
  // Written as a negated test so that NaN is turned away along with zero and negative values.
  if (!(f0 > 0)) return 0;
  const T q = upperFreq / f0;  // in the twin's precision, then truncated
  if (!(q >= 0)) return 0;
  // The cap of 1048576 keeps a tiny f0 from overflowing the cast. At 10000 Hz, f0 = 220 gives
  // 45.45 and so 45 harmonics; f0 = 200 gives 50, the last lying exactly on the limit.
  return q < T(1 << 20) ? static_cast<int>(q) : 1 << 20;
}

template <class A>
void Analyser_CtorSize(A* This, int FrameSize) {
  using M = ModelFrameOf<A>;
  SinusoidalBase_CtorSize(This, FrameSize);
  // With GenPhase at 0, Analyser_Collect passes Build a null phases and leaves PhaseList alone.
  This->GenPhase = 0;
  Sorv_List_Int_Ctor(&This->PulseList);
  sorv::List_Ctor(M::List(This));
  sorv::List_Ctor(&This->PhaseList);
  This->UpperFreq = static_cast<decltype(This->UpperFreq)>(kSinusoidalDefaultUpperFreq);
}

template <class A>
void Analyser_Dtor(A* This) {
  using M = ModelFrameOf<A>;
  SinusoidalBase_Dtor(This);
  Sorv_List_Int_Dtor(&This->PulseList);
  sorv::List_Dtor(M::List(This));
  sorv::List_Dtor(&This->PhaseList);
}

// The wave and the pitch curve are taken over as pointers, so both analysers then read the same
// ones.
template <class A>
void Analyser_From(A* This, const A* Sorc) {
  using M = ModelFrameOf<A>;
  if (This == Sorc) return;
  SinusoidalBase_From(This, Sorc);
  Sorv_List_Int_From(&This->PulseList, &Sorc->PulseList);
  sorv::List_From(M::List(This), M::List(Sorc));
}

template <class A>
void Analyser_Clear(A* This) {
  using M = ModelFrameOf<A>;
  SinusoidalBase_Clear(This);
  Sorv_List_Int_Clear(&This->PulseList);
  sorv::List_Clear(M::List(This));
}

// Builds the model frames of the frames the base step just analysed, adds
// them to the result lists and clears the base part.
template <class A>
void Analyser_Collect(A* This) {
  using M = ModelFrameOf<A>;
  using T = decltype(This->UpperFreq);
  // Frames_Index is the index of the last entry, -1 when empty, hence the added one.
  const int count = This->PosList.Frames_Index + 1;
  if (count > 0) {
    const sorv::Wave<T>* wave = sorv::IWave_AsWave(static_cast<const sorv::IWave<T>*>(This->Wave));
    // One frame, one phase buffer and one scratch serve the whole loop, so Build has to set up the
    // frame afresh for each spectrum.
    typename M::Frame frame;
    M::Ctor(&frame);
    sorv::DataFrame<T> phases;
    sorv::DataFrame_Ctor(&phases);
    model::AnalysisScratch<T> scratch;
    model::Scratch_Ctor(&scratch);
    for (int i = 0; i < count; i++) {
      const sorv::Spectrum<T>* spec = &This->SubIterlyzer1.SpecList.Frames[i];
      const T f0 = This->F0List[i];
      // Without a plain wave behind the interface, the rate recorded in the spectrum is used.
      const int rate = wave ? wave->SampleRate : spec->SampleRate;
      M::Build(&frame, This->GenPhase ? &phases : nullptr, spec, f0,
               HarmonicCount(This->UpperFreq, f0), rate, &scratch);
      // The index returned for the pulse is reused below, which keeps a model frame at the same
      // index as its position.
      const int j = Sorv_List_Int_Add(&This->PulseList, This->PosList.Frames[i]);
      sorv::List_Add(M::List(This), &frame, j);
      if (This->GenPhase) sorv::List_Add(&This->PhaseList, &phases, j);
    }
    model::Scratch_Dtor(&scratch);
    sorv::DataFrame_Dtor(&phases);
    M::Dtor(&frame);
  }
  // Has to follow the loop, since spec points into the analyser's own list. It runs even when the
  // step found no frames.
  SinusoidalBase_Clear(This);
}

template <class A>
int Analyser_IterNextTo(A* This, int Position) {
  SinusoidalBase_IterNextTo(This, Position);
  Analyser_Collect(This);
  // The result is 1 even if no frame was added, so callers can't use it to detect an empty step.
  return 1;
}

template <class A>
int Analyser_PrevTo(A* This, int Position) {
  SinusoidalBase_PrevTo(This, Position);
  // Frames are collected in ascending index here too, although their F0 values were refined in
  // descending order.
  Analyser_Collect(This);
  return 1;
}

}  // namespace mivo

// The exported operations of an analyser class built on the walk above
// (Mivo_SinusoidIterlyzer, Mivo_HNMIterlyzer), for one twin.
#define MIVO_SINUSOIDAL_ANALYSER_DEFINE(Class, TN, T)                                                          \
  void Mivo_##Class##_##TN##_Ctor(Mivo_##Class##_##TN* This) {                             \
    mivo::Analyser_CtorSize(This, mivo::kSinusoidalDefaultFrameSize);                            \
  }                                                                                               \
  void Mivo_##Class##_##TN##_CtorSize(Mivo_##Class##_##TN* This, int FrameSize) {          \
    mivo::Analyser_CtorSize(This, FrameSize);                                                    \
  }                                                                                               \
  void Mivo_##Class##_##TN##_Dtor(Mivo_##Class##_##TN* This) { mivo::Analyser_Dtor(This); } \
  void Mivo_##Class##_##TN##_Resize(Mivo_##Class##_##TN* This, int FrameSize) {            \
    mivo::SinusoidalBase_Resize<T>(This, FrameSize);                                             \
  }                                                                                               \
  void Mivo_##Class##_##TN##_From(Mivo_##Class##_##TN* This,                               \
                                     const Mivo_##Class##_##TN* Sorc) {                        \
    mivo::Analyser_From(This, Sorc);                                                             \
  }                                                                                               \
  void Mivo_##Class##_##TN##_Clear(Mivo_##Class##_##TN* This) { mivo::Analyser_Clear(This); } \
  void Mivo_##Class##_##TN##_SetWave(Mivo_##Class##_##TN* This, Sorv_IWave_##TN* Sorc) {   \
    mivo::SinusoidalBase_SetWave<T>(This, Sorc);                                                 \
  }                                                                                               \
  void Mivo_##Class##_##TN##_SetHopSize(Mivo_##Class##_##TN* This, int HopSize) {          \
    mivo::SinusoidalBase_SetHopSize<T>(This, HopSize);                                           \
  }                                                                                               \
  void Mivo_##Class##_##TN##_SetPosition(Mivo_##Class##_##TN* This, int Position) {        \
    mivo::SinusoidalBase_SetPosition<T>(This, Position);                                         \
  }                                                                                               \
  int Mivo_##Class##_##TN##_GetPosition(const Mivo_##Class##_##TN* This) {                 \
    return This->LastPosition;                                                                    \
  }                                                                                               \
  void Mivo_##Class##_##TN##_SetPitch(Mivo_##Class##_##TN* This, PMatch_##TN##_##TN* Curve) { \
    This->RefF0 = Curve;                                                                          \
  }                                                                                               \
  void Mivo_##Class##_##TN##_SetUpperFreq(Mivo_##Class##_##TN* This, T Freq) {             \
    This->UpperFreq = Freq;                                                                       \
  }                                                                                               \
  int Mivo_##Class##_##TN##_IterNextTo(Mivo_##Class##_##TN* This, int Position) {          \
    return mivo::Analyser_IterNextTo(This, Position);                                            \
  }                                                                                               \
  int Mivo_##Class##_##TN##_PrevTo(Mivo_##Class##_##TN* This, int Position) {              \
    return mivo::Analyser_PrevTo(This, Position);                                                \
  }
