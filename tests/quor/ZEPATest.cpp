/*
 * Checks that a unit's analysis data survives a trip to disk and back, and that damaged input is
 * turned away with a fixed code. Small byte writers build file images by hand, giving the loader
 * input the library's writer would not produce, while a CRC routine kept apart from the library
 * checks both directions. FillExample supplies one known entry, the saver turns it into a file,
 * the loader reads that into a second entry and ExpectSameData compares the two. Later tests work
 * on a folder with a database, a wave and a Lumo.json, through the helpers that join or write back
 * the three. A load appends to what the entry already holds, so the tables of cases take a fresh
 * entry per case.
 */
#include "quor/ZEPA.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "Signals.h"
#include "FileSizeLimit.h"
#include "Held.h"
#include "TempDir.h"
#include "kesh/Scoped.h"
#include "kesh/WaveFile.h"
#include "quor/Lumo.h"
#include "quor/UnitName.h"

namespace {

using zepa_test::ReadFileBytes;
using zepa_test::TempDir;
using zepa_test::WriteFileBytes;

using Str = zepa_test::Text;
using Entry = kesh::Scoped<Quor_DB_Entry, Quor_DB_Entry_Ctor, Quor_DB_Entry_Dtor>;

// Bitwise CRC-32 (IEEE, reflected), independent of the library's table code.
uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    // The subtraction turns the low bit into a mask: 0 stays 0 and 1 becomes 0xFFFFFFFF, so the
    // polynomial is mixed in only when a 1 is shifted out.
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Writes the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void PutU32(std::string& s, uint32_t v) {
  for (int k = 0; k < 4; k++) s.push_back(static_cast<char>(v >> (8 * k)));
}
void PutF32(std::string& s, float v) {
  uint32_t u;
  // Copies the bits rather than converting the value, so the float reads back bit for bit and the
  // tests can compare with EXPECT_EQ.
  std::memcpy(&u, &v, 4);
  PutU32(s, u);
}
uint32_t GetU32(const std::string& s, size_t at) {
  uint32_t v = 0;
  // The inner cast to unsigned char matters where char is signed: a byte such as 0x84 would
  // otherwise widen to 0xFFFFFF84 and spoil the higher bytes.
  for (int k = 0; k < 4; k++) v |= static_cast<uint32_t>(static_cast<unsigned char>(s[at + k])) << (8 * k);
  return v;
}

// A file image around `block`, with a correct CRC unless told otherwise.
std::string FileImage(const std::string& block, uint32_t version = 1, uint64_t length = UINT64_MAX) {
  // UINT64_MAX stands for "use the real block size"; another value lets the header claim a length
  // the block does not have.
  if (length == UINT64_MAX) length = block.size();
  std::string f = "ZEPA";
  // The CRC covers the block alone, so header fields can be patched afterwards without upsetting
  // it.
  PutU32(f, Crc32(block));
  PutU32(f, version);
  f += "DATA";
  // The 64-bit length goes out as two 32-bit halves, low half first, at offsets 16 and 20; the
  // block then starts at offset 24.
  PutU32(f, static_cast<uint32_t>(length));
  PutU32(f, static_cast<uint32_t>(length >> 32));
  return f + block;
}

// Block text helpers: hop, noise size, then chunks.
std::string BlockStart(int hop, int noiz) {
  std::string b;
  PutU32(b, static_cast<uint32_t>(hop));
  PutU32(b, static_cast<uint32_t>(noiz));
  return b;
}
// Appends one frame record: tag, position, harmonic count, three runs of floats and the noise
// values. The amplitudes and phases are derived from the frequencies, so 220 gives 0.22 and -0.22.
// No noise count is stored in the record, so noiz has to match the size given to BlockStart or the
// loader will look for the next tag in the wrong place. A different tag lets a test plant a bad
// record.
void AddFrame(std::string& b, int pos, const std::vector<float>& freq, int noiz, const char* tag = "FRMB") {
  b += tag;
  PutU32(b, static_cast<uint32_t>(pos));
  PutU32(b, static_cast<uint32_t>(freq.size()));
  for (float f : freq) PutF32(b, f);
  for (float f : freq) PutF32(b, f / 1000);
  for (float f : freq) PutF32(b, -f / 1000);
  for (int k = 0; k < noiz; k++) PutF32(b, -static_cast<float>(k));
}

// The entry of the example in the file format description: 2 frames with 3
// and 0 harmonics, NoizSize 4, 3 pulses.
void FillExample(Quor_DB_Entry* e) {
  e->HopSize = 256;
  e->NoizSize = 4;
  Quor_DB_Entry_ResizeFrames(e, 2);
  // Resizing the list comes first, since it makes the frames that the next lines write to.
  e->Frames[0].Pos = 100;
  Quor_DB_Frame_Resize(&e->Frames[0], 3);
  for (int k = 0; k < 3; k++) {
    e->Frames[0].Freq[k] = 220.0f * (k + 1);
    e->Frames[0].Ampl[k] = 0.5f / (k + 1);
    e->Frames[0].Phse[k] = -1.25f * k;
  }
  e->Frames[1].Pos = 356;
  // Frame 1 is never given harmonics and keeps its count of 0, but it still needs a noise array
  // because the noise size belongs to the whole entry. The values differ per frame and slot, as
  // with -15.5 for frame 1, slot 2, so swapped frames would show up.
  for (int i = 0; i < 2; i++) {
    Quor_DB_Frame_AllocNoiz(&e->Frames[i], 4);
    for (int k = 0; k < 4; k++) e->Frames[i].Noiz[k] = -3.5f - k - 10 * i;
  }
  Quor_DB_Entry_ResizePulses(e, 3);
  e->Pulses[0] = 10;
  e->Pulses[1] = 210;
  e->Pulses[2] = 415;
}

// Compares exactly, floats included, because saving and loading should not change a bit. The
// _Index fields hold the last valid index, not a count, hence the loops up to and including them
// and -1 for an empty list. An ASSERT here ends only this helper; the calling test carries on.
void ExpectSameData(const Quor_DB_Entry& a, const Quor_DB_Entry& b) {
  EXPECT_EQ(a.HopSize, b.HopSize);
  EXPECT_EQ(a.NoizSize, b.NoizSize);
  ASSERT_EQ(a.Frames_Index, b.Frames_Index);
  for (int i = 0; i <= a.Frames_Index; i++) {
    const Quor_DB_Frame& fa = a.Frames[i];
    const Quor_DB_Frame& fb = b.Frames[i];
    EXPECT_EQ(fa.Pos, fb.Pos);
    ASSERT_EQ(fa.Freq_Index, fb.Freq_Index) << "frame " << i;
    EXPECT_EQ(fb.Ampl_Index, fb.Freq_Index);
    EXPECT_EQ(fb.Phse_Index, fb.Freq_Index);
    for (int k = 0; k <= fa.Freq_Index; k++) {
      EXPECT_EQ(fa.Freq[k], fb.Freq[k]);
      EXPECT_EQ(fa.Ampl[k], fb.Ampl[k]);
      EXPECT_EQ(fa.Phse[k], fb.Phse[k]);
    }
    for (int k = 0; k < a.NoizSize; k++) EXPECT_EQ(fa.Noiz[k], fb.Noiz[k]);
  }
  ASSERT_EQ(a.Pulses_Index, b.Pulses_Index);
  for (int i = 0; i <= a.Pulses_Index; i++) EXPECT_EQ(a.Pulses[i], b.Pulses[i]);
}

// Takes the loader through a real file rather than a memory buffer. The return value is computed
// before the path and the folder object are destroyed, so the file is still there during the load.
int LoadBytes(Quor_DB_Entry* e, const std::string& bytes) {
  TempDir dir;
  WriteFileBytes(dir / "u.zepa", bytes);
  Str path(dir / "u.zepa");
  return Quor_ZEPA_Load(e, path.get());
}

TEST(ZEPARecord, ConstructedEmpty) {
  Entry entry;
  EXPECT_EQ(entry->Frames_Index, -1);
  // _Size is the room reserved and _Index the last slot in use, so an empty list has 8 and -1.
  EXPECT_EQ(entry->Frames_Size, 8);
  EXPECT_EQ(entry->Pulses_Index, -1);
  EXPECT_EQ(entry->Pulses_Size, 8);
  EXPECT_EQ(entry->Wave, nullptr);
  Quor_DB_Frame f;
  Quor_DB_Frame_Ctor(&f);
  EXPECT_EQ(f.Freq_Index, -1);
  EXPECT_EQ(f.Freq_Size, 8);
  EXPECT_EQ(f.Noiz, nullptr);
  // 20 harmonics exceed the initial room of 8, so the arrays have to grow, and the new slots must
  // read as zero.
  Quor_DB_Frame_Resize(&f, 20);
  EXPECT_EQ(f.Phse_Index, 19);
  EXPECT_EQ(f.Ampl[19], 0.0f);
  Quor_DB_Frame_Dtor(&f);
}

TEST(ZEPASave, LengthFormulaAndRoundTrip) {
  TempDir dir;
  Entry src;
  FillExample(src.get());
  Str path(dir / "ka.zepa");
  ASSERT_EQ(Quor_ZEPA_Save(src.get(), path.get()), 1);
  std::string bytes = ReadFileBytes(dir / "ka.zepa");
  // The header takes 24 bytes. The block is 8 for hop and noise size, 8 for the FRME tag and
  // count, 12 + 36 + 16 = 64 for frame 0, 12 + 16 = 28 for frame 1, 8 + 12 = 20 for the pulses and
  // 4 for the end tag: 132.
  ASSERT_EQ(bytes.size(), 24u + 132u);
  EXPECT_EQ(bytes.substr(0, 4), "ZEPA");
  EXPECT_EQ(GetU32(bytes, 8), 1u);
  EXPECT_EQ(bytes.substr(12, 4), "DATA");
  EXPECT_EQ(GetU32(bytes, 16), 132u);
  EXPECT_EQ(GetU32(bytes, 20), 0u);
  // Recomputes the checksum with the local routine, so an error in the library's table could not
  // hide by being made the same way in saving and loading.
  EXPECT_EQ(GetU32(bytes, 4), Crc32(bytes.substr(24)));
  EXPECT_EQ(bytes.substr(24 + 8, 4), "FRME");

  Entry back;
  ASSERT_EQ(Quor_ZEPA_Load(back.get(), path.get()), 1);
  ExpectSameData(*src, *back);
}

TEST(ZEPASave, EmptyListsReserveTheirHeadersAsZeros) {
  TempDir dir;
  {
    Entry empty;
    Str path(dir / "e.zepa");
    ASSERT_EQ(Quor_ZEPA_Save(empty.get(), path.get()), 1);
    std::string bytes = ReadFileBytes(dir / "e.zepa");
    // 24 bytes of header, 8 for hop and noise size, 4 for EOL3, then 8 zero bytes for each of the
    // two chunk headers that were left out: 52.
    ASSERT_EQ(bytes.size(), 52u);
    EXPECT_EQ(bytes.substr(32, 4), "EOL3");
    EXPECT_EQ(bytes.substr(36), std::string(16, '\0'));
    Entry back;
    EXPECT_EQ(Quor_ZEPA_Load(back.get(), path.get()), 1);
    EXPECT_EQ(back->Frames_Index, -1);
  }
  {
    Entry src;
    FillExample(src.get());
    Quor_DB_Entry_ResizePulses(src.get(), 0);
    Str path(dir / "np.zepa");
    ASSERT_EQ(Quor_ZEPA_Save(src.get(), path.get()), 1);
    std::string bytes = ReadFileBytes(dir / "np.zepa");
    // The block is 112 btyes of frame data and fixed fields plus 8 bytes for the missing pulse
    // header, 120 in all. That is 12 less than the full example, which spends 20 bytes on its
    // pulse chunk.
    ASSERT_EQ(bytes.size(), 24u + 4 * (7 + 2 * 7) + 12 * 3);
    EXPECT_EQ(bytes.find("PULS"), std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - 12, 4), "EOL3");
    EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string(8, '\0'));
    Entry back;
    ASSERT_EQ(Quor_ZEPA_Load(back.get(), path.get()), 1);
    EXPECT_EQ(back->Pulses_Index, -1);
    ExpectSameData(*src, *back);
  }
}

