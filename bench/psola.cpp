// Voice onset detection and PSOLA pulse marking on real fixture units, as the
// unit-database generator runs them. Each benchmark reports, besides the time
// per unit, "per_audio_s": seconds of computing per second of 44.1 kHz audio
// (lower is better; 0.01 means a hundred times faster than real time). The F0
// track that the marking follows is made once, outside the timed loop.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "kesh/String.h"
#include "kesh/Window.h"
#include "mivo/Iterator/F0Iterlyzer.h"
#include "mivo/Iterator/PSOLAIterlyzer.h"
#include "mivo/VOT.h"
#include "TrackedUnit.h"
#include "sorv/Container/Wave.h"

namespace {

std::string FixturePath(const std::string& unit) {
  const char* env = std::getenv("ZEPA_FIXTURE_DIR");
  return std::string(env && *env ? env : ZEPA_FIXTURE_DIR) + "/" + unit + ".wav";
}

using Unit = zepa_test::TrackedUnit;

void Report(benchmark::State& state, const Unit& u) {
  state.counters["per_audio_s"] = benchmark::Counter(u.Seconds(), benchmark::Counter::kIsIterationInvariantRate |
                                                                       benchmark::Counter::kInvert);
  state.counters["audio_s"] = u.Seconds();
}

void BM_VOTFromWave(benchmark::State& state, const char* name) {
  Unit u(FixturePath(name));
  if (!u.tracked) {
    state.SkipWithError("fixture unit missing or not analysable (set ZEPA_FIXTURE_DIR)");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(Mivo_VOTFromWave_Float(&u.wave, 0, u.wave.Size));
  Report(state, u);
}

void BM_PSOLAMarking(benchmark::State& state, const char* name) {
  Unit u(FixturePath(name));
  if (!u.tracked) {
    state.SkipWithError("fixture unit missing or not analysable (set ZEPA_FIXTURE_DIR)");
    return;
  }
  int pulses = 0;
  for (auto _ : state) {
    Mivo_PSOLAIterlyzer_Float p;
    Mivo_PSOLAIterlyzer_Float_Ctor(&p);
    Mivo_PSOLAIterlyzer_Float_SetWave(&p, &u.wave);
    Mivo_PSOLAIterlyzer_Float_SetPosition(&p, u.vot + 3000);
    Mivo_PSOLAIterlyzer_Float_SetBound(&p, static_cast<float>(u.vot));
    Mivo_PSOLAIterlyzer_Float_SetPitch(&p, &u.f0.F0Curve);
    Mivo_PSOLAIterlyzer_Float_PreAnalysisTo(&p, std::min(u.vot + 10000, u.wave.Size));
    Mivo_PSOLAIterlyzer_Float_IterNextTo(&p, u.wave.Size);
    Mivo_PSOLAIterlyzer_Float_PrevTo(&p, 0);
    pulses = p.PulseList.Frames_Index + 1;
    Mivo_PSOLAIterlyzer_Float_Dtor(&p);
  }
  Report(state, u);
  state.counters["pulses"] = pulses;
}

}  // namespace

BENCHMARK_CAPTURE(BM_VOTFromWave, a, "a")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VOTFromWave, na, "na")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PSOLAMarking, a, "a")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PSOLAMarking, na, "na")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PSOLAMarking, sa, "sa")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
