/*
 * Stores a unit's analysis record as a binary block guarded by a CRC, and joins it with its wave
 * and its onset and invariant-region marks into one entry. Loading checks the header, then the
 * CRC, then walks the chunks; saving builds the whole block in memory and writes it to a temporary
 * file that is renamed over the target. Arrays carry a last index, -1 when empty, and a capacity,
 * so a count is the index plus 1. An entry must be constructed before anything is loaded into it
 * and destroyed afterwards, since it owns its frames, pulses and wave.
 */
#include "quor/ZEPA.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kesh/CRC32.h"
#include "kesh/File.h"
#include "kesh/Scoped.h"
#include "kesh/WaveFile.h"
#include "quor/Lumo.h"
#include "quor/UnitName.h"

namespace {

constexpr int kInitialCapacity = 8;
constexpr int64_t kHeaderBytes = 24;    // magic, CRC, version, "DATA", L
// The smallest file the writer makes, with no frames and no pulses, has 24 header bytes and a
// 28-byte block, 52 in all, so it passes this bound.
constexpr int64_t kMinFileBytes = 48;   // anything shorter is refused before reading
constexpr uint32_t kVersion = 1;
constexpr int64_t kMaxBlockBytes = 0xFFFFFFFFLL;  // blocks of 4 GiB or more are not supported

// Capacity-tracked float array: exactly n elements afterwards, new ones 0.
void ResizeFloats(float*& data, int& index, int& size, int n) {
  if (n < 0) n = 0;
  if (n > size) {
    float* grown = static_cast<float*>(std::realloc(data, sizeof(float) * static_cast<size_t>(n)));
    // Length and contents stay as they were when memory runs out, so a caller learns of it only by
    // comparing index + 1 with n.
    if (!grown) return;
    data = grown;
    size = n;
  }
  int old = index + 1;
  // Slots past the index can hold values from before an earlier shrink, so they are cleared here.
  // With index 2 and n = 5, elements 3 and 4 become 0.
  if (n > old) std::memset(data + old, 0, sizeof(float) * static_cast<size_t>(n - old));
  index = n - 1;
}

// Room for count elements in a capacity-tracked array, grown by doubling.
template <class T>
bool Reserve(T*& data, int& size, int64_t count) {
  if (count <= size) return true;
  // Starting from a capacity of 8, a request for 20 elements goes 8, 16, 32.
  int64_t cap = size > 0 ? size : kInitialCapacity;
  while (cap < count) cap *= 2;
  // The capacity is kept in an int. For a count of 1500000000, doubling from 8 ends at 2147483648,
  // which no longer fits, so exactly the count is taken.
  if (cap > 0x7FFFFFFF) cap = count;
  // The array may move, so a pointer to an element taken before this call must not be used after
  // it.
  auto* grown = static_cast<T*>(std::realloc(data, sizeof(T) * static_cast<size_t>(cap)));
  if (!grown) return false;
  data = grown;
  size = static_cast<int>(cap);
  return true;
}

bool ReserveFrames(Quor_DB_Entry* e, int64_t count) { return Reserve(e->Frames, e->Frames_Size, count); }
bool ReservePulses(Quor_DB_Entry* e, int64_t count) { return Reserve(e->Pulses, e->Pulses_Size, count); }

// Little-endian transfer on byte buffers.
void PutU32(unsigned char* p, uint32_t v) {
  // Shifting out single bytes makes the file the same whatever the byte order of the machine.
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}
uint32_t GetU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void PutF32(unsigned char* p, float v) {
  uint32_t u;
  // Copies the bit pattern, not the numeric value, without breaking the aliasing rules.
  std::memcpy(&u, &v, 4);
  PutU32(p, u);
}
float GetF32(const unsigned char* p) {
  uint32_t u = GetU32(p);
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}
// Counts are read as signed: the bytes FF FF FF FF give -1, which the n < 0 and c < 0 tests then
// refuse.
int32_t GetI32(const unsigned char* p) { return static_cast<int32_t>(GetU32(p)); }

// Checks the 24-byte header; on success *blockLength is L.
int CheckHeader(const unsigned char* h, uint32_t* crc, int64_t* blockLength) {
  if (std::memcmp(h, "ZEPA", 4) != 0) return QUOR_ZEPA_EMAGIC;
  // Version 0 passes as well; only numbers above kVersion are refused.
  if (GetU32(h + 8) > kVersion) return QUOR_ZEPA_EVERSION;
  if (std::memcmp(h + 12, "DATA", 4) != 0) return QUOR_ZEPA_EDATATAG;
  uint64_t l = static_cast<uint64_t>(GetU32(h + 16)) | static_cast<uint64_t>(GetU32(h + 20)) << 32;
  // ParseBlock reads the hop and noise sizes from the first 8 bytes without a check of its own and
  // relies on this one.
  if (l < 8) return QUOR_ZEPA_ESHORTDATA;
  if (l > static_cast<uint64_t>(kMaxBlockBytes)) return QUOR_ZEPA_ETRUNCATED;
  *crc = GetU32(h + 4);
  *blockLength = static_cast<int64_t>(l);
  return 1;
}

// Walks the chunks of a DATA block of `l` bytes whose CRC has been checked.
// Nothing is read outside the block, and no count is trusted beyond what the
// rest of the block can hold.
int ParseBlock(Quor_DB_Entry* e, const unsigned char* b, int64_t l) {
  // The two sizes are overwritten, but chunks append to what the entry already holds, so a second
  // load into the same entry adds to its frames and pulses. On failure, the part read so far stays
  // in the entry until its destructor runs.
  e->HopSize = GetI32(b);
  e->NoizSize = GetI32(b + 4);
  // Bytes of one noise envelope, worked out in 64 bits so that a large NoizSize cannot overflow.
  const int64_t noizBytes = e->NoizSize > 0 ? 4 * static_cast<int64_t>(e->NoizSize) : 0;
  int64_t p = 8;
  auto left = [&]() { return l - p; };
  for (;;) {
    if (left() < 4) return QUOR_ZEPA_ETRUNCATED;  // no "EOL3"
    const unsigned char* tag = b + p;
    p += 4;
    // Bytes after this tag are ignored; the writer leaves zeros there when it omits an empty
    // chunk.
    if (std::memcmp(tag, "EOL3", 4) == 0) return 1;
    if (std::memcmp(tag, "FRME", 4) == 0) {
      // A negative noise size is refused only when a frame chunk follows.
      if (e->NoizSize < 0) return QUOR_ZEPA_ETRUNCATED;
      if (left() < 4) return QUOR_ZEPA_ETRUNCATED;
      int32_t n = GetI32(b + p);
      p += 4;
      // Each frame takes at least its 12-byte head plus the envelope. With NoizSize 4 that is 28
      // bytes, so 280 bytes left allow at most 10 frames, and a larger count fails before memory
      // is reserved for it.
      if (n < 0 || static_cast<int64_t>(n) > left() / (12 + noizBytes)) return QUOR_ZEPA_ETRUNCATED;
      // Room for the whole chunk is made up front, so the array does not move while the loop holds
      // pointers into it.
      if (!ReserveFrames(e, static_cast<int64_t>(e->Frames_Index) + 1 + n)) return QUOR_ZEPA_ETRUNCATED;
      for (int32_t i = 0; i < n; i++) {
        // The bound on n ignored harmonics, so earlier frames may already have used up the bytes
        // this one needs.
        if (left() < 12) return QUOR_ZEPA_ETRUNCATED;
        if (std::memcmp(b + p, "FRMB", 4) != 0) return QUOR_ZEPA_EFRAMETAG;
        int32_t pos = GetI32(b + p + 4);
        int32_t c = GetI32(b + p + 8);
        p += 12;
        // Covers all the reads for this frame below. Ten harmonics with NoizSize 4 need 12 * 10 +
        // 16 = 136 bytes.
        if (c < 0 || 12 * static_cast<int64_t>(c) + noizBytes > left()) return QUOR_ZEPA_ETRUNCATED;
        Quor_DB_Frame* f = &e->Frames[e->Frames_Index + 1];
        Quor_DB_Frame_Ctor(f);
        e->Frames_Index++;  // counted at once, so a later failure still frees it
        f->Pos = pos;
        Quor_DB_Frame_Resize(f, c);
        if (f->Freq_Index + 1 != c) return QUOR_ZEPA_ETRUNCATED;  // out of memory
        // The file holds all frequencies, then all amplitudes, then all phases, not one triple per
        // harmonic.
        for (int32_t k = 0; k < c; k++) f->Freq[k] = GetF32(b + p + 4 * static_cast<int64_t>(k));
        p += 4 * static_cast<int64_t>(c);
        for (int32_t k = 0; k < c; k++) f->Ampl[k] = GetF32(b + p + 4 * static_cast<int64_t>(k));
        p += 4 * static_cast<int64_t>(c);
        for (int32_t k = 0; k < c; k++) f->Phse[k] = GetF32(b + p + 4 * static_cast<int64_t>(k));
        p += 4 * static_cast<int64_t>(c);
        Quor_DB_Frame_AllocNoiz(f, e->NoizSize);
        for (int32_t k = 0; f->Noiz && k < e->NoizSize; k++) f->Noiz[k] = GetF32(b + p + 4 * static_cast<int64_t>(k));
        // Moves on by the envelope's size in the file even if no envelope could be allocated, so
        // the next tag is still found.
        p += noizBytes;
      }
    } else if (std::memcmp(tag, "PULS", 4) == 0) {
      if (left() < 4) return QUOR_ZEPA_ETRUNCATED;
      int32_t n = GetI32(b + p);
      p += 4;
      if (n < 0 || 4 * static_cast<int64_t>(n) > left()) return QUOR_ZEPA_ETRUNCATED;
      if (!ReservePulses(e, static_cast<int64_t>(e->Pulses_Index) + 1 + n)) return QUOR_ZEPA_ETRUNCATED;
      // The index moves only after the loop, hence the 1 + i: with Pulses_Index 4 the first new
      // pulse lands in slot 5.
      for (int32_t i = 0; i < n; i++) e->Pulses[e->Pulses_Index + 1 + i] = GetI32(b + p + 4 * static_cast<int64_t>(i));
      e->Pulses_Index += n;
      p += 4 * static_cast<int64_t>(n);
    } else {
      // Chunks carry no byte length, so an unknown one cannot be skipped.
      return QUOR_ZEPA_EUNKNOWNTAG;
    }
  }
}

int LoadBlock(Quor_DB_Entry* e, const unsigned char* block, int64_t l, uint32_t crc) {
  // The sum covers the block alone, not the header, and starts from 0 as in WriteZEPA.
  if (CRC32Sum(block, static_cast<size_t>(l), 0) != crc) return QUOR_ZEPA_ECRC;
  return ParseBlock(e, block, l);
}

}  // namespace

