/*
 * Holds buffers of audio samples in float and double, in two forms. A plain wave is indexed from 0
 * and treats positions outside it as silence; a streaming wave gives its buffer absolute
 * positions, refuses ranges outside it, and slides forward as submitted samples are taken out or
 * dropped. The streaming functions check the range, subtract StartPos and then call the plain
 * ones. A class record at the start of an object leads to a table of operations, through which the
 * IWave functions reach the right form after checking the sample type. The templates are
 * instantiated near the end, where macros also define the exported functions over them.
 */
#include "sorv/Container/Wave.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "ArrayAlloc.h"
#include "Scratch.h"
#include "kesh/WaveFile.h"
#include "sorv/RAssert.h"
#include "sorv/Report.h"
#include "sorv/Routines.h"

namespace sorv {

namespace {

constexpr const char* kWaveUnit = "Sorv/src/Container/_Wave";
// A new wave carries this rate until a file is loaded into it or the caller sets another.
constexpr int kSorvDefaultRate = 44100;

// Supplies the type part of the exported names quoted in reports; a type other than float yields
// "Double".
template <class T>
constexpr const char* TwinName() {
  return std::is_same_v<T, float> ? "Float" : "Double";
}

// Gives null for a null object, for an object without a record, and for a record with no table for
// T. A float wave asked for double operations therefore comes back as null, because its record
// holds nullptr in that slot.
template <class T>
const IWaveOps<T>* OpsOf(const void* object) {
  if (!object) return nullptr;
  // Read the class record at the start of the object as bytes: the object may
  // be of any class that carries one (see the header).
  const Sorv_Class* cls = nullptr;
  std::memcpy(&cls, object, sizeof cls);
  if (!cls) return nullptr;
  if constexpr (std::is_same_v<T, float>) return cls->IWave_Float;
  else return cls->IWave_Double;
}

// This reports and returns normally, so the caller still has to leave with its own failure value.
template <class T>
void Incompatible(const char* op) {
  Sorv_Reportf(SORV_REPORT_RUNTIME, "[Runtime] Sorv_IWave_%s_%s_: incompatible type of object.\n", TwinName<T>(),
               op);
}

// The part [lo, hi) of the range [pos, pos + n) that lies inside [0, size).
struct Overlap {
  // Indexes into Data, with hi exclusive; lo == hi means that nothing overlaps.
  long long lo, hi;
};
// The arguments are widened to 64 bits so that pos + n cannot overflow an int. For pos = -3, n =
// 8, size = 4 the result is [0, 4).
inline Overlap Clip(long long pos, long long n, long long size) {
  long long lo = pos < 0 ? 0 : pos;
  long long hi = pos + n > size ? size : pos + n;
  // A range wholly outside leaves the bounds crossed: pos = 10, n = 5, size = 4 gives lo = 10 and
  // hi = 4. Raising hi to lo makes it empty, so callers can use hi - lo as a length.
  if (hi < lo) hi = lo;
  return {lo, hi};
}

// Reports a windowed call made while WinSize is 0. Callers test WinSize again afterwards, so they
// do no windowed work if the report returns.
template <class T>
void CheckWindow(const Wave<T>* This, int line, const char* op) {
  if (!(This->WinSize)) {
    char name[64];
    // Rebuilds the exported name for the report, for example Sorv_Wave_Float_ReadW; the longest
    // one formed here fits well within the 64 characters.
    std::snprintf(name, sizeof name, "Sorv_Wave_%s_%s", TwinName<T>(), op);
    Sorv_RAssertReport(kWaveUnit, line, name, "This -> WinSize", "require window.");
  }
}

// Line numbers the window checks report.
constexpr int kLineReadW = 227, kLineWriteW = 240, kLineAddW = 254;

// Registered implementations.
template <class T> Wave<T>* AsW(IWave<T>* w) { return static_cast<Wave<T>*>(w); }
// The cast is unchecked, so the object must already be known to be a streaming wave, either
// through its class record or because the call came from the streaming table.
template <class T> InfWave<T>* AsI(IWave<T>* w) { return static_cast<InfWave<T>*>(w); }

// The source may be a streaming wave too; its samples are copied from the start of its buffer and
// its positions are dropped.
template <class T>
int WaveFromAny(IWave<T>* dst, IWave<T>* src) { return Wave_From(AsW(dst), AsW(src)); }
template <class T>
int InfWaveFromAny(IWave<T>* dst, IWave<T>* src) {
  // A plain wave as the source: the samples are taken, the positions stay.
  if (IWave_AsInfWave(src)) return InfWave_From(AsI(dst), AsI(src));
  // Casting both sides to the plain form leaves StartPos and SubmitPos of dst untouched, while its
  // size becomes that of the source.
  return Wave_From(AsW(dst), AsW(src));
}

// The initialisers are matched to the members of IWaveOps by position, so their order must follow
// the struct. The lambdas capture nothing, which lets them convert to plain function pointers.
template <class T>
constexpr IWaveOps<T> kWaveOps = {
    [](IWave<T>* w, int n) { return Wave_Resize(AsW(w), n); },
    WaveFromAny<T>,
    [](IWave<T>* w, T* window, int n) { return Wave_SetWindow(AsW(w), window, n); },
    [](IWave<T>* w) { return Wave_GetUnsafePtr(AsW(w)); },
    [](IWave<T>* w, T* out, int pos, int n) { return Wave_Read(AsW(w), out, pos, n); },
    [](IWave<T>* w, const T* in, int pos, int n) { return Wave_Write(AsW(w), in, pos, n); },
    [](IWave<T>* w, const T* in, int pos, int n) { return Wave_Add(AsW(w), in, pos, n); },
    [](IWave<T>* w, T* out, int pos) { return Wave_ReadW(AsW(w), out, pos); },
    [](IWave<T>* w, const T* in, int pos) { return Wave_WriteW(AsW(w), in, pos); },
    [](IWave<T>* w, const T* in, int pos) { return Wave_AddW(AsW(w), in, pos); },
};

// Same order as the table above. An object reached through this table has ranges outside its
// buffer refused, where the plain table pads or clips them.
template <class T>
constexpr IWaveOps<T> kInfWaveOps = {
    [](IWave<T>* w, int n) { return InfWave_Resize(AsI(w), n); },
    InfWaveFromAny<T>,
    [](IWave<T>* w, T* window, int n) { return InfWave_SetWindow(AsI(w), window, n); },
    [](IWave<T>* w) { return InfWave_GetUnsafePtr(AsI(w)); },
    [](IWave<T>* w, T* out, int pos, int n) { return InfWave_Read(AsI(w), out, pos, n); },
    [](IWave<T>* w, const T* in, int pos, int n) { return InfWave_Write(AsI(w), in, pos, n); },
    [](IWave<T>* w, const T* in, int pos, int n) { return InfWave_Add(AsI(w), in, pos, n); },
    [](IWave<T>* w, T* out, int pos) { return InfWave_ReadW(AsI(w), out, pos); },
    [](IWave<T>* w, const T* in, int pos) { return InfWave_WriteW(AsI(w), in, pos); },
    [](IWave<T>* w, const T* in, int pos) { return InfWave_AddW(AsI(w), in, pos); },
};

// Each record fills the slot of its own sample type and leaves the other null, which is how OpsOf
// detects a mismatch. The address of a record also serves as identity: IWave_AsInfWave compares
// pointers, so there must be one record for each class.
const Sorv_Class kWaveFloat = {"Sorv_Wave_Float", &kWaveOps<float>, nullptr};
const Sorv_Class kWaveDouble = {"Sorv_Wave_Double", nullptr, &kWaveOps<double>};
const Sorv_Class kInfWaveFloat = {"Sorv_InfWave_Float", &kInfWaveOps<float>, nullptr};
const Sorv_Class kInfWaveDouble = {"Sorv_InfWave_Double", nullptr, &kInfWaveOps<double>};

// Whether [pos, pos + n) lies inside the streaming buffer.
template <class T>
bool InBuffer(const InfWave<T>* w, int pos, int n) {
  // Subtracted in 64 bits, since two int positions can lie further apart than an int can hold.
  long long local = static_cast<long long>(pos) - w->StartPos;
  // With StartPos = 100 and Size = 50, pos = 120 and n = 30 give 20 + 30 = 50 and pass, while n =
  // 31 is refused. An empty range exactly at the end also passes.
  return local >= 0 && local <= w->Size && local + n <= w->Size;
}

}  // namespace

// The record that Wave_Ctor stores in a new object; float and double have separate ones.
template <class T>
const Sorv_Class* WaveClass() {
  if constexpr (std::is_same_v<T, float>) return &kWaveFloat;
  else return &kWaveDouble;
}

// Besides being stored by InfWave_Ctor, this address is what IWave_AsInfWave compares against to
// recognise a streaming wave.
template <class T>
const Sorv_Class* InfWaveClass() {
  if constexpr (std::is_same_v<T, float>) return &kInfWaveFloat;
  else return &kInfWaveDouble;
}

// ---- Sorv_Wave ----

template <class T>
void Wave_Ctor(Wave<T>* w) {
  // The old contents of w are overwritten without being read or freed, so this suits raw memory
  // and would leak the buffers of a live wave.
  w->Class = WaveClass<T>();
  // The pointers must start null and the sizes 0: Wave_Resize and Wave_SetWindow grow from these
  // values, and Wave_Dtor passes the pointers to free.
  w->Data = nullptr;
  w->Size = 0;
  w->SampleRate = kSorvDefaultRate;
  w->Window = nullptr;
  w->WinSize = 0;
  w->WinBuffer = nullptr;
  w->WinBufferSize = 0;
}

// The result of the resize is not returned. If the allocation fails, Size stays 0, and a caller
// can tell from that.
template <class T>
void Wave_CtorSize(Wave<T>* w, int n) {
  Wave_Ctor(w);
  Wave_Resize(w, n);
}

// Frees the sample buffer and the scratch buffer for windowed writes. The window itself belongs to
// the caller and is left alone. Clearing the pointers makes a second call harmless, as free
// accepts null.
template <class T>
void Wave_Dtor(Wave<T>* w) {
  std::free(w->Data);
  std::free(w->WinBuffer);
  w->Data = nullptr;
  w->Size = 0;
  w->WinBuffer = nullptr;
  w->WinBufferSize = 0;
}

// A negative n counts as 0. If the allocation fails the result is 0 and Size is unchanged. The
// samples may move, so pointers taken earlier from Wave_GetUnsafePtr must be fetched again.
template <class T>
int Wave_Resize(Wave<T>* w, int n) {
  if (n < 0) n = 0;
  if (!ReallocArray(&w->Data, n)) return 0;
  // Growing from 4 to 6 samples clears indexes 4 and 5. This has to come before Size is updated,
  // because the old Size marks where the new samples begin.
  if (n > w->Size) Routines<T>::VSet(w->Data + w->Size, T(0), n - w->Size);
  w->Size = n;
  return 1;
}

// Makes dst the same length as src and copies the samples. The sample rate and the window of dst
// stay as they were.
template <class T>
int Wave_From(Wave<T>* dst, const Wave<T>* src) {
  // Copying a wave onto itself is already complete, and leaving here avoids a copy whose source
  // and destination are the same memory.
  if (dst == src) return 1;
  if (!Wave_Resize(dst, src->Size)) return 0;
  Routines<T>::VCopy(dst->Data, src->Data, src->Size);
  return 1;
}

// The window pointer is stored, not the values, so the caller must keep n values alive for as long
// as windowed calls are made. If the scratch buffer cannot grow, the previous window stays in
// force.
template <class T>
int Wave_SetWindow(Wave<T>* w, T* window, int n) {
  if (n < 0) n = 0;
  // The scratch buffer grows but does not shrink, so switching between window lengths reuses it.
  // WinBufferSize stays at least WinSize, which the products in Wave_WriteW and Wave_AddW rely on.
  if (n > w->WinBufferSize) {
    if (!ReallocArray(&w->WinBuffer, n)) return 0;
    w->WinBufferSize = n;
  }
  w->Window = window;
  w->WinSize = n;
  return 1;
}

// Gives direct access with no range checks: valid indexes run from 0 to Size - 1, and the pointer
// holds until the buffer is resized or destroyed.
template <class T>
T* Wave_GetUnsafePtr(Wave<T>* w) {
  return w->Data;
}

// Fills n values of out whatever the position, with zeros where the wave has no samples. With Size
// = 4, pos = -2 and n = 8, out receives 2 zeros, the 4 samples, then 2 zeros.
template <class T>
int Wave_Read(const Wave<T>* w, T* out, int pos, int n) {
  if (n <= 0) return 1;
  Overlap o = Clip(pos, n, w->Size);
  // The empty case cannot go through the code below: pos = -10 and n = 4 would give a head of 10,
  // and clearing that many values would run past the end of out.
  if (o.hi == o.lo) {
    Routines<T>::VSet(out, T(0), n);
    return 1;
  }
  // head counts the values before the wave begins and body those inside it; what remains of n lies
  // past the end.
  const int head = static_cast<int>(o.lo - pos), body = static_cast<int>(o.hi - o.lo);
  if (head > 0) Routines<T>::VSet(out, T(0), head);
  Routines<T>::VCopy(out + head, w->Data + o.lo, body);
  if (head + body < n) Routines<T>::VSet(out + head + body, T(0), n - head - body);
  return 1;
}

// Samples that fall outside the wave are dropped and the wave does not grow. The result is 1 even
// when nothing was stored.
template <class T>
int Wave_Write(Wave<T>* w, const T* in, int pos, int n) {
  if (n <= 0) return 1;
  Overlap o = Clip(pos, n, w->Size);
  // The input is advanced by the same amount that was clipped at the front: with pos = -2, in[2]
  // lands in Data[0].
  if (o.hi > o.lo) Routines<T>::VCopy(w->Data + o.lo, in + (o.lo - pos), static_cast<int>(o.hi - o.lo));
  return 1;
}

// Clips like Wave_Write, but sums into the samples already there, with the same stretch of Data as
// both operand and destination.
template <class T>
int Wave_Add(Wave<T>* w, const T* in, int pos, int n) {
  if (n <= 0) return 1;
  Overlap o = Clip(pos, n, w->Size);
  if (o.hi > o.lo) {
    T* d = w->Data + o.lo;
    Routines<T>::VAdd(d, d, in + (o.lo - pos), static_cast<int>(o.hi - o.lo));
  }
  return 1;
}

// The length is that of the window, so out must have room for WinSize values. With no window set,
// out is left untouched and the result is still 1.
template <class T>
int Wave_ReadW(Wave<T>* w, T* out, int pos) {
  CheckWindow(w, kLineReadW, "ReadW");
  if (w->WinSize <= 0) return 1;
  Wave_Read(w, out, pos, w->WinSize);
  Routines<T>::VMul(out, out, w->Window, w->WinSize);
  return 1;
}

// in must hold WinSize values.
template <class T>
int Wave_WriteW(Wave<T>* w, const T* in, int pos) {
  CheckWindow(w, kLineWriteW, "WriteW");
  if (w->WinSize <= 0) return 1;
  // The product goes to the scratch buffer because in is const and must keep its values.
  Routines<T>::VMul(w->WinBuffer, in, w->Window, w->WinSize);
  return Wave_Write(w, w->WinBuffer, pos, w->WinSize);
}

// Blocks added at overlapping positions sum where they meet, whereas Wave_WriteW would replace the
// shared samples.
template <class T>
int Wave_AddW(Wave<T>* w, const T* in, int pos) {
  CheckWindow(w, kLineAddW, "AddW");
  if (w->WinSize <= 0) return 1;
  Routines<T>::VMul(w->WinBuffer, in, w->Window, w->WinSize);
  return Wave_Add(w, w->WinBuffer, pos, w->WinSize);
}

// Loads a file as mono samples and takes over its sample rate. The wave grows to fit but is not
// shrunk: one of 1000 samples still has Size 1000 after a file of 600. Returns 0 if the file
// cannot be opened or decoded, or if memory runs out.
template <class T>
int Wave_FromFile(Wave<T>* w, const String* path) {
  WaveFile file;
  WaveFile_Ctor(&file);
  if (!WaveFile_Open(&file, path)) {
    WaveFile_Dtor(&file);
    return 0;
  }
  // Samples in a coding the reader cannot convert would load as silence or
  // noise: such a file is refused. Several channels are mixed down to one.
  if (!WaveFile_IsDecodable(&file)) {
    WaveFile_Close(&file);
    WaveFile_Dtor(&file);
    return 0;
  }
  // A negative sample count is treated as an empty file, which leaves the samples alone and still
  // sets the rate.
  const int count = file.SampleNum > 0 ? file.SampleNum : 0;
  int ok = 1;
  if (w->Size < count) ok = Wave_Resize(w, count);
  if (ok && count > 0) {
    // The reader delivers float. A float wave is filled in place, while a double wave needs a
    // temporary buffer and a conversion for each sample.
    if constexpr (std::is_same_v<T, float>) {
      WaveFile_FetchAllFloatMono(&file, w->Data);
    } else {
      float* tmp = static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(count)));
      if (tmp) {
        int got = WaveFile_FetchAllFloatMono(&file, tmp);
        // Bounded by got as well as count, since malloc leaves the rest of tmp uninitialised;
        // samples past got keep the values they had.
        for (int i = 0; i < got && i < count; i++) w->Data[i] = tmp[i];
        std::free(tmp);
      } else {
        ok = 0;
      }
    }
  }
  // The rate changes only once loading has succeeded, so a failed allocation does not relabel the
  // samples already held.
  if (ok) w->SampleRate = file.SampleRate;
  WaveFile_Close(&file);
  WaveFile_Dtor(&file);
  return ok;
}

