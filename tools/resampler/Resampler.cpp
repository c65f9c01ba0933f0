#include "Resampler.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include <cjson/cJSON.h>

#include "kesh/Scoped.h"
#include "kesh/Tune.h"
#include "kesh/WaveFile.h"
#include "quor/Lumo.h"
#include "quor/PitchModelFile.h"
#include "quor/SynthNote.h"
#include "quor/UnitAnalysis.h"
#include "quor/UnitCheck.h"
#include "quor/UnitName.h"
#include "sorv/Report.h"

namespace resampler {

namespace {

using Str = kesh::ScopedString;

bool StatFile(const std::string& path, struct stat* st) {
  return stat(path.c_str(), st) == 0 && S_ISREG(st->st_mode);
}

bool IsFile(const std::string& path) {
  struct stat st;
  return StatFile(path, &st);
}

bool NotOlder(const struct stat& a, const struct stat& b) {
  if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
  return a.st_mtim.tv_nsec >= b.st_mtim.tv_nsec;
}

// The same file, unchanged: the same inode, size and modification time.
bool Unchanged(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool EndsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return s.size() > n && s.compare(s.size() - n, n, suffix) == 0;
}

// Holds back the library's warnings and errors for the time of one
// analysis (progress lines pass through), so the program can fold a failure
// into its own one-line message or pass the warnings of a success on.
class HeldReports {
 public:
  HeldReports() {
    Sorv_GetReportFunction(&next_, &nextData_);
    Sorv_SetReportFunction(&Take, this);
  }
  ~HeldReports() { Sorv_SetReportFunction(next_, nextData_); }
  HeldReports(const HeldReports&) = delete;
  HeldReports& operator=(const HeldReports&) = delete;

  void PassOn() {
    for (const auto& [level, text] : held_) next_(level, text.c_str(), nextData_);
    held_.clear();
  }

  // The last complaint, without its tag, the trailing "Skipped." and the
  // final period.
  std::string Reason() const {
    std::string last;
    for (const auto& item : held_)
      if (item.second.find_first_not_of("\n") != std::string::npos) last = item.second;
    while (!last.empty() && last.back() == '\n') last.pop_back();
    if (const size_t cut = last.rfind('\n'); cut != std::string::npos) last.erase(0, cut + 1);
    for (const char* tag : {"[Error] ", "[Warning] ", "Warning: "})
      if (last.compare(0, std::strlen(tag), tag) == 0) last.erase(0, std::strlen(tag));
    if (EndsWith(last, " Skipped.")) last.erase(last.size() - 9);
    while (!last.empty() && (last.back() == '.' || last.back() == ' ')) last.pop_back();
    return last;
  }

 private:
  static void Take(int level, const char* message, void* data) {
    auto* self = static_cast<HeldReports*>(data);
    if (level < SORV_REPORT_WARNING)
      self->next_(level, message, self->nextData_);
    else
      self->held_.emplace_back(level, message);
  }

