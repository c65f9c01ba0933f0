// Feeds arbitrary bytes to tracksplit's label-file and word-table readers.
// The readers work on a File, so the bytes go through a temporary file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tools/tracksplit/LabelFile.cpp"

namespace {

const std::string& TempPath() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/zepa-fuzz-label-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    return std::string(tmpl);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* out = std::fopen(TempPath().c_str(), "wb");
  if (!out) return 0;
  if (size) std::fwrite(data, 1, size, out);
  std::fclose(out);

  File f;
  File_Ctor(&f);
  if (File_OpenChars(&f, TempPath().c_str(), 0)) {
    std::vector<int> labels;
    Tracksplit_ReadLabels(&f, 44100, &labels);
    File_Close(&f);
  }
  if (File_OpenChars(&f, TempPath().c_str(), 0)) {
    std::vector<std::string> words;
    Tracksplit_ReadWords(&f, &words);
    File_Close(&f);
  }
  File_Dtor(&f);
  return 0;
}
