/*
 * Implements a file object on top of a stdio stream, with its own byte position, and splits paths
 * into directory and last component. File_Ctor must run first, because opening and closing both
 * consult IsOpen. Block and typed transfers go through ReadBytes and WriteBytes, while the text
 * readers pull single bytes through GetByte into a Scan. Both routes call Prepare first, so reads
 * and writes may be mixed freely. On a closed file writes do nothing, typed reads give zero and
 * string reads give an empty string.
 */
#include "kesh/File.h"

#include "StringBytes.h"

#include <sys/stat.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kScanGrow = 96;  // growth of the word/line buffer when full
constexpr int64_t kMaxStringBytes = 0x7FFFFFF0;  // a String's length is an int

// Direction of the last transfer. kNone means the stream has just been positioned, so either
// direction may follow without another seek.
enum { kNone = 0, kRead = 1, kWrite = 2 };

// stdio requires a positioning call between output and input on one stream.
void Prepare(File* f, int op) {
  if (f->LastOp != kNone && f->LastOp != op) fseeko(f->fp, f->Position, SEEK_SET);
  f->LastOp = op;
}

// The position always advances by the full count; the stream is brought
// there when the transfer fell short.
void Advance(File* f, int64_t n, int64_t done) {
  // With 1 byte left at position 9, a 4-byte read gets done = 1 yet moves Position to 13, so
  // fixed-size records stay aligned.
  f->Position += n;
  if (done != n) {
    fseeko(f->fp, f->Position, SEEK_SET);
    f->LastOp = kNone;
  }
}

int64_t ReadBytes(File* f, void* buf, int64_t n) {
  if (!f->IsOpen || n <= 0) return 0;
  Prepare(f, kRead);
  int64_t done = static_cast<int64_t>(std::fread(buf, 1, static_cast<size_t>(n), f->fp));
  Advance(f, n, done);
  return done;
}

// A short write leaves the stream's error flag set (seeks do not clear it),
// so File_Flush reports it however many transfers follow.
void WriteBytes(File* f, const void* buf, int64_t n) {
  if (!f->IsOpen || n <= 0) return;
  Prepare(f, kWrite);
  int64_t done = static_cast<int64_t>(std::fwrite(buf, 1, static_cast<size_t>(n), f->fp));
  Advance(f, n, done);
}

// One byte for the scanners; -1 at the end (the position then stays put).
inline int GetByte(File* f) {
  // Callers run Prepare(f, kRead) once before their loop; this function does not check the
  // direction itself.
  int c = std::getc(f->fp);
  if (c == EOF) return -1;
  f->Position++;
  return c;
}

template <class T>
T ReadLE(File* f) {
  using U = std::conditional_t<sizeof(T) == 1, uint8_t,
            std::conditional_t<sizeof(T) == 2, uint16_t,
            std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
  // Zeroed first because a short read fills only the front: a 16-bit read that finds just the byte
  // 0x34 gives 0x0034.
  unsigned char b[sizeof(T)] = {};
  ReadBytes(f, b, sizeof(T));
  U u = 0;
  // Building the value by shifts gives the same result on any host byte order: bytes 0x34, 0x12
  // become 0x1234.
  for (size_t i = 0; i < sizeof(T); i++) u |= static_cast<U>(static_cast<U>(b[i]) << (8 * i));
  return std::bit_cast<T>(u);
}

template <class T>
void WriteLE(File* f, T value) {
  using U = std::conditional_t<sizeof(T) == 1, uint8_t,
            std::conditional_t<sizeof(T) == 2, uint16_t,
            std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
  U u = std::bit_cast<U>(value);
  unsigned char b[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); i++) b[i] = static_cast<unsigned char>(u >> (8 * i));
  WriteBytes(f, b, sizeof(T));
}

// Growable byte buffer for the scanners, handed to a String at the end.
struct Scan {
  char* data = nullptr;
  int len = 0, cap = 0;
  // Allocating at once means data is never null, even for an empty result. Capacity then runs 8,
  // 104, 200 and so on.
  Scan() { Grow(8); }
  ~Scan() { std::free(data); }
  void Grow(int to) {
    char* p = static_cast<char*>(std::realloc(data, to));
    if (!p) std::abort();
    data = p;
    cap = to;
  }
  void Push(char c) {
    if (len == cap) Grow(cap + kScanGrow);
    data[len++] = c;
  }
  void Into(String* s) { kesh::SetStringBytes(s, data, len); }
};

// Vertical tab and form feed are not blanks here, so they become part of a word.
inline bool IsWordBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsSep(char c) { return c == '/' || c == '\\'; }

