// zepa-plot's judgement of a unit (the marks), the alias times it draws and
// the links of its page, on small made-up units whose answer is known.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Page.h"
#include "PlotUnit.h"
#include "Signals.h"

namespace {

using plot::FramePoint;
using plot::MarkKind;
using plot::PlotUnit;

// Divides evenly by 20, 10, 5 and 2, so the integer arithmetic below gives exact sample positions,
// such as 2205 for 0.05 s and 26460 for 0.6 s.
constexpr int kRate = 44100;

// One second: a loud 220 Hz tone over [0, 0.6 s), near silence after it;
// frames every 256 samples from 0.1 s to 0.9 s at 220 Hz; onset at 0.05 s,
// invariant region 0.2 to 0.5 s.
PlotUnit GoodUnit() {
  PlotUnit u;
  u.name = "tone";
  u.waveLoaded = u.analysed = true;
  u.sampleRate = kRate;
  u.samples = zepa_test::Sine(220, 0.5, kRate);
  // A factor of 1e-3 is 60 dB down: the tail peaks near 0.0005 against 0.5, quiet but not zero.
  for (int i = kRate * 6 / 10; i < kRate; i++) u.samples[i] *= 1e-3f;
  for (int pos = kRate / 10; pos < kRate * 9 / 10; pos += 256) u.frames.push_back({pos, 220.0f});
  u.vot = kRate / 20;
  u.invarLeft = kRate / 5;
  u.invarRight = kRate / 2;
  return u;
}

// Keeps the order of FindMarks, so the expected lists fix the order of the marks as well as their
// kinds.
std::vector<MarkKind> Kinds(const PlotUnit& u) {
  std::vector<MarkKind> k;
  for (const plot::Mark& m : plot::FindMarks(u)) k.push_back(m.kind);
  return k;
}

// Sets the F0 of the frames in [from, to) seconds.
void SetF0(PlotUnit* u, double from, double to, float f0) {
  // The span 0.30 to 0.32 s covers samples 13230 to 14111 and so changes three frames, at 13370,
  // 13626 and 13882.
  for (FramePoint& f : u->frames)
    if (f.pos >= from * kRate && f.pos < to * kRate) f.f0 = f0;
}

// Octave jumps are a matter of ratio: 470 / 220 = 2.14 and 220 / 105 = 2.10 are past the factor 2
// and marked, while 435 / 220 = 1.98 is not.
TEST(PlotChecks, MarksOfMadeUpUnits) {
  struct Case {
    const char* name;
    void (*change)(PlotUnit*);
    std::vector<MarkKind> marks;
  } const cases[] = {
      {"a good unit", [](PlotUnit*) {}, {}},
      {"analysis failed, wave shown",
       [](PlotUnit* u) {
         u->analysed = false;
         u->frames.clear();
         u->failure = "analysis failed: no F0";
       },
       {MarkKind::kFailed, MarkKind::kNoVoice}},
      {"wave does not load",
       [](PlotUnit* u) {
         *u = PlotUnit();
         // The reset unit has no frames either, yet only kFailed is due; the case before, whose
         // wave is loaded, gets kNoVoice as well.
         u->failure = "the wave does not load";
       },
       {MarkKind::kFailed}},
      {"frames without a first harmonic", [](PlotUnit* u) { SetF0(u, 0, 1, 0); }, {MarkKind::kNoVoice}},
      {"onset inside the invariant region", [](PlotUnit* u) { u->vot = kRate * 3 / 10; }, {MarkKind::kLateOnset}},
      {"onset after the invariant region", [](PlotUnit* u) { u->vot = kRate * 7 / 10; }, {MarkKind::kLateOnset}},
      {"onset at the region's start", [](PlotUnit* u) { u->vot = u->invarLeft; }, {}},
      {"invariant region in the quiet tail",
       [](PlotUnit* u) {
         u->invarLeft = kRate * 7 / 10;
         u->invarRight = kRate * 9 / 10;
       },
       {MarkKind::kQuietRegion}},
      {"empty invariant region in the quiet tail", [](PlotUnit* u) { u->invarLeft = u->invarRight = kRate * 8 / 10; },
       {MarkKind::kQuietRegion}},
      {"region in a silent wave",
       [](PlotUnit* u) {
         // Only the first 0.1 s stays loud. The region then holds exact zeros, whose level in dB
         // would be minus infinity, and it still has to be marked.
         std::fill(u->samples.begin() + kRate / 10, u->samples.end(), 0.0f);
         u->invarLeft = kRate * 7 / 10;
         u->invarRight = kRate * 9 / 10;
       },
       {MarkKind::kQuietRegion}},
      {"octave jump where the voice is loud", [](PlotUnit* u) { SetF0(u, 0.30, 0.32, 470); }, {MarkKind::kOctaveJump}},
      {"octave drop where the voice is loud", [](PlotUnit* u) { SetF0(u, 0.30, 0.32, 105); }, {MarkKind::kOctaveJump}},
      {"just under an octave", [](PlotUnit* u) { SetF0(u, 0.30, 0.32, 435); }, {}},
      {"jump in the quiet tail", [](PlotUnit* u) { SetF0(u, 0.70, 0.72, 600); }, {}},
      {"jump across an unvoiced frame",
       [](PlotUnit* u) {
         SetF0(u, 0.30, 0.31, 0);
         // 600 Hz runs on to the last frame, since a return to 220 Hz would itself be a jump. The
         // frames at 13370 and 13626 have no F0 and part the two pitches, so the step from 220 to
         // 600 Hz does not count.
         SetF0(u, 0.31, 1, 600);
       },
       {}},
  };
  for (const Case& c : cases) {
    PlotUnit u = GoodUnit();
    c.change(&u);
    EXPECT_EQ(Kinds(u), c.marks) << c.name;
  }
}

TEST(PlotChecks, OctaveJumpsAreCountedAndLocated) {
  PlotUnit u = GoodUnit();
  SetF0(&u, 0.30, 0.32, 470);  // up and down again: two jumps
  const std::vector<plot::Mark> marks = plot::FindMarks(u);
  ASSERT_EQ(marks.size(), 1u);
  // Both jumps share one mark. The space after the 2 keeps a count such as 20 from matching.
  EXPECT_NE(marks[0].text.find("octave: 2 "), std::string::npos) << marks[0].text;
  EXPECT_NE(marks[0].text.find("220 to 470 Hz"), std::string::npos) << marks[0].text;
}

TEST(PlotChecks, AliasTimes) {
  // 1 s of wave at 1000 Hz: one sample per millisecond.
  struct Case {
    const char* name;
    double offset, consonant, cutoff, preutterance, overlap;
    // Consonant, preutterance and overlap count from the offset: 100 + 50 = 150, 100 + 80 = 180,
    // 100 + 20 = 120. The cutoff depends on its sign: -300 gives 100 + 300 = 400, 200 gives 1000 -
    // 200 = 800. Results are held within 0 to 1000, so 10 - 40 becomes 0 and 900 + 300 becomes
    // 1000.
    plot::AliasSpan want;
  } const cases[] = {
      {"negative cutoff: length after the offset", 100, 50, -300, 80, 20, {100, 150, 400, 180, 120}},
      {"positive cutoff: before the end", 100, 50, 200, 80, 20, {100, 150, 800, 180, 120}},
      {"zero cutoff: the end", 100, 50, 0, 80, 20, {100, 150, 1000, 180, 120}},
      {"negative overlap clamps at the start", 10, 50, -100, 30, -40, {10, 60, 110, 40, 0}},
      {"past the end clamps at the end", 900, 300, -400, 200, 20, {900, 1000, 1000, 1000, 920}},
  };
  for (const Case& c : cases) {
    zepa::OtoAlias a;
    a.offset = c.offset, a.consonant = c.consonant, a.cutoff = c.cutoff;
    a.preutterance = c.preutterance, a.overlap = c.overlap;
    const plot::AliasSpan s = plot::AliasSamples(a, 1000, 1000);
    EXPECT_EQ(s.offset, c.want.offset) << c.name;
    EXPECT_EQ(s.consonant, c.want.consonant) << c.name;
    EXPECT_EQ(s.cutoff, c.want.cutoff) << c.name;
    EXPECT_EQ(s.preutterance, c.want.preutterance) << c.name;
    EXPECT_EQ(s.overlap, c.want.overlap) << c.name;
  }
}

TEST(PlotPage, LinksAndTextAreEscaped) {
  // A bare '#' or '?' would end the path of a link and a bare '%' would start an escape, so they
  // are encoded; '/' stays, as it separates folders.
  EXPECT_EQ(plot::UrlPath("units/_\xE3\x81\x8B a%#?.png"), "units/_%E3%81%8B%20a%25%23%3F.png");
  EXPECT_EQ(plot::HtmlText("<b>\"a\" & 'b'</b>"), "&lt;b&gt;&quot;a&quot; &amp; &#39;b&#39;&lt;/b&gt;");

  // A unit name with markup stays text in the page.
  PlotUnit u = GoodUnit();
  u.name = "<img src=x onerror=alert(1)>";
  u.fileStem = "x";
  const std::string page = plot::PageHtml("bank", {{&u, {}, 10, true}});
  // The two checks need each other: without the second, a page that left the name out altogether
  // would pass.
  EXPECT_EQ(page.find("<img src=x"), std::string::npos);
  EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
}

}  // namespace
