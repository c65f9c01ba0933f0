/*
 * Places a project's notes in time and turns their rendered sounds into one mono WAV file.
 * MakePlan pairs each sung note with an alias and computes, in ms, where its sound starts, how
 * long it lasts and how it fades against its neighbours. SongSamples sizes the song from that plan
 * and MixNote adds one rendered note to it; Limit and WriteSong follow once the mix is complete. A
 * sound may start before the song's zero, so leadMs is added wherever plan times become sample
 * positions.
 */
#include "Sing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <set>

#include "kesh/TempFile.h"

namespace sing {

namespace {

constexpr double kMinSoundMs = 10;      // shortest sound a note is rendered with
// The default envelope: silent at the start, full after 5 ms, fading over the last 35 ms.
const std::vector<double> kDefaultEnvelope{0, 5, 35, 0, 100, 100, 0};

// Consonant times halve for each 100 of velocity: the factor is 2 at 0, 1 at 100 and 0.5 at 200,
// where a preutterance of 60 ms becomes 30.
double VelocityFactor(double velocity) { return std::pow(2.0, (100.0 - velocity) / 100.0); }

}  // namespace

// Works in two passes, because a sound's end depends on the start and overlap of the next one,
// which the first pass has yet to place.
Plan MakePlan(const Project& project, const Voicebank& bank) {
  Plan plan;
  std::set<std::string> reported;
  const std::vector<Note>& notes = project.notes;
  // Index in plan.notes of the note right before, or -1 when that is a rest.
  long previous = -1;
  for (size_t i = 0; i < notes.size(); i++) {
    const Note& note = notes[i];
    const double start = TickToMs(project, static_cast<double>(note.tick));
    const double end = TickToMs(project, static_cast<double>(note.tick + note.length));
    plan.songMs = std::max(plan.songMs, end);
    if (note.rest) {
      previous = -1;
      continue;
    }
    const std::string before = previous >= 0 ? notes[plan.notes[previous].note].lyric : "";
    const zepa::OtoAlias* oto = FindAlias(bank, note.lyric, note.noteNum, before);
    if (!oto) {
      plan.missing++;
      // One warning per lyric, while `missing` counts each note.
      if (reported.insert(note.lyric).second)
        plan.warnings.push_back("[Warning] No alias for '" + note.lyric + "' (note " + std::to_string(note.number) +
                                "): rest.");
      // The note is treated as a rest: the next one gets no previous lyric, no shortening and no
      // fade in.
      previous = -1;
      continue;
    }
    PlacedNote p;
    p.note = i;
    p.oto = oto;
    p.startMs = start;
    p.endMs = end;
    const double vf = VelocityFactor(note.velocity);
    p.preMs = (note.hasPreutterance ? note.preutterance : oto->preutterance) * vf;
    p.overlapMs = (note.hasOverlap ? note.overlap : oto->overlap) * vf;
    if (previous >= 0 && !note.hasPreutterance) {
      // A short note before leaves room for at most half of itself.
      const PlacedNote& prev = plan.notes[previous];
      // Both times shrink by one factor. After a note of 100 ms the room is 50; preutterance 120
      // and overlap 20 need 100, so they become 60 and 10, which need exactly 50.
      const double room = (prev.endMs - prev.startMs) / 2, need = p.preMs - p.overlapMs;
      if (need > room && need > 0) {
        p.preMs *= room / need;
        p.overlapMs *= room / need;
      }
    }
    // FillPara skips the start point in the wave, so the sound starts later by the same amount and
    // the rest of it keeps its place.
    p.soundMs = start - p.preMs + note.startPoint;
    if (previous >= 0) p.fadeInMs = std::max(0.0, p.overlapMs);
    plan.notes.push_back(p);
    previous = static_cast<long>(plan.notes.size()) - 1;
  }
  // Each sound lasts until the overlap of the next note has passed, or to
  // its note's end before a rest.
  for (size_t k = 0; k < plan.notes.size(); k++) {
    PlacedNote& p = plan.notes[k];
    // The plan leaves out rests, so neighbours in it may be apart in the song; consecutive project
    // indices show that they touch.
    const bool joined = k + 1 < plan.notes.size() && plan.notes[k + 1].note == p.note + 1;
    // If the next sound starts at 950 with an overlap of 40, this one ends at 990 and fades out
    // over the 40 ms in which the next fades in.
    const double soundEnd = joined ? plan.notes[k + 1].soundMs + plan.notes[k + 1].overlapMs : p.endMs;
    p.lengthMs = std::max(kMinSoundMs, soundEnd - p.soundMs);
    p.fadeOutMs = joined ? std::min(p.lengthMs, std::max(0.0, plan.notes[k + 1].overlapMs)) : 0;
    p.fadeInMs = std::min(p.fadeInMs, p.lengthMs);
    // The lead is the furthest a sound reaches before zero: a first sound at -60 gives 60.
    plan.leadMs = std::max(plan.leadMs, -p.soundMs);
  }
  return plan;
}

// The list is p1 p2 p3 v1 v2 v3 v4, then optionally p4 p5 v5; missing values read as 0. p1 and p2
// count from the start, p3 and p4 back from the end. For 200 ms the default gives 0% at 0, 100% at
// 5 and 165, and 0% at 200.
Envelope::Envelope(const std::vector<double>& envelope, double lengthMs) {
  const std::vector<double>& e = envelope.size() >= 7 ? envelope : kDefaultEnvelope;
  auto at = [&](size_t i) { return i < e.size() ? e[i] : 0.0; };
  const double p1 = at(0), p2 = at(1), p3 = at(2), p4 = at(7), p5 = at(8);
  // (time, percent) in the order the points lie on the note.
  points_ = {{p1, at(3)}, {p1 + p2, at(4)}};
  if (e.size() >= 10) points_.push_back({p1 + p2 + p5, at(9)});
  points_.push_back({lengthMs - p4 - p3, at(5)});
  points_.push_back({lengthMs - p4, at(6)});
  double last = 0;
  for (auto& [t, v] : points_) {
    // On short notes the points counted from the end may fall before the earlier ones; they are
    // pushed up to `last` so that times never decrease, as At() requires.
    t = std::clamp(t, last, std::max(last, lengthMs));
    v = std::clamp(v, 0.0, 200.0) / 100;
    last = t;
  }
}

double Envelope::At(double ms) const {
  if (ms <= points_.front().first) return points_.front().second;
  for (size_t i = 1; i < points_.size(); i++) {
    if (ms >= points_[i].first) continue;
    const auto& [t0, v0] = points_[i - 1];
    const auto& [t1, v1] = points_[i];
    // Here t0 <= ms < t1, so the divisor is above zero even when other points share a time.
    return v0 + (v1 - v0) * (ms - t0) / (t1 - t0);
  }
  return points_.back().second;
}

namespace {

// SongSamples and MixNote both take the start from here, so their rounding agrees.
long long SoundStart(const Plan& plan, size_t k, int rate) {
  return std::llround((plan.notes[k].soundMs + plan.leadMs) * rate / 1000.0);
}

}  // namespace

size_t SongSamples(const Plan& plan, int rate) {
  const double perMs = rate / 1000.0;
  size_t total = static_cast<size_t>(std::max(0.0, std::ceil((plan.songMs + plan.leadMs) * perMs)));
  for (size_t k = 0; k < plan.notes.size(); k++) {
    // The extra sample leaves room for the rounding of the start.
    const long long end = SoundStart(plan, k, rate) + static_cast<long long>(std::ceil(plan.notes[k].lengthMs * perMs)) + 1;
    total = std::max(total, static_cast<size_t>(std::max(0LL, end)));
  }
  return total;
}

void MixNote(const Project& project, const Plan& plan, size_t k, const std::vector<float>& wave, int rate,
             std::vector<float>* song) {
  const double perMs = rate / 1000.0;
  const PlacedNote& p = plan.notes[k];
  const Note& note = project.notes[p.note];
  const long long start = SoundStart(plan, k, rate);
  // Measured on the rendered wave, not taken from the plan, so that the envelope and the fade out
  // end with its last sample.
  const double lengthMs = wave.size() / perMs;
  const double level = note.intensity / 100;
  const Envelope envelope(note.envelope, lengthMs);
  for (size_t i = 0; i < wave.size(); i++) {
    const long long at = start + static_cast<long long>(i);
    if (at < 0) continue;
    if (static_cast<size_t>(at) >= song->size()) break;
    const double ms = i / perMs;
    double g = level * envelope.At(ms);
    // The fades are linear and multiply the envelope. 10 ms into a shared overlap of 40 the new
    // note has 0.25 and the old one 0.75, which add up to 1.
    if (p.fadeInMs > 0 && ms < p.fadeInMs) g *= ms / p.fadeInMs;
    if (p.fadeOutMs > 0 && ms > lengthMs - p.fadeOutMs) g *= std::max(0.0, (lengthMs - ms) / p.fadeOutMs);
    (*song)[static_cast<size_t>(at)] += static_cast<float>(wave[i] * g);
  }
}

std::vector<float> Mix(const Project& project, const Plan& plan, const std::vector<std::vector<float>>& notes, int rate) {
  std::vector<float> song(SongSamples(plan, rate), 0.0f);
  for (size_t k = 0; k < plan.notes.size() && k < notes.size(); k++) MixNote(project, plan, k, notes[k], rate, &song);
  return song;
}

void Limit(std::vector<float>* song, int rate) {
  std::vector<float>& x = *song;
  const size_t n = x.size();
  // 4 ms to each side, 176 samples at 44100 Hz.
  const long half = std::max(1L, static_cast<long>(rate * 0.004));
  // Gain each sample needs on its own.
  std::vector<float> need(n);
  bool any = false;
  for (size_t i = 0; i < n; i++) {
    const float a = std::fabs(x[i]);
    need[i] = a > kLimitThreshold ? kLimitThreshold / a : 1.0f;
    // A NaN or infinity becomes silence, and its need of 0 also pulls down the gain around it.
    if (!std::isfinite(x[i])) need[i] = 0, x[i] = 0;
    any = any || need[i] < 1;
  }
  if (!any) return;
  // The smallest need within +-half (a sliding minimum), then its average
  // over +-half: every sample's gain stays at or below its own need, and the
  // gain moves smoothly.
  std::vector<float> low(n);
  std::deque<size_t> window;
  // `window` holds indices whose needs rise from front to back, so the front is the minimum. The
  // centre trails j by `half`, hence the extra `half` rounds that finish the last centres.
  for (size_t j = 0; j < n + static_cast<size_t>(half); j++) {
    if (j < n) {
      while (!window.empty() && need[window.back()] >= need[j]) window.pop_back();
      window.push_back(j);
    }
    if (j < static_cast<size_t>(half)) continue;
    const size_t centre = j - static_cast<size_t>(half);
    while (window.front() + static_cast<size_t>(half) < centre) window.pop_front();
    low[centre] = need[window.front()];
  }
  std::vector<double> sum(n + 1, 0.0);
  // With running sums each average takes one subtraction, whatever the window's width.
  for (size_t i = 0; i < n; i++) sum[i + 1] = sum[i] + low[i];
  for (size_t i = 0; i < n; i++) {
    const size_t a = i >= static_cast<size_t>(half) ? i - static_cast<size_t>(half) : 0;
    const size_t b = std::min(n, i + static_cast<size_t>(half) + 1);
    // Near the ends the window is cut: the outside counts as the edge value.
    const double edge = (static_cast<double>(2 * half + 1) - static_cast<double>(b - a));
    const double g = (sum[b] - sum[a] + edge * std::min(low[a], low[b - 1])) / static_cast<double>(2 * half + 1);
    // The min with the sample's own need guards the limit against rounding in the sums.
    x[i] = static_cast<float>(x[i] * std::min(g, static_cast<double>(need[i])));
  }
}

namespace {

// Bytes are written lowest first, as WAV requires, whatever the machine's byte order.
void Put32(std::string* s, uint32_t v) {
  for (int k = 0; k < 4; k++) s->push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}
void Put16(std::string* s, uint16_t v) {
  s->push_back(static_cast<char>(v & 0xFF));
  s->push_back(static_cast<char>(v >> 8));
}

}  // namespace

bool WriteSong(const std::vector<float>& song, int rate, bool asFloat, const std::string& path) {
  const uint16_t bytes = asFloat ? 4 : 2;
  const unsigned long long dataBytes = static_cast<unsigned long long>(song.size()) * bytes;
  // WAV sizes are 32-bit. The 64 leaves room for the header, which takes 44 bytes for PCM and 58
  // for float.
  if (dataBytes > 0xFFFFFFFFULL - 64) return false;
  // Float samples are not PCM: their format chunk carries the (empty)
  // extension size and a fact chunk gives the sample count.
  const uint32_t fmtBytes = asFloat ? 18 : 16;
  const uint32_t factBytes = asFloat ? 12 : 0;
  std::string header = "RIFF";
  // Counts what follows this field: 36 bytes plus the samples for PCM, 50 plus the samples for
  // float.
  Put32(&header, static_cast<uint32_t>(4 + 8 + fmtBytes + factBytes + 8 + dataBytes));
  header += "WAVEfmt ";
  Put32(&header, fmtBytes);
  Put16(&header, asFloat ? 3 : 1);
  Put16(&header, 1);
  Put32(&header, static_cast<uint32_t>(rate));
  Put32(&header, static_cast<uint32_t>(rate) * bytes);
  Put16(&header, bytes);
  Put16(&header, static_cast<uint16_t>(bytes * 8));
  if (asFloat) {
    Put16(&header, 0);
    header += "fact";
    Put32(&header, 4);
    Put32(&header, static_cast<uint32_t>(song.size()));
  }
  header += "data";
  Put32(&header, static_cast<uint32_t>(dataBytes));

  // Written beside the target and swapped in at the end, so a failed write leaves an existing song
  // as it was.
  const std::string temp = kesh::CreateTempBeside(path);
  if (temp.empty()) return false;
  FILE* f = std::fopen(temp.c_str(), "wb");
  bool ok = f && std::fwrite(header.data(), 1, header.size(), f) == header.size();
  std::vector<char> block;
  for (size_t i = 0; ok && i < song.size(); i += 65536) {
    const size_t m = std::min<size_t>(65536, song.size() - i);
    block.resize(m * bytes);
    for (size_t k = 0; k < m; k++) {
      const float v = std::clamp(song[i + k], -1.0f, 1.0f);
      if (asFloat) {
        std::memcpy(&block[k * 4], &v, 4);
      } else {
        // Scaling by 32767 keeps +1 within 16 bits; -1 becomes -32767.
        const int16_t q = static_cast<int16_t>(std::lround(v * 32767.0f));
        block[k * 2] = static_cast<char>(q & 0xFF);
        block[k * 2 + 1] = static_cast<char>((q >> 8) & 0xFF);
      }
    }
    ok = std::fwrite(block.data(), 1, block.size(), f) == block.size();
  }
  // Buffered data may reach the disk only at fclose, so its failure counts as a failed write.
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) {
    std::remove(temp.c_str());
    return false;
  }
  return kesh::ReplaceWithTemp(temp, path);
}

}  // namespace sing
