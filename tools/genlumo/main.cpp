// genlumo: writes Lumo.json in the current directory with one zeroed entry
// per unit, from a word table or from an existing bank's oto.ini (one entry
// per wave it names). A Lumo.json that already holds analysed entries is only
// replaced with -f.

#include <getopt.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "OtoIni.h"
#include "ScopedString.h"
#include "kesh/String.h"
#include "quor/Lumo.h"
#include "quor/UnitName.h"

namespace {

const char kUsage[] =
    "Usage: genlumo [-f] recfile\n"
    "       genlumo [-f] --oto oto.ini\n";
const char kLumoName[] = "Lumo.json";

using Str = zepa::ScopedString;

struct Lumo {
  Quor_Lumo doc;
  bool loaded = false;
  Lumo() { Quor_Lumo_Ctor(&doc); }
  explicit Lumo(const char* path) {
    Str p(path);
    loaded = Quor_Lumo_CtorLoad(&doc, &p.s) == 1;
  }
  ~Lumo() { Quor_Lumo_Dtor(&doc); }
  Lumo(const Lumo&) = delete;
  Lumo& operator=(const Lumo&) = delete;
};

// The whole file; false when it cannot be opened or read (a folder, say).
bool ReadFile(const char* path, std::string* bytes) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->append(buffer, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Why the bytes are no word table (null when they are one): binary data, a
// JSON document (a Lumo file given by mistake) or an oto.ini.
const char* NotAWordTable(std::string_view bytes) {
  for (char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && !IsBlank(ch)) || c == 0x7f) return "binary data";
  }
  const size_t first = bytes.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && (bytes[first] == '{' || bytes[first] == '[')) return "a JSON document";
  if (bytes.find(".wav=") != std::string_view::npos) return "an oto.ini (use --oto)";
  return nullptr;
}

std::vector<std::string> Words(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::vector<std::string> words;
  size_t i = 0;
  while (i < bytes.size()) {
    while (i < bytes.size() && IsBlank(bytes[i])) i++;
    const size_t start = i;
    while (i < bytes.size() && !IsBlank(bytes[i])) i++;
    if (i > start) words.emplace_back(bytes.substr(start, i - start));
  }
  return words;
}

// Unit names of the waves an oto.ini names, in order, each once. A wave in a
// subfolder belongs to that folder's own Lumo file (unit names hold no '/').
bool OtoUnits(const char* path, std::string_view bytes, std::vector<std::string>* units) {
  std::vector<zepa::OtoAlias> aliases;
  std::vector<std::string> warnings;
  std::string error;
  const bool ok = zepa::ParseOtoIni(bytes, "", &aliases, &warnings, &error);
  for (const std::string& w : warnings) std::fprintf(stderr, "%s\n", w.c_str());
  if (!ok) {
    std::fprintf(stderr, "[Error] '%s' is not an oto.ini: %s.\n", path, error.c_str());
    return false;
  }
  std::vector<std::string> seen;
  for (const zepa::OtoAlias& a : aliases) {
    if (std::find(seen.begin(), seen.end(), a.wave) != seen.end()) continue;
    seen.push_back(a.wave);
    const std::string_view wave = a.wave;
    if (wave.size() <= 4 || wave.substr(wave.size() - 4) != ".wav") {
      std::fprintf(stderr, "[Warning] Skipped '%s' (line %d): not a .wav file.\n", a.wave.c_str(), a.line);
      continue;
    }
    const std::string name(wave.substr(0, wave.size() - 4));
    if (name.find('/') != std::string::npos) {
      std::fprintf(stderr, "[Warning] Skipped '%s' (line %d): a wave in a subfolder needs a Lumo file there.\n",
                   a.wave.c_str(), a.line);
      continue;
    }
    if (!quor::UnitNameIsSafe(name.data(), static_cast<int>(name.size()))) {
      quor::ReportUnsafeUnitName(name.data(), static_cast<int>(name.size()));
      continue;
    }
    units->push_back(name);
  }
  if (units->empty()) {
    std::fprintf(stderr, "[Error] '%s' names no wave of this folder.\n", path);
    return false;
  }
  return true;
}

