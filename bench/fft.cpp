// The library's transforms side by side with FFTW's (when it is found), for
// the sizes the analysis uses. At the end the run prints, for each size and
// twin, the real forward transform's time over FFTW's, both measured in this
// run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "kesh/FFT.h"

#ifdef ZEPA_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

// Times the library's real, inverse real and complex transforms on repeatable pseudo-random input,
// and FFTW's real forward transform when ZEPA_HAVE_FFTW is set. The Kesh and Fftw templates map a
// sample type to the C functions of that precision, so each benchmark body is written once for
// float and double. main registers the runs in pairs, FFTW first; RatioReporter stores the FFTW
// time and divides the library's time by it when that run arrives. Without FFTW no ratio is
// collected and only the normal table appears.
template <class T> std::vector<T> Input(int n) {
  std::vector<T> x(n);
  unsigned s = 1;
  for (auto& v : x) {
    s = s * 1103515245u + 12345u;
    // Bits 8 to 23 of the state give 0 to 65535, scaled to -1 up to just below 1: 0 gives -1,
    // 32768 gives 0. The lowest bits are left out because they repeat with short periods in a
    // generator of this kind.
    v = static_cast<T>((s >> 8) & 0xffff) / T(32768) - T(1);
  }
  return x;
}

// Declared without a body, so a sample type other than the two specialised below fails to compile.
template <class T> struct Kesh;
template <> struct Kesh<float> {
  static constexpr const char* kTwin = "float";
  static void RFFT(float* re, float* im, const float* x, int p) { Kesh_RFFT_Gnrc_Float(re, im, x, p); }
  static void IRFFT(float* y, const float* re, const float* im, int p) { Kesh_IRFFT_Gnrc_Float(y, re, im, p); }
  static void CFFT(float* re, float* im, const float* xr, const float* xi, int p) { Kesh_CFFT_Gnrc_Float(re, im, xr, xi, p); }
};
template <> struct Kesh<double> {
  static constexpr const char* kTwin = "double";
  static void RFFT(double* re, double* im, const double* x, int p) { Kesh_RFFT_Gnrc_Double(re, im, x, p); }
  static void IRFFT(double* y, const double* re, const double* im, int p) { Kesh_IRFFT_Gnrc_Double(y, re, im, p); }
  static void CFFT(double* re, double* im, const double* xr, const double* xi, int p) { Kesh_CFFT_Gnrc_Double(re, im, xr, xi, p); }
};

template <class T> void BM_KeshRFFT(benchmark::State& state) {
  // The benchmark argument is the exponent, not the length: 11 gives n = 2048. The transforms take
  // the exponent too.
  const int power = static_cast<int>(state.range(0)), n = 1 << power;
  const std::vector<T> x = Input<T>(n);
  std::vector<T> re(n), im(n);
  for (auto _ : state) {
    Kesh<T>::RFFT(re.data(), im.data(), x.data(), power);
    benchmark::DoNotOptimize(re.data());
    // Together with DoNotOptimize this makes the compiler treat the output as read, so it cannot
    // drop the transform's stores.
    benchmark::ClobberMemory();
  }
  state.counters["n"] = n;
}

