#pragma once
// Glottal pulse marking for pitch-synchronous overlap-add.
//
// Mivo_PSOLAIterlyzer marks one sample position per pitch period of a voiced
// wave, every mark at a peak of the same polarity. It works on a low-passed
// copy of the wave: 512-point spectra at a hop of 256 are cut off at 5.5
// times the local F0 and overlap-added back into a streaming buffer. From a
// start pulse found near the start position it predicts each next (or
// previous) pulse one period away by cross-correlating the low-passed signal
// and snaps the prediction to the nearest extreme.
//
// Calling order: Ctor; SetWave; SetPosition; SetBound and SetPitch (any
// order); PreAnalysisTo (finds the polarity and moves the start pulse);
// IterNextTo and PrevTo in either order; then read PulseList (positions 0 ..
// Frames_Index). Clear empties the pulse list; SetPosition starts a new run.
//
// The forward walk streams through SubWave (10000 samples, trimmed after
// every 1024-sample chunk), so its memory is bounded for any wave length. The
// backward walk uses a private buffer of the walked range plus 5120 samples.
// Samples outside the wave or outside a buffer read as 0.
//
// While an analysis call runs it replaces the window of the analysed wave.
// Broken calling orders print the "RAssert failed: ..." line and abort.
//
// Method:
//   PSOLA: E. Moulines and F. Charpentier, "Pitch-synchronous waveform
//   processing techniques for text-to-speech synthesis using diphones", Speech
//   Communication 9(5-6), 453-467, 1990.

#include <cstdint>

#include "kesh/Compiler.h"
#include "kesh/Interp.h"
#include "mivo/Iterator/STFTIterlyzer.h"
#include "mivo/Iterator/STFTItersizer.h"
#include "sorv/Container/ListInt.h"
#include "sorv/Container/Wave.h"

namespace mivo {

template <class T>
struct PSOLAIterlyzer {
  Sorv_List_Int PulseList;     // pulses found so far, ascending
  sorv::Wave<T>* Wave;         // analysed wave (not owned)
  T* Window;                   // 512-point Hanning window (owned)
  sorv::InfWave<T> SubWave;    // low-passed signal at absolute positions
  STFTIterlyzer<T> SubIterlyzer;  // frame 512, hop 256, analyses Wave
  STFTItersizer<T> SubItersizer;  // frame 512, hop 256, writes into SubWave
  int32_t LastPosition;        // last pulse of the forward walk
  int32_t InitPosition;        // start pulse
  int32_t Bound;               // below it the backward walk steps by the last period
  kesh::PMatch<T, T>* RefF0;   // F0 in Hz at sample position (not owned)
  T Cutoff;                    // current low-pass cutoff in Hz
  int32_t PeakSign;            // 1 maxima, -1 minima, 0 no pre-analysis yet
};

// Tuned constants of the walk.
constexpr int kPSOLAFrameSize = 512;
constexpr int kPSOLAHopSize = 256;
constexpr int kPSOLASubWaveSize = 10000;
constexpr int kPSOLAChunk = 1024;       // forward walk step between buffer trims
constexpr int kPSOLAKeepBehind = 2048;  // low-passed samples kept behind the last pulse
constexpr double kPSOLACutoffRatio = 5.5;  // low-pass cutoff / F0
constexpr double kPSOLASearchRatio = 0.3;  // candidates lie within +-0.3 periods
constexpr int kPSOLASnap = 10;             // extreme search half-width around a prediction

// Integer candidate range [First, End) of a pulse prediction from a pulse at a
// with period T in direction +1 (forwards) or -1 (backwards).
struct PSOLACandidates {
  int First;
  int End;
};
MIVO_API PSOLACandidates PSOLACandidateRange(int a, int period, int direction);

// A signal seen at absolute positions [Start, Start + Size); outside it reads as 0.
template <class T>
struct PSOLASignal {
  const T* Data;
  int Start;
  int Size;
};

// Position of the largest (peakSign > 0) or smallest (otherwise) sample in
// [a, b), the first one on ties; a when the range is empty.
template <class T>
MIVO_API int PSOLAExtreme(PSOLASignal<T> s, int a, int b, int peakSign);

// The candidate whose 2T samples correlate best with the 2T samples centred
// on a (unnormalised); the first on ties, the first candidate when none
// exceeds -999 or the range is empty.
template <class T>
MIVO_API int PSOLAPredict(PSOLASignal<T> s, int a, int period, int direction);

}  // namespace mivo

using Mivo_PSOLAIterlyzer_Float = mivo::PSOLAIterlyzer<float>;
using Mivo_PSOLAIterlyzer_Double = mivo::PSOLAIterlyzer<double>;

