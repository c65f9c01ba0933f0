/*
 * Applies a position-dependent gain to a wave, and derives that gain from the wave's level so that
 * quiet parts are raised and loud parts are held to a target. The normalizer steps through the
 * wave in hops, turns the level at each hop into a gain point, and adds it to the curve of the
 * gain stage it contains. The gain stage then multiplies the samples by the curve and writes them
 * to the output wave, or back in place if none is set. Both keep a start and a current position,
 * so construct first, then set the wave and position, and then walk.
 */
#include "sorv/Iterfector.h"

#include <cmath>

#include "sorv/Energy.h"

namespace sorv {

namespace {

// These overloads pick the C function by pointer type, so the templates below can use one name for
// float and double.
inline void PCtor(kesh::PMatch<float, float>* p) { PMatch_Float_Float_Ctor(p); }
inline void PCtor(kesh::PMatch<double, double>* p) { PMatch_Double_Double_Ctor(p); }
inline void PDtor(kesh::PMatch<float, float>* p) { PMatch_Float_Float_Dtor(p); }
inline void PDtor(kesh::PMatch<double, double>* p) { PMatch_Double_Double_Dtor(p); }
inline void PAdd(kesh::PMatch<float, float>* p, float x, float y) { PMatch_Float_Float_AddPair(p, x, y); }
inline void PAdd(kesh::PMatch<double, double>* p, double x, double y) { PMatch_Double_Double_AddPair(p, x, y); }
// The query returns a pair, of which the templates need just the Y part, the gain.
inline float PQuery(kesh::PMatch<float, float>* p, float x) { return PMatch_Float_Float_Query(p, x).Y; }
inline double PQuery(kesh::PMatch<double, double>* p, double x) { return PMatch_Double_Double_Query(p, x).Y; }

// Samples moved per block by a gain step.
constexpr int kGainBlock = 1024;

// The sample position is the curve's X value and the gain its Y value, matching the order in which
// GainIterfector_Add stores them.
template <class T>
T GainAt(GainIterfector<T>* g, int i) {
  // A curve without pairs leaves the signal as it is.
  if (g->GainCurve.X_Index < 0) return T(1);
  return PQuery(&g->GainCurve, static_cast<T>(i));
}

// Scales the samples [lo, hi) of the input into the output, walking them
// upwards or downwards (the curve's query hint follows either way).
template <class T>
void ScaleRange(GainIterfector<T>* g, int lo, int hi, bool down) {
  // Without an output wave the result replaces the input. That works because a sample is read
  // before its own position is written, and the blocks do not overlap.
  IWave<T>* out = g->OutWave ? g->OutWave : g->Wave;
  T buf[kGainBlock];
  while (lo < hi) {
    const int n = hi - lo < kGainBlock ? hi - lo : kGainBlock;
    // Walking down takes blocks from the top end: [0, 2500) is handled as 1476 to 2499, then 452
    // to 1475, then 0 to 451. Walking up starts at 0 and leaves the short block for last.
    const int a = down ? hi - n : lo;
    if (IWave_Read(g->Wave, buf, a, n)) {
      if (down) {
        for (int k = n - 1; k >= 0; k--) buf[k] *= GainAt(g, a + k);
      } else {
        for (int k = 0; k < n; k++) buf[k] *= GainAt(g, a + k);
      }
      // If the output refuses the whole block, its samples are offered one at a time, so those it
      // can take still arrive.
      if (!IWave_Write(out, buf, a, n)) {
        for (int k = 0; k < n; k++) IWave_Write(out, buf + k, a + k, 1);
      }
    } else {
      // A stream buffer holding only part of the block: sample by sample.
      for (int k = 0; k < n; k++) {
        // Keeps the walking direction within the block, so the curve is still queried in steady
        // order.
        const int i = down ? a + n - 1 - k : a + k;
        T x;
        // A sample that cannot be read is skipped, and nothing is written at its position.
        if (!IWave_Read(g->Wave, &x, i, 1)) continue;
        x *= GainAt(g, i);
        IWave_Write(out, &x, i, 1);
      }
    }
    if (down) hi -= n;
    else lo += n;
  }
}

// Moves the current position to the target and scales what lies between, leaving out the target
// itself in both directions. From 0 to 256 this covers samples 0 to 255; from 1000 to 744 it
// covers 1000 down to 745. The next step therefore starts on the sample left out, and consecutive
// steps in one direction neither overlap nor leave a gap. Without a wave the position stays where
// it is.
template <class T>
void GainStep(GainIterfector<T>* g, int target) {
  if (!g->Wave) return;
  const int from = g->LastPosition;
  if (from < target) ScaleRange(g, from, target, false);
  else if (from > target) ScaleRange(g, target + 1, from + 1, true);
  g->LastPosition = target;
}

// Turns the level around position p into one point of the gain curve. The level is raised by the
// boost but capped at Intensity, and the gain is whatever moves the measured level to that target.
// With Gain 2 and Intensity -45, a level of -60 gets the full gain of 2, -50 gets about 1.33, and
// -30 is lowered by a factor of about 0.42.
template <class T>
void GainPoint(NormIterfector<T>* n, int p) {
  T e;
  if (n->EnergyWave) {
    // The result of the read is not checked, so the level needs a defined value beforehand. The
    // energy wave is expected to hold decibels on the same scale as Intensity, indexed by sample
    // position.
    e = T(0);
    IWave_Read(n->EnergyWave, &e, p, 1);
  } else {
    // The measured window is centred on p and may begin before the wave does; blocks that cannot
    // be read count as zeros there.
    e = MeanEnergyFromWaveDB(n->Wave, p - kNormMeasureHalf, 2 * kNormMeasureHalf);
  }
  // A gain multiplies energy by its square, hence the product. Gain 2 gives 20 * log10(4), about
  // 12.04 decibels.
  const T boost = T(20) * std::log10(n->Gain * n->Gain);
  T g;
  if (std::isinf(e) && e < 0) {
    // Digital silence: any level is below the target, so the full boost applies
    // (the formula below would give -inf - -inf).
    g = std::pow(T(10), boost * T(0.025));
  } else {
    const T target = e + boost < n->Intensity ? e + boost : n->Intensity;
    // The factor 0.025 is 1/40 and undoes both the 20 of the decibel scale and the square: 12.04 *
    // 0.025 is about 0.301, and 10 to that power is 2 again.
    g = std::pow(T(10), (target - e) * T(0.025));
  }
  GainIterfector_Add(&n->Gainer, g, p);
}

}  // namespace

// Has to run before any other call, since the curve needs its own construction. With no pairs
// added, the gain is 1.
template <class T>
void GainIterfector_Ctor(GainIterfector<T>* g) {
  PCtor(&g->GainCurve);
  g->Wave = nullptr;
  g->OutWave = nullptr;
  g->LastPosition = 0;
  g->InitPosition = 0;
}

// Releases the curve. The waves belong to the caller and are left alone.
template <class T>
void GainIterfector_Dtor(GainIterfector<T>* g) {
  PDtor(&g->GainCurve);
}

template <class T>
void GainIterfector_SetWave(GainIterfector<T>* g, IWave<T>* wave) {
  g->Wave = wave;
}

// Passing null returns to scaling the input wave in place.
template <class T>
void GainIterfector_SetOutWave(GainIterfector<T>* g, IWave<T>* wave) {
  g->OutWave = wave;
}

// Sets where walking begins. LastPosition then moves with the steps, while InitPosition stays as
// the anchor for PrevTo. Points already in the curve are kept.
template <class T>
void GainIterfector_SetPosition(GainIterfector<T>* g, int position) {
  g->LastPosition = position;
  g->InitPosition = position;
}

// The position becomes the X value, so the arguments are passed on in swapped order.
template <class T>
void GainIterfector_Add(GainIterfector<T>* g, T gain, int position) {
  PAdd(&g->GainCurve, static_cast<T>(position), gain);
}

// Add the points that cover the stretch before calling this, because samples are scaled with the
// curve as it stands now. The direction follows from the positions, not from the method's name.
template <class T>
void GainIterfector_IterNextTo(GainIterfector<T>* g, int position) {
  GainStep(g, position);
}

template <class T>
void GainIterfector_IterPrevTo(GainIterfector<T>* g, int position) {
  GainStep(g, position);
}

// Scales the part before the start position without disturbing a forward walk. With a start of
// 1000 and a position of 500 it covers 999 down to 501. Sample 1000 is left out because the
// forward walk scales it, and the saved position is put back so that walk can go on.
template <class T>
void GainIterfector_PrevTo(GainIterfector<T>* g, int position) {
  const int saved = g->LastPosition;
  g->LastPosition = g->InitPosition - 1;
  GainStep(g, position);
  g->LastPosition = saved;
}

// The defaults are a gain of at most 2, a target level of -45 decibels and a hop of 256 samples. A
// wave must still be set, as the walking methods return at once without one.
template <class T>
void NormIterfector_Ctor(NormIterfector<T>* n) {
  n->Gain = T(2);
  n->Intensity = T(-45);
  n->HopSize = 256;
  GainIterfector_Ctor(&n->Gainer);
  n->EnergyWave = nullptr;
  n->Wave = nullptr;
  n->LastPosition = 0;
  n->InitPosition = 0;
}

template <class T>
void NormIterfector_Dtor(NormIterfector<T>* n) {
  GainIterfector_Dtor(&n->Gainer);
}

// The wave is needed in two places: here to measure levels, and in the gain stage to read the
// samples being scaled.
template <class T>
void NormIterfector_SetWave(NormIterfector<T>* n, IWave<T>* wave) {
  n->Wave = wave;
  GainIterfector_SetWave(&n->Gainer, wave);
}

template <class T>
void NormIterfector_SetOutWave(NormIterfector<T>* n, IWave<T>* wave) {
  GainIterfector_SetOutWave(&n->Gainer, wave);
}

// With an energy wave set, levels are looked up there instead of being measured around each point.
// Null goes back to measuring.
template <class T>
void NormIterfector_SetEnergyWave(NormIterfector<T>* n, IWave<T>* wave) {
  n->EnergyWave = wave;
}

template <class T>
void NormIterfector_SetHopSize(NormIterfector<T>* n, int hop) {
  n->HopSize = hop;
}

// Gain is an amplitude factor. It is squared before use, so its sign has no effect.
template <class T>
void NormIterfector_SetGain(NormIterfector<T>* n, T gain) {
  n->Gain = gain;
}

template <class T>
void NormIterfector_SetIntensity(NormIterfector<T>* n, T intensity) {
  n->Intensity = intensity;
}

// The gain stage must start at the same place, or its steps would cover a different stretch from
// the one the points are made for.
template <class T>
void NormIterfector_SetPosition(NormIterfector<T>* n, int position) {
  n->LastPosition = position;
  n->InitPosition = position;
  GainIterfector_SetPosition(&n->Gainer, position);
}

// A hop below 1 would never reach the destination: such a step does nothing.
template <class T>
void NormIterfector_IterNextTo(NormIterfector<T>* n, int position) {
  if (n->HopSize < 1 || !n->Wave) return;
  // Before the first hop the curve has no point at the start position, so it is added here; later
  // hops use the previous hop's point as their near end.
  if (n->LastPosition == n->InitPosition) GainPoint(n, n->LastPosition);
  // Stops while the destination is still at most one hop away, so the rest waits for a later call.
  // From 0 to 1024 with hop 256 the walk ends at 768, with samples 0 to 767 scaled. The wider type
  // keeps the subtraction from overflowing near the limits of int.
  while (static_cast<long long>(n->LastPosition) < static_cast<long long>(position) - n->HopSize) {
    n->LastPosition += n->HopSize;
    // The point at the far end goes in before the samples are scaled, so the curve has a point at
    // both ends of the hop.
    GainPoint(n, n->LastPosition);
    GainIterfector_IterNextTo(&n->Gainer, n->LastPosition);
  }
}

// Mirrors IterNextTo downwards. From 1000 to 0 with hop 256 the points fall at 1000, 744, 488 and
// 232, and samples 1000 down to 233 are scaled.
template <class T>
void NormIterfector_IterPrevTo(NormIterfector<T>* n, int position) {
  if (n->HopSize < 1 || !n->Wave) return;
  if (n->LastPosition == n->InitPosition) GainPoint(n, n->LastPosition);
  while (static_cast<long long>(n->LastPosition) > static_cast<long long>(position) + n->HopSize) {
    n->LastPosition -= n->HopSize;
    GainPoint(n, n->LastPosition);
    GainIterfector_IterPrevTo(&n->Gainer, n->LastPosition);
  }
}

// Unlike IterPrevTo, it lays down all points first and then lets the gain stage cover the stretch
// in one pass. With a start of 1000, hop 256 and position 100, the points are at 744, 488 and 232,
// and the pass scales 999 down to 101. That pass goes right up to the requested position, beyond
// the last point.
template <class T>
void NormIterfector_PrevTo(NormIterfector<T>* n, int position) {
  if (n->HopSize < 1 || !n->Wave) return;
  if (n->LastPosition == n->InitPosition) GainPoint(n, n->LastPosition);
  // Hops begin again from the start position, however far a forward walk has come.
  n->LastPosition = n->InitPosition;
  while (static_cast<long long>(n->LastPosition) > static_cast<long long>(position) + n->HopSize) {
    n->LastPosition -= n->HopSize;
    GainPoint(n, n->LastPosition);
  }
  GainIterfector_PrevTo(&n->Gainer, position);
}

#define SORV_ITERFECTOR_INSTANTIATE_(T)                                    \
  template void GainIterfector_Ctor(GainIterfector<T>*);                   \
  template void GainIterfector_Dtor(GainIterfector<T>*);                   \
  template void GainIterfector_SetWave(GainIterfector<T>*, IWave<T>*);     \
  template void GainIterfector_SetOutWave(GainIterfector<T>*, IWave<T>*);  \
  template void GainIterfector_SetPosition(GainIterfector<T>*, int);       \
  template void GainIterfector_Add(GainIterfector<T>*, T, int);            \
  template void GainIterfector_IterNextTo(GainIterfector<T>*, int);        \
  template void GainIterfector_IterPrevTo(GainIterfector<T>*, int);        \
  template void GainIterfector_PrevTo(GainIterfector<T>*, int);            \
  template void NormIterfector_Ctor(NormIterfector<T>*);                   \
  template void NormIterfector_Dtor(NormIterfector<T>*);                   \
  template void NormIterfector_SetWave(NormIterfector<T>*, IWave<T>*);     \
  template void NormIterfector_SetOutWave(NormIterfector<T>*, IWave<T>*);  \
  template void NormIterfector_SetEnergyWave(NormIterfector<T>*, IWave<T>*); \
  template void NormIterfector_SetHopSize(NormIterfector<T>*, int);        \
  template void NormIterfector_SetGain(NormIterfector<T>*, T);             \
  template void NormIterfector_SetIntensity(NormIterfector<T>*, T);        \
  template void NormIterfector_SetPosition(NormIterfector<T>*, int);       \
  template void NormIterfector_IterNextTo(NormIterfector<T>*, int);        \
  template void NormIterfector_IterPrevTo(NormIterfector<T>*, int);        \
  template void NormIterfector_PrevTo(NormIterfector<T>*, int);

// As the templates are defined in this source file, both sample types are instantiated here for
// use elsewhere.
SORV_ITERFECTOR_INSTANTIATE_(float)
SORV_ITERFECTOR_INSTANTIATE_(double)
#undef SORV_ITERFECTOR_INSTANTIATE_

}  // namespace sorv

