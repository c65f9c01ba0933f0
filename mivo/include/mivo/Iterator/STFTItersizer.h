#pragma once
// Short-time Fourier synthesis: holds spectra at positions and overlap-adds
// their inverse transforms into a wave. It follows the iterator conventions
// described in STFTIterlyzer.h; `Wave` is the output here.
//
// The lists hold the frames still to be rendered; a rendered frame is removed
// from both lists, so a long signal streams through a Sorv_InfWave with
// bounded memory. Rendering frame i: the spectrum's centred inverse
// transform (N samples) times WinFactor, times the wave's window when
// UseWindow is set, added into the wave at PosList[i] - N/2.
//
//   IterNextTo(dest)  renders the pending frames with LastPosition < p <= dest,
//                     then LastPosition = dest. When no pending frame lies at
//                     or before dest nothing happens and LastPosition stays.
//   IterPrevTo(dest)  renders the frames with dest < p <= LastPosition, then
//                     LastPosition = dest (again only when some frame lies at
//                     or before LastPosition).
//   PrevTo(dest)      the same from InitPosition; LastPosition is kept.
//
// A window shorter than the frame (a wave whose window was changed after
// SetWave) weights only the samples it covers; the rest of the frame is
// silenced, nothing is read beyond the window.
//
// Checks (source unit "Mivo/src/Iterator/_STFTItersizer"):
//   SetWave       a wave ("require wave."), its WinSize equal to N
//                 ("incompatible winsize of source wave."), HopSize != 0
//                 ("require hopsize")
//   IterNextTo/IterPrevTo/PrevTo  wave set ("require wave."), HopSize != 0
//                 ("require hopsize."), then the destination side as for the
//                 analyser
//   Add           the spectrum's Size equal to N ("incompatible size.")
//   ExtractFrom   equal frame sizes ("incompatible frame size.")
// SetPosition reports its check under the analyser's name and source unit.
// A synthesis step without pending frames in range is not an error.
//
// Every operation has a _Double twin (Mivo_STFTItersizer_Double_*).

#include <cstdint>

#include "kesh/Compiler.h"
#include "mivo/Iterator/STFTIterlyzer.h"

namespace mivo {

template <class T>
struct STFTItersizer {
  int32_t HopSize;                         // 0 = not set
  sorv::List<sorv::Spectrum<T>> SpecList;  // frames still to render; ElemSize = N
  Sorv_List_Int PosList;                   // their positions, ascending
  uint8_t UseWindow;                       // 1: weight rendered frames by the wave's window
  sorv::IWave<T>* Wave;                    // output wave (not owned)
  int32_t LastPosition;
  int32_t InitPosition;
  T WinFactor;                             // overlap-add gain
};

// 1 / sum of window[k * hop] for k = 0 .. size / hop - 1: the gain that makes
// frames overlap-added at the hop sum to the input. +inf when size / hop is
// 0 or less (also for hop <= 0 and for a missing window).
template <class T> MIVO_API T WinFactorFromWindow(const T* window, int hop, int size);

}  // namespace mivo

using Mivo_STFTItersizer_Float = mivo::STFTItersizer<float>;
using Mivo_STFTItersizer_Double = mivo::STFTItersizer<double>;

// Names declared here through macros, listed so that a search finds them:
//   Mivo_STFTItersizer_Float_Ctor             Mivo_STFTItersizer_Double_Ctor
//   Mivo_STFTItersizer_Float_CtorSize         Mivo_STFTItersizer_Double_CtorSize
//   Mivo_STFTItersizer_Float_Dtor             Mivo_STFTItersizer_Double_Dtor
//   Mivo_STFTItersizer_Float_Resize           Mivo_STFTItersizer_Double_Resize
//   Mivo_STFTItersizer_Float_From             Mivo_STFTItersizer_Double_From
//   Mivo_STFTItersizer_Float_FromIterlyzer    Mivo_STFTItersizer_Double_FromIterlyzer
//   Mivo_STFTItersizer_Float_Clear            Mivo_STFTItersizer_Double_Clear
//   Mivo_STFTItersizer_Float_SetWave          Mivo_STFTItersizer_Double_SetWave
//   Mivo_STFTItersizer_Float_SetHopSize       Mivo_STFTItersizer_Double_SetHopSize
//   Mivo_STFTItersizer_Float_SetPosition      Mivo_STFTItersizer_Double_SetPosition
//   Mivo_STFTItersizer_Float_GetPosition      Mivo_STFTItersizer_Double_GetPosition
//   Mivo_STFTItersizer_Float_GetHopSize       Mivo_STFTItersizer_Double_GetHopSize
//   Mivo_STFTItersizer_Float_GetFrameSize     Mivo_STFTItersizer_Double_GetFrameSize
//   Mivo_STFTItersizer_Float_Add              Mivo_STFTItersizer_Double_Add
//   Mivo_STFTItersizer_Float_ExtractFrom      Mivo_STFTItersizer_Double_ExtractFrom
//   Mivo_STFTItersizer_Float_RepositionFrom   Mivo_STFTItersizer_Double_RepositionFrom
//   Mivo_STFTItersizer_Float_IterNextTo       Mivo_STFTItersizer_Double_IterNextTo
//   Mivo_STFTItersizer_Float_IterPrevTo       Mivo_STFTItersizer_Double_IterPrevTo
//   Mivo_STFTItersizer_Float_PrevTo           Mivo_STFTItersizer_Double_PrevTo
//   Mivo_WinFactorFromWindow_Float            Mivo_WinFactorFromWindow_Double