// Writes the wave as 16-bit mono. The format fields of the file object are filled in before
// WaveFile_Save is called, and WaveFile_FinishWrite decides at the end whether the writing
// succeeded.
template <class T>
int Wave_ToFile(const Wave<T>* w, const String* path) {
  WaveFile file;
  WaveFile_Ctor(&file);
  file.Channel = 1;
  file.SampleRate = w->SampleRate;
  // One mono frame is 2 bytes, so 44100 samples a second give 88200 bytes. The product is unsigned
  // because a very large rate then wraps, where signed overflow would be undefined.
  file.ByteRate = static_cast<int32_t>(static_cast<uint32_t>(w->SampleRate) * 2u);  // the header field is 32 bits
  file.BlockAlign = 2;
  file.BitPerSample = 16;
  if (!WaveFile_Save(&file, path)) {
    WaveFile_Dtor(&file);
    return 0;
  }
  int ok = 1;
  if constexpr (std::is_same_v<T, float>) {
    WaveFile_WriteAllFloat(&file, w->Data, w->Size);
  } else if (w->Size > 0) {
    // The writer takes float, so double samples are narrowed through a temporary buffer. An empty
    // wave skips this branch, as malloc(0) may return null and would be mistaken for a failure.
    float* tmp = static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(w->Size)));
    if (tmp) {
      for (int i = 0; i < w->Size; i++) tmp[i] = static_cast<float>(w->Data[i]);
      WaveFile_WriteAllFloat(&file, tmp, w->Size);
      std::free(tmp);
    } else {
      // The failure is noted without returning, so that the file already opened is still finished
      // and destroyed below.
      ok = 0;
    }
  }
  // A write that fell short (a full disk, a size limit) is a failure too.
  if (!WaveFile_FinishWrite(&file)) ok = 0;
  WaveFile_Dtor(&file);
  return ok;
}