// Generates the C entry points for one sample type. They forward their arguments unchanged, so the
// rules of the templates apply to them as well.
#define SORV_ITERFECTOR_DEFINE_(Name, T)                                                            \
  void Sorv_GainIterfector_##Name##_Ctor(Sorv_GainIterfector_##Name* g) { sorv::GainIterfector_Ctor(g); } \
  void Sorv_GainIterfector_##Name##_Dtor(Sorv_GainIterfector_##Name* g) { sorv::GainIterfector_Dtor(g); } \
  void Sorv_GainIterfector_##Name##_SetWave(Sorv_GainIterfector_##Name* g, Sorv_IWave_##Name* w) {   \
    sorv::GainIterfector_SetWave(g, w);                                                             \
  }                                                                                                 \
  void Sorv_GainIterfector_##Name##_SetOutWave(Sorv_GainIterfector_##Name* g, Sorv_IWave_##Name* w) { \
    sorv::GainIterfector_SetOutWave(g, w);                                                          \
  }                                                                                                 \
  void Sorv_GainIterfector_##Name##_SetPosition(Sorv_GainIterfector_##Name* g, int position) {      \
    sorv::GainIterfector_SetPosition(g, position);                                                  \
  }                                                                                                 \
  void Sorv_GainIterfector_##Name##_Add(Sorv_GainIterfector_##Name* g, T gain, int position) {      \
    sorv::GainIterfector_Add(g, gain, position);                                                    \
  }                                                                                                 \
  void Sorv_GainIterfector_##Name##_IterNextTo(Sorv_GainIterfector_##Name* g, int position) {       \
    sorv::GainIterfector_IterNextTo(g, position);                                                   \
  }                                                                                                 \
  void Sorv_GainIterfector_##Name##_IterPrevTo(Sorv_GainIterfector_##Name* g, int position) {       \
    sorv::GainIterfector_IterPrevTo(g, position);                                                   \
  }                                                                                                 \
  void Sorv_GainIterfector_##Name##_PrevTo(Sorv_GainIterfector_##Name* g, int position) {           \
    sorv::GainIterfector_PrevTo(g, position);                                                       \
  }                                                                                                 \
  void Sorv_NormIterfector_##Name##_Ctor(Sorv_NormIterfector_##Name* n) { sorv::NormIterfector_Ctor(n); } \
  void Sorv_NormIterfector_##Name##_Dtor(Sorv_NormIterfector_##Name* n) { sorv::NormIterfector_Dtor(n); } \
  void Sorv_NormIterfector_##Name##_SetWave(Sorv_NormIterfector_##Name* n, Sorv_IWave_##Name* w) {   \
    sorv::NormIterfector_SetWave(n, w);                                                             \
  }                                                                                                 \
  void Sorv_NormIterfector_##Name##_SetOutWave(Sorv_NormIterfector_##Name* n, Sorv_IWave_##Name* w) { \
    sorv::NormIterfector_SetOutWave(n, w);                                                          \
  }                                                                                                 \
  void Sorv_NormIterfector_##Name##_SetEnergyWave(Sorv_NormIterfector_##Name* n,                    \
                                                  Sorv_IWave_##Name* w) {                           \
    sorv::NormIterfector_SetEnergyWave(n, w);                                                       \
  }                                                                                                 \
  void Sorv_NormIterfector_##Name##_SetHopSize(Sorv_NormIterfector_##Name* n, int hop) {            \
    sorv::NormIterfector_SetHopSize(n, hop);                                                        \
  }                                                                                                 \
  void Sorv_NormIterfector_##Name##_SetGain(Sorv_NormIterfector_##Name* n, T gain) {                \
    sorv::NormIterfector_SetGain(n, gain);                                                          \
  }                                                                                                 \
  void Sorv_NormIterfector_##Name##_SetIntensity(Sorv_NormIterfector_##Name* n, T intensity) {      \
    sorv::NormIterfector_SetIntensity(n, intensity);                                                \
  }                                                                                                 \
  void Sorv_NormIterfector_##Name##_SetPosition(Sorv_NormIterfector_##Name* n, int position) {      \
    sorv::NormIterfector_SetPosition(n, position);                                                  \
  }                                                                                                 \
  void Sorv_NormIterfector_##Name##_IterNextTo(Sorv_NormIterfector_##Name* n, int position) {       \
    sorv::NormIterfector_IterNextTo(n, position);                                                   \
  }                                                                                                 \
  void Sorv_NormIterfector_##Name##_IterPrevTo(Sorv_NormIterfector_##Name* n, int position) {       \
    sorv::NormIterfector_IterPrevTo(n, position);                                                   \
  }                                                                                                 \
  void Sorv_NormIterfector_##Name##_PrevTo(Sorv_NormIterfector_##Name* n, int position) {           \
    sorv::NormIterfector_PrevTo(n, position);                                                       \
  }

SORV_ITERFECTOR_DEFINE_(Float, float)
SORV_ITERFECTOR_DEFINE_(Double, double)
