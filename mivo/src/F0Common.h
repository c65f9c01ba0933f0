#pragma once
// Small helpers shared by the STFT, F0 and spectral-filter sources.

#include <climits>
#include <cmath>
#include <type_traits>

#include "sorv/Container/Spectrum.h"
#include "sorv/Container/Wave.h"
#include "sorv/Routines.h"

namespace mivo::detail {

// The public name of a function of the Float or Double twin, for the
// assertion lines of code shared by both twins.
template <class T>
constexpr const char* TwinName(const char* floatName, const char* doubleName) {
  return std::is_same_v<T, float> ? floatName : doubleName;
}
// MIVO_TWIN_NAME(T, "Mivo_STFTIterlyzer", "_IterNextTo") names
// Mivo_STFTIterlyzer_Float_IterNextTo or its Double twin.
#define MIVO_TWIN_NAME(T, prefix, suffix) \
  ::mivo::detail::TwinName<T>(prefix "_Float" suffix, prefix "_Double" suffix)

// Truncation toward zero, as (int)x, but defined for every input: NaN gives 0
// and values beyond the int range saturate (so a frequency far outside the
// spectrum still maps to a bin far outside it, and bounds checks catch it).
inline int TruncToInt(double x) {
  if (!(x == x)) return 0;
  if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(x);
}

// n samples of the wave from pos into out; samples outside the part the wave
// holds ([0, Size) of a Sorv_Wave, [start, start + Size) of a Sorv_InfWave)
// read as 0.
template <class T>
void ReadZeroPadded(sorv::Wave<T>* w, T* out, long long pos, int n) {
  if (n <= 0) return;
  sorv::Routines<T>::VSet(out, T(0), n);
  long long start = 0;
  if (sorv::InfWave<T>* iw = sorv::IWave_AsInfWave<T>(w)) start = iw->StartPos;
  const long long lo = pos > start ? pos : start;
  const long long hiWave = start + w->Size;
  const long long hiRead = pos + n;
  const long long hi = hiWave < hiRead ? hiWave : hiRead;
  if (hi <= lo || !w->Data) return;
  sorv::Routines<T>::VCopy(out + (lo - pos), w->Data + (lo - start), static_cast<int>(hi - lo));
}

// Zero magnitudes and phases: what a frame holds when its samples could not
// be read (a streaming wave asked for a stretch outside its buffer leaves
// the spectrum as it was).
template <class T>
void ClearSpectrum(sorv::Spectrum<T>* s) {
  const int bins = s->Size > 0 ? s->Size / 2 + 1 : 0;
  if (s->Magn) sorv::Routines<T>::VSet(s->Magn, T(0), bins);
  if (s->Phse && !s->NoPhase) sorv::Routines<T>::VSet(s->Phse, T(0), bins);
}

}  // namespace mivo::detail
