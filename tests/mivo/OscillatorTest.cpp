#include "../../mivo/src/Oscillator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Every sample of a run is visited once, in blocks of four from 0, and holds
// the cosine of its phase to far better than float precision: over long runs,
// for steps whose four-step turn is near a multiple of pi (where the
// recurrence is ill-conditioned and the rotation takes over) and away from it.
TEST(Oscillator, CosineBlocksFollowThePhaseRamp) {
  struct Case {
    double start, step;
    int n;
  };
  const Case cases[] = {
      {0, 2 * kPi * 220 / 44100, 2048},          // a low partial
      {1.3, 2 * kPi * 9870 / 44100, 2048},       // a high one
      {-2.0, kPi / 4, 4096},                     // four steps: exactly pi
      {0.4, kPi / 4 + 0.01, 4096},               // just beside it
      {0.4, kPi / 2 - 0.003, 4096},              // four steps near 2 pi
      {5.0, 1e-5, 4096},                         // almost still
      {0.1, 3.1, 4096},                          // near the Nyquist frequency
      {100.0, 0.7, 1},                           // shorter than a block
      {-7.5, 0.2, 7},                            // a partial last block
  };
  for (const Case& c : cases) {
    std::vector<int> visits(c.n, 0);
    int expect = 0;
    mivo::osc::CosineBlocks(c.n, c.start, c.step, [&](int m, const mivo::osc::Lanes4& v) {
      ASSERT_EQ(m, expect);
      expect += 4;
      for (int j = 0; j < 4 && m + j < c.n; j++) {
        visits[m + j]++;
        const long double want = std::cos(static_cast<long double>(c.start) + (m + j) * static_cast<long double>(c.step));
        ASSERT_NEAR(v[j], static_cast<double>(want), 1e-11) << "step " << c.step << " sample " << m + j;
      }
    });
    for (int i = 0; i < c.n; i++) ASSERT_EQ(visits[i], 1) << "step " << c.step << " sample " << i;
  }
}

}  // namespace
