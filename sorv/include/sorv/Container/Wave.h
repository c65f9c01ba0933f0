#pragma once
// Waves: a finite wave that owns its samples (Sorv_Wave), a sliding buffer
// over an unbounded stream addressed by absolute positions (Sorv_InfWave),
// and the wave interface (Sorv_IWave) through which analysis and synthesis
// code reads and writes samples without knowing which of the two it has.
//
// Class identity
// --------------
// Objects that may be handed to a Sorv_IWave function carry their class as a
// common first member: they derive from Sorv_Object, whose only field
// `Class` points to a static Sorv_Class record naming the class and listing
// the wave operations it implements (null when it implements none). The Ctor
// of each class sets it. Sorv_Wave, Sorv_InfWave and Sorv_Spectrum carry it;
// any other class may carry it the same way:
//
//   struct Mivo_Thing_Float : Sorv_Object { ... };            // Class first
//   static const Sorv_Class kThingClass = {"Mivo_Thing_Float", nullptr, nullptr};
//   void Mivo_Thing_Float_Ctor(Mivo_Thing_Float* t) { t->Class = &kThingClass; ... }
//
// Every Sorv_IWave function reads the class record at the start of the object
// it is given and forwards to the implementation registered there. An object
// whose class implements no such operation (a spectrum cast to a wave, a
// Double wave given to a Float function) makes the function print
// "[Runtime] Sorv_IWave_Float_Read_: incompatible type of object." (with its
// own name) on standard output and return 0 without doing anything.
//
// Every implementer of the interface is a sorv::Wave<T> (Sorv_InfWave extends
// Sorv_Wave), so the common fields (Size, SampleRate, Window, WinSize) of an
// interface object are reached with sorv::IWave_AsWave, which checks the class
// and gives null for anything else.
//
// Positions and lengths are 32-bit sample counts; for a Sorv_Wave a position
// indexes Data, for a Sorv_InfWave it is absolute. A window position is the
// first sample that the window covers (not its centre).
//
// The exported functions (Sorv_Wave_Float_Read ...) are thin wrappers over
// the templates in namespace sorv, which generic code of the upper libraries
// may call directly (instantiated for float and double).

#include <cstdint>

#include "kesh/Compiler.h"
#include "kesh/String.h"
#include "kesh/Window.h"

namespace sorv {
template <class T> struct IWaveOps;
}

// The static description of a class (see above).
struct Sorv_Class {
  const char* Name;                           // e.g. "Sorv_Wave_Float"
  const sorv::IWaveOps<float>* IWave_Float;   // null: not a Float wave
  const sorv::IWaveOps<double>* IWave_Double; // null: not a Double wave
};

// Common first member of every object that carries its class.
struct Sorv_Object {
  const Sorv_Class* Class;
};

