// HNM analysis speed: the analyser over one second of a steady harmonic
// voice (reported as a real-time factor), and its per-frame pieces.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "mivo/HNMFrame.h"
#include "mivo/Iterator/HNMIterlyzer.h"
#include "sorv/Container/Spectrum.h"
#include "sorv/Routines.h"

namespace {

// Synthesises a steady harmonic voice in memory and times its harmonic/noise analysis at two
// levels. The first benchmark sends a whole wave through the analyser, building a new one in each
// iteration; the second repeats only the split of one ready spectrum and the contour made from it.
// Both take their window and frame length from kFrame, so the sizes must change together.
constexpr int kRate = 44100;
constexpr int kFrame = 2048;
constexpr int kHop = 256;
constexpr double kF0 = 220.0;

std::vector<float> Voice(int n) {
  std::vector<float> x(n, 0.0f);
  // Stops below half the sample rate to avoid aliasing: at 220 Hz the last harmonic is the 100th,
  // at 22000 Hz.
  for (int h = 1; h * kF0 < kRate / 2.0; h++) {
    const double a = 0.2 / h, w = 2 * 3.14159265358979 * h * kF0 / kRate;
    for (int t = 0; t < n; t++) x[t] += static_cast<float>(a * std::cos(w * t));
  }
  return x;
}

std::vector<float> Hanning(int n) {
  std::vector<float> w(n);
  Sorv_GenHanning_Float(w.data(), n);
  return w;
}

void BM_HNMIterlyzer(benchmark::State& state) {
  // One second plus a frame of margin at each end. The passes below run between kFrame and length
  // - kFrame, 2048 to 46148, which is exactly 44100 samples.
  const int length = kRate + 2 * kFrame;
  std::vector<float> x = Voice(length), window = Hanning(kFrame);
  Sorv_Wave_Float wave;
  Sorv_Wave_Float_CtorSize(&wave, length);
  for (int i = 0; i < length; i++) wave.Data[i] = x[i];
  Sorv_Wave_Float_SetWindow(&wave, window.data(), kFrame);
  PMatch_Float_Float f0;
  PMatch_Float_Float_Ctor(&f0);
  // The track's single point is 213.4 Hz, 3 % under the voice's true pitch, so the analyser is not
  // handed the exact value.
  PMatch_Float_Float_AddPair(&f0, 0, static_cast<float>(kF0 * 0.97));
  for (auto _ : state) {
    Mivo_HNMIterlyzer_Float a;
    Mivo_HNMIterlyzer_Float_CtorSize(&a, kFrame);
    Mivo_HNMIterlyzer_Float_SetWave(&a, &wave);
    Mivo_HNMIterlyzer_Float_SetHopSize(&a, kHop);
    // Starts in the middle; the analyser then goes back to the first margin before running forward
    // to the last one.
    Mivo_HNMIterlyzer_Float_SetPosition(&a, length / 2);
    Mivo_HNMIterlyzer_Float_SetUpperFreq(&a, 10000);
    Mivo_HNMIterlyzer_Float_SetPitch(&a, &f0);
    a.GenPhase = 1;
    Mivo_HNMIterlyzer_Float_PrevTo(&a, kFrame);
    Mivo_HNMIterlyzer_Float_IterNextTo(&a, length - kFrame);
    benchmark::DoNotOptimize(a.HNMList.Frames);
    Mivo_HNMIterlyzer_Float_Dtor(&a);
  }
  // Seconds of analysis per second of voice.
  state.counters["realtime_factor"] = benchmark::Counter(
      static_cast<double>(length - 2 * kFrame) / kRate, benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
  PMatch_Float_Float_Dtor(&f0);
  Sorv_Wave_Float_Dtor(&wave);
}
BENCHMARK(BM_HNMIterlyzer)->Unit(benchmark::kMillisecond);

// One frame's harmonic/noise split (45 harmonics) and its contour.
void BM_HNMFrameSplitAndContour(benchmark::State& state) {
  std::vector<float> x = Voice(kFrame), window = Hanning(kFrame);
  Sorv_Spectrum_Float spec;
  Sorv_Spectrum_Float_CtorSize(&spec, kFrame);
  // Done once outside the loop, which keeps the windowing and transform out of the measured time.
  Sorv_Spectrum_Float_FromRealW(&spec, x.data(), window.data());
  Mivo_HNMFrame_Float frame;
  Mivo_HNMFrame_Float_Ctor(&frame);
  Mivo_HNMContour_Float contour;
  Mivo_HNMContour_Float_CtorSize(&contour, kFrame);
  for (auto _ : state) {
    // 45 harmonics of 220 Hz reach 9900 Hz, just below the 10000 Hz limit set in the other
    // benchmark.
    Mivo_HNMFrame_Float_FromSpectrum(&frame, &spec, static_cast<float>(kF0), 45);
    Mivo_HNMFrame_Float_ToContour(&frame, &contour);
    benchmark::DoNotOptimize(contour.Hmnc);
  }
  Mivo_HNMContour_Float_Dtor(&contour);
  Mivo_HNMFrame_Float_Dtor(&frame);
  Sorv_Spectrum_Float_Dtor(&spec);
}
BENCHMARK(BM_HNMFrameSplitAndContour)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
