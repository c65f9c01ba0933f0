/*
 * Stores text as a byte run with a separate length and character count, and offers editing,
 * search, conversion and UTF-8 stepping on it. A String keeps the index of its last byte in
 * Data_Index and its number of characters in Data_Num, so code that changes the bytes has to keep
 * both in step. Character positions are turned into byte offsets by walking from the start, and
 * results are stored through SetBytes, which copes with a source inside the destination. No
 * terminator is kept in the bytes; String_GetChars adds one on demand. String_Ctor has to run
 * first, because later calls hand Data to realloc.
 */
#include "kesh/String.h"

#include "StringBytes.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kAllocStep = 8;      // storage is requested in multiples of this
constexpr int kTerminatorGrow = 96;

// Rounds up to a multiple of 8 with a minimum of 8, so even an empty string owns storage: 0 gives
// 8, 8 stays 8, and 9 gives (9 + 7) / 8 * 8 = 16.
int RoundAlloc(int n) {
  if (n < kAllocStep) return kAllocStep;
  return (n + kAllocStep - 1) / kAllocStep * kAllocStep;
}

// Data_Index is the last byte's position, so -1 stands for empty and gives 0.
int Length(const String* s) { return s->Data_Index + 1; }

// Resizes the storage to hold at least n bytes (rounded), cutting the length if needed.
void Realloc(String* s, int n) {
  int cap = RoundAlloc(n);
  // Any difference in rounded size reallocates, downwards as well as up, so pointers into Data may
  // die here. Data_Index and Data_Num are not touched; callers set them.
  if (cap != s->Data_Size || !s->Data) {
    char* p = static_cast<char*>(std::realloc(s->Data, cap));
    if (!p) std::abort();
    s->Data = p;
    s->Data_Size = cap;
  }
}

// One character step inside a byte range: never past `len`.
inline int Step(const char* d, int pos, int len) {
  // A lead byte may promise more bytes than remain: a 3-byte lead at position 4 of 5 bytes would
  // give 7, which is clipped to 5.
  int next = pos + GetWordLength_Utf8(d[pos]);
  return next < len ? next : len;
}

// Byte offset of character index `n` (clipped at the end); *taken = characters stepped.
int ByteOfChar(const char* d, int len, int n, int* taken = nullptr) {
  int pos = 0, k = 0;
  while (k < n && pos < len) {
    pos = Step(d, pos, len);
    k++;
  }
  // When the text ends before n characters, taken is smaller than n, and callers store it as the
  // true count.
  if (taken) *taken = k;
  return pos;
}

int CountChars(const char* d, int len) {
  int pos = 0, k = 0;
  while (pos < len) {
    pos = Step(d, pos, len);
    k++;
  }
  return k;
}

// Step over one character of a NUL-terminated text without passing its NUL.
inline const char* StepText(const char* p) {
  if (!*p) return p;
  int len = GetWordLength_Utf8(*p);
  const char* q = p + 1;
  // Stopping at the NUL keeps a character cut short at the end of the text from carrying the
  // pointer past the terminator.
  for (int k = 1; k < len && *q; k++) q++;
  return q;
}

// dst := n bytes at p with character count `count`; p may point into dst.
void SetBytes(String* dst, const char* p, int n, int count) {
  if (n < 0) n = 0;
  // If p lies in dst's own storage, the bytes move to the front before Realloc, which may shrink
  // or relocate the block and leave p dangling. For foreign bytes the room has to exist before the
  // copy.
  if (dst->Data && p >= dst->Data && p < dst->Data + dst->Data_Size) {
    std::memmove(dst->Data, p, n);
    Realloc(dst, n);
  } else {
    Realloc(dst, n);
    if (n) std::memcpy(dst->Data, p, n);
  }
  dst->Data_Index = n - 1;
  dst->Data_Num = count;
}

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The bytes of s as a terminated standard string, for the runtime's parsers.
std::string Terminated(const String* s) { return std::string(s->Data ? s->Data : "", Length(s)); }

bool MatchAt(const String* s, int pos, const String* p) {
  int lp = Length(p);
  return pos + lp <= Length(s) && std::memcmp(s->Data + pos, p->Data, lp) == 0;
}

void FormatDouble(String* s, const char* fmt, double x) {
  char small[64];
  int n = std::snprintf(small, sizeof small, fmt, x);
  if (n < 0) n = 0;
  if (n < static_cast<int>(sizeof small)) {
    SetBytes(s, small, n, strnum_utf8(small));
    return;
  }
  // snprintf returns the full length even when it cut the output, so the second pass can size its
  // buffer exactly. With "%f", 1e300 needs 301 digits, a point and 6 decimals: n = 308, plus one
  // byte for the NUL.
  std::string big(n + 1, '\0');
  std::snprintf(big.data(), big.size(), fmt, x);
  SetBytes(s, big.data(), n, strnum_utf8(big.c_str()));
}

}  // namespace

