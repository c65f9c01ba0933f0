// Reading UTAU projects: INI-like sections "[#SETTING]", "[#0000]" ... with
// "Key=Value" lines, in Shift-JIS or UTF-8, CRLF or LF.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>

#include "OtoIni.h"
#include "Project.h"
#include "Text.h"

namespace sing {

namespace {

// Bounds of values a project may hold; anything outside is clamped (they
// are the editor's own limits).
constexpr double kMaxTicks = 1e9;
// Tempos are the exception to clamping: BadTempo rejects the project instead, since the tempo is a
// divisor when ticks become milliseconds.
constexpr double kMinBpm = 1, kMaxBpm = 10000;
constexpr int kMaxPitchValues = 1 << 16;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Text of the project: UTF-8 as it stands, anything else read as
// Shift-JIS; a project whose "Charset=" says UTF-8 must be UTF-8.
bool Decode(std::string_view bytes, std::string* text) {
  if (!zepa::DecodeText(bytes, text)) return false;
  const size_t at = text->find("Charset=");
  if (at != std::string::npos) {
    const size_t end = text->find_first_of("\r\n", at);
    const std::string name = Lower(std::string(Trim(std::string_view(*text).substr(at + 8, end == std::string::npos ? end : end - at - 8))));
    // The check runs on the original bytes, because the decoded text no longer shows which
    // encoding it came from.
    if ((name == "utf-8" || name == "utf8") && !IsValidUtf8(bytes)) return false;
  }
  return true;
}

// Accepts only a finite number that fills the whole trimmed text ("12ms" fails). `out` is written
// on success alone, so callers preset it with their fallback. from_chars takes no leading plus,
// hence the strip.
bool Number(std::string_view s, double* out) {
  s = Trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A comma-separated list of numbers; an empty entry reads `empty`.
std::vector<double> Numbers(std::string_view s, double empty, size_t max = kMaxPitchValues) {
  std::vector<double> out;
  // Split would turn blank text into one empty entry; a blank list has to stay empty.
  if (Trim(s).empty()) return out;
  for (std::string_view item : Split(s, ',')) {
    if (out.size() >= max) break;
    double v = empty;
    // A malformed entry also keeps `empty`, so the later ones stay in place.
    Number(item, &v);
    out.push_back(v);
  }
  return out;
}

Shape UstShape(std::string_view s) {
  s = Trim(s);
  if (s == "s") return Shape::kLinear;
  if (s == "j") return Shape::kEaseIn;
  if (s == "r") return Shape::kEaseOut;
  return Shape::kSCurve;
}

using Section = std::map<std::string, std::string>;

const std::string* Get(const Section& s, const char* key) {
  auto it = s.find(key);
  return it == s.end() ? nullptr : &it->second;
}

double GetNumber(const Section& s, const char* key, double fallback) {
  const std::string* v = Get(s, key);
  double out = fallback;
  if (v) Number(*v, &out);
  return out;
}

// Mode2 curve: PBS "x[;y]" starts it, each PBW width adds a point whose
// height (tenths of a semitone) is the matching PBY entry, joined by the
// PBM shape of the segment.
void ReadMode2(const Section& s, Note* note) {
  // PBS=-40, PBW=80,60 and PBY=10 give points at -40, 40 and 100 ms, with 100 cents at the middle
  // one and 0 at the last. Times count from the note's start.
  const std::string* pbs = Get(s, "PBS");
  const std::string* pbw = Get(s, "PBW");
  if (!pbw && !pbs) return;
  double x = 0, y = 0;
  // Without a usable y the first height is left for SongPitch to take from the note before.
  bool snap = true;
  if (pbs) {
    const auto parts = Split(*pbs, ';');
    Number(parts[0], &x);
    if (parts.size() > 1 && Number(parts[1], &y)) snap = false;
  }
  const std::vector<double> widths = pbw ? Numbers(*pbw, 0) : std::vector<double>{};
  const std::vector<double> heights = Get(s, "PBY") ? Numbers(*Get(s, "PBY"), 0) : std::vector<double>{};
  std::vector<std::string_view> shapes;
  if (const std::string* pbm = Get(s, "PBM")) shapes = Split(*pbm, ',');
  note->pitch.push_back({x, y * 10, Shape::kSCurve});
  note->snapFirst = snap;
  for (size_t i = 0; i < widths.size(); i++) {
    // The shape belongs to the point that opens the segment, which is the last one stored so far.
    note->pitch.back().shape = i < shapes.size() ? UstShape(shapes[i]) : Shape::kSCurve;
    // A negative width counts as 0, keeping the points in time order for SongPitch's binary
    // search.
    x += std::max(0.0, widths[i]);
    note->pitch.push_back({x, (i < heights.size() ? heights[i] : 0) * 10, Shape::kSCurve});
  }
}

// Mode1 curve: PitchBend cents, one value every 5 ticks from PBStart (ms).
void ReadMode1(const Section& s, Note* note, double msPerTick) {
  // With 1 ms per tick and PBStart -10 the values land at -10, -5, 0 and so on.
  const std::string* bend = Get(s, "PitchBend");
  if (!bend) return;
  const double start = GetNumber(s, "PBStart", 0);
  const std::vector<double> cents = Numbers(*bend, 0);
  for (size_t i = 0; i < cents.size(); i++)
    note->pitch.push_back({start + static_cast<double>(i) * 5 * msPerTick, Clamp(cents[i], -4800, 4800), Shape::kLinear});
}

void ReadVibrato(const std::string& text, Vibrato* v) {
  const std::vector<double> f = Numbers(text, 0, 8);
  // Length, period and depth are the least a vibrato needs; with fewer it is left as it was. Later
  // fields default to 0.
  if (f.size() < 3) return;
  auto at = [&](size_t i) { return i < f.size() ? f[i] : 0.0; };
  v->length = Clamp(at(0), 0, 100);
  // At least 1 ms, since SongPitch divides by the period.
  v->period = Clamp(at(1), 1, 10000);
  v->depth = Clamp(at(2), 0, 2400);
  v->fadeIn = Clamp(at(3), 0, 100);
  v->fadeOut = Clamp(at(4), 0, 100);
  v->phase = Clamp(at(5), -100, 100);
  v->shift = Clamp(at(6), -100, 100);
  v->on = v->length > 0 && v->depth > 0;
}

bool BadTempo(const std::string& text, double* bpm) {
  return !Number(text, bpm) || *bpm < kMinBpm || *bpm > kMaxBpm;
}

}  // namespace

// Works in two passes: the lines are gathered into sections, then the sections are walked in file
// order with a running tick and tempo, because a UST note stores only its length. On failure
// `error` is set and `project` may be partly filled.
bool ReadUst(std::string_view bytes, Project* project, std::string* error) {
  *project = Project();
  std::string text;
  if (!Decode(bytes, &text)) {
    *error = "not a UST project (the text is neither UTF-8 nor Shift-JIS)";
    return false;
  }
  // Sections in file order.
  std::vector<std::pair<std::string, Section>> sections;
  for (std::string_view line : Split(text, '\n')) {
    line = Trim(line);
    if (line.size() >= 3 && line.substr(0, 2) == "[#" && line.back() == ']') {
      sections.emplace_back(std::string(line.substr(2, line.size() - 3)), Section());
      continue;
    }
    const size_t eq = line.find('=');
    // Lines before the first section or without an equals sign are skipped; a repeated key keeps
    // its last value.
    if (sections.empty() || eq == std::string_view::npos) continue;
    sections.back().second[std::string(Trim(line.substr(0, eq)))] = std::string(line.substr(eq + 1));
  }
  if (sections.empty()) {
    *error = "not a UST project (no [#...] sections)";
    return false;
  }
  bool mode2 = false;
  double bpm = 120;
  // The first tempo sits at tick 0 from the start, so the [#SETTING] tempo only has to overwrite
  // it.
  project->tempos.push_back({0, bpm});
  long long tick = 0;
  for (auto& [name, s] : sections) {
    if (name == "SETTING") {
      if (const std::string* t = Get(s, "Tempo")) {
        if (BadTempo(*t, &bpm)) {
          *error = "invalid tempo '" + *t + "' in [#SETTING]";
          return false;
        }
        project->tempos[0].bpm = bpm;
      }
      if (const std::string* v = Get(s, "VoiceDir")) project->voiceDir = std::string(Trim(*v));
      if (const std::string* f = Get(s, "Flags")) project->flags = std::string(Trim(*f));
      if (const std::string* m = Get(s, "Mode2")) mode2 = Lower(std::string(Trim(*m))) == "true";
      continue;
    }
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;  // [#VERSION], [#TRACKEND], plug-in sections
    Note note;
    note.number = static_cast<int>(std::min<size_t>(std::strtoul(name.c_str(), nullptr, 10), 1u << 30));
    if (const std::string* t = Get(s, "Tempo")) {
      if (BadTempo(*t, &bpm)) {
        *error = "invalid tempo '" + *t + "' (note " + std::to_string(note.number) + ")";
        return false;
      }
      // Two tempos on one tick, as after a zero-length note, merge into the later one; ticks in
      // the map stay strictly increasing.
      if (project->tempos.back().tick == tick) project->tempos.back().bpm = bpm;
      else project->tempos.push_back({tick, bpm});
    }
    note.tick = tick;
    note.length = static_cast<long long>(Clamp(std::floor(GetNumber(s, "Length", 0)), 0, kMaxTicks));
    tick += note.length;
    if (tick > kMaxTicks) {
      *error = "the song is too long";
      return false;
    }
    // Dropped only here, so that its tempo still counts.
    if (note.length == 0) continue;
    if (const std::string* l = Get(s, "Lyric")) note.lyric = std::string(Trim(*l));
    note.rest = note.lyric.empty() || note.lyric == "R" || note.lyric == "r";
    note.noteNum = static_cast<int>(Clamp(std::round(GetNumber(s, "NoteNum", 60)), 0, 127));
    note.velocity = Clamp(GetNumber(s, "Velocity", 100), 0, 200);
    note.intensity = Clamp(GetNumber(s, "Intensity", 100), 0, 200);
    note.modulation = Clamp(GetNumber(s, "Modulation", 0), -200, 200);
    if (const std::string* f = Get(s, "Flags")) note.flags = std::string(Trim(*f));
    // True only when the key is there and parses; a blank entry doesn't count as an override.
    note.hasPreutterance = Get(s, "PreUtterance") && Number(*Get(s, "PreUtterance"), &note.preutterance);
    note.preutterance = Clamp(note.preutterance, 0, 10000);
    note.hasOverlap = Get(s, "VoiceOverlap") && Number(*Get(s, "VoiceOverlap"), &note.overlap);
    note.overlap = Clamp(note.overlap, -10000, 10000);
    note.startPoint = Clamp(GetNumber(s, "StartPoint", 0), 0, 10000);
    if (const std::string* e = Get(s, "Envelope")) {
      for (std::string_view item : Split(*e, ',')) {
        double v;
        // Entries that aren't numbers are skipped and the rest close up.
        if (Number(item, &v) && note.envelope.size() < 10) note.envelope.push_back(Clamp(v, 0, 100000));
      }
      // An empty envelope means the default one.
      if (note.envelope.size() < 7) note.envelope.clear();
    }
    if (mode2 || Get(s, "PBW")) ReadMode2(s, &note);
    // Mode1 bends are used only when no Mode2 points were found, at the tempo in force on this
    // note.
    if (note.pitch.empty()) ReadMode1(s, &note, 60000.0 / (bpm * kUstResolution));
    if (const std::string* v = Get(s, "VBR")) ReadVibrato(*v, &note.vibrato);
    project->notes.push_back(std::move(note));
  }
  if (std::none_of(project->notes.begin(), project->notes.end(), [](const Note& n) { return !n.rest; })) {
    *error = "the project has no notes to sing";
    return false;
  }
  TimeTempos(project);
  return true;
}

// Sums up the time at which each tempo starts, so the map must be sorted by tick. At resolution
// 480, 120 bpm from tick 0 and a change at tick 960 put the second entry at 960 * 60000 / (120 *
// 480) = 1000 ms.
void TimeTempos(Project* project) {
  auto& t = project->tempos;
  for (size_t i = 0; i < t.size(); i++)
    t[i].ms = i == 0 ? 0 : t[i - 1].ms + static_cast<double>(t[i].tick - t[i - 1].tick) * 60000.0 /
                                             (t[i - 1].bpm * project->resolution);
}

// Adds the ticks since the tempo in force to its start time. If that second tempo is 60 bpm, tick
// 1440 gives 1000 + 480 * 60000 / (60 * 480) = 2000 ms. TimeTempos must have run before.
double TickToMs(const Project& project, double tick) {
  const auto& t = project.tempos;
  if (t.empty()) return tick * 60000.0 / (120.0 * project.resolution);
  // The last tempo that starts at or before the tick (the first one for ticks before 0).
  auto it = std::upper_bound(t.begin(), t.end(), tick, [](double v, const Tempo& x) { return v < static_cast<double>(x.tick); });
  const Tempo& at = it == t.begin() ? t.front() : *(it - 1);
  return at.ms + (tick - static_cast<double>(at.tick)) * 60000.0 / (at.bpm * project.resolution);
}

}  // namespace sing
