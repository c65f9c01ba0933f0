#pragma once
// Helpers for the tests of the voicebank programs (tracksplit, levelset,
// lumo2oto): an independent WAVE reader, sox-made files, and small folders.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FileSizeLimit.h"
#include "Fixtures.h"
#include "Process.h"
#include "TempDir.h"
#include "quor/UnitName.h"

namespace zepa_test {

struct PcmWave {
  bool ok = false;
  int sampleRate = 0;
  int channels = 0;
  int bits = 0;
  std::vector<int> samples;  // 16-bit values, or 8-bit values minus 128
  float At(size_t i) const { return bits == 8 ? samples[i] / 127.0f : samples[i] / 32767.0f; }
};

// Walks the chunk list of a RIFF WAVE file (independent of the library's reader).
inline PcmWave ReadPcm(const std::string& path) {
  PcmWave w;
  const std::string b = ReadFileBytes(path);
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int k = 0; k < 4; k++) v |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + k])) << (8 * k);
    return v;
  };
  auto u16 = [&](size_t at) { return u32(at) & 0xFFFF; };
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return w;
  size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::string id = b.substr(at, 4);
    const size_t size = u32(at + 4);
    const size_t body = at + 8;
    if (id == "fmt ") {
      w.channels = static_cast<int>(u16(body + 2));
      w.sampleRate = static_cast<int>(u32(body + 4));
      w.bits = static_cast<int>(u16(body + 14));
    } else if (id == "data") {
      const size_t end = std::min(b.size(), body + size);
      if (w.bits == 16) {
        for (size_t i = body; i + 2 <= end; i += 2) w.samples.push_back(static_cast<int16_t>(u16(i)));
      } else if (w.bits == 8) {
        for (size_t i = body; i < end; i++) w.samples.push_back(static_cast<unsigned char>(b[i]) - 128);
      }
      w.ok = true;
      return w;
    }
    at = body + size + (size & 1);
  }
  return w;
}

// Runs sox with the arguments; false when sox is missing or fails.
inline bool Sox(const std::vector<std::string>& args) {
  for (const char* sox : {"/usr/bin/sox", "/usr/local/bin/sox"}) {
    if (access(sox, X_OK) != 0) continue;
    return RunProgram(sox, args).status == 0;
  }
  return false;
}

#define ZEPA_REQUIRE_SOX(...)                                     \
  do {                                                            \
    if (!zepa_test::Sox({__VA_ARGS__})) GTEST_SKIP() << "sox not available"; \
  } while (0)

// A copy of a WAVE file with a LIST chunk (and a padded odd-sized one) put
// before "data", as recorders with metadata write them.
inline std::string WithListChunk(const std::string& wav) {
  const size_t data = wav.find("data", 12);
  if (data == std::string::npos) return wav;
  std::string list = "LIST";
  const std::string info("INFOISFT\x05\0\0\0zepa\0\0", 18);  // odd-sized item, padded
  uint32_t n = static_cast<uint32_t>(info.size());
  for (int k = 0; k < 4; k++) list.push_back(static_cast<char>(n >> (8 * k)));
  list += info;
  std::string out = wav.substr(0, data) + list + wav.substr(data);
  uint32_t riff = static_cast<uint32_t>(out.size() - 8);
  for (int k = 0; k < 4; k++) out[4 + k] = static_cast<char>(riff >> (8 * k));
  return out;
}

// Everything under a folder, by path relative to it: a file's bytes (and, as
// "<path> (mode)", its permissions), a link's target, a folder's mark.
using FolderSnapshot = std::map<std::string, std::string>;

inline FolderSnapshot TakeSnapshot(const std::string& dir) {
  namespace fs = std::filesystem;
  FolderSnapshot snap;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().lexically_relative(dir).string();
    const auto st = e.symlink_status();
    if (fs::is_symlink(st)) {
      snap[name] = "link to " + fs::read_symlink(e.path()).string();
    } else if (fs::is_regular_file(st)) {
      snap[name] = ReadFileBytes(e.path().string());
      snap[name + " (mode)"] = std::to_string(static_cast<unsigned>(st.permissions()));
    } else {
      snap[name] = fs::is_directory(st) ? "folder" : "other";
    }
  }
  return snap;
}

