/*
 * Exercises the File routines on real files: opening, typed and text transfer, positions, flush
 * errors and path splitting. A fixture supplies one File, one String and a temporary directory;
 * tests open the file, transfer through it, and often close it so that ReadFileBytes can compare
 * what reached the disk. The position is a count kept by the File itself: it moves past the end on
 * a short raw read and can be set with no file open. The length, in contrast, is measured when the
 * file is opened.
 */
#include "kesh/File.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FileSizeLimit.h"
#include "TempDir.h"

namespace {

using zepa_test::ReadFileBytes;
using zepa_test::TempDir;
using zepa_test::WriteFileBytes;

// The length is passed explicitly so that text with NUL bytes inside, such as File_ReadAll
// returns, is compared whole.
std::string Text(String* s) { return std::string(String_GetChars(s), String_GetLength(s)); }

// Gives each test a constructed File and String. TearDown runs even when an ASSERT ends a test
// early, so both are still destroyed.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    File_Ctor(&f);
    String_Ctor(&s);
  }
  void TearDown() override {
    File_Dtor(&f);
    String_Dtor(&s);
  }
  // Opens a file holding `bytes` for reading.
  void OpenWith(const std::string& bytes) {
    WriteFileBytes(dir / "in", bytes);
    ASSERT_EQ(File_OpenChars(&f, (dir / "in").c_str(), 0), 1);
  }
  // Calls one reader until the position reaches the length measured at open. Each call has to
  // advance the position, or the loop would not end. Empty items are kept, so a file of only white
  // space gives one empty word.
  std::vector<std::string> Items(void (*read)(File*, String*)) {
    std::vector<std::string> out;
    // Read to the very end: stopping one byte short would drop a one-byte last item.
    while (File_GetPosition(&f) < File_GetLength(&f)) {
      read(&f, &s);
      out.push_back(Text(&s));
    }
    return out;
  }
  TempDir dir;
  File f;
  String s;
};

TEST_F(FileTest, OpenMissingAndLengths) {
  EXPECT_EQ(File_OpenChars(&f, (dir / "missing").c_str(), 0), 0);
  EXPECT_EQ(File_GetPosition(&f), 0);
  EXPECT_EQ(File_OpenChars(&f, dir.path().c_str(), 0), 0);  // a directory holds no bytes
  EXPECT_EQ(File_OpenChars(&f, (dir / "x").c_str(), 7), 0);  // no such mode

  String p;
  String_Ctor(&p);
  String_SetChars(&p, (dir / "out").c_str());
  // Mode 4 creates the file and also permits reading back what was written, as the typed transfer
  // test does; mode 0 only opens an existing file for reading.
  ASSERT_EQ(File_Open(&f, &p, 4), 1);
  File_Write_Buffer(&f, "0123456789", 10);
  EXPECT_EQ(File_GetPosition(&f), 10);
  EXPECT_EQ(File_GetLength(&f), 0);  // measured at open
  File_Close(&f);
  File_Close(&f);  // twice is harmless
  ASSERT_EQ(File_Open(&f, &p, 0), 1);  // reopen after close
  EXPECT_EQ(File_GetLength(&f), 10);
  String_Dtor(&p);
}

