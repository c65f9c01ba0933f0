// Note synthesis speed: Quor_SynthUnit rendering a 1-second and a 3-second
// note from an analysed fixture unit, as a real-time factor (time of the
// call over the note's duration), with the share of its main stages.
//
// The stages are timed from the engine's own progress lines: standard output
// is replaced by a line-buffered stream whose writer stamps every line with
// the time it arrives, so each stage runs from its line to the next one.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "quor/SynthUnit.h"
#include "quor/UnitAnalysis.h"

namespace {

using Clock = std::chrono::steady_clock;

// The progress lines that open the timed stages.
constexpr const char* kPSOLAFrom = "Initializing PSOLA-based consonant synthesis...";
constexpr const char* kPSOLATo = "Initializing HNM frames...";
constexpr const char* kFramesFrom = "Interpolating & pitch-scaling target HNM frames...";
constexpr const char* kFramesTo = "Concatenative PSOLA-HNM & initial phase analysis...";
constexpr const char* kHNMFrom = "HNM synthesis...";
constexpr const char* kHNMTo = "Concatenating...";

// Lines written to the replaced standard output, with their arrival times.
struct LineLog {
  std::vector<std::pair<std::string, Clock::time_point>> lines;
  std::string partial;

  static ssize_t Write(void* cookie, const char* data, size_t size) {
    auto* log = static_cast<LineLog*>(cookie);
    const auto now = Clock::now();
    for (size_t i = 0; i < size; i++) {
      if (data[i] == '\n') {
        log->lines.emplace_back(log->partial, now);
        log->partial.clear();
      } else {
        log->partial += data[i];
      }
    }
    return static_cast<ssize_t>(size);
  }

  // Seconds from the line `from` to the line `to` (0 when either is missing).
  double Span(const char* from, const char* to) const {
    const Clock::time_point* a = nullptr;
    const Clock::time_point* b = nullptr;
    for (const auto& [text, at] : lines) {
      if (text == from) a = &at;
      if (text == to) b = &at;
    }
    return a && b ? std::chrono::duration<double>(*b - *a).count() : 0;
  }
};

// Standard output captured into a LineLog while alive.
class CaptureLines {
 public:
  explicit CaptureLines(LineLog* log) : saved_(stdout) {
    std::fflush(stdout);
    cookie_io_functions_t io = {nullptr, &LineLog::Write, nullptr, nullptr};
    stream_ = fopencookie(log, "w", io);
    setvbuf(stream_, nullptr, _IOLBF, 0);
    stdout = stream_;
  }
  ~CaptureLines() {
    std::fflush(stream_);
    stdout = saved_;
    std::fclose(stream_);
  }
  CaptureLines(const CaptureLines&) = delete;
  CaptureLines& operator=(const CaptureLines&) = delete;

 private:
  FILE* saved_;
  FILE* stream_;
};

std::string FixtureDir() {
  const char* env = std::getenv("ZEPA_FIXTURE_DIR");
  std::string dir = env && *env ? env : ZEPA_FIXTURE_DIR;
  struct stat st;
  return stat((dir + "/oto.ini").c_str(), &st) == 0 ? dir : "";
}

// One fixture unit analysed with the default settings, ready for synthesis.
struct Unit {
  Sorv_Wave_Float wave;
  Quor_DB_Entry db;
  float pitch = 0;
  bool ok = false;