TEST(ZEPASave, UnwritablePath) {
  Entry e;
  Str path("/nonexistent-folder-zepa/x.zepa");
  EXPECT_EQ(Quor_ZEPA_Save(e.get(), path.get()), -1);
}

TEST(ZEPASave, FullDiskKeepsTheOldFile) {
  TempDir dir;
  WriteFileBytes(dir / "ka.zepa", "old");
  Entry big;
  FillExample(big.get());
  // 20000 pulses of 4 bytes are 80000 bytes, well past the 8192-byte limit set below, so the save
  // has to fail partway through writing.
  Quor_DB_Entry_ResizePulses(big.get(), 20000);  // some 80 kB of pulses
  Str path(dir / "ka.zepa");
  {
    // The limit object lives in its own block so that it is gone before the folder is examined.
    zepa_test::FileSizeLimit limit(8192);
    if (!limit.active()) GTEST_SKIP() << "cannot lower the file-size limit";
    EXPECT_EQ(Quor_ZEPA_Save(big.get(), path.get()), -1);
  }
  EXPECT_EQ(ReadFileBytes(dir / "ka.zepa"), "old");
  int files = 0;
  // The bool counts as 0 or 1, so this adds up the regular files.
  for (const auto& f : std::filesystem::directory_iterator(dir.path())) files += f.is_regular_file();
  EXPECT_EQ(files, 1);  // no temporary file left behind
}

