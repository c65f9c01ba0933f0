// Per-frame costs of the containers: centred analysis and synthesis of one
// frame, the wave interface's dispatch, and the one-pass energy curve.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "sorv/Container/Spectrum.h"
#include "sorv/Energy.h"

namespace {

void BM_SpectrumAnalyseSynthesise(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<float> x(n), y(n);
  for (int i = 0; i < n; i++) x[i] = std::sin(0.01f * i * i);
  Sorv_Spectrum_Float s;
  Sorv_Spectrum_Float_CtorSize(&s, n);
  for (auto _ : state) {
    Sorv_Spectrum_Float_FromReal(&s, x.data());
    Sorv_Spectrum_Float_ToReal(&s, y.data());
    benchmark::DoNotOptimize(y.data());
  }
  state.SetItemsProcessed(state.iterations());
  Sorv_Spectrum_Float_Dtor(&s);
}
BENCHMARK(BM_SpectrumAnalyseSynthesise)->Arg(512)->Arg(2048)->Arg(8192);

void BM_InterfaceRead(benchmark::State& state) {
  Sorv_Wave_Float w;
  Sorv_Wave_Float_CtorSize(&w, 44100);
  std::vector<float> out(1024);
  int pos = 0;
  for (auto _ : state) {
    Sorv_IWave_Float_Read(&w, out.data(), pos, 1024);
    pos = (pos + 256) % 44100;
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * 1024 * sizeof(float));
  Sorv_Wave_Float_Dtor(&w);
}
BENCHMARK(BM_InterfaceRead);

// One second of audio; the cost must not grow with the window size.
void BM_EnergyCurve(benchmark::State& state) {
  Sorv_Wave_Float src, dst;
  Sorv_Wave_Float_CtorSize(&src, 44100);
  Sorv_Wave_Float_Ctor(&dst);
  for (int i = 0; i < 44100; i++) src.Data[i] = std::sin(0.05f * i);
  for (auto _ : state) {
    Sorv_EnergyCurveFromWaveDB_Float(&dst, &src, static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(dst.Data);
  }
  state.SetItemsProcessed(state.iterations() * 44100);
  Sorv_Wave_Float_Dtor(&dst);
  Sorv_Wave_Float_Dtor(&src);
}
BENCHMARK(BM_EnergyCurve)->Arg(256)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