// Meant for raw memory: it overwrites the pointers without freeing them, so running it on a live
// frame would leak its arrays.
void Quor_DB_Frame_Ctor(Quor_DB_Frame* f) {
  f->Pos = 0;
  f->Freq = static_cast<float*>(std::malloc(sizeof(float) * kInitialCapacity));
  f->Ampl = static_cast<float*>(std::malloc(sizeof(float) * kInitialCapacity));
  f->Phse = static_cast<float*>(std::malloc(sizeof(float) * kInitialCapacity));
  f->Freq_Index = f->Ampl_Index = f->Phse_Index = -1;
  f->Freq_Size = f->Ampl_Size = f->Phse_Size = kInitialCapacity;
  // The envelope keeps no length of its own; the entry's NoizSize says how many values it has.
  f->Noiz = nullptr;
}

// Leaves null pointers and empty counts behind, so a second call does nothing harmful.
void Quor_DB_Frame_Dtor(Quor_DB_Frame* f) {
  std::free(f->Freq);
  std::free(f->Ampl);
  std::free(f->Phse);
  std::free(f->Noiz);
  f->Freq = f->Ampl = f->Phse = f->Noiz = nullptr;
  f->Freq_Index = f->Ampl_Index = f->Phse_Index = -1;
  f->Freq_Size = f->Ampl_Size = f->Phse_Size = 0;
}

