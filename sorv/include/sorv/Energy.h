#pragma once
// Energy measures of a stretch of wave. An energy E is a mean of squared
// samples (a power quantity) and is expressed as 20 log10(E) dB, so an
// amplitude factor g corresponds to 20 log10(g^2) dB and a level difference
// of D dB to the amplitude factor 10^(D / 40). Sums are formed in long double.

#include "kesh/Compiler.h"
#include "sorv/Container/Wave.h"

namespace sorv {

// Silence floor of the energy curve, and the mean below which it applies.
inline constexpr double kEnergySilenceDB = -160.0;
inline constexpr double kEnergySilenceMean = 1e-8;

// Sum of (x - mean)^2 over the count samples from start (read through the
// wave interface, zeros outside the wave).
template <class T> SORV_API T EnergyFromWave(IWave<T>* wave, int start, int count);
// That sum / count (count 0 gives not-a-number).
template <class T> SORV_API T MeanEnergyFromWave(IWave<T>* wave, int start, int count);
// 20 log10 of the mean.
template <class T> SORV_API T MeanEnergyFromWaveDB(IWave<T>* wave, int start, int count);
// dst := the src's sliding-window energy in dB, one value per sample: sample k
// holds the energy (no mean removed) of the `size` samples from k - size/2,
// -160 where that mean is below 1e-8; the first and last size/2 samples
// repeat the nearest computed value. A wave shorter than the window takes the
// energy of its whole length as one window, on every sample.
template <class T> SORV_API void EnergyCurveFromWaveDB(Wave<T>* dst, const Wave<T>* src, int size);

}  // namespace sorv

// floor(log2 n) for n >= 1; 0 for n <= 1.
SORV_API int Sorv_IntLogOf2(int n);

// Names declared here through macros, listed so that a search finds them:
//   Sorv_EnergyFromWave_Float          Sorv_EnergyFromWave_Double
//   Sorv_MeanEnergyFromWave_Float      Sorv_MeanEnergyFromWave_Double
//   Sorv_MeanEnergyFromWaveDB_Float    Sorv_MeanEnergyFromWaveDB_Double
//   Sorv_EnergyCurveFromWaveDB_Float   Sorv_EnergyCurveFromWaveDB_Double

#define SORV_ENERGY_DECLARE(Name, T)                                                                  \
  SORV_API T Sorv_EnergyFromWave_##Name(Sorv_IWave_##Name* wave, int start, int count);               \
  SORV_API T Sorv_MeanEnergyFromWave_##Name(Sorv_IWave_##Name* wave, int start, int count);           \
  SORV_API T Sorv_MeanEnergyFromWaveDB_##Name(Sorv_IWave_##Name* wave, int start, int count);         \
  SORV_API void Sorv_EnergyCurveFromWaveDB_##Name(Sorv_Wave_##Name* dst, const Sorv_Wave_##Name* src, \
                                                  int size);

SORV_ENERGY_DECLARE(Float, float)
SORV_ENERGY_DECLARE(Double, double)
