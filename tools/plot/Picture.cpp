/*
 * Draws one unit as a tall picture and saves it with a reduced copy. WritePictures sizes the
 * surface from the number of alias lanes, runs the panel functions from top to bottom and hands
 * the result to WritePng twice. The panels share a horizontal scale held by Canvas, so a sample
 * falls on the same x in the wave, spectrogram, F0 and alias panels. They also share one cairo
 * context whose colour, line width and font stay set between calls, so each function sets what it
 * needs. Drawing calls are not checked singly: cairo keeps the first error in the context, and it
 * is read once at the end.
 */
#include "Picture.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kesh/FFT.h"
#include "kesh/TempFile.h"
#include "kesh/Window.h"

namespace plot {

namespace {

// Layout, pixels.
constexpr int kLeft = 64, kRight = 16;
// The panels stack downwards, each top derived from the one above, so changing one height moves
// everything below it. The values come to a plot width of 1120, the spectrogram at 176, F0 at 382
// and the first alias lane at 518.
constexpr int kPlotWidth = kPictureWidth - kLeft - kRight;
constexpr int kHeaderTop = 0, kHeaderHeight = 30;
constexpr int kWaveTop = kHeaderTop + kHeaderHeight, kWaveHeight = 140;
constexpr int kSpecTop = kWaveTop + kWaveHeight + 6, kSpecHeight = 200;
constexpr int kF0Top = kSpecTop + kSpecHeight + 6, kF0Height = 130;
constexpr int kAliasTop = kF0Top + kF0Height + 6, kAliasLane = 18;
// Bounds the picture height: with 24 lanes the time axis starts at 518 + 24 * 18 + 2 = 952 and the
// picture is 1000 pixels high.
constexpr int kMaxAliasLanes = 24;
constexpr int kAxisHeight = 22, kLegendHeight = 22;
constexpr double kSpecTopHz = 8000, kSpecRangeDb = 75;
constexpr int kFFTPower = 10;  // 1024 points
constexpr double kF0LowHz = 50, kF0HighHz = 1000;

// Components run from 0 to 1, as cairo takes them.
struct Rgb {
  double r, g, b;
};
// The panels and DrawLegend use the same constants, so a colour changed here stays right in the
// legend.
constexpr Rgb kWaveColour{0.35, 0.38, 0.45}, kPulseColour{0.15, 0.35, 0.85}, kF0Colour{0.95, 0.45, 0.05},
    kPulseF0Colour{0.15, 0.35, 0.85}, kOnsetColour{0.85, 0.1, 0.1}, kInvarColour{0.1, 0.65, 0.25},
    kConsonantColour{0.95, 0.6, 0.75}, kPreutterColour{0.85, 0.1, 0.1}, kOverlapColour{0.1, 0.6, 0.2},
    kCutoffColour{0.4, 0.4, 0.4}, kTextColour{0.1, 0.1, 0.1}, kMarkColour{0.8, 0.05, 0.05};

void Colour(cairo_t* cr, Rgb c, double alpha = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// Text drawn with cairo's own fonts covers ASCII only; other characters show
// as '?' (the page names every unit in full).
std::string Printable(const std::string& s) {
  // Continuation bytes (0x80 to 0xbf) are dropped, so a character of several bytes gives a single
  // '?': the bytes 61 c3 a9 become "a?".
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else if (c >= 0xc0 || c < 0x80) {  // start of a character outside ASCII, or a control byte
      out += '?';
    }
  }
  return out;
}

// Here y is the baseline, not the top of the letters. The string goes through Printable because
// cairo puts the context into an error state on invalid UTF-8, and everything drawn afterwards
// would be lost. The font face, size and colour remain set after the call.
void Text(cairo_t* cr, double x, double y, const std::string& s, double size, Rgb c, bool bold = false) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  Colour(cr, c);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, Printable(s).c_str());
}

// Sets the size but not the face, so it measures in the face the last Text call chose. DrawHeader
// relies on this: it measures the bold title straight after drawing it.
double TextWidth(cairo_t* cr, const std::string& s, double size) {
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, Printable(s).c_str(), &e);
  return e.x_advance;
}

