/*
 * Turns the bytes of oto.ini files into a flat list of aliases with UTF-8 texts. ReadVoicebankOto
 * lists the subfolders, loads each oto.ini it finds and hands the bytes to ParseOtoIni, which
 * decodes them, splits them into lines and fields and checks each wave name. Both gather aliases
 * in a local vector and append them to the caller's only on success, so a failure adds none,
 * though warnings already pushed stay.
 */
#include "OtoIni.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace zepa {
namespace {

// Tab, LF and CR count as text. Bytes from 0x80 up pass too, since they may belong to multibyte
// characters whose encoding is not known yet.
bool IsControl(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f; }

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      i++;
      continue;
    }
    int len;
    unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // C0 and C1 match no branch, as they could only start overlong forms. Some leads narrow the
    // second byte: E0 80 80 would be overlong, ED A0 80 is the surrogate U+D800 and F4 90 80 80
    // would be U+110000, so each fails at the check of c1.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is invalid; this test also keeps the reads below
    // in bounds.
    if (n - i < static_cast<size_t>(len)) return false;
    const unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
    if (c1 < lo || c1 > hi) return false;
    for (int k = 2; k < len; k++) {
      const unsigned char ck = static_cast<unsigned char>(s[i + k]);
      if (ck < 0x80 || ck > 0xBF) return false;
    }
    i += len;
  }
  return true;
}

// False also when iconv offers no CP932 converter. *out is written only once the whole input has
// converted.
bool Cp932ToUtf8(std::string_view in, std::string* out) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string result;
  std::string buffer(4096, '\0');
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  bool ok = true;
  while (src_left > 0) {
    char* dst = buffer.data();
    size_t dst_left = buffer.size();
    const size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    // Output is kept before the result is looked at: E2BIG only means that the buffer is full, and
    // iconv has moved src past what it converted, so the next round goes on from there.
    result.append(buffer.data(), buffer.size() - dst_left);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      ok = false;  // an invalid or incomplete sequence
      break;
    }
  }
  iconv_close(cd);
  if (ok) *out = std::move(result);
  return ok;
}

bool HasControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); });
}

// A text for a one-line message: control bytes as \xNN.
std::string Printable(std::string_view s) {
  std::string r;
  for (char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) {
      static const char digits[] = "0123456789ABCDEF";
      r += "\\x";
      r += digits[c >> 4];
      r += digits[c & 15];
    } else {
      r += ch;
    }
  }
  return r;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// An empty field reads as 0; false for text that is not a finite number.
