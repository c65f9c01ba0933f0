/*
 * Checks the global function pointers through which numeric routines such as transforms, vector
 * operations, windows and resampling are called. Macros build a table that pairs the address of
 * each pointer with the generic routine it should hold, and small helpers clear or compare all the
 * pointers through that table. The tests then call Sorv_SetArch and look at which pointers
 * changed, and check that the templates in sorv::Routines follow the current pointers. Since the
 * pointers are shared by the whole program, the fixture reinstalls the generic set after each
 * test.
 */
#include "sorv/Routines.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Every entry as (address of the pointer, generic routine); the table's own
// list macro is not used here, so a missing or crossed entry shows up.
struct Entry {
  // The address of the pointer and not its value, so the helpers can both read and overwrite what
  // is installed.
  void** slot;
  void* generic;
};

// The routines have many different signatures, and casting to void* lets them share one table. The
// pointers are only compared or cleared in this form, not called through it.
#define E(Ptr, Kesh) Entry{reinterpret_cast<void**>(&Ptr), reinterpret_cast<void*>(&Kesh)}
// N is pasted into both names, so one use yields the 52 entries of a single sample type. A new
// routine needs its own pair here, and the total checked in the tests changes by two.
#define ONE_TYPE(N)                                                                                         \
  E(Sorv_RFFT_##N, Kesh_RFFT_Gnrc_##N), E(Sorv_CFFT_##N, Kesh_CFFT_Gnrc_##N),                                \
      E(Sorv_IRFFT_##N, Kesh_IRFFT_Gnrc_##N), E(Sorv_ICFFT_##N, Kesh_ICFFT_Gnrc_##N),                        \
      E(Sorv_FFTReflect_##N, Kesh_FFTReflect_Gnrc_##N), E(Sorv_VAdd_##N, Kesh_VAdd_Gnrc_##N),                \
      E(Sorv_VSub_##N, Kesh_VSub_Gnrc_##N), E(Sorv_VSubBy_##N, Kesh_VSubBy_Gnrc_##N),                        \
      E(Sorv_VMul_##N, Kesh_VMul_Gnrc_##N), E(Sorv_VDiv_##N, Kesh_VDiv_Gnrc_##N),                            \
      E(Sorv_VDivBy_##N, Kesh_VDivBy_Gnrc_##N), E(Sorv_VMax_##N, Kesh_VMax_Gnrc_##N),                        \
      E(Sorv_VMin_##N, Kesh_VMin_Gnrc_##N), E(Sorv_VCAdd_##N, Kesh_VCAdd_Gnrc_##N),                          \
      E(Sorv_VCSub_##N, Kesh_VCSub_Gnrc_##N), E(Sorv_VCSubBy_##N, Kesh_VCSubBy_Gnrc_##N),                    \
      E(Sorv_VCMul_##N, Kesh_VCMul_Gnrc_##N), E(Sorv_VCDiv_##N, Kesh_VCDiv_Gnrc_##N),                        \
      E(Sorv_VCDivBy_##N, Kesh_VCDivBy_Gnrc_##N), E(Sorv_VCMax_##N, Kesh_VCMax_Gnrc_##N),                    \
      E(Sorv_VCMin_##N, Kesh_VCMin_Gnrc_##N), E(Sorv_VAbs_##N, Kesh_VAbs_Gnrc_##N),                          \
      E(Sorv_VCopy_##N, Kesh_VCopy_Gnrc_##N), E(Sorv_VSet_##N, Kesh_VSet_Gnrc_##N),                          \
      E(Sorv_VMaxElmt_##N, Kesh_VMaxElmt_Gnrc_##N), E(Sorv_VMinElmt_##N, Kesh_VMinElmt_Gnrc_##N),            \
      E(Sorv_VSum_##N, Kesh_VSum_Gnrc_##N), E(Sorv_VAvg_##N, Kesh_VAvg_Gnrc_##N),                            \
      E(Sorv_VSqr_##N, Kesh_VSqr_Gnrc_##N), E(Sorv_VRcp_##N, Kesh_VRcp_Gnrc_##N),                            \
      E(Sorv_VRcpSqr_##N, Kesh_VRcpSqr_Gnrc_##N), E(Sorv_VFMA_##N, Kesh_VFMA_Gnrc_##N),                      \
      E(Sorv_VFCMA_##N, Kesh_VFCMA_Gnrc_##N), E(Sorv_VCplxMul_##N, Kesh_VCplxMul_Gnrc_##N),                  \
      E(Sorv_VCplxAbs_##N, Kesh_VCplxAbs_Gnrc_##N), E(Sorv_VCplxArg_##N, Kesh_VCplxArg_Gnrc_##N),            \
      E(Sorv_VSin_##N, Kesh_VSin_Gnrc_##N), E(Sorv_VCos_##N, Kesh_VCos_Gnrc_##N),                            \
      E(Sorv_FWindow_##N##_SetPara, Kesh_FWindow_Gnrc_##N##_SetPara),                                        \
      E(Sorv_FWindow_##N##_SetFunc, Kesh_FWindow_Gnrc_##N##_SetFunc),                                        \
      E(Sorv_FWindow_##N##_Initialize, Kesh_FWindow_Gnrc_##N##_Initialize),                                  \
      E(Sorv_FWindow_##N##_Generate, Kesh_FWindow_Gnrc_##N##_Generate),                                      \
      E(Sorv_FWindow_##N##_Reset, Kesh_FWindow_Gnrc_##N##_Reset), E(Sorv_Hanning_##N, Kesh_Hanning_Gnrc_##N), \
      E(Sorv_Hamming_##N, Kesh_Hamming_Gnrc_##N), E(Sorv_Blackman_##N, Kesh_Blackman_Gnrc_##N),              \
      E(Sorv_GenHanning_##N, Kesh_GenHanning_Gnrc_##N), E(Sorv_GenHamming_##N, Kesh_GenHamming_Gnrc_##N),    \
      E(Sorv_GenBlackman_##N, Kesh_GenBlackman_Gnrc_##N),                                                    \
      E(Sorv_Resample_Non_##N, Kesh_Resample_Non_Gnrc_##N),                                                  \
      E(Sorv_Resample_Linear_##N, Kesh_Resample_Linear_Gnrc_##N),                                            \
      E(Sorv_Resample_Cosine_##N, Kesh_Resample_Cosine_Gnrc_##N)
// XY is a single token naming two types in order, so Float_Double and Double_Float are separate
// sets of 7 entries.
#define TWO_TYPES(XY)                                                                      \
  E(Sorv_GenPeak_##XY, Kesh_GenPeak_Gnrc_##XY),                                             \
      E(Sorv_MapStretch_Non_##XY, Kesh_MapStretch_Non_Gnrc_##XY),                           \
      E(Sorv_MapStretch_Linear_##XY, Kesh_MapStretch_Linear_Gnrc_##XY),                     \
      E(Sorv_MapStretch_Cosine_##XY, Kesh_MapStretch_Cosine_Gnrc_##XY),                     \
      E(Sorv_MatchInterp_Non_##XY, Kesh_MatchInterp_Non_Gnrc_##XY),                         \
      E(Sorv_MatchInterp_Linear_##XY, Kesh_MatchInterp_Linear_Gnrc_##XY),                   \
      E(Sorv_MatchInterp_Cosine_##XY, Kesh_MatchInterp_Cosine_Gnrc_##XY)

// Built once, on the first call. It stays valid when pointers change, because it stores where they
// live and not what they held.
const std::vector<Entry>& Table() {
  static const std::vector<Entry> table = {ONE_TYPE(Float),          ONE_TYPE(Double),
                                           TWO_TYPES(Float_Float),   TWO_TYPES(Float_Double),
                                           TWO_TYPES(Double_Float),  TWO_TYPES(Double_Double)};
  return table;
}

// Clears each pointer so that a later match can only come from a fresh installation. No routine
// may be called through the table until Sorv_SetArch has refilled it.
void Scramble() {
  for (const Entry& e : Table()) *e.slot = nullptr;
}

bool AllGeneric() {
  for (const Entry& e : Table())
    if (*e.slot != e.generic) return false;
  return true;
}

bool AllNull() {
  for (const Entry& e : Table())
    if (*e.slot != nullptr) return false;
  return true;
}

class RoutinesTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends a test early, so null or replaced pointers do not carry over to
  // the next test.
  void TearDown() override { Sorv_SetArch(0); }
};

// Sets drop duplicates, so equal sizes mean that no pointer is listed twice and no two pointers
// share a routine. The total is 2 * 52 + 4 * 7 = 132.
TEST_F(RoutinesTest, TableHas132DistinctEntries) {
  std::set<void**> slots;
  std::set<void*> routines;
  for (const Entry& e : Table()) {
    slots.insert(e.slot);
    routines.insert(e.generic);
  }
  EXPECT_EQ(Table().size(), 132u);
  EXPECT_EQ(slots.size(), 132u);
  EXPECT_EQ(routines.size(), 132u);
}

TEST_F(RoutinesTest, FilledWhenTheLibraryLoads) {
  // Nothing in this program has called Sorv_SetArch before this test.
  EXPECT_EQ(Sorv_Arch, 0);
  EXPECT_EQ(Sorv_VAdd_Float, &Kesh_VAdd_Gnrc_Float);
  EXPECT_TRUE(AllGeneric());
}

TEST_F(RoutinesTest, SetArch) {
  struct Case {
    int32_t arch;
    bool installs;
  };
  for (const Case c : {Case{0, true}, Case{1, false}, Case{2, false}, Case{7, true}, Case{-1, true}}) {
    SCOPED_TRACE(c.arch);
    // Needed on each pass: after arch 0 the generic set is in place, and arch 1 leaving it alone
    // would look the same as arch 1 installing it.
    Scramble();
    // The result is 1 and the number is recorded even for 1 and 2, which install nothing, so
    // neither tells a caller that the routines changed. Values outside 0 to 2, such as 7 and -1,
    // install the generic set.
    EXPECT_EQ(Sorv_SetArch(c.arch), 1);
    EXPECT_EQ(Sorv_Arch, c.arch);
    if (c.installs) EXPECT_TRUE(AllGeneric());
    else EXPECT_TRUE(AllNull());  // reserved sets keep whatever is installed
  }
  Sorv_SetArch(0);
  // A typed copy of the pointer, taken while the generic set is installed, to show that switching
  // to arch 2 leaves a working routine in place.
  void (*keep)(float*, float*, const float*, int) = Sorv_RFFT_Float;
  EXPECT_EQ(Sorv_SetArch(2), 1);
  EXPECT_EQ(Sorv_Arch, 2);
  EXPECT_EQ(Sorv_RFFT_Float, keep);
}

TEST_F(RoutinesTest, TemplatesCallThroughTheCurrentPointer) {
  float d[2], a[2] = {1, 2}, b[2] = {3, 4};
  sorv::Routines<float>::VMul(d, a, b, 2);
  EXPECT_EQ(d[0], 3);
  EXPECT_EQ(d[1], 8);
  double dd[2], da[2] = {1, 2};
  sorv::Routines<double>::VCAdd(dd, da, 0.5, 2);
  EXPECT_EQ(dd[1], 2.5);

  // Static so that the lambda can use it without a capture; only a lambda with no captures
  // converts to a plain function pointer.
  static int calls = 0;
  Sorv_VMul_Float = [](float*, const float*, const float*, int) { calls++; };
  // The template has to read the pointer at the time of the call. Had it kept a copy from
  // start-up, the generic routine would run and calls would stay 0.
  sorv::Routines<float>::VMul(d, a, b, 2);
  EXPECT_EQ(calls, 1);
  // Equal addresses show that the template member is the global pointer itself and not a copy. The
  // extra parentheses keep the comma in the template arguments from splitting the macro's
  // arguments.
  EXPECT_EQ((&sorv::Routines2<float, double>::MapStretch_Linear), &Sorv_MapStretch_Linear_Float_Double);
  EXPECT_EQ(&sorv::Routines<double>::FWindow_Generate, &Sorv_FWindow_Double_Generate);
}

}  // namespace
