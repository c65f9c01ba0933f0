// F0 tracking and STFT analysis/synthesis on a real voice unit.
//
// Each benchmark reports "ms_per_audio_s": milliseconds of processing per
// second of 44.1 kHz audio (lower is better), besides Google Benchmark's own
// time per run of the whole unit.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kesh/String.h"
#include "kesh/Window.h"
#include "mivo/F0.h"
#include "mivo/Iterator/F0Iterlyzer.h"
#include "mivo/Iterator/STFTItersizer.h"
#include "sorv/Container/Wave.h"
#include "sorv/Routines.h"

namespace {

constexpr int kWindow = 2048;  // the unit-database generator's default window
constexpr int kHop = 256;

// One fixture unit with a Hanning window of the given size, loaded once.
struct Unit {
  Sorv_Wave_Float wave;
  std::vector<float> window;
  bool ok = false;

  Unit(const char* name, int winSize) : window(winSize) {
    Sorv_Wave_Float_Ctor(&wave);
    String path;
    String_Ctor(&path);
    String_SetChars(&path, (std::string(ZEPA_FIXTURE_DIR) + "/" + name).c_str());
    ok = Sorv_Wave_Float_FromFile(&wave, &path) == 1 && wave.Size > 0;
    String_Dtor(&path);
    Kesh_GenHanning_Gnrc_Float(window.data(), winSize);
    Sorv_Wave_Float_SetWindow(&wave, window.data(), winSize);
  }
  ~Unit() { Sorv_Wave_Float_Dtor(&wave); }
};

void ReportPerAudioSecond(benchmark::State& state, const Sorv_Wave_Float& w) {
  const double audioSeconds = static_cast<double>(w.Size) / w.SampleRate;
  // Rate of audio seconds per processing second, inverted: seconds per audio
  // second; scaled to milliseconds.
  state.counters["ms_per_audio_s"] =
      benchmark::Counter(audioSeconds * state.iterations() / 1000.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["audio_s"] = audioSeconds;
}

// The tracking run of the unit-database generator: fixed range 40 .. 700 Hz,
// pre-analysis over 10000 samples from the start, back to 0, forward to the
// end, then outlier removal.
void TrackF0(benchmark::State& state, int method) {
  static Unit unit("a.wav", kWindow);
  if (!unit.ok) {
    state.SkipWithError("voicebank fixtures not found");
    return;
  }
  Sorv_SetArch(0);
  const int start = 2000;
  for (auto _ : state) {
    Mivo_F0Iterlyzer_Float t;
    Mivo_F0Iterlyzer_Float_Ctor(&t);
    t.MaxF0 = 700;
    t.MinF0 = 40;
    t.AmpThreshold = 0.01f;
    t.FixedRange = 1;
    t.Method = static_cast<uint8_t>(method);
    t.YINWinSize = 300;
    Mivo_F0Iterlyzer_Float_SetHopSize(&t, kHop);
    Mivo_F0Iterlyzer_Float_SetWave(&t, &unit.wave);
    Mivo_F0Iterlyzer_Float_SetPosition(&t, start);
    if (Mivo_F0Iterlyzer_Float_PreAnalysisTo(&t, start + 10000)) {
      Mivo_F0Iterlyzer_Float_PrevTo(&t, 0);
      Mivo_F0Iterlyzer_Float_IterNextTo(&t, unit.wave.Size);
      Mivo_F0PostProcess_Float(&t.F0Curve, 4000, 0.15f, 80, 700);
    }
    benchmark::DoNotOptimize(t.F0Curve.X_Index);
    Mivo_F0Iterlyzer_Float_Dtor(&t);
  }
  ReportPerAudioSecond(state, unit.wave);
}

void BM_F0Tracking_SpecStep(benchmark::State& state) { TrackF0(state, 0); }
void BM_F0Tracking_YIN(benchmark::State& state) { TrackF0(state, 1); }

// The secure estimate alone (YIN votes every 512 samples, then SpecStep).
void BM_SecureF0(benchmark::State& state) {
  static Unit unit("a.wav", kWindow);
  if (!unit.ok) {
    state.SkipWithError("voicebank fixtures not found");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(Mivo_SecureF0FromWave_Float(&unit.wave, 2000, 2000, 12000, 40, 700));
  }
  state.counters["ms_per_audio_s"] = benchmark::Counter(
      10000.0 / unit.wave.SampleRate * state.iterations() / 1000.0,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// STFT analysis and overlap-add resynthesis, 512-point frames at hop 256 (the
// pulse analysis low-passes its wave this way).
void BM_STFTRoundTrip(benchmark::State& state) {
  static Unit unit("a.wav", 512);
  if (!unit.ok) {
    state.SkipWithError("voicebank fixtures not found");
    return;
  }
  Sorv_Wave_Float out;
  Sorv_Wave_Float_CtorSize(&out, unit.wave.Size);
  Sorv_Wave_Float_SetWindow(&out, unit.window.data(), 512);
  for (auto _ : state) {
    Mivo_STFTIterlyzer_Float an;
    Mivo_STFTItersizer_Float sy;
    Mivo_STFTIterlyzer_Float_CtorSize(&an, 512);
    Mivo_STFTItersizer_Float_CtorSize(&sy, 512);
    Mivo_STFTIterlyzer_Float_SetHopSize(&an, 256);
    Mivo_STFTItersizer_Float_SetHopSize(&sy, 256);
    Mivo_STFTIterlyzer_Float_SetWave(&an, &unit.wave);
    Mivo_STFTItersizer_Float_SetWave(&sy, &out);
    // Stream in blocks of 4096 samples, moving the frames over each time.
    for (int dest = 4096; dest < unit.wave.Size + 4096; dest += 4096) {
      Mivo_STFTIterlyzer_Float_IterNextTo(&an, dest);
      Mivo_STFTItersizer_Float_ExtractFrom(&sy, &an);
      Mivo_STFTItersizer_Float_IterNextTo(&sy, dest);
    }
    benchmark::DoNotOptimize(out.Data[unit.wave.Size / 2]);
    Mivo_STFTIterlyzer_Float_Dtor(&an);
    Mivo_STFTItersizer_Float_Dtor(&sy);
  }
  Sorv_Wave_Float_Dtor(&out);
  ReportPerAudioSecond(state, unit.wave);
}

}  // namespace

BENCHMARK(BM_F0Tracking_SpecStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_F0Tracking_YIN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecureF0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_STFTRoundTrip)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
