// lumo2oto: writes an oto.ini beside a Lumo file, turning every unit's onset
// and invariant region into an editor's timing line.

#include <cstdio>
#include <memory>
#include <string>

#include "Options.h"
#include "kesh/File.h"
#include "kesh/String.h"
#include "kesh/TempFile.h"
#include "kesh/WaveFile.h"
#include "quor/Lumo.h"
#include "quor/UnitName.h"
#include "sorv/Routines.h"

namespace {

// The float nearest to one third: the overlap is a third of the onset.
constexpr float kThird = 0.33333334f;

// "%f" of a value computed in extended precision and rounded to float.
void JoinMs(String* line, long double value) {
  String number;
  String_Ctor(&number);
  CStrFloat(&number, static_cast<float>(value));
  String_Join(line, &number);
  String_Dtor(&number);
}

// The oto.ini line of one unit, without its line feed.
void OtoLine(String* line, const String* name, int sampleRate, int vot, int invarLeft) {
  const long double sr = sampleRate;
  const long double votMs = static_cast<long double>(vot) * 1000 / sr;
  String_Copy(line, name);
  String_JoinChars(line, ".wav=,0,");
  JoinMs(line, static_cast<long double>(invarLeft) * 1000 / sr);
  String_JoinChars(line, ",0,");
  JoinMs(line, votMs);
  String_JoinChars(line, ",");
  JoinMs(line, votMs * kThird);
}

}  // namespace

int main(int argc, char** argv) {
  Lumo2otoOptions options;
  const int parsed = Lumo2otoParseOptions(argc, argv, &options);
  if (parsed >= 0) return parsed;
  const bool verbose = options.Verbose;

  String lumoPath, dir, otoPath, wavPath, line;
  String_Ctor(&lumoPath);
  String_Ctor(&dir);
  String_Ctor(&otoPath);
  String_Ctor(&wavPath);
  String_Ctor(&line);
  String_SetChars(&lumoPath, options.LumoPath);

  int status = 0;
  Quor_Lumo lumo;
  File oto;
  File_Ctor(&oto);
  std::unique_ptr<kesh::OutputFile> otoFile;
  if (!Quor_Lumo_CtorLoad(&lumo, &lumoPath)) {
    std::fprintf(stderr, "[Error] Cannot open '%s'.\n", options.LumoPath);
    status = 1;
  } else {
    Sorv_SetArch(0);
    DirFromFilePath(&dir, &lumoPath);
    String_Copy(&otoPath, &dir);
    String_JoinChars(&otoPath, "/oto.ini");
    // oto.ini may hold the user's own timings: it is replaced atomically (a
    // link's target, when the link stays in the bank).
    otoFile.reset(new kesh::OutputFile(String_GetChars(&otoPath), String_GetChars(&dir)));
    if (!otoFile->ok() || !File_OpenChars(&oto, otoFile->path().c_str(), 1)) {
      if (!otoFile->ok())
        std::fprintf(stderr, "[Error] Cannot write '%s': %s.\n", String_GetChars(&otoPath), otoFile->error().c_str());
      std::fprintf(stderr, "[Error] Cannot create file '%s'.\n", String_GetChars(&otoPath));
      status = 1;
    }
  }
  if (status == 0) {
    const int count = Quor_Lumo_GetEntryNum(&lumo);
    for (int i = 0; i < count; i++) {
      // A fresh record per unit: a key missing from this unit reads as 0, never
      // as the previous unit's value.
      Quor_Lumo_Entry entry;
      Quor_Lumo_Entry_Ctor(&entry);
      if (Quor_Lumo_GetEntryByIndex(&lumo, &entry, i) == 1 && Quor_CheckUnitName(&entry.Name)) {
        String_Copy(&wavPath, &dir);
        String_JoinChars(&wavPath, "/");
        String_Join(&wavPath, &entry.Name);
        String_JoinChars(&wavPath, ".wav");
        // Only the sample rate is needed: the header is read, not the samples.
        // The waves accepted are those a unit can be loaded from (any number
        // of channels, in a coding whose samples the reader decodes).
        WaveFile wave;
        WaveFile_Ctor(&wave);
        const bool opened = WaveFile_Open(&wave, &wavPath) == 1;
        if (opened && !WaveFile_IsDecodable(&wave)) {
          char coding[64];
          WaveFile_DescribeCoding(&wave, coding, sizeof coding);
          std::fprintf(stderr, "[Error] Cannot load '%s': %s samples are not supported.\n",
                       String_GetChars(&wavPath), coding);
        } else if (!opened || wave.SampleRate <= 0) {
          std::fprintf(stderr, "[Error] Cannot load '%s'.\n", String_GetChars(&wavPath));
        } else {
          OtoLine(&line, &entry.Name, wave.SampleRate, entry.VOT, entry.InvarLeft);
          File_WriteLine(&oto, &line);
          if (verbose) std::printf("Generating unit '%s'...\n", String_GetChars(&entry.Name));
        }
        WaveFile_Dtor(&wave);  // closes it
      }
      Quor_Lumo_Entry_Dtor(&entry);
    }
    const bool flushed = File_Flush(&oto) == 1;
    File_Close(&oto);
    if (!flushed || !otoFile->Commit()) {
      std::fprintf(stderr, "[Error] Cannot create file '%s'.\n", String_GetChars(&otoPath));
      status = 1;
    }
  }
  File_Dtor(&oto);
  Quor_Lumo_Dtor(&lumo);
  String_Dtor(&line);
  String_Dtor(&wavPath);
  String_Dtor(&otoPath);
  String_Dtor(&dir);
  String_Dtor(&lumoPath);
  return status;
}