// Maps samples and frequencies to pixels for one unit. It keeps a reference, so the unit must
// outlive it. The length is at least 1, which keeps the divisions valid for an empty recording;
// code that indexes the samples must therefore still check their real size.
class Canvas {
 public:
  Canvas(const PlotUnit& u) : u_(u), n_(std::max<long long>(1, static_cast<long long>(u.samples.size()))) {}
  // Gives an absolute x, left margin included: with 112000 samples, sample 56000 lands on 64 + 560
  // = 624.
  double X(double sample) const { return kLeft + sample * kPlotWidth / static_cast<double>(n_); }
  // Takes a column counted from the left edge of the plot, not an absolute x as X returns. With
  // 112000 samples, column 3 starts at sample 300.
  long long SampleAt(double px) const { return static_cast<long long>(px * static_cast<double>(n_) / kPlotWidth); }
  // Logarithmic, so equal musical intervals have equal heights. 50 Hz lies on the bottom edge
  // (512) and 1000 Hz on the top (382); 200 Hz gives t = 0.46 and y of about 452. Values outside
  // stick to the edges. The frequency must be positive for the logarithm, which the callers
  // ensure.
  double F0Y(double hz) const {
    const double t = std::log(hz / kF0LowHz) / std::log(kF0HighHz / kF0LowHz);
    return kF0Top + kF0Height * (1 - std::clamp(t, 0.0, 1.0));
  }
  const PlotUnit& u_;
  long long n_;
};

void DrawWave(cairo_t* cr, const Canvas& c) {
  const PlotUnit& u = c.u_;
  cairo_set_source_rgb(cr, 0.97, 0.97, 0.98);
  cairo_rectangle(cr, kLeft, kWaveTop, kPlotWidth, kWaveHeight);
  cairo_fill(cr);
  const double mid = kWaveTop + kWaveHeight / 2.0, half = kWaveHeight / 2.0 - 4;
  float peak = 0;
  for (float s : u.samples) peak = std::max(peak, std::fabs(s));
  // Scales to the unit's own peak, so a quiet recording fills the panel too and heights cannot be
  // compared between units. Silence gets scale 0 and a flat line.
  const double scale = peak > 0 ? half / peak : 0;
  Colour(cr, kWaveColour);
  cairo_set_line_width(cr, 1);
  for (int px = 0; px < kPlotWidth; px++) {
    // Each column covers at least one sample, even when the wave has fewer samples than the plot
    // has columns: with 560 samples, columns 0 and 1 both show sample 0. The cap at the real size
    // leaves an empty range for an empty recording, which is skipped.
    long long a = c.SampleAt(px), b = std::max(a + 1, c.SampleAt(px + 1));
    b = std::min<long long>(b, static_cast<long long>(u.samples.size()));
    if (a >= b) continue;
    float lo = u.samples[a], hi = u.samples[a];
    for (long long i = a; i < b; i++) lo = std::min(lo, u.samples[i]), hi = std::max(hi, u.samples[i]);
    // The half pixel added at both ends keeps a column visible when its lowest and highest sample
    // are equal, since a line of zero length would draw nothing.
    cairo_move_to(cr, kLeft + px + 0.5, mid - hi * scale - 0.5);
    cairo_line_to(cr, kLeft + px + 0.5, mid - lo * scale + 0.5);
  }
  cairo_stroke(cr);
  // Pitch pulses: ticks along the top edge.
  Colour(cr, kPulseColour, 0.8);
  for (int p : u.pulses) {
    if (p < 0 || p >= c.n_) continue;
    // Half-pixel positions centre a line one pixel wide on a pixel column; on whole numbers it
    // would blur over two.
    const double x = std::floor(c.X(p)) + 0.5;
    cairo_move_to(cr, x, kWaveTop);
    cairo_line_to(cr, x, kWaveTop + 9);
  }
  cairo_stroke(cr);
  Text(cr, 6, kWaveTop + 14, "wave", 11, kTextColour);
}

// Linear ramp through a few colours, t in [0, 1].
void HeatColour(double t, unsigned char* r, unsigned char* g, unsigned char* b) {
  // Five stops make four segments. For t = 0.625 the scaled value is 2.5, so k = 2 and f = 0.5,
  // and red is 255 * 0.84 = 214.
  static const double stops[][3] = {{0, 0, 0.02}, {0.25, 0.05, 0.45}, {0.7, 0.15, 0.4}, {0.98, 0.55, 0.1}, {1, 1, 0.85}};
  const int n = 4;
  t = std::clamp(t, 0.0, 1.0) * n;
  // At t = 1 the scaled value is 4; the cap keeps k at 3 with f = 1, so k + 1 stays inside the
  // table and the last stop is reached exactly.
  const int k = std::min(n - 1, static_cast<int>(t));
  const double f = t - k;
  auto mix = [&](int ch) { return static_cast<unsigned char>(255 * (stops[k][ch] + f * (stops[k + 1][ch] - stops[k][ch]))); };
  *r = mix(0), *g = mix(1), *b = mix(2);
}

