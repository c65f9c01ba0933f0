// Reading OpenUtau projects (YAML): the tempo map, the voice parts' notes,
// their pitch points, vibrato and note expressions.

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "FlagManifest.h"
#include "Project.h"

namespace sing {

namespace {

constexpr double kMaxTicks = 1e9;
constexpr size_t kMaxPoints = 1 << 16;

double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A number from a scalar node; `fallback` when absent or not a finite number.
double Num(const YAML::Node& node, const char* key, double fallback) {
  // yaml-cpp throws when a scalar is indexed by key, so anything but a map leaves here.
  if (!node.IsMap()) return fallback;
  const YAML::Node v = node[key];
  if (!v || !v.IsScalar()) return fallback;
  double out;
  if (!YAML::convert<double>::decode(v, out) || !std::isfinite(out)) return fallback;
  return out;
}

std::string Str(const YAML::Node& node, const char* key) {
  if (!node.IsMap()) return "";
  const YAML::Node v = node[key];
  return v && v.IsScalar() ? v.Scalar() : "";
}

Shape UstxShape(const std::string& s) {
  if (s == "l") return Shape::kLinear;
  if (s == "i") return Shape::kEaseIn;
  if (s == "o") return Shape::kEaseOut;
  return Shape::kSCurve;
}

// Writes whole numbers without a decimal point: 50 gives "50", 0.5 gives "0.5".
std::string FlagValue(double v) {
  char buf[32];
  if (v == std::round(v)) std::snprintf(buf, sizeof buf, "%.0f", v);
  else std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Fills a note from its YAML map. Its position counts from the start of the part, and numbers are
// brought into range as they are read. Missing or malformed ones take the defaults given here; an
// exception from yaml-cpp passes up to ReadUstx.
void ReadNote(const YAML::Node& n, long long partTick, const std::map<std::string, char>& flagOf, Note* note) {
  note->tick = partTick + static_cast<long long>(Clamp(std::floor(Num(n, "position", 0)), 0, kMaxTicks));
  note->length = static_cast<long long>(Clamp(std::floor(Num(n, "duration", 0)), 0, kMaxTicks));
  note->noteNum = static_cast<int>(Clamp(std::round(Num(n, "tone", 60)), 0, 127));
  note->lyric = Str(n, "lyric");
  note->rest = note->lyric.empty() || note->lyric == "R" || note->lyric == "r";

  const YAML::Node pitch = n["pitch"];
  if (pitch && pitch.IsMap()) {
    const YAML::Node data = pitch["data"];
    if (data && data.IsSequence()) {
      for (const YAML::Node& p : data) {
        if (note->pitch.size() >= kMaxPoints) break;
        // y is in tenths of a semitone, so the limit of 480 becomes 4800 cents.
        note->pitch.push_back({Clamp(Num(p, "x", 0), -1e6, 1e6), Clamp(Num(p, "y", 0), -480, 480) * 10,
                               UstxShape(Str(p, "shape"))});
      }
      // SongPitch searches the points by time, so they must be in order.
      std::stable_sort(note->pitch.begin(), note->pitch.end(),
                       [](const PitchPoint& a, const PitchPoint& b) { return a.ms < b.ms; });
    }
    const YAML::Node snap = pitch["snap_first"];
    // Stays true when the key is absent or isn't a boolean.
    bool snapFirst = true;
    if (snap && snap.IsScalar()) YAML::convert<bool>::decode(snap, snapFirst);
    note->snapFirst = snapFirst && !note->pitch.empty();
  }

  const YAML::Node vib = n["vibrato"];
  if (vib && vib.IsMap()) {
    Vibrato& v = note->vibrato;
    v.length = Clamp(Num(vib, "length", 0), 0, 100);
    v.period = Clamp(Num(vib, "period", 175), 1, 10000);
    v.depth = Clamp(Num(vib, "depth", 25), 0, 2400);
    v.fadeIn = Clamp(Num(vib, "in", 10), 0, 100);
    v.fadeOut = Clamp(Num(vib, "out", 10), 0, 100);
    // The names cross over: the file's `shift` is the phase and its `drift` is the vertical shift.
    v.phase = Clamp(Num(vib, "shift", 0), -100, 100);
    v.shift = Clamp(Num(vib, "drift", 0), -100, 100);
    v.on = v.length > 0 && v.depth > 0;
  }

  const YAML::Node exprs = n["note_expressions"];
  if (exprs && exprs.IsSequence()) {
    for (const YAML::Node& e : exprs) {
      const std::string abbr = Str(e, "abbr");
      // NaN marks a missing value, as any finite number, 0 included, is a valid setting.
      const double value = Num(e, "value", NAN);
      if (std::isnan(value)) continue;
      // Expressions other than these three are kept only if the table knows them, as letter plus
      // value: g and -5 append "g-5".
      if (abbr == "vel") note->velocity = Clamp(value, 0, 200);
      else if (abbr == "vol") note->intensity = Clamp(value, 0, 200);
      else if (abbr == "mod") note->modulation = Clamp(value, -200, 200);
      else if (auto it = flagOf.find(abbr); it != flagOf.end())
        note->flags += it->second + FlagValue(Clamp(value, -1e6, 1e6));
    }
  }
}

}  // namespace

// Reads the tempo map first, then collects the sung notes of one track and rebuilds the rests
// between them. The parsing sits in one try block, so broken YAML ends as an error message and
// false; `project` may be partly filled by then.
bool ReadUstx(std::string_view bytes, Project* project, std::string* error) {
  *project = Project();
  try {
    const YAML::Node root = YAML::Load(std::string(bytes));
    if (!root.IsMap()) {
      *error = "not a UST or USTX project";
      return false;
    }
    const YAML::Node parts = root["voice_parts"];
    if (!parts || !parts.IsSequence()) {
      *error = "not a USTX project with notes (no voice_parts)";
      return false;
    }
    // At least 1, as tick conversion divides by it.
    project->resolution = static_cast<int>(Clamp(std::round(Num(root, "resolution", kUstResolution)), 1, 1e6));
    const double bpm = Num(root, "bpm", 120);
    project->tempos.push_back({0, bpm});
    const YAML::Node tempos = root["tempos"];
    if (tempos && tempos.IsSequence()) {
      for (const YAML::Node& t : tempos) {
        const double at = Clamp(std::floor(Num(t, "position", 0)), 0, kMaxTicks);
        const double b = Num(t, "bpm", bpm);
        // A change at tick 0 replaces the project's own bpm, so the first tempo stays the only one
        // there.
        if (at == 0) project->tempos[0].bpm = b;
        else project->tempos.push_back({static_cast<long long>(at), b});
      }
    }
    // Checked only now, because the list may have replaced the first tempo.
    for (const Tempo& t : project->tempos)
      if (!(t.bpm >= 1 && t.bpm <= 10000)) {
        *error = "invalid tempo " + FlagValue(t.bpm) + " at tick " + std::to_string(t.tick);
        return false;
      }
    // TimeTempos adds up from one entry to the next and needs them sorted.
    std::stable_sort(project->tempos.begin(), project->tempos.end(),
                     [](const Tempo& a, const Tempo& b) { return a.tick < b.tick; });
    TimeTempos(project);

    // The voice parts of the first track sing; their notes in time order,
    // a note cut where the next one starts.
    const std::map<std::string, char> flagOf = FlagExpressions();
    double track = 1e18;
    // The first track is the lowest track_no, wherever its parts stand in the list.
    for (const YAML::Node& part : parts) track = std::min(track, Num(part, "track_no", 0));
    std::vector<Note> sung;
    for (const YAML::Node& part : parts) {
      if (Num(part, "track_no", 0) != track) continue;
      const long long partTick = static_cast<long long>(Clamp(std::floor(Num(part, "position", 0)), 0, kMaxTicks));
      const YAML::Node notes = part["notes"];
      if (!notes || !notes.IsSequence()) continue;
      for (const YAML::Node& n : notes) {
        Note note;
        ReadNote(n, partTick, flagOf, &note);
        // Written rests are dropped too; the gaps they leave become rests below.
        if (note.length > 0 && !note.rest) sung.push_back(std::move(note));
      }
    }
    std::stable_sort(sung.begin(), sung.end(), [](const Note& a, const Note& b) { return a.tick < b.tick; });
    long long at = 0;
    int number = 0;
    for (size_t i = 0; i < sung.size(); i++) {
      Note& note = sung[i];
      // A note at tick 0 of length 480 followed by one at 240 is cut to 240. Two on the same tick
      // leave the earlier with length 0, and it is skipped.
      if (i + 1 < sung.size() && note.tick + note.length > sung[i + 1].tick) note.length = sung[i + 1].tick - note.tick;
      if (note.length <= 0) continue;
      if (note.tick > at) {  // the gap before it is a rest
        // Without this entry SongPitch would see the two notes as neighbours and glide across the
        // gap.
        Note rest;
        rest.tick = at;
        rest.length = note.tick - at;
        rest.rest = true;
        rest.lyric = "R";
        rest.noteNum = note.noteNum;
        project->notes.push_back(rest);
      }
      note.number = number++;
      // The end of the last note kept, taken before the note is moved away.
      at = note.tick + note.length;
      project->notes.push_back(std::move(note));
    }
    if (std::none_of(project->notes.begin(), project->notes.end(), [](const Note& n) { return !n.rest; })) {
      *error = "the project has no notes to sing";
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    *error = std::string("not a UST or USTX project (") + e.what() + ")";
    return false;
  }
}

}  // namespace sing
