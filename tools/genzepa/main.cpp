// genzepa: analyses the recorded units of a voicebank into unit database
// files. For one named unit or every unit of the Lumo file it loads
// <dir>/<unit>.wav, runs the unit analysis, writes <dir>/<unit>.zepa and
// stores the unit's onset and invariant region in the Lumo file (unless -r
// asks only for a report).
//
// Units are analysed on several threads (-j); their results are committed
// one by one in the order of the Lumo file, so every file comes out as with
// one thread. A unit's database and its Lumo numbers change together: both
// new files are complete on disk before the two are renamed into place one
// right after the other, and the Lumo file is replaced after every unit, so
// a killed run leaves each unit with both old or both new.

#include <cjson/cJSON.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Options.h"
#include "Progress.h"
#include "ScopedString.h"
#include "kesh/File.h"
#include "kesh/String.h"
#include "kesh/TempFile.h"
#include "quor/Lumo.h"
#include "quor/UnitAnalysis.h"
#include "quor/UnitName.h"
#include "quor/ZEPA.h"
#include "sorv/Container/Wave.h"
#include "sorv/Routines.h"

namespace {

using Str = zepa::ScopedString;

// Temporary files are created one at a time (each creation also sweeps the
// folder of stale ones).
std::mutex gFileCreation;

// One unit to generate: its entry as read from the Lumo file (numbers and
// name), and what the analysis gave.
struct Unit {
  std::string name;
  int vot = 0, left = 0, right = 0, overlap = 0;
  // Filled by the worker:
  bool ready = false;
  bool analysed = false;   // a new database waits in `temp`
  bool writeFailed = false;
  std::string temp;
};

struct Run {
  Quor_GenSettings settings;
  bool report = false;
  std::string dir;
  std::string lumoPath;
  std::string lumoTarget;  // the file the Lumo path names (a link followed)
  Quor_Lumo lumo;
  std::vector<float> window;
  std::vector<Unit> units;
  std::mutex mutex;  // guards the units' results
  std::condition_variable resultReady;
  bool failed = false;  // a write failed: status 1
};

void FillEntry(Quor_Lumo_Entry* e, const Unit& u) {
  String_SetChars(&e->Name, u.name.c_str());
  e->VOT = u.vot;
  e->InvarLeft = u.left;
  e->InvarRight = u.right;
  e->Overlap = u.overlap;
}

// Loads and analyses one unit and writes its database to a temporary file
// beside <unit>.zepa (the unit's numbers go into *u).
void Analyse(const Run& run, Unit* u) {
  Str name(u->name);
  // A name that would reach outside the voicebank folder is refused.
  if (!Quor_CheckUnitName(&name.s)) return;
  const std::string wavPath = run.dir + "/" + u->name + ".wav";
  const std::string zepaPath = run.dir + "/" + u->name + ".zepa";

  Sorv_Wave_Float wave;
  Sorv_Wave_Float_Ctor(&wave);
  Sorv_Wave_Float_SetWindow(&wave, const_cast<float*>(run.window.data()), run.settings.WinSize);
  Str path(wavPath);
  Quor_Lumo_Entry entry;
  Quor_Lumo_Entry_Ctor(&entry);
  FillEntry(&entry, *u);
  Quor_DB_Entry db;
  Quor_DB_Entry_Ctor(&db);
  if (Sorv_Wave_Float_FromFile(&wave, &path.s) != 1) {
    std::fprintf(stderr, "[Error] Cannot load '%s'.\n", wavPath.c_str());
  } else if (Quor_GenerateUnit(&entry, &db, &wave, &run.settings)) {
    if (run.settings.Verbose) std::puts("Saving zepa...");
    bool saved = false;
    {
      std::lock_guard<std::mutex> lock(gFileCreation);
      u->temp = kesh::CreateTempBeside(zepaPath);
      if (!u->temp.empty()) {
        Str temp(u->temp);
        saved = Quor_ZEPA_Save(&db, &temp.s) == 1;
      }
    }
    if (saved) {
      u->analysed = true;
      u->vot = entry.VOT;
      u->left = entry.InvarLeft;
      u->right = entry.InvarRight;
    } else {
      if (!u->temp.empty()) std::remove(u->temp.c_str());
      u->temp.clear();
      std::fprintf(stderr, "[Error] Cannot write '%s'.\n", zepaPath.c_str());
      u->writeFailed = true;
    }
  }
  Quor_DB_Entry_Dtor(&db);
  Quor_Lumo_Entry_Dtor(&entry);
  Sorv_Wave_Float_Dtor(&wave);
}

// Writes the Lumo document to a temporary file beside the Lumo file; its path,
// or "" when it cannot be written.
std::string LumoToTemp(const Run& run) {
  std::lock_guard<std::mutex> lock(gFileCreation);
  std::string temp = kesh::CreateTempBeside(run.lumoTarget);
  if (temp.empty()) return temp;
  Str path(temp);
  if (Quor_Lumo_Write(&run.lumo, &path.s) != 1) {
    std::remove(temp.c_str());
    temp.clear();
  }
  return temp;
}

// True when the file's content is on disk.
bool Flush(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  return close(fd) == 0 && ok;
}

// Renames a over b, then c over d, with both contents flushed first. The two
// renames run in a child process of their own, so that a kill of this
// process cannot fall between them. 0 when both were renamed, 1 when none
// was, 2 when only the first was.
int RenamePair(const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
  if (!Flush(a) || !Flush(c)) return 1;
  const pid_t pid = fork();
  if (pid == 0) {
    // Only system calls here: the other threads' locks may be held.
    if (rename(a.c_str(), b.c_str()) != 0) _exit(1);
    _exit(rename(c.c_str(), d.c_str()) == 0 ? 0 : 2);
  }
  if (pid < 0) {
    if (std::rename(a.c_str(), b.c_str()) != 0) return 1;
    return std::rename(c.c_str(), d.c_str()) == 0 ? 0 : 2;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return 2;  // not knowable: the caller writes the old numbers back
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

// Puts one analysed unit's database and Lumo numbers in place. Both new
// files are complete on disk first; then the Lumo file and the database are
// renamed into place together.
void Commit(Run* run, Unit* u) {
  if (u->writeFailed) run->failed = true;
  if (!u->analysed) return;
  const std::string zepaPath = run->dir + "/" + u->name + ".zepa";
  auto cannotWrite = [&](const std::string& path) {
    std::fprintf(stderr, "[Error] Cannot write '%s'.\n", path.c_str());
    run->failed = true;
  };
  if (run->report) {
    if (!kesh::ReplaceWithTemp(u->temp, zepaPath)) return cannotWrite(zepaPath);
    std::printf("Lumo configuration for '%s':\n", u->name.c_str());
    std::printf("  VOT = %d\n", u->vot);
    std::printf("  InvarLeft = %d\n", u->left);
    std::printf("  InvarRight = %d\n", u->right);
    return;
  }
  // A database path that is a folder cannot be renamed over: found out
  // before the Lumo file changes.
  std::error_code ec;
  if (std::filesystem::is_directory(zepaPath, ec)) {
    std::remove(u->temp.c_str());
    return cannotWrite(zepaPath);
  }
  // The document as it was, should the new one not reach the disk.
  cJSON* before = cJSON_Duplicate(run->lumo.Root, 1);
  if (!before) {
    std::remove(u->temp.c_str());
    return cannotWrite(run->lumoPath);
  }
  auto restore = [&] {
    cJSON_Delete(run->lumo.Root);
    run->lumo.Root = before;
    before = nullptr;
  };
  Quor_Lumo_Entry entry;
  Quor_Lumo_Entry_Ctor(&entry);
  FillEntry(&entry, *u);
  Quor_Lumo_SetEntry(&run->lumo, &entry);
  Quor_Lumo_Entry_Dtor(&entry);
  const std::string lumoTemp = LumoToTemp(*run);
  const int renamed = lumoTemp.empty() ? 1 : RenamePair(lumoTemp, run->lumoTarget, u->temp, zepaPath);
  if (renamed == 1) {
    if (!lumoTemp.empty()) std::remove(lumoTemp.c_str());
    std::remove(u->temp.c_str());
    restore();
    return cannotWrite(run->lumoPath);
  }
  if (renamed == 2) {
    std::remove(u->temp.c_str());
    restore();
    cannotWrite(zepaPath);
    // The old numbers again, to go with the old database.
    Str lumoPath(run->lumoTarget);
    if (Quor_Lumo_Write(&run->lumo, &lumoPath.s) != 1) cannotWrite(run->lumoPath);
    return;
  }
  cJSON_Delete(before);
}

// Analyses the units on `jobs` threads and commits them in order.
void ProcessUnits(Run* run, int jobs, Progress* progress) {
  const size_t n = run->units.size();
  if (jobs > static_cast<int>(n)) jobs = static_cast<int>(n);
  if (jobs <= 1) {
    // One thread: every line comes in the order of the units.
    for (Unit& u : run->units) {
      Analyse(*run, &u);
      Commit(run, &u);
      progress->UnitDone();
    }
    return;
  }
  std::mutex next_mutex;
  size_t next = 0;
  auto worker = [&] {
    for (;;) {
      size_t i;
      {
        std::lock_guard<std::mutex> lock(next_mutex);
        if (next >= n) return;
        i = next++;
      }
      Unit result = run->units[i];  // the worker's own copy, handed back below
      Analyse(*run, &result);
      {
        std::lock_guard<std::mutex> lock(run->mutex);
        result.ready = true;
        run->units[i] = std::move(result);
      }
      run->resultReady.notify_all();
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < jobs; t++) threads.emplace_back(worker);
  for (size_t i = 0; i < n; i++) {
    Unit u;
    {
      std::unique_lock<std::mutex> lock(run->mutex);
      run->resultReady.wait(lock, [&] { return run->units[i].ready; });
      u = run->units[i];
    }
    Commit(run, &u);
    progress->UnitDone();
  }
  for (std::thread& t : threads) t.join();
}

// Reads the entries to generate; false (status 1) for a -n unit the file lacks.
bool CollectUnits(Run* run, const char* single) {
  Quor_Lumo_Entry entry;
  Quor_Lumo_Entry_Ctor(&entry);
  auto add = [&] {
    Unit u;
    u.name = String_GetChars(&entry.Name);
    u.vot = entry.VOT;
    u.left = entry.InvarLeft;
    u.right = entry.InvarRight;
    u.overlap = entry.Overlap;
    run->units.push_back(std::move(u));
  };
  bool ok = true;
  if (single) {
    Str name(single);
    if (!Quor_CheckUnitName(&name.s)) {
      ok = false;
    } else if (Quor_Lumo_GetEntry(&run->lumo, &entry, &name.s) != 1) {
      std::printf("Entry '%s' does not exist.\n", single);
      ok = false;
    } else {
      String_Copy(&entry.Name, &name.s);  // the spelling of the command line
      add();
    }
  } else {
    const int n = Quor_Lumo_GetEntryNum(&run->lumo);
    for (int i = 0; i < n; i++) {
      // A fresh record, so a key missing from this unit's entry stays 0
      // instead of taking the previous unit's value.
      Quor_Lumo_Entry_Dtor(&entry);
      Quor_Lumo_Entry_Ctor(&entry);
      if (Quor_Lumo_GetEntryByIndex(&run->lumo, &entry, i) == 1) add();
    }
  }
  Quor_Lumo_Entry_Dtor(&entry);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  GenzepaOptions options;
  const int status = GenzepaParseOptions(argc, argv, &options);
  if (status >= 0) return status;

  Run run;
  run.settings = options.Settings;
  run.report = options.Report;
  run.lumoPath = options.LumoPath;
  Str lumoPath(run.lumoPath);
  if (!Quor_Lumo_CtorLoad(&run.lumo, &lumoPath.s)) {
    std::fprintf(stderr, "[Error] Cannot open '%s'.\n", options.LumoPath);
    Quor_Lumo_Dtor(&run.lumo);
    return 1;
  }
  // A Lumo file named through a link is replaced where the link leads.
  run.lumoTarget = run.lumoPath;
  std::error_code ec;
  if (std::filesystem::is_symlink(run.lumoPath, ec)) {
    const std::filesystem::path target = std::filesystem::canonical(run.lumoPath, ec);
    if (!ec) run.lumoTarget = target.string();
  }
  Str dir;
  DirFromFilePath(&dir.s, &lumoPath.s);
  run.dir = dir.Text();
  // Set once, before any thread reads the routine table.
  Sorv_SetArch(0);
  run.window.resize(static_cast<size_t>(run.settings.WinSize));
  Quor_GenSettings_MakeWindow(&run.settings, run.window.data());

  int result = 0;
  if (!CollectUnits(&run, options.Unit)) {
    result = 1;
  } else {
    Progress progress(static_cast<int>(run.units.size()), options.Unit == nullptr);
    ProcessUnits(&run, options.Jobs, &progress);
    progress.Finish();
    // The document is written back also when no unit changed it.
    Str target(run.lumoTarget);
    if (!run.report && Quor_Lumo_Write(&run.lumo, &target.s) != 1) {
      std::fprintf(stderr, "[Error] Cannot write '%s'.\n", options.LumoPath);
      run.failed = true;
    }
    if (run.failed) result = 1;
  }
  Quor_Lumo_Dtor(&run.lumo);
  return result;
}
