#pragma once
// RIFF WAVE reading and writing, converting to and from float samples at
// full scale +-1. Samples convert for 8-, 16-, 24- and 32-bit integer PCM and
// 32-bit IEEE float, in the plain format chunk or WAVE_FORMAT_EXTENSIBLE with
// one of those subformats; any other coding (u-law, A-law, ADPCM, 12-bit ...)
// opens, so its header can be shown, but converts nothing.

#include <cstdint>

#include "kesh/Compiler.h"
#include "kesh/File.h"
#include "kesh/String.h"

// Sample codings (the format tag; for WAVE_FORMAT_EXTENSIBLE the subformat's).
constexpr uint16_t kWaveFormatPCM = 1;
constexpr uint16_t kWaveFormatFloat = 3;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

struct WaveFile : File {
  uint16_t FormatTag;      // the coding read; written by WaveFile_Save (PCM after WaveFile_Ctor)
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
// Sets the coding, channels and rate of `from` for writing, with the byte
// rate and block align they imply.
KESH_API void WaveFile_SetFormatLike(WaveFile* w, const WaveFile* from);
// Set FormatTag, Channel, SampleRate, ByteRate, BlockAlign and BitPerSample first.
KESH_API int WaveFile_Save(WaveFile* w, const String* path);
// Completes the header sizes and closes the file: 1 when every byte written
// since WaveFile_Save reached the file, 0 otherwise (a full disk, a size limit).
KESH_API int WaveFile_FinishWrite(WaveFile* w);
KESH_API void WaveFile_Close(WaveFile* w);
KESH_API void WaveFile_PrintInfo(const WaveFile* w);

// 1 when the samples of the open file convert to float (see above), else 0.
KESH_API int WaveFile_IsDecodable(const WaveFile* w);
// Names the file's sample coding ("24-bit integer PCM", "8-bit u-law",
// "4-bit format 0x0011") into buf of `size` bytes, for messages.
KESH_API void WaveFile_DescribeCoding(const WaveFile* w, char* buf, int size);

// Reading (each seeks to the data itself). FetchAll fills DataSize bytes,
// FetchAllFloat DataSize / BytePerSample values (channels interleaved),
// FetchAllFloatStereo DataSize / (2 * BytePerSample) values per array,
// FetchAllFloatMono SampleNum values, each the mean of a frame's channels.
// Samples that do not convert give 0 and read nothing.
KESH_API int WaveFile_FetchAll(WaveFile* w, void* buf);
KESH_API int WaveFile_FetchAllFloat(WaveFile* w, float* out);
KESH_API int WaveFile_FetchAllFloatStereo(WaveFile* w, float* left, float* right);
KESH_API int WaveFile_FetchAllFloatMono(WaveFile* w, float* out);
// Raw bytes of the frames [first, first + count), clipped to the data; returns
// the number of frames read into buf (which holds count frames).
KESH_API int WaveFile_FetchFrames(WaveFile* w, void* buf, int first, int count);
// One sample (mono) or one channel of frame i (stereo); 0 outside the data.
KESH_API float WaveFile_FetchAt(WaveFile* w, int i);
KESH_API float WaveFile_FetchLAt(WaveFile* w, int i);
KESH_API float WaveFile_FetchRAt(WaveFile* w, int i);

// Writing in the coding of FormatTag and BitPerSample (8/16/24/32-bit
// integer, 32-bit float). Integer samples are rounded to the nearest step, so
// a sample read from a file is written back as the same integer; samples
// outside [-1, 1] saturate (float samples are stored as they are).
KESH_API void WaveFile_WriteAll(WaveFile* w, const void* buf, int n);
KESH_API void WaveFile_WriteAllFloat(WaveFile* w, const float* values, int n);
KESH_API void WaveFile_WriteAllFloatStereo(WaveFile* w, const float* left, const float* right, int n);
KESH_API void WaveFile_Write(WaveFile* w, float x);
KESH_API void WaveFile_WriteStereo(WaveFile* w, float l, float r);