// Length of a leading drive designator such as "C:".
size_t DrivePrefix(const std::string& p) {
  if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) return 2;
  return 0;
}

void SetStd(String* dst, const std::string& v) { kesh::SetStringBytes(dst, v.data(), static_cast<int>(v.size())); }

// Passing the length keeps embedded zero bytes, and the "" stands in for a null Data, which
// std::string must not be given.
std::string StdOf(const String* s) { return std::string(s->Data ? s->Data : "", String_GetLength(s)); }

}  // namespace

// Meant for raw storage: it overwrites fp without closing it, so an open File must be closed
// first.
void File_Ctor(File* f) {
  f->IsOpen = 0;
  f->fp = nullptr;
  f->Position = 0;
  f->Length = 0;
  f->LastOp = kNone;
}

void File_Dtor(File* f) { File_Close(f); }

// Returns 1 on success. On failure the File is left closed at position 0, and the previously open
// file is closed in either case, even for a mode out of range.
int File_OpenChars(File* f, const char* path, int mode) {
  static const char* const kModes[] = {"rb", "wb", "rb+", "ab+", "wb+"};
  File_Close(f);
  f->IsOpen = 0;
  f->Position = 0;
  f->Length = 0;
  f->LastOp = kNone;
  if (mode < 0 || mode > 4) return 0;
  FILE* fp = std::fopen(path, kModes[mode]);
  if (!fp) return 0;
  // A directory opens as a stream on some systems but holds no bytes to read.
  struct stat st;
  if (fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(fp);
    return 0;
  }
  f->fp = fp;
  f->IsOpen = 1;
  if (fseeko(fp, 0, SEEK_END) == 0) {
    off_t len = ftello(fp);
    // Length is the size at opening; later writes do not change it, and File_ReadAll relies on it.
    f->Length = len > 0 ? len : 0;
  }
  fseeko(fp, 0, SEEK_SET);
  return 1;
}

int File_Open(File* f, const String* path, int mode) { return File_OpenChars(f, StdOf(path).c_str(), mode); }

// Harmless on a closed File, so the destructor and File_OpenChars call it unconditionally.
// Position and Length keep their last values.
void File_Close(File* f) {
  if (!f->IsOpen) return;
  f->IsOpen = 0;
  std::fclose(f->fp);
  f->fp = nullptr;
  f->LastOp = kNone;
}

// 1 only when everything written so far reached the file: an earlier failed
// transfer (a full disk, a size limit) counts too, not just this flush.
int File_Flush(File* f) {
  if (!f->IsOpen) return 0;
  const bool flushed = std::fflush(f->fp) == 0;
  return flushed && !std::ferror(f->fp) ? 1 : 0;
}

// Negative positions become 0. On a closed File only the number is stored, and the next open
// resets it.
void File_SetPosition(File* f, int64_t pos) {
  if (pos < 0) pos = 0;
  f->Position = pos;
  if (!f->IsOpen) return;
  fseeko(f->fp, pos, SEEK_SET);
  f->LastOp = kNone;
}

int64_t File_GetPosition(const File* f) { return f->Position; }
int64_t File_GetLength(const File* f) { return f->Length; }

// Gives -1 when the path cannot be examined, 0 for a directory and 1 for everything else, devices
// and pipes included.
int File_IsFile(const String* path) {
  struct stat st;
  if (stat(StdOf(path).c_str(), &st) != 0) return -1;
  return S_ISDIR(st.st_mode) ? 0 : 1;
}

// Works on the text alone, without touching the disk. "/usr//lib/" gives "/usr", "/a" gives "/",
// "a" gives "." and "C:a" gives "C:".
void DirFromFilePath(String* dst, const String* path) {
  std::string p = StdOf(path);
  size_t pre = DrivePrefix(p);
  std::string drive = p.substr(0, pre), rest = p.substr(pre);
  size_t end = rest.size();
  while (end > 0 && IsSep(rest[end - 1])) end--;  // trailing separators
  if (end == 0) {
    // Only separators (the root) or nothing at all.
    SetStd(dst, drive + (rest.empty() ? (pre ? "" : ".") : rest.substr(0, 1)));
    return;
  }
  while (end > 0 && !IsSep(rest[end - 1])) end--;  // the last component
  if (end == 0) {
    SetStd(dst, pre ? drive : std::string("."));
    return;
  }
  size_t keep = end;
  while (keep > 0 && IsSep(rest[keep - 1])) keep--;  // separators before it
  // keep is 0 when only separators precede the last component, so one of them is kept to name the
  // root.
  SetStd(dst, drive + (keep == 0 ? rest.substr(0, 1) : rest.substr(0, keep)));
}

