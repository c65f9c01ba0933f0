#pragma once
// The song's pitch line: every note's own pitch, its glide from the note
// before and its vibrato, sampled at any time of the song, continuous
// across note boundaries.

#include <vector>

#include "Project.h"

namespace sing {

class SongPitch {
 public:
  explicit SongPitch(const Project& project);
  // Pitch at `ms` from the song's start, cents (MIDI note number * 100).
  double Cents(double ms) const;

 private:
  struct Owned {
    double from;    // song ms from which this note sets the pitch
    double start;   // the note's start and end, song ms
    double end;
    int noteNum;
    std::vector<PitchPoint> points;  // the first point's height resolved
    Vibrato vibrato;
  };
  std::vector<Owned> notes_;  // sung notes in order
  double Curve(const Owned& n, double ms) const;
  static double VibratoAt(const Owned& n, double ms);
};

}  // namespace sing