// ---- Sorv_InfWave ----

template <class T>
void InfWave_Ctor(InfWave<T>* w) {
  // This comes first because it stores the plain class record, which the next line replaces. In
  // the other order the object would be dispatched as a plain wave.
  Wave_Ctor(w);
  w->Class = InfWaveClass<T>();
  // Data[0] stands for the absolute position StartPos, and samples from StartPos up to, but not
  // including, SubmitPos count as final. Both being equal means that nothing has been submitted.
  w->StartPos = 0;
  w->SubmitPos = 0;
}

// The plain resize is enough here: both positions are 0, so there is no submitted part to cut
// back.
template <class T>
void InfWave_CtorSize(InfWave<T>* w, int n) {
  InfWave_Ctor(w);
  Wave_Resize(w, n);
}

// The positions own no memory, so releasing the plain part is sufficient.
template <class T>
void InfWave_Dtor(InfWave<T>* w) {
  Wave_Dtor(w);
}

// StartPos stays put, so samples are gained or lost at the late end. With StartPos = 100 and
// SubmitPos = 140, shrinking to 30 samples pulls SubmitPos back to 130.
template <class T>
int InfWave_Resize(InfWave<T>* w, int n) {
  int ok = Wave_Resize(w, n);
  // A shorter buffer cannot hold final content past its end.
  if (w->SubmitPos - w->StartPos > w->Size) w->SubmitPos = w->StartPos + w->Size;
  return ok;
}

