#include "kesh/WaveFile.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kBlockBytes = 4096;  // stack buffer for converting samples in blocks
constexpr int64_t kHeaderBytes = 44;
constexpr int64_t kMaxDataBytes = 0x7FFFFFFF;

bool IdIs(const char id[4], const char* want) { return std::memcmp(id, want, 4) == 0; }

// Full-scale steps of the integer codings: n-bit sample s reads as s / step
// (8-bit unsigned with 128 as zero) and x writes as round(x * step).
constexpr double kStep8 = 127.0, kStep16 = 32767.0, kStep24 = 8388607.0, kStep32 = 2147483647.0;

// Rounds x * step to the nearest integer inside [lo, hi] (halves away from
// zero, as std::round); NaN gives 0. lo and hi are integers: the values that
// round past them are those at least half a step beyond, and every other one
// is within the range of int64_t, so truncating it and stepping on by the
// (exact) remainder rounds it without a library call.
inline int64_t Quantize(float x, double step, double lo, double hi) {
  const double v = static_cast<double>(x) * step;
  if (!(v == v)) return 0;
  if (v >= hi + 0.5) return static_cast<int64_t>(hi);
  if (v <= lo - 0.5) return static_cast<int64_t>(lo);
  int64_t t = static_cast<int64_t>(v);
  const double r = v - static_cast<double>(t);
  if (r >= 0.5) t++;
  else if (r <= -0.5) t--;
  if (t > static_cast<int64_t>(hi)) return static_cast<int64_t>(hi);
  if (t < static_cast<int64_t>(lo)) return static_cast<int64_t>(lo);
  return t;
}

inline uint32_t LittleEndian(const unsigned char* p, int bytes) {
  uint32_t u = 0;
  for (int k = 0; k < bytes; k++) u |= static_cast<uint32_t>(p[k]) << (8 * k);
  return u;
}

inline void PutLittleEndian(unsigned char* p, uint32_t u, int bytes) {
  for (int k = 0; k < bytes; k++) p[k] = static_cast<unsigned char>(u >> (8 * k));
}

bool Supported(uint16_t tag, int bits) {
  if (tag == kWaveFormatPCM) return bits == 8 || bits == 16 || bits == 24 || bits == 32;
  return tag == kWaveFormatFloat && bits == 32;
}
bool Supported(const WaveFile* w) { return Supported(w->FormatTag, w->BitPerSample); }

inline bool IsFloat(const WaveFile* w) { return w->FormatTag == kWaveFormatFloat; }

inline float Decode(const unsigned char* p, int bits, bool isFloat) {
  const uint32_t u = LittleEndian(p, bits / 8);
  switch (bits) {
    case 8: return static_cast<float>(static_cast<int>(u) - 128) / static_cast<float>(kStep8);
    case 16: return static_cast<float>(static_cast<int16_t>(u)) / static_cast<float>(kStep16);
    case 24: {
      const int32_t s = static_cast<int32_t>(u << 8) >> 8;  // sign-extended
      return static_cast<float>(static_cast<double>(s) / kStep24);
    }
    default: {
      if (!isFloat) return static_cast<float>(static_cast<int32_t>(u) / kStep32);
      float f;
      std::memcpy(&f, &u, 4);
      return std::isfinite(f) ? f : 0.0f;  // a NaN or infinity would poison every sum
    }
  }
}

inline int Encode(unsigned char* p, float x, int bits, bool isFloat) {
  uint32_t u;
  switch (bits) {
    case 8: u = static_cast<uint32_t>(128 + Quantize(x, kStep8, -128.0, 127.0)); break;
    case 16: u = static_cast<uint32_t>(Quantize(x, kStep16, -32768.0, 32767.0)); break;
    case 24: u = static_cast<uint32_t>(Quantize(x, kStep24, -8388608.0, 8388607.0)); break;
    default:
      if (isFloat) std::memcpy(&u, &x, 4);
      else u = static_cast<uint32_t>(Quantize(x, kStep32, -2147483648.0, 2147483647.0));
  }
  PutLittleEndian(p, u, bits / 8);
  return bits / 8;
}

