#pragma once
// Broken calling-order checks.
//
// A check that fails writes one line to standard error:
//   RAssert failed: <unit>:<line>, <function>(), at '<condition>' <reason>
// The line goes through the report function (sorv/Report.h).
// The sorv checks then go on; the mivo checks abort the process (see
// mivo's private RAssert.h). Both go through Sorv_RAssertReport so the line
// is formatted in one place.

#include "kesh/Compiler.h"

// Writes the line above (reason may be empty; a newline is added).
SORV_API void Sorv_RAssertReport(const char* unit, int line, const char* function,
                                 const char* condition, const char* reason);

// Reports a failed check and continues; evaluates to the condition's truth.
#define SORV_RCHECK(unit, line, cond, reason)                                  \
  ((cond) ? true : (Sorv_RAssertReport((unit), (line), __func__, #cond, (reason)), false))
