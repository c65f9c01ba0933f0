// The program: command line, project and voicebank, unit loading, notes
// rendered on worker threads with a progress display, mixing and writing.

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "SongPitch.h"
#include "Resampler.h"
#include "Sing.h"
#include "quor/ResamplerPara.h"
#include "quor/SynthNote.h"
#include "sorv/Report.h"

namespace sing {

namespace {

constexpr double kPitchStepMs = 5;  // spacing of the pitch curve handed to a note
constexpr int kMaxThreads = 256;
constexpr double kMaxSongSeconds = 4 * 3600.0;

const char kUsageText[] =
    "Usage: zepa-sing [-o out.wav] [-b voicebank_dir] [-j threads] [--flags \"g0B50\"] [--float]\n"
    "                 project.ust|project.ustx\n";

struct Options {
  std::string project, output, bank, flags;
  int threads = 0;
  bool asFloat = false;
};

// Callers pass the message without tag and final period, which are added here. The status comes
// back unchanged so that a caller can report and return in one statement.
int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "[Error] %s.\n", message.c_str());
  return status;
}

bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "a/b.ust" gives "a", "/b.ust" gives "/", and a bare "b.ust" gives ".", so the result can be
// checked or joined with "/" in each case.
std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// -1 for a usage error, 0 for a bad value (reported), 1 when parsed.
int ParseOptions(int argc, char** argv, Options* o) {
  static const option longOptions[] = {{"flags", required_argument, nullptr, 'f'},
                                       {"float", no_argument, nullptr, 'F'},
                                       {"help", no_argument, nullptr, 'h'},
                                       {nullptr, 0, nullptr, 0}};
  // getopt keeps its position in globals: the reset lets a second call in one process start
  // afresh. With opterr off, getopt prints nothing itself and Run shows the usage text instead.
  optind = 1;
  opterr = 0;
  int c;
  // 'f' and 'F' are not in the short option string, so they serve merely as codes for --flags and
  // --float; "-f" ends in the usage text.
  while ((c = getopt_long(argc, argv, "o:b:j:h", longOptions, nullptr)) != -1) {
    switch (c) {
      case 'o': o->output = optarg; break;
      case 'b': o->bank = optarg; break;
      case 'f': o->flags = optarg; break;
      case 'F': o->asFloat = true; break;
      case 'j': {
        char* end = nullptr;
        const long n = std::strtol(optarg, &end, 10);
        // The first test rejects an empty argument, the second trailing text such as "4x". A
        // number too large for long comes back as LONG_MAX and fails the upper bound.
        if (!*optarg || *end || n < 1 || n > kMaxThreads) {
          std::fprintf(stderr, "[Error] Invalid thread count as '%s' (1 to %d).\n", optarg, kMaxThreads);
          return 0;
        }
        o->threads = static_cast<int>(n);
        break;
      }
      default: return -1;
    }
  }
  if (optind + 1 != argc) return -1;
  o->project = argv[optind];
  if (o->output.empty()) {
    const size_t dot = o->project.rfind('.');
    const size_t slash = o->project.rfind('/');
    // The dot must come after the last slash to count as an extension: "songs/a.ust" gives
    // "songs/a.wav", while "v1.2/song" keeps its folder name and gives "v1.2/song.wav".
    o->output = (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? o->project.substr(0, dot)
                                                                                         : o->project) + ".wav";
  }
  // Checked here, so that a mistyped folder is reported at once and not after the whole song has
  // been rendered.
  if (!IsDir(Folder(o->output))) {
    std::fprintf(stderr, "[Error] Invalid output as '%s': no folder '%s'.\n", o->output.c_str(),
                 Folder(o->output).c_str());
    return 0;
  }
  // This happens without -o too: a project named "song.wav" derives its own name as the output.
  if (o->output == o->project) {
    std::fprintf(stderr, "[Error] Invalid output as '%s': it is the project itself.\n", o->output.c_str());
    return 0;
  }
  // The cast matters where char is signed: bytes of UTF-8 text from 0x80 up would be negative
  // there and be rejected as control characters.
  for (char ch : o->flags)
    if (static_cast<unsigned char>(ch) < 0x20) {
      std::fprintf(stderr, "[Error] Invalid flags as '%s'.\n", o->flags.c_str());
      return 0;
    }
  // hardware_concurrency may return 0 when the count is unknown, which the clamp turns into 1. The
  // default stops at 64 threads, although -j accepts up to kMaxThreads.
  if (o->threads == 0) o->threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 64u));
  return 1;
}

