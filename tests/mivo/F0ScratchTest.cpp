// The F0 estimators with caller-owned working memory give what the public
// ones give, whatever the memory held from earlier calls of other sizes.

#include "../../mivo/src/F0Scratch.h"

#include <gtest/gtest.h>

#include <vector>

#include "F0TestKit.h"
#include "Signals.h"
#include "mivo/F0.h"
#include "sorv/Container/Spectrum.h"
#include "kesh/Scoped.h"

namespace {

using f0_test::OwnedWave;

using Scratch = kesh::Scoped<mivo::detail::F0Scratch<float>, mivo::detail::F0Scratch_Ctor<float>,
                             mivo::detail::F0Scratch_Dtor<float>>;

std::vector<float> Voice(double f0, int n) {
  std::vector<float> x = zepa_test::Harmonic(f0, {0.5, 0.3, 0.2, 0.1}, n);
  zepa_test::AddNoise(x, 0.01);
  return x;
}

TEST(F0Scratch, ReusedMemoryGivesThePublicResults) {
  OwnedWave small(Voice(220, 12000), 1024);
  OwnedWave large(Voice(150, 12000), 2048);
  Scratch k;
  // Alternating window sizes, methods and ranges so that every call finds
  // memory shaped by a different earlier one; the last positions read past
  // the end of the wave.
  const struct {
    OwnedWave* w;
    int pos, lo, hi;
  } calls[] = {{&large, 4000, 40, 700}, {&small, 3000, 100, 400}, {&large, 6000, 100, 200},
               {&small, 200, 40, 700},  {&large, 11900, 40, 700}, {&small, 5000, 300, 100}};
  for (int round = 0; round < 2; round++) {
    for (const auto& c : calls) {
      Sorv_Wave_Float* w = c.w->get();
      for (int method : {1, 2}) {
        EXPECT_EQ(mivo::detail::F0FromWaveWith(w, c.pos, c.lo, c.hi, method, k.get()),
                  _Mivo_F0FromWave_Float(w, c.pos, c.lo, c.hi, method))
            << c.pos << " method " << method;
      }
      for (int win : {300, 1200, 0}) {
        const float lo = static_cast<float>(c.lo);
        EXPECT_EQ(mivo::detail::F0FromWave_YINWith(w, c.pos, lo, win, 0.2f, k.get()),
                  Mivo_F0FromWave_YIN_Float(w, c.pos, lo, win, 0.2f))
            << c.pos << " win " << win;
      }
    }
  }
}

TEST(F0Scratch, SpecStepOnSpectraOfOtherSizes) {
  OwnedWave voice(Voice(180, 8000), 2048);
  Scratch k;
  for (int n : {2048, 512, 4096, 512}) {
    std::vector<float> x = zepa_test::Harmonic(180, {0.5, 0.3, 0.2}, n);
    Sorv_Spectrum_Float s;
    Sorv_Spectrum_Float_CtorSize(&s, n);
    Sorv_Spectrum_Float_FromReal(&s, x.data());
    EXPECT_EQ(mivo::detail::F0FromSpectrumB_SpecStepWith(&s, 80.0f, 700.0f, k.get()),
              Mivo_F0FromSpectrumB_SpecStep_Float(&s, 80.0f, 700.0f))
        << n;
    Sorv_Spectrum_Float_Dtor(&s);
    // A frame of the wave between the spectra leaves its own traces.
    mivo::detail::F0FromWaveWith(voice.get(), 4000, 80, 700, 1, k.get());
  }
}

}  // namespace