TEST_F(FileTest, TypedTransferIsLittleEndian) {
  ASSERT_EQ(File_OpenChars(&f, (dir / "b").c_str(), 4), 1);
  File_Write_Int32(&f, 0x01020304);
  File_Write_Float(&f, 1.0f);
  File_Close(&f);
  // 0x01020304 is stored lowest byte first, and 1.0f is 0x3F800000, which ends the file with 00 00
  // 80 3F. The literal contains NUL bytes, so its length of 8 must be given.
  EXPECT_EQ(ReadFileBytes(dir / "b"), std::string("\x04\x03\x02\x01\x00\x00\x80\x3F", 8));

  // Every type round-trips at its own width.
  ASSERT_EQ(File_OpenChars(&f, (dir / "t").c_str(), 4), 1);
  File_Write_Char(&f, -5);
  File_Write_UChar(&f, 250);
  File_Write_Short(&f, -30000);
  File_Write_UShort(&f, 60000);
  File_Write_Int16(&f, -2);
  File_Write_UInt16(&f, 65535);
  File_Write_Int(&f, -123456789);
  File_Write_UInt(&f, 4000000000u);
  File_Write_Int32(&f, -1);
  File_Write_UInt32(&f, 0xDEADBEEFu);
  File_Write_Int64(&f, -1234567890123456789LL);
  File_Write_UInt64(&f, 0xFEDCBA9876543210ULL);
  File_Write_Float(&f, -0.15625f);
  File_Write_Double(&f, 1e-300);
  EXPECT_EQ(File_GetPosition(&f), 1 + 1 + 2 + 2 + 2 + 2 + 4 + 4 + 4 + 4 + 8 + 8 + 4 + 8);
  // The 54 bytes carry no type marks, so the reads below must use the same types in the same order
  // as the writes.
  File_SetPosition(&f, 0);
  EXPECT_EQ(File_Read_Char(&f), -5);
  EXPECT_EQ(File_Read_UChar(&f), 250);
  EXPECT_EQ(File_Read_Short(&f), -30000);
  EXPECT_EQ(File_Read_UShort(&f), 60000);
  EXPECT_EQ(File_Read_Int16(&f), -2);
  EXPECT_EQ(File_Read_UInt16(&f), 65535);
  EXPECT_EQ(File_Read_Int(&f), -123456789);
  EXPECT_EQ(File_Read_UInt(&f), 4000000000u);
  EXPECT_EQ(File_Read_Int32(&f), -1);
  EXPECT_EQ(File_Read_UInt32(&f), 0xDEADBEEFu);
  EXPECT_EQ(File_Read_Int64(&f), -1234567890123456789LL);
  EXPECT_EQ(File_Read_UInt64(&f), 0xFEDCBA9876543210ULL);
  EXPECT_EQ(File_Read_Float(&f), -0.15625f);
  EXPECT_EQ(File_Read_Double(&f), 1e-300);
  File_Close(&f);
  // Offset 2 lies just after the two one-byte values. -30000 is 0x8AD0 in two's complement, so D0
  // comes first.
  EXPECT_EQ(ReadFileBytes(dir / "t").substr(2, 2), std::string("\xD0\x8A", 2));  // -30000
}

TEST_F(FileTest, ShortReadStillAdvancesThePosition) {
  OpenWith("abc");
  char buf[8];
  std::memset(buf, '#', sizeof buf);
  File_Read_Buffer(&f, buf, 5);
  EXPECT_EQ(std::string(buf, 5), "abc##");  // the missing bytes are left as they were
  EXPECT_EQ(File_GetPosition(&f), 5);
  File_SetPosition(&f, 1);
  EXPECT_EQ(File_Read_UChar(&f), 'b');
  EXPECT_EQ(File_GetPosition(&f), 2);
}

TEST_F(FileTest, SwitchingBetweenReadAndWrite) {
  WriteFileBytes(dir / "rw", "abcdef");
  ASSERT_EQ(File_OpenChars(&f, (dir / "rw").c_str(), 2), 1);
  EXPECT_EQ(File_Read_UChar(&f), 'a');
  // The caller switches direction without seeking, and each transfer must continue where the last
  // one stopped: 'a' is read, XY replaces b and c, 'd' is read, and Z replaces e.
  File_Write_Chars(&f, "XY");
  EXPECT_EQ(File_Read_UChar(&f), 'd');
  File_Write_UChar(&f, 'Z');
  File_Close(&f);
  EXPECT_EQ(ReadFileBytes(dir / "rw"), "aXYdZf");
}

TEST_F(FileTest, ClosedFileTransfersNothing) {
  char buf[4] = {'k', 'k', 'k', 'k'};
  File_Read_Buffer(&f, buf, 4);
  EXPECT_EQ(std::string(buf, 4), "kkkk");
  EXPECT_EQ(File_Read_Int32(&f), 0);
  EXPECT_EQ(File_Read_Double(&f), 0.0);
  File_Write_Int32(&f, 5);
  File_Write_Chars(&f, "abc");
  File_WriteLine(&f, &s);
  // The old text shows that the readers empty their String when no file is open, unlike the raw
  // buffer above, which keeps its bytes.
  String_SetChars(&s, "old");
  File_ReadWord(&f, &s);
  EXPECT_EQ(String_GetLength(&s), 0);
  String_SetChars(&s, "old");
  File_ReadLine(&f, &s);
  EXPECT_EQ(String_GetLength(&s), 0);
  File_ReadAll(&f, &s);
  EXPECT_EQ(String_GetLength(&s), 0);
  EXPECT_EQ(File_Read_Chars(&f, buf, 4), 0);
  EXPECT_EQ(File_Flush(&f), 0);
  File_SetPosition(&f, 3);
  EXPECT_EQ(File_GetPosition(&f), 3);
}