// A valid file image of the example entry, made by the writer.
std::string ExampleImage() {
  TempDir dir;
  Entry src;
  FillExample(src.get());
  Str path(dir / "x.zepa");
  EXPECT_EQ(Quor_ZEPA_Save(src.get(), path.get()), 1);
  return ReadFileBytes(dir / "x.zepa");
}

TEST(ZEPALoad, HeaderCodes) {
  const std::string good = ExampleImage();
  struct Case {
    const char* what;
    std::string bytes;
    int code;
  };
  // Overwrites bytes in a copy of the good image without changing its length. Offset 0 is the
  // magic, 8 the version, 12 the DATA tag and 16 to 23 the length.
  auto with = [&](size_t at, const std::string& patch) {
    std::string b = good;
    b.replace(at, patch.size(), patch);
    return b;
  };
  std::string v0 = good, v2 = good;
  v0[8] = 0;
  v2[8] = 2;
  std::string shortL = good;
  // The length 132 fits in its lowest byte, so changing that byte alone makes it 4, less than the
  // 8 bytes that hop and noise size need.
  shortL[16] = 4;
  // Read as a signed number this version would be -1 and pass as older than 1, like version 0; the
  // loader has to refuse it as it does version 2.
  std::string hugeVersion = with(8, std::string("\xff\xff\xff\xff", 4));
  // The expected codes also fix the order of checks: a file short by one byte gives -7 for its
  // length, not -6 for its CRC. The last case sets the upper half of the length to 1, making it
  // 2^32 + 132, so a loader that kept only the low 32 bits would see the right size and miss it.
  const Case cases[] = {
      {"valid", good, 1},
      {"version 0", v0, 1},
      {"version 2", v2, -3},
      {"version 0xffffffff", hugeVersion, -3},
      {"magic", with(0, "ZEPB"), -2},
      {"DATA tag", with(12, "DATB"), -4},
      {"L < 8", shortL, -5},
      {"47 bytes", good.substr(0, 47), -1},
      {"empty", "", -1},
      {"block runs past the file", good.substr(0, good.size() - 1), -7},
      {"L beyond 4 GiB", with(20, std::string("\x01\0\0\0", 4)), -7},
  };
  for (const Case& c : cases) {
    Entry e;
    EXPECT_EQ(LoadBytes(e.get(), c.bytes), c.code) << c.what;
  }
  Entry e;
  Str missing("/nonexistent-folder-zepa/x.zepa");
  EXPECT_EQ(Quor_ZEPA_Load(e.get(), missing.get()), -1);
}

