#pragma once
// Short-time Fourier analysis: cuts a wave into overlapping windowed frames
// at a fixed hop and keeps the spectrum of every frame with its position.
//
// Iterator conventions (shared by every mivo analysis class, an Iterlyzer,
// and synthesis class, an Itersizer; each class states only where it departs)
// ---------------------------------------------------------------------------
// - An iterator works on one wave that it does not own, its field `Wave`
//   (a Sorv_Wave or a streaming Sorv_InfWave). Positions are 32-bit sample
//   indices on that wave (absolute for a streaming wave).
// - `LastPosition` is the current position: the next frame to analyse, or the
//   point up to which output has been rendered. `InitPosition` is the start
//   from which `PrevTo` walks backwards. `HopSize` is the frame distance.
// - Per-frame results live in two parallel lists in ascending position order:
//   a Sorv_List_Int of positions and an object list of results; one index
//   addresses a position and its result.
// - The frame of position p is the window-length stretch centred on p:
//   samples p - N/2 .. p + N/2 - 1, weighted by the wave's window.
// - SetPosition(p) sets LastPosition and, in every class except the two STFT
//   classes, also InitPosition.
// - IterNextTo(dest) walks forwards from LastPosition: frames p0, p0 + H, ...
//   below dest are analysed, and LastPosition ends at the first such value
//   >= dest. With hop 256 from 0 to 1000: frames 0, 256, 512, 768;
//   LastPosition 1024.
// - IterPrevTo(dest) walks backwards from LastPosition: while
//   dest + H < LastPosition, LastPosition -= H and the frame there is
//   analysed. The start itself is not analysed again, every analysed position
//   lies above dest, and LastPosition ends in (dest, dest + H]. With hop 256
//   from 1024 to 0: frames 768, 512, 256; LastPosition 256.
// - PrevTo(dest) does the backward walk from InitPosition and then puts
//   LastPosition back as it was, so a forward and a backward walk from the
//   same start run in either order.
// - Extract takes a result out of the lists, Fetch copies it; Clear empties
//   the lists; Resize changes the frame size and empties the lists.
// - A call that breaks the calling order (no wave, no hop size, a
//   destination on the wrong side of the current position, a size mismatch)
//   writes "RAssert failed: <unit>:<line>, <function>(), at '<condition>' "
//   and a reason to standard error and aborts.
//
// This class
// ----------
// The frame size N is SpecList's element size (0 after Ctor: size the
// analyser with CtorSize or Resize before use). Frames are analysed with
// Sorv_Spectrum_*_FromWaveW at p - N/2: windowed with the wave's window,
// centred, linear magnitudes with phases.
//
// Checks (source unit "Mivo/src/Iterator/_STFTIterlyzer"), in order:
//   SetPosition                   wave set ("improper call sequence(Wave not set yet).")
//   IterNextTo/IterPrevTo/PrevTo  wave set ("require wave."), HopSize != 0
//                                 ("require hopsize."), a positive HopSize,
//                                 the wave's WinSize equal to N ("incompatible
//                                 winsize of wave.")
//   IterNextTo                    dest > LastPosition ("destination position
//                                 earlier than source position.")
//   IterPrevTo, PrevTo            dest < LastPosition, and for PrevTo then
//                                 dest < InitPosition under IterPrevTo's name
//                                 ("destination position later than  source
//                                 position.")
//   Extract, Fetch                an index inside the lists ("index out of range.")
//
// Every operation has a _Double twin (Mivo_STFTIterlyzer_Double_*).

#include <cstdint>

#include "kesh/Compiler.h"
#include "sorv/Container/List.h"
#include "sorv/Container/ListInt.h"
#include "sorv/Container/Spectrum.h"
#include "sorv/Container/Wave.h"

namespace mivo {

template <class T>
struct STFTIterlyzer {
  int32_t HopSize;                         // 0 = not set
  sorv::List<sorv::Spectrum<T>> SpecList;  // one spectrum per frame; ElemSize = N
  Sorv_List_Int PosList;                   // frame positions, parallel to SpecList
  sorv::IWave<T>* Wave;                    // analysed wave (not owned)
  int32_t LastPosition;
  int32_t InitPosition;
};

}  // namespace mivo

using Mivo_STFTIterlyzer_Float = mivo::STFTIterlyzer<float>;
using Mivo_STFTIterlyzer_Double = mivo::STFTIterlyzer<double>;

