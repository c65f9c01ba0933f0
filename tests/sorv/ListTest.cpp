// The generic object list, on element classes made here (which count their
// live objects, so ownership faults show) and on the sorv instances.

#include "sorv/Container/List.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {
int gLive = 0;  // constructed and not yet destroyed elements of both classes below
}

// A plain element: owns one heap value.
struct Probe {
  int* Value;
};
void Probe_Ctor(Probe* p) {
  p->Value = static_cast<int*>(std::malloc(sizeof(int)));
  *p->Value = -1;
  gLive++;
}
void Probe_Dtor(Probe* p) {
  std::free(p->Value);
  p->Value = nullptr;
  gLive--;
}
void Probe_From(Probe* dst, const Probe* src) { *dst->Value = *src->Value; }

// A sized element: owns Size values.
struct SizedProbe {
  int* Data;
  int Size;
};
void SizedProbe_Ctor(SizedProbe* p) {
  p->Data = nullptr;
  p->Size = 0;
  gLive++;
}
void SizedProbe_CtorSize(SizedProbe* p, int n) {
  p->Data = static_cast<int*>(std::calloc(n > 0 ? n : 1, sizeof(int)));
  p->Size = n;
  gLive++;
}
void SizedProbe_Dtor(SizedProbe* p) {
  std::free(p->Data);
  gLive--;
}
// Takes a non-const source, as some element classes do.
void SizedProbe_From(SizedProbe* dst, SizedProbe* src) {
  std::free(dst->Data);
  dst->Data = static_cast<int*>(std::calloc(src->Size > 0 ? src->Size : 1, sizeof(int)));
  for (int i = 0; i < src->Size; i++) dst->Data[i] = src->Data[i];
  dst->Size = src->Size;
}

SORV_LIST_ELEMENT(Probe)
SORV_LIST_DECLARE(Probe_List, Probe)
SORV_LIST_DEFINE(Probe_List, Probe)
SORV_LIST_ELEMENT_SIZED(SizedProbe)
SORV_LIST_DECLARE_SIZED(SizedProbe_List, SizedProbe)
SORV_LIST_DEFINE_SIZED(SizedProbe_List, SizedProbe)

namespace {

class ListTest : public ::testing::Test {
 protected:
  void SetUp() override { gLive = 0; }
  void TearDown() override { EXPECT_EQ(gLive, 0) << "elements leaked or destroyed twice"; }

