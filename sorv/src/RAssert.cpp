/*
 * Formats a failed check into one report line at the check level; a null reason prints as nothing.
 */
#include "sorv/RAssert.h"

#include "sorv/Report.h"

void Sorv_RAssertReport(const char* unit, int line, const char* function,
                        const char* condition, const char* reason) {
  Sorv_Reportf(SORV_REPORT_CHECK, "RAssert failed: %s:%d, %s(), at '%s' %s\n", unit, line, function, condition,
               reason ? reason : "");
}