namespace sorv {

// The wave interface: an object of any wave class, seen only through the
// operations of its class record.
template <class T>
struct IWave : Sorv_Object {};

// Sorv_Wave: Data holds Size samples (owned); Window (WinSize values) is
// owned by the caller and must outlive its use by the wave.
template <class T>
struct Wave : IWave<T> {
  T* Data;
  int32_t Size;
  int32_t SampleRate;  // Hz; 44100 after construction
  T* Window;           // borrowed; null / WinSize 0 means no window
  int32_t WinSize;
  T* WinBuffer;        // private scratch of WinSize values for the windowed writes
  int32_t WinBufferSize;
};

// Sorv_InfWave: Data covers the absolute positions [StartPos, StartPos + Size);
// the content up to SubmitPos is final. StartPos <= SubmitPos <= StartPos + Size
// is kept by Submit.
template <class T>
struct InfWave : Wave<T> {
  int32_t StartPos;
  int32_t SubmitPos;
};

// Operations of a wave class, in the interface order. Every entry takes the
// object as an interface pointer of the class that registered it.
template <class T>
struct IWaveOps {
  int (*Resize)(IWave<T>* w, int n);
  int (*From)(IWave<T>* dst, IWave<T>* src);
  int (*SetWindow)(IWave<T>* w, T* window, int n);
  T* (*GetUnsafePtr)(IWave<T>* w);
  int (*Read)(IWave<T>* w, T* out, int pos, int n);
  int (*Write)(IWave<T>* w, const T* in, int pos, int n);
  int (*Add)(IWave<T>* w, const T* in, int pos, int n);
  int (*ReadW)(IWave<T>* w, T* out, int pos);
  int (*WriteW)(IWave<T>* w, const T* in, int pos);
  int (*AddW)(IWave<T>* w, const T* in, int pos);
};

// Sorv_Wave. Read/Write/Add clip to [0, Size) and return 1.
template <class T> SORV_API void Wave_Ctor(Wave<T>* w);
template <class T> SORV_API void Wave_CtorSize(Wave<T>* w, int n);
template <class T> SORV_API void Wave_Dtor(Wave<T>* w);
template <class T> SORV_API int Wave_Resize(Wave<T>* w, int n);
template <class T> SORV_API int Wave_From(Wave<T>* dst, const Wave<T>* src);
template <class T> SORV_API int Wave_SetWindow(Wave<T>* w, T* window, int n);
template <class T> SORV_API T* Wave_GetUnsafePtr(Wave<T>* w);
template <class T> SORV_API int Wave_Read(const Wave<T>* w, T* out, int pos, int n);
template <class T> SORV_API int Wave_Write(Wave<T>* w, const T* in, int pos, int n);
template <class T> SORV_API int Wave_Add(Wave<T>* w, const T* in, int pos, int n);
template <class T> SORV_API int Wave_ReadW(Wave<T>* w, T* out, int pos);
template <class T> SORV_API int Wave_WriteW(Wave<T>* w, const T* in, int pos);
template <class T> SORV_API int Wave_AddW(Wave<T>* w, const T* in, int pos);
template <class T> SORV_API int Wave_FromFile(Wave<T>* w, const String* path);
template <class T> SORV_API int Wave_ToFile(const Wave<T>* w, const String* path);

// Sorv_InfWave. Transfers return 1, or 0 (nothing done) when the range is not
// inside the buffer.
template <class T> SORV_API void InfWave_Ctor(InfWave<T>* w);
template <class T> SORV_API void InfWave_CtorSize(InfWave<T>* w, int n);
template <class T> SORV_API void InfWave_Dtor(InfWave<T>* w);
template <class T> SORV_API int InfWave_Resize(InfWave<T>* w, int n);
template <class T> SORV_API int InfWave_From(InfWave<T>* dst, const InfWave<T>* src);
template <class T> SORV_API int InfWave_SetWindow(InfWave<T>* w, T* window, int n);
template <class T> SORV_API T* InfWave_GetUnsafePtr(InfWave<T>* w);
template <class T> SORV_API int InfWave_Read(const InfWave<T>* w, T* out, int pos, int n);
template <class T> SORV_API int InfWave_Write(InfWave<T>* w, const T* in, int pos, int n);
template <class T> SORV_API int InfWave_Add(InfWave<T>* w, const T* in, int pos, int n);
template <class T> SORV_API int InfWave_ReadW(InfWave<T>* w, T* out, int pos);
template <class T> SORV_API int InfWave_WriteW(InfWave<T>* w, const T* in, int pos);
template <class T> SORV_API int InfWave_AddW(InfWave<T>* w, const T* in, int pos);
template <class T> SORV_API void InfWave_Relocate(InfWave<T>* w, int pos);
template <class T> SORV_API int InfWave_Submit(InfWave<T>* w, int pos);
template <class T> SORV_API int InfWave_Dump(InfWave<T>* w, T* out);
template <class T> SORV_API int InfWave_Throw(InfWave<T>* w);

// The interface. A wrongly typed object prints the "[Runtime] ..." line and
// the function returns 0 (null for GetUnsafePtr).
template <class T> SORV_API int IWave_Resize(IWave<T>* w, int n);
template <class T> SORV_API int IWave_From(IWave<T>* dst, IWave<T>* src);
template <class T> SORV_API int IWave_SetWindow(IWave<T>* w, T* window, int n);
template <class T> SORV_API T* IWave_GetUnsafePtr(IWave<T>* w);
template <class T> SORV_API int IWave_Read(IWave<T>* w, T* out, int pos, int n);
template <class T> SORV_API int IWave_Write(IWave<T>* w, const T* in, int pos, int n);
template <class T> SORV_API int IWave_Add(IWave<T>* w, const T* in, int pos, int n);
template <class T> SORV_API int IWave_ReadW(IWave<T>* w, T* out, int pos);
template <class T> SORV_API int IWave_WriteW(IWave<T>* w, const T* in, int pos);
template <class T> SORV_API int IWave_AddW(IWave<T>* w, const T* in, int pos);

// Windowed transfers with an n-sample window from a fast window generator
// instead of the wave's own window.
template <class T> SORV_API int IWave_FWRead(IWave<T>* w, T* out, const kesh::FWindow<T>* fw, int pos, int n);
template <class T> SORV_API int IWave_FWWrite(IWave<T>* w, const T* in, const kesh::FWindow<T>* fw, int pos, int n);
template <class T> SORV_API int IWave_FWAdd(IWave<T>* w, const T* in, const kesh::FWindow<T>* fw, int pos, int n);

// The object as a wave when its class is a wave class of this sample type
// (Sorv_Wave or Sorv_InfWave), else null. Does not print.
template <class T> SORV_API Wave<T>* IWave_AsWave(IWave<T>* w);
template <class T> SORV_API const Wave<T>* IWave_AsWave(const IWave<T>* w);
// The object as a streaming wave, else null.
template <class T> SORV_API InfWave<T>* IWave_AsInfWave(IWave<T>* w);

// The class records of the wave classes.
template <class T> SORV_API const Sorv_Class* WaveClass();
template <class T> SORV_API const Sorv_Class* InfWaveClass();

}  // namespace sorv

