// The report function: what the libraries say reaches it with its level,
// whole, and the default comes back when it is cleared.

#include "sorv/Report.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sorv/Container/Spectrum.h"
#include "sorv/Container/Wave.h"

namespace {

class ReportTest : public testing::Test {
 protected:
  // Collect is static and has no object to work on, so the vector it fills travels as the data
  // pointer.
  void SetUp() override { Sorv_SetReportFunction(&Collect, &said); }
  // The report function is global. Left installed, it would keep pointing at the vector of a
  // fixture that has been destroyed.
  void TearDown() override { Sorv_SetReportFunction(nullptr, nullptr); }

  // Copies the message into a string, so the caller's buffer need not outlive the call.
  static void Collect(int level, const char* message, void* data) {
    static_cast<std::vector<std::pair<int, std::string>>*>(data)->emplace_back(level, message);
  }

  std::vector<std::pair<int, std::string>> said;
};

TEST_F(ReportTest, FormattedMessagesArriveWhole) {
  Sorv_Reportf(SORV_REPORT_WARNING, "[Warning] %d of %s.\n", 3, "four");
  // Long enough to show truncation if the formatted text were cut to a short fixed buffer.
  const std::string longText(2000, 'x');
  Sorv_Reportf(SORV_REPORT_ERROR, "[Error] %s.\n", longText.c_str());
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0], std::make_pair(int(SORV_REPORT_WARNING), std::string("[Warning] 3 of four.\n")));
  EXPECT_EQ(said[1].first, SORV_REPORT_ERROR);
  EXPECT_EQ(said[1].second, "[Error] " + longText + ".\n");
}

// The library's own lines: a failed check (which goes on) and an operation
// on an object of the wrong class.
TEST_F(ReportTest, LibraryLinesGoThroughTheFunction) {
  Sorv_Wave_Float wave;
  Sorv_Wave_Float_CtorSize(&wave, 64);
  float buf[8] = {};
  Sorv_Wave_Float_ReadW(&wave, buf, 10);
  Sorv_Spectrum_Float spectrum;
  Sorv_Spectrum_Float_CtorSize(&spectrum, 16);
  // The cast forces the wrong class past the compiler, so the mismatch can only be noticed at run
  // time.
  Sorv_IWave_Float_Read(reinterpret_cast<Sorv_IWave_Float*>(&spectrum), buf, 0, 8);
  Sorv_Spectrum_Float_Dtor(&spectrum);
  Sorv_Wave_Float_Dtor(&wave);
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0].first, SORV_REPORT_CHECK);
  // rfind with position 0 tests for a prefix; the text after it is left open.
  EXPECT_EQ(said[0].second.rfind("RAssert failed: Sorv/src/Container/_Wave:227, ", 0), 0u) << said[0].second;
  EXPECT_EQ(said[0].second.back(), '\n');
  EXPECT_EQ(said[1], std::make_pair(int(SORV_REPORT_RUNTIME),
                                    std::string("[Runtime] Sorv_IWave_Float_Read_: incompatible type of object.\n")));
}

TEST_F(ReportTest, ClearingRestoresTheDefault) {
  Sorv_ReportFunction fn = nullptr;
  void* data = nullptr;
  Sorv_GetReportFunction(&fn, &data);
  EXPECT_EQ(fn, &Collect);
  EXPECT_EQ(data, &said);
  // A null function must also discard the data passed with it, which is why the query below
  // expects nullptr and not &said.
  Sorv_SetReportFunction(nullptr, &said);
  Sorv_GetReportFunction(&fn, &data);
  EXPECT_EQ(fn, &Sorv_DefaultReport);
  EXPECT_EQ(data, nullptr);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  // The default splits by level: progress goes to stdout, errors to stderr.
  Sorv_Report(SORV_REPORT_PROGRESS, "Stage...\n");
  Sorv_Report(SORV_REPORT_ERROR, "[Error] Bad.\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Stage...\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Error] Bad.\n");
  EXPECT_TRUE(said.empty());
}

}  // namespace
