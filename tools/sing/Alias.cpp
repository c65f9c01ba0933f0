/*
 * Loads a voicebank and finds the alias that sings a lyric. Loading fills the alias list and the
 * prefix map, then indexes the list by name. Lookups return pointers into that list, so they hold
 * only while the bank lives and its `aliases` stay unchanged.
 */
#include "Alias.h"

#include <sys/stat.h>

#include "Text.h"

namespace sing {

void Voicebank::Index() {
  byAlias.clear();
  // emplace leaves a key that exists alone: for the same alias at positions 3 and 9 the index
  // keeps 3.
  for (size_t i = 0; i < aliases.size(); i++) byAlias.emplace(aliases[i].alias, i);
}

const zepa::OtoAlias* Voicebank::Find(const std::string& alias) const {
  auto it = byAlias.find(alias);
  return it == byAlias.end() ? nullptr : &aliases[it->second];
}

bool LoadVoicebank(const std::string& dir, Voicebank* bank, std::vector<std::string>* warnings, std::string* error) {
  *bank = Voicebank();
  bank->dir = dir;
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = "No voicebank folder '" + dir + "'";
    return false;
  }
  std::string why;
  if (!zepa::ReadVoicebankOto(dir, &bank->aliases, warnings, &why)) {
    *error = "Cannot read the oto.ini of the voicebank '" + dir + "': " + why;
    return false;
  }
  if (!zepa::ReadPrefixMap(dir, &bank->prefixMap, &why)) {
    *error = why;
    return false;
  }
  bank->Index();
  return true;
}

const zepa::OtoAlias* FindAlias(const Voicebank& bank, const std::string& lyric, int noteNum,
                                const std::string& previous) {
  const zepa::PrefixSuffix* ps = nullptr;
  if (auto it = bank.prefixMap.find(noteNum); it != bank.prefixMap.end()) ps = &it->second;
  auto lookup = [&](const std::string& name) -> const zepa::OtoAlias* {
    // A miss with the prefix and suffix is not final; the plain name is tried next, as it is for
    // notes the map does not list.
    if (ps)
      if (const zepa::OtoAlias* a = bank.Find(ps->prefix + name + ps->suffix)) return a;
    return bank.Find(name);
  };
  if (lyric.find(' ') != std::string::npos) return lookup(lyric);
  std::string vowel = previous.empty() ? "-" : EndVowel(previous);
  std::vector<std::string> spellings{lyric};
  const std::string romaji = Romaji(lyric);
  if (!romaji.empty() && romaji != lyric) spellings.push_back(romaji);
  for (const std::string& s : spellings) {
    // With no vowel to join to, the VCV form is skipped.
    if (!vowel.empty())
      if (const zepa::OtoAlias* a = lookup(vowel + " " + s)) return a;
    if (const zepa::OtoAlias* a = lookup(s)) return a;
  }
  return nullptr;
}

}  // namespace sing
