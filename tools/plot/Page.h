#pragma once
// index.html: one table row per unit with its small picture (linked to the
// full one), the numbers the analysis found, its aliases and its marks. The
// page stands alone: inline style, pictures referenced relatively, and a
// short inline script that tags every picture as loaded or broken.

#include <string>
#include <vector>

#include "Picture.h"
#include "PlotUnit.h"

namespace plot {

inline constexpr const char* kPictureFolder = "units";
inline constexpr const char* kThumbFolder = "thumbs";

struct PageRow {
  const PlotUnit* unit;
  std::vector<Mark> marks;
  int thumbHeight = 0;
  bool pictured = false;  // its pictures were written
};

// The page for the units of `title`.
std::string PageHtml(const std::string& title, const std::vector<PageRow>& rows);

// "a b/c%" -> "a%20b/c%25": a relative URL for a path of UTF-8 bytes.
std::string UrlPath(const std::string& path);
// Text with &, <, >, " and ' as entities.
std::string HtmlText(const std::string& text);

}  // namespace plot