void Quor_DB_Frame_Resize(Quor_DB_Frame* f, int n) {
  ResizeFloats(f->Freq, f->Freq_Index, f->Freq_Size, n);
  ResizeFloats(f->Ampl, f->Ampl_Index, f->Ampl_Size, n);
  ResizeFloats(f->Phse, f->Phse_Index, f->Phse_Size, n);
}

// Replaces any old envelope with n zeros; an n of 0 or less leaves the frame without one.
void Quor_DB_Frame_AllocNoiz(Quor_DB_Frame* f, int n) {
  std::free(f->Noiz);
  f->Noiz = n > 0 ? static_cast<float*>(std::calloc(static_cast<size_t>(n), sizeof(float))) : nullptr;
}

void Quor_DB_Entry_Ctor(Quor_DB_Entry* e) {
  e->HopSize = 0;
  e->NoizSize = 0;
  e->Frames = static_cast<Quor_DB_Frame*>(std::malloc(sizeof(Quor_DB_Frame) * kInitialCapacity));
  e->Frames_Index = -1;
  e->Frames_Size = kInitialCapacity;
  e->Pulses = static_cast<int*>(std::malloc(sizeof(int) * kInitialCapacity));
  e->Pulses_Index = -1;
  e->Pulses_Size = kInitialCapacity;
  e->WaveSize = 0;
  e->WaveSamprate = 0;
  e->Wave = nullptr;
  e->VOT = e->InvarLeft = e->InvarRight = 0;
}