// The voicebank folder: -b, else the project's VoiceDir, where "%VOICE%"
// stands for $ZEPA_VOICE_DIR, the project's folder or the folder above it
// (the first that holds the named bank).
std::string ResolveBank(const Options& o, const Project& p) {
  if (!o.bank.empty()) return o.bank;
  std::string dir = p.voiceDir;
  // Project files may write Windows paths; the tests and joins below expect forward slashes.
  std::replace(dir.begin(), dir.end(), '\\', '/');
  if (dir.empty()) return "";
  const std::string projectDir = Folder(o.project);
  const size_t at = dir.find("%VOICE%");
  if (at != std::string::npos) {
    // 7 is the length of "%VOICE%". Text in front of the placeholder is dropped: "%VOICE%bank\a"
    // leaves "bank/a".
    const std::string rest = dir.substr(at + 7);
    std::vector<std::string> roots;
    if (const char* env = std::getenv("ZEPA_VOICE_DIR"); env && *env) roots.push_back(env);
    roots.push_back(projectDir);
    roots.push_back(projectDir + "/..");
    for (const std::string& r : roots)
      if (IsDir(r + "/" + rest)) return r + "/" + rest;
    // With no match the first candidate is still returned, so that the error of LoadVoicebank
    // names a folder. `roots` holds at least the project's folder, so front() is valid.
    return roots.front() + "/" + rest;
  }
  // A relative folder counts from the project file, not from the directory the program was started
  // in.
  return dir.front() == '/' ? dir : projectDir + "/" + dir;
}

// While it lives, the libraries' messages below `level` are dropped and the
// others passed on to the report function that was in place. The synthesis
// reports its stages as progress lines (this program's output is the song
// file); a flag string parsed again for every note would repeat its warnings.
class Quiet {
 public:
  // Objects may nest: each passes messages on to the function it found, so the strictest level on
  // the way decides. They must end in reverse order, because each destructor puts back what its
  // constructor found.
  explicit Quiet(int level) : level_(level) {
    Sorv_GetReportFunction(&previous_, &previousData_);
    Sorv_SetReportFunction(&Quiet::Pass, this);
  }
  ~Quiet() { Sorv_SetReportFunction(previous_, previousData_); }
  // The report function holds this object's address as its data, so the object must stay where it
  // was made.
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;

 private:
  static void Pass(int level, const char* message, void* data) {
    const Quiet* q = static_cast<const Quiet*>(data);
    if (level >= q->level_ && q->previous_) q->previous_(level, message, q->previousData_);
  }
  int level_;
  Sorv_ReportFunction previous_ = nullptr;
  void* previousData_ = nullptr;
};

// Pitch models by voicebank folder. The synthesis moves a search hint inside
// a model while it reads it, so each thread renders with models of its own.
class PitchModels {
 public:
  PitchModels() = default;
  ~PitchModels() {
    for (auto& [dir, model] : byDir_) {
      Mivo_PitchModel_Dtor(model);
      delete model;
    }
  }
  PitchModels(const PitchModels&) = delete;
  PitchModels& operator=(const PitchModels&) = delete;

  // The model of the unit's folder, loaded on first use; null when its file
  // is broken (reported).
  const Mivo_PitchModel* Get(const resampler::UnitPaths& paths) {
    auto it = byDir_.find(paths.dir);
    if (it != byDir_.end()) return it->second;
    auto* model = new Mivo_PitchModel;
    Mivo_PitchModel_Ctor(model);
    // Stored before it is loaded, so that the destructor releases the model even when the load
    // fails.
    byDir_.emplace(paths.dir, model);
    return resampler::LoadPitchModel(model, paths) == resampler::kRendered ? model : nullptr;
  }

 private:
  std::map<std::string, Mivo_PitchModel*> byDir_;
};

// A note's resampler parameters, released with it.
struct NotePara {
  Quor_ResamplerPara para;
  NotePara() { Quor_ResamplerPara_Ctor(&para); }
  ~NotePara() { Quor_ResamplerPara_Dtor(&para); }
  NotePara(const NotePara&) = delete;
  NotePara& operator=(const NotePara&) = delete;
};

