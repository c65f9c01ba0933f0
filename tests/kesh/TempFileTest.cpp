// Replacing outputs: what each kind of target path becomes, and the removal
// of temporary files left by killed runs.
#include "kesh/TempFile.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utime.h>

#include <cstring>

#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#include "FileSizeLimit.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using zepa_test::ReadFileBytes;
using zepa_test::TempDir;
using zepa_test::WriteFileBytes;

// Writes `text` through an OutputFile; true when committed.
bool Put(kesh::OutputFile& out, const std::string& text) {
  // A target that was refused stops here, before its path is used. The outcome of WriteFileBytes
  // is not looked at, so a write that fails has to show up in the result of Commit.
  if (!out.ok()) return false;
  WriteFileBytes(out.path(), text);
  return out.Commit();
}

// Counts the entries directly in `dir` whose name holds ".tmp-" anywhere, adding 1 or 0 for each;
// subfolders are not entered. Zero after a test means that neither committed nor refused outputs
// left a temporary file behind.
int TempsIn(const std::string& dir) {
  int n = 0;
  for (const auto& f : fs::directory_iterator(dir)) n += f.path().filename().string().find(".tmp-") != std::string::npos;
  return n;
}

TEST(OutputFile, EachKindOfTarget) {
  TempDir dir, away;
  WriteFileBytes(dir / "kept.wav", "old");
  // The two modes differ from each other, and chmod is not subject to the umask, so a replacement
  // that took its mode from anywhere but the file it replaces would show.
  chmod((dir / "kept.wav").c_str(), 0640);
  WriteFileBytes(away / "real.wav", "old");
  chmod((away / "real.wav").c_str(), 0600);
  fs::create_symlink(away / "real.wav", dir / "link.wav");
  fs::create_symlink("real.wav", away / "relative.wav");  // relative to the link's folder
  fs::create_symlink(away / "missing.wav", dir / "dangling.wav");
  // Each link names the other, so following them never arrives at a file.
  fs::create_symlink("loop-b", dir / "loop-a");
  fs::create_symlink("loop-a", dir / "loop-b");
  fs::create_directory(dir / "folder");

  struct Case {
    const char* what;
    std::string target;
    bool written;
    std::string lands;  // the file that then holds "new"
    unsigned mode;      // its permission bits (0: not checked)
  };
  const Case cases[] = {
      {"new file", dir / "new.wav", true, dir / "new.wav", 0},
      {"regular file keeps its mode", dir / "kept.wav", true, dir / "kept.wav", 0640},
      {"link: its target replaced", dir / "link.wav", true, away / "real.wav", 0600},
      {"relative link", away / "relative.wav", true, away / "real.wav", 0600},
      {"dangling link: its target made", dir / "dangling.wav", true, away / "missing.wav", 0},
      {"link loop", dir / "loop-a", false, "", 0},
      {"folder", dir / "folder", false, "", 0},
      {"folder missing", dir / "nowhere/x.wav", false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Constructed anew in each pass and destroyed at its end, so all the outputs are gone by the
    // time the temporary files are counted below.
    kesh::OutputFile out(c.target);
    EXPECT_EQ(Put(out, "new"), c.written) << out.error();
    EXPECT_FALSE(out.direct());
    if (c.written) {
      EXPECT_EQ(ReadFileBytes(c.lands), "new");
      if (c.mode) {
        EXPECT_EQ(fs::status(c.lands).permissions() & fs::perms::all, static_cast<fs::perms>(c.mode));
      }
      // Puts the old content back, because link.wav and relative.wav both land in real.wav: the
      // second case would otherwise find the "new" of the first and pass without writing.
      WriteFileBytes(c.lands, "old");
    } else {
      EXPECT_FALSE(out.error().empty());
    }
  }
  // is_symlink looks at the link itself. Renaming a temporary file onto the link's own path would
  // have turned it into a regular file, even though reading it would still give "new".
  EXPECT_TRUE(fs::is_symlink(dir / "link.wav"));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.wav"));
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  EXPECT_EQ(TempsIn(dir.path()), 0);
  EXPECT_EQ(TempsIn(away.path()), 0);
}

// Files a program names inside its folder: links may not lead out of it.
TEST(OutputFile, InsideAFolderLinksStayInside) {
  TempDir dir, away;
  WriteFileBytes(away / "victim.wav", "victim");
  WriteFileBytes(dir / "real.wav", "old");
  fs::create_symlink(away / "victim.wav", dir / "out.wav");
  fs::create_symlink("real.wav", dir / "in.wav");
  ASSERT_EQ(mkfifo((dir / "pipe.wav").c_str(), 0644), 0);

  // The second argument is the folder the target must stay in. out.wav leads to the other folder,
  // so the object is refused at construction, with no write attempted.
  kesh::OutputFile outside(dir / "out.wav", dir.path());
  EXPECT_FALSE(outside.ok());
  EXPECT_EQ(ReadFileBytes(away / "victim.wav"), "victim");
  // With a folder given, a FIFO is refused, although the same kind of target is written in place
  // without one. Nothing reads this pipe, so an open that waited for a reader would hang here.
  kesh::OutputFile fifo(dir / "pipe.wav", dir.path());
  EXPECT_FALSE(fifo.ok());
  kesh::OutputFile inside(dir / "in.wav", dir.path());
  EXPECT_TRUE(Put(inside, "new")) << inside.error();
  EXPECT_EQ(ReadFileBytes(dir / "real.wav"), "new");
  EXPECT_TRUE(fs::is_symlink(dir / "in.wav"));
}

// Devices and FIFOs named by the user are written in place and stay what
// they are (as root too); a device that refuses the bytes is a failure.
TEST(OutputFile, DevicesAndFifosAreWrittenInPlace) {
  kesh::OutputFile null("/dev/null");
  EXPECT_TRUE(null.direct());
  EXPECT_TRUE(Put(null, "note")) << null.error();
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  // /dev/full reports a full disk on every write, and Put has to turn that into false together
  // with an error text.
  kesh::OutputFile full("/dev/full");
  EXPECT_FALSE(Put(full, "note"));
  EXPECT_FALSE(full.error().empty());
  ASSERT_EQ(stat("/dev/full", &st), 0);
  // Still a character device: replacing the path by rename, which root could do, would have left a
  // regular file here.
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
  std::string got;
  // The reader has to run before the output is written: opening one end of a FIFO normally waits
  // for the other, and a text larger than the pipe's buffer needs someone draining it meanwhile.
  std::thread reader([&] { got = ReadFileBytes(dir / "pipe"); });
  kesh::OutputFile fifo(dir / "pipe");
  EXPECT_TRUE(fifo.direct());
  const std::string big(300000, 'x');  // more than a pipe holds at once
  EXPECT_TRUE(Put(fifo, big)) << fifo.error();
  // The reader sees the end of the file only when no writing end is open. `fifo` is still in
  // scope, so Commit must have closed its end, or this join would not return. `got` may be read
  // only after it.
  reader.join();
  EXPECT_EQ(got, big);
  EXPECT_TRUE(fs::is_fifo(dir / "pipe"));

  // A listening Unix socket receives the bytes through a connection.
  const std::string socket_path = dir / "sock";
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // addr starts zeroed, so copying at most one byte less than the array holds keeps the path
  // terminated.
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  std::string received;
  std::thread server([&] {
    // Takes a single connection and reads until the peer closes it or an error occurs; a failed
    // accept skips the loop and leaves `received` empty.
    const int c = accept(listener, nullptr, nullptr);
    char buf[4096];
    ssize_t n;
    while (c >= 0 && (n = read(c, buf, sizeof buf)) > 0) received.append(buf, static_cast<size_t>(n));
    if (c >= 0) close(c);
  });
  kesh::OutputFile sock(socket_path);
  EXPECT_TRUE(sock.direct());
  const bool sent = Put(sock, big);
  EXPECT_TRUE(sent) << sock.error();
  if (!sent) shutdown(listener, SHUT_RDWR);  // no connection came: end the wait in accept
  server.join();
  // Closed only after the join, so the descriptor stays valid while the thread may still be
  // waiting on it.
  close(listener);
  EXPECT_EQ(received, big);
  EXPECT_TRUE(fs::is_socket(socket_path));
}

TEST(OutputFile, FailedWriteLeavesTheTargetAndNoTemporaryFile) {
  TempDir dir;
  WriteFileBytes(dir / "a.txt", "old");
  {
    // The block ends this object's life without a Commit, so its destructor has to drop the
    // temporary file and leave a.txt as it was.
    kesh::OutputFile out(dir / "a.txt");
    ASSERT_TRUE(out.ok());
    WriteFileBytes(out.path(), "never committed");
  }
  EXPECT_EQ(ReadFileBytes(dir / "a.txt"), "old");
  EXPECT_EQ(TempsIn(dir.path()), 0);

  // Older writers: the same rules through CreateTempBeside/ReplaceWithTemp.
  fs::create_directory(dir / "folder");
  // An empty name is the refusal: neither a folder nor a device can be replaced by renaming a file
  // onto it.
  EXPECT_TRUE(kesh::CreateTempBeside(dir / "folder").empty());
  EXPECT_TRUE(kesh::CreateTempBeside("/dev/null").empty());
  const std::string temp = kesh::CreateTempBeside(dir / "a.txt");
  ASSERT_FALSE(temp.empty());
  WriteFileBytes(temp, "new");
  EXPECT_FALSE(kesh::ReplaceWithTemp(temp, dir / "folder"));
  // A failed replacement removes the temporary file as well, so the caller has nothing left to
  // delete.
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

// Only our own pattern, only files untouched for long, only regular ones.
TEST(OutputFile, StaleTemporaryFilesAreRemoved) {
  TempDir dir;
  // One minute past the limit, so the files count as stale however the seconds fall during the
  // test.
  const time_t old = std::time(nullptr) - kesh::kStaleTempSeconds - 60;
  struct File {
    const char* name;
    bool old;
    bool removed;
  };
  // Removal needs a name before ".tmp-" and exactly six letters or digits after it. "Fresh1" fits
  // and is kept only for its age; "short" has five characters, "toolong1" eight, "ab_123" an
  // underscore, and ".tmp-ABCDEF" nothing in front.
  const File files[] = {
      {"ka.wav.tmp-AbC123", true, true},  {"Lumo.json.tmp-x9Y8z7", true, true},
      {"ka.wav.tmp-Fresh1", false, false}, {"ka.wav.tmp-short", true, false},
      {"ka.wav.tmp-toolong1", true, false}, {"ka.wav.tmp-ab_123", true, false},
      {".tmp-ABCDEF", true, false},        {"ka.wav", true, false},
  };
  for (const auto& f : files) {
    WriteFileBytes(dir / f.name, "x");
    if (f.old) {
      struct utimbuf t{old, old};
      utime((dir / f.name).c_str(), &t);
    }
  }
  fs::create_directory(dir / "dir.tmp-ABCDEF");
  kesh::OutputFile out(dir / "new.wav");  // writing there sweeps the folder
  ASSERT_TRUE(Put(out, "new"));
  for (const auto& f : files) EXPECT_EQ(fs::exists(dir / f.name), !f.removed) << f.name;
  EXPECT_TRUE(fs::is_directory(dir / "dir.tmp-ABCDEF"));
}

}  // namespace