// The positions are copied only after the samples, so a failed allocation leaves dst with its own.
template <class T>
int InfWave_From(InfWave<T>* dst, const InfWave<T>* src) {
  if (!Wave_From(dst, src)) return 0;
  dst->StartPos = src->StartPos;
  dst->SubmitPos = src->SubmitPos;
  return 1;
}

// The window is independent of the stream position, so it stays set when the buffer slides or is
// relocated.
template <class T>
int InfWave_SetWindow(InfWave<T>* w, T* window, int n) {
  return Wave_SetWindow(w, window, n);
}

// With StartPos = 100, index 100 reaches Data[0]; valid indexes run from StartPos to StartPos +
// Size - 1. The pointer must be fetched again after a resize, and also after Relocate, Dump or
// Throw, which can change StartPos.
template <class T>
T* InfWave_GetUnsafePtr(InfWave<T>* w) {
  // Indexed by an absolute position, the result addresses that sample.
  return w->Data - w->StartPos;
}

// All or nothing, unlike Wave_Read: a range partly outside the buffer returns 0 and leaves out
// untouched, with no padding.
template <class T>
int InfWave_Read(const InfWave<T>* w, T* out, int pos, int n) {
  if (!InBuffer(w, pos, n)) return 0;
  Wave_Read(w, out, pos - w->StartPos, n);
  return 1;
}

// SubmitPos is neither consulted nor advanced. Written samples become final only when
// InfWave_Submit is called.
template <class T>
int InfWave_Write(InfWave<T>* w, const T* in, int pos, int n) {
  if (!InBuffer(w, pos, n)) return 0;
  Wave_Write(w, in, pos - w->StartPos, n);
  return 1;
}

// Follows the same range rule as InfWave_Write; a refused call leaves the buffer as it was, so it
// can be repeated once the buffer has moved on.
template <class T>
int InfWave_Add(InfWave<T>* w, const T* in, int pos, int n) {
  if (!InBuffer(w, pos, n)) return 0;
  Wave_Add(w, in, pos - w->StartPos, n);
  return 1;
}

template <class T>
int InfWave_ReadW(InfWave<T>* w, T* out, int pos) {
  // Without a window there is no length to check, so the call goes on to Wave_ReadW, which reports
  // the missing window. Testing the range first could hide that report behind a plain 0.
  if (w->WinSize > 0 && !InBuffer(w, pos, w->WinSize)) return 0;
  Wave_ReadW(w, out, pos - w->StartPos);
  return 1;
}

