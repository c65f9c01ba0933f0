#include "sorv/RAssert.h"

#include <cstdio>

void Sorv_RAssertReport(const char* unit, int line, const char* function,
                        const char* condition, const char* reason) {
  std::fprintf(stderr, "RAssert failed: %s:%d, %s(), at '%s' %s\n", unit, line, function,
               condition, reason ? reason : "");
  std::fflush(stderr);
}