// Reads `count` samples of `bps` bytes starting at sample index `first` of
// the data, a block at a time: use(buf, done, n) gets the n samples of each
// block, done the count of those before it.
template <class Use>
void ReadBlocks(WaveFile* w, int64_t first, int64_t count, int bps, Use use) {
  unsigned char buf[kBlockBytes];
  const int64_t perBlock = kBlockBytes / bps;
  File_SetPosition(w, w->DataOffset + first * bps);
  for (int64_t done = 0; done < count;) {
    int64_t n = count - done < perBlock ? count - done : perBlock;
    std::memset(buf, 0, n * bps);
    File_Read_Buffer(w, buf, n * bps);
    use(buf, done, n);
    done += n;
  }
}

// Reads `count` samples of `Bits` bits starting at sample index `first` of the
// data and hands each to sink(k, value) with k counted from 0. The coding is a
// constant here, so each loop decodes without branching on it.
template <int Bits, bool Float, class Sink>
void ReadCoded(WaveFile* w, int64_t first, int64_t count, Sink sink) {
  constexpr int bps = Bits / 8;
  ReadBlocks(w, first, count, bps, [&sink](const unsigned char* buf, int64_t done, int64_t n) {
    for (int64_t k = 0; k < n; k++) sink(done + k, Decode(buf + k * bps, Bits, Float));
  });
}

// ReadCoded for the wave's coding (one of the Supported ones).
template <class Sink>
void ReadSamples(WaveFile* w, int64_t first, int64_t count, Sink sink) {
  switch (w->BitPerSample) {
    case 8: return ReadCoded<8, false>(w, first, count, sink);
    case 16: return ReadCoded<16, false>(w, first, count, sink);
    case 24: return ReadCoded<24, false>(w, first, count, sink);
    default:
      if (IsFloat(w)) return ReadCoded<32, true>(w, first, count, sink);
      return ReadCoded<32, false>(w, first, count, sink);
  }
}

// 16-bit samples decoded four at a time into out: the same exact integer to
// float conversion and the same division as Decode, lane by lane. The lanes
// are read in host order, so this is for little-endian hosts.
void Decode16(const unsigned char* p, float* out, int64_t n) {
  typedef int16_t Shorts __attribute__((vector_size(8)));
  typedef int32_t Ints __attribute__((vector_size(16)));
  typedef float Floats __attribute__((vector_size(16)));
  int64_t k = 0;
  for (; k + 4 <= n; k += 4) {
    Shorts s;
    std::memcpy(&s, p + 2 * k, sizeof s);
    const Floats f = __builtin_convertvector(__builtin_convertvector(s, Ints), Floats) / static_cast<float>(kStep16);
    std::memcpy(out + k, &f, sizeof f);
  }
  for (; k < n; k++) out[k] = Decode(p + 2 * k, 16, false);
}

// `count` samples from sample index `first` decoded into out.
void ReadInto(WaveFile* w, int64_t first, int64_t count, float* out) {
  if (w->BitPerSample != 16 || std::endian::native != std::endian::little) {
    ReadSamples(w, first, count, [out](int64_t k, float x) { out[k] = x; });
    return;
  }
  ReadBlocks(w, first, count, 2, [out](const unsigned char* buf, int64_t done, int64_t n) { Decode16(buf, out + done, n); });
}

float SampleAt(WaveFile* w, int64_t index) {
  if (!w->IsOpen || !Supported(w) || index < 0 || index >= w->DataSize / w->BytePerSample) return 0.0f;
  float v = 0.0f;
  ReadSamples(w, index, 1, [&v](int64_t, float x) { v = x; });
  return v;
}

// Encodes count samples produced by source(k) and writes them in blocks.
// The coding is a constant of each loop, as in ReadCoded.
template <int Bits, bool Float, class Source>
void WriteCoded(WaveFile* w, int64_t count, Source source) {
  unsigned char buf[kBlockBytes];
  constexpr int bps = Bits / 8;
  constexpr int64_t perBlock = kBlockBytes / bps;
  for (int64_t done = 0; done < count;) {
    int64_t n = count - done < perBlock ? count - done : perBlock;
    for (int64_t k = 0; k < n; k++) Encode(buf + k * bps, source(done + k), Bits, Float);
    File_Write_Buffer(w, buf, n * bps);
    done += n;
  }
}

