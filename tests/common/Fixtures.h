#pragma once
// Where the tests find the real-voice recordings, the built programs and
// their own small data files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace zepa_test {

// The voicebank recordings: $ZEPA_FIXTURE_DIR, else the folder set at
// configure time. Empty when absent.
inline std::string FixtureDir() {
  const char* env = std::getenv("ZEPA_FIXTURE_DIR");
  std::string dir = env && *env ? env : ZEPA_FIXTURE_DIR;
  struct stat st;
  if (stat((dir + "/oto.ini").c_str(), &st) != 0) return "";
  return dir;
}

inline std::string Fixture(const std::string& name) { return FixtureDir() + "/" + name; }

// The voiced units of the fixture bank (all but the breath).
inline const char* const kVoicedUnits[] = {"a", "i", "ka", "ta", "ga", "sa", "ha",
                                           "na", "ma", "ra", "chi"};

inline std::string Program(const std::string& name) { return std::string(ZEPA_BIN_DIR) + "/" + name; }
inline std::string TestData(const std::string& name) { return std::string(ZEPA_TEST_DATA_DIR) + "/" + name; }

}  // namespace zepa_test

// Skips the current test when the real-voice fixtures are not present.
#define ZEPA_REQUIRE_FIXTURES()                                                     \
  do {                                                                              \
    if (zepa_test::FixtureDir().empty())                                            \
      GTEST_SKIP() << "voicebank fixtures not found (set ZEPA_FIXTURE_DIR); skipped"; \
  } while (0)