TEST(ZEPALoad, EveryFlippedBlockByteFailsTheCrc) {
  const std::string good = ExampleImage();
  for (size_t at = 24; at < good.size(); at++) {
    std::string bad = good;
    // Flips a single bit, which a CRC-32 is bound to detect. Starting at 24 leaves the header out,
    // as its fields have codes of their own.
    bad[at] = static_cast<char>(bad[at] ^ 0x01);
    Entry e;
    ASSERT_EQ(Quor_ZEPA_LoadBuffer(e.get(), bad.data(), static_cast<long long>(bad.size())), -6) << "byte " << at;
  }
}

TEST(ZEPALoad, MalformedBlocks) {
  struct Case {
    const char* what;
    std::string block;
    int code;
  };
  // A leading pulse chunk keeps every file above the 48-byte minimum.
  auto lead = [](std::string b) {
    b += "PULS";
    PutU32(b, 4);
    for (uint32_t p : {1u, 2u, 3u, 4u}) PutU32(b, p);
    return b;
  };
  // Hop and noise size take 8 bytes and the leading pulse chunk 24, which with the 24-byte header
  // gives 56. Without the pulses the shortest case would be 32 bytes and fail with -1 before its
  // chunks were read.
  auto base = [&] { return lead(BlockStart(256, 2)); };
  std::vector<Case> cases;
  {
    std::string b = base() + "XXXX";
    cases.push_back({"unknown tag", b, -23333});
  }
  {
    std::string b = base() + "FRME";
    PutU32(b, 1);
    // The record is well formed apart from its tag, so -255 can only come from the tag check.
    AddFrame(b, 0, {100.0f}, 2, "FRMX");
    b += "EOL3";
    cases.push_back({"frame without FRMB", b, -255});
  }
  {
    std::string b = base();
    cases.push_back({"no EOL3 at all", b, -7});
  }
  {
    std::string b = base() + "PULS";
    PutU32(b, 1);
    PutU32(b, 5);
    b += "EOL";
    cases.push_back({"cut end tag", b, -7});
  }
  {
    std::string b = base() + "FRME";
    // With noise size 2 even a frame without harmonics takes 12 + 8 = 20 bytes, so a million of
    // them would need 20 MB. The count has to be refused against the bytes left.
    PutU32(b, 1000000);
    AddFrame(b, 0, {100.0f}, 2);
    b += "EOL3";
    cases.push_back({"frame count beyond the block", b, -7});
  }
  {
    std::string b = base() + "FRME";
    // As a signed 32-bit number this is -1.
    PutU32(b, 0xFFFFFFFFu);
    b += "EOL3";
    cases.push_back({"negative frame count", b, -7});
  }
  {
    std::string b = base() + "FRME";
    PutU32(b, 1);
    b += "FRMB";
    PutU32(b, 0);
    // At 12 bytes per harmonic this count needs 3 * 2^32 bytes, which wraps to 0 in 32-bit
    // arithmetic and would then seem to fit.
    PutU32(b, 0x40000000u);
    b += "EOL3";
    b += std::string(8, '\0');
    cases.push_back({"harmonic count beyond the block", b, -7});
  }
  {
    std::string b = base() + "FRME";
    PutU32(b, 1);
    b += "FRMB";
    PutU32(b, 0);
    // This is -2 when signed. The zero bytes that follow give a loader something to read if it
    // went on past the count.
    PutU32(b, 0xFFFFFFFEu);
    b += std::string(16, '\0');
    cases.push_back({"negative harmonic count", b, -7});
  }
  {
    std::string b = base() + "FRME";
    // Two records of at least 20 bytes need 40, and 48 are present, so the frame count alone looks
    // possible. The cut shows only when the second record is read.
    PutU32(b, 2);
    AddFrame(b, 0, {100.0f, 200.0f}, 2);
    b += "FRMB";
    cases.push_back({"second frame record cut", b, -7});
  }
  {
    std::string b = base() + "PULS";
    PutU32(b, 3);
    PutU32(b, 1);
    PutU32(b, 2);
    cases.push_back({"pulse run cut", b, -7});
  }
  {
    std::string b = base() + "PULS";
    // The lowest signed 32-bit value; times 4 bytes it wraps to 0 in 32 bits, so the sign has to
    // be looked at before the size.
    PutU32(b, 0x80000000u);
    b += "EOL3";
    cases.push_back({"negative pulse count", b, -7});
  }
  {
    // A noise size of -1 would make a record 4 bytes smaller than its fixed fields, so size sums
    // built on it would come out too low.
    std::string b = lead(BlockStart(256, -1)) + "FRME";
    PutU32(b, 1);
    AddFrame(b, 0, {100.0f}, 0);
    b += "EOL3";
    cases.push_back({"negative noise size with frames", b, -7});
  }
  {
    std::string b = lead(BlockStart(256, 0x7FFFFFFF)) + "FRME";
    PutU32(b, 1);
    AddFrame(b, 0, {}, 0);
    b += "EOL3";
    cases.push_back({"noise size beyond the block", b, -7});
  }
  {
    // Frame count times record size beyond 64 bits.
    std::string b = lead(BlockStart(256, 0x6F000002)) + "FRME";
    // A record would take 12 + 4 * 0x6F000002 bytes, about 7.45e9, and this count is about 1.56e9.
    // The product, near 1.16e19, is past the signed 64-bit limit of about 9.22e18 and would turn
    // negative, passing a plain "fits in the block" test.
    PutU32(b, 0x5D000001u);
    AddFrame(b, 0, {}, 0);
    b += "EOL3";
    cases.push_back({"frame count times a huge noise size", b, -7});
  }
  for (const Case& c : cases) {
    Entry e;
    // FileImage supplies a matching CRC, so these blocks get past the checksum and reach the chunk
    // reader.
    EXPECT_EQ(LoadBytes(e.get(), FileImage(c.block)), c.code) << c.what;
  }
}

