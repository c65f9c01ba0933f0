/*
 * Exercises the String type and the UTF-8 helpers for C strings. Strings are built from literals,
 * passed through the C functions and read back as text, byte length and character count, which
 * must agree after each operation. Much of the data mixes one-, two- and three-byte characters,
 * because positions and counts are in characters in some functions and in bytes in others. The
 * rest covers cut-off characters, positions out of range, conversions between values and text, and
 * buffers with a fixed budget.
 */
#include "kesh/String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Held.h"

namespace {

// A String that cleans up after itself, for brevity in the cases below.
struct Str : zepa_test::Text {
  Str(const char* text = "") : ScopedString(text) {}
  std::string text() { return str(); }
  // Bytes here, characters in num(); the two differ as soon as the text leaves ASCII.
  int len() { return String_GetLength(get()); }
  int num() { return String_GetWordNum(get()); }
};

TEST(String, EmptyAndUtf8Counts) {
  Str e;
  EXPECT_EQ(e.len(), 0);
  EXPECT_EQ(e.num(), 0);
  EXPECT_STREQ(String_GetChars(e.get()), "");

  Str ae("a\xC3\xA9");  // 'aé'
  EXPECT_EQ(ae.len(), 3);
  EXPECT_EQ(ae.num(), 2);

  // Starts with other text to show that the result replaces the destination instead of being
  // appended.
  Str w("previous content");
  String_GetWord(ae.get(), w.get(), 1);
  EXPECT_EQ(w.text(), "\xC3\xA9");
  EXPECT_EQ(w.len(), 2);
  EXPECT_EQ(w.num(), 1);
  String_GetWord(ae.get(), w.get(), 5);  // past the end: nothing to take
  EXPECT_EQ(w.len(), 0);
}

TEST(String, SetWordReplacesOneCharacter) {
  Str s("a\xC3\xA9" "b");  // 'aéb'
  Str xy("xy");
  // Just the first character of the replacement is used, so "xy" contributes "x". The text shrinks
  // by one byte but keeps three characters.
  String_SetWord(s.get(), 1, xy.get());
  EXPECT_EQ(s.text(), "axb");
  EXPECT_EQ(s.num(), 3);

  Str t("a\xC3\xA9" "b");
  Str e("\xC3\xA9");
  String_SetWord(t.get(), 2, e.get());  // grows by one byte
  EXPECT_EQ(t.text(), "a\xC3\xA9\xC3\xA9");
  EXPECT_EQ(t.len(), 5);
  EXPECT_EQ(t.num(), 3);

  // Growing past the capacity many times keeps the tail intact.
  Str u("aaaaaaaa");
  Str big("\xE3\x81\x82");  // three bytes
  // Each step swaps one byte for three and pushes the tail back by two. The index counts
  // characters, so earlier growth does not shift it, and the end length is 8 * 3 = 24.
  for (int i = 0; i < 8; i++) String_SetWord(u.get(), i, big.get());
  EXPECT_EQ(u.len(), 24);
  EXPECT_EQ(u.num(), 8);
  EXPECT_EQ(u.text().substr(21), "\xE3\x81\x82");
}

TEST(String, SetCharsNCopyAndJoin) {
  Str s;
  // The limit counts characters: two of them take three bytes here.
  String_SetCharsN(s.get(), "h\xC3\xA9llo", 2);
  EXPECT_EQ(s.text(), "h\xC3\xA9");
  EXPECT_EQ(s.num(), 2);
  // A limit beyond the text stops at the terminator.
  String_SetCharsN(s.get(), "ab", 10);
  EXPECT_EQ(s.text(), "ab");
  String_SetCharsN(s.get(), "ab", 0);
  EXPECT_EQ(s.len(), 0);
  // A lead byte cut off by the terminator does not read past it.
  String_SetCharsN(s.get(), "a\xE3", 5);
  // The lead byte announces three bytes, but just one is present; it is kept and counts as one
  // character.
  EXPECT_EQ(s.len(), 2);
  EXPECT_EQ(s.num(), 2);

  Str a("ab"), b("\xC3\xA9z");
  String_Join(a.get(), b.get());
  EXPECT_EQ(a.text(), "ab\xC3\xA9z");
  EXPECT_EQ(a.num(), 4);
  String_JoinChars(a.get(), "!");
  EXPECT_EQ(a.num(), 5);
  // Source and destination share one buffer, so the join must not chase its own growing end or
  // keep reading from storage it has replaced.
  String_Join(a.get(), a.get());  // joining a string to itself doubles it
  EXPECT_EQ(a.text(), "ab\xC3\xA9z!ab\xC3\xA9z!");
  EXPECT_EQ(a.num(), 10);

  std::string longText;
  Str grow;
  // Ends at 900 bytes, so the buffer has to grow while its content survives.
  for (int i = 0; i < 300; i++) {
    String_JoinChars(grow.get(), "xyz");
    longText += "xyz";
  }
  EXPECT_EQ(grow.text(), longText);

  Str c;
  String_Copy(c.get(), b.get());
  EXPECT_TRUE(String_Equal(c.get(), b.get()));
  EXPECT_EQ(c.num(), 2);
}

TEST(String, ByteAccessOutsideTheStringIsHarmless) {
  Str s("ab");
  EXPECT_EQ(String_GetChar(s.get(), 1), 'b');
  EXPECT_EQ(String_GetChar(s.get(), 2), 0);
  EXPECT_EQ(String_GetChar(s.get(), -1), 0);
  EXPECT_EQ(String_GetChar(s.get(), 1 << 30), 0);
  String_SetChar(s.get(), 0, 'x');
  // Index 2 is where the terminator sits; writing there would leave the text without an end, so
  // the call has to be ignored.
  String_SetChar(s.get(), 2, 'y');
  String_SetChar(s.get(), -5, 'y');
  String_SetChar(s.get(), 1 << 30, 'y');
  EXPECT_EQ(s.text(), "xb");
}

TEST(String, AllocLengthCutsLength) {
  Str s("abcdefghijkl");
  // The new length is in bytes and cuts the text, after which the character count must match what
  // is left.
  String_AllocLength(s.get(), 4);
  EXPECT_EQ(s.text(), "abcd");
  EXPECT_EQ(s.num(), 4);
  String_AllocWordNum(s.get(), 10);
  // Ten characters at up to six bytes each, the longest length the lead-byte rule gives. Reserving
  // room does not alter the text.
  EXPECT_GE(s->Data_Size, 60);
  EXPECT_EQ(s.text(), "abcd");
}

TEST(String, Comparison) {
  Str abc("abc"), empty;
  // The comparison runs over the String's own length, so it asks whether the String is a prefix of
  // the characters. That is why "ab" is too short to match and an empty String matches anything.
  EXPECT_TRUE(String_EqualChars(abc.get(), "abcdef"));
  EXPECT_FALSE(String_EqualChars(abc.get(), "ab"));
  EXPECT_FALSE(String_EqualChars(abc.get(), "abd"));
  EXPECT_TRUE(String_EqualChars(empty.get(), "anything"));
  EXPECT_TRUE(String_EqualChars(empty.get(), ""));
  Str ham("ham");
  EXPECT_TRUE(String_EqualChars(ham.get(), "hamming"));

  Str a("h\xC3\xA9llo"), b("h\xC3\xA9"), c("he");
  // The count is in characters, so 2 covers three bytes on both sides.
  EXPECT_TRUE(String_EqualN(a.get(), b.get(), 2));
  EXPECT_FALSE(String_EqualN(a.get(), b.get(), 3));  // b must hold exactly n characters
  EXPECT_FALSE(String_EqualN(a.get(), c.get(), 2));
  EXPECT_TRUE(String_EqualNChars(a.get(), "h\xC3\xA9xx", 2));
  EXPECT_FALSE(String_EqualNChars(a.get(), "h\xC3\xA9xx", 3));
  // The count goes past both ends, and the two match because they end together. In the next check
  // one side still has a "z".
  EXPECT_TRUE(String_EqualNChars(b.get(), "h\xC3\xA9", 9));
  EXPECT_FALSE(String_EqualNChars(b.get(), "h\xC3\xA9z", 9));

  Str x("abc"), y("abd");
  EXPECT_TRUE(String_Equal(abc.get(), x.get()));
  EXPECT_FALSE(String_Equal(abc.get(), y.get()));
  // Unlike String_EqualChars, this compares whole strings, so an empty one equals no longer text.
  EXPECT_FALSE(String_Equal(abc.get(), empty.get()));
}

TEST(String, Search) {
  Str s("abcabc"), bc("bc"), none("zz"), empty, cab("cabc"), tail("bcd");
  EXPECT_EQ(String_InStr(s.get(), bc.get()), 1);
  EXPECT_EQ(String_InStrFrom(s.get(), bc.get(), 2), 4);
  EXPECT_EQ(String_InStrRev(s.get(), bc.get()), 4);
  // The start is the highest position a match may begin at, so the one at 4 is skipped and the one
  // at 1 found. From 0 there is none to the left.
  EXPECT_EQ(String_InStrRevFrom(s.get(), bc.get(), 3), 1);
  EXPECT_EQ(String_InStrRevFrom(s.get(), bc.get(), 0), -1);
  EXPECT_EQ(String_InStr(s.get(), none.get()), -1);
  EXPECT_EQ(String_InStr(s.get(), tail.get()), -1);  // a match may not run past the end
  EXPECT_EQ(String_InStr(s.get(), cab.get()), 2);
  // An empty pattern matches at once, at whatever position the search starts.
  EXPECT_EQ(String_InStr(s.get(), empty.get()), 0);
  EXPECT_EQ(String_InStrFrom(s.get(), empty.get(), 3), 3);
  EXPECT_EQ(String_InStrFrom(s.get(), bc.get(), 99), -1);

  Str ea("\xC3\xA9" "a"), a("a");
  EXPECT_EQ(String_InStr(ea.get(), a.get()), 1);  // characters, not bytes
  Str m("\xC3\xA9x\xC3\xA9x"), x("x");
  // The second "x" is character 3 but byte 5.
  EXPECT_EQ(String_InStrRev(m.get(), x.get()), 3);
}

TEST(String, Substrings) {
  struct Case {
    const char* name;
    void (*op)(String*, const String*);
    const char* src;
    const char* want;
    int num;
  };
  Str hello("hello"), he("h\xC3\xA9"), d("old content");
  Mid(d.get(), hello.get(), 1, 3);
  EXPECT_EQ(d.text(), "ell");
  Mid(d.get(), hello.get(), 3, 10);
  EXPECT_EQ(d.text(), "lo");
  EXPECT_EQ(d.num(), 2);
  // A negative start is raised to 0 and the count stays 2, so the result is "he" and not an empty
  // string.
  Mid(d.get(), hello.get(), -2, 2);
  EXPECT_EQ(d.text(), "he");
  Mid(d.get(), hello.get(), 5, 2);
  EXPECT_EQ(d.len(), 0);
  Mid(d.get(), hello.get(), 1, 0);
  EXPECT_EQ(d.len(), 0);
  Left(d.get(), he.get(), 5);
  EXPECT_EQ(d.text(), "h\xC3\xA9");
  EXPECT_EQ(d.num(), 2);
  Left(d.get(), he.get(), -1);
  EXPECT_EQ(d.len(), 0);
  // Right counts characters from the end, so a count beyond the length yields the whole text, as
  // Left does.
  Right(d.get(), hello.get(), 2);
  EXPECT_EQ(d.text(), "lo");
  Right(d.get(), he.get(), 1);
  EXPECT_EQ(d.text(), "\xC3\xA9");
  Right(d.get(), he.get(), 9);
  EXPECT_EQ(d.text(), "h\xC3\xA9");
  MidFrom(d.get(), hello.get(), 5);
  EXPECT_EQ(d.len(), 0);
  MidFrom(d.get(), hello.get(), 2);
  EXPECT_EQ(d.text(), "llo");

  // Trimming removes spaces and tabs but not a line feed. The case functions change ASCII letters
  // and leave the bytes of multi-byte characters as they are.
  const Case cases[] = {
      {"Trim", Trim, "\t a b \t", "a b", 3},
      {"Trim blanks only", Trim, "   ", "", 0},
      {"Trim keeps LF", Trim, "a\n", "a\n", 2},
      {"LTrim", LTrim, " \t\xC3\xA9 ", "\xC3\xA9 ", 2},
      {"RTrim", RTrim, " \xC3\xA9 \t", " \xC3\xA9", 2},
      {"UpperCase", UpperCase, "a\xC3\xA9-z", "A\xC3\xA9-Z", 4},
      {"LowerCase", LowerCase, "A\xC3\x89-Z", "a\xC3\x89-z", 4},
  };
  for (const Case& c : cases) {
    // The old destination text would show through if an operation did not replace all of it.
    Str src(c.src), dst("previous");
    c.op(dst.get(), src.get());
    EXPECT_EQ(dst.text(), c.want) << c.name;
    EXPECT_EQ(dst.num(), c.num) << c.name;
  }
  // In place is fine too.
  Str self("  x  ");
  // Source and destination are the same object, so the text moves within one buffer.
  Trim(self.get(), self.get());
  EXPECT_EQ(self.text(), "x");
}

TEST(String, ValuesToText) {
  Str s;
  CStrFloat(s.get(), 0.5f);
  EXPECT_EQ(s.text(), "0.500000");
  // Any non-zero number counts as true.
  CStrBool(s.get(), 2);
  EXPECT_EQ(s.text(), "true");
  CStrBool(s.get(), 0);
  EXPECT_EQ(s.text(), "false");
  // Written as a subtraction because 2147483648 itself does not fit an int.
  CStrInt(s.get(), -2147483647 - 1);
  EXPECT_EQ(s.text(), "-2147483648");
  CStrDouble(s.get(), 1e300);
  // 301 digits, the point and six decimals make 308.
  EXPECT_EQ(s.len(), 308);  // longer than any small buffer
  EXPECT_EQ(s.num(), 308);
  CStrDoubleF(s.get(), 3.14159, "%.2f");
  EXPECT_EQ(s.text(), "3.14");
  CStrFloatF(s.get(), 2.5f, "%g");
  EXPECT_EQ(s.text(), "2.5");
  CStrChar(s.get(), 'q');
  EXPECT_EQ(s.text(), "q");
  EXPECT_EQ(s.len(), 1);
  EXPECT_EQ(s.num(), 1);
  CStrChars(s.get(), "\xC3\xA9");
  EXPECT_EQ(s.num(), 1);
}

TEST(String, TextToValues) {
  // Parsing skips leading blanks, stops at the first character that does not fit, and gives 0 when
  // no number starts the text.
  EXPECT_EQ(CIntChars("12abc"), 12);
  EXPECT_EQ(CIntChars("  -7"), -7);
  EXPECT_EQ(CIntChars("x1"), 0);
  EXPECT_FALSE(CBoolChars("true "));
  EXPECT_TRUE(CBoolChars("true"));
  EXPECT_TRUE(CVBBoolChars("True"));
  EXPECT_FALSE(CVBBoolChars("true"));
  // Out of range for 16 bits, so the value wraps to 70000 - 65536 = 4464.
  EXPECT_EQ(CShortChars("70000"), static_cast<int16_t>(70000));
  EXPECT_EQ(CUIntChars("4000000000"), 4000000000u);
  EXPECT_FLOAT_EQ(CFloatChars("1.5e2x"), 150.0f);
  EXPECT_DOUBLE_EQ(CDoubleChars(" .25"), 0.25);
  EXPECT_EQ(CCharChars("xyz"), 'x');

  Str t("t"), empty, tru("tru"), truex("truex"), True("True"), n("42 units"), f("-0.125");
  EXPECT_TRUE(CBoolStr(t.get()));
  // The String forms follow the prefix rule of String_EqualChars, so "", "t" and "tru" all count
  // as true while "truex" does not.
  EXPECT_TRUE(CBoolStr(empty.get()));
  EXPECT_TRUE(CBoolStr(tru.get()));
  EXPECT_FALSE(CBoolStr(truex.get()));
  EXPECT_TRUE(CVBBoolStr(True.get()));
  EXPECT_FALSE(CVBBoolStr(t.get()));
  EXPECT_EQ(CIntStr(n.get()), 42);
  EXPECT_EQ(CShortStr(n.get()), 42);
  EXPECT_EQ(CUIntStr(n.get()), 42u);
  EXPECT_FLOAT_EQ(CFloatStr(f.get()), -0.125f);
  EXPECT_DOUBLE_EQ(CDoubleStr(f.get()), -0.125);
  EXPECT_EQ(CCharStr(n.get()), '4');
  EXPECT_EQ(CCharStr(empty.get()), 0);
}

TEST(Utf8, LeadByteRule) {
  // Stray continuation bytes (0x80 to 0xBF) and 0xFE and 0xFF have length 1, so a scan always
  // moves forward.
  struct {
    unsigned char b;
    int len;
  } const table[] = {{0x00, 1}, {0x41, 1}, {0x80, 1}, {0xBF, 1}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3},
                     {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 5}, {0xFB, 5}, {0xFC, 6}, {0xFD, 6},
                     {0xFE, 1}, {0xFF, 1}};
  for (auto& t : table) EXPECT_EQ(GetWordLength_Utf8(static_cast<char>(t.b)), t.len) << int(t.b);
}