  explicit Unit(const char* name) {
    Sorv_Wave_Float_Ctor(&wave);
    Quor_DB_Entry_Ctor(&db);
    const std::string dir = FixtureDir();
    if (dir.empty()) return;
    String path;
    String_Ctor(&path);
    String_SetChars(&path, (dir + "/" + name + ".wav").c_str());
    const int loaded = Sorv_Wave_Float_FromFile(&wave, &path);
    String_Dtor(&path);
    if (loaded != 1) return;
    Quor_GenSettings s;
    Quor_GenSettings_Default(&s);
    std::vector<float> window(s.WinSize);
    Quor_GenSettings_MakeWindow(&s, window.data());
    Sorv_Wave_Float_SetWindow(&wave, window.data(), s.WinSize);
    Quor_Lumo_Entry lumo;
    Quor_Lumo_Entry_Ctor(&lumo);
    String_SetChars(&lumo.Name, name);
    LineLog quiet;
    int analysed;
    {
      CaptureLines capture(&quiet);
      analysed = Quor_GenerateUnit(&lumo, &db, &wave, &s);
    }
    Sorv_Wave_Float_SetWindow(&wave, nullptr, 0);
    db.VOT = lumo.VOT;
    db.InvarLeft = lumo.InvarLeft;
    db.InvarRight = lumo.InvarRight;
    Quor_Lumo_Entry_Dtor(&lumo);
    if (analysed != 1 || db.Frames_Index < 0) return;
    db.WaveSize = wave.Size;
    db.WaveSamprate = wave.SampleRate;
    db.Wave = static_cast<float*>(std::malloc(sizeof(float) * wave.Size));
    std::memcpy(db.Wave, wave.Data, sizeof(float) * wave.Size);
    pitch = db.Frames[db.Frames_Index / 2].Freq_Index >= 0 ? db.Frames[db.Frames_Index / 2].Freq[0] : 220;
    ok = true;
  }
  ~Unit() {
    Sorv_Wave_Float_Dtor(&wave);
    Quor_DB_Entry_Dtor(&db);
  }
};

const char* const kUnits[] = {"a", "ka"};

Unit& GetUnit(int index) {
  static std::unique_ptr<Unit> units[2];
  if (!units[index]) units[index] = std::make_unique<Unit>(kUnits[index]);
  return *units[index];
}

// Args: unit index, note length in seconds.
void BM_SynthUnit(benchmark::State& state) {
  Unit& unit = GetUnit(static_cast<int>(state.range(0)));
  const double seconds = static_cast<double>(state.range(1));
  state.SetLabel(std::string(kUnits[state.range(0)]) + ", " + std::to_string(state.range(1)) + " s note");
  if (!unit.ok) {
    state.SkipWithError("fixture unit not available (set ZEPA_FIXTURE_DIR)");
    return;
  }
  Mivo_PitchModel model;
  Mivo_PitchModel_Ctor(&model);
  Sorv_Wave_Float dst;
  Sorv_Wave_Float_Ctor(&dst);
  double total = 0, psola = 0, frames = 0, hnm = 0;
  for (auto _ : state) {
    // The call edits the pitch curve and gender: a fresh record each time.
    state.PauseTiming();
    Quor_ResamplerPara para;
    Quor_ResamplerPara_Ctor(&para);
    para.LengthRequire = static_cast<float>(seconds);
    para.Volume = 100;
    para.Breathness = 50;
    para.Gender = 0;
    para.PhaseSync = 1;
    PMatch_Float_Float_Clear(&para.Freq);
    PMatch_Float_Float_AddPair(&para.Freq, 0, unit.pitch * 1.12f);
    LineLog log;
    state.ResumeTiming();
    const auto start = Clock::now();
    {
      CaptureLines capture(&log);
      benchmark::DoNotOptimize(Quor_SynthUnit(&dst, &unit.wave, &unit.db, &model, &para));
    }
    total += std::chrono::duration<double>(Clock::now() - start).count();
    state.PauseTiming();
    psola += log.Span(kPSOLAFrom, kPSOLATo);
    frames += log.Span(kFramesFrom, kFramesTo);
    hnm += log.Span(kHNMFrom, kHNMTo);
    Quor_ResamplerPara_Dtor(&para);
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["rt_factor"] = total / n / seconds;
  state.counters["psola_share"] = psola / total;
  state.counters["frames_share"] = frames / total;
  state.counters["hnm_share"] = hnm / total;
  Sorv_Wave_Float_Dtor(&dst);
  Mivo_PitchModel_Dtor(&model);
}

BENCHMARK(BM_SynthUnit)
    ->ArgsProduct({{0, 1}, {1, 3}})
    ->ArgNames({"unit", "seconds"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
