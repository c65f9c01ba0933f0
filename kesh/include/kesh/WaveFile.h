#pragma once
// RIFF WAVE reading and writing for 8- and 16-bit integer PCM, converting to
// and from float samples at full scale +-1.

#include <cstdint>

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

void WaveFile_Ctor(WaveFile* w);
void WaveFile_Dtor(WaveFile* w);
// 1 on success; 0 when the file cannot be opened or is not a usable WAVE file.
int WaveFile_Open(WaveFile* w, const String* path);
// Set Channel, SampleRate, ByteRate, BlockAlign and BitPerSample first.
int WaveFile_Save(WaveFile* w, const String* path);
// Completes the header sizes and closes the file: 1 when every byte written
// since WaveFile_Save reached the file, 0 otherwise (a full disk, a size limit).
int WaveFile_FinishWrite(WaveFile* w);
void WaveFile_Close(WaveFile* w);
void WaveFile_PrintInfo(const WaveFile* w);

// Reading (each seeks to the data itself). FetchAll fills DataSize bytes,
// FetchAllFloat DataSize / BytePerSample values (channels interleaved),
// FetchAllFloatStereo DataSize / (2 * BytePerSample) values per array.
// Only 8- and 16-bit samples convert; other depths give 0.
int WaveFile_FetchAll(WaveFile* w, void* buf);
int WaveFile_FetchAllFloat(WaveFile* w, float* out);
int WaveFile_FetchAllFloatStereo(WaveFile* w, float* left, float* right);
// One sample (mono) or one channel of frame i (stereo); 0 outside the data.
float WaveFile_FetchAt(WaveFile* w, int i);
float WaveFile_FetchLAt(WaveFile* w, int i);
float WaveFile_FetchRAt(WaveFile* w, int i);

// Writing; samples outside [-1, 1] saturate.
void WaveFile_WriteAll(WaveFile* w, const void* buf, int n);
void WaveFile_WriteAllFloat(WaveFile* w, const float* values, int n);
void WaveFile_WriteAllFloatStereo(WaveFile* w, const float* left, const float* right, int n);
void WaveFile_Write(WaveFile* w, float x);
void WaveFile_WriteStereo(WaveFile* w, float l, float r);