// Operations (Float spelling):
//   Ctor, CtorSize(N), Dtor, Resize(N), Clear   as for the analyser; UseWindow 0,
//                   WinFactor 0 after construction
//   From(src)       deep copy including UseWindow and WinFactor
//   FromIterlyzer(src)  copies the analyser's lists, HopSize, Wave and both
//                   positions; WinFactor from the wave's window (left 0 when the
//                   analyser has no wave or the wave no window)
//   SetWave(w)      Wave = w, LastPosition = 0, WinFactor from w's window
//   SetHopSize, SetPosition, GetPosition, GetHopSize, GetFrameSize  as for the analyser
//   Add(s, p)       inserts a copy of s at p (after frames at equal positions)
//   ExtractFrom(a)  moves every frame of the analyser a, with its position,
//                   into this synthesiser; a is left empty
//   RepositionFrom(p)  renumbers the pending frames, in list order, to
//                   p, p + HopSize, p + 2 HopSize, ...
//   IterNextTo, IterPrevTo, PrevTo  see above; return the count of frames rendered
#define MIVO_STFTITERSIZER_DECLARE(Name, T)                                                                        \
  MIVO_API void Mivo_STFTItersizer_##Name##_Ctor(Mivo_STFTItersizer_##Name* This);                                 \
  MIVO_API void Mivo_STFTItersizer_##Name##_CtorSize(Mivo_STFTItersizer_##Name* This, int FrameSize);              \
  MIVO_API void Mivo_STFTItersizer_##Name##_Dtor(Mivo_STFTItersizer_##Name* This);                                 \
  MIVO_API void Mivo_STFTItersizer_##Name##_Resize(Mivo_STFTItersizer_##Name* This, int FrameSize);                \
  MIVO_API void Mivo_STFTItersizer_##Name##_From(Mivo_STFTItersizer_##Name* This,                                  \
                                                 const Mivo_STFTItersizer_##Name* Sorc);                           \
  MIVO_API void Mivo_STFTItersizer_##Name##_FromIterlyzer(Mivo_STFTItersizer_##Name* This,                         \
                                                          const Mivo_STFTIterlyzer_##Name* Sorc);                  \
  MIVO_API void Mivo_STFTItersizer_##Name##_Clear(Mivo_STFTItersizer_##Name* This);                                \
  MIVO_API void Mivo_STFTItersizer_##Name##_SetWave(Mivo_STFTItersizer_##Name* This, Sorv_IWave_##Name* Sorc);     \
  MIVO_API void Mivo_STFTItersizer_##Name##_SetHopSize(Mivo_STFTItersizer_##Name* This, int HopSize);              \
  MIVO_API void Mivo_STFTItersizer_##Name##_SetPosition(Mivo_STFTItersizer_##Name* This, int Position);            \
  MIVO_API int Mivo_STFTItersizer_##Name##_GetPosition(const Mivo_STFTItersizer_##Name* This);                     \
  MIVO_API int Mivo_STFTItersizer_##Name##_GetHopSize(const Mivo_STFTItersizer_##Name* This);                      \
  MIVO_API int Mivo_STFTItersizer_##Name##_GetFrameSize(const Mivo_STFTItersizer_##Name* This);                    \
  MIVO_API void Mivo_STFTItersizer_##Name##_Add(Mivo_STFTItersizer_##Name* This, const Sorv_Spectrum_##Name* Sorc, \
                                                int Position);                                                     \
  MIVO_API void Mivo_STFTItersizer_##Name##_ExtractFrom(Mivo_STFTItersizer_##Name* This,                           \
                                                        Mivo_STFTIterlyzer_##Name* Sorc);                          \
  MIVO_API void Mivo_STFTItersizer_##Name##_RepositionFrom(Mivo_STFTItersizer_##Name* This, int Position);         \
  MIVO_API int Mivo_STFTItersizer_##Name##_IterNextTo(Mivo_STFTItersizer_##Name* This, int Position);              \
  MIVO_API int Mivo_STFTItersizer_##Name##_IterPrevTo(Mivo_STFTItersizer_##Name* This, int Position);              \
  MIVO_API int Mivo_STFTItersizer_##Name##_PrevTo(Mivo_STFTItersizer_##Name* This, int Position);                  \
  MIVO_API T Mivo_WinFactorFromWindow_##Name(const T* Window, int HopSize, int Size);

MIVO_STFTITERSIZER_DECLARE(Float, float)
MIVO_STFTITERSIZER_DECLARE(Double, double)
#undef MIVO_STFTITERSIZER_DECLARE