void Quor_DB_Entry_Dtor(Quor_DB_Entry* e) {
  // Each frame owns its arrays, so they are freed before the block that holds the frames. The hop
  // and noise sizes, the sample rate and the marks keep their values.
  for (int i = 0; i <= e->Frames_Index; i++) Quor_DB_Frame_Dtor(&e->Frames[i]);
  std::free(e->Pulses);
  std::free(e->Frames);
  std::free(e->Wave);
  e->Pulses = nullptr;
  e->Frames = nullptr;
  e->Wave = nullptr;
  e->Frames_Index = e->Pulses_Index = -1;
  e->Frames_Size = e->Pulses_Size = 0;
  e->WaveSize = 0;
}

// Frames dropped from the end are destroyed one by one, and new ones are constructed empty: going
// from 5 to 3 destroys frame 4, then frame 3. If memory for growth runs out, the existing frames
// stay.
void Quor_DB_Entry_ResizeFrames(Quor_DB_Entry* e, int n) {
  if (n < 0) n = 0;
  while (e->Frames_Index + 1 > n) Quor_DB_Frame_Dtor(&e->Frames[e->Frames_Index--]);
  if (!ReserveFrames(e, n)) return;
  while (e->Frames_Index + 1 < n) Quor_DB_Frame_Ctor(&e->Frames[++e->Frames_Index]);
}

void Quor_DB_Entry_ResizePulses(Quor_DB_Entry* e, int n) {
  if (n < 0) n = 0;
  if (!ReservePulses(e, n)) return;
  // Slots beyond the old count may be uninitialised or stale, so the new pulses are set to 0.
  for (int i = e->Pulses_Index + 1; i < n; i++) e->Pulses[i] = 0;
  e->Pulses_Index = n - 1;
}

