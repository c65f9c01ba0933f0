/*
 * Measures how strong a stretch of a wave is, as summed squared deviation from the mean, as that
 * sum per sample, or in decibels, and builds a decibel curve with one value per sample. The
 * stretch functions build on one another: the decibel form takes the mean form, which divides the
 * block-wise sum. The curve works apart from them on in-memory data with a sliding window, and
 * does not subtract a mean. The C entry points at the end forward to the float and double
 * templates.
 */
#include "sorv/Energy.h"

#include <cmath>

#include "Scratch.h"
#include "sorv/Routines.h"

// Counts the halvings until 1 is left, which gives the logarithm rounded down: 1000 gives 9, 1024
// gives 10. Anything below 2, negatives included, gives 0.
int Sorv_IntLogOf2(int n) {
  int k = 0;
  while (n > 1) {
    n /= 2;
    k++;
  }
  return k;
}

namespace sorv {

namespace {

// Samples read per block while summing, so long stretches need no heap.
constexpr int kEnergyBlock = 4096;

// The sums are long double; the logarithm needs no more than double.
template <class T>
T DB(long double v) {
  // The factor 20 is applied to an energy, so a mean energy of 0.01 gives -40. Zero gives minus
  // infinity, which callers have to expect.
  return static_cast<T>(20.0 * std::log10(static_cast<double>(v)));
}

}  // namespace

// Samples 1 and 3 have mean 2 and give 1 + 1 = 2, so a constant offset adds nothing. An empty
// stretch, or a failed scratch allocation, gives 0.
template <class T>
T EnergyFromWave(IWave<T>* wave, int start, int count) {
  if (count <= 0) return T(0);
  Scratch<T> block(count < kEnergyBlock ? count : kEnergyBlock);
  T* b = block.get();
  if (!b) return T(0);
  // Two passes over the stretch: the mean, then the squared deviations.
  long double sum = 0;
  for (int done = 0; done < count; done += kEnergyBlock) {
    const int n = count - done < kEnergyBlock ? count - done : kEnergyBlock;
    // A block that cannot be read counts as zeros. The second pass must do the same, or the
    // deviations would not match the mean.
    if (!IWave_Read(wave, b, start + done, n)) Routines<T>::VSet(b, T(0), n);
    for (int i = 0; i < n; i++) sum += b[i];
  }
  const long double mean = sum / count;
  long double e = 0;
  for (int done = 0; done < count; done += kEnergyBlock) {
    const int n = count - done < kEnergyBlock ? count - done : kEnergyBlock;
    if (!IWave_Read(wave, b, start + done, n)) Routines<T>::VSet(b, T(0), n);
    for (int i = 0; i < n; i++) {
      const long double d = b[i] - mean;
      e += d * d;
    }
  }
  return static_cast<T>(e);
}

template <class T>
T MeanEnergyFromWave(IWave<T>* wave, int start, int count) {
  return static_cast<T>(static_cast<long double>(EnergyFromWave(wave, start, count)) / count);
}

template <class T>
T MeanEnergyFromWaveDB(IWave<T>* wave, int start, int count) {
  return DB<T>(MeanEnergyFromWave(wave, start, count));
}

template <class T>
void EnergyCurveFromWaveDB(Wave<T>* dst, const Wave<T>* src, int size) {
  const int n = src->Size;
  if (!IWave_Resize<T>(dst, n) || n <= 0 || dst->Size != n) return;
  if (size < 1) size = 1;
  const T* x = src->Data;
  T* d = dst->Data;
  // The floor keeps the logarithm away from zero, and from the slightly negative values that
  // rounding in the running sum can leave.
  auto level = [](long double e, int len) {
    const long double v = e / len;
    return v < kEnergySilenceMean ? static_cast<T>(kEnergySilenceDB) : DB<T>(v);
  };
  if (n <= size) {
    // No full window fits: the whole wave is one window.
    long double e = 0;
    for (int i = 0; i < n; i++) e += static_cast<long double>(x[i]) * x[i];
    Routines<T>::VSet(d, level(e, n), n);
    return;
  }
  // Each level is stored half a window after the window's start. With n = 10 and size = 4, h is 2
  // and the loop fills d[2] to d[7]. The source must be a separate wave, since x[i] is read again
  // after d[h + i] has been written.
  const int h = size / 2;
  long double e = 0;
  for (int i = 0; i < size; i++) e += static_cast<long double>(x[i]) * x[i];
  // One running sum: add the sample entering the window, drop the one leaving.
  for (int i = 0; i < n - size; i++) {
    d[h + i] = level(e, size);
    e += static_cast<long double>(x[i + size]) * x[i + size] - static_cast<long double>(x[i]) * x[i];
  }
  // The ends have no level of their own and repeat the nearest one: in the example d[0] and d[1]
  // copy d[2], while d[8] and d[9] copy d[7].
  Routines<T>::VSet(d, d[h], h);
  const int last = h + n - size - 1;
  Routines<T>::VSet(d + last + 1, d[last], n - last - 1);
}

#define SORV_ENERGY_INSTANTIATE_(T)                                  \
  template T EnergyFromWave(IWave<T>*, int, int);                    \
  template T MeanEnergyFromWave(IWave<T>*, int, int);                \
  template T MeanEnergyFromWaveDB(IWave<T>*, int, int);              \
  template void EnergyCurveFromWaveDB(Wave<T>*, const Wave<T>*, int);

// The template bodies are in a source file, so both sample types must be instantiated here for
// other units to link.
SORV_ENERGY_INSTANTIATE_(float)
SORV_ENERGY_INSTANTIATE_(double)
#undef SORV_ENERGY_INSTANTIATE_

}  // namespace sorv

#define SORV_ENERGY_DEFINE_(Name, T)                                                           \
  T Sorv_EnergyFromWave_##Name(Sorv_IWave_##Name* wave, int start, int count) {                \
    return sorv::EnergyFromWave(wave, start, count);                                           \
  }                                                                                            \
  T Sorv_MeanEnergyFromWave_##Name(Sorv_IWave_##Name* wave, int start, int count) {            \
    return sorv::MeanEnergyFromWave(wave, start, count);                                       \
  }                                                                                            \
  T Sorv_MeanEnergyFromWaveDB_##Name(Sorv_IWave_##Name* wave, int start, int count) {          \
    return sorv::MeanEnergyFromWaveDB(wave, start, count);                                     \
  }                                                                                            \
  void Sorv_EnergyCurveFromWaveDB_##Name(Sorv_Wave_##Name* dst, const Sorv_Wave_##Name* src,   \
                                         int size) {                                           \
    sorv::EnergyCurveFromWaveDB(dst, src, size);                                               \
  }

SORV_ENERGY_DEFINE_(Float, float)
SORV_ENERGY_DEFINE_(Double, double)
