#pragma once
// Binary and text file access over stdio with a self-kept 64-bit position,
// little-endian typed transfer, word/line scanning and path helpers.
//
// Every transfer advances the position by the full count, also after a short
// read at the end of the file: callers detect the end of data by comparing
// File_GetPosition with File_GetLength. Reads on a closed File transfer
// nothing (typed reads return 0); writes on a closed File do nothing.

#include <cstdint>
#include <cstdio>

#include "kesh/Compiler.h"
#include "kesh/String.h"

struct File {
  int IsOpen;         // 1 while a stream is open
  FILE* fp;
  int64_t Position;   // where the next transfer happens
  int64_t Length;     // measured at open, not updated by writes
  int LastOp;         // 0 none, 1 read, 2 write: stdio needs a seek between the two
};

// Open modes: 0 "rb", 1 "wb", 2 "rwb+" (read/write existing), 3 "ab+", 4 "wb+".
KESH_API void File_Ctor(File* f);
KESH_API void File_Dtor(File* f);
KESH_API int File_Open(File* f, const String* path, int mode);
KESH_API int File_OpenChars(File* f, const char* path, int mode);
KESH_API void File_Close(File* f);
// 1 when every byte written so far reached the file; 0 after any failed
// write since the open (the failure sticks) or on a closed File.
KESH_API int File_Flush(File* f);
KESH_API void File_SetPosition(File* f, int64_t pos);
KESH_API int64_t File_GetPosition(const File* f);
KESH_API int64_t File_GetLength(const File* f);

// 1: an existing file that is not a directory; 0: a directory; -1: cannot be examined.
KESH_API int File_IsFile(const String* path);
// Directory part / last component of a path; '/' and '\\' both separate.
KESH_API void DirFromFilePath(String* dst, const String* path);
KESH_API void BaseFromFilePath(String* dst, const String* path);

// Names declared here through macros, listed so that a search finds them:
//   File_Read_Char     File_Read_UChar    File_Read_Short    File_Read_UShort   File_Read_Int16
//   File_Read_UInt16   File_Read_Int      File_Read_UInt     File_Read_Int32    File_Read_UInt32
//   File_Read_Int64    File_Read_UInt64   File_Read_Float    File_Read_Double
//   File_Write_Char    File_Write_UChar   File_Write_Short   File_Write_UShort  File_Write_Int16
//   File_Write_UInt16  File_Write_Int     File_Write_UInt    File_Write_Int32   File_Write_UInt32
//   File_Write_Int64   File_Write_UInt64  File_Write_Float   File_Write_Double

// Typed little-endian transfer: File_Read_<T>(f) and File_Write_<T>(f, v)
// for every (name, value type) of this list.
#define KESH_FILE_TYPES(X) \
  X(Char, int8_t)          \
  X(UChar, uint8_t)        \
  X(Short, int16_t)        \
  X(UShort, uint16_t)      \
  X(Int16, int16_t)        \
  X(UInt16, uint16_t)      \
  X(Int, int32_t)          \
  X(UInt, uint32_t)        \
  X(Int32, int32_t)        \
  X(UInt32, uint32_t)      \
  X(Int64, int64_t)        \
  X(UInt64, uint64_t)      \
  X(Float, float)          \
  X(Double, double)

#define KESH_FILE_TYPED_IO_DECLARE_(Name, Type) \
  KESH_API Type File_Read_##Name(File* f);      \
  KESH_API void File_Write_##Name(File* f, Type value);
KESH_FILE_TYPES(KESH_FILE_TYPED_IO_DECLARE_)
#undef KESH_FILE_TYPED_IO_DECLARE_

// Bulk and text transfer.
KESH_API void File_Read_Buffer(File* f, void* buf, int64_t n);
KESH_API void File_Write_Buffer(File* f, const void* buf, int64_t n);
KESH_API void File_Write_String(File* f, const String* s);
KESH_API void File_Write_Chars(File* f, const char* text);
KESH_API void File_WriteLine(File* f, const String* s);
// Reads up to and including a NUL byte, or to the end of the file.
KESH_API void File_Read_String(File* f, String* s);
// As File_Read_String into buf, which holds `size` bytes: stores at most
// `size` bytes (the NUL too when one is met within them) and returns how many.
KESH_API int64_t File_Read_Chars(File* f, char* buf, int64_t size);
// The whole file, whatever the position (which is kept).
KESH_API void File_ReadAll(File* f, String* s);
// Skips blanks (space, tab, LF, CR), then reads up to a blank, NUL or the end.
KESH_API void File_ReadWord(File* f, String* s);
// Reads up to a LF (a CR before it is dropped), a NUL or the end.
KESH_API void File_ReadLine(File* f, String* s);
