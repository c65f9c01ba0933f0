// Pitch conversion with caller-owned working memory matches the public
// conversion frame after frame, whatever the memory held from earlier frames.

#include "mivo/PitchConv.h"

#include <gtest/gtest.h>

#include <cstring>

#include "HNMTestKit.h"
#include "mivo/PitchConv.h"

namespace {

using hnm_test::Contour;
using hnm_test::Frame;

template <class T> struct Convert;
template <> struct Convert<float> {
  static constexpr auto Public = Mivo_PitchConvertHNMFrame_Float;
};
template <> struct Convert<double> {
  static constexpr auto Public = Mivo_PitchConvertHNMFrame_Double;
};

// n-point noise envelope sloping down, partials on f0 falling as 1/k (the
// fourth silent).
template <class T, class Case>
void Fill(typename hnm_test::Twin<T>::Frame* f, const Case& c) {
  hnm_test::Twin<T>::FrameResize(f, c.n, c.partials);
  f->SampleRate = 44100;
  for (int i = 0; i < c.partials; i++) {
    f->Hmnc.Freq[i] = static_cast<T>(c.f0 * (i + 1));
    f->Hmnc.Ampl[i] = i == 3 ? T(0) : static_cast<T>(0.2 / (i + 1));
  }
  for (int k = 0; k <= c.n / 2; k++) f->Noiz[k] = static_cast<T>(-3 - 0.002 * k);
}

template <class T>
class PitchConvDetail : public testing::Test {};
using Twins = testing::Types<float, double>;
TYPED_TEST_SUITE(PitchConvDetail, Twins);

TYPED_TEST(PitchConvDetail, ReusedScratchMatchesThePublicConversion) {
  using T = TypeParam;
  Mivo_PitchModel model;
  Mivo_PitchModel_Ctor(&model);
  mivo::PitchConvScratch<T> scratch;
  mivo::PitchConvScratch_Ctor(&scratch);
  // Sizes, partial counts and new pitches vary from frame to frame; a frame
  // without partials, one with a silent partial and a new pitch too high
  // for any harmonic below the limit are among them.
  const struct {
    int n, partials;
    float f0, f0new;
  } frames[] = {{1024, 20, 220, 330}, {512, 5, 150, 120},  {1024, 0, 200, 260},
                {256, 12, 300, 300},  {2048, 30, 110, 9000}, {1024, 20, 220, 180}};
  for (const auto& c : frames) {
    Frame<T> src;
    Fill<T>(src.get(), c);
    Contour<T> viaPublic, viaScratch;
    Convert<T>::Public(viaPublic.get(), src.get(), &model, c.f0new, 8000, 44100);
    mivo::PitchConvertWith(viaScratch.get(), src.get(), &model, c.f0new, 8000, 44100, &scratch);
    ASSERT_EQ(viaScratch->Size, viaPublic->Size);
    const size_t bytes = sizeof(T) * static_cast<size_t>(c.n / 2 + 1);
    EXPECT_EQ(std::memcmp(viaScratch->Hmnc, viaPublic->Hmnc, bytes), 0) << c.n << " " << c.f0new;
    EXPECT_EQ(std::memcmp(viaScratch->Noiz, viaPublic->Noiz, bytes), 0) << c.n << " " << c.f0new;
  }
  mivo::PitchConvScratch_Dtor(&scratch);
  Mivo_PitchModel_Dtor(&model);
}

}  // namespace