  Sorv_ReportFunction next_ = nullptr;
  void* nextData_ = nullptr;
  std::vector<std::pair<int, std::string>> held_;
};

void ResetEntry(Quor_DB_Entry* entry) {
  Quor_DB_Entry_Dtor(entry);
  Quor_DB_Entry_Ctor(entry);
}

// Gives the record its wave's size and rate. The samples stay in the loaded
// wave, which the note reads (a copy in the record would only cost memory:
// the record is saved without them).
void DescribeWave(Quor_DB_Entry* entry, const Sorv_Wave_Float* wave) {
  std::free(entry->Wave);
  entry->Wave = nullptr;
  entry->WaveSize = wave->Size;
  entry->WaveSamprate = wave->SampleRate;
}

// Loads the input wave (any number of channels, mixed down; 8/16/24/32-bit
// integer or 32-bit float samples); kRendered or kLoadFailed with its message printed.
int LoadWave(Sorv_Wave_Float* wave, const std::string& path) {
  const char* why = nullptr;
  char detail[128];
  if (!IsFile(path)) {
    why = "no such file";
  } else {
    Str p(path);
    WaveFile file;
    WaveFile_Ctor(&file);
    if (!WaveFile_Open(&file, p)) {
      why = "not a RIFF WAVE file";
    } else if (!WaveFile_IsDecodable(&file)) {
      char coding[64];
      WaveFile_DescribeCoding(&file, coding, sizeof coding);
      std::snprintf(detail, sizeof detail, "%s samples are not supported", coding);
      why = detail;
    } else if (file.SampleRate < kMinSampleRate || file.SampleRate > kMaxSampleRate) {
      // A rate from a broken header would size notes of gigabytes.
      std::snprintf(detail, sizeof detail, "a sample rate of %d Hz (a unit wave has %d to %d)",
                    static_cast<int>(file.SampleRate), kMinSampleRate, kMaxSampleRate);
      why = detail;
    }
    WaveFile_Close(&file);
    WaveFile_Dtor(&file);
    if (!why && Sorv_Wave_Float_FromFile(wave, p) != 1) why = "not a readable WAVE file";
    if (!why && (wave->Size <= 0 || wave->SampleRate <= 0)) why = "no samples";
  }
  if (!why) return kRendered;
  std::fprintf(stderr, "[Error] Cannot load the unit wave '%s': %s.\n", path.c_str(), why);
  return kLoadFailed;
}

// Names the file that made Quor_DB_LoadEntry fail.
void ReportPreparedFailure(const UnitPaths& paths) {
  Str lumo(paths.lumo), zepa(paths.zepa);
  Quor_Lumo doc;
  const int lumo_ok = Quor_Lumo_CtorLoad(&doc, lumo);
  Quor_Lumo_Dtor(&doc);
  if (!lumo_ok) {
    std::fprintf(stderr, "[Error] Cannot load the voicebank file '%s'.\n", paths.lumo.c_str());
    return;
  }
  Quor_DB_Entry probe;
  Quor_DB_Entry_Ctor(&probe);
  const int code = Quor_ZEPA_Load(&probe, zepa);
  Quor_DB_Entry_Dtor(&probe);
  if (code != 1) {
    std::fprintf(stderr, "[Error] Cannot load the unit database '%s' (code %d).\n", paths.zepa.c_str(), code);
    return;
  }
  std::fprintf(stderr, "[Error] Cannot load the unit wave '%s'.\n", paths.input.c_str());
}

// 1 when the Lumo file of the folder lists the unit, 0 when it does not (its
// database file, if any, is then not the one of this wave), -1 when the Lumo
// file does not load.
int UnitListed(const UnitPaths& paths) {
  Str lumo(paths.lumo), name(paths.stem);
  Quor_Lumo doc;
  int listed = -1;
  if (Quor_Lumo_CtorLoad(&doc, lumo)) {
    Quor_Lumo_Entry item;
    Quor_Lumo_Entry_Ctor(&item);
    listed = Quor_Lumo_GetEntry(&doc, &item, name) == 1 ? 1 : 0;
    Quor_Lumo_Entry_Dtor(&item);
  }
  Quor_Lumo_Dtor(&doc);
  return listed;
}

// An advisory lock on the input wave for the time of one analysis; a
// filesystem without locks just runs unlocked. Waiting has no deadline: the
// lock is held only by a live process (the kernel drops it with its holder),
// and that process is analysing this very wave.
class WaveLock {
 public:
  explicit WaveLock(const std::string& path) {
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) return;
    }
  }
  ~WaveLock() {
    if (fd_ >= 0) close(fd_);  // releases the lock
  }
  WaveLock(const WaveLock&) = delete;
  WaveLock& operator=(const WaveLock&) = delete;

 private:
  int fd_ = -1;
};

bool Finite(float x) { return std::isfinite(x); }

}  // namespace

Unit::Unit() {
  Quor_DB_Entry_Ctor(&entry);
  Sorv_Wave_Float_Ctor(&wave);
}

Unit::~Unit() {
  Sorv_Wave_Float_Dtor(&wave);
  Quor_DB_Entry_Dtor(&entry);
}