TEST(ZEPALoad, ChunksAppendInAnyOrderAndStopAtEndTag) {
  std::string b = BlockStart(128, 2) + "PULS";
  PutU32(b, 2);
  PutU32(b, 7);
  PutU32(b, 9);
  b += "FRME";
  PutU32(b, 1);
  AddFrame(b, 50, {110.0f, 220.0f}, 2);
  b += "FRME";
  PutU32(b, 2);
  AddFrame(b, 60, {}, 2);
  AddFrame(b, 70, {330.0f}, 2);
  b += "PULS";
  PutU32(b, 1);
  PutU32(b, 11);
  b += "EOL3";
  b += "garbage after the end tag";
  Entry e;
  ASSERT_EQ(LoadBytes(e.get(), FileImage(b)), 1);
  EXPECT_EQ(e->HopSize, 128);
  EXPECT_EQ(e->NoizSize, 2);
  // One frame from the first FRME chunk and two from the second make three, so the last index is
  // 2. The pulses 7, 9 and 11 are gathered from two chunks in the same way.
  ASSERT_EQ(e->Frames_Index, 2);
  EXPECT_EQ(e->Frames[0].Pos, 50);
  EXPECT_EQ(e->Frames[0].Freq_Index, 1);
  // Exact comparison holds because 220 / 1000 in float rounds to the same value as the literal
  // 0.22f.
  EXPECT_EQ(e->Frames[0].Ampl[1], 0.22f);
  EXPECT_EQ(e->Frames[1].Freq_Index, -1);
  EXPECT_EQ(e->Frames[2].Phse[0], -0.33f);
  EXPECT_EQ(e->Frames[2].Noiz[1], -1.0f);
  ASSERT_EQ(e->Pulses_Index, 2);
  EXPECT_EQ(e->Pulses[2], 11);

  // A second load into the same entry appends after what it holds.
  ASSERT_EQ(LoadBytes(e.get(), FileImage(b)), 1);
  EXPECT_EQ(e->Frames_Index, 5);
  EXPECT_EQ(e->Frames[3].Pos, 50);
  EXPECT_EQ(e->Pulses_Index, 5);
}

TEST(ZEPALoad, ManyFramesGrowTheList) {
  TempDir dir;
  Entry src;
  src->HopSize = 256;
  src->NoizSize = 16;
  Quor_DB_Entry_ResizeFrames(src.get(), 500);
  for (int i = 0; i < 500; i++) {
    src->Frames[i].Pos = 256 * i;
    // The harmonic count runs from 0 to 39 and starts again, so empty frames also turn up in the
    // middle of the list, at 40, 80 and so on.
    Quor_DB_Frame_Resize(&src->Frames[i], i % 40);
    // The values are whole or half numbers, which float holds exactly, and they depend on both
    // indices, so misplaced frames or harmonics are noticed.
    for (int k = 0; k < i % 40; k++) src->Frames[i].Freq[k] = src->Frames[i].Ampl[k] = src->Frames[i].Phse[k] = i + k * 0.5f;
    Quor_DB_Frame_AllocNoiz(&src->Frames[i], 16);
  }
  Quor_DB_Entry_ResizePulses(src.get(), 1000);
  for (int i = 0; i < 1000; i++) src->Pulses[i] = 100 * i;
  Str path(dir / "big.zepa");
  ASSERT_EQ(Quor_ZEPA_Save(src.get(), path.get()), 1);
  Entry back;
  ASSERT_EQ(Quor_ZEPA_Load(back.get(), path.get()), 1);
  ExpectSameData(*src, *back);
  // Shrinking destroys the surplus frames.
  Quor_DB_Entry_ResizeFrames(back.get(), 3);
  EXPECT_EQ(back->Frames_Index, 2);
}

TEST(ZEPAPrint, Format) {
  Entry e;
  e->HopSize = 256;
  e->NoizSize = 2;
  Quor_DB_Entry_ResizeFrames(e.get(), 1);
  e->Frames[0].Pos = 42;
  Quor_DB_Frame_Resize(&e->Frames[0], 1);
  e->Frames[0].Freq[0] = 220.5f;
  e->Frames[0].Ampl[0] = 0.25f;
  e->Frames[0].Phse[0] = -1.5f;
  Quor_DB_Frame_AllocNoiz(&e->Frames[0], 2);
  e->Frames[0].Noiz[0] = -3;
  e->Frames[0].Noiz[1] = -4;
  Quor_DB_Entry_ResizePulses(e.get(), 2);
  e->Pulses[0] = 5;
  e->Pulses[1] = 300;
  // WaveSize is set while Wave stays null, so printing may use the number but must not touch
  // samples.
  e->WaveSize = 1000;
  e->WaveSamprate = 44100;
  e->VOT = 7;
  e->InvarLeft = 8;
  e->InvarRight = 9;
  testing::internal::CaptureStdout();
  Quor_DB_PrintEntry(e.get());
  std::string out = testing::internal::GetCapturedStdout();
  // The text is compared byte for byte. The noise list writes ", " after its last value too and
  // then two backspaces, which move a terminal's cursor back over it; in captured output they
  // remain as characters.
  EXPECT_EQ(out,
            "Quor_DB_Entry:\n    HopSize = 256, NoizSize = 2, \n    Frame count = 1, Pulse count = 2, \n    FRME\n"
            "     |--Pos = 42, Cnt = 1\n"
            "     |  #0: Freq = 220.500000, Ampl = 0.250000, Phse = -1.500000.\n"
            "     |  Noiz = [-3.000000, -4.000000, \b\b]\n"
            "    PULS\n"
            "     |  #0 = 5\n"
            "     |  #1 = 300\n"
            "    EOL3\n"
            "    WaveSize = 1000, WaveSamprate = 44100, VOT = 7, InvarLeft = 8, InvarRight = 9.\n");
}