namespace {

// Writes the whole file at `path` (no atomic replacement).
int WriteZEPA(const Quor_DB_Entry* e, const String* path) {
  File file;
  File_Ctor(&file);
  if (!File_Open(&file, path, 1)) {
    File_Dtor(&file);
    return -1;
  }
  const int64_t nframes = e->Frames_Index + 1;
  const int64_t npulses = e->Pulses_Index + 1;
  const int64_t noiz = e->NoizSize > 0 ? e->NoizSize : 0;
  int64_t harmonics = 0;
  for (int64_t i = 0; i < nframes; i++) harmonics += e->Frames[i].Freq_Index + 1;
  // The 7 words are the two sizes, a tag and a count for each of the two chunks, and the end tag;
  // a frame adds its tag, position and count. For 2 frames of 10 harmonics, 4 noise points and 3
  // pulses: 4 * (7 + 3 + 2 * 7) + 12 * 20 = 336 bytes.
  const int64_t l = 4 * (7 + npulses + nframes * (3 + noiz)) + 12 * harmonics;

  // calloc: the bytes reserved after "EOL3" for left-out chunks stay zero.
  auto* block = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(l), 1));
  if (!block) {
    File_Dtor(&file);
    return -1;
  }
  unsigned char* p = block;
  PutU32(p, static_cast<uint32_t>(e->HopSize));
  PutU32(p + 4, static_cast<uint32_t>(e->NoizSize));
  p += 8;
  if (nframes > 0) {
    std::memcpy(p, "FRME", 4);
    PutU32(p + 4, static_cast<uint32_t>(nframes));
    p += 8;
    for (int64_t i = 0; i < nframes; i++) {
      const Quor_DB_Frame* f = &e->Frames[i];
      const int c = f->Freq_Index + 1;
      std::memcpy(p, "FRMB", 4);
      PutU32(p + 4, static_cast<uint32_t>(f->Pos));
      PutU32(p + 8, static_cast<uint32_t>(c));
      p += 12;
      // A shorter Ampl or Phse than Freq is written out as zeros.
      for (int k = 0; k < c; k++, p += 4) PutF32(p, f->Freq[k]);
      for (int k = 0; k < c; k++, p += 4) PutF32(p, k <= f->Ampl_Index ? f->Ampl[k] : 0.0f);
      for (int k = 0; k < c; k++, p += 4) PutF32(p, k <= f->Phse_Index ? f->Phse[k] : 0.0f);
      // Every frame must fill the same envelope space, because the reader expects NoizSize values
      // in each. A frame saved without an envelope therefore comes back with one of zeros.
      for (int64_t k = 0; k < noiz; k++, p += 4) PutF32(p, f->Noiz ? f->Noiz[k] : 0.0f);
    }
  }
  if (npulses > 0) {
    std::memcpy(p, "PULS", 4);
    PutU32(p + 4, static_cast<uint32_t>(npulses));
    p += 8;
    for (int64_t i = 0; i < npulses; i++, p += 4) PutU32(p, static_cast<uint32_t>(e->Pulses[i]));
  }
  std::memcpy(p, "EOL3", 4);

  unsigned char header[kHeaderBytes];
  std::memcpy(header, "ZEPA", 4);
  // Summed over all l bytes, spare zeros included, because the reader sums the full length given
  // in the header. The block must be complete by now.
  PutU32(header + 4, CRC32Sum(block, static_cast<size_t>(l), 0));
  PutU32(header + 8, kVersion);
  std::memcpy(header + 12, "DATA", 4);
  PutU32(header + 16, static_cast<uint32_t>(static_cast<uint64_t>(l)));
  PutU32(header + 20, static_cast<uint32_t>(static_cast<uint64_t>(l) >> 32));
  File_Write_Buffer(&file, header, kHeaderBytes);
  File_Write_Buffer(&file, block, l);
  std::free(block);
  // A full disk shows up at the flush: report it rather than claim success.
  const int flushed = File_Flush(&file);
  File_Close(&file);
  File_Dtor(&file);
  return flushed ? 1 : -1;
}

}  // namespace

// The file is written beside the target and renamed over it, so a failed
// save never leaves a half-written database (and readers never see one).
int Quor_ZEPA_Save(const Quor_DB_Entry* e, const String* path) {
  String copy;
  String_Ctor(&copy);
  String_Copy(&copy, path);
  const std::string target(String_GetChars(&copy));
  String_Dtor(&copy);
  // Being in the same directory keeps both names on one file system, which a rename needs to
  // replace the target in one step.
  const std::string temp = kesh::CreateTempBeside(target);
  if (temp.empty()) return -1;
  String tempPath;
  String_Ctor(&tempPath);
  String_SetChars(&tempPath, temp.c_str());
  const int written = WriteZEPA(e, &tempPath);
  String_Dtor(&tempPath);
  if (written != 1) {
    // The temporary file already exists by this point, so a failed write has to remove it.
    std::remove(temp.c_str());
    return -1;
  }
  return kesh::ReplaceWithTemp(temp, target) ? 1 : -1;
}

int Quor_ZEPA_LoadBuffer(Quor_DB_Entry* e, const void* data, long long size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  // Missing or too short data gives the same code as a file that cannot be opened.
  if (!bytes || size < kMinFileBytes) return QUOR_ZEPA_ECANNOTOPEN;
  uint32_t crc = 0;
  int64_t l = 0;
  int r = CheckHeader(bytes, &crc, &l);
  if (r != 1) return r;
  // Data beyond the block is allowed and ignored: a 100-byte buffer admits any L up to 76.
  if (l > size - kHeaderBytes) return QUOR_ZEPA_ETRUNCATED;
  return LoadBlock(e, bytes + kHeaderBytes, l, crc);
}