template <class Source>
void WriteSamples(WaveFile* w, int64_t count, Source source) {
  switch (w->BitPerSample) {
    case 8: return WriteCoded<8, false>(w, count, source);
    case 16: return WriteCoded<16, false>(w, count, source);
    case 24: return WriteCoded<24, false>(w, count, source);
    default:
      if (IsFloat(w)) return WriteCoded<32, true>(w, count, source);
      return WriteCoded<32, false>(w, count, source);
  }
}

// The extension of a WAVE_FORMAT_EXTENSIBLE format chunk, read just after its
// 16 common bytes: the subformat GUID names the coding when it is one of the
// standard ones (the format code followed by a fixed tail). Anything else
// keeps the extensible tag, which converts nothing.
void ReadSubformat(WaveFile* w, int64_t chunkSize, int64_t fileLength) {
  static const unsigned char kTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  if (chunkSize < 40 || File_GetPosition(w) + 24 > fileLength) return;
  unsigned char ext[24];
  File_Read_Buffer(w, ext, 24);  // extension size, valid bits, channel mask, GUID
  if (LittleEndian(ext, 2) < 22 || std::memcmp(ext + 10, kTail, 14) != 0) return;
  w->FormatTag = static_cast<uint16_t>(LittleEndian(ext + 8, 2));
}

}  // namespace

void WaveFile_Ctor(WaveFile* w) {
  File_Ctor(w);
  w->FormatTag = kWaveFormatPCM;
  w->Channel = 0;
  w->SampleRate = 0;
  w->ByteRate = 0;
  w->BlockAlign = 0;
  w->BitPerSample = 0;
  w->DataSize = 0;
  w->DataOffset = 0;
  w->SampleNum = 0;
  w->BytePerSample = 0;
  w->FramesWritten = 0;
  w->DataSizeOffset = 0;
}

void WaveFile_Dtor(WaveFile* w) { File_Dtor(w); }

// Walks the chunk list: the format chunk and the data chunk are found by
// their identifiers wherever they stand, other chunks are skipped.
int WaveFile_Open(WaveFile* w, const String* path) {
  if (!File_Open(w, path, 0)) return 0;
  char id[4] = {};
  File_Read_Buffer(w, id, 4);
  File_Read_UInt32(w);
  char wave[4] = {};
  File_Read_Buffer(w, wave, 4);
  if (!IdIs(id, "RIFF") || !IdIs(wave, "WAVE")) {
    File_Close(w);
    return 0;
  }
  const int64_t length = File_GetLength(w);
  bool haveFmt = false, haveData = false;
  int64_t dataOffset = 0, dataSize = 0;
  while (!(haveFmt && haveData) && File_GetPosition(w) + 8 <= length) {
    std::memset(id, 0, 4);
    File_Read_Buffer(w, id, 4);
    int64_t size = File_Read_UInt32(w);
    int64_t body = File_GetPosition(w);
    if (IdIs(id, "fmt ") && !haveFmt) {
      if (size < 16 || body + 16 > length) break;
      w->FormatTag = File_Read_UInt16(w);
      w->Channel = File_Read_Int16(w);
      w->SampleRate = File_Read_Int32(w);
      w->ByteRate = File_Read_Int32(w);
      w->BlockAlign = File_Read_Int16(w);
      w->BitPerSample = File_Read_Int16(w);
      if (w->FormatTag == kWaveFormatExtensible) ReadSubformat(w, size, length);
      haveFmt = true;
    } else if (IdIs(id, "data") && !haveData) {
      dataOffset = body;
      dataSize = size;
      haveData = true;
      if (haveFmt) break;  // the size may be a placeholder: do not walk past it
    }
    File_SetPosition(w, body + size + (size & 1));  // chunks are padded to even sizes
  }
  if (!haveFmt || !haveData || w->Channel <= 0 || w->BitPerSample < 8) {
    File_Close(w);
    return 0;
  }
  w->BytePerSample = w->BitPerSample / 8;
  // Only the bytes that exist are data, in whole frames.
  if (dataSize > length - dataOffset) dataSize = length - dataOffset;
  if (dataSize > kMaxDataBytes) dataSize = kMaxDataBytes;
  if (dataSize < 0) dataSize = 0;
  const int64_t frame = static_cast<int64_t>(w->BytePerSample) * w->Channel;
  dataSize -= dataSize % frame;
  w->DataOffset = dataOffset;
  w->DataSize = static_cast<int32_t>(dataSize);
  w->SampleNum = static_cast<int32_t>(dataSize / frame);
  File_SetPosition(w, dataOffset);
  return 1;
}

