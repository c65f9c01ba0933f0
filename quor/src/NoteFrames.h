#pragma once
// Small helpers over a unit's analysis frames that the note's parts share.

#include <algorithm>
#include <vector>

#include "quor/ZEPA.h"

namespace quor {

// The frame index at or before source sample s (0 before the first frame).
inline int FrameAt(const Quor_DB_Entry* entry, double s) {
  const Quor_DB_Frame* f = entry->Frames;
  int lo = 0, hi = entry->Frames_Index;
  if (s < f[0].Pos) return 0;
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (f[mid].Pos <= s) lo = mid; else hi = mid - 1;
  }
  return lo;
}

// The middle value (of an even count, the upper of the two middle ones).
inline double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

}  // namespace quor
