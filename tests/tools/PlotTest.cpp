// zepa-plot as a user runs it: its command line, and both real voicebanks
// drawn (one prepared with genlumo and genzepa, one as bare waves with its
// oto.ini), checked on disk and in a headless browser.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "Process.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using zepa_test::ReadFileBytes;
using zepa_test::RunProgram;
using zepa_test::TempDir;
using zepa_test::WriteFileBytes;

std::string Shared(const std::string& rel) { return std::string(ZEPA_SHARED_DIR) + "/" + rel; }

zepa_test::ProcessResult Plot(const std::vector<std::string>& args, const std::string& cwd = "") {
  return RunProgram(zepa_test::Program("zepa-plot"), args, cwd);
}

std::vector<std::string> Waves(const std::string& dir) {
  std::vector<std::string> waves;
  for (const auto& f : fs::directory_iterator(dir))
    if (f.path().extension() == ".wav") waves.push_back(f.path().string());
  std::sort(waves.begin(), waves.end());
  return waves;
}

// Width and height of a PNG file; {0, 0} when it is not one.
std::pair<int, int> PngSize(const std::string& path) {
  const std::string b = ReadFileBytes(path);
  if (b.size() < 24 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || b.compare(12, 4, "IHDR") != 0) return {0, 0};
  auto be = [&](size_t at) {
    int v = 0;
    for (int k = 0; k < 4; k++) v = (v << 8) | static_cast<unsigned char>(b[at + k]);
    return v;
  };
  return {be(16), be(20)};
}

// The value of the attribute `name` ("name=\"...\"") at or after `from` and
// before `to`; false when there is none.
bool Attribute(const std::string& html, const std::string& name, size_t* from, size_t to, std::string* value) {
  const std::string key = name + "=\"";
  const size_t at = html.find(key, *from);
  if (at == std::string::npos || at >= to) return false;
  const size_t end = html.find('"', at + key.size());
  if (end == std::string::npos) return false;
  *value = html.substr(at + key.size(), end - at - key.size());
  *from = end;
  return true;
}

// The table rows of the page: unit name -> the row's markup.
std::map<std::string, std::string> Rows(const std::string& html) {
  std::map<std::string, std::string> rows;
  for (size_t at = html.find("<tr class=\"unit"); at != std::string::npos; at = html.find("<tr class=\"unit", at + 1)) {
    const size_t end = html.find("</tr>", at);
    if (end == std::string::npos) break;
    size_t from = at;
    std::string name;
    if (Attribute(html, "data-unit", &from, end, &name)) rows[name] = html.substr(at, end - at);
  }
  return rows;
}

std::string UrlDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Every picture the page links to or shows is a PNG on disk; the full
// pictures are 1200 pixels wide.
void ExpectLinkedPictures(const std::string& outDir, const std::string& html, size_t units) {
  std::set<std::string> full, small;
  for (const char* kind : {"href", "src"}) {
    std::string link;
    for (size_t from = 0; Attribute(html, kind, &from, html.size(), &link);) {
      const std::string path = outDir + "/" + UrlDecode(link);
      const auto [w, h] = PngSize(path);
      EXPECT_GT(h, 0) << path << " is not a PNG";
      (kind[0] == 'h' ? full : small).insert(path);
      if (kind[0] == 'h') {
        EXPECT_EQ(w, 1200) << path;
      }
    }
  }
  EXPECT_EQ(full.size(), units);
  EXPECT_EQ(small.size(), units);
}

std::string Chromium() {
  for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (access(p, X_OK) == 0) return p;
  return "";
}

// Opens the page in headless Chromium: a screenshot, then the page as the
// browser built it once everything had loaded.
zepa_test::ProcessResult OpenInBrowser(const std::string& page, const std::string& screenshot) {
  TempDir profile;
  std::vector<std::string> common = {"--headless",        "--disable-gpu", "--disable-quic",
                                     "--no-first-run",    "--disable-background-networking",
                                     "--disable-component-update", "--disable-sync",
                                     "--user-data-dir=" + profile.path()};
  if (geteuid() == 0) common.push_back("--no-sandbox");
  std::vector<std::string> shot = common;
  shot.insert(shot.end(), {"--window-size=1400,2000", "--screenshot=" + screenshot, "file://" + page});
  RunProgram(Chromium(), shot);
  std::vector<std::string> dom = common;
  dom.insert(dom.end(), {"--virtual-time-budget=10000", "--dump-dom", "file://" + page});
  return RunProgram(Chromium(), dom);
}

// The page loads in the browser with every picture.
void ExpectLoadsInBrowser(const std::string& outDir, size_t units) {
  if (Chromium().empty()) GTEST_SKIP() << "chromium not installed: the page was not opened in a browser";
  const std::string shot = outDir + "/screenshot.png";
  const zepa_test::ProcessResult r = OpenInBrowser(outDir + "/index.html", shot);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_GT(PngSize(shot).first, 0) << "no screenshot";
  const std::string n = std::to_string(units);
  EXPECT_NE(r.out.find("data-images-loaded=\"" + n + "/" + n + "\""), std::string::npos)
      << "not every picture loaded: " << r.out.substr(0, 2000);
  EXPECT_EQ(r.out.find("data-loaded=\"no\""), std::string::npos);
  EXPECT_EQ(Rows(r.out).size(), units);
}

