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

// The line "[Error] Unsafe unit name '<name>'.\n"; control bytes are shown
// as \xNN so the message stays one line.
inline std::string UnsafeUnitNameMessage(const char* p, int n) {
  std::string text = "[Error] Unsafe unit name '";
  for (int i = 0; p && i < n; i++) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      text += hex;
    } else {
      text += static_cast<char>(c);
    }
  }
  return text + "'.\n";
}

// Prints that line on standard error.
inline void ReportUnsafeUnitName(const char* p, int n) { std::fputs(UnsafeUnitNameMessage(p, n).c_str(), stderr); }

// Atomic replacement of the files a user keeps.
using kesh::CreateTempBeside;
using kesh::ReplaceWithTemp;

}  // namespace quor

// 1 when `name` is safe as a unit file name; otherwise reports it (as an
// error, sorv/Report.h) and returns 0.
QUOR_API int Quor_CheckUnitName(const String* name);
// 1 when safe, 0 otherwise; prints nothing.
QUOR_API int Quor_IsSafeUnitName(const String* name);