void kesh::SetStringBytes(String* s, const char* p, int n) {
  if (n < 0) n = 0;
  SetBytes(s, p, n, 0);
  // Counted from s->Data rather than p, because p may have pointed into s and its bytes have moved
  // by now. A NUL byte counts as one character.
  s->Data_Num = CountChars(s->Data, n);
}

// ---- construction and content ----

void String_Ctor(String* s) {
  // A null Data makes the first realloc act as malloc; the string starts empty with 8 bytes of
  // storage.
  s->Data = nullptr;
  s->Data_Size = 0;
  Realloc(s, kAllocStep);
  s->Data_Index = -1;
  s->Data_Num = 0;
}

void String_Dtor(String* s) {
  std::free(s->Data);
  s->Data = nullptr;
  s->Data_Size = 0;
  s->Data_Index = -1;
  s->Data_Num = 0;
}

void String_SetChars(String* s, const char* text) {
  SetBytes(s, text, static_cast<int>(std::strlen(text)), strnum_utf8(text));
}

// Here n counts characters, not bytes, and a NUL ends the copy early, so the stored count can be
// lower than n.
void String_SetCharsN(String* s, const char* text, int n) {
  int count = 0;
  const char* p = text;
  while (count < n && *p) {
    p = StepText(p);
    count++;
  }
  SetBytes(s, text, static_cast<int>(p - text), count);
}

void String_Copy(String* dst, const String* src) {
  if (dst == src) return;
  SetBytes(dst, src->Data, Length(src), src->Data_Num);
}

char* String_GetChars(String* s) {
  int len = Length(s);
  // The NUL goes one past the last byte and is not part of the length. A full string, say 8 bytes
  // in 8, has no slot for it and grows to 8 + 96 = 104. The returned pointer holds only until the
  // storage is next resized.
  if (len >= s->Data_Size) Realloc(s, s->Data_Size + kTerminatorGrow);
  s->Data[len] = '\0';
  return s->Data;
}

int String_GetLength(const String* s) { return Length(s); }
int String_GetWordNum(const String* s) { return s->Data_Num; }

void String_AllocLength(String* s, int n) {
  if (n < 0) n = 0;
  Realloc(s, n);
  if (Length(s) > n) {
    // The cut may split a character; the count must describe what is left.
    s->Data_Index = n - 1;
    s->Data_Num = CountChars(s->Data, n);
  }
}

// Six bytes is the longest character GetWordLength_Utf8 reports, so n characters of any width fit.
void String_AllocWordNum(String* s, int n) { String_AllocLength(s, 6 * (n < 0 ? 0 : n)); }

// The index counts bytes, unlike String_GetWord's; out of range gives 0, the same as a stored NUL.
char String_GetChar(const String* s, int i) {
  if (i < 0 || i >= Length(s)) return 0;
  return s->Data[i];
}

void String_SetChar(String* s, int i, char c) {
  if (i < 0 || i >= Length(s)) return;
  s->Data[i] = c;
}

void String_GetWord(const String* s, String* dst, int i) {
  int len = Length(s);
  if (i < 0) i = 0;
  int pos = ByteOfChar(s->Data, len, i);
  if (pos >= len) {
    SetBytes(dst, "", 0, 0);
    return;
  }
  int end = Step(s->Data, pos, len);
  SetBytes(dst, s->Data + pos, end - pos, 1);
}

// Replaces character i with the first character of w, which may have a different byte width.
// Data_Num stays valid since one character takes the place of one.
void String_SetWord(String* s, int i, const String* w) {
  int len = Length(s), wlen = Length(w);
  if (i < 0 || wlen <= 0) return;
  int pos = ByteOfChar(s->Data, len, i);
  if (pos >= len) return;
  int oldEnd = Step(s->Data, pos, len);
  int newLen = Step(w->Data, 0, wlen);  // first character of w
  char word[8];
  std::memcpy(word, w->Data, newLen);  // w may be s itself
  // Putting a 3-byte character over the 1-byte one at position 1 of 5 bytes gives 5 - 1 + 3 = 7.
  // Storage has to grow before the tail shifts, and the tail has to shift before the new bytes are
  // written over its old place.
  int total = len - (oldEnd - pos) + newLen;
  if (total > s->Data_Size) Realloc(s, total);
  std::memmove(s->Data + pos + newLen, s->Data + oldEnd, len - oldEnd);
  std::memcpy(s->Data + pos, word, newLen);
  s->Data_Index = total - 1;
}