UnitPaths LocateUnit(const std::string& input) {
  UnitPaths p;
  p.input = input;
  const size_t slash = input.rfind('/');
  const std::string file = slash == std::string::npos ? input : input.substr(slash + 1);
  p.dir = slash == std::string::npos ? "." : input.substr(0, slash);
  p.stem = EndsWith(file, ".wav") ? file.substr(0, file.size() - 4) : file;
  p.lumo = p.dir + "/" + kLumoName;
  p.zepa = p.dir + "/" + p.stem + ".zepa";
  p.keptZEPA = input + kKeptZEPASuffix;
  p.keptLumo = input + kKeptLumoSuffix;
  p.pitchModel = p.dir + "/" + kPitchModelName;
  return p;
}

std::string CheckEntry(const Quor_DB_Entry* e) {
  const char* problem = Quor_CheckUnitRecord(e);
  return problem ? problem : "";
}

std::string CheckNoteCost(const Quor_DB_Entry* e, long long noteSamples) {
  const char* problem = Quor_CheckNoteCost(e, noteSamples);
  return problem ? problem : "";
}

int AnalyseUnit(Unit* unit, const std::string& name, std::string* reason) {
  Quor_GenSettings s;
  Quor_GenSettings_Default(&s);
  // A breath or a voiceless syllable is a unit too: it renders as noise.
  s.AllowUnvoiced = 1;
  std::vector<float> window(static_cast<size_t>(s.WinSize));
  Quor_GenSettings_MakeWindow(&s, window.data());
  Sorv_Wave_Float_SetWindow(&unit->wave, window.data(), s.WinSize);
  Quor_Lumo_Entry lumo;
  Quor_Lumo_Entry_Ctor(&lumo);
  String_SetChars(&lumo.Name, name.c_str());
  ResetEntry(&unit->entry);

  HeldReports held;
  const int ok = Quor_GenerateUnit(&lumo, &unit->entry, &unit->wave, &s);
  Sorv_Wave_Float_SetWindow(&unit->wave, nullptr, 0);

  if (ok) {
    unit->entry.VOT = lumo.VOT;
    unit->entry.InvarLeft = lumo.InvarLeft;
    unit->entry.InvarRight = lumo.InvarRight;
    DescribeWave(&unit->entry, &unit->wave);
    held.PassOn();  // warnings of a good analysis are passed on
  } else {
    *reason = held.Reason();
    ResetEntry(&unit->entry);
  }
  Quor_Lumo_Entry_Dtor(&lumo);
  return ok ? 1 : 0;
}

bool KeepAnalysis(const Quor_DB_Entry* entry, const UnitPaths& paths) {
  Str zepa(paths.keptZEPA), lumoPath(paths.keptLumo);
  // The Lumo numbers go last: a reader that finds them finds the database too.
  if (Quor_ZEPA_Save(entry, zepa) != 1) return false;
  Quor_Lumo doc;
  Quor_Lumo_Ctor(&doc);
  Quor_Lumo_Entry item;
  Quor_Lumo_Entry_Ctor(&item);
  String_SetChars(&item.Name, paths.stem.c_str());
  item.VOT = entry->VOT;
  item.InvarLeft = entry->InvarLeft;
  item.InvarRight = entry->InvarRight;
  item.Overlap = 0;
  const bool ok = Quor_Lumo_SetEntry(&doc, &item) == 1 &&
                  cJSON_AddNumberToObject(doc.Root, kKeptAnalysisKey, kKeptAnalysisVersion) &&
                  Quor_Lumo_Write(&doc, lumoPath) == 1;
  Quor_Lumo_Entry_Dtor(&item);
  Quor_Lumo_Dtor(&doc);
  return ok;
}

