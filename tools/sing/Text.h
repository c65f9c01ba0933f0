#pragma once
// Small text helpers of the song renderer: trimming, splitting, UTF-8
// checks, and the spelling of Japanese lyrics.

#include <string>
#include <string_view>
#include <vector>

namespace sing {

std::string_view Trim(std::string_view s);
// Parts between separators (an empty text gives one empty part).
std::vector<std::string_view> Split(std::string_view s, char separator);
bool IsValidUtf8(std::string_view s);

// The Hepburn spelling of a kana lyric as CV voicebanks name their aliases
// (か -> "ka", しゃ -> "sha", ン -> "n"); empty when the lyric is not all kana.
std::string Romaji(std::string_view lyric);
// The vowel a lyric ends on ("a", "i", "u", "e", "o", or "n" for ん), for
// forming the next note's VCV alias; empty when it ends on none.
std::string EndVowel(std::string_view lyric);

}  // namespace sing