void String_Join(String* a, const String* b) {
  int la = Length(a), lb = Length(b);
  int count = b->Data_Num;
  // b may be a: keep its bytes reachable across the realloc via an offset.
  bool self = (a == b);
  // About a tenth of the old length is added as slack for further joins: la = 101 and lb = 5 ask
  // for 106 + 10 = 116, rounded to 120.
  Realloc(a, la + lb + (la - 1) / 10);
  std::memmove(a->Data + la, self ? a->Data : b->Data, lb);
  a->Data_Index = la + lb - 1;
  a->Data_Num += count;
}

void String_JoinChars(String* a, const char* text) {
  int la = Length(a), lb = static_cast<int>(std::strlen(text));
  std::string copy(text, lb);  // text may live inside a
  Realloc(a, la + lb + (la - 1) / 10);
  std::memcpy(a->Data + la, copy.data(), lb);
  a->Data_Index = la + lb - 1;
  a->Data_Num += strnum_utf8(copy.c_str());
}

// ---- comparison ----

int String_Equal(const String* a, const String* b) {
  int la = Length(a);
  return la == Length(b) && (la == 0 || std::memcmp(a->Data, b->Data, la) == 0);
}

// Tests whether b is exactly the first n characters of a: "abcdef" and "abc" match for n = 3. If a
// is shorter than n characters, its byte length differs from b's unless the two are equal anyway.
int String_EqualN(const String* a, const String* b, int n) {
  if (b->Data_Num != n) return 0;
  int la = ByteOfChar(a->Data, Length(a), n);
  return la == Length(b) && (la == 0 || std::memcmp(a->Data, b->Data, la) == 0);
}

int String_EqualChars(const String* s, const char* text) {
  int len = Length(s);
  for (int i = 0; i < len; i++) {
    if (s->Data[i] != text[i]) return 0;
    if (text[i] == '\0') return 1;
  }
  return 1;
}

int String_EqualNChars(const String* s, const char* text, int n) {
  int ls = ByteOfChar(s->Data, Length(s), n);
  int lt = strwlen_utf8(text, n);
  if (ls != lt) return 0;
  return ls == 0 || std::memcmp(s->Data, text, ls) == 0;
}

// ---- search ----

int String_InStrFrom(const String* s, const String* p, int from) {
  if (from < 0) from = 0;
  if (Length(p) == 0) return from;
  int len = Length(s);
  int idx = 0;
  int pos = ByteOfChar(s->Data, len, from, &idx);
  while (pos < len) {
    if (MatchAt(s, pos, p)) return idx;
    pos = Step(s->Data, pos, len);
    idx++;
  }
  return -1;
}

int String_InStr(const String* s, const String* p) { return String_InStrFrom(s, p, 0); }

// The limit from is inclusive and bounds where a match may start, not where it ends: "ab" in
// "abab" gives 0 for from = 1 and 2 for from = 2.
int String_InStrRevFrom(const String* s, const String* p, int from) {
  if (Length(p) == 0) return from;
  if (from < 0) return -1;
  // A forward scan keeping the last match gives the same answer as stepping
  // backwards, and keeps indices consistent with forward stepping on malformed text.
  int len = Length(s), pos = 0, found = -1;
  for (int idx = 0; idx <= from && pos < len; idx++) {
    if (MatchAt(s, pos, p)) found = idx;
    pos = Step(s->Data, pos, len);
  }
  return found;
}

int String_InStrRev(const String* s, const String* p) { return String_InStrRevFrom(s, p, s->Data_Num); }

// ---- substrings and case ----

void Left(String* dst, const String* src, int n) {
  if (n < 0) n = 0;
  int taken = 0;
  int end = ByteOfChar(src->Data, Length(src), n, &taken);
  SetBytes(dst, src->Data, end, taken);
}

void MidFrom(String* dst, const String* src, int from) {
  if (from < 0) from = 0;
  int len = Length(src), taken = 0;
  int start = ByteOfChar(src->Data, len, from, &taken);
  SetBytes(dst, src->Data + start, len - start, CountChars(src->Data + start, len - start));
}

