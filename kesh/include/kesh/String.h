#pragma once
// UTF-8 text with a cached character count, text/number conversions, and
// UTF-8 helpers on NUL-terminated byte strings.
//
// Positions taken and returned by the String operations count characters
// (a "word" here is one UTF-8 character), except where a byte index is named.

#include <cstdint>

struct String {
  char* Data;         // the bytes, no terminator kept (see String_GetChars)
  int Data_Index;     // index of the last byte; -1 when empty
  int Data_Size;      // capacity in bytes, always a multiple of 8
  int Data_Num;       // number of UTF-8 characters
};

// Construction and content.
void String_Ctor(String* s);
void String_Dtor(String* s);
void String_SetChars(String* s, const char* text);
void String_SetCharsN(String* s, const char* text, int n);
void String_Copy(String* dst, const String* src);
char* String_GetChars(String* s);
int String_GetLength(const String* s);
int String_GetWordNum(const String* s);
void String_AllocLength(String* s, int n);
void String_AllocWordNum(String* s, int n);
// Byte access; an index outside the string reads 0 and writes nothing.
char String_GetChar(const String* s, int i);
void String_SetChar(String* s, int i, char c);
void String_GetWord(const String* s, String* dst, int i);
void String_SetWord(String* s, int i, const String* w);
void String_Join(String* a, const String* b);
void String_JoinChars(String* a, const char* text);

// Comparison: 1 true, 0 false.
int String_Equal(const String* a, const String* b);
int String_EqualN(const String* a, const String* b, int n);
int String_EqualChars(const String* s, const char* text);
int String_EqualNChars(const String* s, const char* text, int n);

// Search: character index of the match, -1 when none.
int String_InStr(const String* s, const String* p);
int String_InStrFrom(const String* s, const String* p, int from);
int String_InStrRev(const String* s, const String* p);
int String_InStrRevFrom(const String* s, const String* p, int from);

// Substrings and case; dst's previous content is replaced.
void Left(String* dst, const String* src, int n);
void Right(String* dst, const String* src, int n);
void Mid(String* dst, const String* src, int from, int n);
void MidFrom(String* dst, const String* src, int from);
void UpperCase(String* dst, const String* src);
void LowerCase(String* dst, const String* src);
void Trim(String* dst, const String* src);
void LTrim(String* dst, const String* src);
void RTrim(String* dst, const String* src);

// Values to text.
void CStrChars(String* s, const char* text);
void CStrBool(String* s, int b);
void CStrChar(String* s, char c);
void CStrInt(String* s, int i);
void CStrFloat(String* s, float x);
void CStrDouble(String* s, double x);
void CStrFloatF(String* s, float x, const char* fmt);
void CStrDoubleF(String* s, double x, const char* fmt);

// Text to values (atoi/atol/atof rules).
int CBoolStr(const String* s);
int CVBBoolStr(const String* s);
int CBoolChars(const char* text);
int CVBBoolChars(const char* text);
char CCharStr(const String* s);
char CCharChars(const char* text);
int16_t CShortStr(const String* s);
int16_t CShortChars(const char* text);
int CIntStr(const String* s);
int CIntChars(const char* text);
uint32_t CUIntStr(const String* s);
uint32_t CUIntChars(const char* text);
float CFloatStr(const String* s);
float CFloatChars(const char* text);
double CDoubleStr(const String* s);
double CDoubleChars(const char* text);

// UTF-8 helpers on NUL-terminated byte strings.
int GetWordLength_Utf8(char byte);
int strnum_utf8(const char* text);
int strnnum_utf8(const char* text, int n);
int strwlen_utf8(const char* text, int n);
char* strncpy_utf8(char* dst, const char* src, int n);
char* strwcpy_utf8(char* dst, const char* src, int n);
char* strncat_utf8(char* dst, const char* src, int n);
int strwcmp_utf8(const char* a, const char* b, int n);
const char* next_char_utf8(const char* p);
const char* next_char_safe_utf8(const char* p, const char* end);
const char* prev_char_utf8(const char* p);
const char* prev_char_safe_utf8(const char* p, const char* begin);

// Mutable-pointer forms of the stepping helpers.
inline char* next_char_utf8(char* p) { return const_cast<char*>(next_char_utf8(static_cast<const char*>(p))); }
inline char* next_char_safe_utf8(char* p, char* end) {
  return const_cast<char*>(next_char_safe_utf8(static_cast<const char*>(p), static_cast<const char*>(end)));
}
inline char* prev_char_utf8(char* p) { return const_cast<char*>(prev_char_utf8(static_cast<const char*>(p))); }
inline char* prev_char_safe_utf8(char* p, char* begin) {
  return const_cast<char*>(prev_char_safe_utf8(static_cast<const char*>(p), static_cast<const char*>(begin)));
}
