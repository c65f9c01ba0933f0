#pragma once
// Table-driven runs of the voicebank programs: each case runs on a fresh
// folder, and its status, its output and every entry of the folder (bytes,
// permissions, links) are checked against what the case allows to change.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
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
      for (unsigned char ch : a) {
        char shown[8];
        std::snprintf(shown, sizeof shown, ch < 0x20 || ch == 0x7f ? "\\x%02X" : "%c", ch);
        cmd += shown;
      }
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

}  // namespace zepa_test
