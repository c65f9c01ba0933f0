/*
 * Measures a unit's loudness and sets it against the unit's timing and F0 to find what deserves a
 * look. FindMarks drives the checks and takes the loudest 20 ms as its reference, so its
 * thresholds follow the recording's own level. LevelAround and PeakLevelDb both go through
 * LevelDb, which clips its range to the samples. AliasSamples stands apart and turns an alias's
 * milliseconds into sample positions.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "PlotUnit.h"

namespace plot {

namespace {

// Floor of the level scale: LevelDb returns it for empty ranges and digital silence, which have no
// finite level.
constexpr double kSilentDb = -200.0;

std::string Seconds(long long samples, int rate) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f s", rate > 0 ? static_cast<double>(samples) / rate : 0.0);
  return buf;
}

// Level of the 20 ms around a position.
double LevelAround(const PlotUnit& u, long long pos) {
  const long long half = u.sampleRate / 100;
  return LevelDb(u.samples, pos - half, pos + half);
}

}  // namespace

// The page uses these strings as CSS classes and in data- attribute names, so kStyle has to follow
// a rename.
const char* MarkClass(MarkKind kind) {
  switch (kind) {
    case MarkKind::kFailed: return "failed";
    case MarkKind::kNoVoice: return "novoice";
    case MarkKind::kLateOnset: return "lateonset";
    case MarkKind::kQuietRegion: return "quietregion";
    case MarkKind::kOctaveJump: return "octavejump";
  }
  return "";
}

int VoicedFrameCount(const PlotUnit& unit) {
  return static_cast<int>(std::count_if(unit.frames.begin(), unit.frames.end(),
                                        [](const FramePoint& f) { return f.f0 > 0; }));
}

double LevelDb(const std::vector<float>& samples, long long from, long long to) {
  from = std::max(0LL, from);
  to = std::min(static_cast<long long>(samples.size()), to);
  if (to <= from) return kSilentDb;
  double sum = 0;
  for (long long i = from; i < to; i++) sum += static_cast<double>(samples[i]) * samples[i];
  const double ms = sum / static_cast<double>(to - from);
  return ms > 0 ? std::max(kSilentDb, 10.0 * std::log10(ms)) : kSilentDb;
}

double PeakLevelDb(const std::vector<float>& samples, int sampleRate) {
  const long long hop = std::max(1, sampleRate / 100);
  const long long n = static_cast<long long>(samples.size());
  double peak = kSilentDb;
  // Windows of two hops advance by one, so they overlap by half and the last one reaches the end;
  // the test for 0 gives even a very short wave one window.
  for (long long at = 0; at == 0 || at + hop < n; at += hop) peak = std::max(peak, LevelDb(samples, at, at + 2 * hop));
  return peak;
}

std::vector<Mark> FindMarks(const PlotUnit& u) {
  std::vector<Mark> marks;
  if (!u.failure.empty()) marks.push_back({MarkKind::kFailed, u.failure});
  if (!u.waveLoaded) return marks;
  if (VoicedFrameCount(u) == 0) marks.push_back({MarkKind::kNoVoice, "no voiced frames"});
  if (!u.analysed) return marks;

  if (u.vot > u.invarLeft)
    marks.push_back({MarkKind::kLateOnset, "onset at " + Seconds(u.vot, u.sampleRate) +
                                               " is after the start of the invariant region at " +
                                               Seconds(u.invarLeft, u.sampleRate)});

  const double peak = PeakLevelDb(u.samples, u.sampleRate);
  // An empty or reversed region is judged by the 20 ms around its left edge, since LevelDb would
  // call an empty range silent.
  const double region = u.invarRight > u.invarLeft ? LevelDb(u.samples, u.invarLeft, u.invarRight)
                                                   : LevelAround(u, u.invarLeft);
  if (region < peak - kQuietBelowPeakDb) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "invariant region in a quiet part (%.0f dB below the loudest)",
                  region <= kSilentDb ? peak - kSilentDb : peak - region);
    marks.push_back({MarkKind::kQuietRegion, buf});
  }

  // Octave jumps between neighbouring voiced frames where the voice is loud
  // (the tails of a unit fade into breath, where any F0 is noise).
  int jumps = 0;
  char first[128] = "";
  for (size_t i = 1; i < u.frames.size(); i++) {
    const FramePoint& a = u.frames[i - 1];
    const FramePoint& b = u.frames[i];
    if (a.f0 <= 0 || b.f0 <= 0) continue;
    // The absolute log ratio treats rises and falls alike: 100 to 210 Hz and 210 to 100 Hz both
    // give 1.07.
    if (std::fabs(std::log2(static_cast<double>(b.f0) / a.f0)) <= kOctave) continue;
    if (LevelAround(u, a.pos) < peak - kJumpLevelBelowPeakDb || LevelAround(u, b.pos) < peak - kJumpLevelBelowPeakDb)
      continue;
    if (jumps++ == 0)
      std::snprintf(first, sizeof first, "first at %s, %.0f to %.0f Hz", Seconds(b.pos, u.sampleRate).c_str(), a.f0,
                    b.f0);
  }
  if (jumps > 0)
    marks.push_back({MarkKind::kOctaveJump, "F0 jumps of more than an octave: " + std::to_string(jumps) + " (" +
                                                first + ")"});
  return marks;
}

AliasSpan AliasSamples(const zepa::OtoAlias& a, int rate, long long size) {
  auto at = [&](double ms) {
    const double s = std::round(ms * rate / 1000.0);
    if (!(s > 0)) return 0LL;  // also NaN
    return s >= static_cast<double>(size) ? size : static_cast<long long>(s);
  };
  AliasSpan s;
  s.offset = at(a.offset);
  s.consonant = at(a.offset + a.consonant);
  // A negative cutoff counts forward from the offset, a positive one back from the end. At 1000 Hz
  // with 1000 samples and an offset of 50, -200 gives 250 and 100 gives 900.
  if (a.cutoff < 0)
    s.cutoff = at(a.offset - a.cutoff);
  else if (a.cutoff > 0)
    s.cutoff = at(static_cast<double>(size) * 1000.0 / rate - a.cutoff);
  else
    s.cutoff = size;
  s.preutterance = at(a.offset + a.preutterance);
  s.overlap = at(a.offset + a.overlap);
  return s;
}

}  // namespace plot
