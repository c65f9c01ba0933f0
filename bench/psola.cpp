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
#include "sorv/Container/Wave.h"

namespace {

std::string FixturePath(const std::string& unit) {
  const char* env = std::getenv("ZEPA_FIXTURE_DIR");
  return std::string(env && *env ? env : ZEPA_FIXTURE_DIR) + "/" + unit + ".wav";
}

// One loaded unit with the generator's 2048-point analysis window and its
// cleaned F0 track.
struct Unit {
  Sorv_Wave_Float wave;
  std::vector<float> window = std::vector<float>(2048);
  Mivo_F0Iterlyzer_Float f0;
  int vot = 0;
  bool ok = false;

  explicit Unit(const std::string& name) {
    Sorv_Wave_Float_Ctor(&wave);
    Mivo_F0Iterlyzer_Float_Ctor(&f0);
    Kesh_GenHanning_Gnrc_Float(window.data(), 2048);
    Sorv_Wave_Float_SetWindow(&wave, window.data(), 2048);
    String path;
    String_Ctor(&path);
    String_SetChars(&path, FixturePath(name).c_str());
    const int loaded = Sorv_Wave_Float_FromFile(&wave, &path);
    String_Dtor(&path);
    if (loaded != 1) return;
    const int L = wave.Size;
    vot = Mivo_VOTFromWave_Float(&wave, 0, L);
    f0.MaxF0 = 700;
    f0.MinF0 = 40;
    f0.AmpThreshold = 0.01f;
    f0.FixedRange = 1;
    f0.Method = 0;
    f0.YINWinSize = 300;
    f0.YINThreshold = 0.2f;
    Mivo_F0Iterlyzer_Float_SetHopSize(&f0, 256);
    Mivo_F0Iterlyzer_Float_SetWave(&f0, &wave);
    Mivo_F0Iterlyzer_Float_SetPosition(&f0, vot + 2000);
    if (Mivo_F0Iterlyzer_Float_PreAnalysisTo(&f0, std::min(L, vot + 10000)) <= 0) return;
    Mivo_F0Iterlyzer_Float_PrevTo(&f0, vot);
    Mivo_F0Iterlyzer_Float_IterNextTo(&f0, L + 2 * 2048);
    Mivo_F0PostProcess_Float(&f0.F0Curve, 4000, 0.15f, 80, 700);
    ok = true;
  }
  ~Unit() {
    Mivo_F0Iterlyzer_Float_Dtor(&f0);
    Sorv_Wave_Float_Dtor(&wave);
  }
  double Seconds() const { return static_cast<double>(wave.Size) / wave.SampleRate; }
};

void Report(benchmark::State& state, const Unit& u) {
  state.counters["per_audio_s"] = benchmark::Counter(u.Seconds(), benchmark::Counter::kIsIterationInvariantRate |
                                                                       benchmark::Counter::kInvert);
  state.counters["audio_s"] = u.Seconds();
}

void BM_VOTFromWave(benchmark::State& state, const char* name) {
  Unit u(name);
  if (!u.ok) {
    state.SkipWithError("fixture unit missing or not analysable (set ZEPA_FIXTURE_DIR)");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(Mivo_VOTFromWave_Float(&u.wave, 0, u.wave.Size));
  Report(state, u);
}

void BM_PSOLAMarking(benchmark::State& state, const char* name) {
  Unit u(name);
  if (!u.ok) {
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
