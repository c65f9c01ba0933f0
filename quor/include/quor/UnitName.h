#pragma once
// Unit names come from Lumo files and word tables and become file paths
// (<dir>/<name>.wav, <name>.wav). A name that could lead outside its folder
// or change what the path names is refused: empty, absolute, holding '/',
// '\\', a control character (below 0x20, NUL included, or 0x7F: a newline
// would forge lines in the text files the name is written to), or a '..'
// component.
//
// Unit waves and the other files a user keeps are replaced atomically
// (kesh/TempFile.h).
//
// Everything but the String wrappers is inline so that programs that do not
// link quor can use it too.

#include <cstdio>
#include <string>

#include "kesh/Compiler.h"
#include "kesh/String.h"
#include "kesh/TempFile.h"

namespace quor {

inline bool UnitNameIsSafe(const char* p, int n) {
  if (!p || n <= 0) return false;
  if (p[0] == '/') return false;
  for (int i = 0; i < n; i++)
    if (p[i] == '/' || p[i] == '\\' || static_cast<unsigned char>(p[i]) < 0x20 || p[i] == 0x7f) return false;
  // Separators are refused above, so a '..' component is the whole name.
  if (n == 2 && p[0] == '.' && p[1] == '.') return false;
  return true;
}

// Prints "[Error] Unsafe unit name '<name>'." on one line of standard error;
// control bytes are shown as \xNN so the message stays one line.
inline void ReportUnsafeUnitName(const char* p, int n) {
  std::fputs("[Error] Unsafe unit name '", stderr);
  for (int i = 0; p && i < n; i++) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (c < 0x20 || c == 0x7f)
      std::fprintf(stderr, "\\x%02X", c);
    else
      std::fputc(c, stderr);
  }
  std::fputs("'.\n", stderr);
}

// Atomic replacement of the files a user keeps.
using kesh::CreateTempBeside;
using kesh::ReplaceWithTemp;

}  // namespace quor

// 1 when `name` is safe as a unit file name; otherwise reports it on standard
// error and returns 0.
QUOR_API int Quor_CheckUnitName(const String* name);
// 1 when safe, 0 otherwise; prints nothing.
QUOR_API int Quor_IsSafeUnitName(const String* name);
