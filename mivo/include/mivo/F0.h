#pragma once
// One-shot fundamental-frequency (F0) estimators: each looks at one place of
// a wave, or at one or two spectra, and returns one frequency in Hz.
//
//   YIN       time domain: cumulative-mean-normalised squared difference.
//   SpecStep  spectral: the first harmonic is the strict two-sided peak whose
//             log magnitude rises most above everything below it.
//   Peak      spectral: the strongest bin of a frequency range.
//
// The spectral methods pick a bin and then refine the frequency from the
// phase advance of that bin between two spectra taken Hop samples apart.
// Mivo_SecureF0FromWave_* takes the median of YIN votes over a stretch and
// then searches SpecStep between 0.7 and 1.3 times that median.
//
// Frequency-to-bin conversions are (int)(N * f / SampleRate), truncated toward
// zero (bin b of an N-point spectrum stands for b * SampleRate / N).
//
// Results: the wave-based functions return 0 when they find no estimate;
// Mivo_F0FromSuccSpectrum_SpecStep_* and _Peak_* return -1.
//
// Bounds: every read stays inside its buffer.
//   - Samples outside the wave read as 0 (a Sorv_InfWave: outside the part it
//     holds), so YIN near either end of a wave sees silence, not memory.
//   - The SpecStep candidate test needs two bins on either side, so its scan
//     stops at bin N/2 - 2; the Peak scan stops at bin N/2.
//   - A bin beyond N/2 (a search range above the Nyquist frequency) is no
//     estimate: the two-spectrum functions return -1, the wave estimators 0,
//     and Mivo_F0FromSuccSpectrumAndBin_* returns 0.
//   - YIN skips the parabolic refinement when the best lag's right neighbour
//     was never computed (the last lag slot), and whenever the refinement is
//     not a finite offset within one lag.
//
// Broken preconditions abort with the "RAssert failed: ..." line (source unit
// "Mivo/src/_F0"):
//   - the wave estimators on a wave without a window
//     ("source Wave does not contain a window.");
//   - the two-spectrum refinement on a spectrum without phase
//     ("source spectrums do not contain phase data.") or on spectra of
//     different sizes ("unmatching size of spectrums."); these run only once a
//     usable bin was found.
//
// Nothing is kept between calls: each call allocates and frees its own work
// buffers. Every function has a _Double twin that behaves alike.
//
// Method:
//   YIN: A. de Cheveigne and H. Kawahara, "YIN, a fundamental frequency
//   estimator for speech and music", J. Acoust. Soc. Am. 111(4), 1917-1930,
//   2002.

#include "kesh/Compiler.h"
#include "sorv/Container/Spectrum.h"
#include "sorv/Container/Wave.h"

namespace mivo {

// Tuned settings of the secure estimate.
constexpr int kSecureF0VoteHop = 512;        // samples between two YIN votes
constexpr int kSecureF0YINWinSize = 300;     // YIN integration length of a vote
constexpr double kSecureF0YINThreshold = 0.2;
constexpr double kSecureF0LowRatio = 0.7;    // SpecStep range around the median vote
constexpr double kSecureF0HighRatio = 1.3;

// Lag slots of YIN are capped at this count (lags 1 .. 1023 can be examined).
constexpr int kYINMaxLag = 1024;

template <class T> MIVO_API T F0FromWave_YIN(sorv::Wave<T>* Sorc, int Position, T MinFreq, int WinSize, T Threshold);
template <class T> MIVO_API int F0FromSpectrumB_SpecStep(const sorv::Spectrum<T>* Sorc, T LowFreq, T HighFreq);
template <class T> MIVO_API int F0FromSpectrumB_Peak(const sorv::Spectrum<T>* Sorc, T LowFreq, T HighFreq);
template <class T>
MIVO_API T F0FromSuccSpectrumAndBin(const sorv::Spectrum<T>* Sorc1, const sorv::Spectrum<T>* Sorc2, int Hop, int Bin);
template <class T>
MIVO_API T F0FromSuccSpectrum_SpecStep(const sorv::Spectrum<T>* Sorc1, const sorv::Spectrum<T>* Sorc2, int Hop,
                                       T LowFreq, T HighFreq);
template <class T>
MIVO_API T F0FromSuccSpectrum_Peak(const sorv::Spectrum<T>* Sorc1, const sorv::Spectrum<T>* Sorc2, int Hop,
                                   T LowFreq, T HighFreq);
template <class T> MIVO_API T F0FromWave(sorv::Wave<T>* Sorc, int Position, int LowFreq, int HighFreq, int Method);
template <class T>
MIVO_API T SecureF0FromWave(sorv::Wave<T>* Sorc, int Position, int Start, int End, int LowFreq, int HighFreq);

}  // namespace mivo

