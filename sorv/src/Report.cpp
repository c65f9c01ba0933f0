#include "sorv/Report.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

std::mutex gLock;
Sorv_ReportFunction gFunction = Sorv_DefaultReport;
void* gData = nullptr;

}  // namespace

void Sorv_SetReportFunction(Sorv_ReportFunction fn, void* data) {
  std::lock_guard<std::mutex> hold(gLock);
  gFunction = fn ? fn : Sorv_DefaultReport;
  gData = fn ? data : nullptr;
}

void Sorv_GetReportFunction(Sorv_ReportFunction* fn, void** data) {
  std::lock_guard<std::mutex> hold(gLock);
  if (fn) *fn = gFunction;
  if (data) *data = gData;
}

void Sorv_DefaultReport(int level, const char* message, void*) {
  FILE* out = level >= SORV_REPORT_WARNING ? stderr : stdout;
  std::fputs(message ? message : "", out);
  // Progress keeps the buffering of standard output; anything else is seen
  // at once, in its place among the program's own lines.
  if (level != SORV_REPORT_PROGRESS) std::fflush(out);
}

void Sorv_Report(int level, const char* message) {
  Sorv_ReportFunction fn;
  void* data;
  // Called outside the lock: the function may set another one.
  Sorv_GetReportFunction(&fn, &data);
  fn(level, message ? message : "", data);
}

void Sorv_Reportf(int level, const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return;
  }
  if (static_cast<size_t>(n) < sizeof small) {
    va_end(again);
    Sorv_Report(level, small);
    return;
  }
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  text.resize(static_cast<size_t>(n));
  Sorv_Report(level, text.c_str());
}