// Turns a placed note into resampler parameters. Oto and note times are in ms, the parameters in
// seconds, hence the divisions by 1000. The pitch curve is appended to `para->Freq`, so `para`
// must be freshly constructed.
void FillPara(const Project& project, const PlacedNote& p, const SongPitch& pitch, const std::string& flags,
              bool quiet, Quor_ResamplerPara* para) {
  const Note& note = project.notes[p.note];
  const zepa::OtoAlias& oto = *p.oto;
  const double stp = note.startPoint;
  // The start point skips the beginning of the sound, and the fixed part shrinks by as much, so
  // its end stays put in the wave. Offset 100, consonant 80 and start point 30 give 130 and 50:
  // both ways the fixed part ends at 180 ms.
  para->Offset = static_cast<float>((oto.offset + stp) / 1000);
  para->FixedLength = static_cast<float>(std::max(0.0, oto.consonant - stp) / 1000);
  double cutoff = oto.cutoff;
  // A negative cutoff is a length from the offset, so it shrinks with the skipped part: -300 with
  // a start point of 30 becomes -270. The bound of -1 keeps the sign, which would otherwise change
  // the meaning to a distance from the wave's end.
  if (cutoff < 0) cutoff = std::min(-1.0, cutoff + stp);  // still counted from the (moved) offset
  para->EndBlank = static_cast<float>(cutoff / 1000);
  para->Velocity = static_cast<float>(note.velocity);
  para->Modulation = static_cast<float>(note.modulation);
  para->Volume = 100;  // intensity is applied when mixing
  para->LengthRequire = static_cast<float>(p.lengthMs / 1000);
  if (!flags.empty()) {
    if (quiet) {
      // Nests inside the Quiet of Run: warnings stop here, errors still go through.
      Quiet mute(SORV_REPORT_ERROR);
      Quor_ParseFlags(para, flags.c_str());
    } else {
      Quor_ParseFlags(para, flags.c_str());
    }
  }
  // Runs up to one step past the length so that the curve covers the note's end: 12 ms gives
  // points at 0, 5, 10 and 15.
  for (double t = 0; t <= p.lengthMs + kPitchStepMs; t += kPitchStepMs) {
    const double cents = pitch.Cents(p.soundMs + t);
    // Cents count from MIDI note 0, so 6900 is A4 at 440 Hz and 8100, an octave up, gives 880. The
    // curve is read at song time but stored by time since the sound's start.
    const double hz = 440.0 * std::pow(2.0, (cents - 6900.0) / 1200.0);
    PMatch_Float_Float_AddPair(&para->Freq, static_cast<float>(t / 1000),
                               static_cast<float>(std::clamp(hz, static_cast<double>(resampler::kMinPitch),
                                                             static_cast<double>(resampler::kMaxPitch))));
  }
}

// Linear resampling of a note to the song's rate.
std::vector<float> ToRate(const Sorv_Wave_Float& w, int rate) {
  std::vector<float> out;
  if (w.SampleRate == rate || w.SampleRate <= 0) {
    out.assign(w.Data, w.Data + w.Size);
    return out;
  }
  // Input samples per output sample. From 22050 to 44100 Hz the step is 0.5, so 1000 samples
  // become 2000, and output 3 lies at 1.5, halfway between inputs 1 and 2. Past the last input
  // sample its value is held.
  const double step = static_cast<double>(w.SampleRate) / rate;
  const size_t n = static_cast<size_t>(std::floor(w.Size / step));
  out.resize(n);
  for (size_t i = 0; i < n; i++) {
    const double x = i * step;
    const size_t a = static_cast<size_t>(x);
    const double u = x - a;
    const float va = w.Data[std::min<size_t>(a, w.Size - 1)], vb = w.Data[std::min<size_t>(a + 1, w.Size - 1)];
    out[i] = static_cast<float>(va + (vb - va) * u);
  }
  return out;
}

std::string Clock(double seconds) {
  char buf[32];
  seconds = std::max(0.0, seconds);
  if (seconds < 60) {
    std::snprintf(buf, sizeof buf, "%.1f s", seconds);
  } else {
    // Rounding to whole seconds comes before the split, so the seconds never show as 60: 119.6
    // gives "2:00", not "1:60".
    const long s = static_cast<long>(std::lround(seconds));
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  }
  return buf;
}

