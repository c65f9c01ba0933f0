#include "mivo/VOT.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "F0Common.h"
#include "kesh/Window.h"
#include "sorv/Container/Spectrum.h"
#include "sorv/Routines.h"

namespace mivo {
namespace {

// Largest dB magnitude of bins [lo, hi) of a linear-magnitude spectrum,
// raised to the floor; only those bins are converted (as the spectrum's own
// decibel conversion does: 20 log10).
template <class T>
T BandLevel(const sorv::Spectrum<T>* s, int lo, int hi) {
  hi = std::min(hi, s->Size / 2 + 1);
  T level = static_cast<T>(kVOTLevelFloor);
  for (int b = std::max(lo, 0); b < hi; b++) {
    const T db = T(20) * std::log10(s->Magn[b]);
    if (db > level) level = db;
  }
  return level;
}

template <class T>
int VOTFromWave(sorv::Wave<T>* sorc, int start, int end) {
  if (end <= start) return start;  // no frame: nothing to choose from
  const int rate = sorc->SampleRate > 0 ? sorc->SampleRate : 1;
  const int lo = 102400 / rate;  // 200 Hz in bins of the 512-point transform
  const int hi = 768000 / rate;  // 1500 Hz

  T* const oldWindow = sorc->Window;
  const int oldWinSize = sorc->WinSize;
  std::vector<T> window(kVOTFrameSize);
  sorv::Routines<T>::GenHanning(window.data(), kVOTFrameSize);
  sorv::Wave_SetWindow(sorc, window.data(), kVOTFrameSize);

  // The frames of a short-time analysis at the hop, centred on start,
  // start + hop, .. below end; only their magnitudes are needed, so the one
  // spectrum reused for every frame keeps no phases.
  sorv::Spectrum<T> s;
  sorv::Spectrum_CtorSize(&s, kVOTFrameSize);
  s.NoPhase = 1;
  std::vector<T> levels;
  levels.reserve(static_cast<size_t>((static_cast<long long>(end) - start) / kVOTHopSize + 1));
  s.MagnType = sorv::MagnLinear;
  for (long long p = start; p < end; p += kVOTHopSize) {
    detail::ClearSpectrum(&s);
    sorv::Spectrum_FromWaveW(&s, sorc, static_cast<int>(p) - kVOTFrameSize / 2);
    levels.push_back(BandLevel(&s, lo, hi));
  }
  sorv::Spectrum_Dtor(&s);

  const int k = VOTFrameFromLevels(levels.data(), static_cast<int>(levels.size()));
  sorv::Wave_SetWindow(sorc, oldWindow, oldWinSize);
  return start + kVOTHopSize * k;
}

template <class T>
int OnsetFromWave(const sorv::Wave<T>* sorc, T threshold, int start, int end) {
  const int first = std::max(start, 0);
  const int last = std::min(end, sorc->Size);  // samples outside the wave are not read
  for (int i = first; i < last; i++)
    if (sorc->Data[i] > threshold) return i;
  return -1;
}

}  // namespace

template <class T>
int VOTFrameFromLevels(const T* e, int n) {
  if (n <= 1) return 0;
  std::vector<T> d(static_cast<size_t>(n - 1));
  // Silence is perfectly flat at the floor: left as a rise of 0 it would form
  // the longest steady run of any unit recorded with a silent lead-in, and
  // the onset would land at the start of the silence.
  const T floor = static_cast<T>(kVOTLevelFloor);
  for (int j = 0; j + 1 < n; j++)
    d[j] = e[j + 1] <= floor ? static_cast<T>(kVOTSilentHop) : std::max(e[j + 1] - e[j], T(0));
  return VOTFrameFromRises(d.data(), n - 1);
}

template <class T>
int VOTFrameFromRises(const T* d, int n) {
  const T steady = static_cast<T>(kVOTSteadyRise);
  const T onset = static_cast<T>(kVOTOnsetRise);
  // The longest run of steady hops; f is the last hop of the best run.
  bool inRun = false;
  int s = 0, best = 0, f = 0;
  for (int j = 0; j < n; j++) {
    if (!inRun) {
      if (d[j] < steady) {
        s = j;
        inRun = true;
      }
    } else if (d[j] > steady) {
      inRun = false;
    } else if (j - s > best) {
      best = j - s;
      f = j;
    }
  }
  // Back from its end to the rise that opened it.
  for (int k = f; k >= 1; k--)
    if (d[k] > onset) return k;
  return 0;
}

template int VOTFrameFromLevels<float>(const float* e, int n);
template int VOTFrameFromLevels<double>(const double* e, int n);
template int VOTFrameFromRises<float>(const float* d, int n);
template int VOTFrameFromRises<double>(const double* d, int n);

}  // namespace mivo

int Mivo_VOTFromWave_Float(Sorv_Wave_Float* Sorc, int Start, int End) {
  return mivo::VOTFromWave(Sorc, Start, End);
}
int Mivo_VOTFromWave_Double(Sorv_Wave_Double* Sorc, int Start, int End) {
  return mivo::VOTFromWave(Sorc, Start, End);
}
int Mivo_OnsetFromWave_Float(const Sorv_Wave_Float* Sorc, float Threshold, int Start, int End) {
  return mivo::OnsetFromWave(Sorc, Threshold, Start, End);
}
int Mivo_OnsetFromWave_Double(const Sorv_Wave_Double* Sorc, double Threshold, int Start, int End) {
  return mivo::OnsetFromWave(Sorc, Threshold, Start, End);
}
