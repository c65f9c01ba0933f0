#pragma once
// Calling-order checks of the mivo classes: a failed check writes the
// "RAssert failed: ..." line (Sorv_RAssertReport) and aborts.
//
// Each source file defines MIVO_SOURCE_UNIT before including this header,
// e.g. #define MIVO_SOURCE_UNIT "Mivo/src/Iterator/_PSOLAIterlyzer".

#include <cstdlib>

#include "sorv/RAssert.h"

#define MIVO_RASSERT(cond, reason)                                              \
  do {                                                                          \
    if (!(cond)) {                                                              \
      Sorv_RAssertReport(MIVO_SOURCE_UNIT, __LINE__, __func__, #cond, (reason)); \
      std::abort();                                                             \
    }                                                                           \
  } while (0)

// The same with the public function name given explicitly, for checks that
// sit in a template shared by the Float and Double twins.
#define MIVO_RASSERT_IN(function, cond, reason)                                 \
  do {                                                                          \
    if (!(cond)) {                                                              \
      Sorv_RAssertReport(MIVO_SOURCE_UNIT, __LINE__, (function), #cond, (reason)); \
      std::abort();                                                             \
    }                                                                           \
  } while (0)