// Takes one windowed transform per pixel column, keeps the levels of all columns, and only then
// colours them, because the colour scale hangs on the loudest bin of the whole picture.
void DrawSpectrogram(cairo_t* cr, const Canvas& c) {
  const PlotUnit& u = c.u_;
  const int N = 1 << kFFTPower;
  // The panel never reaches above half the sample rate. At 44100 Hz it shows 8000 Hz in 185 bins;
  // at 8000 Hz it shows 4000 Hz in 512 bins.
  const double topHz = std::min(kSpecTopHz, u.sampleRate / 2.0);
  const int bins = std::max(1, static_cast<int>(topHz * N / u.sampleRate));
  std::vector<float> window(N), frame(N), re(N), im(N);
  Kesh_GenHanning_Gnrc_Float(window.data(), N);
  std::vector<float> db(static_cast<size_t>(kPlotWidth) * bins, -400.0f);
  float top = -400;
  for (int px = 0; px < kPlotWidth; px++) {
    const long long centre = c.SampleAt(px + 0.5);
    for (int i = 0; i < N; i++) {
      const long long s = centre - N / 2 + i;
      // The frame is centred on the column, so near both ends it reaches past the recording; those
      // places count as zero.
      frame[i] = s >= 0 && s < c.n_ && s < static_cast<long long>(u.samples.size()) ? u.samples[s] * window[i] : 0.0f;
    }
    Kesh_RFFT_Gnrc_Float(re.data(), im.data(), frame.data(), kFFTPower);
    for (int k = 0; k < bins; k++) {
      const float p = re[k] * re[k] + im[k] * im[k];
      // The logarithm of zero power would be minus infinity, so -400 stands in for it.
      const float v = p > 0 ? 10.0f * std::log10(p) : -400.0f;
      db[static_cast<size_t>(px) * bins + k] = v;
      top = std::max(top, v);
    }
  }
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPlotWidth, kSpecHeight);
  if (cairo_surface_status(img) == CAIRO_STATUS_SUCCESS) {
    // Cairo requires a flush before its pixels are written directly and a mark_dirty afterwards;
    // without them it may work from stale contents.
    cairo_surface_flush(img);
    unsigned char* data = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    for (int y = 0; y < kSpecHeight; y++) {
      // Row 0 is the top and so the highest frequency. With 185 bins, row 0 reads bin 184 and row
      // 199 reads bin 0. Fewer bins than rows repeat, more are skipped over.
      const int k = std::min(bins - 1, static_cast<int>((kSpecHeight - 1 - y + 0.5) * bins / kSpecHeight));
      for (int px = 0; px < kPlotWidth; px++) {
        // The colour range ends at the loudest bin and begins 75 dB below it: with a top of 20 dB,
        // a bin at -17.5 dB gives t = 0.5. HeatColour clamps what lies below.
        const double t = (db[static_cast<size_t>(px) * bins + k] - (top - kSpecRangeDb)) / kSpecRangeDb;
        unsigned char* p = data + y * stride + px * 4;  // native-endian xRGB
        unsigned char r, g, b;
        HeatColour(t, &r, &g, &b);
        *reinterpret_cast<uint32_t*>(p) = (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b;
      }
    }
    cairo_surface_mark_dirty(img);
    cairo_set_source_surface(cr, img, kLeft, kSpecTop);
    cairo_paint(cr);
  }
  cairo_surface_destroy(img);
  // Frequency axis.
  for (double hz = 0; hz <= topHz; hz += 2000) {
    const double y = kSpecTop + kSpecHeight * (1 - hz / topHz);
    char label[16];
    std::snprintf(label, sizeof label, "%g k", hz / 1000);
    Text(cr, kLeft - 6 - TextWidth(cr, label, 10), y + 4, label, 10, kTextColour);
  }
  Text(cr, 6, kSpecTop + 14, "Hz", 11, kTextColour);
}