void Mid(String* dst, const String* src, int from, int n) {
  if (from < 0) from = 0;
  if (n < 0) n = 0;
  int len = Length(src);
  int start = ByteOfChar(src->Data, len, from);
  int taken = 0;
  // The second walk starts at the first one's end, so rel is a byte length, not an offset into
  // src. For "aéb" with from = 1 and n = 2, start is 1 and rel is 3, two bytes for é and one for
  // b.
  int rel = ByteOfChar(src->Data + start, len - start, n, &taken);
  SetBytes(dst, src->Data + start, rel, taken);
}

void Right(String* dst, const String* src, int n) {
  if (n <= 0) {
    SetBytes(dst, "", 0, 0);
    return;
  }
  int count = CountChars(src->Data, Length(src));
  // Taking the last n characters means skipping count - n: with 5 characters and n = 2, the copy
  // starts at character 3. A larger n copies everything.
  MidFrom(dst, src, count > n ? count - n : 0);
}

namespace {
template <char From, char To>
void MapCase(String* dst, const String* src) {
  // Mapping then runs in place on the copy. Only ASCII letters change, each staying one byte, so
  // the copied length and count remain right.
  String_Copy(dst, src);
  int len = Length(dst);
  for (int pos = 0; pos < len; pos = Step(dst->Data, pos, len)) {
    char c = dst->Data[pos];
    if (c >= From && c <= From + 25) dst->Data[pos] = static_cast<char>(c - From + To);
  }
}

void TrimRange(String* dst, const String* src, bool left, bool right) {
  int len = Length(src);
  int b = 0, e = len;
  if (left)
    while (b < len && IsBlank(src->Data[b])) b++;
  if (right)
    while (e > b && IsBlank(src->Data[e - 1])) e--;
  // Blanks are one byte and one character each, so trimmed bytes can be taken off the character
  // count: "  ab " has 5 characters, b = 2 and e = 4, leaving 5 - 2 - 1 = 2. An all-blank text
  // ends with b equal to e and gives an empty string.
  SetBytes(dst, src->Data + b, e - b, src->Data_Num - b - (len - e));
}
}  // namespace

void UpperCase(String* dst, const String* src) { MapCase<'a', 'A'>(dst, src); }
void LowerCase(String* dst, const String* src) { MapCase<'A', 'a'>(dst, src); }
void Trim(String* dst, const String* src) { TrimRange(dst, src, true, true); }
void LTrim(String* dst, const String* src) { TrimRange(dst, src, true, false); }
void RTrim(String* dst, const String* src) { TrimRange(dst, src, false, true); }

// ---- values to text ----

void CStrChars(String* s, const char* text) { String_SetChars(s, text); }
void CStrBool(String* s, int b) { String_SetChars(s, b ? "true" : "false"); }
void CStrChar(String* s, char c) { SetBytes(s, &c, 1, 1); }

void CStrInt(String* s, int i) {
  // The longest value, -2147483648, takes 11 characters and a NUL; digits and sign are ASCII, so n
  // serves as both byte and character count.
  char buf[16];
  int n = std::snprintf(buf, sizeof buf, "%d", i);
  SetBytes(s, buf, n, n);
}

void CStrFloat(String* s, float x) { FormatDouble(s, "%f", static_cast<double>(x)); }
void CStrDouble(String* s, double x) { FormatDouble(s, "%lf", x); }
// The format must consume exactly one double, since that is the only argument passed on to
// snprintf.
void CStrFloatF(String* s, float x, const char* fmt) { FormatDouble(s, fmt, static_cast<double>(x)); }
void CStrDoubleF(String* s, double x, const char* fmt) { FormatDouble(s, fmt, x); }

// ---- text to values ----

int CBoolStr(const String* s) { return String_EqualChars(s, "true"); }
int CVBBoolStr(const String* s) { return String_EqualChars(s, "True"); }
int CBoolChars(const char* text) { return std::strcmp(text, "true") == 0; }
int CVBBoolChars(const char* text) { return std::strcmp(text, "True") == 0; }
char CCharStr(const String* s) { return Length(s) > 0 ? s->Data[0] : '\0'; }
char CCharChars(const char* text) { return text[0]; }
// The parsed int is narrowed to its low 16 bits, so "70000" gives 4464; text without a leading
// number gives 0.
int16_t CShortStr(const String* s) { return static_cast<int16_t>(std::atoi(Terminated(s).c_str())); }
int16_t CShortChars(const char* text) { return static_cast<int16_t>(std::atoi(text)); }
int CIntStr(const String* s) { return std::atoi(Terminated(s).c_str()); }
int CIntChars(const char* text) { return std::atoi(text); }
// Parsing as long lets values above the int range through where long has 64 bits; "-1" wraps to
// 4294967295.
uint32_t CUIntStr(const String* s) { return static_cast<uint32_t>(std::atol(Terminated(s).c_str())); }
uint32_t CUIntChars(const char* text) { return static_cast<uint32_t>(std::atol(text)); }
float CFloatStr(const String* s) { return static_cast<float>(std::atof(Terminated(s).c_str())); }
float CFloatChars(const char* text) { return static_cast<float>(std::atof(text)); }
double CDoubleStr(const String* s) { return std::atof(Terminated(s).c_str()); }
double CDoubleChars(const char* text) { return std::atof(text); }