// True when the file holds an entry with an onset or invariant region.
bool HoldsAnalysis(const char* path) {
  Lumo lumo(path);
  if (!lumo.loaded) return false;
  const int n = Quor_Lumo_GetEntryNum(&lumo.doc);
  for (int i = 0; i < n; i++) {
    Quor_Lumo_Entry e;
    Quor_Lumo_Entry_Ctor(&e);
    const bool analysed =
        Quor_Lumo_GetEntryByIndex(&lumo.doc, &e, i) == 1 && (e.VOT != 0 || e.InvarLeft != 0 || e.InvarRight != 0);
    Quor_Lumo_Entry_Dtor(&e);
    if (analysed) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  bool force = false;
  const char* oto = nullptr;
  static const option kLong[] = {{"oto", required_argument, nullptr, 'o'},
                                 {"help", no_argument, nullptr, 'h'},
                                 {nullptr, 0, nullptr, 0}};
  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, "+:fh", kLong, nullptr)) != -1) {
    switch (c) {
      case 'f': force = true; break;
      case 'o': oto = optarg; break;
      case 'h': std::fputs(kUsage, stdout); return 0;
      case ':':
        std::fprintf(stderr, "[Error] Option '%s' needs a value.\n", argv[optind - 1]);
        std::fputs(kUsage, stderr);
        return 1;
      default:
        if (optopt)
          std::fprintf(stderr, "[Error] Unknown option '-%c'.\n", optopt);
        else
          std::fprintf(stderr, "[Error] Unknown option '%s'.\n", argv[optind - 1]);
        std::fputs(kUsage, stderr);
        return 1;
    }
  }
  const char* input = oto;
  int surplus = optind;
  if (!input) {
    if (optind >= argc) {
      std::fputs("Missing argument 'recfile'.\n", stderr);
      std::fputs(kUsage, stderr);
      return 1;
    }
    input = argv[optind];
    surplus = optind + 1;
  }
  if (surplus < argc) std::fprintf(stderr, "Warning: redundant argument '%s'.\n", argv[surplus]);

  std::string bytes;
  if (!ReadFile(input, &bytes)) {
    if (oto)
      std::fprintf(stderr, "[Error] Cannot load oto.ini '%s'.\n", input);
    else
      std::fprintf(stderr, "Cannot load word table '%s'.\n", input);
    return 1;
  }
  std::vector<std::string> units;
  if (oto) {
    if (!OtoUnits(input, bytes, &units)) return 1;
    // The entries name waves beside the oto.ini, the Lumo file goes here.
    std::error_code ec;
    const auto here = std::filesystem::current_path(ec);
    const auto there = std::filesystem::weakly_canonical(std::filesystem::absolute(input, ec).parent_path(), ec);
    if (!ec && here != there)
      std::fprintf(stderr, "[Warning] The waves of '%s' are not in this folder, where 'Lumo.json' is written.\n",
                   input);
  } else {
    if (const char* what = NotAWordTable(bytes)) {
      std::fprintf(stderr, "[Error] '%s' is not a word table: %s.\n", input, what);
      return 1;
    }
    units = Words(bytes);
  }

  if (!force && HoldsAnalysis(kLumoName)) {
    std::fprintf(stderr, "[Error] '%s' holds analysed entries; kept (-f replaces it).\n", kLumoName);
    return 1;
  }

  Lumo lumo;
  Quor_Lumo_Entry entry;
  Quor_Lumo_Entry_Ctor(&entry);
  for (const std::string& u : units) {
    String_SetChars(&entry.Name, u.c_str());
    Quor_Lumo_SetEntry(&lumo.doc, &entry);  // a repeated name replaces the earlier one in its place
  }
  Quor_Lumo_Entry_Dtor(&entry);
  Str out(kLumoName);
  if (Quor_Lumo_Write(&lumo.doc, &out.s) != 1) {
    std::fprintf(stderr, "Cannot write to '%s'.\n", kLumoName);
    return 1;
  }
  return 0;
}
