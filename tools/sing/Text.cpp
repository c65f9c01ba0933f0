/*
 * Trims and splits text as views into the caller's characters, checks UTF-8 and spells kana as
 * romaji. Both the check and the spelling run on one strict decoder, which stores code points only
 * when given a place for them. Romaji gives up with an empty string at the first character it
 * can't spell, and EndVowel relies on that to fall back to the raw text, so Latin lyrics work too.
 */
#include "Text.h"

#include <cctype>
#include <cstring>
#include <map>

namespace sing {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The parts point into `s` and die with its characters. Neighbouring separators give empty parts:
// "a,,b" yields three, so positions in a list are kept.
std::vector<std::string_view> Split(std::string_view s, char separator) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    const size_t at = s.find(separator, start);
    if (at == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

namespace {

// Decodes the code points of valid UTF-8; false at the first invalid byte.
bool CodePoints(std::string_view s, std::vector<char32_t>* out) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int n;
    char32_t cp;
    if (c < 0x80) n = 0, cp = c;
    else if ((c & 0xE0) == 0xC0) n = 1, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) n = 2, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) n = 3, cp = c & 0x07;
    else return false;
    // Each continuation byte adds six bits: E3 81 8B gives 3, then 0xC1, then 0x304B (か).
    for (int k = 1; k <= n; k++) {
      if (i + k >= s.size()) return false;
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (out) out->push_back(cp);
    i += static_cast<size_t>(n) + 1;
  }
  return true;
}

// Hiragana syllables on their own.
const std::map<char32_t, const char*>& KanaTable() {
  static const std::map<char32_t, const char*> table = [] {
    // Rows of the syllabary in code point order from U+3041.
    static const char* const kFrom3041[] = {
        "a",  "a",  "i",  "i",  "u",  "u",  "e",  "e",  "o",  "o",  "ka", "ga", "ki", "gi", "ku", "gu",
        "ke", "ge", "ko", "go", "sa", "za", "shi", "ji", "su", "zu", "se", "ze", "so", "zo", "ta", "da",
        "chi", "ji", "",  "tsu", "zu", "te", "de", "to", "do", "na", "ni", "nu", "ne", "no", "ha", "ba",
        "pa", "hi", "bi", "pi", "fu", "bu", "pu", "he", "be", "pe", "ho", "bo", "po", "ma", "mi", "mu",
        "me", "mo", "ya", "ya", "yu", "yu", "yo", "yo", "ra", "ri", "ru", "re", "ro", "wa", "wa", "wi",
        "we", "wo", "n",  "vu"};
    std::map<char32_t, const char*> t;
    // The position in the list is the code point, so no entry may be dropped; the empty one holds
    // the place of small っ, which Romaji handles itself.
    for (size_t i = 0; i < sizeof kFrom3041 / sizeof kFrom3041[0]; i++)
      if (*kFrom3041[i]) t[static_cast<char32_t>(0x3041 + i)] = kFrom3041[i];
    return t;
  }();
  return table;
}

bool IsSmallVowel(char32_t c) { return c == 0x3041 || c == 0x3043 || c == 0x3045 || c == 0x3047 || c == 0x3049; }
bool IsSmallY(char32_t c) { return c == 0x3083 || c == 0x3085 || c == 0x3087; }
constexpr char32_t kSmallTsu = 0x3063;
// Outside the shifted katakana range, so Romaji still meets it unchanged.
constexpr char32_t kLongMark = 0x30FC;

bool IsVowel(char c) { return c == 'a' || c == 'i' || c == 'u' || c == 'e' || c == 'o'; }

}  // namespace

bool IsValidUtf8(std::string_view s) { return CodePoints(s, nullptr); }

std::string Romaji(std::string_view lyric) {
  std::vector<char32_t> cps;
  if (!CodePoints(lyric, &cps) || cps.empty()) return "";
  for (char32_t& c : cps)
    if (c >= 0x30A1 && c <= 0x30F4) c -= 0x60;  // katakana -> hiragana
  const auto& table = KanaTable();
  std::string out;
  bool doubled = false;
  for (size_t i = 0; i < cps.size(); i++) {
    const char32_t c = cps[i];
    if (c == kSmallTsu) {
      doubled = true;
      continue;
    }
    if (c == kLongMark) {
      // The long mark repeats the last vowel (かー gives "kaa"); with no vowel right before it the
      // lyric can't be spelled.
      if (out.empty() || !IsVowel(out.back())) return "";
      out += out.back();
      continue;
    }
    auto it = table.find(c);
    if (it == table.end()) return "";
    std::string syllable = it->second;
    const char32_t next = i + 1 < cps.size() ? cps[i + 1] : 0;
    if ((IsSmallY(next) || IsSmallVowel(next)) && !IsSmallY(c) && !IsSmallVowel(c)) {
      // A small kana joins the syllable before it: きゃ kya, しゃ sha, てぃ ti, ふぁ fa.
      std::string base = syllable;
      if (c == 0x3046) base = "w";        // う: うぃ wi
      else if (c == 0x3044) base = "y";   // い: いぇ ye
      else if (IsVowel(base.back())) base.pop_back();
      // Small kana have table entries of their own, so at() can't throw.
      const std::string small = table.at(next);
      if (IsSmallY(next)) {
        // After sh, ch and j the y is dropped: shi + ya gives "sha", while ki + ya gives "kya".
        const bool palatal = base.size() >= 2 && (base.compare(base.size() - 2, 2, "sh") == 0 || base.compare(base.size() - 2, 2, "ch") == 0);
        syllable = (palatal || base == "j") ? base + small.substr(1) : base + small;
      } else {
        syllable = base + small;
      }
      i++;
    }
    if (doubled) {
      // In まっちゃ the pending っ puts a t before "cha", giving "matcha"; other syllables double their
      // first letter.
      syllable = (syllable.compare(0, 2, "ch") == 0 ? "t" : syllable.substr(0, 1)) + syllable;
      doubled = false;
    }
    out += syllable;
  }
  // A っ with nothing after it has no consonant to double.
  return doubled ? "" : out;
}

std::string EndVowel(std::string_view lyric) {
  // "a か" keeps only か, so the vowel prefix of a VCV lyric isn't counted.
  const size_t space = lyric.rfind(' ');
  if (space != std::string_view::npos) lyric = lyric.substr(space + 1);
  std::string spelled = Romaji(lyric);
  if (spelled.empty()) spelled = std::string(lyric);
  if (spelled.empty()) return "";
  const char last = static_cast<char>(std::tolower(static_cast<unsigned char>(spelled.back())));
  if (IsVowel(last) || last == 'n') return std::string(1, last);
  return "";
}

}  // namespace sing