using Sorv_IWave_Float = sorv::IWave<float>;
using Sorv_IWave_Double = sorv::IWave<double>;
using Sorv_Wave_Float = sorv::Wave<float>;
using Sorv_Wave_Double = sorv::Wave<double>;
using Sorv_InfWave_Float = sorv::InfWave<float>;
using Sorv_InfWave_Double = sorv::InfWave<double>;

// Names declared here through macros, listed so that a search finds them:
//   Sorv_Wave_Float_Ctor              Sorv_Wave_Double_Ctor
//   Sorv_Wave_Float_CtorSize          Sorv_Wave_Double_CtorSize
//   Sorv_Wave_Float_Dtor              Sorv_Wave_Double_Dtor
//   Sorv_Wave_Float_Resize            Sorv_Wave_Double_Resize
//   Sorv_Wave_Float_From              Sorv_Wave_Double_From
//   Sorv_Wave_Float_SetWindow         Sorv_Wave_Double_SetWindow
//   Sorv_Wave_Float_GetUnsafePtr      Sorv_Wave_Double_GetUnsafePtr
//   Sorv_Wave_Float_Write             Sorv_Wave_Double_Write
//   Sorv_Wave_Float_Add               Sorv_Wave_Double_Add
//   Sorv_Wave_Float_ReadW             Sorv_Wave_Double_ReadW
//   Sorv_Wave_Float_WriteW            Sorv_Wave_Double_WriteW
//   Sorv_Wave_Float_AddW              Sorv_Wave_Double_AddW
//   Sorv_Wave_Float_FromFile          Sorv_Wave_Double_FromFile
//   Sorv_Wave_Float_ToFile            Sorv_Wave_Double_ToFile
//   Sorv_InfWave_Float_Ctor           Sorv_InfWave_Double_Ctor
//   Sorv_InfWave_Float_CtorSize       Sorv_InfWave_Double_CtorSize
//   Sorv_InfWave_Float_Dtor           Sorv_InfWave_Double_Dtor
//   Sorv_InfWave_Float_Resize         Sorv_InfWave_Double_Resize
//   Sorv_InfWave_Float_From           Sorv_InfWave_Double_From
//   Sorv_InfWave_Float_SetWindow      Sorv_InfWave_Double_SetWindow
//   Sorv_InfWave_Float_GetUnsafePtr   Sorv_InfWave_Double_GetUnsafePtr
//   Sorv_InfWave_Float_Read           Sorv_InfWave_Double_Read
//   Sorv_InfWave_Float_Write          Sorv_InfWave_Double_Write
//   Sorv_InfWave_Float_Add            Sorv_InfWave_Double_Add
//   Sorv_InfWave_Float_ReadW          Sorv_InfWave_Double_ReadW
//   Sorv_InfWave_Float_WriteW         Sorv_InfWave_Double_WriteW
//   Sorv_InfWave_Float_AddW           Sorv_InfWave_Double_AddW
//   Sorv_InfWave_Float_Relocate       Sorv_InfWave_Double_Relocate
//   Sorv_InfWave_Float_Submit         Sorv_InfWave_Double_Submit
//   Sorv_InfWave_Float_Dump           Sorv_InfWave_Double_Dump
//   Sorv_InfWave_Float_Throw          Sorv_InfWave_Double_Throw
//   Sorv_IWave_Float_Resize           Sorv_IWave_Double_Resize
//   Sorv_IWave_Float_From             Sorv_IWave_Double_From
//   Sorv_IWave_Float_SetWindow        Sorv_IWave_Double_SetWindow
//   Sorv_IWave_Float_GetUnsafePtr     Sorv_IWave_Double_GetUnsafePtr
//   Sorv_IWave_Float_Read             Sorv_IWave_Double_Read
//   Sorv_IWave_Float_Write            Sorv_IWave_Double_Write
//   Sorv_IWave_Float_Add              Sorv_IWave_Double_Add
//   Sorv_IWave_Float_ReadW            Sorv_IWave_Double_ReadW
//   Sorv_IWave_Float_WriteW           Sorv_IWave_Double_WriteW
//   Sorv_IWave_Float_AddW             Sorv_IWave_Double_AddW
//   Sorv_IWave_Float_FWRead           Sorv_IWave_Double_FWRead
//   Sorv_IWave_Float_FWWrite          Sorv_IWave_Double_FWWrite
//   Sorv_IWave_Float_FWAdd            Sorv_IWave_Double_FWAdd
//   Sorv_Wave_Double_Read