// The whole window must fit in the buffer, even where its values are zero.
template <class T>
int InfWave_WriteW(InfWave<T>* w, const T* in, int pos) {
  if (w->WinSize > 0 && !InBuffer(w, pos, w->WinSize)) return 0;
  Wave_WriteW(w, in, pos - w->StartPos);
  return 1;
}

// Overlapping blocks can be summed here and submitted up to the point that later blocks will no
// longer reach.
template <class T>
int InfWave_AddW(InfWave<T>* w, const T* in, int pos) {
  if (w->WinSize > 0 && !InBuffer(w, pos, w->WinSize)) return 0;
  Wave_AddW(w, in, pos - w->StartPos);
  return 1;
}

// Only the numbering changes: the samples are neither moved nor cleared, and Data[0] now stands
// for pos. The submitted part becomes empty.
template <class T>
void InfWave_Relocate(InfWave<T>* w, int pos) {
  w->StartPos = pos;
  w->SubmitPos = pos;
}

// Marks the samples before pos as final. The mark cannot move back or pass the end of the buffer.
// With StartPos = 100, Size = 50 and SubmitPos = 120, 150 is accepted, while 119 and 151 are
// refused.
template <class T>
int InfWave_Submit(InfWave<T>* w, int pos) {
  long long local = static_cast<long long>(pos) - w->StartPos;
  if (pos < w->SubmitPos || local < 0 || local > w->Size) return 0;
  w->SubmitPos = pos;
  return 1;
}

namespace {
// Takes the submitted samples off the front and moves the rest down. With StartPos = 100,
// SubmitPos = 130 and Size = 50, 30 samples go to out, the other 20 move to the front and StartPos
// becomes 130. The result is the number removed.
template <class T>
int Slide(InfWave<T>* w, T* out) {
  int n = w->SubmitPos - w->StartPos;
  if (n < 0) n = 0;
  // Keeps the copy and the move inside the buffer when the positions span more than Size, which
  // can follow from copying in a shorter plain wave, since that leaves the positions alone.
  if (n > w->Size) n = w->Size;
  if (out) Routines<T>::VCopy(out, w->Data, n);
  // The last n samples keep their values; the ranges overlap, hence memmove.
  if (w->Size - n > 0) std::memmove(w->Data, w->Data + n, sizeof(T) * static_cast<size_t>(w->Size - n));
  // Now both positions are equal, so a second call in a row removes nothing and returns 0. The
  // freed end of the buffer still has old values, so it should be written before anything is added
  // to it.
  w->StartPos = w->SubmitPos;
  return n;
}
}  // namespace

// out needs room for SubmitPos - StartPos samples. A null out is accepted and simply discards
// them.
template <class T>
int InfWave_Dump(InfWave<T>* w, T* out) {
  return Slide(w, out);
}

// T is spelled out because it cannot be deduced from nullptr.
template <class T>
int InfWave_Throw(InfWave<T>* w) {
  return Slide<T>(w, nullptr);
}

// ---- Sorv_IWave ----

template <class T>
Wave<T>* IWave_AsWave(IWave<T>* w) {
  // Every class that registers wave operations of type T is a Wave<T>.
  return OpsOf<T>(w) ? static_cast<Wave<T>*>(w) : nullptr;
}

// Accepts streaming waves as well as plain ones; a null object or one of the other sample type
// gives null.
template <class T>
const Wave<T>* IWave_AsWave(const IWave<T>* w) {
  return OpsOf<T>(w) ? static_cast<const Wave<T>*>(w) : nullptr;
}

// Tests for the exact streaming record, not for a table of operations, so a plain wave of the same
// sample type gives null. No report is made, which lets InfWaveFromAny use this as a simple
// question.
template <class T>
InfWave<T>* IWave_AsInfWave(IWave<T>* w) {
  if (!w) return nullptr;
  const Sorv_Class* cls = nullptr;
  std::memcpy(&cls, static_cast<const void*>(w), sizeof cls);
  return cls == InfWaveClass<T>() ? static_cast<InfWave<T>*>(w) : nullptr;
}

