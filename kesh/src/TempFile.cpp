#include "kesh/TempFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace kesh {

namespace {

constexpr const char* kTempMark = ".tmp-";
constexpr size_t kTempRandom = 6;  // the XXXXXX of mkstemp
constexpr int kMaxLinks = 40;      // as the kernel's own limit on a path walk

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Canonical(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// True when `path` (existing or not) lies inside the folder `root`.
bool Inside(const std::string& path, const std::string& root) {
  const std::string r = Canonical(root);
  if (r.empty()) return false;
  struct stat st;
  std::string p = lstat(path.c_str(), &st) == 0 ? Canonical(path) : Canonical(FolderOf(path));
  if (p.empty()) return false;
  if (r == "/") return true;
  return p == r || p.compare(0, r.size() + 1, r + "/") == 0;
}

bool IsTempName(const char* name) {
  const char* mark = std::strstr(name, kTempMark);
  if (!mark || mark == name) return false;
  // The mark must be the last one, followed by exactly the random part.
  const char* last = mark;
  while ((mark = std::strstr(last + 1, kTempMark)) != nullptr) last = mark;
  const char* random = last + std::strlen(kTempMark);
  if (std::strlen(random) != kTempRandom) return false;
  for (size_t i = 0; i < kTempRandom; i++) {
    const char c = random[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// Mode, owner and group for a new file replacing `target` (or a new one).
// The process's file-creation mask, read without changing it where the
// system tells it (/proc/self/status on Linux): setting it to read it back
// would let another thread create a file with no mask meanwhile.
mode_t CurrentUmask() {
  static const mode_t mask = [] {
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
      char line[256];
      unsigned value = 0;
      bool found = false;
      while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "Umask: %o", &value) == 1;
      std::fclose(f);
      if (found) return static_cast<mode_t>(value);
    }
    const mode_t m = umask(022);
    umask(m);
    return m;
  }();
  return mask;
}

void TakeOverAttributes(int fd, const std::string& target) {
  struct stat st;
  if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (st.st_uid != geteuid() || st.st_gid != getegid()) {
      // Only allowed to root (or for a group of the owner's); otherwise the
      // file becomes the writer's, as with any editor that saves by renaming.
      const int kept = fchown(fd, st.st_uid, st.st_gid);
      static_cast<void>(kept);
    }
    fchmod(fd, st.st_mode & 07777);
  } else {
    fchmod(fd, 0666 & ~CurrentUmask());
  }
}

// Prefix of the files staged in the system's temporary folder for a device
// or FIFO; only those are swept there.
constexpr const char* kStagedPrefix = "zepa-out-";

int Sweep(const std::string& folder, const char* prefix);

// Creates "<dir>/<base>.tmp-XXXXXX" after sweeping the folder's stale ones
// (those starting with `prefix`); empty on failure.
std::string MakeTemp(const std::string& dir, const std::string& base, const std::string& like,
                     const char* prefix = "") {
  Sweep(dir, prefix);
  std::string temp = (dir == "/" ? std::string() : dir) + "/" + base + kTempMark + "XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return std::string();
  TakeOverAttributes(fd, like);
  close(fd);
  return temp;
}

bool FlushAndRename(const std::string& temp, const std::string& target) {
  // The content must be on disk before the name points at it.
  bool ok = false;
  const int fd = open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ok = fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
  }
  return ok && std::rename(temp.c_str(), target.c_str()) == 0;
}

// Copies the file `from` into the open descriptor `fd` in order.
bool CopyInto(const std::string& from, int fd) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  std::vector<char> buf(1 << 16);
  bool ok = true;
  for (;;) {
    const ssize_t n = read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = write(fd, buf.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = false;
      else done += w;
    }
    if (!ok) break;
  }
  close(in);
  return ok;
}

// A stream connection to the Unix socket at `path`; -1 on failure.
int ConnectTo(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

std::string SystemTempFolder() {
  const char* env = std::getenv("TMPDIR");
  return env && *env ? std::string(env) : std::string("/tmp");
}

}  // namespace

