// The vector routines on 2048 floats against the plain loop a caller would
// otherwise write; at the end the run prints each routine's time over its
// loop's (at most 1 is the target).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "kesh/Vector.h"
#include "sorv/Routines.h"

namespace {

// Runs the plain loops and the library routines through one benchmark template on the same arrays,
// so that only the routine differs. RatioReporter collects the times while the library prints its
// usual table, then divides each routine's time by its loop's. The two are matched by the names
// registered in main, which must stay equal to the strings in Finalize.
constexpr int kSize = 2048;

struct Data {
  std::vector<float> d, a, b;
  Data() : d(kSize, 1.0f), a(kSize), b(kSize) {
    // The periods 97 and 89 keep inputs small and varied: a runs from 0 to 0.096, b from 1 down to
    // 0.956.
    for (int i = 0; i < kSize; i++) {
      a[i] = 0.001f * static_cast<float>(i % 97);
      b[i] = 1.0f - 0.0005f * static_cast<float>(i % 89);
    }
  }
};

// Kept out of line so the loops are compiled as a caller's would be, without
// knowing the arrays or the count.
__attribute__((noinline)) void PlainMul(float* d, const float* a, const float* b, int n) {
  for (int i = 0; i < n; i++) d[i] = a[i] * b[i];
}
// Adds into d, which BM_Run doesn't reset, so values grow from 1 over the iterations.
__attribute__((noinline)) void PlainFMA(float* d, const float* a, const float* b, int n) {
  for (int i = 0; i < n; i++) d[i] += a[i] * b[i];
}
__attribute__((noinline)) void PlainArg(float* d, const float* re, const float* im, int n) {
  for (int i = 0; i < n; i++) d[i] = std::atan2(im[i], re[i]);
}

template <void (*Fn)(float*, const float*, const float*, int)> void BM_Run(benchmark::State& state) {
  Data x;
  for (auto _ : state) {
    Fn(x.d.data(), x.a.data(), x.b.data(), kSize);
    benchmark::DoNotOptimize(x.d.data());
    // Makes the compiler treat the results as read, so the stores can't be dropped.
    benchmark::ClobberMemory();
  }
}

// Gives Sorv_VMul_Float the exact signature that BM_Run's template parameter takes.
void TableMul(float* d, const float* a, const float* b, int n) { Sorv_VMul_Float(d, a, b, n); }

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Aggregates and failed runs are left out; with repetitions the last one's time stays.
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nTime over the plain loop on %d floats (target: at most 1):\n", kSize);
    Print("Kesh_VMul_Gnrc_Float", "PlainMul");
    Print("Sorv_VMul_Float", "PlainMul");
    Print("Kesh_VFMA_Gnrc_Float", "PlainFMA");
    Print("Kesh_VCplxArg_Gnrc_Float", "PlainArg");
  }

 private:
  void Print(const char* name, const char* plain) {
    // A benchmark excluded by a filter has no time, so its ratio is skipped. Times of 150 and 300
    // print 0.500.
    const auto a = times_.find(name), b = times_.find(plain);
    if (a != times_.end() && b != times_.end() && b->second > 0)
      std::printf("  %-22s %.3f\n", name, a->second / b->second);
  }
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("PlainMul", BM_Run<PlainMul>);
  benchmark::RegisterBenchmark("Kesh_VMul_Gnrc_Float", BM_Run<Kesh_VMul_Gnrc_Float>);
  benchmark::RegisterBenchmark("Sorv_VMul_Float", BM_Run<TableMul>);
  benchmark::RegisterBenchmark("PlainFMA", BM_Run<PlainFMA>);
  benchmark::RegisterBenchmark("Kesh_VFMA_Gnrc_Float", BM_Run<Kesh_VFMA_Gnrc_Float>);
  benchmark::RegisterBenchmark("PlainArg", BM_Run<PlainArg>);
  benchmark::RegisterBenchmark("Kesh_VCplxArg_Gnrc_Float", BM_Run<Kesh_VCplxArg_Gnrc_Float>);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
