// The invariant region of units long enough that only a spread of their
// reference frames is compared with every frame.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Signals.h"
#include "quor/UnitAnalysis.h"
#include "sorv/Routines.h"

namespace {

constexpr int kRate = 44100;

// Vowel A for `a` seconds, vowel B for `b` seconds, vowel A again for `a`.
std::vector<float> ThreeVowels(double a, double b) {
  const std::vector<double> va = {0.2, 0.16, 0.12, 0.08, 0.05, 0.03, 0.02, 0.015, 0.01};
  const std::vector<double> vb = {0.2, 0.04, 0.02, 0.01, 0.01, 0.03, 0.06, 0.04, 0.02};
  const int na = static_cast<int>(a * kRate), nb = static_cast<int>(b * kRate);
  std::vector<float> x = zepa_test::Harmonic(200, va, na);
  const std::vector<float> mid = zepa_test::Harmonic(200, vb, nb);
  x.insert(x.end(), mid.begin(), mid.end());
  x.insert(x.end(), x.begin(), x.begin() + na);
  zepa_test::AddNoise(x, 0.0005, 11);
  return x;
}

// The region of a unit whose steady middle vowel is surrounded by another:
// it covers the middle and stops at its ends, for a short unit (every
// reference) and for long ones (a spread of them).
TEST(InvariantRegion, SteadyMiddleOfShortAndLongUnits) {
  Sorv_SetArch(0);
  Quor_GenSettings s;
  Quor_GenSettings_Default(&s);
  std::vector<float> window(s.WinSize);
  Quor_GenSettings_MakeWindow(&s, window.data());
  struct Case {
    double a, b;  // seconds of the outer and the middle vowel
  } const cases[] = {{0.5, 2.0}, {1.0, 12.0}, {3.0, 40.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " s / " << c.b << " s");
    const std::vector<float> x = ThreeVowels(c.a, c.b);
    Sorv_Wave_Float wave;
    Sorv_Wave_Float_Ctor(&wave);
    Sorv_Wave_Float_SetWindow(&wave, window.data(), s.WinSize);
    Sorv_Wave_Float_Resize(&wave, static_cast<int>(x.size()));
    for (size_t i = 0; i < x.size(); i++) wave.Data[i] = x[i];
    wave.SampleRate = kRate;
    Quor_Lumo_Entry entry;
    Quor_Lumo_Entry_Ctor(&entry);
    String_SetChars(&entry.Name, "long");
    Quor_DB_Entry db;
    Quor_DB_Entry_Ctor(&db);
    testing::internal::CaptureStdout();
    const int ok = Quor_GenerateUnit(&entry, &db, &wave, &s);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ok, 1);
    const double from = c.a * kRate, to = (c.a + c.b) * kRate, slack = 0.1 * kRate;
    EXPECT_GT(entry.InvarLeft, from - slack);
    EXPECT_LT(entry.InvarLeft, from + slack);
    EXPECT_GT(entry.InvarRight, to - slack);
    EXPECT_LT(entry.InvarRight, to + slack);
    Quor_DB_Entry_Dtor(&db);
    Quor_Lumo_Entry_Dtor(&entry);
    Sorv_Wave_Float_Dtor(&wave);
  }
}

}  // namespace