// A write that does not reach the file is reported by the flush, whether
// it is still buffered (small transfers) or went straight to the system
// (a large one); the failure is remembered by later flushes.
TEST_F(FileTest, FlushReportsWritesThatFailed) {
  const std::string big(100000, 'x');
  for (int64_t n : {int64_t{3}, static_cast<int64_t>(big.size())}) {
    // /dev/full is a Linux device that can be opened but fails every write as if the disk were
    // full.
    ASSERT_EQ(File_OpenChars(&f, "/dev/full", 1), 1);
    File_Write_Buffer(&f, big.data(), n);
    EXPECT_EQ(File_Flush(&f), 0) << n;
    EXPECT_EQ(File_Flush(&f), 0) << n;
    File_Close(&f);
  }

  ASSERT_EQ(File_OpenChars(&f, (dir / "ok").c_str(), 1), 1);
  File_Write_Buffer(&f, big.data(), static_cast<int64_t>(big.size()));
  EXPECT_EQ(File_Flush(&f), 1);
  File_Close(&f);
}

TEST_F(FileTest, FailedWriteIsRememberedAfterLaterWritesSucceed) {
  const std::string big(20000, 'x');
  {
    zepa_test::FileSizeLimit limit(4096);
    if (!limit.active()) GTEST_SKIP() << "cannot lower the file-size limit";
    ASSERT_EQ(File_OpenChars(&f, (dir / "limited").c_str(), 1), 1);
    File_Write_Buffer(&f, big.data(), static_cast<int64_t>(big.size()));  // stops at the limit
    File_SetPosition(&f, 0);
    File_Write_Int32(&f, 7);  // a small rewrite inside the limit succeeds...
    EXPECT_EQ(File_Flush(&f), 0);  // ...yet the file is not what was written
    File_Close(&f);
  }
  // Of the 20000 bytes only the first 4096 arrive; the rewrite at offset 0 changes contents but
  // not the size.
  EXPECT_EQ(ReadFileBytes(dir / "limited").size(), 4096u);
}

TEST_F(FileTest, ReadWord) {
  OpenWith("ab  cd\r\nef");
  File_ReadWord(&f, &s);
  EXPECT_EQ(Text(&s), "ab");
  // A word consumes the one delimiter that ends it: "cd" fills offsets 4 and 5 and the carriage
  // return is at 6, so the position becomes 7. The next call skips the line feed left there.
  File_ReadWord(&f, &s);
  EXPECT_EQ(Text(&s), "cd");
  EXPECT_EQ(File_GetPosition(&f), 7);  // after the carriage return
  File_ReadWord(&f, &s);
  EXPECT_EQ(Text(&s), "ef");  // the last byte is kept
  EXPECT_EQ(File_GetPosition(&f), 10);
  File_ReadWord(&f, &s);
  EXPECT_EQ(String_GetLength(&s), 0);
  EXPECT_EQ(File_GetPosition(&f), 10);
}

TEST_F(FileTest, ReadWordCases) {
  // A NUL separates words just as white space does, while bytes above 0x7F belong to the word. The
  // line feed after a last "ta" is consumed with it, so no empty word follows.
  struct Case {
    std::string bytes;
    std::vector<std::string> words;
  } const cases[] = {
      {"ab", {"ab"}},
      {" \t\r\n ", {""}},
      {"ka sa\nta", {"ka", "sa", "ta"}},
      {"ka sa\nta\n", {"ka", "sa", "ta"}},
      {std::string("a\0b c", 5), {"a", "b", "c"}},
      {"\xE3\x81\x8B \xC3\xA9", {"\xE3\x81\x8B", "\xC3\xA9"}},
  };
  for (const Case& c : cases) {
    OpenWith(c.bytes);
    EXPECT_EQ(Items(File_ReadWord), c.words) << c.bytes;
    File_Close(&f);
  }
  // A word far longer than the initial buffer.
  std::string long_word(1000, 'w');
  OpenWith(long_word + " x");
  File_ReadWord(&f, &s);
  EXPECT_EQ(Text(&s), long_word);
  EXPECT_EQ(String_GetWordNum(&s), 1000);
}

TEST_F(FileTest, ReadLineCases) {
  // Both a line feed and a NUL end a line. Two line feeds in a row give an empty line between
  // them, but one at the very end starts no further line.
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } const cases[] = {
      {"x=1\r\ny=2\n", {"x=1", "y=2"}},
      {"last without newline", {"last without newline"}},
      {"a\n\nb", {"a", "", "b"}},
      {std::string("ab\0cd\n", 6), {"ab", "cd"}},
      {"a\rb\r", {"a\rb\r"}},  // only a CR right before the LF is dropped
      {"\xC3\xA9\r\n", {"\xC3\xA9"}},
  };
  for (const Case& c : cases) {
    OpenWith(c.bytes);
    EXPECT_EQ(Items(File_ReadLine), c.lines) << c.bytes;
    File_Close(&f);
  }
  OpenWith("\xC3\xA9t\xC3\xA9\n");
  File_ReadLine(&f, &s);
  // String_GetWordNum counts UTF-8 characters, not words: this line has five bytes but three
  // characters.
  EXPECT_EQ(String_GetWordNum(&s), 3);
}