  static Probe Make(int v) {
    Probe p;
    Probe_Ctor(&p);
    *p.Value = v;
    return p;
  }
  static std::vector<int> Values(const Probe_List* l) {
    std::vector<int> v;
    for (int i = 0; i <= l->Frames_Index; i++) v.push_back(*l->Frames[i].Value);
    return v;
  }
  static void Append(Probe_List* l, std::initializer_list<int> values) {
    for (int v : values) {
      Probe p = Make(v);
      Probe_List_Add(l, &p, l->Frames_Index + 1);
      Probe_Dtor(&p);
    }
  }
};

TEST_F(ListTest, GrowthAndInsertion) {
  Probe_List l;
  Probe_List_Ctor(&l);
  EXPECT_EQ(l.Frames_Size, 8);
  EXPECT_EQ(l.Frames_Index, -1);
  EXPECT_EQ(l.FrameNum, 0);
  Append(&l, {0, 1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(l.Frames_Size, 8);
  Append(&l, {8});
  EXPECT_EQ(l.Frames_Size, 104);
  EXPECT_EQ(l.FrameNum, 9);

  Probe p = Make(-3);
  EXPECT_EQ(Probe_List_Add(&l, &p, 0), 10);  // shifts everything up
  EXPECT_EQ(Probe_List_Add(&l, &p, 5), 11);
  EXPECT_EQ(Values(&l), (std::vector<int>{-3, 0, 1, 2, 3, -3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(l.FrameNum, l.Frames_Index + 1);
  // The list holds a copy: changing the original leaves it alone.
  *p.Value = 42;
  EXPECT_EQ(*l.Frames[0].Value, -3);
  // An index outside 0 .. Frames_Index + 1 is refused.
  EXPECT_EQ(Probe_List_Add(&l, &p, 13), 11);
  EXPECT_EQ(Probe_List_Add(&l, &p, -1), 11);
  Probe_Dtor(&p);
  Probe_List_Dtor(&l);
}

TEST_F(ListTest, RemovalAndExtraction) {
  Probe_List l;
  Probe_List_Ctor(&l);
  Append(&l, {10, 11, 12, 13, 14, 15});
  Probe out = Make(0);
  Probe_List_Fetch(&l, &out, 2);
  EXPECT_EQ(*out.Value, 12);
  EXPECT_EQ(l.FrameNum, 6);
  Probe_List_Extract(&l, &out, 1);
  EXPECT_EQ(*out.Value, 11);
  EXPECT_EQ(Values(&l), (std::vector<int>{10, 12, 13, 14, 15}));
  EXPECT_EQ(l.FrameNum, 5);
  Probe_List_Remove(&l, 4);
  Probe_List_RemoveRange(&l, 1, 2);
  EXPECT_EQ(Values(&l), (std::vector<int>{10, 14}));
  EXPECT_EQ(l.FrameNum, 2);
  Probe_List_RemoveRange(&l, 1, 0);  // last = first - 1: nothing
  Probe_List_Remove(&l, 5);          // outside: nothing
  Probe_List_Extract(&l, &out, -1);
  EXPECT_EQ(Values(&l), (std::vector<int>{10, 14}));
  Probe_List_Clear(&l);
  EXPECT_EQ(l.Frames_Size, 0);
  EXPECT_EQ(l.Frames_Index, -1);
  EXPECT_EQ(l.FrameNum, 0);
  Append(&l, {1});  // a cleared list grows again
  EXPECT_EQ(l.Frames_Size, 96);
  Probe_Dtor(&out);
  Probe_List_Dtor(&l);
}

TEST_F(ListTest, ResizeSeparatesStorageFromFilledCount) {
  Probe_List l;
  Probe_List_CtorSize(&l, 3);
  EXPECT_EQ(l.Frames_Index, 2);
  EXPECT_EQ(l.FrameNum, 0);
  EXPECT_EQ(l.Frames_Size, 3);
  EXPECT_EQ(gLive, 3);
  EXPECT_EQ(*l.Frames[2].Value, -1);  // default-constructed
  EXPECT_EQ(Probe_List_Resize(&l, 5), 4);
  EXPECT_EQ(l.Frames_Size, 5);
  EXPECT_EQ(l.FrameNum, 0);
  EXPECT_EQ(gLive, 5);

  Probe_List f;
  Probe_List_Ctor(&f);
  Append(&f, {1, 2, 3, 4});
  EXPECT_EQ(Probe_List_Resize(&f, 2), 1);
  EXPECT_EQ(f.FrameNum, 2);
  EXPECT_EQ(Values(&f), (std::vector<int>{1, 2}));
  EXPECT_EQ(Probe_List_Resize(&f, 2), 1);
  EXPECT_EQ(f.FrameNum, 2);
  Probe_List_Dtor(&f);
  Probe_List_Dtor(&l);
}

TEST_F(ListTest, CopyIsDeep) {
  Probe_List a, b;
  Probe_List_Ctor(&a);
  Probe_List_Ctor(&b);
  Append(&a, {5, 6, 7});
  Append(&b, {9, 9, 9, 9, 9, 9});
  Probe_List_From(&b, &a);
  EXPECT_EQ(b.Frames_Index, 2);
  EXPECT_EQ(b.FrameNum, 3);
  EXPECT_EQ(Values(&b), (std::vector<int>{5, 6, 7}));
  *b.Frames[0].Value = 50;
  EXPECT_EQ(*a.Frames[0].Value, 5);
  // A source sized but never filled copies as it stands.
  Probe_List sized;
  Probe_List_CtorSize(&sized, 4);
  Probe_List_From(&b, &sized);
  EXPECT_EQ(b.Frames_Index, 3);
  EXPECT_EQ(b.FrameNum, 0);
  Probe_List_Dtor(&sized);
  Probe_List_Dtor(&a);
  Probe_List_Dtor(&b);
}

TEST_F(ListTest, SizedElementLists) {
  SizedProbe_List l;
  SizedProbe_List_CtorSize(&l, 3, 16);
  EXPECT_EQ(l.ElemSize, 16);
  EXPECT_EQ(l.Frames_Index, -1);  // a new element size leaves the list logically empty
  EXPECT_EQ(l.FrameNum, 0);
  EXPECT_EQ(gLive, 3);  // ... with its storage constructed at the new size
  for (int i = 0; i < 3; i++) EXPECT_EQ(l.Frames[i].Size, 16);
  l.Frames[1].Data[15] = 7;  // callers may fill the slots directly

  SizedProbe e;
  SizedProbe_CtorSize(&e, 4);
  e.Data[0] = 3;
  SizedProbe_List_Add(&l, &e, 0);  // replaces the spare slot it lands on
  EXPECT_EQ(l.FrameNum, 1);
  EXPECT_EQ(l.Frames[0].Size, 4);
  EXPECT_EQ(gLive, 4);

  // Same size: behaves like the plain Resize, new slots built at ElemSize.
  EXPECT_EQ(SizedProbe_List_Resize(&l, 5, 16), 4);
  EXPECT_EQ(l.FrameNum, 1);
  EXPECT_EQ(l.Frames[4].Size, 16);
  EXPECT_EQ(gLive, 6);
  // A different size rebuilds every slot.
  EXPECT_EQ(SizedProbe_List_Resize(&l, 2, 8), -1);
  EXPECT_EQ(l.ElemSize, 8);
  EXPECT_EQ(l.FrameNum, 0);
  EXPECT_EQ(gLive, 3);
  EXPECT_EQ(l.Frames[1].Size, 8);

  SizedProbe_List copy;
  SizedProbe_List_Ctor(&copy);
  EXPECT_EQ(copy.ElemSize, 0);
  SizedProbe_List_Add(&l, &e, 0);
  SizedProbe_List_From(&copy, &l);
  EXPECT_EQ(copy.ElemSize, 8);
  EXPECT_EQ(copy.FrameNum, 1);
  EXPECT_EQ(copy.Frames[0].Data[0], 3);
  SizedProbe_List_Clear(&l);
  EXPECT_EQ(l.ElemSize, 8);  // kept by Clear
  SizedProbe_Dtor(&e);
  SizedProbe_List_Dtor(&copy);
  SizedProbe_List_Dtor(&l);  // releases the spare slots too (checked in TearDown)
}

TEST(SorvLists, SpectrumListTakesItsElementSize) {
  Sorv_List_Spectrum_Float l;
  Sorv_List_Spectrum_Float_CtorSize(&l, 0, 512);
  EXPECT_EQ(l.ElemSize, 512);
  EXPECT_EQ(l.Frames_Index, -1);
  Sorv_Spectrum_Float s;
  Sorv_Spectrum_Float_CtorSize(&s, 512);
  for (int k = 0; k <= 256; k++) {
    s.Magn[k] = float(k);
    s.Phse[k] = 0;
  }
  for (int i = 0; i < 10; i++) Sorv_List_Spectrum_Float_Add(&l, &s, l.Frames_Index + 1);
  EXPECT_EQ(l.FrameNum, 10);
  EXPECT_EQ(l.Frames[9].Size, 512);
  EXPECT_EQ(l.Frames[9].Magn[256], 256.0f);
  // Resizing to another spectrum size empties the list.
  Sorv_List_Spectrum_Float_Resize(&l, 4, 256);
  EXPECT_EQ(l.Frames_Index, -1);
  EXPECT_EQ(l.FrameNum, 0);
  EXPECT_EQ(l.Frames[3].Size, 256);
  Sorv_Spectrum_Float_Dtor(&s);
  Sorv_List_Spectrum_Float_Dtor(&l);

  Sorv_List_DataFrame_Double d, e;
  Sorv_List_DataFrame_Double_CtorSize(&d, 3);
  EXPECT_EQ(d.Frames_Index, 2);
  EXPECT_EQ(d.FrameNum, 0);
  Sorv_DataFrame_Double f;
  Sorv_DataFrame_Double_CtorSize(&f, 2);
  f.Data[0] = 1;
  f.Data[1] = 2;
  Sorv_List_DataFrame_Double_Add(&d, &f, 0);
  Sorv_List_DataFrame_Double_Ctor(&e);
  Sorv_List_DataFrame_Double_From(&e, &d);
  EXPECT_EQ(e.Frames_Index, 3);
  e.Frames[0].Data[0] = 9;
  EXPECT_EQ(d.Frames[0].Data[0], 1.0);
  Sorv_DataFrame_Double_Dtor(&f);
  Sorv_List_DataFrame_Double_Dtor(&e);
  Sorv_List_DataFrame_Double_Dtor(&d);
}

}  // namespace