template <class T> void BM_KeshIRFFT(benchmark::State& state) {
  const int power = static_cast<int>(state.range(0)), n = 1 << power;
  const std::vector<T> x = Input<T>(n);
  std::vector<T> re(n), im(n), y(n);
  // The spectrum to invert is made once, before the loop, so the forward transform does not count
  // towards the inverse's time.
  Kesh<T>::RFFT(re.data(), im.data(), x.data(), power);
  for (auto _ : state) {
    Kesh<T>::IRFFT(y.data(), re.data(), im.data(), power);
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  state.counters["n"] = n;
}

template <class T> void BM_KeshCFFT(benchmark::State& state) {
  const int power = static_cast<int>(state.range(0)), n = 1 << power;
  // Both parts come from the same seed and are therefore equal.
  const std::vector<T> xr = Input<T>(n), xi = Input<T>(n);
  std::vector<T> re(n), im(n);
  for (auto _ : state) {
    Kesh<T>::CFFT(re.data(), im.data(), xr.data(), xi.data(), power);
    benchmark::DoNotOptimize(re.data());
    benchmark::ClobberMemory();
  }
  state.counters["n"] = n;
}

#ifdef ZEPA_HAVE_FFTW
// FFTW's real-to-complex transform of the same size (half spectrum, which is
// all a real transform needs to compute).
template <class T> struct Fftw;
template <> struct Fftw<float> {
  static constexpr const char* kTwin = "float";
  using Plan = fftwf_plan;
  static void* Alloc(size_t b) { return fftwf_malloc(b); }
  static void Free(void* p) { fftwf_free(p); }
  // The output is passed as void* so that BM_FftwRFFT need not name the complex type, which
  // differs between the two precisions.
  static Plan PlanR2C(int n, float* in, void* out) {
    return fftwf_plan_dft_r2c_1d(n, in, static_cast<fftwf_complex*>(out), FFTW_MEASURE);
  }
  static void Execute(Plan p) { fftwf_execute(p); }
  static void Destroy(Plan p) { fftwf_destroy_plan(p); }
};
template <> struct Fftw<double> {
  static constexpr const char* kTwin = "double";
  using Plan = fftw_plan;
  static void* Alloc(size_t b) { return fftw_malloc(b); }
  static void Free(void* p) { fftw_free(p); }
  static Plan PlanR2C(int n, double* in, void* out) {
    return fftw_plan_dft_r2c_1d(n, in, static_cast<fftw_complex*>(out), FFTW_MEASURE);
  }
  static void Execute(Plan p) { fftw_execute(p); }
  static void Destroy(Plan p) { fftw_destroy_plan(p); }
};

template <class T> void BM_FftwRFFT(benchmark::State& state) {
  const int power = static_cast<int>(state.range(0)), n = 1 << power;
  T* in = static_cast<T*>(Fftw<T>::Alloc(sizeof(T) * n));
  // A real transform of n samples yields n / 2 + 1 complex values of two T each: for n = 512 that
  // is 257 pairs, or 2056 bytes in float.
  void* out = Fftw<T>::Alloc(sizeof(T) * 2 * (n / 2 + 1));
  // Planning comes before the input is filled because FFTW_MEASURE runs trial transforms that
  // overwrite both arrays. The plan stays tied to these two buffers, so they must live until its
  // last execution.
  auto plan = Fftw<T>::PlanR2C(n, in, out);
  const std::vector<T> x = Input<T>(n);
  for (int i = 0; i < n; i++) in[i] = x[i];
  for (auto _ : state) {
    Fftw<T>::Execute(plan);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  Fftw<T>::Destroy(plan);
  // Memory from FFTW's allocator has to go back through the matching free of the same precision,
  // not through delete or free.
  Fftw<T>::Free(in);
  Fftw<T>::Free(out);
  state.counters["n"] = n;
}
#endif

}  // namespace

// FFTW's run of each size is registered just before the library's, and the
// reporter pairs their times.
namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      const double t = run.GetAdjustedRealTime();
      // Aggregates such as mean or median are skipped, so with repetitions each library repetition
      // adds its own ratio line, measured against the last FFTW repetition stored.
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      // Tail needs a '<' in the name; without one, substr would get npos and throw.
      if (name.rfind("FFTW_RFFT", 0) == 0) fftw_[Tail(name)] = t;
      if (name.rfind("Kesh_RFFT", 0) == 0) {
        const auto it = fftw_.find(Tail(name));
        // No ratio is added when the FFTW run was filtered out, failed or took zero time. Both
        // times are in the same default unit, so it cancels: 3000 over 1000 gives 3.000000.
        if (it != fftw_.end() && it->second > 0) ratios_.push_back(Tail(name) + "  kesh/fftw = " + std::to_string(t / it->second));
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (ratios_.empty()) return;
    std::printf("\nReal forward transform, time ratio to FFTW (target: below 6):\n");
    for (const std::string& r : ratios_) std::printf("  %s\n", r.c_str());
  }

 private:
  // "FFTW_RFFT<float>/11" -> "<float>/11"
  static std::string Tail(const std::string& name) { return name.substr(name.find('<')); }
  std::map<std::string, double> fftw_;
  std::vector<std::string> ratios_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Sizes 512, 2048 and 8192. Within each pair FFTW has to be registered first, or ReportRuns
  // finds no stored time to divide by.
  for (int power : {9, 11, 13}) {
#ifdef ZEPA_HAVE_FFTW
    benchmark::RegisterBenchmark("FFTW_RFFT<float>", BM_FftwRFFT<float>)->Arg(power);
#endif
    benchmark::RegisterBenchmark("Kesh_RFFT<float>", BM_KeshRFFT<float>)->Arg(power);
#ifdef ZEPA_HAVE_FFTW
    benchmark::RegisterBenchmark("FFTW_RFFT<double>", BM_FftwRFFT<double>)->Arg(power);
#endif
    benchmark::RegisterBenchmark("Kesh_RFFT<double>", BM_KeshRFFT<double>)->Arg(power);
  }
  // These have no FFTW counterpart, and their names match neither prefix in ReportRuns, so they
  // show up in the table only.
  for (int power : {9, 11, 13}) {
    benchmark::RegisterBenchmark("Kesh_IRFFT<float>", BM_KeshIRFFT<float>)->Arg(power);
    benchmark::RegisterBenchmark("Kesh_IRFFT<double>", BM_KeshIRFFT<double>)->Arg(power);
    benchmark::RegisterBenchmark("Kesh_CFFT<float>", BM_KeshCFFT<float>)->Arg(power);
    benchmark::RegisterBenchmark("Kesh_CFFT<double>", BM_KeshCFFT<double>)->Arg(power);
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
