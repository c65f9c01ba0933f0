// Unit analysis speed on the real-voice bank: the real-time factor (analysis
// time / duration of the units) and the share of each stage, for both F0
// methods. Target: a real-time factor below 0.5 on one core.
//
// BM_LongUnit: one 10-minute voice-like unit (target: under 30 s and 300 MB;
// run it alone, --benchmark_filter=LongUnit, for its peak memory).
// BM_BankJobs: the genzepa program on copies of the shared banks with -j 1
// and -j 8 (the same files either way; the time should fall in proportion).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Signals.h"
#include "TempDir.h"

#include "quor/UnitAnalysis.h"
#include "sorv/Routines.h"

namespace {

const char* const kUnits[] = {"a", "i", "ka", "ta", "ga", "sa", "ha", "na", "ma", "ra", "chi", "breathe-in"};

std::string FixtureDir() {
  const char* env = std::getenv("ZEPA_FIXTURE_DIR");
  std::string dir = env && *env ? env : ZEPA_FIXTURE_DIR;
  struct stat st;
  return stat((dir + "/oto.ini").c_str(), &st) == 0 ? dir : "";
}

// The bank's waves, loaded once.
struct Bank {
  std::vector<Sorv_Wave_Float> waves;
  std::vector<std::string> names;
  double seconds = 0;
  Bank() {
    const std::string dir = FixtureDir();
    if (dir.empty()) return;
    for (const char* name : kUnits) {
      Sorv_Wave_Float w;
      Sorv_Wave_Float_Ctor(&w);
      String p;
      String_Ctor(&p);
      String_SetChars(&p, (dir + "/" + name + ".wav").c_str());
      if (Sorv_Wave_Float_FromFile(&w, &p) == 1) {
        seconds += static_cast<double>(w.Size) / w.SampleRate;
        waves.push_back(w);
        names.push_back(name);
      } else {
        Sorv_Wave_Float_Dtor(&w);
      }
      String_Dtor(&p);
    }
  }
  ~Bank() {
    for (auto& w : waves) Sorv_Wave_Float_Dtor(&w);
  }
};

Bank& TheBank() {
  static Bank bank;
  return bank;
}

// Sends standard output (the analysis' progress lines) to /dev/null while alive.
class MuteStdout {
 public:
  MuteStdout() {
    std::fflush(stdout);
    saved_ = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~MuteStdout() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_;
};

// range(0): the F0 method code (1 YIN, 0 SPECSTEP).
void BM_GenerateBank(benchmark::State& state) {
  Bank& bank = TheBank();
  if (bank.waves.empty()) {
    state.SkipWithError("voicebank fixtures not found (set ZEPA_FIXTURE_DIR)");
    return;
  }
  Sorv_SetArch(0);
  Quor_GenSettings s;
  Quor_GenSettings_Default(&s);
  s.F0Method = static_cast<int>(state.range(0));
  std::vector<float> window(s.WinSize);
  Quor_GenSettings_MakeWindow(&s, window.data());
  for (auto& w : bank.waves) Sorv_Wave_Float_SetWindow(&w, window.data(), s.WinSize);

  Quor_GenStageTimes t = {};
  double total = 0;
  int generated = 0;
  {
    MuteStdout mute;
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      for (size_t i = 0; i < bank.waves.size(); i++) {
        Quor_Lumo_Entry entry;
        Quor_DB_Entry db;
        Quor_Lumo_Entry_Ctor(&entry);
        Quor_DB_Entry_Ctor(&db);
        String_SetChars(&entry.Name, bank.names[i].c_str());
        // The breath is skipped by the F0 step; its message is not of interest here.
        const int saved = dup(2);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(null);
        generated += Quor_GenerateUnitTimed(&entry, &db, &bank.waves[i], &s, &t);
        dup2(saved, 2);
        close(saved);
        Quor_DB_Entry_Dtor(&db);
        Quor_Lumo_Entry_Dtor(&entry);
      }
      total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["rtf"] = total / iterations / bank.seconds;
  state.counters["units"] = generated / iterations;
  const double staged = t.Onset + t.F0 + t.PSOLA + t.HNM + t.Convert + t.Invariant;
  if (staged > 0) {
    state.counters["onset%"] = 100 * t.Onset / staged;
    state.counters["f0%"] = 100 * t.F0 / staged;
    state.counters["psola%"] = 100 * t.PSOLA / staged;
    state.counters["hnm%"] = 100 * t.HNM / staged;
    state.counters["convert%"] = 100 * t.Convert / staged;
    state.counters["invariant%"] = 100 * t.Invariant / staged;
  }
  for (auto& w : bank.waves) Sorv_Wave_Float_SetWindow(&w, nullptr, 0);
}

// A sung vowel of `seconds`: F0 220 Hz with vibrato and a slow drift, the
// spectral envelope gliding between two vowels every few seconds, breath
// noise. One period is drawn from a table per vowel, so the signal is quick
// to make.
std::vector<float> VoiceLike(double seconds, int rate) {
  constexpr int kTable = 4096;
  const double a[] = {1, .9, .7, .5, .3, .22, .15, .1, .07, .05};  // "a"-like, falling slowly
  const double i[] = {1, .3, .12, .05, .04, .08, .12, .15, .1, .05};  // "i"-like, a high formant
  std::vector<float> ta(kTable, 0.0f), ti(kTable, 0.0f);
  for (int h = 1; h * 220.0 < 8000; h++) {
    const double wa = a[std::min(h - 1, 9)] / std::sqrt(h), wi = i[std::min(h - 1, 9)] / std::sqrt(h);
    for (int k = 0; k < kTable; k++) {
      const double s = std::sin(2 * zepa_test::kPi * h * k / kTable);
      ta[k] += static_cast<float>(wa * s);
      ti[k] += static_cast<float>(wi * s);
    }
  }
  const size_t n = static_cast<size_t>(seconds * rate);
  std::vector<float> x(n);
  zepa_test::Noise noise(5);
  double phase = 0;
  for (size_t t = 0; t < n; t++) {
    const double time = static_cast<double>(t) / rate;
    const double f0 = 220 * (1 + 0.015 * std::sin(2 * zepa_test::kPi * 5.5 * time)) *
                      (1 + 0.05 * std::sin(2 * zepa_test::kPi * time / 23));
    const double mix = 0.5 + 0.5 * std::sin(2 * zepa_test::kPi * time / 7);
    const int k = static_cast<int>(phase * kTable) & (kTable - 1);
    const double onset = std::min(1.0, time / 0.1);
    x[t] = static_cast<float>(onset * 0.12 * ((1 - mix) * ta[k] + mix * ti[k]) + 0.002 * noise.Next());
    phase += f0 / rate;
    phase -= std::floor(phase);
  }
  return x;
}

void BM_LongUnit(benchmark::State& state) {
  const double seconds = static_cast<double>(state.range(0));
  zepa_test::TempDir dir;
  const std::string path = dir / "long.wav";
  zepa_test::WriteWav16(path, VoiceLike(seconds, 44100));
  Sorv_SetArch(0);
  Quor_GenSettings s;
  Quor_GenSettings_Default(&s);
  std::vector<float> window(s.WinSize);
  Quor_GenSettings_MakeWindow(&s, window.data());
  Quor_GenStageTimes t = {};
  double total = 0;
  for (auto _ : state) {
    Sorv_Wave_Float w;
    Sorv_Wave_Float_Ctor(&w);
    String p;
    String_Ctor(&p);
    String_SetChars(&p, path.c_str());
    Sorv_Wave_Float_FromFile(&w, &p);
    Sorv_Wave_Float_SetWindow(&w, window.data(), s.WinSize);
    Quor_Lumo_Entry entry;
    Quor_DB_Entry db;
    Quor_Lumo_Entry_Ctor(&entry);
    Quor_DB_Entry_Ctor(&db);
    String_SetChars(&entry.Name, "long");
    const auto start = std::chrono::steady_clock::now();
    int ok;
    {
      MuteStdout mute;
      ok = Quor_GenerateUnitTimed(&entry, &db, &w, &s, &t);
    }
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) state.SkipWithError("the unit was skipped");
    state.counters["frames"] = db.Frames_Index + 1;
    state.counters["invar_frames"] = (entry.InvarRight - entry.InvarLeft) / s.HopSize;
    Quor_DB_Entry_Dtor(&db);
    Quor_Lumo_Entry_Dtor(&entry);
    String_Dtor(&p);
    Sorv_Wave_Float_Dtor(&w);
  }
  const double iterations = static_cast<double>(state.iterations());
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  state.counters["seconds"] = total / iterations;
  state.counters["invariant_s"] = t.Invariant / iterations;
  state.counters["hnm_s"] = t.HNM / iterations;
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

BENCHMARK(BM_LongUnit)->ArgName("seconds")->Arg(60)->Arg(600)->Iterations(1)->Unit(benchmark::kSecond);

// Runs a built program in `dir` with its output thrown away; its exit status.
int RunQuiet(const std::string& program, std::vector<std::string> args, const std::string& dir) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// range(0): -j; range(1): 0 the CV bank, 1 the VCV bank.
void BM_BankJobs(benchmark::State& state) {
  const std::string fixture =
      std::string(ZEPA_SHARED_DIR) + (state.range(1) ? "/fixtures/voicebank-vcv" : "/fixtures/voicebank-cv");
  const std::string bin = ZEPA_BIN_DIR;
  struct stat st;
  if (stat((fixture + "/oto.ini").c_str(), &st) != 0) {
    state.SkipWithError("shared voicebank fixtures not found");
    return;
  }
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    zepa_test::TempDir dir;
    for (const auto& f : std::filesystem::directory_iterator(fixture))
      if (f.path().extension() == ".wav") std::filesystem::copy_file(f.path(), dir / f.path().filename().string());
    RunQuiet(bin + "/genlumo", {"--oto", fixture + "/oto.ini"}, dir.path());
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    if (RunQuiet(bin + "/genzepa", {"-j", std::to_string(state.range(0)), "Lumo.json"}, dir.path()) != 0)
      state.SkipWithError("genzepa failed");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["seconds"] = seconds / static_cast<double>(state.iterations());
}

BENCHMARK(BM_BankJobs)->ArgNames({"j", "vcv"})->ArgsProduct({{1, 8}, {0, 1}})->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_GenerateBank)->ArgName("yin")->Arg(QUOR_GEN_YIN)->Arg(QUOR_GEN_SPECSTEP)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
