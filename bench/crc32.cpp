// CRC-32 throughput on 1 MiB, CRC32Sum beside zlib's crc32 on the same buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "kesh/CRC32.h"

#ifdef ZEPA_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

// Times two checksum routines over one shared buffer and compares their speeds. Both benchmarks
// fetch the buffer before their timed loop, so filling it is not measured. main registers them by
// hand and passes a RatioReporter to the runner; it picks throughputs out of the finished runs by
// name prefix and prints them at the end. The registered names must therefore keep the prefixes
// that ReportRuns tests.
constexpr size_t kBufferBytes = 1 << 20;

const std::vector<unsigned char>& Buffer() {
  static const std::vector<unsigned char> buf = [] {
    std::vector<unsigned char> b(kBufferBytes);
    // The seed must not be zero: the xorshift steps below would then yield only zeros. Being
    // fixed, it gives the same bytes in every run.
    uint32_t x = 2463534242u;
    for (unsigned char& c : b) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = static_cast<unsigned char>(x);
    }
    return b;
  }();
  return buf;
}

void BM_CRC32Sum(benchmark::State& state) {
  const auto& buf = Buffer();
  for (auto _ : state) benchmark::DoNotOptimize(CRC32Sum(buf.data(), buf.size(), 0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buf.size()));
}

#ifdef ZEPA_HAVE_ZLIB
void BM_ZlibCrc32(benchmark::State& state) {
  const auto& buf = Buffer();
  // Compared once, outside the timed loop, so a speed is reported only when both checksums match.
  if (crc32(0L, buf.data(), static_cast<uInt>(buf.size())) != CRC32Sum(buf.data(), buf.size(), 0)) {
    state.SkipWithError("zlib and CRC32Sum disagree");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0L, buf.data(), static_cast<uInt>(buf.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buf.size()));
}
#endif

// Prints the throughput of both and their ratio after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // With repetitions, the mean of the repetitions stands for the benchmark.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
      const double t = run.GetAdjustedRealTime();
      if (t <= 0) continue;
      // Holds only while the benchmarks are registered with kNanosecond, since the adjusted time
      // comes in the run's own unit. 500000 ns gives 1 / 0.0005 = 2000 MiB/s.
      const double mibPerSecond = 1.0 / (t * 1e-9);  // one MiB per iteration, time in ns
      if (run.benchmark_name().rfind("CRC32Sum", 0) == 0) kesh_ = mibPerSecond;
      if (run.benchmark_name().rfind("zlib_crc32", 0) == 0) zlib_ = mibPerSecond;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nCRC-32 of 1 MiB:\n  CRC32Sum    %8.1f MiB/s\n", kesh_);
    if (zlib_ > 0)
      std::printf("  zlib crc32  %8.1f MiB/s\n  CRC32Sum / zlib = %.2f\n", zlib_, kesh_ / zlib_);
    else
      std::printf("  zlib not available in this build\n");
  }

 private:
  double kesh_ = 0, zlib_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("CRC32Sum/1MiB", BM_CRC32Sum)->Unit(benchmark::kNanosecond);
#ifdef ZEPA_HAVE_ZLIB
  benchmark::RegisterBenchmark("zlib_crc32/1MiB", BM_ZlibCrc32)->Unit(benchmark::kNanosecond);
#endif
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
