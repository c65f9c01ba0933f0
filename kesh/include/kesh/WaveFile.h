#pragma once
// RIFF WAVE reading and writing for 8- and 16-bit integer PCM, converting to
// and from float samples at full scale +-1.

#include <cstdint>

#include "kesh/Compiler.h"
#include "kesh/File.h"
#include "kesh/String.h"

struct WaveFile : File {
  int16_t Channel;
  int32_t SampleRate;
  int32_t ByteRate;
  int16_t BlockAlign;
  int16_t BitPerSample;
  int32_t DataSize;        // bytes of sample data (what the file really holds, on reading)
  int64_t DataOffset;      // file offset of the first sample byte
  int32_t SampleNum;       // samples per channel, on reading
  int32_t BytePerSample;   // BitPerSample / 8
  int32_t FramesWritten;   // sample frames written since WaveFile_Save
  int64_t DataSizeOffset;  // offset just after the data chunk's size field
};

KESH_API void WaveFile_Ctor(WaveFile* w);
KESH_API void WaveFile_Dtor(WaveFile* w);
// 1 on success; 0 when the file cannot be opened or is not a usable WAVE file.
KESH_API int WaveFile_Open(WaveFile* w, const String* path);
// Set Channel, SampleRate, ByteRate, BlockAlign and BitPerSample first.
KESH_API int WaveFile_Save(WaveFile* w, const String* path);
// Completes the header sizes and closes the file: 1 when every byte written
// since WaveFile_Save reached the file, 0 otherwise (a full disk, a size limit).
KESH_API int WaveFile_FinishWrite(WaveFile* w);
KESH_API void WaveFile_Close(WaveFile* w);
KESH_API void WaveFile_PrintInfo(const WaveFile* w);

// Reading (each seeks to the data itself). FetchAll fills DataSize bytes,
// FetchAllFloat DataSize / BytePerSample values (channels interleaved),
// FetchAllFloatStereo DataSize / (2 * BytePerSample) values per array.
// Only 8- and 16-bit samples convert; other depths give 0.
KESH_API int WaveFile_FetchAll(WaveFile* w, void* buf);
KESH_API int WaveFile_FetchAllFloat(WaveFile* w, float* out);
KESH_API int WaveFile_FetchAllFloatStereo(WaveFile* w, float* left, float* right);
// One sample (mono) or one channel of frame i (stereo); 0 outside the data.
KESH_API float WaveFile_FetchAt(WaveFile* w, int i);
KESH_API float WaveFile_FetchLAt(WaveFile* w, int i);
KESH_API float WaveFile_FetchRAt(WaveFile* w, int i);

// Writing; samples outside [-1, 1] saturate.
KESH_API void WaveFile_WriteAll(WaveFile* w, const void* buf, int n);
KESH_API void WaveFile_WriteAllFloat(WaveFile* w, const float* values, int n);
KESH_API void WaveFile_WriteAllFloatStereo(WaveFile* w, const float* left, const float* right, int n);
KESH_API void WaveFile_Write(WaveFile* w, float x);
KESH_API void WaveFile_WriteStereo(WaveFile* w, float l, float r);
