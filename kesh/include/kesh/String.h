#pragma once
// UTF-8 text with a cached character count, text/number conversions, and
// UTF-8 helpers on NUL-terminated byte strings.
//
// Positions taken and returned by the String operations count characters
// (a "word" here is one UTF-8 character), except where a byte index is named.

#include <cstdint>

#include "kesh/Compiler.h"

struct String {
  char* Data;         // the bytes, no terminator kept (see String_GetChars)
  int Data_Index;     // index of the last byte; -1 when empty
  int Data_Size;      // capacity in bytes, always a multiple of 8
  int Data_Num;       // number of UTF-8 characters
};

// Construction and content.
KESH_API void String_Ctor(String* s);
KESH_API void String_Dtor(String* s);
KESH_API void String_SetChars(String* s, const char* text);
KESH_API void String_SetCharsN(String* s, const char* text, int n);
KESH_API void String_Copy(String* dst, const String* src);
KESH_API char* String_GetChars(String* s);
KESH_API int String_GetLength(const String* s);
KESH_API int String_GetWordNum(const String* s);
KESH_API void String_AllocLength(String* s, int n);
KESH_API void String_AllocWordNum(String* s, int n);
// Byte access; an index outside the string reads 0 and writes nothing.
KESH_API char String_GetChar(const String* s, int i);
KESH_API void String_SetChar(String* s, int i, char c);
KESH_API void String_GetWord(const String* s, String* dst, int i);
KESH_API void String_SetWord(String* s, int i, const String* w);
KESH_API void String_Join(String* a, const String* b);
KESH_API void String_JoinChars(String* a, const char* text);

// Comparison: 1 true, 0 false.
KESH_API int String_Equal(const String* a, const String* b);
KESH_API int String_EqualN(const String* a, const String* b, int n);
KESH_API int String_EqualChars(const String* s, const char* text);
KESH_API int String_EqualNChars(const String* s, const char* text, int n);

// Search: character index of the match, -1 when none.
KESH_API int String_InStr(const String* s, const String* p);
KESH_API int String_InStrFrom(const String* s, const String* p, int from);
KESH_API int String_InStrRev(const String* s, const String* p);
KESH_API int String_InStrRevFrom(const String* s, const String* p, int from);

// Substrings and case; dst's previous content is replaced.
KESH_API void Left(String* dst, const String* src, int n);
KESH_API void Right(String* dst, const String* src, int n);
KESH_API void Mid(String* dst, const String* src, int from, int n);
KESH_API void MidFrom(String* dst, const String* src, int from);
KESH_API void UpperCase(String* dst, const String* src);
KESH_API void LowerCase(String* dst, const String* src);
KESH_API void Trim(String* dst, const String* src);
KESH_API void LTrim(String* dst, const String* src);
KESH_API void RTrim(String* dst, const String* src);

// Values to text.
KESH_API void CStrChars(String* s, const char* text);
KESH_API void CStrBool(String* s, int b);
KESH_API void CStrChar(String* s, char c);
KESH_API void CStrInt(String* s, int i);
KESH_API void CStrFloat(String* s, float x);
KESH_API void CStrDouble(String* s, double x);
KESH_API void CStrFloatF(String* s, float x, const char* fmt);
KESH_API void CStrDoubleF(String* s, double x, const char* fmt);

// Text to values (atoi/atol/atof rules).
KESH_API int CBoolStr(const String* s);
KESH_API int CVBBoolStr(const String* s);
KESH_API int CBoolChars(const char* text);
KESH_API int CVBBoolChars(const char* text);
KESH_API char CCharStr(const String* s);
KESH_API char CCharChars(const char* text);
KESH_API int16_t CShortStr(const String* s);
KESH_API int16_t CShortChars(const char* text);
KESH_API int CIntStr(const String* s);
KESH_API int CIntChars(const char* text);
KESH_API uint32_t CUIntStr(const String* s);
KESH_API uint32_t CUIntChars(const char* text);
KESH_API float CFloatStr(const String* s);
KESH_API float CFloatChars(const char* text);
KESH_API double CDoubleStr(const String* s);
KESH_API double CDoubleChars(const char* text);

// UTF-8 helpers on NUL-terminated byte strings.
KESH_API int GetWordLength_Utf8(char byte);
KESH_API int strnum_utf8(const char* text);
KESH_API int strnnum_utf8(const char* text, int n);
KESH_API int strwlen_utf8(const char* text, int n);
KESH_API char* strncpy_utf8(char* dst, const char* src, int n);
KESH_API char* strwcpy_utf8(char* dst, const char* src, int n);
KESH_API char* strncat_utf8(char* dst, const char* src, int n);
KESH_API int strwcmp_utf8(const char* a, const char* b, int n);
KESH_API const char* next_char_utf8(const char* p);
KESH_API const char* next_char_safe_utf8(const char* p, const char* end);
KESH_API const char* prev_char_utf8(const char* p);
KESH_API const char* prev_char_safe_utf8(const char* p, const char* begin);

// Mutable-pointer forms of the stepping helpers.
inline char* next_char_utf8(char* p) { return const_cast<char*>(next_char_utf8(static_cast<const char*>(p))); }
inline char* next_char_safe_utf8(char* p, char* end) {
  return const_cast<char*>(next_char_safe_utf8(static_cast<const char*>(p), static_cast<const char*>(end)));
}
inline char* prev_char_utf8(char* p) { return const_cast<char*>(prev_char_utf8(static_cast<const char*>(p))); }
inline char* prev_char_safe_utf8(char* p, char* begin) {
  return const_cast<char*>(prev_char_safe_utf8(static_cast<const char*>(p), static_cast<const char*>(begin)));
}
