// The ascending position list.

#include "sorv/Container/ListInt.h"

#include <gtest/gtest.h>

#include <vector>

#include "kesh/Scoped.h"

namespace {

// Values go in through Add, so the list ends up ascending whatever order the initializer has:
// {100, 300, 200} is stored as 100, 200, 300.
struct Positions : kesh::Scoped<Sorv_List_Int, Sorv_List_Int_Ctor, Sorv_List_Int_Dtor> {
  Positions(std::initializer_list<int> values = {}) {
    for (int v : values) Sorv_List_Int_Add(get(), v);
  }
  // Frames_Index is the index of the last value, so the end pointer needs + 1. An empty list has
  // -1 there, which gives an empty vector.
  std::vector<int> Values() const { return std::vector<int>(get()->Frames, get()->Frames + get()->Frames_Index + 1); }
};

TEST(ListInt, AddKeepsAscendingOrderAfterEqualValues) {
  Positions p;
  EXPECT_EQ(p->Frames_Size, 8);
  EXPECT_EQ(Sorv_List_Int_Add(p.get(), 30), 0);
  EXPECT_EQ(Sorv_List_Int_Add(p.get(), 10), 0);
  // Add returns the index where the value landed: 20 goes between 10 and 30, at index 1.
  EXPECT_EQ(Sorv_List_Int_Add(p.get(), 20), 1);
  EXPECT_EQ(Sorv_List_Int_Add(p.get(), 20), 2);  // after the equal value
  EXPECT_EQ(Sorv_List_Int_Add(p.get(), 40), 4);
  EXPECT_EQ(Sorv_List_Int_Add(p.get(), -5), 0);
  EXPECT_EQ(p.Values(), (std::vector<int>{-5, 10, 20, 20, 30, 40}));
  EXPECT_EQ(Sorv_List_Int_Fetch(p.get(), 4), 30);
}

TEST(ListInt, GrowsBy96WhenFull) {
  Positions p;
  for (int i = 0; i < 8; i++) Sorv_List_Int_Add(p.get(), i);
  EXPECT_EQ(p->Frames_Size, 8);
  Sorv_List_Int_Add(p.get(), 8);
  EXPECT_EQ(p->Frames_Size, 104);
  // Values 9 to 104 bring the count to 105, one more than the capacity of 104, which forces the
  // second growth by 96.
  for (int i = 9; i < 105; i++) Sorv_List_Int_Add(p.get(), i);
  EXPECT_EQ(p->Frames_Size, 200);
  EXPECT_EQ(p->Frames_Index, 104);
  // A cleared list (capacity 0) grows on its first Add as well.
  Sorv_List_Int_Clear(p.get());
  EXPECT_EQ(p->Frames_Size, 0);
  EXPECT_EQ(p->Frames_Index, -1);
  Sorv_List_Int_Add(p.get(), 1);
  EXPECT_EQ(p->Frames_Size, 96);
}

TEST(ListInt, Searches) {
  Positions empty;
  EXPECT_EQ(Sorv_List_Int_IndexAfter(empty.get(), 3), 0);
  EXPECT_EQ(Sorv_List_Int_IndexBefore(empty.get(), 3), -1);
  Positions p({10, 20, 30});
  struct Case {
    int x, before, after;
  };
  // IndexBefore finds the last value <= x and IndexAfter the first value > x, so an exact hit such
  // as 20 counts as before. With no match the results are -1 and one past the last index, as 5 and
  // 35 show.
  for (Case c : {Case{20, 1, 2}, Case{5, -1, 0}, Case{35, 2, 3}, Case{10, 0, 1}, Case{25, 1, 2}, Case{30, 2, 3}}) {
    EXPECT_EQ(Sorv_List_Int_IndexBefore(p.get(), c.x), c.before) << c.x;
    EXPECT_EQ(Sorv_List_Int_IndexAfter(p.get(), c.x), c.after) << c.x;
  }
}

TEST(ListInt, Removal) {
  Positions p({10, 20, 30, 40});
  // The bounds are positions, not indices, and the lower one is exclusive: 10 stays while 20 and
  // 30 go.
  Sorv_List_Int_RemoveRangeP(p.get(), 10, 30);
  EXPECT_EQ(p.Values(), (std::vector<int>{10, 40}));

  Positions q({10, 20, 30, 40, 50});
  EXPECT_EQ(Sorv_List_Int_Extract(q.get(), 1), 20);
  // The list is now 10, 30, 40, 50, so the last value <= 45 is 40.
  EXPECT_EQ(Sorv_List_Int_ExtractBefore(q.get(), 45), 40);
  EXPECT_EQ(Sorv_List_Int_ExtractAfter(q.get(), 10), 30);
  EXPECT_EQ(q.Values(), (std::vector<int>{10, 50}));
  Sorv_List_Int_Remove(q.get(), 0);
  EXPECT_EQ(q.Values(), (std::vector<int>{50}));

  Positions r({1, 2, 3, 4, 5});
  // Here the bounds are indices and both are inclusive: 1 to 3 removes 2, 3 and 4.
  Sorv_List_Int_RemoveRange(r.get(), 1, 3);
  EXPECT_EQ(r.Values(), (std::vector<int>{1, 5}));
  Sorv_List_Int_RemoveRange(r.get(), 1, 0);  // empty range
  EXPECT_EQ(r.Values(), (std::vector<int>{1, 5}));
  // Indices outside the list change nothing.
  Sorv_List_Int_Remove(r.get(), 2);
  Sorv_List_Int_Remove(r.get(), -1);
  // A range that runs past the end is refused as a whole, not clipped, or 1 and 5 would be gone.
  Sorv_List_Int_RemoveRange(r.get(), 0, 5);
  // The 0 returned on failure could also be a stored position, so the result alone does not tell a
  // caller that nothing was extracted.
  EXPECT_EQ(Sorv_List_Int_Extract(r.get(), 7), 0);
  EXPECT_EQ(Sorv_List_Int_ExtractBefore(r.get(), 0), 0);  // no value <= 0
  EXPECT_EQ(Sorv_List_Int_ExtractAfter(r.get(), 9), 0);   // no value > 9
  EXPECT_EQ(r.Values(), (std::vector<int>{1, 5}));
}

TEST(ListInt, CapacityOperations) {
  Sorv_List_Int l;
  Sorv_List_Int_CtorSize(&l, 3);
  EXPECT_EQ(l.Frames_Index, -1);
  EXPECT_EQ(l.Frames_Size, 3);
  for (int v : {5, 6, 7}) Sorv_List_Int_Add(&l, v);
  EXPECT_EQ(l.Frames_Size, 3);
  // Shrinking below the filled count drops values from the end, here the 7.
  Sorv_List_Int_Resize(&l, 2);
  EXPECT_EQ(l.Frames_Size, 2);
  EXPECT_EQ(l.Frames_Index, 1);
  Sorv_List_Int_Resize(&l, 50);
  EXPECT_EQ(l.Frames_Index, 1);

  Positions copy({1});
  Sorv_List_Int_From(copy.get(), &l);
  EXPECT_EQ(copy.Values(), (std::vector<int>{5, 6}));
  // The copy's capacity matches the two values held, not the 50 slots of the source.
  EXPECT_EQ(copy->Frames_Size, 2);
  l.Frames[0] = 99;
  EXPECT_EQ(copy->Frames[0], 5);
  Sorv_List_Int_Dtor(&l);
}

TEST(ListInt, IdentityCurve) {
  Positions p({100, 300, 200});
  PMatch_Float_Float curve;
  PMatch_Float_Float_Ctor(&curve);
  // This pair must disappear: the conversion replaces the curve's contents, so three points remain
  // and not four.
  PMatch_Float_Float_AddPair(&curve, -1, -1);
  Sorv_List_Int_ToPMatch_Float(p.get(), &curve);
  ASSERT_EQ(curve.X_Index, 2);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(curve.X[i], float(p->Frames[i]));
    EXPECT_EQ(curve.Y[i], float(p->Frames[i]));
  }
  EXPECT_FLOAT_EQ(PMatch_Float_Float_Query(&curve, 250).Y, 250);
  PMatch_Float_Float_Dtor(&curve);

  Positions many;
  for (int i = 0; i < 500; i++) Sorv_List_Int_Add(many.get(), 3 * i);
  PMatch_Double_Double dc;
  PMatch_Double_Double_Ctor(&dc);
  Sorv_List_Int_ToPMatch_Double(many.get(), &dc);
  ASSERT_EQ(dc.X_Index, 499);
  // 1000.5 lies halfway between the neighbouring points 999 and 1002, and interpolating the
  // identity returns it unchanged.
  EXPECT_DOUBLE_EQ(PMatch_Double_Double_Query(&dc, 1000.5).Y, 1000.5);
  PMatch_Double_Double_Dtor(&dc);
}

}  // namespace