// Drops the drive and trailing separators: "/usr//lib/" gives "lib", "C:" gives "." and a path of
// separators only gives the first one.
void BaseFromFilePath(String* dst, const String* path) {
  std::string p = StdOf(path);
  std::string rest = p.substr(DrivePrefix(p));
  size_t end = rest.size();
  while (end > 0 && IsSep(rest[end - 1])) end--;
  if (end == 0) {
    SetStd(dst, rest.empty() ? std::string(".") : rest.substr(0, 1));
    return;
  }
  size_t begin = end;
  while (begin > 0 && !IsSep(rest[begin - 1])) begin--;
  SetStd(dst, rest.substr(begin, end - begin));
}

#define KESH_FILE_TYPED_IO_DEFINE_(Name, Type)                    \
  Type File_Read_##Name(File* f) { return ReadLE<Type>(f); }      \
  void File_Write_##Name(File* f, Type value) { WriteLE<Type>(f, value); }
// A type added to the list must be 1, 2, 4 or 8 bytes wide, otherwise the bit_cast in ReadLE and
// WriteLE does not compile.
KESH_FILE_TYPES(KESH_FILE_TYPED_IO_DEFINE_)
#undef KESH_FILE_TYPED_IO_DEFINE_

void File_Read_Buffer(File* f, void* buf, int64_t n) { ReadBytes(f, buf, n); }
void File_Write_Buffer(File* f, const void* buf, int64_t n) { WriteBytes(f, buf, n); }

// Writes no terminator, so File_Read_String finds the end of this text only if a zero byte is
// written after it.
void File_Write_String(File* f, const String* s) { WriteBytes(f, s->Data, String_GetLength(s)); }
void File_Write_Chars(File* f, const char* text) { WriteBytes(f, text, static_cast<int64_t>(std::strlen(text))); }

void File_WriteLine(File* f, const String* s) {
  File_Write_String(f, s);
  WriteBytes(f, "\n", 1);
}

// Reads up to a zero byte or the end of the file. The zero is consumed but not stored.
void File_Read_String(File* f, String* s) {
  Scan scan;
  if (f->IsOpen) {
    Prepare(f, kRead);
    for (int c; (c = GetByte(f)) > 0;) scan.Push(static_cast<char>(c));
  }
  scan.Into(s);
}

// Unlike File_Read_String, it stores and counts the zero byte. If size is reached or the file ends
// first, buf has no terminator and the caller must use the returned count.
int64_t File_Read_Chars(File* f, char* buf, int64_t size) {
  if (!f->IsOpen) return 0;
  Prepare(f, kRead);
  int64_t n = 0;
  while (n < size) {
    int c = GetByte(f);
    if (c < 0) break;
    buf[n++] = static_cast<char>(c);
    if (c == 0) break;
  }
  return n;
}

void File_ReadAll(File* f, String* s) {
  kesh::SetStringBytes(s, "", 0);
  if (!f->IsOpen || f->Length <= 0 || f->Length > kMaxStringBytes) return;
  int n = static_cast<int>(f->Length);
  char* buf = static_cast<char*>(std::malloc(n));
  if (!buf) std::abort();
  fseeko(f->fp, 0, SEEK_SET);
  int done = static_cast<int>(std::fread(buf, 1, n, f->fp));
  // The read ignored Position, so the stream is put back there and the next transfer continues
  // where it would have.
  fseeko(f->fp, f->Position, SEEK_SET);
  f->LastOp = kNone;
  kesh::SetStringBytes(s, buf, done);
  std::free(buf);
}

// Also consumes the byte that ends the word: reading "  ab cd" from 0 gives "ab" and leaves
// Position at 5. A zero byte ends a word too.
void File_ReadWord(File* f, String* s) {
  Scan scan;
  if (f->IsOpen) {
    Prepare(f, kRead);
    int c;
    while ((c = GetByte(f)) >= 0 && IsWordBlank(c)) {
    }
    // c already holds the first non-blank byte from the loop above, so it is pushed before another
    // is read.
    while (c > 0 && !IsWordBlank(c)) {
      scan.Push(static_cast<char>(c));
      c = GetByte(f);
    }
  }
  scan.Into(s);
}

void File_ReadLine(File* f, String* s) {
  Scan scan;
  if (f->IsOpen) {
    Prepare(f, kRead);
    int c;
    while ((c = GetByte(f)) > 0 && c != '\n') scan.Push(static_cast<char>(c));
    // Only a carriage return directly before the newline is dropped: "ab\r\n" gives "ab", while
    // one at the end of a file without a newline stays.
    if (c == '\n' && scan.len > 0 && scan.data[scan.len - 1] == '\r') scan.len--;
  }
  scan.Into(s);
}
