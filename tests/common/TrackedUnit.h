#pragma once
// A real-voice unit analysed as the unit-database generator does up to its
// pitch pulses: loaded with the 2048-point analysis window, its onset found
// and its F0 tracked and cleaned. Shared by tests and benchmarks (no test
// framework needed).

#include <algorithm>
#include <string>
#include <vector>

#include "kesh/String.h"
#include "mivo/F0.h"
#include "mivo/Iterator/F0Iterlyzer.h"
#include "mivo/VOT.h"
#include "sorv/Container/Wave.h"
#include "sorv/Routines.h"

namespace zepa_test {

struct TrackedUnit {
  static constexpr int kWindow = 2048;
  Sorv_Wave_Float wave;
  std::vector<float> window = std::vector<float>(kWindow);
  Mivo_F0Iterlyzer_Float f0;
  int vot = 0;
  bool tracked = false;  // the wave loaded and the F0 track was made

  explicit TrackedUnit(const std::string& path) {
    Sorv_Wave_Float_Ctor(&wave);
    Mivo_F0Iterlyzer_Float_Ctor(&f0);
    Sorv_GenHanning_Float(window.data(), kWindow);
    Sorv_Wave_Float_SetWindow(&wave, window.data(), kWindow);
    String p;
    String_Ctor(&p);
    String_SetChars(&p, path.c_str());
    const int loaded = Sorv_Wave_Float_FromFile(&wave, &p);
    String_Dtor(&p);
    if (loaded != 1) return;
    const int L = wave.Size;
    vot = Mivo_VOTFromWave_Float(&wave, 0, L);
    f0.MaxF0 = 700;
    f0.MinF0 = 40;
    f0.AmpThreshold = 0.01f;
    f0.FixedRange = 1;
    f0.Method = 0;
    f0.YINWinSize = 300;
    f0.YINThreshold = 0.2f;
    Mivo_F0Iterlyzer_Float_SetHopSize(&f0, 256);
    Mivo_F0Iterlyzer_Float_SetWave(&f0, &wave);
    Mivo_F0Iterlyzer_Float_SetPosition(&f0, vot + 2000);
    if (Mivo_F0Iterlyzer_Float_PreAnalysisTo(&f0, std::min(L, vot + 10000)) <= 0) return;
    Mivo_F0Iterlyzer_Float_PrevTo(&f0, vot);
    Mivo_F0Iterlyzer_Float_IterNextTo(&f0, L + 2 * kWindow);
    Mivo_F0PostProcess_Float(&f0.F0Curve, 4000, 0.15f, 80, 700);
    tracked = true;
  }
  ~TrackedUnit() {
    Mivo_F0Iterlyzer_Float_Dtor(&f0);
    Sorv_Wave_Float_Dtor(&wave);
  }
  TrackedUnit(const TrackedUnit&) = delete;
  TrackedUnit& operator=(const TrackedUnit&) = delete;
  double Seconds() const { return static_cast<double>(wave.Size) / wave.SampleRate; }
};

}  // namespace zepa_test