// Names declared here through macros, listed so that a search finds them:
//   Mivo_F0FromSuccSpectrum_Peak_Float       Mivo_F0FromSuccSpectrum_Peak_Double
//   Mivo_F0FromWave_Peak_Float               Mivo_F0FromWave_Peak_Double
//   Mivo_F0FromWave_YIN_Double
//   Mivo_F0FromSpectrumB_SpecStep_Double
//   Mivo_F0FromSpectrumB_Peak_Double
//   Mivo_F0FromSuccSpectrumAndBin_Double
//   Mivo_F0FromSuccSpectrum_SpecStep_Double
//   Mivo_F0FromWave_SpecStep_Double
//   _Mivo_F0FromWave_Double
//   Mivo_SecureF0FromWave_Double

// Mivo_F0FromWave_YIN_Float(Sorc, Position, MinFreq, WinSize, Threshold)
//   YIN over WinSize samples from Position, lags 1 .. min(SampleRate / MinFreq,
//   1024) - 1; 0 when no normalised difference falls below Threshold.
// Mivo_F0FromSpectrumB_SpecStep_Float(Sorc, LowFreq, HighFreq)
//   the SpecStep bin in [LowFreq, HighFreq); (int)(N * LowFreq / R + 1) when
//   the range holds no peak with a positive step.
// Mivo_F0FromSpectrumB_Peak_Float(Sorc, LowFreq, HighFreq)
//   the strongest bin of (int)(N * LowFreq / R) .. (int)(N * HighFreq / R)
//   (the first on ties); 0 when no bin of the range exceeds bin 0, or when the
//   range is empty.
// Mivo_F0FromSuccSpectrumAndBin_Float(Sorc1, Sorc2, Hop, Bin)
//   SampleRate * (phase advance of Bin in [0, 2 pi)) / (2 pi) / Hop.
// Mivo_F0FromSuccSpectrum_SpecStep_Float / _Peak_Float(Sorc1, Sorc2, Hop, Low, High)
//   the bin search on Sorc1, then the refinement; -1 for a bin of 2 or less.
// Mivo_F0FromWave_SpecStep_Float / _Peak_Float(Sorc, Position, LowFreq, HighFreq)
//   the bin search on the windowed spectrum centred on Position (natural-log
//   magnitudes), refined against the frame one sample later; 0 for bins 0, 1.
// _Mivo_F0FromWave_Float(Sorc, Position, LowFreq, HighFreq, Method)
//   the routine behind the two above: Method 1 SpecStep, 2 Peak, else 0.
// Mivo_SecureF0FromWave_Float(Sorc, Position, Start, End, LowFreq, HighFreq)
//   the median of YIN votes (MinFreq LowFreq) every 512 samples of
//   [Start, End), on the bin grid of the window, then SpecStep at Position
//   between 0.7 and 1.3 times it. HighFreq is not used.
#define MIVO_F0_DECLARE(Name, T)                                                                                 \
  MIVO_API T Mivo_F0FromWave_YIN_##Name(Sorv_Wave_##Name* Sorc, int Position, T MinFreq, int WinSize,            \
                                        T Threshold);                                                            \
  MIVO_API int Mivo_F0FromSpectrumB_SpecStep_##Name(const Sorv_Spectrum_##Name* Sorc, T LowFreq, T HighFreq);    \
  MIVO_API int Mivo_F0FromSpectrumB_Peak_##Name(const Sorv_Spectrum_##Name* Sorc, T LowFreq, T HighFreq);        \
  MIVO_API T Mivo_F0FromSuccSpectrumAndBin_##Name(const Sorv_Spectrum_##Name* Sorc1,                             \
                                                  const Sorv_Spectrum_##Name* Sorc2, int Hop, int Bin);          \
  MIVO_API T Mivo_F0FromSuccSpectrum_SpecStep_##Name(const Sorv_Spectrum_##Name* Sorc1,                          \
                                                     const Sorv_Spectrum_##Name* Sorc2, int Hop, T LowFreq,      \
                                                     T HighFreq);                                                \
  MIVO_API T Mivo_F0FromSuccSpectrum_Peak_##Name(const Sorv_Spectrum_##Name* Sorc1,                              \
                                                 const Sorv_Spectrum_##Name* Sorc2, int Hop, T LowFreq,          \
                                                 T HighFreq);                                                    \
  MIVO_API T Mivo_F0FromWave_SpecStep_##Name(Sorv_Wave_##Name* Sorc, int Position, int LowFreq, int HighFreq);   \
  MIVO_API T Mivo_F0FromWave_Peak_##Name(Sorv_Wave_##Name* Sorc, int Position, int LowFreq, int HighFreq);       \
  MIVO_API T _Mivo_F0FromWave_##Name(Sorv_Wave_##Name* Sorc, int Position, int LowFreq, int HighFreq,            \
                                     int Method);                                                                \
  MIVO_API T Mivo_SecureF0FromWave_##Name(Sorv_Wave_##Name* Sorc, int Position, int Start, int End, int LowFreq, \
                                          int HighFreq);

MIVO_F0_DECLARE(Float, float)
MIVO_F0_DECLARE(Double, double)
#undef MIVO_F0_DECLARE