// Forms the whole body of a forwarding function: it uses the names w and T from its surroundings,
// declares ops and returns on both paths. It needs at least one argument after Fail, because the
// call puts a comma after w.
#define SORV_IWAVE_FORWARD_(Op, Fail, ...)     \
  const IWaveOps<T>* ops = OpsOf<T>(w);        \
  if (!ops || !ops->Op) {                      \
    Incompatible<T>(#Op);                      \
    return Fail;                               \
  }                                            \
  return ops->Op(w, __VA_ARGS__);

// As with the other forwarders, a null object or one of the wrong sample type is reported and
// gives the failure value without being touched.
template <class T>
int IWave_Resize(IWave<T>* w, int n) {
  SORV_IWAVE_FORWARD_(Resize, 0, n)
}

// Written out because two objects need checking. The source must have operations of the same T, as
// the From functions cast it to Wave<T> unchecked; a double wave is therefore refused as the
// source for a float one.
template <class T>
int IWave_From(IWave<T>* dst, IWave<T>* src) {
  const IWaveOps<T>* ops = OpsOf<T>(dst);
  if (!ops || !ops->From || !OpsOf<T>(src)) {
    Incompatible<T>("From");
    return 0;
  }
  return ops->From(dst, src);
}

template <class T>
int IWave_SetWindow(IWave<T>* w, T* window, int n) {
  SORV_IWAVE_FORWARD_(SetWindow, 0, window, n)
}

// Written out because the operation takes nothing but the object, which the macro cannot express.
template <class T>
T* IWave_GetUnsafePtr(IWave<T>* w) {
  const IWaveOps<T>* ops = OpsOf<T>(w);
  if (!ops || !ops->GetUnsafePtr) {
    Incompatible<T>("GetUnsafePtr");
    return nullptr;
  }
  return ops->GetUnsafePtr(w);
}

// What happens outside the wave depends on the class: a plain wave pads with zeros and returns 1,
// a streaming wave returns 0.
template <class T>
int IWave_Read(IWave<T>* w, T* out, int pos, int n) {
  SORV_IWAVE_FORWARD_(Read, 0, out, pos, n)
}

template <class T>
int IWave_Write(IWave<T>* w, const T* in, int pos, int n) {
  SORV_IWAVE_FORWARD_(Write, 0, in, pos, n)
}

template <class T>
int IWave_Add(IWave<T>* w, const T* in, int pos, int n) {
  SORV_IWAVE_FORWARD_(Add, 0, in, pos, n)
}

template <class T>
int IWave_ReadW(IWave<T>* w, T* out, int pos) {
  SORV_IWAVE_FORWARD_(ReadW, 0, out, pos)
}

template <class T>
int IWave_WriteW(IWave<T>* w, const T* in, int pos) {
  SORV_IWAVE_FORWARD_(WriteW, 0, in, pos)
}

// The window used is the one stored by SetWindow; IWave_FWAdd takes a generator for a single call
// instead.
template <class T>
int IWave_AddW(IWave<T>* w, const T* in, int pos) {
  SORV_IWAVE_FORWARD_(AddW, 0, in, pos)
}

#undef SORV_IWAVE_FORWARD_

namespace {

// Fills win[0 .. n) with the generator's n-sample window; samples the
// generator does not produce are 0. win holds max(n, MaxSize) values.
template <class T>
void GenerateWindow(const kesh::FWindow<T>* fw, T* win, int n) {
  int s = Routines<T>::FWindow_Generate(fw, win, static_cast<T>(n));
  // A negative count is treated as no samples at all, so the whole window becomes 0.
  if (s < 0) s = 0;
  // If n is 8 and the generator yields 6 values, indexes 6 and 7 are cleared here; otherwise the
  // product would use uninitialised scratch.
  if (s < n) Routines<T>::VSet(win + s, T(0), n - s);
}

// The generator may need MaxSize values of room even for a shorter window: n = 256 with MaxSize =
// 1024 takes 1024.
template <class T>
long WindowScratchSize(const kesh::FWindow<T>* fw, int n) {
  return n > fw->MaxSize ? n : fw->MaxSize;
}

}  // namespace

// Reads n samples and shapes them with a window generated for this call, leaving the window stored
// in the wave alone. An empty request goes straight to IWave_Read, so the type check still applies
// and no scratch is taken.
template <class T>
int IWave_FWRead(IWave<T>* w, T* out, const kesh::FWindow<T>* fw, int pos, int n) {
  if (n <= 0) return IWave_Read(w, out, pos, n);
  Scratch<T> win(WindowScratchSize(fw, n));
  if (!win.get()) return 0;
  GenerateWindow(fw, win.get(), n);
  int r = IWave_Read(w, out, pos, n);
  // Applied only after a successful read, since a refused one leaves nothing in out worth scaling.
  if (r) Routines<T>::VMul(out, out, win.get(), n);
  return r;
}

// Returns 0 before touching the wave if the scratch memory cannot be had.
template <class T>
int IWave_FWWrite(IWave<T>* w, const T* in, const kesh::FWindow<T>* fw, int pos, int n) {
  if (n <= 0) return IWave_Write(w, in, pos, n);
  Scratch<T> win(WindowScratchSize(fw, n));
  if (!win.get()) return 0;
  GenerateWindow(fw, win.get(), n);
  // The product replaces the window in the scratch buffer, so in stays intact and a second buffer
  // is not needed.
  Routines<T>::VMul(win.get(), win.get(), in, n);
  return IWave_Write(w, win.get(), pos, n);
}

// Works like IWave_FWWrite but sums into the wave, so blocks placed at overlapping positions build
// up.
template <class T>
int IWave_FWAdd(IWave<T>* w, const T* in, const kesh::FWindow<T>* fw, int pos, int n) {
  if (n <= 0) return IWave_Add(w, in, pos, n);
  Scratch<T> win(WindowScratchSize(fw, n));
  if (!win.get()) return 0;
  GenerateWindow(fw, win.get(), n);
  Routines<T>::VMul(win.get(), win.get(), in, n);
  return IWave_Add(w, win.get(), pos, n);
}

// The template bodies live in this source file, so other files can link only to the instantiations
// listed here. A new template function meant for use elsewhere needs a line in this list.
#define SORV_WAVE_INSTANTIATE_(T)                                                   \
  template const Sorv_Class* WaveClass<T>();                                        \
  template const Sorv_Class* InfWaveClass<T>();                                     \
  template void Wave_Ctor(Wave<T>*);                                                \
  template void Wave_CtorSize(Wave<T>*, int);                                       \
  template void Wave_Dtor(Wave<T>*);                                                \
  template int Wave_Resize(Wave<T>*, int);                                          \
  template int Wave_From(Wave<T>*, const Wave<T>*);                                 \
  template int Wave_SetWindow(Wave<T>*, T*, int);                                   \
  template T* Wave_GetUnsafePtr(Wave<T>*);                                          \
  template int Wave_Read(const Wave<T>*, T*, int, int);                             \
  template int Wave_Write(Wave<T>*, const T*, int, int);                            \
  template int Wave_Add(Wave<T>*, const T*, int, int);                              \
  template int Wave_ReadW(Wave<T>*, T*, int);                                       \
  template int Wave_WriteW(Wave<T>*, const T*, int);                                \
  template int Wave_AddW(Wave<T>*, const T*, int);                                  \
  template int Wave_FromFile(Wave<T>*, const String*);                              \
  template int Wave_ToFile(const Wave<T>*, const String*);                          \
  template void InfWave_Ctor(InfWave<T>*);                                          \
  template void InfWave_CtorSize(InfWave<T>*, int);                                 \
  template void InfWave_Dtor(InfWave<T>*);                                          \
  template int InfWave_Resize(InfWave<T>*, int);                                    \
  template int InfWave_From(InfWave<T>*, const InfWave<T>*);                        \
  template int InfWave_SetWindow(InfWave<T>*, T*, int);                             \
  template T* InfWave_GetUnsafePtr(InfWave<T>*);                                    \
  template int InfWave_Read(const InfWave<T>*, T*, int, int);                       \
  template int InfWave_Write(InfWave<T>*, const T*, int, int);                      \
  template int InfWave_Add(InfWave<T>*, const T*, int, int);                        \
  template int InfWave_ReadW(InfWave<T>*, T*, int);                                 \
  template int InfWave_WriteW(InfWave<T>*, const T*, int);                          \
  template int InfWave_AddW(InfWave<T>*, const T*, int);                            \
  template void InfWave_Relocate(InfWave<T>*, int);                                 \
  template int InfWave_Submit(InfWave<T>*, int);                                    \
  template int InfWave_Dump(InfWave<T>*, T*);                                       \
  template int InfWave_Throw(InfWave<T>*);                                          \
  template int IWave_Resize(IWave<T>*, int);                                        \
  template int IWave_From(IWave<T>*, IWave<T>*);                                    \
  template int IWave_SetWindow(IWave<T>*, T*, int);                                 \
  template T* IWave_GetUnsafePtr(IWave<T>*);                                        \
  template int IWave_Read(IWave<T>*, T*, int, int);                                 \
  template int IWave_Write(IWave<T>*, const T*, int, int);                          \
  template int IWave_Add(IWave<T>*, const T*, int, int);                            \
  template int IWave_ReadW(IWave<T>*, T*, int);                                     \
  template int IWave_WriteW(IWave<T>*, const T*, int);                              \
  template int IWave_AddW(IWave<T>*, const T*, int);                                \
  template int IWave_FWRead(IWave<T>*, T*, const kesh::FWindow<T>*, int, int);      \
  template int IWave_FWWrite(IWave<T>*, const T*, const kesh::FWindow<T>*, int, int); \
  template int IWave_FWAdd(IWave<T>*, const T*, const kesh::FWindow<T>*, int, int); \
  template Wave<T>* IWave_AsWave(IWave<T>*);                                        \
  template const Wave<T>* IWave_AsWave(const IWave<T>*);                            \
  template InfWave<T>* IWave_AsInfWave(IWave<T>*);

SORV_WAVE_INSTANTIATE_(float)
SORV_WAVE_INSTANTIATE_(double)
#undef SORV_WAVE_INSTANTIATE_

}  // namespace sorv