// A unit folder with a Lumo file, a database file and a mono wave.
struct UnitFolder {
  // The folder must stay the first member: members are initialised in the order they are declared,
  // and both paths below are built from it.
  TempDir dir;
  Str dirPath{dir.path()};
  Str lumoPath{dir / "Lumo.json"};
  // The default document gives ka all four numbers and sa only VOT, so tests can tell a full entry
  // from a sparse one.
  explicit UnitFolder(const std::string& lumo =
                          "{\"Entries\": {\"ka\": {\"VOT\": 4410, \"InvarLeft\": 8820, \"InvarRight\": 9000, "
                          "\"Overlap\": 77}, \"sa\": {\"VOT\": 1}}}") {
    WriteFileBytes(dir / "Lumo.json", lumo);
  }
  // Writes the database and the wave but adds nothing to Lumo.json. The sample count is per
  // channel, so a stereo unit of 1000 samples gets 2000 interleaved values.
  void AddUnit(const std::string& name, int samples = 2000, int channels = 1) {
    Entry src;
    FillExample(src.get());
    Str path(dir / (name + ".zepa"));
    EXPECT_EQ(Quor_ZEPA_Save(src.get(), path.get()), 1);
    zepa_test::WriteWav16(dir / (name + ".wav"), zepa_test::Sine(440, 0.5, samples * channels), 22050, channels);
  }
};

TEST(ZEPAUnit, LoadEntryFillsEverything) {
  UnitFolder u;
  u.AddUnit("ka");
  Entry e;
  Str name("ka");
  ASSERT_EQ(Quor_DB_LoadEntry(e.get(), name.get(), u.dirPath.get(), u.lumoPath.get()), 1);
  EXPECT_EQ(e->VOT, 4410);
  EXPECT_EQ(e->InvarLeft, 8820);
  EXPECT_EQ(e->InvarRight, 9000);
  EXPECT_EQ(e->WaveSize, 2000);
  EXPECT_EQ(e->WaveSamprate, 22050);
  ASSERT_NE(e->Wave, nullptr);
  auto sine = zepa_test::Sine(440, 0.5, 2000);
  // The wave passes through 16-bit samples, so one step of that scale is allowed as error.
  EXPECT_NEAR(e->Wave[1000], sine[1000], 1.0 / 32767);
  Entry example;
  FillExample(example.get());
  ExpectSameData(*example, *e);
}

TEST(ZEPAUnit, LoadEntryFailures) {
  UnitFolder u;
  u.AddUnit("ka");
  u.AddUnit("st", 1000, 2);
  u.AddUnit("ulaw");
  std::string ulaw = zepa_test::ReadFileBytes(u.dir / "ulaw.wav");
  ulaw[20] = 7;  // u-law samples: the reader does not decode them
  WriteFileBytes(u.dir / "ulaw.wav", ulaw);
  u.AddUnit("nowave");
  ::unlink((u.dir / "nowave.wav").c_str());
  // A unit the Lumo file does not list loads with zero Lumo numbers.
  u.AddUnit("unlisted");
  {
    Entry e;
    // Starts from a value other than zero, to show that loading writes the 0 rather than leaving
    // the field alone.
    e->VOT = 99;
    Str name("unlisted");
    EXPECT_EQ(Quor_DB_LoadEntry(e.get(), name.get(), u.dirPath.get(), u.lumoPath.get()), 1);
    EXPECT_EQ(e->VOT, 0);
    EXPECT_EQ(e->InvarRight, 0);
  }
  {
    // A stereo wave loads as the mean of its channels.
    Entry e;
    Str name("st");
    EXPECT_EQ(Quor_DB_LoadEntry(e.get(), name.get(), u.dirPath.get(), u.lumoPath.get()), 1);
    ASSERT_EQ(e->WaveSize, 1000);
    auto x = zepa_test::Sine(440, 0.5, 2000);
    // Sample 300 of the mono result comes from the interleaved pair at 600 and 601.
    EXPECT_NEAR(e->Wave[300], (x[600] + x[601]) / 2, 1.0 / 32767);
  }
  Str ka("ka"), ulawName("ulaw"), nowave("nowave"), nozepa("nozepa");
  Str badLumo(u.dir / "missing.json");
  // Apart from ka, these names are not in Lumo.json either. The "unlisted" unit above loads
  // without being listed, so that cannot be what makes them fail.
  struct Case {
    const char* what;
    const String* name;
    const String* lumo;
  } cases[] = {
      {"missing Lumo file", ka.get(), badLumo.get()},
      {"missing database", nozepa.get(), u.lumoPath.get()},
      {"undecodable wave", ulawName.get(), u.lumoPath.get()},
      {"missing wave", nowave.get(), u.lumoPath.get()},
  };
  for (const Case& c : cases) {
    Entry e;
    EXPECT_EQ(Quor_DB_LoadEntry(e.get(), c.name, u.dirPath.get(), c.lumo), -1) << c.what;
  }
}

