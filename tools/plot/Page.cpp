/*
 * Renders the report as one HTML string, a table row per PageRow, with the style sheet and script
 * embedded and the pictures linked. PageHtml puts each row together from cells: NumberCells and
 * AliasCell supply the unit's figures, and Cell wraps markup that is already finished. Names,
 * aliases and mark texts therefore have to pass HtmlText before they get to Cell, and picture
 * paths pass UrlPath.
 */
#include "Page.h"

#include <algorithm>
#include <cstdio>

namespace plot {

namespace {

// The rule on #only uses the ~ selector, which reaches later siblings: the checkbox has to stay
// ahead of the table and under the same parent. The classes beside .mark are MarkClass's strings.
const char kStyle[] = R"(
body { font-family: sans-serif; margin: 1.5em; color: #1a1a1a; }
h1 { font-size: 1.3em; }
table { border-collapse: collapse; }
th, td { border-bottom: 1px solid #ddd; padding: 4px 8px; text-align: left; vertical-align: top; font-size: 0.9em; }
th { background: #f0f0f3; position: sticky; top: 0; }
td.num { text-align: right; white-space: nowrap; font-variant-numeric: tabular-nums; }
tr.marked { background: #fff1f0; }
.mark { display: inline-block; margin: 1px 0; padding: 1px 6px; border-radius: 3px; color: #fff; background: #c0392b; }
.mark.quietregion, .mark.lateonset, .mark.octavejump { background: #d35400; }
.ok { color: #1e8449; }
img { display: block; border: 1px solid #ccc; }
img.broken { outline: 3px solid #c0392b; }
ol.aliases { margin: 0; padding-left: 1.6em; }
#only:checked ~ table tr.unit:not(.marked) { display: none; }
.legend { font-size: 0.85em; color: #555; max-width: 60em; }
)";

// Runs on the load event, when each picture has either arrived or failed; a failed one has a
// naturalWidth of 0. With one of four missing, the body gets data-images-loaded set to 3/4.
const char kScript[] = R"(
window.addEventListener('load', function () {
  var images = document.querySelectorAll('img'), loaded = 0;
  images.forEach(function (image) {
    var ok = image.complete && image.naturalWidth > 0;
    image.dataset.loaded = ok ? 'yes' : 'no';
    if (ok) loaded++; else image.classList.add('broken');
  });
  document.body.dataset.imagesLoaded = loaded + '/' + images.length;
});
)";

// Both values are passed as doubles, so fmt may hold only floating conversions; a format with just
// one ignores b. Results beyond 63 characters are cut.
std::string Format(const char* fmt, double a, double b = 0) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

std::string Cell(const std::string& html, bool numeric = false) {
  return numeric ? "<td class=\"num\">" + html + "</td>" : "<td>" + html + "</td>";
}

std::string NumberCells(const PlotUnit& u) {
  std::string s;
  // A rate of 1 replaces one that is not positive, so the divisions below stay defined.
  const double rate = u.sampleRate > 0 ? u.sampleRate : 1;
  s += Cell(u.waveLoaded ? Format("%.3f s", u.samples.size() / rate) : "", true);
  // Five empty cells stand for the onset, region, F0, frame and pulse columns, which keeps the
  // later columns in line with the header.
  if (!u.analysed) return s + Cell("", true) + Cell("", true) + Cell("", true) + Cell("", true) + Cell("", true);
  s += Cell(Format("%.3f s", u.vot / rate), true);
  s += Cell(Format("%.3f&ndash;%.3f s", u.invarLeft / rate, u.invarRight / rate), true);
  // F0 of the voiced frames inside the invariant region, and over the unit.
  std::vector<float> inside, all;
  for (const FramePoint& f : u.frames) {
    if (f.f0 <= 0) continue;
    all.push_back(f.f0);
    if (f.pos >= u.invarLeft && f.pos <= u.invarRight) inside.push_back(f.f0);
  }
  std::string f0;
  if (!inside.empty()) {
    // A partial sort puts the middle element in place; for an even count it is the upper one, so
    // 100, 200, 300 and 400 Hz give 300.
    std::nth_element(inside.begin(), inside.begin() + inside.size() / 2, inside.end());
    f0 = Format("%.1f Hz", inside[inside.size() / 2]);
  }
  if (!all.empty()) {
    const auto [lo, hi] = std::minmax_element(all.begin(), all.end());
    f0 += (f0.empty() ? "" : "<br>") + Format("(%.0f&ndash;%.0f)", *lo, *hi);
  }
  s += Cell(f0, true);
  s += Cell(std::to_string(VoicedFrameCount(u)) + " / " + std::to_string(u.frames.size()), true);
  s += Cell(std::to_string(u.pulses.size()), true);
  return s;
}

std::string AliasCell(const PlotUnit& u) {
  if (u.aliases.empty()) return Cell("");
  std::string s = "<ol class=\"aliases\">";
  for (const zepa::OtoAlias& a : u.aliases) {
    char nums[160];
    // The tooltip takes only formatted numbers and needs no escaping, while the alias text goes
    // through HtmlText.
    std::snprintf(nums, sizeof nums, "%g, %g, %g, %g, %g", a.offset, a.consonant, a.cutoff, a.preutterance,
                  a.overlap);
    s += "<li title=\"offset, consonant, cutoff, preutterance, overlap (ms): " + std::string(nums) + "\">" +
         HtmlText(a.alias) + "</li>";
  }
  return Cell(s + "</ol>");
}

}  // namespace

// Percent-encodes byte by byte and keeps slashes as separators: a space becomes %20, the UTF-8
// bytes C3 A9 become %C3%A9. The bytes are read as unsigned char because a negative value would
// index outside hex.
std::string UrlPath(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Makes one pass over the input, so the ampersands it adds are not escaped again. Both kinds of
// quote are replaced, which lets the result stand inside an attribute.
std::string HtmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string PageHtml(const std::string& title, const std::vector<PageRow>& rows) {
  int marked = 0;
  for (const PageRow& r : rows) marked += r.marks.empty() ? 0 : 1;
  std::string h = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>zepa-plot: " +
                  HtmlText(title) + "</title>\n<style>" + kStyle + "</style>\n<script>" + kScript +
                  "</script>\n</head>\n<body>\n";
  h += "<h1>" + HtmlText(title) + "</h1>\n";
  h += "<p>" + std::to_string(rows.size()) + " units, " + std::to_string(marked) +
       " marked. Click a picture for the full size.</p>\n";
  h += "<p class=\"legend\">Pictures: waveform with the pitch pulses (blue ticks), spectrogram up to 8 kHz, F0 of the "
       "frames (orange) and of the pulse spacing (blue dots), the onset (red line), the invariant region (green), "
       "and one lane per oto.ini alias: offset to cutoff (grey), consonant (pink), preutterance (red) and overlap "
       "(green).</p>\n";
  h += "<input type=\"checkbox\" id=\"only\"><label for=\"only\"> only marked units</label>\n";
  h += "<table>\n<thead><tr><th>Unit</th><th>Picture</th><th>Length</th><th>Onset</th><th>Invariant region</th>"
       "<th>F0 (median there, range)</th><th>Voiced frames</th><th>Pulses</th><th>Aliases</th><th>Marks</th>"
       "</tr></thead>\n<tbody>\n";
  for (const PageRow& r : rows) {
    const PlotUnit& u = *r.unit;
    const std::string name = HtmlText(u.name);
    h += "<tr class=\"unit" + std::string(r.marks.empty() ? "" : " marked") + "\" data-unit=\"" + name + "\"";
    // FindMarks gives each kind at most once per unit, so its marks do not repeat an attribute in
    // the tag.
    for (const Mark& m : r.marks) h += std::string(" data-") + MarkClass(m.kind) + "=\"yes\"";
    h += ">";
    h += Cell("<b>" + name + "</b>" + (u.source.empty() ? "" : "<br><small>" + HtmlText(u.source) + "</small>"));
    if (r.pictured) {
      // AssignFileStems must have set fileStem by now. UrlPath leaves no quote or ampersand in its
      // result, so the paths go into the attributes as they are.
      const std::string full = UrlPath(std::string(kPictureFolder) + "/" + u.fileStem + ".png");
      const std::string small = UrlPath(std::string(kThumbFolder) + "/" + u.fileStem + ".png");
      h += Cell("<a href=\"" + full + "\"><img src=\"" + small + "\" width=\"" + std::to_string(kThumbWidth) + "\" height=\"" +
                std::to_string(r.thumbHeight) + "\" alt=\"" + name + "\"></a>");
    } else {
      h += Cell("no picture");
    }
    h += NumberCells(u);
    h += AliasCell(u);
    std::string marks;
    for (const Mark& m : r.marks)
      marks += std::string(marks.empty() ? "" : "<br>") + "<span class=\"mark " + MarkClass(m.kind) + "\">" +
               HtmlText(m.text) + "</span>";
    h += Cell(marks.empty() ? "<span class=\"ok\">ok</span>" : marks);
    h += "</tr>\n";
  }
  h += "</tbody>\n</table>\n</body>\n</html>\n";
  return h;
}

}  // namespace plot
