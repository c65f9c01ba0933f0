#pragma once
// Shared machinery of the sinusoid and harmonic-plus-noise frame model:
// peak measurement, harmonic search, rendering of partials and the
// harmonic/noise split, written once for both sample types. The analysers
// run the split frame after frame with one reusable scratch (AnalysisScratch),
// so no frame allocates.

#include <type_traits>

#include "CurveTwins.h"
#include "mivo/HNMContour.h"
#include "mivo/HNMFrame.h"
#include "mivo/Sinusoid.h"
#include "kesh/FFT.h"
#include "kesh/Interp.h"
#include "sorv/Routines.h"

namespace mivo {

// The operations of the three value classes, for generic code (the
// Mivo_Sinusoid_Float_... functions are these, instantiated).
template <class T> void Sinusoid_Ctor(Sinusoid<T>* s);
template <class T> void Sinusoid_CtorSize(Sinusoid<T>* s, int n);
template <class T> void Sinusoid_Dtor(Sinusoid<T>* s);
template <class T> void Sinusoid_Resize(Sinusoid<T>* s, int n);
template <class T> void Sinusoid_From(Sinusoid<T>* s, const Sinusoid<T>* sorc);
template <class T> void Sinusoid_Clear(Sinusoid<T>* s);
template <class T> void Sinusoid_InterpFrom(Sinusoid<T>* s, const Sinusoid<T>* a, const Sinusoid<T>* b, T ratio);

template <class T> void HNMFrame_Ctor(HNMFrame<T>* f);
template <class T> void HNMFrame_CtorSize(HNMFrame<T>* f, int noizSize, int hmncNum);
template <class T> void HNMFrame_Dtor(HNMFrame<T>* f);
template <class T> void HNMFrame_Resize(HNMFrame<T>* f, int noizSize, int hmncNum);
template <class T> void HNMFrame_From(HNMFrame<T>* f, const HNMFrame<T>* sorc);
template <class T> void HNMFrame_Clear(HNMFrame<T>* f);
template <class T> void HNMFrame_ToContour(const HNMFrame<T>* f, HNMContour<T>* dest);
// As HNMFrame_ToContour, with `curve` (constructed by the caller, its points
// replaced) as the working curve of the harmonic levels.
template <class T> void HNMFrame_ToContourWith(const HNMFrame<T>* f, HNMContour<T>* dest, kesh::PMatch<T, T>* curve);

template <class T> void HNMContour_Ctor(HNMContour<T>* c);
template <class T> void HNMContour_CtorSize(HNMContour<T>* c, int size);
template <class T> void HNMContour_Dtor(HNMContour<T>* c);
template <class T> void HNMContour_Resize(HNMContour<T>* c, int size);
template <class T> void HNMContour_From(HNMContour<T>* c, const HNMContour<T>* sorc);
template <class T> void HNMContour_Clear(HNMContour<T>* c);

namespace model {

// Noise envelope: block maxima over blocks of this many bins.
constexpr int kNoiseBlock = 16;
// Value of an envelope position without data.
constexpr double kNoData = -999.0;
// The refined log height of a peak may not exceed this factor times the
// bin's own log magnitude.
constexpr double kPeakRaiseLimit = 1.05;

// One measured peak.
template <class T>
struct Peak {
  T Freq;  // Hz
  int Bin;
  T Ampl;  // linear amplitude of the cosine behind the peak
};

// Scratch for analysing N-point spectra; sized on first use and whenever N
// changes.
template <class T>
struct AnalysisScratch {
  int Size;                 // N the buffers are made for (0: none yet)
  sorv::Spectrum<T> Log;    // log-magnitude copy of the analysed spectrum
  sorv::Spectrum<T> Lin;    // linear copy, when the analysed one is not linear
  sorv::Spectrum<T> Render; // spectrum of the rendered harmonics
  T* Window;                // N-point Hanning window
  T* Samples;               // N rendered samples
  T* Residual;              // N/2 + 1 log residual magnitudes
  kesh::PMatch<T, T> Peaks; // block maxima of the residual
};

template <class T> void Scratch_Ctor(AnalysisScratch<T>* w);
template <class T> void Scratch_Dtor(AnalysisScratch<T>* w);

// Log magnitudes of s (s's own array when it is already logarithmic).
template <class T> const T* LogMagnitudes(const sorv::Spectrum<T>* s, AnalysisScratch<T>* w);

// The peak measurement over bins [b0, b1) of the log magnitudes M of an
// N-point spectrum at rate R.
template <class T> Peak<T> MeasurePeak(const T* M, int N, int R, int b0, int b1);

// Measures s->Size harmonics of f0 in S into s; with phases non-null also one
// phase per harmonic (phases resized to s->Size).
template <class T>
void SearchHarmonics(Sinusoid<T>* s, sorv::DataFrame<T>* phases, const sorv::Spectrum<T>* S,
                     T f0, AnalysisScratch<T>* w);

// The harmonic-plus-noise split of S into f (n harmonics of f0).
template <class T>
void SplitFrame(HNMFrame<T>* f, sorv::DataFrame<T>* phases, const sorv::Spectrum<T>* S, T f0,
                int n, AnalysisScratch<T>* w);

// out[t] = sum of the partials' cosines at t / sampleRate, t < n.
template <class T> void RenderPartials(const Sinusoid<T>* s, T* out, int n, int sampleRate);

}  // namespace model
}  // namespace mivo

namespace mivo {
namespace model {

// The twin-specific pieces that generic code reaches by overload.
// The shared cosine table, built on first use.
template <class T> inline const T* CosTable(T) { return kesh::CosTableOf(T()); }

using detail::CurveAdd;
using detail::CurveClear;
using detail::CurveCtor;
using detail::CurveDtor;

template <class T> T CurveQuery(kesh::PMatch<T, T>* c, std::type_identity_t<T> x) {
  return detail::CurveLookup(c, x).Y;
}
template <class T> void GenPeak(kesh::PMatch<T, T>* c, const T* x, int interval, int n) {
  sorv::Routines2<T, T>::GenPeak(c, x, interval, n);
}
template <class T> void MatchInterpLinear(T* dst, const kesh::PMatch<T, T>* c, std::type_identity_t<T> fill, int n) {
  sorv::Routines2<T, T>::MatchInterp_Linear(dst, c, fill, n);
}
template <class T> void MatchInterpCosine(T* dst, const kesh::PMatch<T, T>* c, std::type_identity_t<T> fill, int n) {
  sorv::Routines2<T, T>::MatchInterp_Cosine(dst, c, fill, n);
}

}  // namespace model
}  // namespace mivo
