#pragma once
// The picture of one unit, drawn with cairo: waveform with the pitch pulses,
// spectrogram, F0 curve (frames' first harmonic and pulse spacing), onset,
// invariant region, and one lane per oto.ini alias; plus a small copy of it
// for the index page.

#include <string>
#include <vector>

#include "PlotUnit.h"

namespace plot {

inline constexpr int kPictureWidth = 1200;
inline constexpr int kThumbWidth = 320;

// Writes the picture to `png` and its small copy to `thumb`, each through a
// temporary file beside it. Empty, or why it could not be written.
std::string WritePictures(const PlotUnit& unit, const std::vector<Mark>& marks, const std::string& png,
                          const std::string& thumb, int* thumbHeight);

// Releases cairo's and the font library's caches (at the end of the program).
void ReleaseDrawingCaches();

}  // namespace plot
