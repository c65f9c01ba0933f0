// Quor_CLI end to end: the input split at NUL bytes becomes the arguments
// after the two file names, which are a small unit wave and a note file in a
// private folder; the program's whole run follows (check, load or analyse,
// render, write). Notes longer than two seconds are only parsed, to keep
// every run short. The folder is removed at exit.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../tools/resampler/Resampler.cpp"
#include "FuzzFile.h"
#include "FuzzUnit.h"

namespace {

constexpr float kLongestNote = 2.0f;  // s

std::string& Folder() {
  static std::string folder;
  return folder;
}

void RemoveFolder() {
  std::error_code ec;
  if (!Folder().empty()) std::filesystem::remove_all(Folder(), ec);
}

bool Prepare() {
  char tmpl[] = "/tmp/zepa-fuzz-cli-XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  Folder() = tmpl;
  std::atexit(RemoveFolder);
  // The progress lines of the synthesis; keep the fuzzer's output readable.
  static FILE* quiet_out = freopen("/dev/null", "w", stdout);
  (void)quiet_out;
  return FuzzWriteUnitWave(Folder() + "/unit.wav");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Prepare();
  if (!ready) return 0;
  FuzzArgs rest("Quor_CLI", data, size, 13);
  std::vector<std::string> args{"Quor_CLI", Folder() + "/unit.wav", Folder() + "/out.wav"};
  args.insert(args.end(), rest.args.begin() + 1, rest.args.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(args.size());

  Quor_ResamplerPara para;
  Quor_ResamplerPara_Ctor(&para);
  const int parsed = Quor_ParsePara(&para, argc, argv.data());
  const bool short_note = parsed == 1 && para.LengthRequire <= kLongestNote;
  Quor_ResamplerPara_Dtor(&para);
  if (short_note) {
    const int status = resampler::Run(argc, argv.data());
    if (status < 0 || status > resampler::kWriteFailed) __builtin_trap();
  }
  std::remove((Folder() + "/out.wav").c_str());
  return 0;
}
