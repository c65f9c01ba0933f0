/*
 * Reads a bank's prefix.map into a map keyed by note number. ReadPrefixMap checks the file's type
 * and size, loads it and passes the bytes to ParsePrefixMap, which gets UTF-8 from DecodeText and
 * sends each line's note name through NoteNumber. Lines that do not fit are skipped without a
 * message; the parse itself fails only when the bytes cannot be decoded.
 */
#include "PrefixMap.h"

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "OtoIni.h"
#include "kesh/Tune.h"

namespace zepa {

namespace {

// Longer files are not a prefix map (it has one line per note).
constexpr long long kMaxBytes = 1 << 20;

// Trailing tabs stay, since they separate fields that may be empty.
std::string_view StripCr(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.remove_suffix(1);
  return s;
}

int NoteNumber(std::string_view name) {
  if (name.empty() || name.size() > 8) return -1;
  String s;
  String_Ctor(&s);
  String_SetChars(&s, std::string(name).c_str());
  const float p = Tune_SPNToPitch_Float(&s);
  String_Dtor(&s);
  // The negated range test also rejects NaN, and the rounding test a pitch between two notes. The
  // caller skips the line on -1.
  if (p == TUNE_INVALID_PITCH || !(p >= 0 && p <= 127) || p != std::round(p)) return -1;
  return static_cast<int>(p);
}

}  // namespace

bool ParsePrefixMap(std::string_view bytes, PrefixMap* out) {
  out->clear();
  std::string text;
  if (!DecodeText(bytes, &text)) return false;
  std::string_view rest(text);
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    std::string_view line = StripCr(rest.substr(0, nl));
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    const size_t tab1 = line.find('\t');
    if (tab1 == std::string_view::npos) continue;
    const int note = NoteNumber(line.substr(0, tab1));
    if (note < 0) continue;
    const std::string_view after = line.substr(tab1 + 1);
    const size_t tab2 = after.find('\t');
    PrefixSuffix ps;
    ps.prefix = std::string(after.substr(0, tab2));
    if (tab2 != std::string_view::npos) ps.suffix = std::string(after.substr(tab2 + 1));
    // A later line for the same note replaces the earlier one, but a line with neither text stops
    // here and leaves the earlier one in place.
    if (ps.prefix.empty() && ps.suffix.empty()) continue;
    (*out)[note] = std::move(ps);
  }
  return true;
}

bool ReadPrefixMap(const std::string& dir, PrefixMap* out, std::string* error) {
  out->clear();
  const std::string path = dir + "/prefix.map";
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return true;
  // stat follows symbolic links, so a link to a regular file is accepted.
  if (!S_ISREG(st.st_mode) || st.st_size > kMaxBytes) {
    *error = "Cannot read '" + path + "': not a prefix map";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    *error = "Cannot read '" + path + "'";
    return false;
  }
  if (!ParsePrefixMap(bytes, out)) {
    *error = "Cannot read '" + path + "': not a prefix map (binary data)";
    return false;
  }
  return true;
}

}  // namespace zepa