// Follows the same steps as the buffer loader, but reads the header first so that the block's
// length is checked before memory is taken. Every path reaches the close and the destructor below.
int Quor_ZEPA_Load(Quor_DB_Entry* e, const String* path) {
  File file;
  File_Ctor(&file);
  if (!File_Open(&file, path, 0)) {
    File_Dtor(&file);
    return QUOR_ZEPA_ECANNOTOPEN;
  }
  const int64_t length = File_GetLength(&file);
  int result;
  unsigned char header[kHeaderBytes];
  uint32_t crc = 0;
  int64_t l = 0;
  if (length < kMinFileBytes) {
    result = QUOR_ZEPA_ECANNOTOPEN;
  } else {
    File_Read_Buffer(&file, header, kHeaderBytes);
    result = CheckHeader(header, &crc, &l);
    // The block is allocated only once the file is known to hold it.
    if (result == 1 && l > length - kHeaderBytes) result = QUOR_ZEPA_ETRUNCATED;
  }
  if (result == 1) {
    auto* block = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(l)));
    if (!block) {
      result = QUOR_ZEPA_ETRUNCATED;
    } else {
      File_Read_Buffer(&file, block, l);
      result = LoadBlock(e, block, l, crc);
      // The parser copies values into the entry and keeps no pointer into the block, so it can go
      // at once.
      std::free(block);
    }
  }
  File_Close(&file);
  File_Dtor(&file);
  return result;
}

void Quor_DB_PrintEntry(const Quor_DB_Entry* e) {
  std::printf("Quor_DB_Entry:\n    HopSize = %d, NoizSize = %d, \n    Frame count = %d, Pulse count = %d, \n    FRME\n",
              e->HopSize, e->NoizSize, e->Frames_Index + 1, e->Pulses_Index + 1);
  for (int i = 0; i <= e->Frames_Index; i++) {
    const Quor_DB_Frame* f = &e->Frames[i];
    std::printf("     |--Pos = %d, Cnt = %d\n", f->Pos, f->Freq_Index + 1);
    for (int k = 0; k <= f->Freq_Index; k++)
      std::printf("     |  #%d: Freq = %f, Ampl = %f, Phse = %f.\n", k, f->Freq[k],
                  k <= f->Ampl_Index ? f->Ampl[k] : 0.0f, k <= f->Phse_Index ? f->Phse[k] : 0.0f);
    std::printf("     |  Noiz = [");
    for (int k = 0; f->Noiz && k < e->NoizSize; k++) std::printf("%f, ", f->Noiz[k]);
    // On a terminal the backspaces step over the last comma and space, and the bracket is printed
    // over them.
    std::puts("\b\b]");
  }
  std::puts("    PULS");
  for (int i = 0; i <= e->Pulses_Index; i++) std::printf("     |  #%d = %d\n", i, e->Pulses[i]);
  std::puts("    EOL3");
  std::printf("    WaveSize = %d, WaveSamprate = %d, VOT = %d, InvarLeft = %d, InvarRight = %d.\n", e->WaveSize,
              e->WaveSamprate, e->VOT, e->InvarLeft, e->InvarRight);
}

namespace {

// <dir>/<name><ext>
void UnitPath(String* out, const String* dir, const String* name, const char* ext) {
  // The copy replaces the old content, so one string can serve for several paths in turn. With
  // "db", "a" and ".wav" the result is "db/a.wav".
  String_Copy(out, dir);
  String_JoinChars(out, "/");
  String_Join(out, name);
  String_JoinChars(out, ext);
}

}  // namespace

namespace {

using Lumo = kesh::Scoped<Quor_Lumo, Quor_Lumo_Ctor, Quor_Lumo_Dtor>;
using LumoEntry = kesh::Scoped<Quor_Lumo_Entry, Quor_Lumo_Entry_Ctor, Quor_Lumo_Entry_Dtor>;

}  // namespace

// Fills the entry from three sources in turn: marks from the JSON document, the record, then the
// wave. A failure returns -1 without undoing earlier steps, so the entry may be partly filled and
// must still be destroyed.
int Quor_DB_LoadEntry(Quor_DB_Entry* e, const String* name, const String* dir, const String* lumopath) {
  // The name becomes part of a file path below, so it is checked before any path is built.
  if (!Quor_CheckUnitName(name)) return -1;
  {
    int loaded = 0;
    Lumo lumo([&](Quor_Lumo* l) { loaded = Quor_Lumo_CtorLoad(l, lumopath); });
    if (!loaded) return -1;
    LumoEntry lentry;
    Quor_Lumo_GetEntry(lumo, lentry, name);  // an unlisted unit keeps the fresh zeros
    e->VOT = lentry->VOT;
    e->InvarLeft = lentry->InvarLeft;
    e->InvarRight = lentry->InvarRight;
  }

  kesh::ScopedString path;
  UnitPath(path, dir, name, ".zepa");
  if (Quor_ZEPA_Load(e, path) != 1) return -1;
  UnitPath(path, dir, name, ".wav");
  kesh::Scoped<WaveFile, WaveFile_Ctor, WaveFile_Dtor> wav;  // its Dtor closes it
  // Several channels are mixed down; samples the reader cannot decode are a
  // failure, not a silent unit.
  if (!WaveFile_Open(wav, path) || !WaveFile_IsDecodable(wav) || wav->SampleNum < 0) return -1;
  // The extra element keeps the request above zero bytes: malloc(0) may return null, and an empty
  // wave would then look like a failure.
  float* samples = static_cast<float*>(std::malloc(sizeof(float) * (static_cast<size_t>(wav->SampleNum) + 1)));
  if (!samples || WaveFile_FetchAllFloatMono(wav, samples) < wav->SampleNum) {
    std::free(samples);
    return -1;
  }
  // The old wave is released only after the new one has been read in full, so a failed read leaves
  // the entry's wave intact.
  std::free(e->Wave);
  e->Wave = samples;
  e->WaveSize = wav->SampleNum;
  e->WaveSamprate = wav->SampleRate;
  return 1;
}

