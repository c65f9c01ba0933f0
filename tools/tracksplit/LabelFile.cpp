#include "LabelFile.h"

#include <climits>
#include <cmath>

int Tracksplit_TimeToPosition(double seconds, int sampleRate) {
  double p = seconds * static_cast<double>(sampleRate);
  if (std::isnan(p)) return 0;
  if (p >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (p <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(p);
}

namespace {

bool EndedByLineFeed(File* f) {
  const int64_t pos = File_GetPosition(f);
  if (pos <= 0 || pos > File_GetLength(f)) return false;
  File_SetPosition(f, pos - 1);
  const bool lf = File_Read_UChar(f) == '\n';
  File_SetPosition(f, pos);
  return lf;
}

}  // namespace

// Both readers go on while any byte is left and drop the empty word that
// trailing blanks give: stopping one byte before the end, as a word-count
// loop commonly does, would lose a last one-byte item ("ka a").
void Tracksplit_ReadLabels(File* f, int sampleRate, std::vector<int>* positions) {
  String word, rest;
  String_Ctor(&word);
  String_Ctor(&rest);
  while (File_GetPosition(f) < File_GetLength(f)) {
    File_ReadWord(f, &word);
    if (String_GetLength(&word) == 0) break;  // only blanks were left
    positions->push_back(Tracksplit_TimeToPosition(CDoubleStr(&word), sampleRate));
    // Skip the rest of the line, unless the time itself was ended by the line
    // feed: a one-column label file would otherwise lose every other label.
    if (!EndedByLineFeed(f)) File_ReadLine(f, &rest);
  }
  String_Dtor(&rest);
  String_Dtor(&word);
}

void Tracksplit_ReadWords(File* f, std::vector<std::string>* words) {
  String word;
  String_Ctor(&word);
  while (File_GetPosition(f) < File_GetLength(f)) {
    File_ReadWord(f, &word);
    if (String_GetLength(&word) == 0) break;
    words->emplace_back(String_GetChars(&word), static_cast<size_t>(String_GetLength(&word)));
  }
  String_Dtor(&word);
}