void DrawF0(cairo_t* cr, const Canvas& c) {
  const PlotUnit& u = c.u_;
  cairo_set_source_rgb(cr, 0.97, 0.97, 0.98);
  cairo_rectangle(cr, kLeft, kF0Top, kPlotWidth, kF0Height);
  cairo_fill(cr);
  cairo_set_line_width(cr, 1);
  for (double hz : {100.0, 200.0, 400.0, 800.0}) {
    const double y = std::floor(c.F0Y(hz)) + 0.5;
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.88);
    cairo_move_to(cr, kLeft, y);
    cairo_line_to(cr, kLeft + kPlotWidth, y);
    cairo_stroke(cr);
    char label[16];
    std::snprintf(label, sizeof label, "%g", hz);
    Text(cr, kLeft - 6 - TextWidth(cr, label, 10), y + 4, label, 10, kTextColour);
  }
  Text(cr, 6, kF0Top + 14, "F0 Hz", 11, kTextColour);
  // F0 from the spacing of neighbouring pulses.
  Colour(cr, kPulseF0Colour, 0.55);
  for (size_t i = 1; i < u.pulses.size(); i++) {
    const int d = u.pulses[i] - u.pulses[i - 1];
    // Repeated or descending pulse positions give no usable spacing, and a zero would divide by
    // zero.
    if (d <= 0 || u.pulses[i] >= c.n_) continue;
    // One pulse interval is one period: 220 samples at 44100 Hz make about 200 Hz. The dot sits
    // midway between the two pulses.
    const double hz = static_cast<double>(u.sampleRate) / d;
    // Dropped here because F0Y would otherwise pin such values to the panel's edge as if they were
    // measured there.
    if (hz < kF0LowHz || hz > kF0HighHz) continue;
    cairo_arc(cr, c.X((u.pulses[i] + u.pulses[i - 1]) / 2.0), c.F0Y(hz), 1.2, 0, 2 * M_PI);
    cairo_fill(cr);
  }
  // F0 of the frames, joined where neighbouring frames are voiced.
  Colour(cr, kF0Colour);
  cairo_set_line_width(cr, 2);
  // True while the path has a point to join on to. An unvoiced frame clears it, so the curve
  // breaks there instead of bridging the gap.
  bool open = false;
  for (const FramePoint& f : u.frames) {
    if (f.f0 <= 0 || f.pos >= c.n_) {
      open = false;
      continue;
    }
    const double x = c.X(f.pos), y = c.F0Y(f.f0);
    if (open) cairo_line_to(cr, x, y); else cairo_move_to(cr, x, y);
    open = true;
  }
  cairo_stroke(cr);
}

// Onset and invariant region over the wave, spectrogram and F0 panels.
void DrawFindings(cairo_t* cr, const Canvas& c) {
  const PlotUnit& u = c.u_;
  if (!u.analysed) return;
  const double top = kWaveTop, bottom = kF0Top + kF0Height;
  // The region is at least one pixel wide, so a very short one still shows.
  const double l = c.X(u.invarLeft), r = std::max(c.X(u.invarRight), l + 1);
  Colour(cr, kInvarColour, 0.18);
  cairo_rectangle(cr, l, top, r - l, bottom - top);
  cairo_fill(cr);
  Colour(cr, kInvarColour);
  cairo_set_line_width(cr, 1.5);
  for (double x : {l, r}) {
    cairo_move_to(cr, x, top);
    cairo_line_to(cr, x, bottom);
  }
  cairo_stroke(cr);
  Text(cr, l + 3, bottom - 5, "invariant", 10, kInvarColour, true);
  const double v = c.X(u.vot);
  Colour(cr, kOnsetColour);
  cairo_set_line_width(cr, 2);
  cairo_move_to(cr, v, top);
  cairo_line_to(cr, v, bottom);
  cairo_stroke(cr);
  Text(cr, v + 3, top + 24, "VOT", 10, kOnsetColour, true);
}

void Tick(cairo_t* cr, double x, double y0, double y1, Rgb colour, double width) {
  Colour(cr, colour);
  cairo_set_line_width(cr, width);
  cairo_move_to(cr, x, y0);
  cairo_line_to(cr, x, y1);
  cairo_stroke(cr);
}