// Writes the record only; the marks and the samples have their own writers below.
int Quor_DB_ZEPAWriteEntry(const Quor_DB_Entry* e, const String* name, const String* dir) {
  if (!Quor_CheckUnitName(name)) return -1;
  kesh::ScopedString path;
  UnitPath(path, dir, name, ".zepa");
  return Quor_ZEPA_Save(e, path) == 1 ? 1 : -1;
}

// Loads the whole document, changes one unit's entry and writes everything back, so the other
// units' entries are carried along.
int Quor_DB_LumoWriteEntry(const Quor_DB_Entry* e, const String* name, const String* lumopath) {
  if (!Quor_CheckUnitName(name)) return -1;
  int loaded = 0;
  Lumo lumo([&](Quor_Lumo* l) {
    if (File_IsFile(lumopath) == -1) {
      Quor_Lumo_Ctor(l);  // only a missing file starts a new document
      loaded = 1;
    } else {
      loaded = Quor_Lumo_CtorLoad(l, lumopath);
    }
  });
  if (!loaded) return -1;  // unreadable or not JSON: leave the user's file alone
  LumoEntry lentry;
  Quor_Lumo_GetEntry(lumo, lentry, name);  // keeps the stored Overlap
  // A unit not yet listed has no stored name to bring along, so it is set here in either case.
  String_Copy(&lentry->Name, name);
  lentry->VOT = e->VOT;
  lentry->InvarLeft = e->InvarLeft;
  lentry->InvarRight = e->InvarRight;
  // The document is written only if the entry was stored in it.
  return Quor_Lumo_SetEntry(lumo, lentry) == 1 && Quor_Lumo_Write(lumo, lumopath) == 1 ? 1 : -1;
}

int Quor_DB_WaveWriteEntry(const Quor_DB_Entry* e, const String* name, const String* dir) {
  if (!Quor_CheckUnitName(name)) return -1;
  // A null wave is accepted only together with a size of 0.
  if (e->WaveSize < 0 || (e->WaveSize > 0 && !e->Wave)) return -1;
  kesh::ScopedString path;
  UnitPath(path, dir, name, ".wav");
  const std::string target = path.str();
  const std::string tempPath = quor::CreateTempBeside(target);
  if (tempPath.empty()) return -1;
  const kesh::ScopedString temp(tempPath);
  kesh::Scoped<WaveFile, WaveFile_Ctor, WaveFile_Dtor> wav;
  wav->Channel = 1;
  wav->SampleRate = e->WaveSamprate;
  // Mono 16-bit samples take 2 bytes each, so 44100 Hz gives 88200. The product is unsigned
  // because signed overflow would be undefined.
  wav->ByteRate = static_cast<int32_t>(static_cast<uint32_t>(e->WaveSamprate) * 2u);
  wav->BlockAlign = 2;
  wav->BitPerSample = 16;
  if (!WaveFile_Save(wav, temp)) {
    std::remove(tempPath.c_str());
    return -1;
  }
  WaveFile_WriteAllFloat(wav, e->Wave, e->WaveSize);
  // A wave that did not all reach the disk never replaces the old one.
  if (!WaveFile_FinishWrite(wav)) {
    std::remove(tempPath.c_str());
    return -1;
  }
  return quor::ReplaceWithTemp(tempPath, target) ? 1 : -1;
}