TEST(Plot, CommandLine) {
  TempDir t;
  WriteFileBytes(t / "a.wav", "not a wave");
  WriteFileBytes(t / "binary.ini", std::string("\x00\x01\x02\xff", 4));
  WriteFileBytes(t / "file", "x");
  fs::create_directory(t / "nolumo");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* error;  // start of the error line
  } const cases[] = {
      {"nothing given", {}, "[Error] Missing argument"},
      {"unknown option", {"-x", "a.wav"}, "[Error] Unknown option '-x'."},
      {"option without value", {"a.wav", "-o"}, "[Error] Option '-o' needs a value."},
      {"empty value", {"--oto", "", "a.wav"}, "[Error] Option '--oto' needs a value."},
      {"missing wave", {"a.wav", "b.wav"}, "[Error] No such file or folder 'b.wav'."},
      {"folder among waves", {"a.wav", "nolumo"}, "[Error] 'nolumo' is a folder"},
      {"folder without Lumo.json", {"nolumo"}, "[Error] No 'Lumo.json' in 'nolumo'"},
      {"output is a file", {"-o", "file", "a.wav"}, "[Error] The output 'file' is not a folder."},
      {"oto.ini that is not one", {"--oto", "binary.ini", "a.wav"}, "[Error] Cannot read the oto.ini 'binary.ini'"},
      {"missing oto.ini", {"--oto", "none.ini", "a.wav"}, "[Error] Cannot read the oto.ini 'none.ini'"},
  };
  for (const Case& c : cases) {
    const auto r = Plot(c.args, t.path());
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << c.name << ": " << r.err;
    EXPECT_FALSE(fs::exists(t / "plot")) << c.name << ": wrote output";
  }
  const auto help = Plot({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: zepa-plot", 0), 0u) << help.out;

  // A wave that does not load is a unit with a mark, not a failed run.
  const auto r = Plot({"a.wav"}, t.path());
  EXPECT_EQ(r.status, 0) << r.err;
  const auto rows = Rows(ReadFileBytes(t / "plot/index.html"));
  ASSERT_EQ(rows.count("a"), 1u);
  EXPECT_NE(rows.at("a").find("data-failed=\"yes\""), std::string::npos);
  EXPECT_NE(rows.at("a").find("not an 8- or 16-bit PCM WAVE file"), std::string::npos);
}

// The CV bank prepared as a user does (word table, genlumo, genzepa) in a
// folder of links to the fixture waves, drawn with the fixture's oto.ini.
TEST(Plot, PreparedCVBank) {
  const std::string fixtures = Shared("fixtures/voicebank-cv");
  if (!fs::exists(fixtures + "/oto.ini")) GTEST_SKIP() << "CV voicebank fixtures not found; skipped";
  TempDir bank;
  std::string words;
  const std::vector<std::string> waves = Waves(fixtures);
  for (const std::string& w : waves) {
    fs::create_symlink(w, bank / fs::path(w).filename().string());
    words += fs::path(w).stem().string() + "\n";
  }
  WriteFileBytes(bank / "words.txt", words);
  ASSERT_EQ(RunProgram(zepa_test::Program("genlumo"), {"words.txt"}, bank.path()).status, 0);
  ASSERT_EQ(RunProgram(zepa_test::Program("genzepa"), {"Lumo.json"}, bank.path()).status, 0);

  TempDir out;
  const auto r = Plot({"-o", out.path(), "--oto", fixtures + "/oto.ini", bank.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("[Warning] Unit 'breathe-in': analysis failed"), std::string::npos) << r.err;

  const std::string html = ReadFileBytes(out / "index.html");
  ExpectLinkedPictures(out.path(), html, waves.size());
  const auto rows = Rows(html);
  ASSERT_EQ(rows.size(), waves.size());
  for (const auto& [name, row] : rows) {
    const bool breath = name == "breathe-in";
    EXPECT_EQ(row.find("data-novoice=\"yes\"") != std::string::npos, breath) << name;
    EXPECT_EQ(row.find("data-failed=\"yes\"") != std::string::npos, breath) << name;
    EXPECT_NE(row.find("<li"), std::string::npos) << name << " shows no alias";
    EXPECT_EQ(row.find("<small>database</small>") != std::string::npos, !breath) << name;
  }
  ExpectLoadsInBrowser(out.path(), waves.size());
}

// The VCV bank as bare waves: analysed on the spot, its oto.ini found beside
// them, Japanese file names in the links.
TEST(Plot, VCVWaves) {
  const std::string fixtures = Shared("fixtures/voicebank-vcv");
  if (!fs::exists(fixtures + "/oto.ini")) GTEST_SKIP() << "VCV voicebank fixtures not found; skipped";
  const std::vector<std::string> waves = Waves(fixtures);
  TempDir out;
  std::vector<std::string> args = {"-o", out.path()};
  args.insert(args.end(), waves.begin(), waves.end());
  const auto r = Plot(args);
  ASSERT_EQ(r.status, 0) << r.err;

  const std::string html = ReadFileBytes(out / "index.html");
  ExpectLinkedPictures(out.path(), html, waves.size());
  const auto rows = Rows(html);
  ASSERT_EQ(rows.size(), waves.size());
  for (const auto& [name, row] : rows) {
    EXPECT_EQ(row.find("data-novoice"), std::string::npos) << name;
    EXPECT_EQ(row.find("data-failed"), std::string::npos) << name;
    size_t aliases = 0;
    for (size_t at = row.find("<li"); at != std::string::npos; at = row.find("<li", at + 1)) aliases++;
    EXPECT_EQ(aliases, 5u) << name;
  }
  // Nothing was written beside the waves.
  for (const std::string& w : waves) EXPECT_FALSE(fs::exists(w + ".zepa")) << w;
  ExpectLoadsInBrowser(out.path(), waves.size());
}

}  // namespace
