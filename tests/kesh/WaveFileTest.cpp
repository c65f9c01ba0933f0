/*
 * Checks a WAV reader and writer from both sides: byte strings are assembled as RIFF files, saved
 * to a temporary directory and opened, and written files are read back as raw bytes. The builder
 * helpers nest (integers into chunks, chunks into a RIFF file), so a test can vary one header
 * detail and leave the rest valid. The fixture shares one reader/writer object and one path string
 * among its helpers, and format fields set or read in one step stay in force for a later save.
 * Reading goes open, fetch, close; writing goes set format, save, write samples, finish, and the
 * bytes are inspected after the finish.
 */
#include "kesh/WaveFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "Signals.h"
#include "TempDir.h"

namespace {

using zepa_test::ReadFileBytes;
using zepa_test::TempDir;
using zepa_test::WriteFileBytes;

// Low byte first, so 0x1234 becomes 34 12. The braces build the string from a list of two chars,
// which keeps a zero byte that a C string would end at.
std::string U16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string U32(uint32_t v) { return U16(uint16_t(v & 0xFFFF)) + U16(uint16_t(v >> 16)); }
// The size field records the body without its pad byte, as RIFF requires. A body of "abc" stores
// size 3 but takes 4 + 4 + 3 + 1 = 12 bytes.
std::string Chunk(const std::string& id, const std::string& body) {
  std::string c = id + U32(uint32_t(body.size())) + body;
  if (body.size() & 1) c += '\0';
  return c;
}
// `extra` counts the bytes after the basic 16, including the two-byte field that gives the length
// of the extension. So 2 makes an 18-byte body with an empty extension, and 24 makes a 40-byte
// body with 22 filler bytes. It must be 0 or at least 2, since 1 would ask for a string of
// negative length. The rates multiply before dividing by 8, so 12-bit mono gets a block align of
// 12 / 8 = 1.
std::string Fmt(int channels, int rate, int bits, int extra = 0, int tag = 1) {
  std::string b = U16(uint16_t(tag)) + U16(uint16_t(channels)) + U32(uint32_t(rate)) +
                  U32(uint32_t(rate * channels * bits / 8)) + U16(uint16_t(channels * bits / 8)) +
                  U16(uint16_t(bits));
  if (extra) b += U16(uint16_t(extra - 2)) + std::string(extra - 2, 'x');
  return Chunk("fmt ", b);
}
// A WAVE_FORMAT_EXTENSIBLE format chunk whose subformat GUID carries `code`
// (with the standard tail unless `tail` says otherwise).
std::string FmtExtensible(int channels, int rate, int bits, int code,
                          const std::string& tail = std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14)) {
  // The body comes to 40 bytes: the basic 16, the extension length of 2, and the 22 that length
  // announces (valid bits 2, channel mask 4, GUID 16). `code` fills the first two GUID bytes and
  // `tail` must supply the other 14.
  std::string b = U16(0xFFFE) + U16(uint16_t(channels)) + U32(uint32_t(rate)) +
                  U32(uint32_t(rate * channels * bits / 8)) + U16(uint16_t(channels * bits / 8)) +
                  U16(uint16_t(bits)) + U16(22) + U16(uint16_t(bits)) + U32(channels == 2 ? 3 : 4) +
                  U16(uint16_t(code)) + tail;
  return Chunk("fmt ", b);
}
// Little-endian integers of `bytes` bytes each.
std::string Ints(const std::vector<int64_t>& v, int bytes) {
  // The cast to unsigned gives the two's complement pattern, so negative values need no special
  // case: -1 in 3 bytes is FF FF FF. Bits above the requested width are dropped.
  std::string s;
  for (int64_t x : v)
    for (int k = 0; k < bytes; k++) s += char(uint64_t(x) >> (8 * k) & 0xFF);
  return s;
}
// Copies the bit pattern rather than the value, so NaN, infinities and the sign of zero reach the
// file unchanged.
std::string Floats(const std::vector<float>& v) {
  std::string s;
  for (float x : v) {
    uint32_t u;
    std::memcpy(&u, &x, 4);
    s += U32(u);
  }
  return s;
}
std::string Samples16(const std::vector<int16_t>& v) {
  std::string s;
  for (int16_t x : v) s += U16(uint16_t(x));
  return s;
}
// The RIFF size covers "WAVE" and the chunks but not the 8 bytes before them, so it is the file
// length minus 8.
std::string Riff(const std::string& chunks) { return "RIFF" + U32(uint32_t(4 + chunks.size())) + "WAVE" + chunks; }

// Each byte passes through uint8_t so that a char above 0x7F is not sign-extended over its
// neighbours. The top byte is widened to unsigned before the shift by 24, which would otherwise
// reach the sign bit of an int. Offsets are not checked, so the string must hold four bytes from
// `o`.
uint32_t At32(const std::string& b, size_t o) {
  return uint8_t(b[o]) | uint8_t(b[o + 1]) << 8 | uint8_t(b[o + 2]) << 16 | uint32_t(uint8_t(b[o + 3])) << 24;
}
// The result is signed, which suits samples; a header field above 32767 would come back negative.
int16_t At16(const std::string& b, size_t o) { return int16_t(uint8_t(b[o]) | uint8_t(b[o + 1]) << 8); }

