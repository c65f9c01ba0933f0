/*
 * Turns a project's notes into one pitch line in cents that can be read at any song time. The
 * constructor converts ticks to milliseconds through the tempo map and gives each sung note a time
 * from which it sets the pitch; those times never go back, which the binary search in Cents needs.
 * Cents then adds the owner's pitch curve to its note number and, looked up separately, the
 * vibrato of the note sounding at that moment.
 */
#include "SongPitch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace sing {

namespace {

double Ease(Shape shape, double u) {
  switch (shape) {
    case Shape::kLinear: return u;
    case Shape::kEaseIn: return 1 - std::cos(u * std::numbers::pi / 2);
    case Shape::kEaseOut: return std::sin(u * std::numbers::pi / 2);
    case Shape::kSCurve: break;
  }
  return (1 - std::cos(u * std::numbers::pi)) / 2;
}

}  // namespace

SongPitch::SongPitch(const Project& project) {
  const double inf = std::numeric_limits<double>::infinity();
  double lastSungEnd = -inf;
  const Note* previous = nullptr;  // the note right before, sung or not
  for (const Note& note : project.notes) {
    const double start = TickToMs(project, static_cast<double>(note.tick));
    const double end = TickToMs(project, static_cast<double>(note.tick + note.length));
    if (note.rest) {
      previous = &note;
      continue;
    }
    Owned o{0, start, end, note.noteNum, note.pitch, note.vibrato};
    const bool glide = previous && !previous->rest;
    // From note 60 to 62 the first point becomes (60 - 62) * 100 = -200 cents, the old pitch seen
    // from the new note.
    if (note.snapFirst && !o.points.empty())
      o.points.front().cents = glide ? (previous->noteNum - note.noteNum) * 100.0 : 0.0;
    // The glide may begin before the note, but no earlier than the previous note took over, so
    // notes_ stays sorted by `from`.
    if (glide) {
      const double curveStart = start + (o.points.empty() ? 0.0 : std::min(0.0, o.points.front().ms));
      o.from = std::max(notes_.back().from, curveStart);
    } else {
      o.from = lastSungEnd;  // the rest before the note is its own
    }
    notes_.push_back(std::move(o));
    lastSungEnd = end;
    previous = &note;
  }
}

double SongPitch::Curve(const Owned& n, double ms) const {
  const auto& p = n.points;
  if (p.empty()) return 0;
  const double x = ms - n.start;
  if (x <= p.front().ms) return p.front().cents;
  if (x >= p.back().ms) return p.back().cents;
  // x lies strictly between the first and last point, so both neighbours exist; the shape is that
  // of the left one.
  const auto it = std::upper_bound(p.begin(), p.end(), x, [](double v, const PitchPoint& q) { return v < q.ms; });
  const PitchPoint& b = *it;
  const PitchPoint& a = *(it - 1);
  const double width = b.ms - a.ms;
  if (width <= 0) return b.cents;
  return a.cents + (b.cents - a.cents) * Ease(a.shape, (x - a.ms) / width);
}

double SongPitch::VibratoAt(const Owned& n, double ms) {
  const Vibrato& v = n.vibrato;
  if (!v.on) return 0;
  // The vibrato is counted back from the note's end: 60 % of a 500 ms note covers its last 300 ms.
  const double length = (n.end - n.start) * v.length / 100;
  const double t = ms - (n.end - length);
  if (t < 0 || t >= length || length <= 0) return 0;
  double fade = 1;
  const double in = length * v.fadeIn / 100, out = length * v.fadeOut / 100;
  if (in > 0) fade = std::min(fade, t / in);
  if (out > 0) fade = std::min(fade, (length - t) / out);
  const double phase = 2 * std::numbers::pi * (t / v.period + v.phase / 100);
  return v.depth * fade * (std::sin(phase) + v.shift / 100);
}

double SongPitch::Cents(double ms) const {
  if (notes_.empty()) return 6000;
  auto it = std::upper_bound(notes_.begin(), notes_.end(), ms, [](double v, const Owned& o) { return v < o.from; });
  const Owned& owner = it == notes_.begin() ? notes_.front() : *(it - 1);
  double cents = owner.noteNum * 100.0 + Curve(owner, ms);
  // The vibrato belongs to the note it is written on, whoever sets the pitch.
  auto in = std::upper_bound(notes_.begin(), notes_.end(), ms, [](double v, const Owned& o) { return v < o.start; });
  if (in != notes_.begin() && ms < (in - 1)->end) cents += VibratoAt(*(in - 1), ms);
  return cents;
}

}  // namespace sing