TEST_F(FileTest, StringTransfer) {
  OpenWith(std::string("ab\0cd", 5));
  File_Read_String(&f, &s);
  EXPECT_EQ(Text(&s), "ab");
  EXPECT_EQ(File_GetPosition(&f), 3);
  File_Read_String(&f, &s);
  EXPECT_EQ(Text(&s), "cd");
  EXPECT_EQ(File_GetPosition(&f), 5);

  File_SetPosition(&f, 0);
  char buf[8];
  EXPECT_EQ(File_Read_Chars(&f, buf, 8), 3);  // the NUL is stored too
  EXPECT_EQ(std::string(buf, 3), std::string("ab\0", 3));
  char tiny[1] = {'#'};
  // The previous call stopped after the NUL, so this one continues at offset 3, where 'c' is.
  EXPECT_EQ(File_Read_Chars(&f, tiny, 1), 1);  // never more than the buffer holds
  EXPECT_EQ(tiny[0], 'c');

  // Starting at offset 2 shows that File_ReadAll returns the whole file whatever the position is.
  File_SetPosition(&f, 2);
  File_ReadAll(&f, &s);
  EXPECT_EQ(Text(&s), std::string("ab\0cd", 5));
  EXPECT_EQ(String_GetWordNum(&s), 5);
  EXPECT_EQ(File_GetPosition(&f), 2);  // unchanged
  EXPECT_EQ(File_Read_UChar(&f), 0);   // and the stream is still there
  File_Close(&f);

  ASSERT_EQ(File_OpenChars(&f, (dir / "w").c_str(), 1), 1);
  String_SetChars(&s, "abc");
  File_WriteLine(&f, &s);
  File_Write_String(&f, &s);
  File_Write_Chars(&f, "\xC3\xA9");
  File_Close(&f);
  // File_WriteLine appends a line feed, while File_Write_String and File_Write_Chars add neither a
  // line feed nor a NUL.
  EXPECT_EQ(ReadFileBytes(dir / "w"), "abc\nabc\xC3\xA9");
}

TEST_F(FileTest, PathHelpers) {
  // Both kinds of slash separate, and trailing or repeated ones are dropped: "a/b/" gives "a" and
  // "b". A root keeps its separator, so "C:\\ka.wav" gives "C:\\" rather than "C:", and a path
  // without a directory gives ".".
  struct Case {
    const char* path;
    const char* dir;
    const char* base;
  } const cases[] = {
      {"a/b/c.wav", "a/b", "c.wav"},
      {"c.wav", ".", "c.wav"},
      {"/c", "/", "c"},
      {"a/b/", "a", "b"},
      {"voice\\a.wav", "voice", "a.wav"},
      {"x\\y/z", "x\\y", "z"},
      {"a//b", "a", "b"},
      {"/", "/", "/"},
      {"", ".", "."},
      {"C:\\bank\\ka.wav", "C:\\bank", "ka.wav"},
      {"C:\\ka.wav", "C:\\", "ka.wav"},
      {"C:ka.wav", "C:", "ka.wav"},
      {"\xE3\x81\x8B/\xC3\xA9.wav", "\xE3\x81\x8B", "\xC3\xA9.wav"},
  };
  String p, d;
  String_Ctor(&p);
  String_Ctor(&d);
  for (const Case& c : cases) {
    String_SetChars(&p, c.path);
    DirFromFilePath(&d, &p);
    EXPECT_EQ(Text(&d), c.dir) << c.path;
    // The stored character count must follow the new text, so it is compared with a fresh count of
    // the expected one.
    EXPECT_EQ(String_GetWordNum(&d), strnum_utf8(c.dir)) << c.path;
    BaseFromFilePath(&d, &p);
    EXPECT_EQ(Text(&d), c.base) << c.path;
  }
  String_SetChars(&p, "a/b/c");
  // Source and destination are the same String, so the path must not be overwritten while it is
  // still needed.
  DirFromFilePath(&p, &p);  // in place
  EXPECT_EQ(Text(&p), "a/b");
  String_Dtor(&p);
  String_Dtor(&d);
}

TEST_F(FileTest, IsFile) {
  WriteFileBytes(dir / "f", "x");
  String_SetChars(&s, (dir / "f").c_str());
  // The answer has three values: 1 for a file, 0 for a directory and -1 when nothing is there. A
  // plain nonzero test would therefore take a missing path for a file.
  EXPECT_EQ(File_IsFile(&s), 1);
  String_SetChars(&s, dir.path().c_str());
  EXPECT_EQ(File_IsFile(&s), 0);
  String_SetChars(&s, (dir / "none").c_str());
  EXPECT_EQ(File_IsFile(&s), -1);
}

}  // namespace