// Names declared here through macros, listed so that a search finds them:
//   Mivo_STFTIterlyzer_Float_Ctor           Mivo_STFTIterlyzer_Double_Ctor
//   Mivo_STFTIterlyzer_Float_CtorSize       Mivo_STFTIterlyzer_Double_CtorSize
//   Mivo_STFTIterlyzer_Float_Dtor           Mivo_STFTIterlyzer_Double_Dtor
//   Mivo_STFTIterlyzer_Float_Resize         Mivo_STFTIterlyzer_Double_Resize
//   Mivo_STFTIterlyzer_Float_From           Mivo_STFTIterlyzer_Double_From
//   Mivo_STFTIterlyzer_Float_Clear          Mivo_STFTIterlyzer_Double_Clear
//   Mivo_STFTIterlyzer_Float_SetWave        Mivo_STFTIterlyzer_Double_SetWave
//   Mivo_STFTIterlyzer_Float_SetHopSize     Mivo_STFTIterlyzer_Double_SetHopSize
//   Mivo_STFTIterlyzer_Float_SetPosition    Mivo_STFTIterlyzer_Double_SetPosition
//   Mivo_STFTIterlyzer_Float_GetPosition    Mivo_STFTIterlyzer_Double_GetPosition
//   Mivo_STFTIterlyzer_Float_GetHopSize     Mivo_STFTIterlyzer_Double_GetHopSize
//   Mivo_STFTIterlyzer_Float_GetFrameSize   Mivo_STFTIterlyzer_Double_GetFrameSize
//   Mivo_STFTIterlyzer_Float_IterNextTo     Mivo_STFTIterlyzer_Double_IterNextTo
//   Mivo_STFTIterlyzer_Float_IterPrevTo     Mivo_STFTIterlyzer_Double_IterPrevTo
//   Mivo_STFTIterlyzer_Float_PrevTo         Mivo_STFTIterlyzer_Double_PrevTo
//   Mivo_STFTIterlyzer_Float_Extract        Mivo_STFTIterlyzer_Double_Extract
//   Mivo_STFTIterlyzer_Float_Fetch          Mivo_STFTIterlyzer_Double_Fetch

// Operations (Float spelling):
//   Ctor            HopSize 0, no wave, positions 0, empty lists, frame size 0
//   CtorSize(N)     the same with frame size N
//   Dtor            destroys both lists
//   Resize(N)       frame size N; both lists emptied
//   From(src)       deep copy: lists, HopSize, Wave, both positions
//   Clear           empties both lists (the frame size stays)
//   SetWave(w)      Wave = w, LastPosition = 0
//   SetHopSize(h)   HopSize = h
//   SetPosition(p)  LastPosition = p (InitPosition unchanged)
//   IterNextTo, IterPrevTo, PrevTo   see above; return the count of frames analysed
//   Extract(dst, i) dst = copy of frame i, which is removed with its position;
//                   returns the position
//   Fetch(dst, i)   dst = copy of frame i; returns its position
#define MIVO_STFTITERLYZER_DECLARE(Name, T)                                                                     \
  MIVO_API void Mivo_STFTIterlyzer_##Name##_Ctor(Mivo_STFTIterlyzer_##Name* This);                              \
  MIVO_API void Mivo_STFTIterlyzer_##Name##_CtorSize(Mivo_STFTIterlyzer_##Name* This, int FrameSize);           \
  MIVO_API void Mivo_STFTIterlyzer_##Name##_Dtor(Mivo_STFTIterlyzer_##Name* This);                              \
  MIVO_API void Mivo_STFTIterlyzer_##Name##_Resize(Mivo_STFTIterlyzer_##Name* This, int FrameSize);             \
  MIVO_API void Mivo_STFTIterlyzer_##Name##_From(Mivo_STFTIterlyzer_##Name* This,                               \
                                                 const Mivo_STFTIterlyzer_##Name* Sorc);                        \
  MIVO_API void Mivo_STFTIterlyzer_##Name##_Clear(Mivo_STFTIterlyzer_##Name* This);                             \
  MIVO_API void Mivo_STFTIterlyzer_##Name##_SetWave(Mivo_STFTIterlyzer_##Name* This, Sorv_IWave_##Name* Sorc);  \
  MIVO_API void Mivo_STFTIterlyzer_##Name##_SetHopSize(Mivo_STFTIterlyzer_##Name* This, int HopSize);           \
  MIVO_API void Mivo_STFTIterlyzer_##Name##_SetPosition(Mivo_STFTIterlyzer_##Name* This, int Position);         \
  MIVO_API int Mivo_STFTIterlyzer_##Name##_GetPosition(const Mivo_STFTIterlyzer_##Name* This);                  \
  MIVO_API int Mivo_STFTIterlyzer_##Name##_GetHopSize(const Mivo_STFTIterlyzer_##Name* This);                   \
  MIVO_API int Mivo_STFTIterlyzer_##Name##_GetFrameSize(const Mivo_STFTIterlyzer_##Name* This);                 \
  MIVO_API int Mivo_STFTIterlyzer_##Name##_IterNextTo(Mivo_STFTIterlyzer_##Name* This, int Position);           \
  MIVO_API int Mivo_STFTIterlyzer_##Name##_IterPrevTo(Mivo_STFTIterlyzer_##Name* This, int Position);           \
  MIVO_API int Mivo_STFTIterlyzer_##Name##_PrevTo(Mivo_STFTIterlyzer_##Name* This, int Position);               \
  MIVO_API int Mivo_STFTIterlyzer_##Name##_Extract(Mivo_STFTIterlyzer_##Name* This, Sorv_Spectrum_##Name* Dest, \
                                                   int Index);                                                  \
  MIVO_API int Mivo_STFTIterlyzer_##Name##_Fetch(const Mivo_STFTIterlyzer_##Name* This,                         \
                                                 Sorv_Spectrum_##Name* Dest, int Index);

MIVO_STFTITERLYZER_DECLARE(Float, float)
MIVO_STFTITERLYZER_DECLARE(Double, double)
#undef MIVO_STFTITERLYZER_DECLARE