// Both WritePictures, for the height, and DrawAliases, for the drawing, count lanes here, so the
// lanes fit the picture.
int AliasLanes(const PlotUnit& u) { return std::min<int>(static_cast<int>(u.aliases.size()), kMaxAliasLanes); }

void DrawAliases(cairo_t* cr, const Canvas& c) {
  const PlotUnit& u = c.u_;
  for (int i = 0; i < AliasLanes(u); i++) {
    const zepa::OtoAlias& a = u.aliases[i];
    const AliasSpan s = AliasSamples(a, u.sampleRate, c.n_);
    const double y = kAliasTop + i * kAliasLane, h = kAliasLane - 3;
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.96);
    cairo_rectangle(cr, kLeft, y, kPlotWidth, h);
    cairo_fill(cr);
    // A cutoff before the offset is raised to it, so the bar's width cannot become negative. The
    // consonant part is likewise limited to the bar.
    const double xo = c.X(s.offset), xc = c.X(s.consonant), xe = c.X(std::max(s.cutoff, s.offset));
    cairo_set_source_rgb(cr, 0.8, 0.82, 0.86);
    cairo_rectangle(cr, xo, y, xe - xo, h);
    cairo_fill(cr);
    Colour(cr, kConsonantColour);
    cairo_rectangle(cr, xo, y, std::max(0.0, std::min(xc, xe) - xo), h);
    cairo_fill(cr);
    // The ticks come after the fills, which would otherwise cover them.
    Tick(cr, xo, y, y + h, kTextColour, 1.5);
    Tick(cr, xe, y, y + h, kCutoffColour, 1.5);
    Tick(cr, c.X(s.preutterance), y - 1, y + h + 1, kPreutterColour, 2);
    Tick(cr, c.X(s.overlap), y - 1, y + h + 1, kOverlapColour, 2);
    const std::string label = "#" + std::to_string(i + 1);
    Text(cr, kLeft - 6 - TextWidth(cr, label, 10), y + h - 3, label, 10, kTextColour);
    // The name after the consonant, or wherever it fits.
    const double w = TextWidth(cr, a.alias, 10);
    // First choice is inside the bar after the consonant, then right of the bar, then so that it
    // ends just before the bar's end; the next line keeps it from starting left of the plot.
    const double at = xc + 4 + w < xe ? xc + 4 : xe + 4 + w < kLeft + kPlotWidth ? xe + 4 : xe - 4 - w;
    Text(cr, std::max<double>(kLeft, at), y + h - 3, a.alias, 10, kTextColour);
  }
}

void DrawTimeAxis(cairo_t* cr, const Canvas& c, double y) {
  const double seconds = static_cast<double>(c.n_) / c.u_.sampleRate;
  // Takes the first step that gives at most 14 intervals: 3 s makes 60, 30, then 15 intervals, so
  // it settles on 0.5 s with seven ticks. Beyond 14 minutes the step stays at 60 s.
  double step = 0.05;
  for (double s : {0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 30.0, 60.0})
    if (seconds / step > 14) step = s;
  cairo_set_line_width(cr, 1);
  for (int k = 0; k * step <= seconds; k++) {
    const double x = std::floor(c.X(k * step * c.u_.sampleRate)) + 0.5;
    Tick(cr, x, y, y + 5, kTextColour, 1);
    char label[16];
    std::snprintf(label, sizeof label, "%g", k * step);
    Text(cr, x - TextWidth(cr, label, 10) / 2, y + 16, label, 10, kTextColour);
  }
  Text(cr, 6, y + 16, "s", 11, kTextColour);
}

void DrawLegend(cairo_t* cr, double y) {
  struct Item {
    Rgb colour;
    const char* text;
  };
  const Item items[] = {{kPulseColour, "pitch pulses"}, {kF0Colour, "F0 (frames)"}, {kPulseF0Colour, "F0 (pulses)"},
                        {kOnsetColour, "onset (VOT)"},  {kInvarColour, "invariant region"},
                        {kTextColour, "alias offset"},  {kConsonantColour, "consonant"},
                        {kCutoffColour, "cutoff"},      {kPreutterColour, "preutterance"},
                        {kOverlapColour, "overlap"}};
  double x = kLeft;
  for (const Item& it : items) {
    Colour(cr, it.colour);
    cairo_rectangle(cr, x, y + 4, 10, 10);
    cairo_fill(cr);
    Text(cr, x + 14, y + 13, it.text, 10, kTextColour);
    x += 14 + TextWidth(cr, it.text, 10) + 14;
  }
}

