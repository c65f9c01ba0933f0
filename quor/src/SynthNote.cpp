#include "quor/SynthNote.h"

#include <cfloat>
#include <cmath>

#include "quor/SynthUnit.h"

namespace {

// Seconds to whole samples: one float step up absorbs the storage error of
// the milliseconds.
int Samples(float seconds, int sr) {
  return static_cast<int>(std::floor(static_cast<double>(seconds) * sr * (1.0 + FLT_EPSILON)));
}

}  // namespace

int Quor_SynthNote(Sorv_Wave_Float* dst, const Sorv_Wave_Float* src, const Quor_DB_Entry* entry,
                   const Mivo_PitchModel* model, const Quor_ResamplerPara* para) {
  const int sr = src->SampleRate;
  const int size = src->Size;
  int offset = Samples(para->Offset, sr);
  if (offset > size) offset = size;
  if (offset < 0) offset = 0;
  const int n = para->LengthRequire < 0 ? size - offset : Samples(para->LengthRequire, sr);
  Sorv_Wave_Float_Resize(dst, n > 0 ? n : 0);
  dst->SampleRate = sr;
  if (n <= 0) return 1;

  Quor_ResamplerPara p;
  Quor_ResamplerPara_Ctor(&p);
  p.Volume = para->Volume;
  p.Breathness = para->Breathness;
  p.Gender = para->Gender;
  p.PhaseSync = para->PhaseSync;
  const float shift = static_cast<float>(offset) / sr;
  for (int i = 0; i <= para->Freq.X_Index; i++) PMatch_Float_Float_AddPair(&p.Freq, para->Freq.X[i] + shift, para->Freq.Y[i]);
  p.LengthRequire = static_cast<float>((n + offset + 0.5) / sr);

  Sorv_Wave_Float wave, full;
  Sorv_Wave_Float_Ctor(&wave);
  Sorv_Wave_Float_Ctor(&full);
  Sorv_Wave_Float_From(&wave, src);
  full.SampleRate = sr;
  const int ok = Quor_SynthUnit(&full, &wave, const_cast<Quor_DB_Entry*>(entry), const_cast<Mivo_PitchModel*>(model), &p);
  if (ok) {
    const int avail = full.Size - offset < n ? full.Size - offset : n;
    for (int i = 0; i < n; i++) {
      const float v = i < avail ? full.Data[offset + i] : 0.0f;
      dst->Data[i] = std::isfinite(v) ? v : 0.0f;
    }
  } else {
    Sorv_Wave_Float_Resize(dst, 0);
  }
  Sorv_Wave_Float_Dtor(&full);
  Sorv_Wave_Float_Dtor(&wave);
  Quor_ResamplerPara_Dtor(&p);
  return ok;
}