#define SORV_WAVE_DECLARE(Name, T)                                                                      \
  SORV_API void Sorv_Wave_##Name##_Ctor(Sorv_Wave_##Name* w);                                           \
  SORV_API void Sorv_Wave_##Name##_CtorSize(Sorv_Wave_##Name* w, int n);                                \
  SORV_API void Sorv_Wave_##Name##_Dtor(Sorv_Wave_##Name* w);                                           \
  SORV_API int Sorv_Wave_##Name##_Resize(Sorv_Wave_##Name* w, int n);                                   \
  SORV_API int Sorv_Wave_##Name##_From(Sorv_Wave_##Name* dst, const Sorv_Wave_##Name* src);             \
  SORV_API int Sorv_Wave_##Name##_SetWindow(Sorv_Wave_##Name* w, T* window, int n);                     \
  SORV_API T* Sorv_Wave_##Name##_GetUnsafePtr(Sorv_Wave_##Name* w);                                     \
  SORV_API int Sorv_Wave_##Name##_Read(const Sorv_Wave_##Name* w, T* out, int pos, int n);              \
  SORV_API int Sorv_Wave_##Name##_Write(Sorv_Wave_##Name* w, const T* in, int pos, int n);              \
  SORV_API int Sorv_Wave_##Name##_Add(Sorv_Wave_##Name* w, const T* in, int pos, int n);                \
  SORV_API int Sorv_Wave_##Name##_ReadW(Sorv_Wave_##Name* w, T* out, int pos);                          \
  SORV_API int Sorv_Wave_##Name##_WriteW(Sorv_Wave_##Name* w, const T* in, int pos);                    \
  SORV_API int Sorv_Wave_##Name##_AddW(Sorv_Wave_##Name* w, const T* in, int pos);                      \
  SORV_API int Sorv_Wave_##Name##_FromFile(Sorv_Wave_##Name* w, const String* path);                    \
  SORV_API int Sorv_Wave_##Name##_ToFile(const Sorv_Wave_##Name* w, const String* path);                \
                                                                                                        \
  SORV_API void Sorv_InfWave_##Name##_Ctor(Sorv_InfWave_##Name* w);                                     \
  SORV_API void Sorv_InfWave_##Name##_CtorSize(Sorv_InfWave_##Name* w, int n);                          \
  SORV_API void Sorv_InfWave_##Name##_Dtor(Sorv_InfWave_##Name* w);                                     \
  SORV_API int Sorv_InfWave_##Name##_Resize(Sorv_InfWave_##Name* w, int n);                             \
  SORV_API int Sorv_InfWave_##Name##_From(Sorv_InfWave_##Name* dst, const Sorv_InfWave_##Name* src);    \
  SORV_API int Sorv_InfWave_##Name##_SetWindow(Sorv_InfWave_##Name* w, T* window, int n);               \
  SORV_API T* Sorv_InfWave_##Name##_GetUnsafePtr(Sorv_InfWave_##Name* w);                               \
  SORV_API int Sorv_InfWave_##Name##_Read(const Sorv_InfWave_##Name* w, T* out, int pos, int n);        \
  SORV_API int Sorv_InfWave_##Name##_Write(Sorv_InfWave_##Name* w, const T* in, int pos, int n);        \
  SORV_API int Sorv_InfWave_##Name##_Add(Sorv_InfWave_##Name* w, const T* in, int pos, int n);          \
  SORV_API int Sorv_InfWave_##Name##_ReadW(Sorv_InfWave_##Name* w, T* out, int pos);                    \
  SORV_API int Sorv_InfWave_##Name##_WriteW(Sorv_InfWave_##Name* w, const T* in, int pos);              \
  SORV_API int Sorv_InfWave_##Name##_AddW(Sorv_InfWave_##Name* w, const T* in, int pos);                \
  SORV_API void Sorv_InfWave_##Name##_Relocate(Sorv_InfWave_##Name* w, int pos);                        \
  SORV_API int Sorv_InfWave_##Name##_Submit(Sorv_InfWave_##Name* w, int pos);                           \
  SORV_API int Sorv_InfWave_##Name##_Dump(Sorv_InfWave_##Name* w, T* out);                              \
  SORV_API int Sorv_InfWave_##Name##_Throw(Sorv_InfWave_##Name* w);                                     \
                                                                                                        \
  SORV_API int Sorv_IWave_##Name##_Resize(Sorv_IWave_##Name* w, int n);                                 \
  SORV_API int Sorv_IWave_##Name##_From(Sorv_IWave_##Name* dst, Sorv_IWave_##Name* src);                \
  SORV_API int Sorv_IWave_##Name##_SetWindow(Sorv_IWave_##Name* w, T* window, int n);                   \
  SORV_API T* Sorv_IWave_##Name##_GetUnsafePtr(Sorv_IWave_##Name* w);                                   \
  SORV_API int Sorv_IWave_##Name##_Read(Sorv_IWave_##Name* w, T* out, int pos, int n);                  \
  SORV_API int Sorv_IWave_##Name##_Write(Sorv_IWave_##Name* w, const T* in, int pos, int n);            \
  SORV_API int Sorv_IWave_##Name##_Add(Sorv_IWave_##Name* w, const T* in, int pos, int n);              \
  SORV_API int Sorv_IWave_##Name##_ReadW(Sorv_IWave_##Name* w, T* out, int pos);                        \
  SORV_API int Sorv_IWave_##Name##_WriteW(Sorv_IWave_##Name* w, const T* in, int pos);                  \
  SORV_API int Sorv_IWave_##Name##_AddW(Sorv_IWave_##Name* w, const T* in, int pos);                    \
  SORV_API int Sorv_IWave_##Name##_FWRead(Sorv_IWave_##Name* w, T* out, const kesh::FWindow<T>* fw,     \
                                          int pos, int n);                                              \
  SORV_API int Sorv_IWave_##Name##_FWWrite(Sorv_IWave_##Name* w, const T* in,                           \
                                           const kesh::FWindow<T>* fw, int pos, int n);                 \
  SORV_API int Sorv_IWave_##Name##_FWAdd(Sorv_IWave_##Name* w, const T* in, const kesh::FWindow<T>* fw, \
                                         int pos, int n);

SORV_WAVE_DECLARE(Float, float)
SORV_WAVE_DECLARE(Double, double)