void DrawHeader(cairo_t* cr, const PlotUnit& u, const std::vector<Mark>& marks) {
  std::string line = u.name;
  char info[96];
  // A unit without a wave may still have sample rate 0, so the length is worked out only when one
  // was loaded.
  if (u.waveLoaded) {
    std::snprintf(info, sizeof info, "   %.3f s, %d Hz", static_cast<double>(u.samples.size()) / u.sampleRate,
                  u.sampleRate);
    line += info;
  }
  Text(cr, 8, 20, line, 14, kTextColour, true);
  double x = 8 + TextWidth(cr, line, 14) + 18;
  for (const Mark& m : marks) {
    Text(cr, x, 20, "[" + m.text + "]", 12, kMarkColour);
    x += TextWidth(cr, "[" + m.text + "]", 12) + 8;
  }
}

// Returns an empty string on success. The target is replaced only after cairo has written the
// whole PNG to the temporary file, so a failed encoding leaves an earlier picture in place.
std::string WritePng(cairo_surface_t* surface, const std::string& target) {
  const std::string temp = kesh::CreateTempBeside(target);
  if (temp.empty()) return "cannot create a file beside '" + target + "'";
  const cairo_status_t st = cairo_surface_write_to_png(surface, temp.c_str());
  if (st != CAIRO_STATUS_SUCCESS) {
    unlink(temp.c_str());
    return "cannot write '" + target + "': " + cairo_status_to_string(st);
  }
  if (!kesh::ReplaceWithTemp(temp, target)) return "cannot replace '" + target + "'";
  return "";
}

}  // namespace

std::string WritePictures(const PlotUnit& u, const std::vector<Mark>& marks, const std::string& png,
                          const std::string& thumb, int* thumbHeight) {
  const int lanes = AliasLanes(u);
  // Without lanes the axis moves up into the gap left for them: 514, for a height of 562. Three
  // lanes give 574 and 622.
  const int axisTop = kAliasTop + lanes * kAliasLane + (lanes ? 2 : -4);
  const int height = axisTop + kAxisHeight + kLegendHeight + 4;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPictureWidth, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  DrawHeader(cr, u, marks);
  if (u.waveLoaded) {
    const Canvas canvas(u);
    DrawWave(cr, canvas);
    DrawSpectrogram(cr, canvas);
    DrawF0(cr, canvas);
    DrawFindings(cr, canvas);
    DrawAliases(cr, canvas);
    DrawTimeAxis(cr, canvas, axisTop);
  }
  DrawLegend(cr, axisTop + kAxisHeight);
  std::string error = cairo_status(cr) != CAIRO_STATUS_SUCCESS ? std::string("drawing failed: ") +
                                                                      cairo_status_to_string(cairo_status(cr))
                                                                : "";
  // Only the context ends here; the surface is still needed for both files.
  cairo_destroy(cr);
  if (error.empty()) error = WritePng(surface, png);

  // The small copy: the whole picture scaled down.
  const double scale = static_cast<double>(kThumbWidth) / kPictureWidth;
  *thumbHeight = std::max(1, static_cast<int>(std::lround(height * scale)));
  if (error.empty()) {
    cairo_surface_t* small = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kThumbWidth, *thumbHeight);
    cairo_t* sc = cairo_create(small);
    // The scale has to be set before the source, because cairo fixes the source's placement by the
    // transformation in force at that moment. The filter comes after, since it belongs to the
    // pattern the source call creates.
    cairo_scale(sc, scale, scale);
    cairo_set_source_surface(sc, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(sc), CAIRO_FILTER_GOOD);
    cairo_paint(sc);
    if (cairo_status(sc) != CAIRO_STATUS_SUCCESS)
      error = std::string("drawing failed: ") + cairo_status_to_string(cairo_status(sc));
    cairo_destroy(sc);
    if (error.empty()) error = WritePng(small, thumb);
    cairo_surface_destroy(small);
  }
  cairo_surface_destroy(surface);
  return error;
}

// Call it when no cairo object is alive any more. Cairo goes first because its font caches hold
// fontconfig objects, which must be released before FcFini.
void ReleaseDrawingCaches() {
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace plot