void WaveFile_SetFormatLike(WaveFile* w, const WaveFile* from) {
  const int frameBytes = from->Channel * (from->BitPerSample / 8);
  w->FormatTag = from->FormatTag;
  w->Channel = from->Channel;
  w->SampleRate = from->SampleRate;
  w->ByteRate = static_cast<int32_t>(static_cast<uint32_t>(from->SampleRate) * static_cast<uint32_t>(frameBytes));
  w->BlockAlign = static_cast<int16_t>(frameBytes);
  w->BitPerSample = from->BitPerSample;
}

int WaveFile_Save(WaveFile* w, const String* path) {
  if (!File_Open(w, path, 4)) return 0;
  File_Write_Chars(w, "RIFF");
  File_Write_UInt32(w, 0);
  File_Write_Chars(w, "WAVEfmt ");
  File_Write_UInt32(w, 16);
  File_Write_UInt16(w, w->FormatTag);
  File_Write_Int16(w, w->Channel);
  File_Write_Int32(w, w->SampleRate);
  File_Write_Int32(w, w->ByteRate);
  File_Write_Int16(w, w->BlockAlign);
  File_Write_Int16(w, w->BitPerSample);
  File_Write_Chars(w, "data");
  File_Write_UInt32(w, 0);
  w->FramesWritten = 0;
  w->DataSizeOffset = kHeaderBytes;
  w->DataOffset = kHeaderBytes;
  w->BytePerSample = w->BitPerSample / 8;
  return 1;
}

int WaveFile_FinishWrite(WaveFile* w) {
  if (!w->IsOpen) return 0;
  int64_t dataBytes = static_cast<int64_t>(w->Channel) * w->FramesWritten * w->BitPerSample / 8;
  if (dataBytes < 0) dataBytes = 0;
  if (dataBytes & 1) File_Write_UChar(w, 0);  // pad byte of an odd-sized chunk
  int64_t end = File_GetPosition(w);
  File_SetPosition(w, 4);
  File_Write_UInt32(w, static_cast<uint32_t>(end - 8));
  File_SetPosition(w, w->DataSizeOffset - 4);
  File_Write_UInt32(w, static_cast<uint32_t>(dataBytes));
  // The flush also sees a failed write of the samples or the header.
  const int flushed = File_Flush(w);
  File_Close(w);
  return flushed;
}

void WaveFile_Close(WaveFile* w) { File_Close(w); }

void WaveFile_PrintInfo(const WaveFile* w) {
  std::printf("Number of channels: %d\n", w->Channel);
  std::printf("Sample rate: %d\n", w->SampleRate);
  std::printf("Byte rate: %d\n", w->ByteRate);
  std::printf("Bit per sample: %d\n", w->BitPerSample);
  std::printf("Data size: %d\n", w->DataSize);
  std::printf("Sample num: %d\n", w->SampleNum);
}

int WaveFile_FetchAll(WaveFile* w, void* buf) {
  if (!w->IsOpen) return 0;
  File_SetPosition(w, w->DataOffset);
  File_Read_Buffer(w, buf, w->DataSize);
  return w->DataSize;
}

int WaveFile_FetchAllFloat(WaveFile* w, float* out) {
  if (!w->IsOpen || !Supported(w)) return 0;
  int n = w->DataSize / w->BytePerSample;
  ReadInto(w, 0, n, out);
  return n;
}

int WaveFile_FetchAllFloatStereo(WaveFile* w, float* left, float* right) {
  if (!w->IsOpen || !Supported(w)) return 0;
  int frames = w->DataSize / (2 * w->BytePerSample);
  ReadSamples(w, 0, 2 * static_cast<int64_t>(frames), [left, right](int64_t k, float x) {
    if (k & 1)
      right[k / 2] = x;
    else
      left[k / 2] = x;
  });
  return frames;
}

