// zepa-plot: pictures of what the unit analysis found, for a prepared bank
// or for single waves, and an index page over all of them.

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Load.h"
#include "OtoIni.h"
#include "Page.h"
#include "Picture.h"
#include "kesh/TempFile.h"

namespace {

const char kUsage[] =
    "Usage: zepa-plot [-o outdir] [--oto oto.ini] bankdir\n"
    "       zepa-plot [-o outdir] [--oto oto.ini] wave...\n"
    "Draws one picture per unit (wave, spectrogram, F0, pitch pulses, onset,\n"
    "invariant region, oto.ini aliases) and an index.html over them.\n"
    "  bankdir        a prepared bank: Lumo.json, <unit>.zepa, <unit>.wav\n"
    "  wave...        unit waves, analysed now at the default settings\n"
    "  -o outdir      where the pictures and index.html go (default: plot)\n"
    "  --oto oto.ini  the aliases to draw (default: the oto.ini beside the units)\n"
    "  -h, --help     this text\n";

// An empty `oto` means the option was not given, and the oto.ini beside the units is looked for
// instead.
struct Options {
  std::string outDir = "plot";
  std::string oto;
  std::vector<std::string> inputs;
};

// Returns the failure status, so callers can report and return in one statement.
int Usage(const std::string& error) {
  std::fprintf(stderr, "[Error] %s\n", error.c_str());
  std::fputs(kUsage, stderr);
  return 1;
}

// 0 when parsed; 1 with the message printed; -1 for --help (printed).
int ParseArgs(int argc, char** argv, Options* o) {
  bool options = true;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (options && a == "--") {
      // After "--" everything is an input, so a wave named "-a.wav" can be given.
      options = false;
    } else if (options && (a == "-h" || a == "--help")) {
      std::fputs(kUsage, stdout);
      return -1;
    } else if (options && (a == "-o" || a == "--oto")) {
      // An empty value is refused because an empty `oto` already means "not given". Any other next
      // argument is taken as the value, even one starting with '-'.
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return Usage("Option '" + a + "' needs a value.");
      (a == "-o" ? o->outDir : o->oto) = argv[++i];
    } else if (options && a.size() > 1 && a[0] == '-') {
      return Usage("Unknown option '" + a + "'.");
    } else {
      // A lone "-" also ends up here, as an ordinary file name.
      o->inputs.push_back(a);
    }
  }
  if (o->inputs.empty()) return Usage("Missing argument: a bank folder or unit waves.");
  return 0;
}

// Follows symbolic links, so a link to a folder counts as one. Any failure of stat gives false.
bool IsDir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