TEST(ZEPAUnit, UnsafeNamesAreRefusedByEveryHelper) {
  UnitFolder u;
  // A real unit one level up that a ".." name would reach.
  u.AddUnit("ka");
  ::mkdir((u.dir / "sub").c_str(), 0755);
  // The helpers are pointed at the subfolder, from where "../ka" leads to the unit just made. A
  // loader that merely joined the paths would find files there instead of failing.
  Str sub(u.dir / "sub");
  const char* names[] = {"", "/etc/passwd", "../ka", "a/b", "a\\b", ".."};
  for (const char* n : names) {
    Str name(n);
    Entry e;
    FillExample(e.get());
    testing::internal::CaptureStderr();
    EXPECT_EQ(Quor_DB_LoadEntry(e.get(), name.get(), sub.get(), u.lumoPath.get()), -1) << n;
    EXPECT_EQ(Quor_DB_ZEPAWriteEntry(e.get(), name.get(), sub.get()), -1) << n;
    EXPECT_EQ(Quor_DB_LumoWriteEntry(e.get(), name.get(), u.lumoPath.get()), -1) << n;
    EXPECT_EQ(Quor_DB_WaveWriteEntry(e.get(), name.get(), sub.get()), -1) << n;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string("[Error] Unsafe unit name '") + n + "'.\n"), std::string::npos) << err;
  }
  // Names that merely contain dots are fine.
  for (const char* n : {"a..b", ".a", "...", "ka"}) {
    // Only the whole name ".." means the parent folder; two dots inside a longer name, or three
    // alone, are ordinary file names.
    Str name(n);
    EXPECT_EQ(Quor_IsSafeUnitName(name.get()), 1) << n;
  }
  // A name holding a NUL byte would cut the path short.
  String nul;
  String_Ctor(&nul);
  String_SetChars(&nul, "kaX");
  // The NUL is put in afterwards, as a C string literal would end at it and the name would arrive
  // as plain "ka".
  String_SetChar(&nul, 2, '\0');
  EXPECT_EQ(Quor_IsSafeUnitName(&nul), 0);
  String_Dtor(&nul);
  // Control characters would forge lines in oto.ini and messages; UTF-8 is fine.
  for (const char* n : {"ka\n", "\rka", "k\ta", "ka\x1b[2J", "ka\x7f", "\x01"}) {
    Str name(n);
    EXPECT_EQ(Quor_IsSafeUnitName(name.get()), 0) << n;
  }
  // UTF-8 bytes from 0x80 up are negative where char is signed, so a bare "less than 0x20" test
  // would take them for control characters. The space is allowed too.
  Str kana("\xE3\x81\x8B \xC2\xA0");
  EXPECT_EQ(Quor_IsSafeUnitName(kana.get()), 1);
  // A control byte is shown escaped so the message stays on one line.
  Str nl("a\nb/");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Quor_CheckUnitName(nl.get()), 0);
  // The newline appears as the four characters \x0A, while the slash, though also not allowed, is
  // printed as it is.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Error] Unsafe unit name 'a\\x0Ab/'.\n");
}

// Returns the load code if the document cannot be read, otherwise the lookup code. The caller must
// have constructed *out. The Lumo object is destroyed on both paths, a failed load included.
int ReadLumo(const std::string& path, const char* name, Quor_Lumo_Entry* out) {
  Quor_Lumo lumo;
  Str p(path);
  int r = Quor_Lumo_CtorLoad(&lumo, p.get());
  if (r == 1) {
    Str n(name);
    r = Quor_Lumo_GetEntry(&lumo, out, n.get());
  }
  Quor_Lumo_Dtor(&lumo);
  return r;
}

TEST(ZEPAUnit, LumoWriteKeepsOverlapAndOtherUnits) {
  UnitFolder u;
  Entry e;
  e->VOT = 1;
  e->InvarLeft = 2;
  e->InvarRight = 3;
  // Written as "KA" but read back as "ka": the update has to find the existing entry regardless of
  // case, which the kept Overlap of 77 confirms.
  Str ka("KA");
  ASSERT_EQ(Quor_DB_LumoWriteEntry(e.get(), ka.get(), u.lumoPath.get()), 1);
  Quor_Lumo_Entry le;
  Quor_Lumo_Entry_Ctor(&le);
  ASSERT_EQ(ReadLumo(u.dir / "Lumo.json", "ka", &le), 1);
  EXPECT_EQ(le.VOT, 1);
  EXPECT_EQ(le.InvarLeft, 2);
  EXPECT_EQ(le.InvarRight, 3);
  EXPECT_EQ(le.Overlap, 77);
  // Destroyed and constructed again between reads, so numbers from one unit cannot pass for those
  // of the next.
  Quor_Lumo_Entry_Dtor(&le);
  Quor_Lumo_Entry_Ctor(&le);
  ASSERT_EQ(ReadLumo(u.dir / "Lumo.json", "sa", &le), 1);
  EXPECT_EQ(le.VOT, 1);
  Quor_Lumo_Entry_Dtor(&le);

  // A new unit is appended.
  Str ta("ta");
  ASSERT_EQ(Quor_DB_LumoWriteEntry(e.get(), ta.get(), u.lumoPath.get()), 1);
  Quor_Lumo_Entry_Ctor(&le);
  EXPECT_EQ(ReadLumo(u.dir / "Lumo.json", "ta", &le), 1);
  EXPECT_EQ(le.InvarRight, 3);
  Quor_Lumo_Entry_Dtor(&le);
}