void DrawProgress(size_t done, size_t total, double elapsed) {
  constexpr int kWidth = 30;
  const double part = total ? static_cast<double>(done) / total : 1;
  const int filled = static_cast<int>(part * kWidth);
  // Assumes the remaining notes take the average time so far: 10 of 40 notes done in 5 s leave 15
  // s. Before the first note is done there is no average, and "-" is shown.
  const double left = done ? elapsed / done * (total - done) : 0;
  std::fprintf(stderr, "\r[%s%s] %zu/%zu notes  %s elapsed  %s left ", std::string(filled, '#').c_str(),
               std::string(kWidth - filled, '.').c_str(), done, total, Clock(elapsed).c_str(),
               done ? Clock(left).c_str() : "-");
  std::fflush(stderr);
}

}  // namespace

// Runs the stages from cheap to costly: options, project, voicebank, plan, units, parameters, then
// the threads. Input errors thus surface before rendering begins, and the output is written only
// once every note has been mixed.
int Run(int argc, char** argv) {
  const auto began = std::chrono::steady_clock::now();
  Options o;
  const int parsed = ParseOptions(argc, argv, &o);
  if (parsed < 0) {
    std::fputs(kUsageText, stderr);
    return kUsage;
  }
  if (parsed == 0) return kInvalidValue;

  Project project;
  std::string error;
  if (!ReadProject(o.project, &project, &error)) return Fail(kBadProject, error);

  const std::string bankDir = ResolveBank(o, project);
  if (bankDir.empty()) return Fail(kBadVoicebank, "No voicebank: the project names none, give one with -b");
  Voicebank bank;
  std::vector<std::string> warnings;
  // The result is kept aside until the warnings are printed, so they appear when loading fails as
  // well.
  const bool bankOk = LoadVoicebank(bankDir, &bank, &warnings, &error);
  for (const std::string& w : warnings) std::fprintf(stderr, "%s\n", w.c_str());
  if (!bankOk) return Fail(kBadVoicebank, error);

  // The plan points into the bank's alias list, so `bank` must not be changed or reloaded from
  // here on.
  Plan plan = MakePlan(project, bank);
  for (const std::string& w : plan.warnings) std::fprintf(stderr, "%s\n", w.c_str());
  if (plan.notes.empty()) return Fail(kBadVoicebank, "No note of the project finds an alias in '" + bankDir + "'");
  // Bounds the song buffer allocated below: at 44100 Hz four hours are already 635 million
  // samples.
  if ((plan.songMs + plan.leadMs) / 1000 > kMaxSongSeconds) return Fail(kBadProject, "The song is too long");
  for (const PlacedNote& p : plan.notes)
    if (p.lengthMs / 1000 > resampler::kMaxNoteSeconds)
      return Fail(kBadProject, "Note " + std::to_string(project.notes[p.note].number) + " is too long (over " +
                                   std::to_string(static_cast<int>(resampler::kMaxNoteSeconds)) + " s)");

  Quiet chatter(SORV_REPORT_WARNING);
  // Every wave once, shared by its notes.
  std::map<std::string, size_t> unitOf;
  std::vector<std::unique_ptr<resampler::Unit>> units;
  std::vector<resampler::UnitPaths> unitPaths;
  std::vector<size_t> noteUnit(plan.notes.size());
  // More threads than notes would be idle. The plan is not empty here, so at least one thread
  // remains.
  const int threads = std::min<int>(o.threads, static_cast<int>(plan.notes.size()));
  std::vector<PitchModels> models(static_cast<size_t>(threads));
  for (size_t k = 0; k < plan.notes.size(); k++) {
    const std::string wave = bankDir + "/" + plan.notes[k].oto->wave;
    // units.size() is the index a new wave will get; for a known wave emplace changes nothing and
    // returns the earlier index. `units` and `unitPaths` grow together, so one index serves both.
    auto [it, fresh] = unitOf.emplace(wave, units.size());
    noteUnit[k] = it->second;
    if (!fresh) continue;
    unitPaths.push_back(resampler::LocateUnit(wave));
    units.push_back(std::make_unique<resampler::Unit>());
    if (resampler::LoadUnit(units.back().get(), unitPaths.back()) != resampler::kRendered) return kBadVoicebank;
    // Every thread's models are loaded here, before the threads start. The workers' Get calls then
    // merely look up an entry, and a broken file stops the run early.
    for (PitchModels& m : models)
      if (!m.Get(unitPaths.back())) return kBadVoicebank;
  }
  // The first note's wave sets the song's rate; notes rendered at another rate are converted by
  // ToRate.
  const int rate = units.front()->wave.SampleRate;

  // Parameters of every note, made here on one thread (the flag parser
  // reports a flag string's problems once, for its first note).
  const SongPitch pitch(project);
  std::vector<std::unique_ptr<NotePara>> paras;
  std::set<std::string> flagsSeen;
  // Keeps the order of the plan: paras[k] belongs to plan.notes[k], which the workers rely on.
  for (const PlacedNote& p : plan.notes) {
    const std::string flags = project.flags + o.flags + project.notes[p.note].flags;
    paras.push_back(std::make_unique<NotePara>());
    // insert reports false for a flag string seen before, which makes its parsing quiet.
    FillPara(project, p, pitch, flags, !flagsSeen.insert(flags).second, &paras.back()->para);
  }

  // Each note is mixed in as soon as it is rendered, so only the song and
  // the notes in progress are held.
  std::vector<float> song(SongSamples(plan, rate), 0.0f);
  // Guards `song`: neighbouring sounds overlap, so two threads may add to the same samples.
  std::mutex mixing;
  // `next` hands out note indices, each to a single thread; `done` only feeds the progress
  // display.
  std::atomic<size_t> next{0}, done{0};
  // Index in plan.notes of the first note that failed, -1 while none has.
  std::atomic<long> failed{-1};
  auto work = [&](PitchModels* mine) {
    Sorv_Wave_Float out;
    Sorv_Wave_Float_Ctor(&out);
    // A failure in one thread stops the others before their next note, not in the middle of one.
    for (size_t k; (k = next.fetch_add(1)) < plan.notes.size() && failed.load() < 0;) {
      const resampler::Unit& u = *units[noteUnit[k]];
      if (!Quor_SynthNote(&out, &u.wave, &u.entry, mine->Get(unitPaths[noteUnit[k]]), &paras[k]->para)) {
        long expected = -1;
        // Succeeds only while `failed` is still -1, so a second failure does not replace the
        // first.
        failed.compare_exchange_strong(expected, static_cast<long>(k));
        break;
      }
      // Converted before the lock is taken, so threads wait for each other only while adding
      // samples.
      const std::vector<float> wave = ToRate(out, rate);
      {
        std::lock_guard<std::mutex> lock(mixing);
        MixNote(project, plan, k, wave, rate, &song);
      }
      done.fetch_add(1);
    }
    Sorv_Wave_Float_Dtor(&out);
  };
  const bool tty = isatty(STDERR_FILENO) == 1;
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++) pool.emplace_back(work, &models[static_cast<size_t>(t)]);
  if (tty) {
    // After a failure `done` never reaches the total, so the second test is what ends the loop
    // then.
    while (done.load() < plan.notes.size() && failed.load() < 0) {
      DrawProgress(done.load(), plan.notes.size(),
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  // Once the threads are joined, `song` and `failed` are final and can be read without the lock.
  for (std::thread& t : pool) t.join();
  if (tty) std::fputs("\r\033[K", stderr);
  if (failed.load() >= 0) {
    const PlacedNote& p = plan.notes[static_cast<size_t>(failed.load())];
    return Fail(kRenderFailed, "Cannot render note " + std::to_string(project.notes[p.note].number) + " ('" +
                                   p.oto->alias + "' from '" + p.oto->wave + "')");
  }

  // Must follow the last mix, since overlapping notes add up, and precede WriteSong, which cuts
  // off whatever exceeds full scale.
  Limit(&song, rate);
  if (!WriteSong(song, rate, o.asFloat, o.output)) return Fail(kWriteFailed, "Cannot write the song '" + o.output + "'");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::string missing;
  if (plan.missing) missing = " (" + std::to_string(plan.missing) + " without alias)";
  std::fprintf(stderr, "Rendered %zu notes%s in %.1f s \xE2\x86\x92 %s\n", plan.notes.size(), missing.c_str(), seconds,
               o.output.c_str());
  return kDone;
}

}  // namespace sing