int WaveFile_FetchAllFloatMono(WaveFile* w, float* out) {
  if (!w->IsOpen || !Supported(w) || w->Channel <= 0) return 0;
  const int channels = w->Channel;
  const int frames = w->SampleNum;
  if (channels == 1) {
    ReadInto(w, 0, frames, out);
    return frames;
  }
  // Sums in double, so the mean of equal channels is exactly their value.
  double sum = 0.0;
  ReadSamples(w, 0, static_cast<int64_t>(frames) * channels, [out, channels, &sum](int64_t k, float x) {
    sum += x;
    if ((k + 1) % channels == 0) {
      out[k / channels] = static_cast<float>(sum / channels);
      sum = 0.0;
    }
  });
  return frames;
}

int WaveFile_FetchFrames(WaveFile* w, void* buf, int first, int count) {
  if (!w->IsOpen || w->Channel <= 0 || w->BytePerSample <= 0 || first < 0 || count <= 0) return 0;
  if (first >= w->SampleNum) return 0;
  if (count > w->SampleNum - first) count = w->SampleNum - first;
  const int64_t frame = static_cast<int64_t>(w->Channel) * w->BytePerSample;
  File_SetPosition(w, w->DataOffset + first * frame);
  File_Read_Buffer(w, buf, count * frame);
  return count;
}

int WaveFile_IsDecodable(const WaveFile* w) { return Supported(w) && w->Channel > 0 ? 1 : 0; }

void WaveFile_DescribeCoding(const WaveFile* w, char* buf, int size) {
  if (size <= 0) return;
  const char* name = nullptr;
  switch (w->FormatTag) {
    case kWaveFormatPCM: name = "integer PCM"; break;
    case kWaveFormatFloat: name = "float"; break;
    case 2: name = "ADPCM"; break;
    case 6: name = "A-law"; break;
    case 7: name = "u-law"; break;
    case 0x11: name = "IMA ADPCM"; break;
    case kWaveFormatExtensible: name = "extensible format of unknown subtype"; break;
    default: break;
  }
  if (name)
    std::snprintf(buf, static_cast<size_t>(size), "%d-bit %s", w->BitPerSample, name);
  else
    std::snprintf(buf, static_cast<size_t>(size), "%d-bit format 0x%04x", w->BitPerSample, w->FormatTag);
}

float WaveFile_FetchAt(WaveFile* w, int i) { return SampleAt(w, i); }
float WaveFile_FetchLAt(WaveFile* w, int i) { return i < 0 ? 0.0f : SampleAt(w, 2 * static_cast<int64_t>(i)); }
float WaveFile_FetchRAt(WaveFile* w, int i) { return i < 0 ? 0.0f : SampleAt(w, 2 * static_cast<int64_t>(i) + 1); }

void WaveFile_WriteAll(WaveFile* w, const void* buf, int n) {
  if (!w->IsOpen || n <= 0) return;
  File_Write_Buffer(w, buf, n);
  int frame = w->Channel * (w->BitPerSample / 8);
  w->FramesWritten = frame > 0 ? n / frame : 0;
}

void WaveFile_WriteAllFloat(WaveFile* w, const float* values, int n) {
  if (!w->IsOpen || !Supported(w) || n <= 0) return;
  WriteSamples(w, n, [values](int64_t k) { return values[k]; });
  w->FramesWritten = w->Channel > 0 ? n / w->Channel : 0;
}

void WaveFile_WriteAllFloatStereo(WaveFile* w, const float* left, const float* right, int n) {
  if (!w->IsOpen || !Supported(w) || n <= 0) return;
  WriteSamples(w, 2 * static_cast<int64_t>(n), [left, right](int64_t k) { return k & 1 ? right[k / 2] : left[k / 2]; });
  w->FramesWritten = n;
}

void WaveFile_Write(WaveFile* w, float x) {
  if (!w->IsOpen || !Supported(w)) return;
  unsigned char b[4];
  File_Write_Buffer(w, b, Encode(b, x, w->BitPerSample, IsFloat(w)));
  w->FramesWritten++;
}

void WaveFile_WriteStereo(WaveFile* w, float l, float r) {
  if (!w->IsOpen || !Supported(w)) return;
  unsigned char b[8];
  int n = Encode(b, l, w->BitPerSample, IsFloat(w));
  n += Encode(b + n, r, w->BitPerSample, IsFloat(w));
  File_Write_Buffer(w, b, n);
  w->FramesWritten++;
}
