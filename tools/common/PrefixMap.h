#pragma once
// A voicebank's prefix.map: per note, the prefix and suffix put around the
// lyric to pick the recording made at that pitch. One line per note,
//   <note name><TAB><prefix><TAB><suffix>
// with note names such as "C4" or "A#3" (UTF-8 or Shift-JIS text, CRLF or
// LF). Lines whose note name is not a note are skipped.

#include <map>
#include <string>
#include <string_view>

namespace zepa {

struct PrefixSuffix {
  std::string prefix, suffix;  // UTF-8
};

// MIDI note number -> its prefix and suffix (notes with neither are left out).
using PrefixMap = std::map<int, PrefixSuffix>;

// False when the bytes are not text (binary data); *out is then empty.
bool ParsePrefixMap(std::string_view bytes, PrefixMap* out);

// Reads <dir>/prefix.map: true with an empty map when the bank has none;
// false, with *error set, when the file is there but cannot be read.
bool ReadPrefixMap(const std::string& dir, PrefixMap* out, std::string* error);

}  // namespace zepa