// The objects under test have explicit constructor and destructor functions, so SetUp and TearDown
// must pair them for each test. Values in `w` carry over between helper calls within a test, and
// some tests depend on that.
class WaveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WaveFile_Ctor(&w);
    String_Ctor(&path);
  }
  void TearDown() override {
    WaveFile_Dtor(&w);
    String_Dtor(&path);
  }
  int OpenBytes(const std::string& bytes) {
    WriteFileBytes(dir / "in.wav", bytes);
    return OpenPath(dir / "in.wav");
  }
  int OpenPath(const std::string& p) {
    // Closing first lets a loop open file after file with the same `w`. It also runs on a `w` that
    // has been constructed but never opened, so Close has to accept that state.
    WaveFile_Close(&w);
    String_SetChars(&path, p.c_str());
    return WaveFile_Open(&w, &path);
  }
  std::vector<float> All() {
    // Sizes the buffer for the samples in the data plus one spare: 2000 bytes at 2 per sample give
    // 1001 slots. The fallback divisor of 1 avoids dividing by zero when no format has been read.
    std::vector<float> v(w.DataSize / (w.BytePerSample ? w.BytePerSample : 1) + 1, 99.0f);
    // Trims the buffer to the count the fetch returned, so the size of the result is itself a
    // check on that count. It counts interleaved samples, not frames.
    v.resize(WaveFile_FetchAllFloat(&w, v.data()));
    return v;
  }
  // Writes `x` as mono at the given depth and returns the file's bytes.
  std::string WriteMono(const std::vector<float>& x, int bits, int tag = 1) {
    // The format fields have to be in place before Save. They are all set here, so nothing left
    // over from a file opened earlier affects them.
    w.FormatTag = uint16_t(tag);
    w.Channel = 1;
    w.SampleRate = 44100;
    w.ByteRate = 44100 * bits / 8;
    w.BlockAlign = int16_t(bits / 8);
    w.BitPerSample = int16_t(bits);
    String_SetChars(&path, (dir / "out.wav").c_str());
    EXPECT_EQ(WaveFile_Save(&w, &path), 1);
    WaveFile_WriteAllFloat(&w, x.data(), int(x.size()));
    // The bytes are read back after this call, once the file is complete and its size fields can
    // be checked.
    WaveFile_FinishWrite(&w);
    return ReadFileBytes(dir / "out.wav");
  }
  TempDir dir;
  WaveFile w;
  String path;
};

TEST_F(WaveFileTest, CanonicalMono16) {
  std::vector<int16_t> s(1000);
  // The ramp covers both signs, and the two extremes are then put in by hand because it stops at
  // 999 * 7 - 3000 = 3993.
  for (int i = 0; i < 1000; i++) s[i] = int16_t(i * 7 - 3000);
  s[0] = 32767;
  s[1] = -32768;
  ASSERT_EQ(OpenBytes(Riff(Fmt(1, 44100, 16) + Chunk("data", Samples16(s)))), 1);
  EXPECT_EQ(w.Channel, 1);
  EXPECT_EQ(w.SampleRate, 44100);
  EXPECT_EQ(w.BitPerSample, 16);
  EXPECT_EQ(w.DataSize, 2000);
  EXPECT_EQ(w.SampleNum, 1000);
  // 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header.
  EXPECT_EQ(w.DataOffset, 44);
  std::vector<float> v = All();
  ASSERT_EQ(v.size(), 1000u);
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_LT(v[1], -1.0f);  // -32768 lies just beyond full scale
  EXPECT_FLOAT_EQ(v[1], -32768.0f / 32767.0f);
  for (int i = 2; i < 1000; i++) ASSERT_EQ(v[i], float(s[i]) / 32767.0f) << i;
  // FetchAt must agree exactly with the bulk fetch: sample 500 is 500 * 7 - 3000 = 500, read as
  // 500 / 32767.
  EXPECT_EQ(WaveFile_FetchAt(&w, 500), float(s[500]) / 32767.0f);
  EXPECT_EQ(WaveFile_FetchAt(&w, 1000), 0.0f);  // outside the data
  EXPECT_EQ(WaveFile_FetchAt(&w, -1), 0.0f);

  testing::internal::CaptureStdout();
  WaveFile_PrintInfo(&w);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Number of channels: 1\nSample rate: 44100\nByte rate: 88200\nBit per sample: 16\n"
            "Data size: 2000\nSample num: 1000\n");
}

