#pragma once
// A voicebank's aliases and the lyric -> alias lookup.

#include <string>
#include <unordered_map>
#include <vector>

#include "OtoIni.h"
#include "PrefixMap.h"

namespace sing {

struct Voicebank {
  std::string dir;
  std::vector<zepa::OtoAlias> aliases;
  zepa::PrefixMap prefixMap;
  std::unordered_map<std::string, size_t> byAlias;  // the first line of each alias

  // Indexes `aliases` by name (call after filling them).
  void Index();
  const zepa::OtoAlias* Find(const std::string& alias) const;
};

// Reads <dir>/oto.ini (and its subfolders') and <dir>/prefix.map. False
// with *error set (one line, without tag) when the folder or its oto.ini is
// missing or unreadable; warnings of the readers go to *warnings.
bool LoadVoicebank(const std::string& dir, Voicebank* bank, std::vector<std::string>* warnings, std::string* error);

// The alias a note sings: `lyric` at MIDI note `noteNum`, after the lyric of
// the note before it (`previous`, empty after a rest or at the start). Tried
// in turn, each first with the prefix map's prefix and suffix of the note:
//   the VCV form "<vowel of previous> <lyric>" ("- <lyric>" after a rest),
//   the lyric as written, then both again with the lyric's romaji spelling.
// A lyric holding a space is taken as an alias already. Null when none fits.
const zepa::OtoAlias* FindAlias(const Voicebank& bank, const std::string& lyric, int noteNum,
                                const std::string& previous);

}  // namespace sing
