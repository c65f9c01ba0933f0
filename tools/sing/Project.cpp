#include <sys/stat.h>

#include <cstdio>

#include "Project.h"

namespace sing {

namespace {
// Larger files are not song projects.
constexpr long long kMaxProjectBytes = 64LL << 20;
}  // namespace

bool ReadProject(const std::string& path, Project* project, std::string* error) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "Cannot read the project '" + path + "': no such file";
    return false;
  }
  if (st.st_size > kMaxProjectBytes) {
    *error = "Cannot read the project '" + path + "': too large for a song project";
    return false;
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = "Cannot read the project '" + path + "'";
    return false;
  }
  std::string bytes;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && static_cast<long long>(bytes.size()) <= kMaxProjectBytes)
    bytes.append(buf, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    *error = "Cannot read the project '" + path + "'";
    return false;
  }
  // A UST starts with a section header (after an optional byte-order mark
  // and blank lines); anything else is tried as USTX.
  size_t at = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r' || bytes[at] == '\n')) at++;
  std::string why;
  const bool ust = bytes.compare(at, 2, "[#") == 0;
  if (ust ? ReadUst(bytes, project, &why) : ReadUstx(bytes, project, &why)) return true;
  *error = "Cannot read the project '" + path + "': " + why;
  return false;
}

}  // namespace sing