// ---- UTF-8 helpers ----

int GetWordLength_Utf8(char byte) {
  // Where char is signed, bytes from 0x80 up are negative and would all pass the first test, hence
  // the cast. Continuation bytes, 0xFE and 0xFF count as length 1, so a scan over malformed text
  // still advances.
  unsigned char b = static_cast<unsigned char>(byte);
  if (b < 0xC0) return 1;
  if (b < 0xE0) return 2;
  if (b < 0xF0) return 3;
  if (b < 0xF8) return 4;
  if (b < 0xFC) return 5;
  if (b < 0xFE) return 6;
  return 1;
}

int strnum_utf8(const char* text) {
  int k = 0;
  for (const char* p = text; *p; p = StepText(p)) k++;
  return k;
}

int strnnum_utf8(const char* text, int n) {
  int k = 0;
  const char* p = text;
  while (p - text < n && *p) {
    const char* q = StepText(p);
    k++;
    // A character that crosses byte n is not counted: "aé" is 3 bytes, so n = 2 gives 1.
    if (q - text > n) {
      k--;
      break;
    }
    p = q;
  }
  return k;
}

int strwlen_utf8(const char* text, int n) {
  const char* p = text;
  for (int k = 0; k < n && *p; k++) p = StepText(p);
  return static_cast<int>(p - text);
}

char* strncpy_utf8(char* dst, const char* src, int n) {
  if (n <= 0) return dst;
  int left = n, out = 0;
  const char* p = src;
  while (*p) {
    const char* q = StepText(p);
    int len = static_cast<int>(q - p);
    // Using >= keeps one byte free for the NUL. With n = 4, "aéb" copies a and é, leaving 1, and b
    // no longer fits.
    if (len >= left) break;
    std::memcpy(dst + out, p, len);
    out += len;
    left -= len;
    p = q;
  }
  dst[out] = '\0';
  return dst;
}

char* strwcpy_utf8(char* dst, const char* src, int n) { return strncpy_utf8(dst, src, n); }

// Here n is the size of the whole dst buffer, not the room left, and the result points at the new
// end of the text rather than at dst.
char* strncat_utf8(char* dst, const char* src, int n) {
  int end = 0;
  while (end < n && dst[end]) end++;
  if (end >= n) return dst + end;  // no terminator within the budget: nothing fits
  strncpy_utf8(dst + end, src, n - end);
  return dst + end + std::strlen(dst + end);
}

int strwcmp_utf8(const char* a, const char* b, int n) {
  int i = 0;
  for (int k = 0; k < n; k++) {
    int len = GetWordLength_Utf8(a[i]);
    for (int j = 0; j < len; j++, i++) {
      if (a[i] != b[i]) return static_cast<int8_t>(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]));
      // Reached only when both bytes are equal, so both texts end here; returning stops the loop
      // before it reads past either NUL.
      if (a[i] == '\0') return 0;
    }
  }
  return 0;
}

const char* next_char_utf8(const char* p) { return StepText(p); }

// `end` is an exclusive bound here: the byte at `end` is never read.
const char* next_char_safe_utf8(const char* p, const char* end) {
  if (p >= end) return nullptr;
  if (*p == '\0') return p;
  const char* q = p + 1;
  while (q < end && (static_cast<unsigned char>(*q) & 0xC0) == 0x80) q++;
  return q;
}

// Has no lower bound: a byte that is not a continuation byte must exist before p, or the scan runs
// off the front.
const char* prev_char_utf8(const char* p) {
  const char* q = p - 1;
  while ((static_cast<unsigned char>(*q) & 0xC0) == 0x80) q--;
  return q;
}

const char* prev_char_safe_utf8(const char* p, const char* begin) {
  if (p <= begin) return nullptr;
  const char* q = p - 1;
  while ((static_cast<unsigned char>(*q) & 0xC0) == 0x80) {
    // Continuation bytes all the way back to begin mean there is no character start to return,
    // hence null.
    if (q == begin) return nullptr;
    q--;
  }
  return q;
}