namespace {

// Whether a kept Lumo document records this version of the analysis.
bool MadeByThisAnalysis(const Quor_Lumo* doc) {
  const cJSON* v = cJSON_GetObjectItemCaseSensitive(doc->Root, kKeptAnalysisKey);
  return cJSON_IsNumber(v) && v->valuedouble == kKeptAnalysisVersion;
}

// The unit's numbers from the Lumo document `lumo` (which must list it, and
// when `kept` record this version of the analysis) and its database `zepa`,
// beside the wave already loaded. False when either does not load; the entry
// is then empty.
bool LoadAnalysisFiles(Unit* unit, const std::string& lumo, const std::string& zepa, const std::string& stem,
                       bool kept) {
  Str lumoPath(lumo), zepaPath(zepa), name(stem);
  Quor_Lumo doc;
  bool ok = Quor_Lumo_CtorLoad(&doc, lumoPath) == 1 && (!kept || MadeByThisAnalysis(&doc));
  Quor_Lumo_Entry item;
  Quor_Lumo_Entry_Ctor(&item);
  ok = ok && Quor_Lumo_GetEntry(&doc, &item, name) == 1;
  Quor_Lumo_Dtor(&doc);
  ResetEntry(&unit->entry);
  ok = ok && Quor_ZEPA_Load(&unit->entry, zepaPath) == 1;
  if (ok) {
    unit->entry.VOT = item.VOT;
    unit->entry.InvarLeft = item.InvarLeft;
    unit->entry.InvarRight = item.InvarRight;
    DescribeWave(&unit->entry, &unit->wave);
  }
  Quor_Lumo_Entry_Dtor(&item);
  if (!ok) ResetEntry(&unit->entry);
  return ok;
}

}  // namespace

bool LoadKeptAnalysis(Unit* unit, const UnitPaths& paths) {
  struct stat wav, zepa, lumo;
  if (!StatFile(paths.input, &wav) || !StatFile(paths.keptZEPA, &zepa) || !StatFile(paths.keptLumo, &lumo))
    return false;
  if (!NotOlder(zepa, wav) || !NotOlder(lumo, wav)) return false;
  if (!LoadAnalysisFiles(unit, paths.keptLumo, paths.keptZEPA, paths.stem, true)) return false;
  if (CheckEntry(&unit->entry).empty()) return true;
  ResetEntry(&unit->entry);
  return false;
}

int LoadUnit(Unit* unit, const UnitPaths& paths) {
  // The wave as it was when it was read: an analysis is kept only for that.
  struct stat read_as;
  const bool stat_read = StatFile(paths.input, &read_as);
  const int status = LoadWave(&unit->wave, paths.input);
  if (status != kRendered) return status;

  const int listed = EndsWith(paths.input, ".wav") && IsFile(paths.lumo) && IsFile(paths.zepa) ? UnitListed(paths) : 0;
  if (listed < 0) {
    std::fprintf(stderr, "[Error] Cannot load the voicebank file '%s'.\n", paths.lumo.c_str());
    return kLoadFailed;
  }
  if (listed > 0) {
    // The voicebank's numbers and database, with the wave already loaded
    // (what Quor_DB_LoadEntry gives, without decoding the wave twice).
    Str name(paths.stem);
    if (!Quor_CheckUnitName(name) || !LoadAnalysisFiles(unit, paths.lumo, paths.zepa, paths.stem, false)) {
      ReportPreparedFailure(paths);
      return kLoadFailed;
    }
    const std::string problem = CheckEntry(&unit->entry);
    if (!problem.empty()) {
      std::fprintf(stderr, "[Error] Cannot use the unit '%s' of '%s' with '%s': %s.\n", paths.stem.c_str(),
                   paths.lumo.c_str(), paths.zepa.c_str(), problem.c_str());
      return kLoadFailed;
    }
    unit->source = Source::kPrepared;
    return kRendered;
  }

  if (LoadKeptAnalysis(unit, paths)) {
    unit->source = Source::kKept;
    return kRendered;
  }
  // Another note may be analysing the same wave: wait for it, then use its
  // result instead of repeating the work.
  WaveLock lock(paths.input);
  if (LoadKeptAnalysis(unit, paths)) {
    unit->source = Source::kKept;
    return kRendered;
  }
  std::string reason;
  if (!AnalyseUnit(unit, paths.stem, &reason)) {
    std::fprintf(stderr, "[Error] Cannot analyse the unit wave '%s'%s%s.\n", paths.input.c_str(),
                 reason.empty() ? "" : ": ", reason.c_str());
    return kAnalysisFailed;
  }
  const std::string problem = CheckEntry(&unit->entry);
  if (!problem.empty()) {
    std::fprintf(stderr, "[Error] Cannot analyse the unit wave '%s': %s.\n", paths.input.c_str(), problem.c_str());
    return kAnalysisFailed;
  }
  unit->source = Source::kAnalysed;
  // A wave replaced while it was being analysed keeps no analysis: the next
  // note analyses the new one.
  struct stat now;
  if (!stat_read || !StatFile(paths.input, &now) || !Unchanged(read_as, now)) return kRendered;
  if (!KeepAnalysis(&unit->entry, paths))
    std::fprintf(stderr, "[Warning] Cannot keep the analysis of '%s' in '%s'.\n", paths.input.c_str(),
                 paths.keptZEPA.c_str());
  return kRendered;
}

