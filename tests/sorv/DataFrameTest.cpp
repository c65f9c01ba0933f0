// Data frames and the pulse-centred frame cutter.

#include "sorv/Container/DataFrame.h"

#include <gtest/gtest.h>

#include <vector>

#include "kesh/Scoped.h"
#include "sorv/Container/List.h"

namespace {

// An empty fixture whose only use is to carry the type, so the typed tests run once with float and
// once with double.
template <class T>
class DataFrameTest : public ::testing::Test {};
using Twins = ::testing::Types<float, double>;
TYPED_TEST_SUITE(DataFrameTest, Twins);

// A wave whose sample i holds the value i, so a frame shows where it was cut.
template <class T>
struct RampWave : kesh::Scoped<sorv::Wave<T>, sorv::Wave_Ctor<T>, sorv::Wave_Dtor<T>> {
  // The base class depends on T, so its constructor is named through RampWave and Data is reached
  // through this.
  explicit RampWave(int n) : RampWave::Scoped(sorv::Wave_CtorSize<T>, n) {
    for (int i = 0; i < n; i++) (*this)->Data[i] = T(i);
  }
};

TYPED_TEST(DataFrameTest, SizeCopyAndClear) {
  using T = TypeParam;
  sorv::DataFrame<T> f;
  sorv::DataFrame_Ctor(&f);
  EXPECT_EQ(f.Data, nullptr);
  EXPECT_EQ(f.Size, 0);
  sorv::DataFrame_Resize(&f, 4);
  for (int i = 0; i < 4; i++) f.Data[i] = T(i + 1);
  T* before = f.Data;
  sorv::DataFrame_Resize(&f, 4);  // same size: nothing happens
  EXPECT_EQ(f.Data, before);
  // Growing has to keep the old samples. The two new ones are not compared, so the test sets no
  // rule for their values.
  sorv::DataFrame_Resize(&f, 6);
  EXPECT_EQ(f.Size, 6);
  EXPECT_EQ(std::vector<T>(f.Data, f.Data + 4), (std::vector<T>{1, 2, 3, 4}));
  sorv::DataFrame_Resize(&f, 2);
  EXPECT_EQ(std::vector<T>(f.Data, f.Data + 2), (std::vector<T>{1, 2}));

  sorv::DataFrame<T> g;
  sorv::DataFrame_CtorSize(&g, 9);
  EXPECT_EQ(g.Size, 9);
  // The target goes from 9 samples to the source's 2; copying sets the size as well as the data.
  sorv::DataFrame_From(&g, &f);
  EXPECT_EQ(g.Size, 2);
  EXPECT_EQ(std::vector<T>(g.Data, g.Data + 2), (std::vector<T>{1, 2}));
  // Changing the source afterwards shows that the copy has its own buffer.
  f.Data[0] = 7;
  EXPECT_EQ(g.Data[0], T(1));
  sorv::DataFrame_Clear(&g);
  EXPECT_EQ(g.Size, 2);
  EXPECT_EQ(std::vector<T>(g.Data, g.Data + 2), (std::vector<T>{0, 0}));
  sorv::DataFrame_Dtor(&g);
  sorv::DataFrame_Dtor(&f);
}

TYPED_TEST(DataFrameTest, FromWaveCutsAroundTheCentre) {
  using T = TypeParam;
  RampWave<T> wave(20);
  sorv::DataFrame<T> f;
  sorv::DataFrame_Ctor(&f);
  // The frame covers centre - half up to, but not including, centre + half: 10 and 3 give samples
  // 7 to 12, with the centre at index 3.
  sorv::DataFrame_FromWave<T>(&f, wave.get(), 10, 3);
  EXPECT_EQ(std::vector<T>(f.Data, f.Data + f.Size), (std::vector<T>{7, 8, 9, 10, 11, 12}));
  // Outside the wave the frame reads zeros.
  sorv::DataFrame_FromWave<T>(&f, wave.get(), 1, 2);
  // The cut runs from -1 to 2. The first zero is padding, the second is sample 0 itself.
  EXPECT_EQ(std::vector<T>(f.Data, f.Data + f.Size), (std::vector<T>{0, 0, 1, 2}));
  sorv::DataFrame_FromWave<T>(&f, wave.get(), 19, 2);
  EXPECT_EQ(std::vector<T>(f.Data, f.Data + f.Size), (std::vector<T>{17, 18, 19, 0}));
  sorv::DataFrame_Dtor(&f);
}

TYPED_TEST(DataFrameTest, FrameListFromPulses) {
  using T = TypeParam;
  RampWave<T> wave(400);
  Sorv_List_Int pulses;
  Sorv_List_Int_Ctor(&pulses);
  for (int p : {100, 150, 230}) Sorv_List_Int_Add(&pulses, p);
  sorv::List<sorv::DataFrame<T>> frames;
  sorv::List_Ctor(&frames);
  sorv::List_DataFrame_FromWave<T>(&frames, wave.get(), &pulses);
  ASSERT_EQ(frames.Frames_Index, 2);
  EXPECT_EQ(frames.FrameNum, 3);
  // The half length is the distance to the previous pulse, and for the first pulse the distance to
  // the next. Pulse 230 is 80 after 150, so its frame starts at 150 and holds 160 samples; pulse
  // 150 uses the 50 before it, not the 80 after it.
  const int sizes[3] = {100, 100, 160}, starts[3] = {50, 100, 150};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(frames.Frames[i].Size, sizes[i]) << i;
    EXPECT_EQ(frames.Frames[i].Data[0], T(starts[i])) << i;
    EXPECT_EQ(frames.Frames[i].Data[sizes[i] - 1], T(starts[i] + sizes[i] - 1)) << i;
  }
  // Refilling from fewer pulses shrinks the list; one pulse leaves it empty.
  Sorv_List_Int_Remove(&pulses, 2);
  sorv::List_DataFrame_FromWave<T>(&frames, wave.get(), &pulses);
  EXPECT_EQ(frames.FrameNum, 2);
  // A single pulse has no neighbour to take a length from, so no frame can be cut.
  Sorv_List_Int_Remove(&pulses, 1);
  sorv::List_DataFrame_FromWave<T>(&frames, wave.get(), &pulses);
  EXPECT_EQ(frames.Frames_Index, -1);
  EXPECT_EQ(frames.FrameNum, 0);
  sorv::List_Dtor(&frames);
  Sorv_List_Int_Dtor(&pulses);
}

