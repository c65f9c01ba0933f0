#pragma once
// A song project as the renderer needs it, read from an UTAU project (.ust)
// or an OpenUtau project (.ustx): the tempo map, the project's voicebank and
// flags, and the notes in order with their timing, expression and pitch.

#include <string>
#include <string_view>
#include <vector>

namespace sing {

// Ticks per quarter note of a UST project.
inline constexpr int kUstResolution = 480;

// One tempo from its tick on.
struct Tempo {
  long long tick = 0;
  double bpm = 120;
  double ms = 0;  // the song's time at `tick` (set by TimeTempos)
};

// How a pitch point joins the next one.
enum class Shape {
  kSCurve,   // ease in and out (UST "", USTX "io")
  kLinear,   // UST "s", USTX "l"
  kEaseIn,   // slow start: UST "j", USTX "i"
  kEaseOut,  // slow end: UST "r", USTX "o"
};

// A point of a note's pitch curve: ms from the note's start, cents from the
// note's own pitch.
struct PitchPoint {
  double ms = 0;
  double cents = 0;
  Shape shape = Shape::kSCurve;
};

// Vibrato as both editors describe it.
struct Vibrato {
  bool on = false;
  double length = 0;   // percent of the note, counted from its end
  double period = 0;   // ms
  double depth = 0;    // cents, peak
  double fadeIn = 0;   // percent of the vibrato
  double fadeOut = 0;  // percent of the vibrato
  double phase = 0;    // percent of a period
  double shift = 0;    // percent of the depth the centre is raised by
};

struct Note {
  int number = 0;          // as the user knows it (UST section number, USTX note index)
  long long tick = 0;      // start, ticks from the song's start
  long long length = 0;    // ticks
  int noteNum = 60;        // MIDI note number
  std::string lyric;       // UTF-8
  bool rest = false;
  double velocity = 100;   // consonant speed, 0..200
  double intensity = 100;  // percent
  double modulation = 0;   // percent
  std::string flags;       // the note's own flags
  // Timing given on the note itself, ms (used when the flag is set).
  double preutterance = 0;
  double overlap = 0;
  bool hasPreutterance = false;
  bool hasOverlap = false;
  double startPoint = 0;
  // Envelope as a list of (ms, percent) points: positions p1 p2 p3 p4 p5 and
  // volumes v1..v5 as the editor writes them (empty: the default envelope).
  std::vector<double> envelope;
  // Pitch curve: points relative to the note. When `snapFirst` is set, the
  // first point starts from the previous note's pitch (a glide into the note).
  std::vector<PitchPoint> pitch;
  bool snapFirst = false;
  Vibrato vibrato;
};

struct Project {
  int resolution = kUstResolution;  // ticks per quarter note
  std::vector<Tempo> tempos;        // sorted by tick; the first at tick 0
  std::string voiceDir;             // as written in the project (UST), may hold %VOICE%
  std::string flags;                // project-wide flags (UST [#SETTING] Flags)
  std::vector<Note> notes;          // in time order; rests included
};

// Milliseconds from the song's start to `tick`.
double TickToMs(const Project& project, double tick);
// Sets every tempo's `ms` (the readers call it once the tempo map is read).
void TimeTempos(Project* project);

// Parse results: false with *error set to a one-line reason (no "[Error]"
// tag, no final period).
bool ReadUst(std::string_view bytes, Project* project, std::string* error);
bool ReadUstx(std::string_view bytes, Project* project, std::string* error);

// Reads the file at `path` as a UST or USTX project (by its content: a UST
// starts with a "[#" section, anything else is tried as USTX). False with
// *error set when the file cannot be read or is neither.
bool ReadProject(const std::string& path, Project* project, std::string* error);

}  // namespace sing