int LoadPitchModel(Mivo_PitchModel* model, const UnitPaths& paths, bool builtIn) {
  struct stat st;
  // Without a model of its own, a voicebank keeps its timbre and level at
  // every pitch, unless the note asks for the built-in model.
  if (stat(paths.pitchModel.c_str(), &st) != 0) {
    if (!builtIn) Mivo_PitchModel_SetNeutral(model);
    return kRendered;
  }
  Str path(paths.pitchModel), name(paths.stem);
  if (!S_ISREG(st.st_mode) || Quor_LoadPitchModelFile(model, name, path) != 1) {
    std::fprintf(stderr, "[Error] Cannot load the pitch model '%s'.\n", paths.pitchModel.c_str());
    return kLoadFailed;
  }
  return kRendered;
}

bool WriteNoteTo(const Sorv_Wave_Float* note, kesh::OutputFile* out, std::string* why) {
  if (!out->ok()) {
    *why = out->error();
    return false;
  }
  Str t(out->path());
  struct stat st;
  // The writer does not report a short write; the size of the file does.
  const long long expected = 44 + 2LL * note->Size;
  if (Sorv_Wave_Float_ToFile(note, t) != 1 || stat(out->path().c_str(), &st) != 0 || st.st_size < expected) {
    *why = "the file could not be written whole";
    return false;
  }
  if (out->Commit()) return true;
  *why = out->error();
  return false;
}

bool WriteNote(const Sorv_Wave_Float* note, const std::string& path) {
  kesh::OutputFile out(path);
  std::string why;
  return WriteNoteTo(note, &out, &why);
}

namespace {

int Invalid(const char* what, const char* arg) {
  std::fprintf(stderr, "[Error] Invalid %s as '%s'.\n", what, arg);
  return kInvalidValue;
}

// Checks what the argument parser lets through but the synthesis cannot
// take: a note or bend outside the pitches a voice can sing. Fills an empty
// pitch curve (an empty bend string) with the plain note.
int CheckPara(Quor_ResamplerPara* para, int argc, char** argv) {
  Str note(argv[3]);
  const float base = Tune_SPNToFreq_Float(note);
  if (!(base >= kMinPitch && base <= kMaxPitch)) return Invalid("pitch", argv[3]);
  if (para->Freq.X_Index < 0) PMatch_Float_Float_AddPair(&para->Freq, 0, base);
  for (int i = 0; i <= para->Freq.X_Index; i++)
    if (!Finite(para->Freq.X[i]) || !(para->Freq.Y[i] >= kMinPitch && para->Freq.Y[i] <= kMaxPitch))
      return Invalid("pitch bend", argc > 13 ? argv[13] : argv[3]);
  return kRendered;
}

// The output named by the user must not be the input (through a link or a
// second name): the note would be written over its own unit.
int CheckOutputIsNotInput(const std::string& input, const std::string& output) {
  struct stat in, out;
  if (stat(input.c_str(), &in) == 0 && stat(output.c_str(), &out) == 0 && in.st_dev == out.st_dev &&
      in.st_ino == out.st_ino) {
    std::fprintf(stderr, "[Error] Invalid output file as '%s': it is the input file.\n", output.c_str());
    return kInvalidValue;
  }
  return kRendered;
}

// The temporary file of the note being written, for AbandonOnOutOfMemory.
char gPendingTemp[4096];

// Registers `path` (empty: none) as the pending temporary file.
void SetPendingTemp(const std::string& path) {
  gPendingTemp[0] = '\0';
  if (path.size() < sizeof gPendingTemp) std::memcpy(gPendingTemp, path.c_str(), path.size() + 1);
}

bool IsHelp(const char* arg) { return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0; }

bool CountAccepted(int argc) { return argc >= 5 && argc != 7 && argc <= 14; }

int Render(Quor_ResamplerPara* para, Unit* unit, Mivo_PitchModel* model, Sorv_Wave_Float* out) {
  return Quor_SynthNote(out, &unit->wave, &unit->entry, model, para) ? kRendered : kRenderFailed;
}

}  // namespace