// Names declared here through macros, listed so that a search finds them:
//   Mivo_PSOLAIterlyzer_Float_Ctor            Mivo_PSOLAIterlyzer_Double_Ctor
//   Mivo_PSOLAIterlyzer_Float_Dtor            Mivo_PSOLAIterlyzer_Double_Dtor
//   Mivo_PSOLAIterlyzer_Float_From            Mivo_PSOLAIterlyzer_Double_From
//   Mivo_PSOLAIterlyzer_Float_Clear           Mivo_PSOLAIterlyzer_Double_Clear
//   Mivo_PSOLAIterlyzer_Float_SetWave         Mivo_PSOLAIterlyzer_Double_SetWave
//   Mivo_PSOLAIterlyzer_Float_SetPosition     Mivo_PSOLAIterlyzer_Double_SetPosition
//   Mivo_PSOLAIterlyzer_Float_GetPosition     Mivo_PSOLAIterlyzer_Double_GetPosition
//   Mivo_PSOLAIterlyzer_Float_SetPitch        Mivo_PSOLAIterlyzer_Double_SetPitch
//   Mivo_PSOLAIterlyzer_Float_SetBound        Mivo_PSOLAIterlyzer_Double_SetBound
//   Mivo_PSOLAIterlyzer_Float_PreAnalysisTo   Mivo_PSOLAIterlyzer_Double_PreAnalysisTo
//   Mivo_PSOLAIterlyzer_Float_IterNextTo      Mivo_PSOLAIterlyzer_Double_IterNextTo
//   Mivo_PSOLAIterlyzer_Float_PrevTo          Mivo_PSOLAIterlyzer_Double_PrevTo
//   Mivo_PSOLAIterlyzer_Float_Extract         Mivo_PSOLAIterlyzer_Double_Extract
//   Mivo_PSOLAIterlyzer_Float_Fetch           Mivo_PSOLAIterlyzer_Double_Fetch

// Operations (Float spelling; the Double twin behaves alike):
//   Ctor            owned parts built; integers 0, pointers null
//   Dtor            destroys the owned parts
//   From(src)       deep copy of everything but Bound
//   Clear           empties the pulse list only
//   SetWave(w)      Wave = w; SubWave takes its sample rate; SubIterlyzer reads it
//   SetPosition(p)  LastPosition = InitPosition = p; the low-pass chain restarts
//                   at p - 1024 with an empty buffer
//   GetPosition     LastPosition
//   SetPitch(c)     RefF0 = c
//   SetBound(b)     Bound = (int)b
//   PreAnalysisTo(dest)  polarity vote over [InitPosition, dest) and start pulse; 1
//   IterNextTo(dest)     pulses forwards from LastPosition to about dest; 1
//   PrevTo(dest)         pulses backwards from InitPosition (added first) down
//                        to above dest; LastPosition is kept; 1
//   Extract(i)      removes and returns the pulse at i
//   Fetch(i)        the pulse at i
#define MIVO_PSOLAITERLYZER_DECLARE(Name, T)                                                            \
  MIVO_API void Mivo_PSOLAIterlyzer_##Name##_Ctor(Mivo_PSOLAIterlyzer_##Name* This);                    \
  MIVO_API void Mivo_PSOLAIterlyzer_##Name##_Dtor(Mivo_PSOLAIterlyzer_##Name* This);                    \
  MIVO_API void Mivo_PSOLAIterlyzer_##Name##_From(Mivo_PSOLAIterlyzer_##Name* This,                     \
                                                  const Mivo_PSOLAIterlyzer_##Name* Sorc);              \
  MIVO_API void Mivo_PSOLAIterlyzer_##Name##_Clear(Mivo_PSOLAIterlyzer_##Name* This);                   \
  MIVO_API void Mivo_PSOLAIterlyzer_##Name##_SetWave(Mivo_PSOLAIterlyzer_##Name* This,                  \
                                                     Sorv_Wave_##Name* Sorc);                           \
  MIVO_API void Mivo_PSOLAIterlyzer_##Name##_SetPosition(Mivo_PSOLAIterlyzer_##Name* This,              \
                                                         int Position);                                 \
  MIVO_API int Mivo_PSOLAIterlyzer_##Name##_GetPosition(const Mivo_PSOLAIterlyzer_##Name* This);        \
  MIVO_API void Mivo_PSOLAIterlyzer_##Name##_SetPitch(Mivo_PSOLAIterlyzer_##Name* This,                 \
                                                      PMatch_##Name##_##Name* Sorc);                    \
  MIVO_API void Mivo_PSOLAIterlyzer_##Name##_SetBound(Mivo_PSOLAIterlyzer_##Name* This, T Bound);       \
  MIVO_API int Mivo_PSOLAIterlyzer_##Name##_PreAnalysisTo(Mivo_PSOLAIterlyzer_##Name* This,             \
                                                          int Position);                                \
  MIVO_API int Mivo_PSOLAIterlyzer_##Name##_IterNextTo(Mivo_PSOLAIterlyzer_##Name* This, int Position); \
  MIVO_API int Mivo_PSOLAIterlyzer_##Name##_PrevTo(Mivo_PSOLAIterlyzer_##Name* This, int Position);     \
  MIVO_API int Mivo_PSOLAIterlyzer_##Name##_Extract(Mivo_PSOLAIterlyzer_##Name* This, int Index);       \
  MIVO_API int Mivo_PSOLAIterlyzer_##Name##_Fetch(const Mivo_PSOLAIterlyzer_##Name* This, int Index);

MIVO_PSOLAITERLYZER_DECLARE(Float, float)
MIVO_PSOLAITERLYZER_DECLARE(Double, double)
#undef MIVO_PSOLAITERLYZER_DECLARE
