// levelset: evens out the loudness of a voicebank's unit waves. Each unit wave
// listed in the Lumo file (or the one named with -n) gets a slowly varying
// gain that brings its local energy towards a target intensity, with a bounded
// boost, and is written back over the same file.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "../common/CommandLine.h"
#include "Options.h"
#include "kesh/File.h"
#include "kesh/Scoped.h"
#include "kesh/String.h"
#include "kesh/TempFile.h"
#include "kesh/WaveFile.h"
#include "quor/Lumo.h"
#include "quor/UnitName.h"
#include "sorv/Container/Wave.h"
#include "sorv/Energy.h"
#include "sorv/Iterfector.h"
#include "sorv/Routines.h"

namespace {

using Settings = LevelsetOptions;
using Str = kesh::ScopedString;

// The gain of one unit: measured on `x` (the unit's channels mixed down),
// applied alike to every channel.
struct UnitGain {
  Sorv_Wave_Float curve;  // local energy of x
  float boost = 0.0f;
};

void MeasureGain(const Settings& s, Sorv_Wave_Float* x, UnitGain* g) {
  Sorv_Wave_Float_Ctor(&g->curve);
  Sorv_EnergyCurveFromWaveDB_Float(&g->curve, x, s.WindowSize);
  const float mean = Sorv_MeanEnergyFromWaveDB_Float(x, 0, x->Size);
  // The amplitude factor that would bring the whole unit to the target, times g.
  g->boost = static_cast<float>(std::pow(10.0, (s.Intensity - mean) * 0.025)) * s.Gain;
  if (s.Verbose) {
    std::printf("Mean energy = %fdB.\n", static_cast<double>(mean));
    std::printf("Gain = %f.\n", static_cast<double>(g->boost));
    std::puts("Normalizing...");
  }
}

// Writes the channel `y`, scaled by the unit's gain, into `out`.
void Normalize(const Settings& s, UnitGain* g, Sorv_Wave_Float* y, Sorv_Wave_Float* out) {
  const int n = y->Size;
  Sorv_Wave_Float_Resize(out, n);
  out->SampleRate = y->SampleRate;
  Sorv_NormIterfector_Float norm;
  Sorv_NormIterfector_Float_Ctor(&norm);
  Sorv_NormIterfector_Float_SetWave(&norm, y);
  Sorv_NormIterfector_Float_SetOutWave(&norm, out);
  Sorv_NormIterfector_Float_SetEnergyWave(&norm, &g->curve);
  Sorv_NormIterfector_Float_SetPosition(&norm, 0);
  Sorv_NormIterfector_Float_SetGain(&norm, g->boost);
  Sorv_NormIterfector_Float_SetIntensity(&norm, s.Intensity);
  Sorv_NormIterfector_Float_IterNextTo(&norm, n);
  // The iterfector stops at its last gain point, up to a hop before the end;
  // the samples after it take that point's gain (the curve holds its end
  // value), so the end of the recording is kept rather than silenced.
  Sorv_GainIterfector_Float_IterNextTo(&norm.Gainer, n);
  Sorv_NormIterfector_Float_Dtor(&norm);
}

// The unit's samples scaled, interleaved as in the file (`format` is the
// file opened for reading, `x` its channels mixed down). False when out of memory.
bool NormalizeChannels(const Settings& s, WaveFile* format, Sorv_Wave_Float* x, std::vector<float>* result) {
  UnitGain gain;
  MeasureGain(s, x, &gain);
  const int channels = format->Channel, n = x->Size;
  bool ok = true;
  Sorv_Wave_Float y, out;
  Sorv_Wave_Float_Ctor(&y);
  Sorv_Wave_Float_Ctor(&out);
  try {
    result->assign(static_cast<size_t>(n) * static_cast<size_t>(channels), 0.0f);
    std::vector<float> interleaved;
    if (channels > 1) {
      interleaved.resize(result->size());
      ok = WaveFile_FetchAllFloat(format, interleaved.data()) == static_cast<int>(interleaved.size());
    }
    for (int c = 0; ok && c < channels; c++) {
      Sorv_Wave_Float* in = x;
      if (channels > 1) {
        ok = Sorv_Wave_Float_Resize(&y, n) == 1;
        for (int i = 0; ok && i < n; i++) y.Data[i] = interleaved[static_cast<size_t>(i) * channels + c];
        y.SampleRate = x->SampleRate;
        in = &y;
      }
      if (!ok) break;
      Normalize(s, &gain, in, &out);
      ok = out.Size == n;
      for (int i = 0; ok && i < n; i++) (*result)[static_cast<size_t>(i) * channels + c] = out.Data[i];
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  Sorv_Wave_Float_Dtor(&out);
  Sorv_Wave_Float_Dtor(&y);
  Sorv_Wave_Float_Dtor(&gain.curve);
  return ok;
}

// Writes interleaved samples to `path` in the coding, channels and rate of
// `format`; true when the file was written whole.
bool SaveLike(const WaveFile* format, const std::vector<float>& samples, const String* path) {
  WaveFile file;
  WaveFile_Ctor(&file);
  WaveFile_SetFormatLike(&file, format);
  bool ok = WaveFile_Save(&file, path) == 1;
  if (ok) {
    WaveFile_WriteAllFloat(&file, samples.data(), static_cast<int>(samples.size()));
    ok = WaveFile_FinishWrite(&file) == 1;
  }
  WaveFile_Dtor(&file);
  return ok;
}

// Loads, normalises and replaces one unit wave, keeping its coding, channels
// and rate; a wave that cannot be loaded (or whose samples the reader cannot
// decode) is reported and left alone. False when the new wave could not be
// written (the old one then stays as it was), also when the wave is a link
// that leads out of the bank folder `dir`.
bool ProcessUnit(const Settings& s, float* window, String* name, String* wavPath, String* dir) {
  kesh::Scoped<WaveFile, WaveFile_Ctor, WaveFile_Dtor> format;
  kesh::Scoped<Sorv_Wave_Float, Sorv_Wave_Float_Ctor, Sorv_Wave_Float_Dtor> x;
  Sorv_Wave_Float_SetWindow(x, window, s.WindowSize);
  if (WaveFile_Open(format, wavPath) == 1 && !WaveFile_IsDecodable(format)) {
    char coding[64];
    WaveFile_DescribeCoding(format, coding, sizeof coding);
    std::fprintf(stderr, "[Error] Cannot load '%s': %s samples are not supported.\n", String_GetChars(wavPath), coding);
    return true;
  }
  if (!format->IsOpen || Sorv_Wave_Float_FromFile(x, wavPath) != 1 || x->Size != format->SampleNum) {
    std::fprintf(stderr, "[Error] Cannot load '%s'.\n", String_GetChars(wavPath));
    return true;
  }
  // The singer's recording is replaced atomically, and only by a wave that
  // was written whole; a linked wave has its target replaced (the link
  // kept), but only inside the bank.
  kesh::OutputFile file(String_GetChars(wavPath), String_GetChars(dir));
  if (!file.ok()) {
    std::fprintf(stderr, "[Error] Cannot write '%s': %s.\n", String_GetChars(wavPath), file.error().c_str());
    return false;
  }
  std::printf("Generating unit '%s'...\n", String_GetChars(name));
  std::vector<float> samples;
  const bool normalized = NormalizeChannels(s, format, x, &samples);
  WaveFile_Close(format);
  if (s.Verbose) std::puts("Saving wav...");
  const Str tempPath(file.path());
  const bool saved = normalized && SaveLike(format, samples, tempPath) && file.Commit();
  if (!saved) std::fprintf(stderr, "[Error] Cannot write '%s'.\n", String_GetChars(wavPath));
  return saved;
}

// <dir>/<name>.wav
void WavPath(String* out, const String* dir, const String* name) {
  String_Copy(out, dir);
  String_JoinChars(out, "/");
  String_Join(out, name);
  String_JoinChars(out, ".wav");
}

using Entry = kesh::Scoped<Quor_Lumo_Entry, Quor_Lumo_Entry_Ctor, Quor_Lumo_Entry_Dtor>;

// True when the bank lists the unit named with -n (only such a unit is
// touched); else false with its message printed.
bool UnitListed(Quor_Lumo* lumo, const char* unit) {
  Str name(unit);
  Entry entry;
  if (Quor_Lumo_GetEntry(lumo, entry, name) == 1) return true;
  std::fputs("[Error] Entry '", stderr);
  zepa::PutEscaped(unit, stderr);
  std::fputs("' does not exist.\n", stderr);
  return false;
}

// The analysis window of the run (Hanning). Null with its message printed
// when memory runs out.
std::unique_ptr<float, decltype(&std::free)> MakeWindow(int size) {
  std::unique_ptr<float, decltype(&std::free)> window(
      static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(size))), &std::free);
  if (window)
    Sorv_GenHanning_Float(window.get(), size);
  else
    std::fprintf(stderr, "[Error] Out of memory for a window of %d samples.\n", size);
  return window;
}

// Processes the unit `name` of the bank folder `dir`. False when its wave
// could not be written.
bool ProcessNamed(const Settings& s, float* window, String* name, String* dir) {
  Str wavPath;
  WavPath(wavPath, dir, name);
  return ProcessUnit(s, window, name, wavPath, dir);
}

// Processes every unit the bank lists with a safe name. A unit that cannot
// be written fails the run (false), the others still go on.
bool ProcessAll(const Settings& s, float* window, Quor_Lumo* lumo, String* dir) {
  bool ok = true;
  const int count = Quor_Lumo_GetEntryNum(lumo);
  for (int i = 0; i < count; i++) {
    Entry entry;
    if (Quor_Lumo_GetEntryByIndex(lumo, entry, i) == 1 && Quor_CheckUnitName(&entry->Name) &&
        !ProcessNamed(s, window, &entry->Name, dir))
      ok = false;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  const int parsed = LevelsetParseOptions(argc, argv, &s);
  if (parsed >= 0) return parsed;

  Str lumoPath(s.LumoPath);
  int loaded = 0;
  kesh::Scoped<Quor_Lumo, Quor_Lumo_Ctor, Quor_Lumo_Dtor> lumo(
      [&](Quor_Lumo* l) { loaded = Quor_Lumo_CtorLoad(l, lumoPath); });
  if (!loaded) {
    std::fprintf(stderr, "[Error] Cannot open '%s'.\n", s.LumoPath);
    return 1;
  }
  if (s.Unit && !UnitListed(lumo, s.Unit)) return 1;
  Sorv_SetArch(0);
  const auto window = MakeWindow(s.WindowSize);
  if (!window) return 1;
  Str dir;
  DirFromFilePath(dir, lumoPath);
  if (s.Unit) {
    Str name(s.Unit);
    return ProcessNamed(s, window.get(), name, dir) ? 0 : 1;
  }
  return ProcessAll(s, window.get(), lumo, dir) ? 0 : 1;
}
