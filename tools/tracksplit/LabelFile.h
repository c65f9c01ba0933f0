#pragma once
// Readers of tracksplit's two text inputs: the label file (one start time in
// seconds at the head of every line) and the word table (unit names separated
// by blanks). Both stay within the file whatever its bytes.

#include <string>
#include <vector>

#include "kesh/File.h"

// Seconds to a sample position at `sampleRate`, truncated toward zero and
// saturated to the int range (not-a-number gives 0).
int Tracksplit_TimeToPosition(double seconds, int sampleRate);

// Appends the position of every label of the open file `f`: the first word of
// a line is the time, the rest of the line is skipped.
void Tracksplit_ReadLabels(File* f, int sampleRate, std::vector<int>* positions);

// Appends every word of the open file `f`.
void Tracksplit_ReadWords(File* f, std::vector<std::string>* words);