TEST(Utf8, CountsAndLengths) {
  EXPECT_EQ(strnum_utf8("a\xC3\xA9\xE3\x81\x82"), 3);
  EXPECT_EQ(strnum_utf8("\x80\x80"), 2);  // stray continuation bytes count one each
  EXPECT_EQ(strnum_utf8("\xF0"), 1);      // cut short by the terminator
  // The limit is in bytes here and cuts the second character in half, so just the whole one
  // counts.
  EXPECT_EQ(strnnum_utf8("a\xC3\xA9", 2), 1);
  EXPECT_EQ(strnnum_utf8("a\xC3\xA9", 3), 2);
  EXPECT_EQ(strnnum_utf8("a\xC3\xA9", 10), 2);
  // The reverse question: how many bytes the first two characters take, 2 + 1.
  EXPECT_EQ(strwlen_utf8("\xC3\xA9" "a", 2), 3);
  EXPECT_EQ(strwlen_utf8("\xC3\xA9" "a", 0), 0);
  EXPECT_EQ(strwlen_utf8("", 4), 0);
  EXPECT_EQ(strwlen_utf8("a\xE3", 9), 2);
}

TEST(Utf8, CopyConcatCompare) {
  char buf[16];
  std::memset(buf, 'Z', sizeof buf);
  // The budget is in bytes and includes the terminator. The two characters take three bytes, so
  // they need a budget of 4, and a character is never split.
  EXPECT_EQ(strncpy_utf8(buf, "a\xC3\xA9" "b", 3), buf);
  EXPECT_STREQ(buf, "a");  // 'é' would reach the budget
  strncpy_utf8(buf, "a\xC3\xA9" "b", 4);
  EXPECT_STREQ(buf, "a\xC3\xA9");
  strwcpy_utf8(buf, "abc", 16);
  EXPECT_STREQ(buf, "abc");
  std::memset(buf, 'Z', sizeof buf);
  strncpy_utf8(buf, "abc", 0);
  EXPECT_EQ(buf[0], 'Z');  // no room even for the terminator

  char cat[8] = "ab";
  // The budget covers the whole buffer, including the text already there: 2 + 2 + 3 bytes and the
  // terminator make 8, so the "w" is dropped.
  char* end = strncat_utf8(cat, "\xC3\xA9xyzw", 8);
  EXPECT_STREQ(cat, "ab\xC3\xA9xyz");  // 7 bytes and the terminator fill the budget
  EXPECT_EQ(end, cat + 7);
  EXPECT_EQ(*end, '\0');
  char full[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(strncat_utf8(full, "x", 4), full + 4);  // no terminator found: nothing written

  // Three characters are compared, so the differing fourth one does not matter.
  EXPECT_EQ(strwcmp_utf8("h\xC3\xA9llo", "h\xC3\xA9lp", 3), 0);
  EXPECT_LT(strwcmp_utf8("abc", "abd", 3), 0);
  EXPECT_EQ(strwcmp_utf8("ab", "ab", 5), 0);  // both ended
  EXPECT_LT(strwcmp_utf8("ab", "abc", 5), 0);
  // Read as unsigned bytes, the difference would be +128 and the order reversed.
  EXPECT_EQ(strwcmp_utf8("\x80", "\x00", 1), -128);  // a signed 8-bit difference
}

TEST(Utf8, Stepping) {
  // The characters start at bytes 0, 1 and 3, and the terminator is byte 6; the offsets below rely
  // on this.
  const char* t = "a\xC3\xA9\xE3\x81\x82";
  EXPECT_EQ(next_char_utf8(t), t + 1);
  EXPECT_EQ(next_char_utf8(t + 1), t + 3);
  EXPECT_EQ(next_char_utf8(t + 6), t + 6);  // stays on the terminator

  const char* cut = "\xE3";
  EXPECT_EQ(next_char_utf8(cut), cut + 1);  // never past the terminator

  EXPECT_EQ(next_char_safe_utf8(t + 1, t + 6), t + 3);
  EXPECT_EQ(next_char_safe_utf8(t + 3, t + 6), t + 6);  // reaches the end exactly
  EXPECT_EQ(next_char_safe_utf8(t + 3, t + 5), t + 5);  // never beyond it
  // Standing on the bound itself gives null, whereas a terminator inside the bound, as in the next
  // check, is simply not passed.
  EXPECT_EQ(next_char_safe_utf8(t + 6, t + 6), nullptr);
  EXPECT_EQ(next_char_safe_utf8(t + 6, t + 7), t + 6);  // on the terminator

  // Stepping back passes over continuation bytes until it reaches a lead byte.
  EXPECT_EQ(prev_char_utf8(t + 6), t + 3);
  EXPECT_EQ(prev_char_utf8(t + 3), t + 1);
  EXPECT_EQ(prev_char_safe_utf8(t + 3, t), t + 1);
  EXPECT_EQ(prev_char_safe_utf8(t, t), nullptr);
  EXPECT_EQ(prev_char_safe_utf8(t + 3, t + 2), nullptr);  // no lead byte within the bound

  char m[] = "x\xC3\xA9";
  char* p = next_char_utf8(m);
  *p = 'Y';  // the mutable forms hand back mutable pointers
  EXPECT_EQ(m[1], 'Y');
}

}  // namespace