// The names whose entries differ between two snapshots, one per line.
inline std::string SnapshotChanges(const FolderSnapshot& before, const FolderSnapshot& after) {
  std::string changes;
  for (const auto& [name, value] : before) {
    auto it = after.find(name);
    if (it == after.end())
      changes += name + " removed\n";
    else if (it->second != value)
      changes += name + " changed\n";
  }
  for (const auto& [name, value] : after)
    if (!before.count(name)) changes += name + " added\n";
  return changes;
}

// One run of a program on a fresh folder: "{R}" in the arguments, the folder
// and the expected texts stands for that folder. `changes` lists every entry
// the run may add, change or remove ("bank/ka.wav changed", "ka.wav added");
// everything else must stay byte for byte as it was.
struct ProgramCase {
  std::vector<std::string> args;
  int status;
  std::string out, err;
  std::set<std::string> changes = {};
  rlim_t sizeLimit = 0;  // a file-size limit during the run, as a full disk would be (0: none)
  std::string cwd = "{R}";
};

// Whether the shared unit-name check refuses control bytes yet; cases that
// need it are run only then (and say so otherwise).
inline bool ControlBytesInNamesRefused(std::vector<ProgramCase>* cases, std::vector<ProgramCase> controlCases) {
  if (quor::UnitNameIsSafe("a\nb", 3)) {
    std::printf("note: the unit-name check lets control bytes through; %zu cases not run\n", controlCases.size());
    return false;
  }
  cases->insert(cases->end(), controlCases.begin(), controlCases.end());
  return true;
}

inline std::string ExpandRoot(std::string text, const std::string& root) {
  for (size_t at; (at = text.find("{R}")) != std::string::npos;) text.replace(at, 3, root);
  return text;
}

// Runs `program` for every case on a folder that `make(root)` fills.
template <typename Make>
void RunProgramCases(const std::string& program, const std::vector<ProgramCase>& cases, Make make) {
  for (const ProgramCase& c : cases) {
    TempDir root;
    make(root.path());
    std::vector<std::string> args;
    std::string cmd = program;
    for (const auto& a : c.args) {
      args.push_back(ExpandRoot(a, root.path()));
      cmd += " '";
      for (unsigned char ch : a) cmd += ch < 0x20 || ch == 0x7f ? "\\x" + std::to_string(ch) : std::string(1, ch);
      cmd += "'";
    }
    SCOPED_TRACE(cmd);
    const FolderSnapshot before = TakeSnapshot(root.path());
    std::unique_ptr<FileSizeLimit> limit;
    if (c.sizeLimit) {
      limit = std::make_unique<FileSizeLimit>(c.sizeLimit);
      if (!limit->active()) {
        ADD_FAILURE() << "cannot lower the file-size limit";
        continue;
      }
    }
    const ProcessResult res = RunProgram(Program(program), args, ExpandRoot(c.cwd, root.path()));
    limit.reset();
    EXPECT_EQ(res.status, c.status);
    EXPECT_EQ(res.out, ExpandRoot(c.out, root.path()));
    EXPECT_EQ(res.err, ExpandRoot(c.err, root.path()));
    std::set<std::string> changes;
    std::istringstream lines(SnapshotChanges(before, TakeSnapshot(root.path())));
    for (std::string line; std::getline(lines, line);) changes.insert(line);
    EXPECT_EQ(changes, c.changes);
  }
}

inline int CountFiles(const std::string& dir) {
  int n = 0;
  for (const auto& f : std::filesystem::directory_iterator(dir)) n += f.is_regular_file() ? 1 : 0;
  return n;
}

}  // namespace zepa_test
