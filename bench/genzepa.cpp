// Unit analysis speed on the real-voice bank: the real-time factor (analysis
// time / duration of the units) and the share of each stage, for both F0
// methods. Target: a real-time factor below 0.5 on one core.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

BENCHMARK(BM_GenerateBank)->ArgName("yin")->Arg(QUOR_GEN_YIN)->Arg(QUOR_GEN_SPECSTEP)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
