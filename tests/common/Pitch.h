#pragma once
// An F0 measure for rendered test notes, independent of the library's own
// estimators: the autocorrelation peak over a range of lags, refined by a
// parabola.

#include <algorithm>
#include <cmath>
#include <vector>

namespace zepa_test {

// F0 (Hz) of x[start, start + len) searched between lo and hi Hz; 0 when the
// stretch does not fit.
inline double AutocorrF0(const float* x, int size, int start, int len, double lo, double hi, int sr = 44100) {
  if (start < 0 || start + len > size) return 0;
  const int min_lag = static_cast<int>(sr / hi), max_lag = static_cast<int>(sr / lo) + 1;
  if (max_lag * 2 >= len) return 0;
  const int n = len - max_lag - 1;
  std::vector<double> r(max_lag + 2, 0.0);
  double e0 = 0;
  for (int i = 0; i < n; i++) e0 += static_cast<double>(x[start + i]) * x[start + i];
  for (int lag = min_lag - 1; lag <= max_lag + 1; lag++) {
    double s = 0, e1 = 0;
    for (int i = 0; i < n; i++) {
      s += static_cast<double>(x[start + i]) * x[start + i + lag];
      e1 += static_cast<double>(x[start + i + lag]) * x[start + i + lag];
    }
    r[lag] = s / std::sqrt(e0 * e1 + 1e-30);
  }
  // The first local peak close to the highest one: a periodic signal
  // correlates as well at every multiple of its period.
  double top = 0;
  for (int lag = min_lag; lag <= max_lag; lag++) top = std::max(top, r[lag]);
  int best = min_lag;
  for (int lag = min_lag; lag <= max_lag; lag++) {
    if (r[lag] >= 0.9 * top && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
      best = lag;
      break;
    }
  }
  const double a = r[best - 1], b = r[best], c = r[best + 1];
  const double denom = a - 2 * b + c;
  const double offset = denom != 0 ? 0.5 * (a - c) / denom : 0;
  return sr / (best + offset);
}

inline double Cents(double f, double ref) { return 1200 * std::log2(f / ref); }

}  // namespace zepa_test