TEST(ZEPAUnit, LumoWriteLeavesUnparsableFileAlone) {
  // Two closing braces are missing, so parsing fails. Saving a new document here would lose the
  // user's text, hence the comparison with the original bytes below.
  UnitFolder u("{\"Entries\": {\"ka\": {\"VOT\": 5}");
  Entry e;
  Str ka("ka");
  EXPECT_EQ(Quor_DB_LumoWriteEntry(e.get(), ka.get(), u.lumoPath.get()), -1);
  EXPECT_EQ(ReadFileBytes(u.dir / "Lumo.json"), "{\"Entries\": {\"ka\": {\"VOT\": 5}");

  // A document without "Entries" cannot take the unit: nothing is written.
  UnitFolder noEntries("{\"Other\": 1}");
  EXPECT_EQ(Quor_DB_LumoWriteEntry(e.get(), ka.get(), noEntries.lumoPath.get()), -1);
  EXPECT_EQ(ReadFileBytes(noEntries.dir / "Lumo.json"), "{\"Other\": 1}");

  // Only a missing file starts a new document.
  TempDir fresh;
  Str path(fresh / "Lumo.json");
  e->VOT = 12;
  ASSERT_EQ(Quor_DB_LumoWriteEntry(e.get(), ka.get(), path.get()), 1);
  Quor_Lumo_Entry le;
  Quor_Lumo_Entry_Ctor(&le);
  EXPECT_EQ(ReadLumo(fresh / "Lumo.json", "ka", &le), 1);
  EXPECT_EQ(le.VOT, 12);
  Quor_Lumo_Entry_Dtor(&le);
}

TEST(ZEPAUnit, WaveAndDatabaseWriteBack) {
  TempDir dir;
  Str d(dir.path());
  Str name("ka");
  Entry e;
  FillExample(e.get());
  e->WaveSize = 3;
  e->WaveSamprate = 32000;
  // The buffer is handed to the entry as a raw pointer; the test does not free it itself.
  e->Wave = static_cast<float*>(std::malloc(3 * sizeof(float)));
  e->Wave[0] = 0.5f;
  e->Wave[1] = -0.5f;
  e->Wave[2] = 1.0f;
  ASSERT_EQ(Quor_DB_WaveWriteEntry(e.get(), name.get(), d.get()), 1);
  ASSERT_EQ(Quor_DB_ZEPAWriteEntry(e.get(), name.get(), d.get()), 1);
  std::string wav = ReadFileBytes(dir / "ka.wav");
  // A 44-byte header and three 16-bit samples.
  ASSERT_EQ(wav.size(), 44u + 6u);
  EXPECT_EQ(GetU32(wav, 24), 32000u);
  // GetU32 reads two samples at once; the mask keeps the first, and the cast restores its sign.
  EXPECT_EQ(static_cast<int16_t>(GetU32(wav, 44) & 0xFFFF), 16384);  // 0.5 rounded to the nearest step
  int files = 0;
  for (const auto& f : std::filesystem::directory_iterator(dir.path())) files += f.is_regular_file();
  EXPECT_EQ(files, 2);  // ka.wav and ka.zepa, no temporary left
  Entry back;
  Str zepa(dir / "ka.zepa");
  ASSERT_EQ(Quor_ZEPA_Load(back.get(), zepa.get()), 1);
  ExpectSameData(*e, *back);

  Str nowhere("/nonexistent-folder-zepa");
  EXPECT_EQ(Quor_DB_WaveWriteEntry(e.get(), name.get(), nowhere.get()), -1);
  EXPECT_EQ(Quor_DB_ZEPAWriteEntry(e.get(), name.get(), nowhere.get()), -1);
}

TEST(ZEPAUnit, RealRecordingLoadsWithItsDatabase) {
  ZEPA_REQUIRE_FIXTURES();
  UnitFolder u;
  Entry src;
  FillExample(src.get());
  Str zepa(u.dir / "ka.zepa");
  // Saved directly instead of through AddUnit, which would also write a ka.wav, and symlink fails
  // when the name is already taken.
  ASSERT_EQ(Quor_ZEPA_Save(src.get(), zepa.get()), 1);
  ASSERT_EQ(::symlink(zepa_test::Fixture("ka.wav").c_str(), (u.dir / "ka.wav").c_str()), 0);
  Entry e;
  Str name("ka");
  ASSERT_EQ(Quor_DB_LoadEntry(e.get(), name.get(), u.dirPath.get(), u.lumoPath.get()), 1);
  EXPECT_EQ(e->WaveSamprate, 44100);
  EXPECT_GT(e->WaveSize, 30000);
  float peak = 0;
  for (int i = 0; i < e->WaveSize; i++) peak = std::max(peak, std::fabs(e->Wave[i]));
  // The bounds are loose because the content is a real recording: it must not be silent, and it
  // must stay within full scale apart from a little rounding.
  EXPECT_GT(peak, 0.05f);
  EXPECT_LE(peak, 1.0001f);
}

}  // namespace
