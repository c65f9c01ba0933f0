#pragma once
// The unit database: one analysed unit in memory (Quor_DB_Entry, made of
// Quor_DB_Frame records), its binary ".zepa" file, and the helpers that load
// a whole unit (Lumo numbers, database file and wave) or write its parts back.
//
// Growable arrays are a pointer, the index of the last element (-1 when
// empty) and a capacity in elements.

#include "kesh/Compiler.h"
#include "kesh/String.h"

struct Quor_DB_Frame {
  int Pos;  // sample position of the frame in the unit's wave

  // Harmonic frequencies (Hz), linear amplitudes and phases (radians); the
  // three arrays always hold the same number of elements.
  float* Freq;
  int Freq_Index;
  int Freq_Size;
  float* Ampl;
  int Ampl_Index;
  int Ampl_Size;
  float* Phse;
  int Phse_Index;
  int Phse_Size;

  // Noise envelope (log magnitude) at the entry's NoizSize points from 0 Hz
  // to half the sample rate; null until allocated.
  float* Noiz;
};

struct Quor_DB_Entry {
  int HopSize;
  int NoizSize;

  // Frames in ascending Pos; the entry owns them.
  Quor_DB_Frame* Frames;
  int Frames_Index;
  int Frames_Size;

  // Pitch pulse positions, ascending.
  int* Pulses;
  int Pulses_Index;
  int Pulses_Size;

  // The unit's recording and its Lumo numbers (not stored in the file).
  int WaveSize;
  int WaveSamprate;
  float* Wave;
  int VOT;
  int InvarLeft;
  int InvarRight;
};

// Results of Quor_ZEPA_Load besides 1 (loaded).
enum {
  QUOR_ZEPA_ECANNOTOPEN = -1,    // cannot open, or shorter than 48 bytes
  QUOR_ZEPA_EMAGIC = -2,         // wrong magic
  QUOR_ZEPA_EVERSION = -3,       // unsupported version
  QUOR_ZEPA_EDATATAG = -4,       // no "DATA" tag
  QUOR_ZEPA_ESHORTDATA = -5,     // DATA block shorter than 8 bytes
  QUOR_ZEPA_ECRC = -6,           // CRC mismatch
  QUOR_ZEPA_ETRUNCATED = -7,     // a chunk or frame record runs past the block, the
                                 // block lacks "EOL3", or the file ends inside the block
  QUOR_ZEPA_EFRAMETAG = -255,    // a frame record does not begin with "FRMB"
  QUOR_ZEPA_EUNKNOWNTAG = -23333 // unknown chunk tag
};

QUOR_API void Quor_DB_Frame_Ctor(Quor_DB_Frame* frame);
QUOR_API void Quor_DB_Frame_Dtor(Quor_DB_Frame* frame);
// Gives Freq, Ampl and Phse exactly n elements (kept values stay, new ones
// are 0); n < 0 counts as 0.
QUOR_API void Quor_DB_Frame_Resize(Quor_DB_Frame* frame, int n);
// Replaces Noiz by a zeroed buffer of n values (none for n <= 0).
QUOR_API void Quor_DB_Frame_AllocNoiz(Quor_DB_Frame* frame, int n);

QUOR_API void Quor_DB_Entry_Ctor(Quor_DB_Entry* entry);
QUOR_API void Quor_DB_Entry_Dtor(Quor_DB_Entry* entry);
// Makes the frame list hold exactly n frames: surplus frames are destroyed,
// missing ones constructed.
QUOR_API void Quor_DB_Entry_ResizeFrames(Quor_DB_Entry* entry, int n);
// Makes the pulse list hold exactly n positions (new ones 0).
QUOR_API void Quor_DB_Entry_ResizePulses(Quor_DB_Entry* entry, int n);

// Writes the entry's HopSize, NoizSize, frames and pulses, atomically (a
// temporary file beside `path` renamed over it); 1, or -1 when the
// file cannot be created.
QUOR_API int Quor_ZEPA_Save(const Quor_DB_Entry* entry, const String* path);
// Appends the file's frames and pulses to the entry and sets HopSize and
// NoizSize; 1 or one of the codes above. After a failure the entry may hold
// part of the data and is to be discarded.
QUOR_API int Quor_ZEPA_Load(Quor_DB_Entry* entry, const String* path);
// The same on a file image in memory (what Quor_ZEPA_Load runs after reading
// the file): 1 or a code above.
QUOR_API int Quor_ZEPA_LoadBuffer(Quor_DB_Entry* entry, const void* data, long long size);

// Loads the unit `name` of the folder `dir` (no trailing "/"): its VOT,
// InvarLeft and InvarRight from the Lumo file `lumopath` (0 when the unit is
// not listed), `<dir>/<name>.zepa` and the mono `<dir>/<name>.wav`. 1 or -1.
QUOR_API int Quor_DB_LoadEntry(Quor_DB_Entry* entry, const String* name, const String* dir, const String* lumopath);
// Quor_ZEPA_Save to `<dir>/<name>.zepa`; 1 or -1.
QUOR_API int Quor_DB_ZEPAWriteEntry(const Quor_DB_Entry* entry, const String* name, const String* dir);
// Stores VOT, InvarLeft and InvarRight under `name` in the Lumo file, keeping
// the unit's Overlap and every other unit; a missing file starts a new
// document, a file that does not parse is left alone. 1 when written, else -1.
QUOR_API int Quor_DB_LumoWriteEntry(const Quor_DB_Entry* entry, const String* name, const String* lumopath);
// Writes Wave as `<dir>/<name>.wav` (mono 16-bit at WaveSamprate); 1 or -1.
QUOR_API int Quor_DB_WaveWriteEntry(const Quor_DB_Entry* entry, const String* name, const String* dir);
// Prints the entry to standard output.
QUOR_API void Quor_DB_PrintEntry(const Quor_DB_Entry* entry);
