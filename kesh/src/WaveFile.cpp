#include "kesh/WaveFile.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kBlockBytes = 4096;  // stack buffer for converting samples in blocks
constexpr int64_t kHeaderBytes = 44;
constexpr int64_t kMaxDataBytes = 0x7FFFFFFF;

bool IdIs(const char id[4], const char* want) { return std::memcmp(id, want, 4) == 0; }

inline float FromInt16(int16_t s) { return static_cast<float>(s) / 32767.0f; }
inline float FromUInt8(uint8_t b) { return static_cast<float>(static_cast<int>(b) - 128) / 127.0f; }

// Truncation toward zero, saturated so an overload never wraps into a click.
inline int16_t ToInt16(float x) {
  double v = std::trunc(static_cast<double>(x) * 32767.0);
  if (!(v == v)) return 0;
  if (v > 32767.0) return 32767;
  if (v < -32768.0) return -32768;
  return static_cast<int16_t>(v);
}

inline uint8_t ToUInt8(float x) {
  double v = std::trunc(static_cast<double>(x) * 127.0);
  if (!(v == v)) return 128;
  v += 128.0;
  if (v > 255.0) return 255;
  if (v < 0.0) return 0;
  return static_cast<uint8_t>(v);
}

bool Supported(const WaveFile* w) { return w->BitPerSample == 8 || w->BitPerSample == 16; }

inline float Decode(const unsigned char* p, int bits) {
  if (bits == 16) return FromInt16(static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))));
  return FromUInt8(p[0]);
}

inline int Encode(unsigned char* p, float x, int bits) {
  if (bits == 16) {
    uint16_t u = static_cast<uint16_t>(ToInt16(x));
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
    return 2;
  }
  p[0] = ToUInt8(x);
  return 1;
}

// Reads `count` samples starting at sample index `first` of the data and hands
// each to sink(k, value) with k counted from 0.
template <class Sink>
void ReadSamples(WaveFile* w, int64_t first, int64_t count, Sink sink) {
  unsigned char buf[kBlockBytes];
  const int bps = w->BytePerSample;
  const int64_t perBlock = kBlockBytes / bps;
  File_SetPosition(w, w->DataOffset + first * bps);
  for (int64_t done = 0; done < count;) {
    int64_t n = count - done < perBlock ? count - done : perBlock;
    std::memset(buf, 0, n * bps);
    File_Read_Buffer(w, buf, n * bps);
    for (int64_t k = 0; k < n; k++) sink(done + k, Decode(buf + k * bps, w->BitPerSample));
    done += n;
  }
}

float SampleAt(WaveFile* w, int64_t index) {
  if (!w->IsOpen || !Supported(w) || index < 0 || index >= w->DataSize / w->BytePerSample) return 0.0f;
  float v = 0.0f;
  ReadSamples(w, index, 1, [&v](int64_t, float x) { v = x; });
  return v;
}

// Encodes count samples produced by source(k) and writes them in blocks.
template <class Source>
void WriteSamples(WaveFile* w, int64_t count, Source source) {
  unsigned char buf[kBlockBytes];
  const int bps = w->BitPerSample / 8;
  const int64_t perBlock = kBlockBytes / bps;
  for (int64_t done = 0; done < count;) {
    int64_t n = count - done < perBlock ? count - done : perBlock;
    for (int64_t k = 0; k < n; k++) Encode(buf + k * bps, source(done + k), w->BitPerSample);
    File_Write_Buffer(w, buf, n * bps);
    done += n;
  }
}

}  // namespace

void WaveFile_Ctor(WaveFile* w) {
  File_Ctor(w);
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
      File_Read_Int16(w);  // format tag: integer PCM is told by the bit depth alone
      w->Channel = File_Read_Int16(w);
      w->SampleRate = File_Read_Int32(w);
      w->ByteRate = File_Read_Int32(w);
      w->BlockAlign = File_Read_Int16(w);
      w->BitPerSample = File_Read_Int16(w);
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

int WaveFile_Save(WaveFile* w, const String* path) {
  if (!File_Open(w, path, 4)) return 0;
  File_Write_Chars(w, "RIFF");
  File_Write_UInt32(w, 0);
  File_Write_Chars(w, "WAVEfmt ");
  File_Write_UInt32(w, 16);
  File_Write_Int16(w, 1);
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
  ReadSamples(w, 0, n, [out](int64_t k, float x) { out[k] = x; });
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
  unsigned char b[2];
  File_Write_Buffer(w, b, Encode(b, x, w->BitPerSample));
  w->FramesWritten++;
}

void WaveFile_WriteStereo(WaveFile* w, float l, float r) {
  if (!w->IsOpen || !Supported(w)) return;
  unsigned char b[4];
  int n = Encode(b, l, w->BitPerSample);
  n += Encode(b + n, r, w->BitPerSample);
  File_Write_Buffer(w, b, n);
  w->FramesWritten++;
}