int Run(int argc, char** argv) {
  if (argc == 2 && IsHelp(argv[1])) {
    PrintUsage();
    return kRendered;
  }
  if (!CountAccepted(argc)) {
    std::fprintf(stderr, "[Error] Expected 4, 5 or 7 to 13 arguments, not %d.\n", argc - 1);
    PrintUsageTo(stderr);
    return kUsage;
  }
  kesh::Scoped<Quor_ResamplerPara, Quor_ResamplerPara_Ctor, Quor_ResamplerPara_Dtor> para;
  int status = kRendered;
  const int parsed = Quor_ParsePara(para, argc, argv);
  if (parsed == -1) status = kUsage;
  else if (parsed != 1) status = kInvalidValue;
  else status = CheckPara(para, argc, argv);
  const std::string input = String_GetChars(&para->Input);
  const std::string output = String_GetChars(&para->Output);
  if (status == kRendered) status = CheckOutputIsNotInput(input, output);

  if (status == kRendered) {
    // The output is prepared before anything else is written, so an output
    // that cannot be written stops the program before it keeps an analysis.
    kesh::OutputFile out(output);
    SetPendingTemp(out.path());
    const UnitPaths paths = LocateUnit(input);
    Unit unit;
    kesh::Scoped<Mivo_PitchModel, Mivo_PitchModel_Ctor, Mivo_PitchModel_Dtor> model;
    kesh::Scoped<Sorv_Wave_Float, Sorv_Wave_Float_Ctor, Sorv_Wave_Float_Dtor> note;
    if (!out.ok()) {
      std::fprintf(stderr, "[Error] Cannot write the note '%s': %s.\n", output.c_str(), out.error().c_str());
      status = kWriteFailed;
    }
    if (status == kRendered) status = LoadUnit(&unit, paths);
    if (status == kRendered) {
      const std::string cost = CheckNoteCost(&unit.entry, Quor_NoteSamples(para, unit.wave.SampleRate));
      if (!cost.empty()) {
        std::fprintf(stderr, "[Error] Cannot use the unit database of '%s' for this note: %s.\n", paths.input.c_str(),
                     cost.c_str());
        status = kLoadFailed;
      }
    }
    if (status == kRendered) status = LoadPitchModel(model, paths, para->PitchModelFlag != 0);
    if (status == kRendered) {
      status = Render(para, &unit, model, note);
      if (status == kRenderFailed)
        std::fprintf(stderr, "[Error] Cannot render a note from '%s'.\n", paths.input.c_str());
    }
    std::string why;
    if (status == kRendered && !WriteNoteTo(note, &out, &why)) {
      std::fprintf(stderr, "[Error] Cannot write the note '%s': %s.\n", output.c_str(), why.c_str());
      status = kWriteFailed;
    }
    SetPendingTemp("");
  }
  return status;
}

void AbandonOnOutOfMemory() {
  if (gPendingTemp[0]) unlink(gPendingTemp);
}

int Main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("[Error] Out of memory while rendering the note.\n", stderr);
    return kRenderFailed;
  }
}

}  // namespace resampler