// The offsets start from the plain 44 and add what precedes the samples. The 40-byte format adds
// 24 and the fact chunk 12, giving 80. The "odd" and "abc" chunks add 12 each, so a reader that
// ignored the pad byte would look for the next chunk one byte early. With data ahead of the
// format, samples start at 12 + 8 = 20 and the reader must go on past them to find the format.
TEST_F(WaveFileTest, EveryLayoutOpensToTheSameSamples) {
  const std::vector<int16_t> s = {0, 100, -100, 32767, -32767, 5};
  const std::string data = Chunk("data", Samples16(s));
  const std::string fact = Chunk("fact", U32(6));
  const std::string list = Chunk("LIST", "INFOISFT" + U32(5) + "sox\0\0" + std::string(1, '\0'));
  const std::string cue = Chunk("cue ", U32(1) + std::string(24, '\0'));
  const std::string bext = Chunk("bext", std::string(602, 'b'));
  struct Case {
    const char* name;
    std::string bytes;
    int64_t offset;
  } const cases[] = {
      {"plain", Riff(Fmt(1, 8000, 16) + data), 44},
      {"18-byte fmt", Riff(Fmt(1, 8000, 16, 2) + data), 46},
      {"fmt and fact", Riff(Fmt(1, 8000, 16, 2) + fact + data), 58},
      {"40-byte fmt", Riff(Fmt(1, 8000, 16, 24) + fact + data), 80},
      {"LIST before data", Riff(Fmt(1, 8000, 16) + list + data), 44 + int64_t(list.size())},
      {"cue and bext", Riff(Chunk("bext", "odd") + Fmt(1, 8000, 16) + cue + bext + data),
       44 + 12 + int64_t(cue.size() + bext.size())},
      {"odd chunk padded", Riff(Fmt(1, 8000, 16) + Chunk("junk", "abc") + data), 44 + 12},
      {"data before fmt", Riff(data + Fmt(1, 8000, 16)), 20},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(OpenBytes(c.bytes), 1) << c.name;
    EXPECT_EQ(w.DataOffset, c.offset) << c.name;
    EXPECT_EQ(w.SampleNum, 6) << c.name;
    EXPECT_EQ(w.SampleRate, 8000) << c.name;
    std::vector<float> v = All();
    ASSERT_EQ(v.size(), s.size()) << c.name;
    for (size_t i = 0; i < s.size(); i++) EXPECT_EQ(v[i], float(s[i]) / 32767.0f) << c.name << " " << i;
  }
}

TEST_F(WaveFileTest, RefusedFiles) {
  const std::string data = Chunk("data", Samples16({1, 2}));
  std::string rifx = Riff(Fmt(1, 8000, 16) + data);
  // Turns the file's opening "RIFF" into "RIFX" and leaves the rest valid, so the signature alone
  // causes the refusal.
  rifx[3] = 'X';
  std::string notWave = Riff(Fmt(1, 8000, 16) + data);
  // Offset 8 is the first letter of "WAVE", just after the 8-byte RIFF header.
  notWave[8] = 'A';
  struct Case {
    const char* name;
    std::string bytes;
  } const cases[] = {
      {"RIFX", rifx},
      {"not WAVE", notWave},
      {"no channels", Riff(Fmt(0, 8000, 16) + data)},
      {"no bits", Riff(Fmt(1, 8000, 0) + data)},
      {"no data chunk", Riff(Fmt(1, 8000, 16))},
      {"no fmt chunk", Riff(data)},
      {"short fmt chunk", Riff(Chunk("fmt ", std::string(10, '\1')) + data)},
      {"empty", ""},
      {"header only", "RIFF"},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after one fails.
  for (const Case& c : cases) EXPECT_EQ(OpenBytes(c.bytes), 0) << c.name;
  EXPECT_EQ(OpenPath(dir / "missing.wav"), 0);
  EXPECT_EQ(All().size(), 0u);  // nothing is read from a refused file
}

TEST_F(WaveFileTest, DataSizePastTheEndReadsWhatExists) {
  std::string bytes = Riff(Fmt(1, 8000, 16) + Chunk("data", Samples16({10, 20, 30})));
  // Offset 40 is the size field of the data chunk when the format chunk has 16 bytes.
  bytes.replace(40, 4, U32(0xFFFFFFFFu));  // a streaming writer's placeholder
  bytes += '\x07';                           // and half a sample at the end
  ASSERT_EQ(OpenBytes(bytes), 1);
  // Seven bytes follow the data header. The size is cut to what exists and then down to whole
  // samples, which leaves 6 bytes and 3 samples.
  EXPECT_EQ(w.DataSize, 6);
  EXPECT_EQ(w.SampleNum, 3);
  std::vector<float> v = All();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[2], 30.0f / 32767.0f);
  std::vector<char> raw(w.DataSize);
  // FetchAll copies undecoded bytes, so its count is in bytes and matches DataSize rather than
  // SampleNum.
  EXPECT_EQ(WaveFile_FetchAll(&w, raw.data()), 6);
}

