// Harmonic-plus-noise contours and their sized list.

#include "mivo/HNMContour.h"

#include <gtest/gtest.h>

#include <cmath>

#include "HNMTestKit.h"
#include "mivo/HNMFrame.h"

namespace {

using hnm_test::Contour;
using hnm_test::Twin;

// Checks contour sizing, deep copying, clearing and energy for the float and double twins through
// the Twin adapter, then the float list of contours by direct calls. A contour of size N carries
// two curves, Hmnc and Noiz, each read over bins 0 to N/2. The list test fills its slots from a
// frame and adds one of them to a second list.
template <class T>
class HNMContourTest : public testing::Test {};
using Twins = testing::Types<float, double>;
TYPED_TEST_SUITE(HNMContourTest, Twins);

TYPED_TEST(HNMContourTest, SizingAndCopy) {
  using T = TypeParam;
  Contour<T> c;
  EXPECT_EQ(c->Size, 0);
  EXPECT_EQ(c->Hmnc, nullptr);
  EXPECT_EQ(c->Noiz, nullptr);
  Twin<T>::ContourResize(c.get(), 16);
  EXPECT_EQ(c->Size, 16);
  ASSERT_NE(c->Hmnc, nullptr);
  ASSERT_NE(c->Noiz, nullptr);
  // Size 16 gives N/2 + 1 = 9 values per curve, so index 8 is the last valid one.
  for (int k = 0; k <= 8; k++) {
    c->Hmnc[k] = static_cast<T>(k);
    c->Noiz[k] = static_cast<T>(-k);
  }
  T* kept = c->Hmnc;
  Twin<T>::ContourResize(c.get(), 16);  // same size: nothing happens
  EXPECT_EQ(c->Hmnc, kept);

  // Starts at another size, so the copy also has to bring d from 4 to 16.
  Contour<T> d(4);
  Twin<T>::ContourFrom(d.get(), c.get());
  EXPECT_EQ(d->Size, 16);
  EXPECT_EQ(d->Hmnc[8], 8);
  EXPECT_EQ(d->Noiz[8], -8);
  // Writing to the copy must leave the source alone, which shows the two own separate arrays.
  d->Hmnc[8] = 0;
  EXPECT_EQ(c->Hmnc[8], 8);

  Twin<T>::ContourClear(c.get());
  for (int k = 0; k <= 8; k++) EXPECT_EQ(c->Hmnc[k] + c->Noiz[k], 0);
}

TYPED_TEST(HNMContourTest, Energy) {
  using T = TypeParam;
  Contour<T> none;
  EXPECT_EQ(Twin<T>::ContourEnergy(none.get()), 0);
  Contour<T> c(8);
  for (int k = 0; k <= 4; k++) {
    c->Hmnc[k] = 0;
    c->Noiz[k] = 50;  // the noise envelope does not count
  }
  // Energy sums exp(2 * Hmnc) over the bins: ln 3 gives 9, and each of the four bins at 0 gives 1.
  c->Hmnc[2] = static_cast<T>(std::log(3.0));
  EXPECT_NEAR(Twin<T>::ContourEnergy(c.get()), 4 + 9, 1e-4);
  c->Hmnc[4] = -999;  // no data: no energy
  EXPECT_NEAR(Twin<T>::ContourEnergy(c.get()), 3 + 9, 1e-4);
}

// Sized with CtorSize(n, size), the list holds n contours of that size that
// are addressed directly while the list counts as empty.
TEST(HNMContourList, SizedSlotsAndAdd) {
  Mivo_List_HNMContour_Float list;
  Mivo_List_HNMContour_Float_CtorSize(&list, 3, 64);
  EXPECT_EQ(list.ElemSize, 64);
  EXPECT_EQ(list.Frames_Index, -1);
  EXPECT_EQ(list.FrameNum, 0);
  Mivo_HNMFrame_Float f;
  Mivo_HNMFrame_Float_CtorSize(&f, 64, 2);
  for (int k = 0; k <= 32; k++) f.Noiz[k] = -1;
  // At the default rate of 44100 a bin is 44100 / 64 = 689.06 Hz wide, so the partials sit at
  // about bins 1 and 2.
  f.Hmnc.Freq[0] = 689.0f;
  f.Hmnc.Freq[1] = 1378.0f;
  f.Hmnc.Ampl[0] = f.Hmnc.Ampl[1] = 1;
  for (int i = 0; i < 3; i++) {
    ASSERT_EQ(list.Frames[i].Size, 64);
    Mivo_HNMFrame_Float_ToContour(&f, &list.Frames[i]);
    EXPECT_EQ(list.Frames[i].Noiz[32], -1);
  }
  Mivo_List_HNMContour_Float other;
  Mivo_List_HNMContour_Float_Ctor(&other);
  Mivo_List_HNMContour_Float_Resize(&other, 0, 64);
  Mivo_List_HNMContour_Float_Add(&other, &list.Frames[1], 0);
  ASSERT_EQ(other.FrameNum, 1);
  EXPECT_EQ(other.Frames[0].Size, 64);
  EXPECT_EQ(other.Frames[0].Hmnc[0], 0);  // ln 1 below the first partial
  Mivo_List_HNMContour_Float_Dtor(&other);
  Mivo_HNMFrame_Float_Dtor(&f);
  Mivo_List_HNMContour_Float_Dtor(&list);
}

}  // namespace
