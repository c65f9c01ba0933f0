// Waves, streaming waves and the wave interface.

#include "sorv/Container/Wave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "FileSizeLimit.h"
#include "Fixtures.h"
#include "Held.h"
#include "Signals.h"
#include "TempDir.h"
#include "VoicebankTools.h"
#include "kesh/WaveFile.h"
#include "sorv/Container/Spectrum.h"

namespace {

// Checks sample transfers on plain waves and on streams, the interface functions that serve both,
// and loading and saving wave files. A plain wave clips a transfer to its samples, while a stream
// accepts one only if the whole range lies inside its buffer, which begins at the absolute
// position StartPos. Interface functions look at the object's class record to choose between these
// behaviours and refuse anything else. File tests save into a temporary folder, load again and
// compare samples or bytes. Typed tests run for float and double, and windows stay owned by the
// test that sets them.
template <class T>
class WaveTest : public ::testing::Test {};
using Twins = ::testing::Types<float, double>;
TYPED_TEST_SUITE(WaveTest, Twins);

using zepa_test::OwnedWave;

template <class T>
struct OwnedInfWave : kesh::Scoped<sorv::InfWave<T>, sorv::InfWave_Ctor<T>, sorv::InfWave_Dtor<T>> {
  // Passes the sized constructor to the base in place of the plain one named in the template
  // arguments, so only one constructor runs.
  explicit OwnedInfWave(int n) : OwnedInfWave::Scoped(sorv::InfWave_CtorSize<T>, n) {}
};

using PathString = zepa_test::Text;
// The precision as it is spelled in function names, for building the messages the library is
// expected to print.
template <class T>
std::string TwinName() {
  return std::is_same_v<T, float> ? "Float" : "Double";
}

TYPED_TEST(WaveTest, ConstructionDefaults) {
  using T = TypeParam;
  OwnedWave<T> empty;
  EXPECT_EQ(empty->Size, 0);
  EXPECT_EQ(empty->SampleRate, 44100);
  EXPECT_EQ(empty->WinSize, 0);
  EXPECT_EQ(empty->Window, nullptr);
  // Built and destroyed by hand here, with the sized constructor as the only one called. Its
  // samples must start at zero.
  sorv::Wave<T> sized;
  sorv::Wave_CtorSize(&sized, 5);
  EXPECT_EQ(sized.Size, 5);
  for (int i = 0; i < 5; i++) EXPECT_EQ(sized.Data[i], T(0));
  sorv::Wave_Dtor(&sized);
  // The class record is the first thing in every object that carries one.
  EXPECT_EQ(static_cast<void*>(empty.get()), static_cast<void*>(&empty->Class));
  OwnedInfWave<T> inf(2);
  EXPECT_EQ(static_cast<void*>(inf.get()), static_cast<void*>(&inf->Class));
}

TYPED_TEST(WaveTest, ReadClipsToTheWave) {
  using T = TypeParam;
  OwnedWave<T> w({1, 2, 3});
  struct Case {
    int pos, n;
    std::vector<T> want;
  };
  // Positions outside the wave read as zero. For pos -2 and n 4 the positions are -2, -1, 0 and 1,
  // which gives 0, 0, 1, 2.
  const std::vector<Case> cases = {
      {-2, 4, {0, 0, 1, 2}}, {2, 4, {3, 0, 0, 0}}, {5, 4, {0, 0, 0, 0}}, {-5, 3, {0, 0, 0}},
      {-1, 5, {0, 1, 2, 3, 0}}, {0, 3, {1, 2, 3}}, {3, 2, {0, 0}}, {1, 1, {2}}, {-2, 2, {0, 0}},
  };
  for (const Case& c : cases) {
    // The fill of -7 shows that the zeros are really written and not just skipped.
    std::vector<T> out(c.n, T(-7));
    // Reading succeeds even when no position overlaps the wave, unlike on a stream.
    EXPECT_EQ(sorv::Wave_Read(w.get(), out.data(), c.pos, c.n), 1);
    EXPECT_EQ(out, c.want) << "pos " << c.pos << " n " << c.n;
  }
}

TYPED_TEST(WaveTest, WriteAndAddTouchOnlyTheInside) {
  using T = TypeParam;
  struct Case {
    bool add;
    std::vector<T> in;
    int pos;
    std::vector<T> want;
  };
  // Input that falls outside is dropped without moving the rest. Writing five samples at -1 loses
  // 7 in front and 11 behind, and 8, 9, 10 land at 0 to 2.
  const std::vector<Case> cases = {
      {true, {1, 1, 1}, 2, {0, 0, 1}},
      {true, {1, 1}, -1, {1, 0, 0}},
      {false, {7, 8, 9, 10, 11}, -1, {8, 9, 10}},
      {false, {5, 5}, -3, {0, 0, 0}},
      {false, {5, 5}, 3, {0, 0, 0}},
      {false, {4}, 1, {0, 4, 0}},
  };
  for (const Case& c : cases) {
    OwnedWave<T> w({0, 0, 0});
    int n = static_cast<int>(c.in.size());
    if (c.add) sorv::Wave_Add(w.get(), c.in.data(), c.pos, n);
    else sorv::Wave_Write(w.get(), c.in.data(), c.pos, n);
    EXPECT_EQ(w.Samples(), c.want) << (c.add ? "add" : "write") << " at " << c.pos;
  }
  // The cases above start from silence, where adding and writing look alike, so this one starts
  // from other values.
  OwnedWave<T> acc({1, 2, 3});
  const T ones[3] = {1, 1, 1};
  sorv::Wave_Add(acc.get(), ones, 0, 3);
  EXPECT_EQ(acc.Samples(), (std::vector<T>{2, 3, 4}));
}

TYPED_TEST(WaveTest, WindowedTransfers) {
  using T = TypeParam;
  T window[2] = {0.5, 1};
  OwnedWave<T> w({2, 4, 6});
  sorv::Wave_SetWindow(w.get(), window, 2);
  EXPECT_EQ(w->Window, window);
  EXPECT_EQ(w->WinSize, 2);
  T out[2];
  // No length is passed: the window's size sets it. From position 1 this gives 4 * 0.5 = 2 and 6 *
  // 1 = 6.
  sorv::Wave_ReadW(w.get(), out, 1);
  EXPECT_EQ(out[0], T(2));
  EXPECT_EQ(out[1], T(6));
  const T in[2] = {10, 10};
  sorv::Wave_WriteW(w.get(), in, 0);
  EXPECT_EQ(w.Samples(), (std::vector<T>{5, 10, 6}));
  // Only the first input sample lands, weighted by 0.5: 6 + 5 = 11.
  sorv::Wave_AddW(w.get(), in, 2);  // the second half falls off the end
  EXPECT_EQ(w.Samples(), (std::vector<T>{5, 10, 11}));
  // The window stays the caller's: destroying the wave leaves it alone.
  EXPECT_EQ(window[0], T(0.5));
}

TYPED_TEST(WaveTest, WindowedTransferWithoutWindowIsReported) {
  using T = TypeParam;
  OwnedWave<T> w({1, 2, 3});
  T out[3] = {9, 9, 9};
  struct Case {
    const char* op;
    int line;
  };
  // The numbers are part of the expected text and differ for each operation, so they are fixed
  // here and do not follow the source.
  for (Case c : {Case{"ReadW", 227}, Case{"WriteW", 240}, Case{"AddW", 254}}) {
    testing::internal::CaptureStderr();
    std::string op = c.op;
    if (op == "ReadW") sorv::Wave_ReadW(w.get(), out, 0);
    if (op == "WriteW") sorv::Wave_WriteW(w.get(), out, 0);
    if (op == "AddW") sorv::Wave_AddW(w.get(), out, 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "RAssert failed: Sorv/src/Container/_Wave:" + std::to_string(c.line) + ", Sorv_Wave_" +
                       TwinName<T>() + "_" + op + "(), at 'This -> WinSize' require window.\n");
  }
  // After the report each operation returns without touching the wave or the caller's buffer.
  EXPECT_EQ(w.Samples(), (std::vector<T>{1, 2, 3}));
  EXPECT_EQ(out[0], T(9));
}

TYPED_TEST(WaveTest, ResizeAndFrom) {
  using T = TypeParam;
  OwnedWave<T> w({1, 2, 3});
  sorv::Wave_Resize(w.get(), 5);
  // Growing keeps the old samples and fills the new ones with zeros.
  EXPECT_EQ(w.Samples(), (std::vector<T>{1, 2, 3, 0, 0}));
  sorv::Wave_Resize(w.get(), 2);
  EXPECT_EQ(w.Samples(), (std::vector<T>{1, 2}));

  T window[1] = {1};
  OwnedWave<T> dst(std::vector<T>{9});
  dst->SampleRate = 8000;
  sorv::Wave_SetWindow(dst.get(), window, 1);
  OwnedWave<T> src({4, 5, 6});
  src->SampleRate = 22050;
  // Takes size and samples only. The destination keeps its own rate and window, so a caller who
  // wants the source's rate must set it.
  sorv::Wave_From(dst.get(), src.get());
  EXPECT_EQ(dst.Samples(), (std::vector<T>{4, 5, 6}));
  EXPECT_EQ(dst->SampleRate, 8000);
  EXPECT_EQ(dst->Window, window);
  // Changing the source afterwards proves that the samples were copied and not shared.
  src->Data[0] = 7;
  EXPECT_EQ(dst->Data[0], T(4));
}

TYPED_TEST(WaveTest, StreamingWaveWriteSubmitDump) {
  using T = TypeParam;
  OwnedInfWave<T> w(4);
  EXPECT_EQ(w->StartPos, 0);
  EXPECT_EQ(w->SubmitPos, 0);
  // The four-sample buffer now covers positions 100 to 103, and the end used in the range checks
  // is 104.
  sorv::InfWave_Relocate(w.get(), 100);
  const T in[2] = {1, 2};
  EXPECT_EQ(sorv::InfWave_Write(w.get(), in, 102, 2), 1);
  // Position 103 itself is inside, but two samples would end at 105, so the whole write is refused
  // and nothing is clipped.
  EXPECT_EQ(sorv::InfWave_Write(w.get(), in, 103, 2), 0);
  EXPECT_EQ(sorv::InfWave_Write(w.get(), in, 99, 2), 0);
  EXPECT_EQ(sorv::InfWave_Add(w.get(), in, 100, 2), 1);
  // Absolute addressing through the unsafe pointer.
  T* abs = sorv::InfWave_GetUnsafePtr(w.get());
  EXPECT_EQ(abs[100], T(1));
  EXPECT_EQ(abs[103], T(2));

  EXPECT_EQ(sorv::InfWave_Submit(w.get(), 102), 1);
  EXPECT_EQ(sorv::InfWave_Submit(w.get(), 101), 0);  // below the submitted position
  EXPECT_EQ(sorv::InfWave_Submit(w.get(), 105), 0);  // past the buffer
  EXPECT_EQ(w->SubmitPos, 102);
  T out[4] = {-1, -1, -1, -1};
  // Hands out the samples from StartPos up to SubmitPos, here 100 and 101, then moves StartPos to
  // 102. The return value is the count, and the output past it is left alone.
  EXPECT_EQ(sorv::InfWave_Dump(w.get(), out), 2);
  EXPECT_EQ(out[0], T(1));
  EXPECT_EQ(out[1], T(2));
  EXPECT_EQ(out[2], T(-1));
  EXPECT_EQ(w->StartPos, 102);
  // The content slid down; the freed tail keeps its old values.
  EXPECT_EQ(w->Data[0], T(1));
  EXPECT_EQ(w->Data[1], T(2));
  // These two places now stand for positions 104 and 105. An Add there would sum onto the
  // leftovers, so new content has to be written first.
  EXPECT_EQ(w->Data[2], T(1));
  EXPECT_EQ(w->Data[3], T(2));
  T r[2];
  EXPECT_EQ(sorv::InfWave_Read(w.get(), r, 102, 2), 1);
  EXPECT_EQ(r[0], T(1));
  EXPECT_EQ(sorv::InfWave_Read(w.get(), r, 101, 2), 0);

  // Position 106 is 102 + 4, one past the last sample, and is still allowed: it submits the full
  // buffer.
  EXPECT_EQ(sorv::InfWave_Submit(w.get(), 106), 1);
  // Drops the submitted samples without copying them out, but moves StartPos and returns the count
  // just as Dump does.
  EXPECT_EQ(sorv::InfWave_Throw(w.get()), 4);
  EXPECT_EQ(w->StartPos, 106);
  // StartPos has caught up with SubmitPos, so nothing is left to hand out.
  EXPECT_EQ(sorv::InfWave_Dump(w.get(), out), 0);
}

TYPED_TEST(WaveTest, StreamingWaveResizeKeepsTheInvariant) {
  using T = TypeParam;
  OwnedInfWave<T> w(8);
  sorv::InfWave_Relocate(w.get(), 50);
  ASSERT_EQ(sorv::InfWave_Submit(w.get(), 58), 1);
  // The buffer now ends at 53 while 58 was submitted, so SubmitPos has to come down with it.
  // Otherwise the next Dump would copy eight samples out of three.
  sorv::InfWave_Resize(w.get(), 3);
  EXPECT_EQ(w->StartPos, 50);
  EXPECT_LE(w->SubmitPos, w->StartPos + w->Size);
  T out[8];
  EXPECT_EQ(sorv::InfWave_Dump(w.get(), out), 3);  // never past the buffer

  OwnedInfWave<T> copy(1);
  // Between streams the copy takes the positions as well as the samples, and the destination grows
  // from 1 to 3.
  sorv::InfWave_From(copy.get(), w.get());
  EXPECT_EQ(copy->StartPos, w->StartPos);
  EXPECT_EQ(copy->SubmitPos, w->SubmitPos);
  EXPECT_EQ(copy->Size, 3);
}

TYPED_TEST(WaveTest, StreamingWindowedTransfers) {
  using T = TypeParam;
  OwnedInfWave<T> w(4);
  T window[2] = {0.5, 2};
  sorv::InfWave_SetWindow(w.get(), window, 2);
  sorv::InfWave_Relocate(w.get(), 10);
  const T in[2] = {2, 2};
  // Stores 2 * 0.5 = 1 and 2 * 2 = 4 at positions 12 and 13, the last two in the buffer.
  EXPECT_EQ(sorv::InfWave_WriteW(w.get(), in, 12), 1);
  // Would end at 15, past 14, so it is refused as a whole and position 13 keeps its 4.
  EXPECT_EQ(sorv::InfWave_AddW(w.get(), in, 13), 0);
  T out[2];
  EXPECT_EQ(sorv::InfWave_ReadW(w.get(), out, 12), 1);
  // Reading applies the window a second time: 1 * 0.5 = 0.5 and 4 * 2 = 8.
  EXPECT_EQ(out[0], T(0.5));
  EXPECT_EQ(out[1], T(8));
}

TYPED_TEST(WaveTest, InterfaceForwardsToTheClass) {
  using T = TypeParam;
  OwnedWave<T> plain({1, 2, 3, 4});
  OwnedInfWave<T> stream(4);
  sorv::InfWave_Relocate(stream.get(), 1000);
  const T in[2] = {5, 6};
  sorv::IWave<T>* a = plain.get();
  sorv::IWave<T>* b = stream.get();
  EXPECT_EQ(sorv::IWave_Write(a, in, 1, 2), 1);
  EXPECT_EQ(sorv::IWave_Write(b, in, 1001, 2), 1);
  EXPECT_EQ(sorv::IWave_Write(b, in, 1, 2), 0);  // a local position is outside the stream
  T out[4];
  sorv::IWave_Read(a, out, 0, 4);
  EXPECT_EQ(std::vector<T>(out, out + 4), (std::vector<T>{1, 5, 6, 4}));
  ASSERT_EQ(sorv::IWave_Read(b, out, 1000, 4), 1);
  EXPECT_EQ(std::vector<T>(out, out + 4), (std::vector<T>{0, 5, 6, 0}));
  // Adding the start position leads back to the first stored sample, which is the rule for every
  // index into this pointer.
  EXPECT_EQ(sorv::IWave_GetUnsafePtr(b) + 1000, stream->Data);
  EXPECT_EQ(sorv::IWave_AsWave(b), static_cast<sorv::Wave<T>*>(stream.get()));
  // A plain wave is not a stream, so this cast gives null and callers have to test for it.
  EXPECT_EQ(sorv::IWave_AsInfWave(a), nullptr);
  sorv::IWave_Resize(a, 6);
  EXPECT_EQ(plain->Size, 6);
  // From between the classes: a plain source gives its samples, the stream keeps its place.
  sorv::IWave_From(b, a);
  EXPECT_EQ(stream->Size, 6);
  EXPECT_EQ(stream->StartPos, 1000);
}

// Every interface function given an object whose class is not a wave of the
// function's type prints the message with its own name and does nothing.
TYPED_TEST(WaveTest, InterfaceRefusesOtherClasses) {
  using T = TypeParam;
  using Other = std::conditional_t<std::is_same_v<T, float>, double, float>;
  sorv::Spectrum<T> spec;
  sorv::Spectrum_CtorSize(&spec, 8);
  sorv::Wave<Other> otherTwin;
  sorv::Wave_CtorSize(&otherTwin, 4);
  // The casts work because each object begins with its class record, which is what the interface
  // reads before it touches anything else.
  std::vector<sorv::IWave<T>*> wrong = {reinterpret_cast<sorv::IWave<T>*>(&spec),
                                        reinterpret_cast<sorv::IWave<T>*>(&otherTwin)};
  OwnedWave<T> good({1, 2});
  T buf[8] = {3, 3, 3, 3, 3, 3, 3, 3};
  T window[2] = {1, 1};
  for (sorv::IWave<T>* w : wrong) {
    struct Call {
      const char* name;
      std::function<int()> run;
    };
    // One entry for each function under test, each reduced to an int so that 0 stands for refusal,
    // including a null pointer from GetUnsafePtr. An interface function added later needs its own
    // entry here.
    const std::vector<Call> calls = {
        {"Resize", [&] { return sorv::IWave_Resize(w, 3); }},
        {"From", [&] { return sorv::IWave_From(w, good.get()); }},
        {"SetWindow", [&] { return sorv::IWave_SetWindow(w, window, 2); }},
        {"GetUnsafePtr", [&] { return sorv::IWave_GetUnsafePtr(w) ? 1 : 0; }},
        {"Read", [&] { return sorv::IWave_Read(w, buf, 0, 4); }},
        {"Write", [&] { return sorv::IWave_Write(w, buf, 0, 4); }},
        {"Add", [&] { return sorv::IWave_Add(w, buf, 0, 4); }},
        {"ReadW", [&] { return sorv::IWave_ReadW(w, buf, 0); }},
        {"WriteW", [&] { return sorv::IWave_WriteW(w, buf, 0); }},
        {"AddW", [&] { return sorv::IWave_AddW(w, buf, 0); }},
    };
    for (const Call& c : calls) {
      // Refusals go to standard output, while the failed window checks above go to standard error.
      testing::internal::CaptureStdout();
      EXPECT_EQ(c.run(), 0) << c.name;
      EXPECT_EQ(testing::internal::GetCapturedStdout(),
                "[Runtime] Sorv_IWave_" + TwinName<T>() + "_" + c.name + "_: incompatible type of object.\n");
    }
  }
  // A wave as the destination and a spectrum as the source is refused too.
  testing::internal::CaptureStdout();
  // Both arguments are checked, so a good destination does not get a wrong source past the test.
  EXPECT_EQ(sorv::IWave_From(good.get(), wrong[0]), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Sorv_IWave_" + TwinName<T>() + "_From_"), std::string::npos);
  // The refused reads were given this buffer, so its values show that they wrote nothing.
  for (T v : buf) EXPECT_EQ(v, T(3));
  EXPECT_EQ(spec.Size, 8);
  EXPECT_EQ(otherTwin.Size, 4);
  EXPECT_EQ(good->Size, 2);
  sorv::Wave_Dtor(&otherTwin);
  sorv::Spectrum_Dtor(&spec);
}

TEST(WaveInterface, SpecNamedFunctionRefusesASpectrum) {
  Sorv_Spectrum_Float spec;
  Sorv_Spectrum_Float_CtorSize(&spec, 8);
  float out[4] = {1, 1, 1, 1};
  testing::internal::CaptureStdout();
  Sorv_IWave_Float_Read(reinterpret_cast<Sorv_IWave_Float*>(&spec), out, 0, 4);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[Runtime] Sorv_IWave_Float_Read_: incompatible type of object.\n");
  EXPECT_EQ(out[0], 1.0f);
  Sorv_Spectrum_Float_Dtor(&spec);
}

// Holds a window generator set up with Hanning functions for as long as a test needs it. The C
// functions have a separate name for each precision, so the branch is chosen at compile time.
// Initialize receives only the object and therefore has to come after the parameters and functions
// are set.
template <class T>
struct HanningGenerator {
  kesh::FWindow<T> fw;
  HanningGenerator() {
    if constexpr (std::is_same_v<T, float>) {
      Kesh_FWindow_Gnrc_Float_Ctor(&fw);
      Kesh_FWindow_Gnrc_Float_SetPara(&fw, 30, 3000, 20);
      Kesh_FWindow_Gnrc_Float_SetFunc(&fw, Kesh_Hanning_Size_Gnrc_Float, Kesh_Hanning_Valu_Gnrc_Float);
      Kesh_FWindow_Gnrc_Float_Initialize(&fw);
    } else {
      Kesh_FWindow_Gnrc_Double_Ctor(&fw);
      Kesh_FWindow_Gnrc_Double_SetPara(&fw, 30, 3000, 20);
      Kesh_FWindow_Gnrc_Double_SetFunc(&fw, Kesh_Hanning_Size_Gnrc_Double, Kesh_Hanning_Valu_Gnrc_Double);
      Kesh_FWindow_Gnrc_Double_Initialize(&fw);
    }
  }
  ~HanningGenerator() {
    if constexpr (std::is_same_v<T, float>) Kesh_FWindow_Gnrc_Float_Dtor(&fw);
    else Kesh_FWindow_Gnrc_Double_Dtor(&fw);
  }
};

TYPED_TEST(WaveTest, GeneratedWindowTransfers) {
  using T = TypeParam;
  HanningGenerator<T> gen;
  const int n = 50;  // a tabulated length: the window is exactly Hanning(50)
  // Reading a wave of ones through a window returns the window itself.
  std::vector<T> ones(200, T(1));
  OwnedWave<T> w(ones);
  std::vector<T> out(n);
  ASSERT_EQ(sorv::IWave_FWRead<T>(w.get(), out.data(), &gen.fw, 10, n), 1);
  for (int m = 0; m < n; m++) {
    // Dividing by n - 1 makes the window zero at both ends, at m = 0 and m = 49.
    T want = T(0.5) * (1 - std::cos(2 * zepa_test::kPi * m / (n - 1)));
    EXPECT_NEAR(out[m], want, 1e-4) << m;
  }
  OwnedWave<T> acc(std::vector<T>(100, T(0)));
  sorv::IWave_FWAdd<T>(acc.get(), ones.data(), &gen.fw, 20, n);
  sorv::IWave_FWAdd<T>(acc.get(), ones.data(), &gen.fw, 20, n);
  for (int m = 0; m < n; m++) EXPECT_NEAR(acc->Data[20 + m], 2 * out[m], 1e-6);
  EXPECT_EQ(acc->Data[19], T(0));
  EXPECT_EQ(acc->Data[20 + n], T(0));
  // Writing replaces the two frames summed above, so the samples fall from twice the window to
  // once.
  sorv::IWave_FWWrite<T>(acc.get(), ones.data(), &gen.fw, 20, n);
  for (int m = 0; m < n; m++) EXPECT_NEAR(acc->Data[20 + m], out[m], 1e-6);
  // On a stream the transfer fails as a whole outside the buffer.
  OwnedInfWave<T> stream(10);
  // The stream holds positions 0 to 9, and 50 samples do not fit.
  EXPECT_EQ(sorv::IWave_FWWrite<T>(stream.get(), ones.data(), &gen.fw, 0, n), 0);
  // The Float spelling.
  if constexpr (std::is_same_v<T, float>) {
    std::vector<float> o(n);
    Sorv_IWave_Float_FWRead(w.get(), o.data(), &gen.fw, 10, n);
    EXPECT_EQ(o, out);
  }
}

TYPED_TEST(WaveTest, FileRoundTripKeepsRateAndRoundsSamples) {
  using T = TypeParam;
  zepa_test::TempDir dir;
  auto x = zepa_test::Sine(440, 0.8, 1000, 22050);
  OwnedWave<T> w(std::vector<T>(x.begin(), x.end()));
  w->SampleRate = 22050;
  PathString path(dir / "tone.wav");
  ASSERT_EQ(sorv::Wave_ToFile(w.get(), path), 1);

  OwnedWave<T> back;
  ASSERT_EQ(sorv::Wave_FromFile(back.get(), path), 1);
  EXPECT_EQ(back->SampleRate, 22050);
  ASSERT_EQ(back->Size, 1000);
  for (int i = 0; i < 1000; i++) {
    EXPECT_NEAR(back->Data[i], w->Data[i], 1.0 / 32767) << i;
    // Loaded samples are whole multiples of 1/32767. The limit just covers float: a value below 1
    // is rounded by at most 2^-25, which times 32767 is about 0.00098.
    double q = back->Data[i] * 32767.0;
    EXPECT_NEAR(q, std::round(q), 1e-3) << i;
  }
  // Saving what was loaded gives the same file again.
  PathString again(dir / "again.wav");
  ASSERT_EQ(sorv::Wave_ToFile(back.get(), again), 1);
  // Samples already on the 16-bit grid must map back to the same codes, so the comparison is by
  // bytes and allows no drift from repeated saving.
  EXPECT_EQ(zepa_test::ReadFileBytes(dir / "again.wav"), zepa_test::ReadFileBytes(dir / "tone.wav"));
}

// Several channels load as their mean, in any coding the reader converts.
TYPED_TEST(WaveTest, FromFileMixesChannelsDown) {
  using T = TypeParam;
  zepa_test::TempDir dir;
  // Six interleaved values on two channels make three frames, with means 0.375, -1 and 0.0625.
  ASSERT_TRUE(zepa_test::WriteWav16(dir / "stereo.wav", {0.5f, 0.25f, -1.0f, -1.0f, 0.0f, 0.125f}, 48000, 2));
  OwnedWave<T> w;
  PathString path(dir / "stereo.wav");
  ASSERT_EQ(sorv::Wave_FromFile(w.get(), path), 1);
  EXPECT_EQ(w->SampleRate, 48000);
  ASSERT_EQ(w->Size, 3);
  const double step = 1.0 / 32767;
  EXPECT_NEAR(w->Data[0], 0.375, step);
  EXPECT_EQ(w->Data[1], T(-1));
  EXPECT_NEAR(w->Data[2], 0.0625, step);
}

TYPED_TEST(WaveTest, FromFileRefusals) {
  using T = TypeParam;
  zepa_test::TempDir dir;
  // u-law samples (format 7): the header reads, the samples do not convert.
  ASSERT_TRUE(zepa_test::WriteWav16(dir / "ulaw.wav", std::vector<float>(20, 0.5f)));
  std::string ulaw = zepa_test::ReadFileBytes(dir / "ulaw.wav");
  // Byte 20 is the low byte of the format tag in a plain RIFF header; the rest of the file stays
  // valid.
  ulaw[20] = 7;
  zepa_test::WriteFileBytes(dir / "ulaw.wav", ulaw);
  zepa_test::WriteFileBytes(dir / "text.wav", "this is not a wave file at all");
  for (std::string name : {"ulaw.wav", "text.wav", "missing.wav"}) {
    OwnedWave<T> w({1, 2});
    w->SampleRate = 8000;
    PathString path(dir / name);
    EXPECT_EQ(sorv::Wave_FromFile(w.get(), path), 0) << name;
    EXPECT_EQ(w.Samples(), (std::vector<T>{1, 2})) << name;
    // The u-law file has a readable rate, so this fails if the rate is stored before the samples
    // are known to convert.
    EXPECT_EQ(w->SampleRate, 8000) << name;
  }
  PathString bad(dir / "no/such/folder/out.wav");
  OwnedWave<T> w(std::vector<T>{1});
  EXPECT_EQ(sorv::Wave_ToFile(w.get(), bad), 0);
}

// A wave that did not all reach the file is not reported as saved: on a full
// device, and past a size limit where the samples fall short but the header
// rewrite at the start still succeeds.
TYPED_TEST(WaveTest, ToFileReportsAShortWrite) {
  using T = TypeParam;
  zepa_test::TempDir dir;
  auto x = zepa_test::Sine(440, 0.5, 20000);
  OwnedWave<T> w(std::vector<T>(x.begin(), x.end()));
  // On Linux this device accepts an open but fails writes with a no-space error. The failure may
  // only surface when buffered data is flushed, so the result has to account for that too.
  PathString full("/dev/full");
  EXPECT_EQ(sorv::Wave_ToFile(w.get(), full), 0);

  PathString path(dir / "limited.wav");
  {
    // At two bytes a sample the wave needs 40000 bytes, far over the limit. The inner block keeps
    // the lowered limit away from the load that follows.
    zepa_test::FileSizeLimit limit(8192);
    if (!limit.active()) GTEST_SKIP() << "cannot lower the file-size limit";
    EXPECT_EQ(sorv::Wave_ToFile(w.get(), path), 0);
    OwnedWave<T> small({T(0.25), T(-0.25)});
    EXPECT_EQ(sorv::Wave_ToFile(small.get(), path), 1);  // one that fits is still fine
  }
  OwnedWave<T> back;
  ASSERT_EQ(sorv::Wave_FromFile(back.get(), path), 1);
  // Two samples and not a longer remainder: the second save replaced the cut-off file completely.
  EXPECT_EQ(back->Size, 2);
}

TYPED_TEST(WaveTest, FromFileIntoALongerWaveKeepsItsTail) {
  using T = TypeParam;
  zepa_test::TempDir dir;
  ASSERT_TRUE(zepa_test::WriteWav16(dir / "short.wav", {0.5f, -0.5f, 0.25f}, 16000));
  OwnedWave<T> w({9, 9, 9, 9, 9});
  PathString path(dir / "short.wav");
  ASSERT_EQ(sorv::Wave_FromFile(w.get(), path), 1);
  // Loading grows a wave that is too short, as in the round trip above, but does not shrink a
  // longer one. Size is therefore no measure of the file's length unless the wave started out
  // empty.
  EXPECT_EQ(w->Size, 5);
  EXPECT_EQ(w->SampleRate, 16000);
  EXPECT_NEAR(w->Data[0], 0.5, 1e-4);
  EXPECT_NEAR(w->Data[1], -0.5, 1e-4);
  EXPECT_EQ(w->Data[3], T(9));
  EXPECT_EQ(w->Data[4], T(9));
}

TEST(WaveFixture, RealUnitRoundTrip) {
  ZEPA_REQUIRE_FIXTURES();
  zepa_test::TempDir dir;
  PathString src(zepa_test::Fixture("ka.wav"));
  Sorv_Wave_Float w;
  Sorv_Wave_Float_Ctor(&w);
  ASSERT_EQ(Sorv_Wave_Float_FromFile(&w, src), 1);
  EXPECT_EQ(w.SampleRate, 44100);
  // At 44100 samples a second this asks for more than a tenth of a second.
  ASSERT_GT(w.Size, 4410);
  double peak = 0;
  for (int i = 0; i < w.Size; i++) peak = std::max(peak, std::fabs(double(w.Data[i])));
  EXPECT_GT(peak, 0.05);
  EXPECT_LE(peak, 1.0);

  // Through the Double twin and back: every sample survives exactly.
  Sorv_Wave_Double d;
  Sorv_Wave_Double_Ctor(&d);
  ASSERT_EQ(Sorv_Wave_Double_FromFile(&d, src), 1);
  ASSERT_EQ(d.Size, w.Size);
  PathString out(dir / "ka.wav");
  ASSERT_EQ(Sorv_Wave_Double_ToFile(&d, out), 1);
  Sorv_Wave_Float back;
  Sorv_Wave_Float_Ctor(&back);
  ASSERT_EQ(Sorv_Wave_Float_FromFile(&back, out), 1);
  EXPECT_EQ(back.SampleRate, 44100);
  ASSERT_EQ(back.Size, w.Size);
  // Exact equality, because float and double must both settle on the same 16-bit code for each
  // sample.
  for (int i = 0; i < w.Size; i++) ASSERT_EQ(back.Data[i], w.Data[i]) << i;

  // The sample data of the written file matches the fixture's.
  WaveFile a, b;
  WaveFile_Ctor(&a);
  WaveFile_Ctor(&b);
  ASSERT_EQ(WaveFile_Open(&a, src), 1);
  ASSERT_EQ(WaveFile_Open(&b, out), 1);
  ASSERT_EQ(a.DataSize, b.DataSize);
  // DataSize counts bytes and each sample takes two. The sizes were asserted equal before, so both
  // buffers have the same length.
  std::vector<int16_t> da(a.DataSize / 2), db(b.DataSize / 2);
  WaveFile_FetchAll(&a, da.data());
  WaveFile_FetchAll(&b, db.data());
  EXPECT_EQ(da, db);
  WaveFile_Close(&a);
  WaveFile_Close(&b);
  WaveFile_Dtor(&a);
  WaveFile_Dtor(&b);
  Sorv_Wave_Float_Dtor(&back);
  Sorv_Wave_Double_Dtor(&d);
  Sorv_Wave_Float_Dtor(&w);
}

// Copies of a real unit as banks also keep them (made by sox at test time): a
// 32-bit float copy, and a stereo 24-bit copy at 48 kHz beside a mono 16-bit
// one resampled alike, load to the same mono samples within the 16-bit precision.
TEST(WaveFixture, RealUnitInOtherCodings) {
  ZEPA_REQUIRE_FIXTURES();
  zepa_test::TempDir dir;
  const std::string ka = zepa_test::Fixture("ka.wav");
  // The first conversion also tells whether sox can be run; after it, a failure is an error and no
  // longer a skip. The option -D turns dither off, which would otherwise add noise to the 16-bit
  // reference.
  if (!zepa_test::Sox({ka, "-D", "-b", "16", "-c", "1", "-r", "48000", dir / "mono48.wav"}))
    GTEST_SKIP() << "sox not available";
  // Both channels come from the same mono source, so their mean gives that signal back.
  ASSERT_TRUE(zepa_test::Sox({ka, "-D", "-b", "24", "-c", "2", "-r", "48000", dir / "stereo48x24.wav"}));
  ASSERT_TRUE(zepa_test::Sox({ka, "-e", "floating-point", "-b", "32", dir / "float.wav"}));
  struct Pair {
    std::string copy, reference;
    int rate;
  } const pairs[] = {{dir / "float.wav", ka, 44100}, {dir / "stereo48x24.wav", dir / "mono48.wav", 48000}};
  for (const Pair& p : pairs) {
    Sorv_Wave_Float copy, ref;
    Sorv_Wave_Float_Ctor(&copy);
    Sorv_Wave_Float_Ctor(&ref);
    PathString cp(p.copy), rp(p.reference);
    // These checks do not stop the test, so the destructors at the end of the loop still run after
    // a failure.
    EXPECT_EQ(Sorv_Wave_Float_FromFile(&copy, cp), 1) << p.copy;
    EXPECT_EQ(Sorv_Wave_Float_FromFile(&ref, rp), 1) << p.reference;
    EXPECT_EQ(copy.SampleRate, p.rate) << p.copy;
    EXPECT_EQ(copy.Size, ref.Size) << p.copy;
    EXPECT_GT(copy.Size, 40000) << p.copy;
    double worst = 0;
    // Bounded by both sizes, since a mismatch reported above does not end the iteration.
    for (int i = 0; i < copy.Size && i < ref.Size; i++)
      worst = std::max(worst, std::fabs(double(copy.Data[i]) - ref.Data[i]));
    // Half a 16-bit step of rounding, plus up to one step from sox's full
    // scale of 32768 beside the reader's 32767.
    EXPECT_LE(worst, 1.5 / 32767) << p.copy;
    Sorv_Wave_Float_Dtor(&ref);
    Sorv_Wave_Float_Dtor(&copy);
  }
}

}  // namespace