// The exported wrappers.
#define SORV_WAVE_DEFINE_(Name, T)                                                                      \
  void Sorv_Wave_##Name##_Ctor(Sorv_Wave_##Name* w) { sorv::Wave_Ctor(w); }                             \
  void Sorv_Wave_##Name##_CtorSize(Sorv_Wave_##Name* w, int n) { sorv::Wave_CtorSize(w, n); }           \
  void Sorv_Wave_##Name##_Dtor(Sorv_Wave_##Name* w) { sorv::Wave_Dtor(w); }                             \
  int Sorv_Wave_##Name##_Resize(Sorv_Wave_##Name* w, int n) { return sorv::Wave_Resize(w, n); }         \
  int Sorv_Wave_##Name##_From(Sorv_Wave_##Name* dst, const Sorv_Wave_##Name* src) {                     \
    return sorv::Wave_From(dst, src);                                                                   \
  }                                                                                                     \
  int Sorv_Wave_##Name##_SetWindow(Sorv_Wave_##Name* w, T* window, int n) {                             \
    return sorv::Wave_SetWindow(w, window, n);                                                          \
  }                                                                                                     \
  T* Sorv_Wave_##Name##_GetUnsafePtr(Sorv_Wave_##Name* w) { return sorv::Wave_GetUnsafePtr(w); }        \
  int Sorv_Wave_##Name##_Read(const Sorv_Wave_##Name* w, T* out, int pos, int n) {                      \
    return sorv::Wave_Read(w, out, pos, n);                                                             \
  }                                                                                                     \
  int Sorv_Wave_##Name##_Write(Sorv_Wave_##Name* w, const T* in, int pos, int n) {                      \
    return sorv::Wave_Write(w, in, pos, n);                                                             \
  }                                                                                                     \
  int Sorv_Wave_##Name##_Add(Sorv_Wave_##Name* w, const T* in, int pos, int n) {                        \
    return sorv::Wave_Add(w, in, pos, n);                                                               \
  }                                                                                                     \
  int Sorv_Wave_##Name##_ReadW(Sorv_Wave_##Name* w, T* out, int pos) { return sorv::Wave_ReadW(w, out, pos); } \
  int Sorv_Wave_##Name##_WriteW(Sorv_Wave_##Name* w, const T* in, int pos) {                            \
    return sorv::Wave_WriteW(w, in, pos);                                                               \
  }                                                                                                     \
  int Sorv_Wave_##Name##_AddW(Sorv_Wave_##Name* w, const T* in, int pos) { return sorv::Wave_AddW(w, in, pos); } \
  int Sorv_Wave_##Name##_FromFile(Sorv_Wave_##Name* w, const String* path) {                            \
    return sorv::Wave_FromFile(w, path);                                                                \
  }                                                                                                     \
  int Sorv_Wave_##Name##_ToFile(const Sorv_Wave_##Name* w, const String* path) {                        \
    return sorv::Wave_ToFile(w, path);                                                                  \
  }                                                                                                     \
  void Sorv_InfWave_##Name##_Ctor(Sorv_InfWave_##Name* w) { sorv::InfWave_Ctor(w); }                    \
  void Sorv_InfWave_##Name##_CtorSize(Sorv_InfWave_##Name* w, int n) { sorv::InfWave_CtorSize(w, n); }  \
  void Sorv_InfWave_##Name##_Dtor(Sorv_InfWave_##Name* w) { sorv::InfWave_Dtor(w); }                    \
  int Sorv_InfWave_##Name##_Resize(Sorv_InfWave_##Name* w, int n) { return sorv::InfWave_Resize(w, n); } \
  int Sorv_InfWave_##Name##_From(Sorv_InfWave_##Name* dst, const Sorv_InfWave_##Name* src) {            \
    return sorv::InfWave_From(dst, src);                                                                \
  }                                                                                                     \
  int Sorv_InfWave_##Name##_SetWindow(Sorv_InfWave_##Name* w, T* window, int n) {                       \
    return sorv::InfWave_SetWindow(w, window, n);                                                       \
  }                                                                                                     \
  T* Sorv_InfWave_##Name##_GetUnsafePtr(Sorv_InfWave_##Name* w) { return sorv::InfWave_GetUnsafePtr(w); } \
  int Sorv_InfWave_##Name##_Read(const Sorv_InfWave_##Name* w, T* out, int pos, int n) {                \
    return sorv::InfWave_Read(w, out, pos, n);                                                          \
  }                                                                                                     \
  int Sorv_InfWave_##Name##_Write(Sorv_InfWave_##Name* w, const T* in, int pos, int n) {                \
    return sorv::InfWave_Write(w, in, pos, n);                                                          \
  }                                                                                                     \
  int Sorv_InfWave_##Name##_Add(Sorv_InfWave_##Name* w, const T* in, int pos, int n) {                  \
    return sorv::InfWave_Add(w, in, pos, n);                                                            \
  }                                                                                                     \
  int Sorv_InfWave_##Name##_ReadW(Sorv_InfWave_##Name* w, T* out, int pos) {                            \
    return sorv::InfWave_ReadW(w, out, pos);                                                            \
  }                                                                                                     \
  int Sorv_InfWave_##Name##_WriteW(Sorv_InfWave_##Name* w, const T* in, int pos) {                      \
    return sorv::InfWave_WriteW(w, in, pos);                                                            \
  }                                                                                                     \
  int Sorv_InfWave_##Name##_AddW(Sorv_InfWave_##Name* w, const T* in, int pos) {                        \
    return sorv::InfWave_AddW(w, in, pos);                                                              \
  }                                                                                                     \
  void Sorv_InfWave_##Name##_Relocate(Sorv_InfWave_##Name* w, int pos) { sorv::InfWave_Relocate(w, pos); } \
  int Sorv_InfWave_##Name##_Submit(Sorv_InfWave_##Name* w, int pos) { return sorv::InfWave_Submit(w, pos); } \
  int Sorv_InfWave_##Name##_Dump(Sorv_InfWave_##Name* w, T* out) { return sorv::InfWave_Dump(w, out); } \
  int Sorv_InfWave_##Name##_Throw(Sorv_InfWave_##Name* w) { return sorv::InfWave_Throw(w); }            \
  int Sorv_IWave_##Name##_Resize(Sorv_IWave_##Name* w, int n) { return sorv::IWave_Resize(w, n); }      \
  int Sorv_IWave_##Name##_From(Sorv_IWave_##Name* dst, Sorv_IWave_##Name* src) {                        \
    return sorv::IWave_From(dst, src);                                                                  \
  }                                                                                                     \
  int Sorv_IWave_##Name##_SetWindow(Sorv_IWave_##Name* w, T* window, int n) {                           \
    return sorv::IWave_SetWindow(w, window, n);                                                         \
  }                                                                                                     \
  T* Sorv_IWave_##Name##_GetUnsafePtr(Sorv_IWave_##Name* w) { return sorv::IWave_GetUnsafePtr(w); }     \
  int Sorv_IWave_##Name##_Read(Sorv_IWave_##Name* w, T* out, int pos, int n) {                          \
    return sorv::IWave_Read(w, out, pos, n);                                                            \
  }                                                                                                     \
  int Sorv_IWave_##Name##_Write(Sorv_IWave_##Name* w, const T* in, int pos, int n) {                    \
    return sorv::IWave_Write(w, in, pos, n);                                                            \
  }                                                                                                     \
  int Sorv_IWave_##Name##_Add(Sorv_IWave_##Name* w, const T* in, int pos, int n) {                      \
    return sorv::IWave_Add(w, in, pos, n);                                                              \
  }                                                                                                     \
  int Sorv_IWave_##Name##_ReadW(Sorv_IWave_##Name* w, T* out, int pos) { return sorv::IWave_ReadW(w, out, pos); } \
  int Sorv_IWave_##Name##_WriteW(Sorv_IWave_##Name* w, const T* in, int pos) {                          \
    return sorv::IWave_WriteW(w, in, pos);                                                              \
  }                                                                                                     \
  int Sorv_IWave_##Name##_AddW(Sorv_IWave_##Name* w, const T* in, int pos) {                            \
    return sorv::IWave_AddW(w, in, pos);                                                                \
  }                                                                                                     \
  int Sorv_IWave_##Name##_FWRead(Sorv_IWave_##Name* w, T* out, const kesh::FWindow<T>* fw, int pos,     \
                                 int n) {                                                               \
    return sorv::IWave_FWRead(w, out, fw, pos, n);                                                      \
  }                                                                                                     \
  int Sorv_IWave_##Name##_FWWrite(Sorv_IWave_##Name* w, const T* in, const kesh::FWindow<T>* fw,        \
                                  int pos, int n) {                                                     \
    return sorv::IWave_FWWrite(w, in, fw, pos, n);                                                      \
  }                                                                                                     \
  int Sorv_IWave_##Name##_FWAdd(Sorv_IWave_##Name* w, const T* in, const kesh::FWindow<T>* fw, int pos, \
                                int n) {                                                                \
    return sorv::IWave_FWAdd(w, in, fw, pos, n);                                                        \
  }

// The exported functions pass their arguments straight to the templates and add no checks, so the
// rules above hold for them unchanged. Name picks the exported type and T its sample type; the two
// must agree for the calls to compile.
SORV_WAVE_DEFINE_(Float, float)
SORV_WAVE_DEFINE_(Double, double)