std::string ResolveLinks(const std::string& target) {
  std::string p = target;
  for (int hops = 0; hops <= kMaxLinks; hops++) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    char buf[PATH_MAX];
    const ssize_t n = readlink(p.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return p;
    const std::string link(buf, static_cast<size_t>(n));
    if (link[0] == '/') {
      p = link;
    } else {
      const std::string dir = FolderOf(p);
      p = (dir == "/" ? std::string() : dir) + "/" + link;
    }
  }
  return std::string();
}

int RemoveStaleTemps(const std::string& folder) { return Sweep(folder, ""); }

namespace {

int Sweep(const std::string& folder, const char* prefix) {
  DIR* d = opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return 0;
  const time_t now = std::time(nullptr);
  int removed = 0;
  while (const dirent* e = readdir(d)) {
    if (!IsTempName(e->d_name) || std::strncmp(e->d_name, prefix, std::strlen(prefix)) != 0) continue;
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
    if (now - st.st_mtime < kStaleTempSeconds) continue;
    if (unlinkat(dirfd(d), e->d_name, 0) == 0) removed++;
  }
  closedir(d);
  return removed;
}

}  // namespace

OutputFile::OutputFile(const std::string& target, const std::string& folder) {
  resolved_ = ResolveLinks(target);
  if (resolved_.empty()) {
    error_ = "too many levels of symbolic links";
    return;
  }
  if (!folder.empty() && resolved_ != target && !Inside(resolved_, folder)) {
    error_ = "a symbolic link that leads outside the folder";
    return;
  }
  struct stat st;
  const bool exists = stat(resolved_.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    const bool node = S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
    if (!node || !folder.empty()) {
      error_ = S_ISDIR(st.st_mode) ? "it is a folder" : "not a regular file";
      return;
    }
    direct_ = true;
    socket_ = S_ISSOCK(st.st_mode);
  }
  if (direct_) {
    temp_ = MakeTemp(SystemTempFolder(), kStagedPrefix + BaseOf(resolved_), std::string(), kStagedPrefix);
  } else {
    temp_ = MakeTemp(FolderOf(resolved_), BaseOf(resolved_), resolved_);
  }
  if (temp_.empty()) error_ = std::strerror(errno);
}

OutputFile::~OutputFile() {
  if (!temp_.empty()) std::remove(temp_.c_str());
}

bool OutputFile::Commit() {
  if (temp_.empty()) {
    if (error_.empty()) error_ = "nothing to commit";
    return false;
  }
  bool ok;
  if (direct_) {
    const int fd = socket_ ? ConnectTo(resolved_) : open(resolved_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    ok = fd >= 0 && CopyInto(temp_, fd);
    if (!ok) error_ = std::strerror(errno);
    if (fd >= 0 && close(fd) != 0 && ok) {
      ok = false;
      error_ = std::strerror(errno);
    }
    std::remove(temp_.c_str());
  } else {
    ok = FlushAndRename(temp_, resolved_);
    if (!ok) {
      error_ = std::strerror(errno);
      std::remove(temp_.c_str());
    }
  }
  temp_.clear();
  return ok;
}

std::string CreateTempBeside(const std::string& target) {
  const std::string resolved = ResolveLinks(target);
  if (resolved.empty()) return std::string();
  struct stat st;
  if (stat(resolved.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return std::string();
  return MakeTemp(FolderOf(resolved), BaseOf(resolved), resolved);
}

bool ReplaceWithTemp(const std::string& temp, const std::string& target) {
  const std::string resolved = ResolveLinks(target);
  struct stat st;
  const bool refused = resolved.empty() || (stat(resolved.c_str(), &st) == 0 && !S_ISREG(st.st_mode));
  if (!refused && FlushAndRename(temp, resolved)) return true;
  std::remove(temp.c_str());
  return false;
}

}  // namespace kesh