TEST(DataFrameNames, FloatSpelling) {
  Sorv_Wave_Float wave;
  Sorv_Wave_Float_CtorSize(&wave, 300);
  for (int i = 0; i < 300; i++) wave.Data[i] = float(i);
  Sorv_List_Int pulses;
  Sorv_List_Int_Ctor(&pulses);
  // The pulses are added as 150 and then 100, yet frame 0 below is the one around 100: frames come
  // out in time order, not in the order of adding.
  Sorv_List_Int_Add(&pulses, 150);
  Sorv_List_Int_Add(&pulses, 100);
  Sorv_List_DataFrame_Float frames;
  Sorv_List_DataFrame_Float_Ctor(&frames);
  Sorv_List_DataFrame_Float_FromWave(&frames, &wave, &pulses);
  ASSERT_EQ(frames.FrameNum, 2);
  EXPECT_EQ(frames.Frames[0].Size, 100);
  EXPECT_EQ(frames.Frames[0].Data[0], 50.0f);
  Sorv_DataFrame_Float copy;
  Sorv_DataFrame_Float_Ctor(&copy);
  // Index 1 is the frame around 150, which starts at sample 100. The initially empty target takes
  // on its size and is destroyed separately from the list.
  Sorv_List_DataFrame_Float_Fetch(&frames, &copy, 1);
  EXPECT_EQ(copy.Size, 100);
  EXPECT_EQ(copy.Data[0], 100.0f);
  Sorv_DataFrame_Float_Dtor(&copy);
  Sorv_List_DataFrame_Float_Dtor(&frames);
  Sorv_List_Int_Dtor(&pulses);
  Sorv_Wave_Float_Dtor(&wave);
}

}  // namespace
