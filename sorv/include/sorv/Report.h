#pragma once
// One place where the libraries' messages go.
//
// Every message the libraries write (progress lines, warnings, errors and
// the lines of failed calling-order checks) is handed to one report
// function, with its level and its complete text (trailing newline
// included). By default the text goes to the stream it always went to:
// progress, notices and runtime complaints to standard output, warnings,
// errors and failed checks to standard error. A program sets its own
// function to collect, silence or redirect the messages.
//
//   Sorv_SetReportFunction(fn, data)   fn receives every message from now
//                                      on; a null fn restores the default.
//   Sorv_GetReportFunction(&fn, &data) the function in place (to restore it).
//   Sorv_DefaultReport                 the default function.
//   Sorv_Report(level, text)           hands a message to the function.
//   Sorv_Reportf(level, format, ...)   the same, formatted as printf does.
//
// The function in place is shared by all threads; it may be called from
// any of them.

#include "kesh/Compiler.h"

enum Sorv_ReportLevel {
  SORV_REPORT_PROGRESS = 0,  // progress lines (standard output)
  SORV_REPORT_NOTICE = 1,    // usage texts and notices (standard output)
  SORV_REPORT_RUNTIME = 2,   // an operation on an object of the wrong class (standard output)
  SORV_REPORT_WARNING = 3,   // "[Warning] ..." (standard error)
  SORV_REPORT_ERROR = 4,     // "[Error] ..." (standard error)
  SORV_REPORT_CHECK = 5,     // "RAssert failed: ..." (standard error)
};

typedef void (*Sorv_ReportFunction)(int level, const char* message, void* data);

SORV_API void Sorv_SetReportFunction(Sorv_ReportFunction fn, void* data);
SORV_API void Sorv_GetReportFunction(Sorv_ReportFunction* fn, void** data);
SORV_API void Sorv_DefaultReport(int level, const char* message, void* data);
SORV_API void Sorv_Report(int level, const char* message);
SORV_API void Sorv_Reportf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