bool ParseMs(std::string_view field, double* value) {
  field = TrimBlanks(field);
  *value = 0;
  if (field.empty()) return true;
  if (field.front() == '+') field.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
  // Text left over after the number, as in "12ms", is refused. *value is then still 0, which the
  // warning in ParseOtoIni relies on.
  if (ec != std::errc() || end != field.data() + field.size() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// Only the last extension goes, and a leading dot starts none: "sub/a.b.wav" gives "a.b", ".wav"
// stays ".wav".
std::string StemOf(const std::string& wave) {
  const size_t slash = wave.rfind('/');
  std::string name = slash == std::string::npos ? wave : wave.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

bool ReadWholeFile(const std::filesystem::path& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

bool DecodeText(std::string_view bytes, std::string* out) {
  out->clear();
  bool had_bom = false;
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    bytes.remove_prefix(3);
    had_bom = true;
  }
  // This can run before the encoding is known: the second byte of a Shift-JIS pair is at least
  // 0x40 and not 0x7F, so it is not taken for a control byte.
  if (HasControl(bytes)) return false;  // NUL and other control bytes: not a text file
  // UTF-8 is tried first because CP932 would also accept much UTF-8 text and give wrong
  // characters. The kana U+3042 is 82 A0 in Shift-JIS, and 82 cannot start a UTF-8 character, so
  // it goes on to the conversion.
  if (IsValidUtf8(bytes)) {
    out->assign(bytes);
    return true;
  }
  if (had_bom) return false;  // announced as UTF-8 but is not
  std::string converted;
  if (!Cp932ToUtf8(bytes, &converted) || HasControl(converted)) return false;
  *out = std::move(converted);
  return true;
}

bool IsInsideFolder(std::string_view relative) {
  if (relative.empty() || relative.front() == '/' || relative.front() == '\\') return false;
  if (relative.size() >= 2 && relative[1] == ':' &&
      ((relative[0] >= 'A' && relative[0] <= 'Z') || (relative[0] >= 'a' && relative[0] <= 'z')))
    return false;
  for (char ch : relative) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) return false;
  }
  size_t start = 0;
  // Both separators split components, and only a component that is exactly ".." is refused:
  // "a/../b" fails, "a..b" passes.
  while (start <= relative.size()) {
    size_t end = relative.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = relative.size();
    if (relative.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

bool ParseOtoIni(std::string_view bytes, const std::string& subfolder, std::vector<OtoAlias>* out,
                 std::vector<std::string>* warnings, std::string* error) {
  std::string text;
  if (!DecodeText(bytes, &text)) {
    *error = "not a text file (binary data or an unknown encoding)";
    return false;
  }
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && (text[first] == '{' || text[first] == '[')) {
    *error = "a JSON document, not an oto.ini";
    return false;
  }

  std::vector<OtoAlias> aliases;
  bool any_alias_line = false;
  int line_no = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    // Lines end in LF, CRLF or a lone CR.
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + pos, end - pos);
    pos = end;
    // CRLF is one line end; taken as two, it would raise line_no twice per line.
    if (pos < text.size()) pos += text.compare(pos, 2, "\r\n") == 0 ? 2 : 1;
    line_no++;

    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // Set before the wave name is checked, so a file whose names are all refused still succeeds,
    // with warnings and no aliases.
    any_alias_line = true;

    std::string wave(line.substr(0, eq));
    // Done on the decoded text, because in Shift-JIS a backslash byte can be the second half of a
    // character.
    std::replace(wave.begin(), wave.end(), '\\', '/');
    if (!IsInsideFolder(wave)) {
      warnings->push_back("[Warning] Skipped line " + std::to_string(line_no) + " of " + subfolder +
                          "oto.ini: wave name '" + Printable(wave) + "' leaves the folder.");
      continue;
    }

    OtoAlias a;
    a.wave = subfolder + wave;
    a.line = line_no;
    std::string_view rest = line.substr(eq + 1);
    std::vector<std::string_view> fields;
    // Runs at least once, so fields[0] exists even when nothing follows the '='. Empty fields are
    // kept, since position gives a field its meaning.
    while (true) {
      const size_t comma = rest.find(',');
      fields.push_back(rest.substr(0, comma));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    a.alias = std::string(fields[0]);
    if (a.alias.empty()) a.alias = StemOf(wave);
    double* const numbers[] = {&a.offset, &a.consonant, &a.cutoff, &a.preutterance, &a.overlap};
    // Missing numbers keep their default 0 and surplus fields are ignored: "a.wav=x,10,20" has
    // three fields, so the loop ends at k = 2 with offset 10 and consonant 20.
    for (size_t k = 0; k < 5 && k + 1 < fields.size(); k++) {
      if (!ParseMs(fields[k + 1], numbers[k]))
        warnings->push_back("[Warning] Line " + std::to_string(line_no) + " of " + subfolder +
                            "oto.ini: invalid number '" + Printable(fields[k + 1]) + "', read as 0.");
    }
    aliases.push_back(std::move(a));
  }
  if (!any_alias_line) {
    *error = "no line of the form <wave>=<alias>,<offset>,<consonant>,<cutoff>,<preutterance>,<overlap>";
    return false;
  }
  out->insert(out->end(), std::make_move_iterator(aliases.begin()), std::make_move_iterator(aliases.end()));
  return true;
}

bool ReadVoicebankOto(const std::string& dir, std::vector<OtoAlias>* out, std::vector<std::string>* warnings,
                      std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::string> subfolders;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // Kept apart from ec, so an entry whose type cannot be read is passed over without ending the
    // listing.
    std::error_code type_ec;
    if (!it->is_directory(type_ec)) continue;
    const std::string name = it->path().filename().string();
    if (!IsValidUtf8(name) || !IsInsideFolder(name)) {
      warnings->push_back("[Warning] Skipped subfolder '" + Printable(name) + "': unusable name.");
      continue;
    }
    subfolders.push_back(name);
  }
  if (ec) {
    *error = "cannot list '" + dir + "'";
    return false;
  }
  // Directory order is unspecified, so sorting makes the order of the aliases repeatable. The
  // empty name put in front afterwards stands for the bank folder itself.
  std::sort(subfolders.begin(), subfolders.end());
  subfolders.insert(subfolders.begin(), "");

  std::vector<OtoAlias> aliases;
  bool found = false;
  for (const std::string& sub : subfolders) {
    const std::string prefix = sub.empty() ? "" : sub + "/";
    const fs::path path = fs::path(dir) / (prefix + "oto.ini");
    std::error_code exists_ec;
    if (!fs::exists(path, exists_ec)) continue;
    found = true;
    std::string bytes, why;
    if (!ReadWholeFile(path, &bytes)) {
      *error = "cannot read '" + path.string() + "'";
      return false;
    }
    // One file that does not parse fails the whole bank. The prefix makes its wave names relative
    // to dir instead of the subfolder.
    if (!ParseOtoIni(bytes, prefix, &aliases, warnings, &why)) {
      *error = "'" + path.string() + "': " + why;
      return false;
    }
  }
  if (!found) {
    *error = "no oto.ini in '" + dir + "'";
    return false;
  }
  out->insert(out->end(), std::make_move_iterator(aliases.begin()), std::make_move_iterator(aliases.end()));
  return true;
}

}  // namespace zepa
