// lumo2oto: writes an oto.ini beside a Lumo file, turning every unit's onset
// and invariant region into an editor's timing line.

#include <cstdio>
#include <memory>
#include <string>

#include "Options.h"
#include "kesh/File.h"
#include "kesh/Scoped.h"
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

using Str = kesh::ScopedString;
using Lumo = kesh::Scoped<Quor_Lumo, Quor_Lumo_Ctor, Quor_Lumo_Dtor>;

// The oto.ini being written: replaced atomically when it is finished (it may
// hold the user's own timings; a link's target, when the link stays in the
// bank).
struct OtoOutput {
  Str path;
  std::unique_ptr<kesh::OutputFile> file;
  kesh::Scoped<File, File_Ctor, File_Dtor> stream;
};

// Prepares <dir>/oto.ini for writing. False with its message printed.
bool OpenOto(OtoOutput* out, const String* dir) {
  String_Copy(out->path, dir);
  String_JoinChars(out->path, "/oto.ini");
  const std::string path = out->path.str();
  out->file.reset(new kesh::OutputFile(path, String_GetChars(const_cast<String*>(dir))));
  if (out->file->ok() && File_OpenChars(out->stream, out->file->path().c_str(), 1)) return true;
  if (!out->file->ok()) std::fprintf(stderr, "[Error] Cannot write '%s': %s.\n", path.c_str(), out->file->error().c_str());
  std::fprintf(stderr, "[Error] Cannot create file '%s'.\n", path.c_str());
  return false;
}

// Writes the line of the unit at `index` of the Lumo file. A unit whose name
// is unsafe or whose wave does not load gets no line (and a message).
void WriteUnit(File* oto, Quor_Lumo* lumo, int index, const String* dir, bool verbose) {
  // A fresh record per unit: a key missing from this unit reads as 0, never
  // as the previous unit's value.
  kesh::Scoped<Quor_Lumo_Entry, Quor_Lumo_Entry_Ctor, Quor_Lumo_Entry_Dtor> entry;
  if (Quor_Lumo_GetEntryByIndex(lumo, entry, index) != 1 || !Quor_CheckUnitName(&entry->Name)) return;
  Str wavPath;
  String_Copy(wavPath, dir);
  String_JoinChars(wavPath, "/");
  String_Join(wavPath, &entry->Name);
  String_JoinChars(wavPath, ".wav");
  // Only the sample rate is needed: the header is read, not the samples.
  // The waves accepted are those a unit can be loaded from (any number of
  // channels, in a coding whose samples the reader decodes).
  kesh::Scoped<WaveFile, WaveFile_Ctor, WaveFile_Dtor> wave;  // its Dtor closes it
  const bool opened = WaveFile_Open(wave, wavPath) == 1;
  if (opened && !WaveFile_IsDecodable(wave)) {
    char coding[64];
    WaveFile_DescribeCoding(wave, coding, sizeof coding);
    std::fprintf(stderr, "[Error] Cannot load '%s': %s samples are not supported.\n", wavPath.str().c_str(), coding);
  } else if (!opened || wave->SampleRate <= 0) {
    std::fprintf(stderr, "[Error] Cannot load '%s'.\n", wavPath.str().c_str());
  } else {
    Str line;
    OtoLine(line, &entry->Name, wave->SampleRate, entry->VOT, entry->InvarLeft);
    File_WriteLine(oto, line);
    if (verbose) std::printf("Generating unit '%s'...\n", String_GetChars(&entry->Name));
  }
}

// Puts the written file in place. False with its message printed.
bool CommitOto(OtoOutput* out) {
  const bool flushed = File_Flush(out->stream) == 1;
  File_Close(out->stream);
  if (flushed && out->file->Commit()) return true;
  std::fprintf(stderr, "[Error] Cannot create file '%s'.\n", out->path.str().c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Lumo2otoOptions options;
  const int parsed = Lumo2otoParseOptions(argc, argv, &options);
  if (parsed >= 0) return parsed;

  Str lumoPath(options.LumoPath);
  int loaded = 0;
  Lumo lumo([&](Quor_Lumo* l) { loaded = Quor_Lumo_CtorLoad(l, lumoPath); });
  if (!loaded) {
    std::fprintf(stderr, "[Error] Cannot open '%s'.\n", options.LumoPath);
    return 1;
  }
  Sorv_SetArch(0);
  Str dir;
  DirFromFilePath(dir, lumoPath);
  OtoOutput oto;
  if (!OpenOto(&oto, dir)) return 1;
  const int count = Quor_Lumo_GetEntryNum(lumo);
  for (int i = 0; i < count; i++) WriteUnit(oto.stream, lumo, i, dir, options.Verbose);
  return CommitOto(&oto) ? 0 : 1;
}
