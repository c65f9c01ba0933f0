#pragma once
// A voicebank's oto.ini files: one line per alias,
//   <wave file>=<alias>,<offset>,<consonant>,<cutoff>,<preutterance>,<overlap>
// with the five numbers in milliseconds (cutoff < 0: the alias lasts |cutoff|
// after the offset; > 0: it ends that long before the end of the wave; 0: at
// the end). Files come in UTF-8 (with or without a byte-order mark) or
// Shift-JIS (code page 932), with CRLF or LF line ends; every text handed out
// here is UTF-8. Banks keep waves in subfolders, each with an oto.ini of its
// own whose wave names are relative to that subfolder.

#include <string>
#include <string_view>
#include <vector>

namespace zepa {

struct OtoAlias {
  std::string wave;   // relative to the voicebank folder, '/' separated, UTF-8
  std::string alias;  // UTF-8; a line without an alias takes the wave's stem
  double offset = 0, consonant = 0, cutoff = 0, preutterance = 0, overlap = 0;  // ms
  int line = 0;       // line number in its oto.ini (1-based)
};

// Bytes of a text file as UTF-8: a UTF-8 byte-order mark is dropped; text
// that is not valid UTF-8 is read as Shift-JIS (code page 932). False when
// neither reading works (binary data); *out is then empty.
bool DecodeText(std::string_view bytes, std::string* out);

// True when the relative path stays inside its folder: not empty, not
// absolute, no ".." component, no control character, no drive letter.
bool IsInsideFolder(std::string_view relative);

// Parses the text of one oto.ini. `subfolder` ("" or "sub/") is put before
// every wave name. Lines without '=' and empty lines are skipped; a wave name
// that would leave the folder is skipped with a warning in *warnings (one line
// each, "[Warning] ..."). False, with *error set, when the bytes are not an
// oto.ini at all (binary data, a JSON document, no line of the form above).
bool ParseOtoIni(std::string_view bytes, const std::string& subfolder, std::vector<OtoAlias>* out,
                 std::vector<std::string>* warnings, std::string* error);

// Reads <dir>/oto.ini and the oto.ini of every subfolder of <dir> (one level,
// in name order) into *out, in file order. False, with *error set, when no
// oto.ini is found or one cannot be read.
bool ReadVoicebankOto(const std::string& dir, std::vector<OtoAlias>* out, std::vector<std::string>* warnings,
                      std::string* error);

}  // namespace zepa