// Every coding a voicebank may hold, read back to the samples it stands for:
// interleaved by FetchAllFloat, one mean per frame by FetchAllFloatMono.
TEST_F(WaveFileTest, EveryDecodableCoding) {
  // Float samples that are not finite are expected to read as 0, while a finite 1.5 beyond full
  // scale is kept as it is.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::string ext = "extensible";
  struct Case {
    const char* name;
    std::string fmt, data;
    int channels, rate;
    std::vector<float> want;  // interleaved
  } const cases[] = {
      {"8-bit", Fmt(1, 8000, 8), std::string("\x80\xFF\x01\x00", 4), 1, 8000, {0.0f, 1.0f, -1.0f, -128.0f / 127}},
      {"16-bit", Fmt(1, 44100, 16), Samples16({0, 32767, -32768, 1234}), 1, 44100,
       {0.0f, 1.0f, -32768.0f / 32767, 1234.0f / 32767}},
      {"24-bit", Fmt(1, 48000, 24), Ints({0, 8388607, -8388608, 1, -1, 0x123456}, 3), 1, 48000,
       {0.0f, 1.0f, float(-8388608.0 / 8388607), float(1 / 8388607.0), float(-1 / 8388607.0),
        float(0x123456 / 8388607.0)}},
      {"32-bit", Fmt(1, 96000, 32), Ints({0, 2147483647, -2147483647, 65536}, 4), 1, 96000,
       {0.0f, 1.0f, -1.0f, float(65536 / 2147483647.0)}},
      {"float", Fmt(1, 22050, 32, 0, 3), Floats({0.0f, 0.5f, -1.0f, 1.5f, nan, -inf}), 1, 22050,
       {0.0f, 0.5f, -1.0f, 1.5f, 0.0f, 0.0f}},
      {"float, 18-byte fmt", Fmt(1, 22050, 32, 2, 3), Floats({0.25f, -0.25f}), 1, 22050, {0.25f, -0.25f}},
      {"stereo 16-bit at 8 kHz", Fmt(2, 8000, 16), Samples16({100, 300, -32767, -32767, 1, 0}), 2, 8000,
       {100.0f / 32767, 300.0f / 32767, -1.0f, -1.0f, 1.0f / 32767, 0.0f}},
      {"extensible 16-bit", FmtExtensible(1, 16000, 16, 1), Samples16({5, -5}), 1, 16000,
       {5.0f / 32767, -5.0f / 32767}},
      {"extensible stereo 24-bit at 192 kHz", FmtExtensible(2, 192000, 24, 1), Ints({8388607, -8388607, 0, 2}, 3), 2,
       192000, {1.0f, -1.0f, 0.0f, float(2 / 8388607.0)}},
      {"extensible 3-channel float", FmtExtensible(3, 44100, 32, 3), Floats({0.5f, 0.25f, 0.75f}), 3, 44100,
       {0.5f, 0.25f, 0.75f}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(OpenBytes(Riff(c.fmt + Chunk("data", c.data))), 1) << c.name;
    EXPECT_EQ(WaveFile_IsDecodable(&w), 1) << c.name;
    EXPECT_EQ(w.Channel, c.channels) << c.name;
    EXPECT_EQ(w.SampleRate, c.rate) << c.name;
    // SampleNum counts frames: six interleaved values in two channels make 3.
    const int frames = int(c.want.size()) / c.channels;
    EXPECT_EQ(w.SampleNum, frames) << c.name;
    std::vector<float> v = All();
    ASSERT_EQ(v.size(), c.want.size()) << c.name;
    for (size_t i = 0; i < v.size(); i++) EXPECT_EQ(v[i], c.want[i]) << c.name << " " << i;
    // The extra slot with a recognisable value shows whether the mono fetch writes past the last
    // frame.
    std::vector<float> mono(frames + 1, 99.0f);
    ASSERT_EQ(WaveFile_FetchAllFloatMono(&w, mono.data()), frames) << c.name;
    for (int f = 0; f < frames; f++) {
      double sum = 0;
      for (int ch = 0; ch < c.channels; ch++) sum += c.want[f * c.channels + ch];
      // Compared within a few units in the last place, because the mean can round differently
      // depending on how it is summed. For the 3-channel case 0.5, 0.25 and 0.75 average to 0.5.
      EXPECT_FLOAT_EQ(mono[f], float(sum / c.channels)) << c.name << " frame " << f;
    }
    EXPECT_EQ(mono[frames], 99.0f) << c.name;  // nothing written past the frames
    // FetchAt indexes interleaved samples, so in the stereo case index 1 is the right channel of
    // frame 0 (300 / 32767) and not the second frame.
    EXPECT_EQ(WaveFile_FetchAt(&w, 1), c.want[1]) << c.name;
  }
}

// Codings the reader does not convert open (the header is there to show) but
// yield no samples, and name themselves for the caller's message.
TEST_F(WaveFileTest, UndecodableCodingsGiveNoSamples) {
  const std::string bytes(12, '\x11');
  struct Case {
    const char* name;
    std::string fmt;
    // The expected text starts with the bit depth; an unrecognised tag follows as four hex digits.
    // An extensible chunk without the standard GUID tail, or too short to hold a GUID, is reported
    // as an unknown subtype.
    const char* coding;
  } const cases[] = {
      {"u-law", Fmt(1, 8000, 8, 0, 7), "8-bit u-law"},
      {"A-law", Fmt(1, 8000, 8, 2, 6), "8-bit A-law"},
      {"MS ADPCM", Fmt(1, 8000, 8, 0, 2), "8-bit ADPCM"},
      {"IMA ADPCM", Fmt(1, 8000, 8, 0, 0x11), "8-bit IMA ADPCM"},
      {"12-bit", Fmt(1, 8000, 12), "12-bit integer PCM"},
      {"64-bit float", Fmt(1, 8000, 64, 0, 3), "64-bit float"},
      {"16-bit float", Fmt(1, 8000, 16, 0, 3), "16-bit float"},
      {"unknown tag", Fmt(1, 8000, 16, 0, 0x55), "16-bit format 0x0055"},
      {"extensible u-law", FmtExtensible(1, 8000, 8, 7), "8-bit u-law"},
      {"extensible, foreign GUID", FmtExtensible(1, 8000, 16, 1, std::string(14, 'g')),
       "16-bit extensible format of unknown subtype"},
      {"extensible, short chunk", Fmt(1, 8000, 16, 2, 0xFFFE), "16-bit extensible format of unknown subtype"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(OpenBytes(Riff(c.fmt + Chunk("data", bytes))), 1) << c.name;
    EXPECT_EQ(WaveFile_IsDecodable(&w), 0) << c.name;
    char text[64];
    WaveFile_DescribeCoding(&w, text, sizeof text);
    EXPECT_STREQ(text, c.coding) << c.name;
    // The marker in the first slot must survive all three fetches, so returning 0 also has to mean
    // that nothing was written there. The stereo fetch gets the two halves of the array as its
    // channels.
    float out[16] = {7, 7};
    EXPECT_EQ(WaveFile_FetchAllFloat(&w, out), 0) << c.name;
    EXPECT_EQ(WaveFile_FetchAllFloatMono(&w, out), 0) << c.name;
    EXPECT_EQ(WaveFile_FetchAllFloatStereo(&w, out, out + 8), 0) << c.name;
    EXPECT_EQ(out[0], 7.0f) << c.name;
    EXPECT_EQ(WaveFile_FetchAt(&w, 0), 0.0f) << c.name;
  }
  // Below one byte per sample (4-bit ADPCM as written) there is no frame size: refused.
  EXPECT_EQ(OpenBytes(Riff(Fmt(1, 8000, 4, 0, 0x11) + Chunk("data", bytes))), 0);
}

// Written in each coding and read back, the integers a file held come back
// unchanged (8 and 16 bits: every value; 24 bits: the ends and a stride
// through the range; 32 bits keep the float's 24 bits, so only the ends and 0
// are exact), and float samples are stored as they are.
TEST_F(WaveFileTest, WrittenCodingsReadBackExactly) {
  struct Case {
    int bits, tag;
    std::vector<int64_t> ints;
  };
  std::vector<int64_t> all8, all16, some24, some32;
  // 8-bit samples are stored unsigned, hence 0 to 255 here and signed ranges for the wider depths.
  for (int v = 0; v < 256; v++) all8.push_back(v);
  for (int v = -32768; v < 32768; v++) all16.push_back(v);
  for (int v = -8388608; v < 8388608; v += 97) some24.push_back(v);
  // The stride of 97 starts at the lower end but last lands on 8388512, so the upper end and the
  // values around zero are added by hand.
  for (int v : {-8388608, -8388607, -1, 0, 1, 8388606, 8388607}) some24.push_back(v);
  // The lowest 32-bit value, -2147483648, cannot be included: divided by 2147483647 it rounds to
  // -1.0f, which is written back as -2147483647.
  for (int64_t v : {-2147483647LL, 0LL, 2147483647LL}) some32.push_back(v);
  for (const Case& c : {Case{8, 1, all8}, Case{16, 1, all16}, Case{24, 1, some24}, Case{32, 1, some32}}) {
    const std::string data = Ints(c.ints, c.bits / 8);
    ASSERT_EQ(OpenBytes(Riff(Fmt(1, 8000, c.bits) + Chunk("data", data))), 1) << c.bits;
    std::vector<float> v = All();
    ASSERT_EQ(v.size(), c.ints.size());
    // `w` changes from reader to writer here; the samples are already held in `v`.
    WaveFile_Close(&w);
    const std::string out = WriteMono(v, c.bits);
    EXPECT_EQ(At16(out, 20), 1);
    EXPECT_EQ(At16(out, 34), c.bits);
    // Compares inside EXPECT_TRUE so that a mismatch prints a short message, not the whole data,
    // which is 131072 bytes for the 16-bit case.
    EXPECT_TRUE(out.substr(44, data.size()) == data) << c.bits << "-bit samples changed";
  }
  // Float output is neither clamped nor rounded: 1.25 stays above full scale and -1e-7 stays
  // nonzero.
  const std::vector<float> x = {0.1f, -0.7f, 1.25f, -1e-7f, 0.0f};
  const std::string out = WriteMono(x, 32, 3);
  EXPECT_EQ(At16(out, 20), 3);
  EXPECT_EQ(out.substr(44), Floats(x));
}

// A writer set like an extensible file gets the plain header of its
// subformat, with the byte rate and block align its frames take.
TEST_F(WaveFileTest, FormatTakenFromAnotherFile) {
  ASSERT_EQ(OpenBytes(Riff(FmtExtensible(2, 48000, 32, 3) + Chunk("data", Floats({0.5f, -0.5f})))), 1);
  WaveFile out;
  // The fixture looks after `w` and `path` only, so this second object and its path string need
  // their own constructor and destructor calls.
  WaveFile_Ctor(&out);
  WaveFile_SetFormatLike(&out, &w);
  String p;
  String_Ctor(&p);
  String_SetChars(&p, (dir / "like.wav").c_str());
  ASSERT_EQ(WaveFile_Save(&out, &p), 1);
  WaveFile_WriteStereo(&out, 0.5f, -0.5f);
  WaveFile_FinishWrite(&out);
  WaveFile_Dtor(&out);
  String_Dtor(&p);
  const std::string b = ReadFileBytes(dir / "like.wav");
  // The tag is the plain float code 3, not the 0xFFFE of the source file.
  EXPECT_EQ(At16(b, 20), 3);
  EXPECT_EQ(At16(b, 22), 2);
  EXPECT_EQ(At32(b, 24), 48000u);
  // Two channels of 4 bytes make 8 bytes per frame, so the byte rate is 384000 and the block align
  // 8.
  EXPECT_EQ(At32(b, 28), 48000u * 8);
  EXPECT_EQ(At16(b, 32), 8);
  EXPECT_EQ(At16(b, 34), 32);
  EXPECT_EQ(b.substr(44), Floats({0.5f, -0.5f}));
}

TEST_F(WaveFileTest, EightBitAndStereo) {
  // The explicit length keeps the last zero byte, where a plain C string would end. 8-bit samples
  // centre on 128 and scale by 127, so 0x00 reads as -128 / 127, just past -1.
  std::string b8 = Riff(Fmt(1, 8000, 8) + Chunk("data", std::string("\x80\xFF\x01\x00", 4)));
  ASSERT_EQ(OpenBytes(b8), 1);
  std::vector<float> v = All();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_EQ(v[1], 1.0f);
  EXPECT_EQ(v[2], -1.0f);
  EXPECT_EQ(v[3], -128.0f / 127.0f);

  ASSERT_EQ(OpenBytes(Riff(Fmt(2, 8000, 16) + Chunk("data", Samples16({1, -1, 2, -2, 3, -3})))), 1);
  EXPECT_EQ(w.SampleNum, 3);
  float l[3], r[3];
  ASSERT_EQ(WaveFile_FetchAllFloatStereo(&w, l, r), 3);
  EXPECT_EQ(l[2], 3.0f / 32767.0f);
  EXPECT_EQ(r[2], -3.0f / 32767.0f);
  // The left and right accessors index by frame: frame 1 holds 2 and -2. Frame 3 equals SampleNum
  // and so is already outside the data.
  EXPECT_EQ(WaveFile_FetchLAt(&w, 1), 2.0f / 32767.0f);
  EXPECT_EQ(WaveFile_FetchRAt(&w, 1), -2.0f / 32767.0f);
  EXPECT_EQ(WaveFile_FetchRAt(&w, 3), 0.0f);
  EXPECT_EQ(WaveFile_FetchLAt(&w, -1), 0.0f);
}

TEST_F(WaveFileTest, WriteMono16) {
  std::string b = WriteMono({0.5f, -0.5f, 1.0f}, 16);
  ASSERT_EQ(b.size(), 50u);
  EXPECT_EQ(b.substr(0, 4), "RIFF");
  // The file length of 50 less the 8 bytes before the counted part.
  EXPECT_EQ(At32(b, 4), 42u);
  EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(At32(b, 16), 16u);
  EXPECT_EQ(At16(b, 20), 1);
  EXPECT_EQ(At16(b, 22), 1);
  EXPECT_EQ(At32(b, 24), 44100u);
  EXPECT_EQ(At32(b, 28), 88200u);
  EXPECT_EQ(At16(b, 32), 2);
  EXPECT_EQ(At16(b, 34), 16);
  EXPECT_EQ(b.substr(36, 4), "data");
  EXPECT_EQ(At32(b, 40), 6u);
  EXPECT_EQ(At16(b, 44), 16384);  // 16383.5, rounded to the nearest step
  // Halves round away from zero on the negative side too: -16383.5 becomes -16384, not -16383.
  EXPECT_EQ(At16(b, 46), -16384);
  EXPECT_EQ(At16(b, 48), 32767);
  // FinishWrite also closes the file, so a caller needs no separate Close before using the object
  // again.
  EXPECT_EQ(w.IsOpen, 0);
  WaveFile_Close(&w);  // closing again is harmless
}

TEST_F(WaveFileTest, OutOfRangeSamplesSaturate) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::string b = WriteMono({1.5f, -1.5f, -1.0f, 1e30f, -inf, nan, -1.00002f}, 16);
  // Full scale is symmetric at 32767, so -1.0 gives -32767, and -32768 is reached only from beyond
  // it: -1.00002 * 32767 is about -32767.66 and rounds to -32768. NaN is written as 0.
  const int16_t want16[] = {32767, -32768, -32767, 32767, -32768, 0, -32768};
  for (int i = 0; i < 7; i++) EXPECT_EQ(At16(b, 44 + 2 * i), want16[i]) << i;

  b = WriteMono({2.0f, -2.0f, 0.0f, 0.999f, -0.999f}, 8);
  EXPECT_EQ(At32(b, 40), 5u);
  EXPECT_EQ(b.size(), 44u + 6u);  // the odd-sized data chunk is padded
  // The RIFF size includes the pad byte (50 - 8 = 42) while the data size of 5 does not, so
  // reopening the file yields 5 samples and not 6.
  EXPECT_EQ(At32(b, 4), 42u);
  const uint8_t want8[] = {255, 0, 128, 255, 1};
  for (int i = 0; i < 5; i++) EXPECT_EQ(uint8_t(b[44 + i]), want8[i]) << i;
  ASSERT_EQ(OpenPath(dir / "out.wav"), 1);
  EXPECT_EQ(w.SampleNum, 5);
}

// Every 16-bit value (and a count that is no multiple of four) reads as
// value / 32767, in the whole-file fetches alike.
TEST_F(WaveFileTest, EverySixteenBitValueReadsExactly) {
  std::vector<int16_t> v;
  // The counter is an int because an int16_t could never exceed 32767 and the loop would not end.
  for (int i = -32768; i <= 32767; i++) v.push_back(int16_t(i));
  // Brings the count to 65539, which leaves a remainder of 3 when divided by four, so a loop
  // working in groups of four must also handle its tail.
  v.insert(v.end(), {-32768, 32767, 1});
  ASSERT_EQ(OpenBytes(Riff(Fmt(1, 44100, 16) + Chunk("data", Samples16(v)))), 1);
  std::vector<float> mono(v.size(), 99.0f);
  ASSERT_EQ(WaveFile_FetchAllFloatMono(&w, mono.data()), int(v.size()));
  const std::vector<float> all = All();
  ASSERT_EQ(all.size(), v.size());
  for (size_t i = 0; i < v.size(); i++) {
    ASSERT_EQ(mono[i], float(v[i]) / 32767.0f) << v[i];
    ASSERT_EQ(all[i], float(v[i]) / 32767.0f) << v[i];
  }
}

// Every integer coding rounds x * step half away from zero and saturates,
// for values at and beside the half steps and spread over the range.
TEST_F(WaveFileTest, IntegerCodingsRoundHalfAwayAndSaturate) {
  struct Coding {
    int bits;
    double step, lo, hi;
  };
  for (const Coding& c : {Coding{8, 127.0, -128, 127}, Coding{16, 32767.0, -32768, 32767},
                          Coding{24, 8388607.0, -8388608, 8388607}, Coding{32, 2147483647.0, -2147483648.0, 2147483647.0}}) {
    std::vector<float> x;
    // The first values test ties near zero and in mid-range; the others sit half a step to either
    // side of each limit, where rounding meets saturation. At 8 bits, 127.5 rounds to 128 and must
    // be held at 127 on the positive side, but -127.5 may become -128.
    for (double k : {0.5, 1.5, 2.5, 100.5, c.hi - 0.5, c.hi + 0.5, -c.lo - 0.5, -c.lo + 0.5})
      for (double sign : {1.0, -1.0}) {
        const float h = float(sign * k / c.step);
        // A half step is often not exact in a float, so the nearest float is tried with its
        // neighbours towards and away from zero. The expected result is later worked out from the
        // stored float, not from `k`.
        x.insert(x.end(), {h, std::nextafter(h, 0.0f), std::nextafter(h, 2.0f * h)});
      }
    // A fixed seed gives the same values on each run, so a failure can be repeated. It must not be
    // zero, because this xorshift would then produce nothing but zeros.
    uint32_t r = 12345;
    for (int i = 0; i < 2000; i++) {
      r ^= r << 13, r ^= r >> 17, r ^= r << 5;
      // Spreads the values over about -1.1 to 1.1, so a share of them falls beyond full scale.
      x.push_back(float(r) / 4294967296.0f * 2.2f - 1.1f);
    }
    const std::string b = WriteMono(x, c.bits);
    const int bps = c.bits / 8;
    ASSERT_EQ(b.size(), 44 + x.size() * bps + ((x.size() * bps) & 1)) << c.bits;
    for (size_t i = 0; i < x.size(); i++) {
      uint32_t u = 0;
      for (int j = 0; j < bps; j++) u |= uint32_t(uint8_t(b[44 + i * bps + j])) << (8 * j);
      // 8-bit samples lose their offset of 128. Wider ones are moved to the top of 32 bits and
      // shifted back to extend the sign: the 24-bit FFFFFF becomes FFFFFF00 and then -1.
      const int64_t got = c.bits == 8 ? int64_t(u) - 128 : int64_t(int32_t(u << (32 - c.bits)) >> (32 - c.bits));
      // Worked in double because a float cannot hold 2147483647 exactly. std::round takes halves
      // away from zero, and clamping comes after rounding.
      const double want = std::clamp(std::round(double(x[i]) * c.step), c.lo, c.hi);
      EXPECT_EQ(got, int64_t(want)) << c.bits << " bits, x = " << x[i];
    }
  }
}

TEST_F(WaveFileTest, SampleBySampleAndStereoWriting) {
  w.Channel = 2;
  w.SampleRate = 8000;
  w.ByteRate = 32000;
  w.BlockAlign = 4;
  w.BitPerSample = 16;
  String_SetChars(&path, (dir / "st.wav").c_str());
  ASSERT_EQ(WaveFile_Save(&w, &path), 1);
  WaveFile_WriteStereo(&w, 0.25f, -0.25f);
  WaveFile_WriteStereo(&w, 1.0f, -1.0f);
  WaveFile_FinishWrite(&w);
  ASSERT_EQ(OpenPath(dir / "st.wav"), 1);
  EXPECT_EQ(w.SampleNum, 2);
  // 0.25 * 32767 = 8191.75, which rounds to 8192.
  EXPECT_EQ(WaveFile_FetchLAt(&w, 0), 8192.0f / 32767.0f);
  EXPECT_EQ(WaveFile_FetchRAt(&w, 1), -1.0f);

  float l[3] = {0.1f, 0.2f, 0.3f}, r[3] = {-0.1f, -0.2f, -0.3f};
  // The stereo format is not set again: it remains in `w` from the file just opened, and Close
  // must leave it there for the next Save.
  WaveFile_Close(&w);
  ASSERT_EQ(WaveFile_Save(&w, &path), 1);
  WaveFile_WriteAllFloatStereo(&w, l, r, 3);
  WaveFile_FinishWrite(&w);
  ASSERT_EQ(OpenPath(dir / "st.wav"), 1);
  EXPECT_EQ(w.DataSize, 12);
  float l2[3], r2[3];
  ASSERT_EQ(WaveFile_FetchAllFloatStereo(&w, l2, r2), 3);
  // The product is taken in double, and the written integer is then divided in float just as the
  // reader does, so exact equality can be expected.
  EXPECT_EQ(l2[2], float(std::round(0.3f * 32767.0)) / 32767.0f);
  EXPECT_EQ(r2[1], float(std::round(-0.2f * 32767.0)) / 32767.0f);

  // Switches the writer to mono; the 16-bit depth is still the one read from the last file.
  w.Channel = 1;
  w.BlockAlign = 2;
  WaveFile_Close(&w);
  ASSERT_EQ(WaveFile_Save(&w, &path), 1);
  for (float x : {0.5f, 0.25f, 0.125f}) WaveFile_Write(&w, x);
  EXPECT_EQ(w.FramesWritten, 3);
  WaveFile_FinishWrite(&w);
  ASSERT_EQ(OpenPath(dir / "st.wav"), 1);
  EXPECT_EQ(w.SampleNum, 3);

  // Two little-endian 16-bit samples, 1 and 2, passed through without conversion.
  const char raw[4] = {1, 0, 2, 0};
  WaveFile_Close(&w);
  ASSERT_EQ(WaveFile_Save(&w, &path), 1);
  WaveFile_WriteAll(&w, raw, 4);
  // For raw bytes the frame count comes from the frame size: 4 bytes at 2 per frame.
  EXPECT_EQ(w.FramesWritten, 2);
  WaveFile_FinishWrite(&w);
  EXPECT_EQ(At32(ReadFileBytes(dir / "st.wav"), 40), 4u);
}

TEST_F(WaveFileTest, RoundTripThroughAnIndependentWriter) {
  std::vector<float> x = zepa_test::Sine(440.0, 0.8, 2000);
  ASSERT_TRUE(zepa_test::WriteWav16(dir / "ref.wav", x));
  ASSERT_EQ(OpenPath(dir / "ref.wav"), 1);
  std::vector<float> v = All();
  ASSERT_EQ(v.size(), x.size());
  // One 16-bit step of tolerance, since the reference file holds the sine rounded to integers.
  for (size_t i = 0; i < x.size(); i++) ASSERT_NEAR(v[i], x[i], 1.0 / 32767) << i;

  // Written back, every sample is the same integer again.
  EXPECT_EQ(WriteMono(v, 16), ReadFileBytes(dir / "ref.wav"));
}

// Files written by SoX, against the samples SoX decodes from them.
TEST_F(WaveFileTest, FilesWrittenBySox) {
  struct Case {
    const char* wav;
    const char* raw;
    int channels, bits;
  } const cases[] = {
      {"sox_mono16.wav", "sox_mono16.s16", 1, 16},
      {"sox_ext3ch16.wav", "sox_ext3ch16.s16", 3, 16},
      {"sox_stereo8.wav", "sox_stereo8.u8", 2, 8},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(OpenPath(zepa_test::TestData(std::string("wavefile/") + c.wav)), 1) << c.wav;
    EXPECT_EQ(w.Channel, c.channels);
    EXPECT_EQ(w.BitPerSample, c.bits);
    EXPECT_EQ(w.SampleRate, 8000);
    std::string raw = ReadFileBytes(zepa_test::TestData(std::string("wavefile/") + c.raw));
    std::vector<float> v = All();
    // Counts interleaved samples, so it is compared with SampleNum times the channel count below.
    size_t n = raw.size() / (c.bits / 8);
    ASSERT_EQ(v.size(), n) << c.wav;
    EXPECT_EQ(w.SampleNum * c.channels, int(n));
    for (size_t i = 0; i < n; i++) {
      // The raw files hold plain integers, signed at 16 bits and offset by 128 at 8 bits, and are
      // scaled here without using the reader.
      float want = c.bits == 16 ? At16(raw, 2 * i) / 32767.0f : (int(uint8_t(raw[i])) - 128) / 127.0f;
      ASSERT_EQ(v[i], want) << c.wav << " " << i;
    }
  }
}

TEST_F(WaveFileTest, RealRecording) {
  ZEPA_REQUIRE_FIXTURES();
  ASSERT_EQ(OpenPath(zepa_test::Fixture("ka.wav")), 1);
  EXPECT_GT(w.SampleNum, 1000);
  EXPECT_GE(w.SampleRate, 8000);
  std::vector<float> v = All();
  EXPECT_EQ(int(v.size()), w.SampleNum * w.Channel);
  float peak = 0;
  for (float x : v) peak = std::max(peak, std::fabs(x));
  // A floor well above zero catches a decoder that returns silence or near silence.
  EXPECT_GT(peak, 0.01f);
  // The ceiling is the size of -32768 at 16 bits, about 1.00003. An 8-bit recording could reach
  // 128 / 127 and exceed it, so the bound suits 16-bit material.
  EXPECT_LE(peak, 32768.0f / 32767.0f);
}

}  // namespace
