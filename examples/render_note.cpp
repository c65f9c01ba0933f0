// Analysis and synthesis of one note: a recorded unit is analysed into its
// database record (genzepa's defaults), then sung at another pitch and length.
//
//   example_render_note in.wav out.wav [note [length ms]]      e.g. ka.wav ka_E4.wav E4 800

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kesh/Tune.h"
#include "quor/SynthUnit.h"
#include "quor/UnitAnalysis.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s in.wav out.wav [note [length ms]]\n", argv[0]);
    return 1;
  }
  String path, note;
  String_Ctor(&path), String_Ctor(&note);
  String_SetChars(&path, argv[1]);
  String_SetChars(&note, argc > 3 ? argv[3] : "C4");
  Sorv_Wave_Float wave, out;
  Sorv_Wave_Float_Ctor(&wave), Sorv_Wave_Float_Ctor(&out);
  Quor_Lumo_Entry unit;
  Quor_DB_Entry entry;
  Mivo_PitchModel model;
  Quor_ResamplerPara para;
  Quor_Lumo_Entry_Ctor(&unit), Quor_DB_Entry_Ctor(&entry), Mivo_PitchModel_Ctor(&model), Quor_ResamplerPara_Ctor(&para);
  String_SetChars(&unit.Name, argv[1]);

  // 1. Analysis: onset, F0, pitch pulses, HNM frames and the invariant region.
  Quor_GenSettings s;
  Quor_GenSettings_Default(&s);
  std::vector<float> window(static_cast<size_t>(s.WinSize));
  Quor_GenSettings_MakeWindow(&s, window.data());
  int ok = Sorv_Wave_Float_FromFile(&wave, &path) == 1;
  if (ok) Sorv_Wave_Float_SetWindow(&wave, window.data(), s.WinSize);
  if (ok) ok = Quor_GenerateUnit(&unit, &entry, &wave, &s);
  entry.WaveSize = wave.Size, entry.WaveSamprate = wave.SampleRate;
  entry.VOT = unit.VOT, entry.InvarLeft = unit.InvarLeft, entry.InvarRight = unit.InvarRight;

  // 2. Synthesis: the note's length (s) and its pitch curve (s -> Hz).
  para.LengthRequire = static_cast<float>(argc > 4 ? std::atof(argv[4]) / 1000.0 : 1.0);
  PMatch_Float_Float_AddPair(&para.Freq, 0, Tune_SPNToFreq_Float(&note));
  if (ok) ok = Quor_SynthUnit(&out, &wave, &entry, &model, &para);
  out.SampleRate = wave.SampleRate;
  String_SetChars(&path, argv[2]);
  if (ok) ok = Sorv_Wave_Float_ToFile(&out, &path) == 1;

  Quor_ResamplerPara_Dtor(&para), Mivo_PitchModel_Dtor(&model), Quor_DB_Entry_Dtor(&entry), Quor_Lumo_Entry_Dtor(&unit);
  Sorv_Wave_Float_Dtor(&out), Sorv_Wave_Float_Dtor(&wave);
  String_Dtor(&note), String_Dtor(&path);
  if (!ok) std::fprintf(stderr, "[Error] Cannot render a note from '%s'.\n", argv[1]);
  return ok ? 0 : 1;
}