// "a/b.wav" gives "a", "b.wav" gives "." and "/b.wav" gives "/", so the result can always be used
// as a folder.
std::string Parent(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void PrintWarnings(const std::vector<std::string>& warnings) {
  for (const std::string& w : warnings) std::fprintf(stderr, "%s\n", w.c_str());
}

// The aliases of the file given with --oto; false with the message printed.
bool ReadOtoFile(const std::string& path, std::vector<zepa::OtoAlias>* aliases) {
  std::ifstream in(path, std::ios::binary);
  // The folder test is needed because opening a folder as a stream can succeed on some systems and
  // only fail on reading.
  if (!in || IsDir(path)) {
    std::fprintf(stderr, "[Error] Cannot read the oto.ini '%s'.\n", path.c_str());
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> warnings;
  std::string error;
  if (!zepa::ParseOtoIni(bytes, "", aliases, &warnings, &error)) {
    std::fprintf(stderr, "[Error] Cannot read the oto.ini '%s': %s.\n", path.c_str(), error.c_str());
    return false;
  }
  PrintWarnings(warnings);
  return true;
}

// The oto.ini files of a folder, when it has one; a broken one is warned about.
void ReadFolderOto(const std::string& dir, std::vector<zepa::OtoAlias>* aliases) {
  // Having no oto.ini is normal and passes silently.
  if (!Exists(dir + "/oto.ini")) return;
  std::vector<std::string> warnings;
  std::string error;
  if (zepa::ReadVoicebankOto(dir, aliases, &warnings, &error))
    PrintWarnings(warnings);
  else
    std::fprintf(stderr, "[Warning] No aliases from the oto.ini of '%s': %s.\n", dir.c_str(), error.c_str());
}

bool MakeDir(const std::string& dir) {
  if (IsDir(dir)) return true;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // The outcome is judged by whether the folder is there now, not by the error code, so one
  // created meanwhile by another process is fine.
  return IsDir(dir);
}

bool WriteText(const std::string& path, const std::string& text) {
  const std::string temp = kesh::CreateTempBeside(path);
  if (temp.empty()) return false;
  {
    // The block closes the stream before the temporary file takes its final name. Flushing first
    // brings out write errors, such as a full disk, while the old file is still untouched.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) {
      out.close();
      std::remove(temp.c_str());
      return false;
    }
  }
  return kesh::ReplaceWithTemp(temp, path);
}

std::string FolderTitle(const std::string& dir) {
  std::error_code ec;
  // Resolving the path gives "." a real name: run inside /songs/alto, the title is "alto". The
  // root has no last part, so the path itself is used.
  const std::filesystem::path p = std::filesystem::weakly_canonical(dir, ec);
  const std::string name = ec ? dir : p.filename().string();
  return name.empty() ? dir : name;
}

// Works in a fixed order: check the arguments, load the units, attach their aliases, assign file
// stems, draw each unit, then write the page. Errors before the drawing end the run with 1; a
// picture that fails does not stop the others.
int Run(int argc, char** argv) {
  Options o;
  const int parsed = ParseArgs(argc, argv, &o);
  // Help was asked for and printed, which counts as success; the -1 must not become the exit
  // status.
  if (parsed != 0) return parsed < 0 ? 0 : 1;

  // Everything given is checked before anything is written.
  const bool bank = o.inputs.size() == 1 && IsDir(o.inputs[0]);
  for (const std::string& in : o.inputs) {
    if (!Exists(in)) {
      std::fprintf(stderr, "[Error] No such file or folder '%s'.\n", in.c_str());
      return 1;
    }
    if (!bank && IsDir(in)) {
      std::fprintf(stderr, "[Error] '%s' is a folder: give one bank folder alone, or unit waves.\n", in.c_str());
      return 1;
    }
  }
  if (Exists(o.outDir) && !IsDir(o.outDir)) {
    std::fprintf(stderr, "[Error] The output '%s' is not a folder.\n", o.outDir.c_str());
    return 1;
  }
  std::vector<zepa::OtoAlias> aliases;
  std::string otoDir;
  if (!o.oto.empty()) {
    // Read before the units are loaded, so an unreadable file ends the run before any wave is
    // analysed.
    if (!ReadOtoFile(o.oto, &aliases)) return 1;
    otoDir = Parent(o.oto);
  }

  std::vector<plot::PlotUnit> units;
  std::string title;
  if (bank) {
    const std::string& dir = o.inputs[0];
    if (!Exists(dir + "/Lumo.json")) {
      std::fprintf(stderr,
                   "[Error] No 'Lumo.json' in '%s': prepare the bank with genlumo and genzepa, or give its waves.\n",
                   dir.c_str());
      return 1;
    }
    std::string error;
    if (!plot::LoadBank(dir, &units, &error)) {
      std::fprintf(stderr, "[Error] %s\n", error.c_str());
      return 1;
    }
    title = FolderTitle(dir);
    if (o.oto.empty()) {
      ReadFolderOto(dir, &aliases);
      otoDir = dir;
    }
    plot::AttachAliases(&units, aliases, otoDir);
  } else {
    for (const std::string& wave : o.inputs) units.push_back(plot::LoadWaveUnit(wave));
    title = std::to_string(units.size()) + (units.size() == 1 ? " wave" : " waves");
    if (o.oto.empty()) {
      // A set, so a folder holding several of the waves is read, and its warnings printed, only
      // once.
      std::set<std::string> folders;
      for (const std::string& wave : o.inputs) folders.insert(Parent(wave));
      for (const std::string& dir : folders) {
        // A fresh list for each folder keeps the aliases of one folder from being attached under
        // another.
        std::vector<zepa::OtoAlias> found;
        ReadFolderOto(dir, &found);
        plot::AttachAliases(&units, found, dir);
      }
    } else {
      plot::AttachAliases(&units, aliases, otoDir);
    }
  }
  if (units.empty()) {
    std::fprintf(stderr, "[Error] No units to draw.\n");
    return 1;
  }
  // Must come before the drawing, which builds the paths of both pictures from the stem.
  plot::AssignFileStems(&units);

  const std::string pictures = o.outDir + "/" + plot::kPictureFolder, thumbs = o.outDir + "/" + plot::kThumbFolder;
  if (!MakeDir(pictures) || !MakeDir(thumbs)) {
    std::fprintf(stderr, "[Error] Cannot create the output folder '%s'.\n", o.outDir.c_str());
    return 1;
  }
  int status = 0, marked = 0;
  std::vector<plot::PageRow> rows;
  for (const plot::PlotUnit& u : units) {
    // The row points into `units`, so that vector must not grow or be reordered until the page is
    // written.
    plot::PageRow row{&u, plot::FindMarks(u)};
    // A failed analysis is only a warning: the unit still gets a picture and a row, and the exit
    // status is unaffected.
    if (!u.failure.empty()) std::fprintf(stderr, "[Warning] Unit '%s': %s.\n", u.name.c_str(), u.failure.c_str());
    const std::string error = plot::WritePictures(u, row.marks, pictures + "/" + u.fileStem + ".png",
                                                  thumbs + "/" + u.fileStem + ".png", &row.thumbHeight);
    if (!error.empty()) {
      std::fprintf(stderr, "[Error] The picture of '%s': %s.\n", u.name.c_str(), error.c_str());
      // Remembered rather than returned, so the remaining units and the page are still written.
      status = 1;
    }
    row.pictured = error.empty();
    marked += row.marks.empty() ? 0 : 1;
    rows.push_back(std::move(row));
  }
  // Comes last because the rows need the thumbnail heights and whether each picture was written.
  const std::string page = o.outDir + "/index.html";
  if (!WriteText(page, plot::PageHtml(title, rows))) {
    std::fprintf(stderr, "[Error] Cannot write '%s'.\n", page.c_str());
    return 1;
  }
  std::printf("Wrote %zu pictures and '%s' (%d of them marked).\n", units.size(), page.c_str(), marked);
  return status;
}

}  // namespace

// The caches are released after Run has returned, on failure as well, when the drawing objects it
// used have been destroyed.
int main(int argc, char** argv) {
  const int status = Run(argc, argv);
  plot::ReleaseDrawingCaches();
  return status;
}
