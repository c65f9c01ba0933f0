#pragma once
// zepa-sing: renders a whole song project through the note synthesis and
// mixes the notes the way UTAU's wavtool joins them.
//
//   zepa-sing [-o out.wav] [-b voicebank_dir] [-j threads] [--flags "g0B50"]
//             [--float] project.ust|project.ustx

#include <string>
#include <utility>
#include <vector>

#include "Alias.h"
#include "Project.h"

namespace sing {

// Exit statuses.
enum Status {
  kDone = 0,
  kUsage = 1,           // wrong command line (usage on standard error)
  kInvalidValue = 2,    // a bad value on the command line
  kBadProject = 3,      // the project cannot be read, is not UST/USTX or has no notes
  kBadVoicebank = 4,    // voicebank folder, oto.ini or a unit wave missing or broken
  kRenderFailed = 5,    // a note cannot be rendered
  kWriteFailed = 6,     // the song cannot be written
};

// One sung note, placed in the song.
struct PlacedNote {
  size_t note = 0;                       // index in Project::notes
  const zepa::OtoAlias* oto = nullptr;   // the alias it sings
  double startMs = 0, endMs = 0;         // the note in the song
  double preMs = 0, overlapMs = 0;       // preutterance and overlap as used (velocity, fitting)
  double soundMs = 0;                    // song time of its first rendered sample
  double lengthMs = 0;                   // how long it sounds
  double fadeInMs = 0, fadeOutMs = 0;    // crossfades with the notes next to it
};

struct Plan {
  std::vector<PlacedNote> notes;
  double leadMs = 0;   // silence put before the song so that no sound starts before 0
  double songMs = 0;   // the song's end (the last note's end), song time
  int missing = 0;     // sung notes without an alias (rendered as rests)
  std::vector<std::string> warnings;  // one per lyric without an alias
};

// Finds every note's alias and places it: its preutterance point on the
// note's start, its sound lasting until the next note's overlap ends.
Plan MakePlan(const Project& project, const Voicebank& bank);

// A note's envelope: the gain (0..2) at `ms` from the start of a sound
// `lengthMs` long, from the editor's envelope values (empty: the default).
class Envelope {
 public:
  Envelope(const std::vector<double>& values, double lengthMs);
  double At(double ms) const;

 private:
  std::vector<std::pair<double, double>> points_;  // ms, gain
};

// Joins the rendered notes (plan order, at sample rate `rate`): each from
// sample round((soundMs + leadMs) * rate / 1000), crossfaded, with its
// envelope and intensity.
std::vector<float> Mix(const Project& project, const Plan& plan, const std::vector<std::vector<float>>& notes, int rate);
// The same one note at a time: the song's length in samples (room for every
// sound), and note k added into it.
size_t SongSamples(const Plan& plan, int rate);
void MixNote(const Project& project, const Plan& plan, size_t k, const std::vector<float>& wave, int rate,
             std::vector<float>* song);

// Brings every peak below full scale with a smooth gain (a look-ahead limiter
// of a few milliseconds); samples already below the threshold are unchanged
// where no peak is near.
void Limit(std::vector<float>* song, int rate);
inline constexpr float kLimitThreshold = 0.966f;  // -0.3 dBFS

// Writes mono 16-bit PCM (or 32-bit float) through a temporary file.
bool WriteSong(const std::vector<float>& song, int rate, bool asFloat, const std::string& path);

int Run(int argc, char** argv);

}  // namespace sing
