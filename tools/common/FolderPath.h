#pragma once
// Files a program names itself inside a folder (a bank's unit waves and
// oto.ini, the segments and label track written into the current folder)
// are written where their path really leads, but never outside that folder:
// a symbolic link that points elsewhere is refused, one that stays inside has
// its target replaced (so the link is kept, and the target's permissions).
//
// Header only: the programs that use it link no library for it.

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace zepa {

enum class FolderPlace {
  kInside,   // the file (or where it would be created) lies within the folder
  kOutside,  // it lies elsewhere: a link leads out of the folder
  kUnknown,  // the folder or a link on the way cannot be resolved
};

// Where `path` leads, every symbolic link followed (a dangling link to the
// file it would create), as an absolute path without links in *resolved, and
// whether that lies within `folder` (itself resolved). *resolved is empty
// for kUnknown.
inline FolderPlace ResolveInFolder(const std::string& folder, const std::string& path, std::string* resolved);

// The path to write for `path`, a file named inside `folder`: the resolved
// path when it stays inside; `path` itself when it cannot be resolved and is
// no link (the write then succeeds or fails on its own, inside the folder).
// Empty after a line on standard error when it leads elsewhere ("[Error]
// '<path>' is a link that leads outside '<folder>'.") or is a link that
// cannot be followed, such as a loop ("[Error] Cannot follow the link
// '<path>'.").
inline std::string WritablePathInFolder(const std::string& folder, const std::string& path);

namespace folder_path_detail {

// Links followed before giving up, as the kernel does (ELOOP).
constexpr int kMaxLinks = 40;

// The path without links; empty when it cannot be resolved, with the reason
// in *error (ENOENT: something on the way does not exist).
inline std::string RealPath(const std::string& path, int* error = nullptr) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) {
    if (error) *error = errno;
    return std::string();
  }
  std::string result(real);
  free(real);
  return result;
}

// "a/b/c" -> "a/b" and "c"; "c" -> "." and "c"; "/c" -> "/" and "c".
inline void Split(const std::string& path, std::string* dir, std::string* base) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    *dir = ".";
    *base = path;
  } else {
    dir->assign(path, 0, slash == 0 ? 1 : slash);
    base->assign(path, slash + 1, std::string::npos);
  }
}

// Where `path` leads; empty when it cannot be told.
inline std::string Resolve(const std::string& path, int links) {
  int error = 0;
  std::string real = RealPath(path, &error);
  if (!real.empty() || error != ENOENT) return real;
  // Nothing there yet, or a link to nothing: the file a write would create.
  std::string dir, base;
  Split(path, &dir, &base);
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (links >= kMaxLinks) return std::string();
    char target[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) return std::string();
    target[n] = '\0';
    return Resolve(target[0] == '/' ? std::string(target) : dir + "/" + target, links + 1);
  }
  if (base.empty() || base == "." || base == "..") return std::string();
  const std::string realDir = RealPath(dir);
  if (realDir.empty()) return std::string();
  return realDir == "/" ? "/" + base : realDir + "/" + base;
}

}  // namespace folder_path_detail

inline FolderPlace ResolveInFolder(const std::string& folder, const std::string& path, std::string* resolved) {
  resolved->clear();
  const std::string realFolder = folder_path_detail::RealPath(folder);
  std::string real = realFolder.empty() ? std::string() : folder_path_detail::Resolve(path, 0);
  if (real.empty()) return FolderPlace::kUnknown;
  *resolved = real;
  if (realFolder == "/") return FolderPlace::kInside;
  const bool inside = real.size() > realFolder.size() && real.compare(0, realFolder.size(), realFolder) == 0 &&
                      real[realFolder.size()] == '/';
  return inside ? FolderPlace::kInside : FolderPlace::kOutside;
}

inline std::string WritablePathInFolder(const std::string& folder, const std::string& path) {
  std::string resolved;
  switch (ResolveInFolder(folder, path, &resolved)) {
    case FolderPlace::kInside:
      return resolved;
    case FolderPlace::kUnknown: {
      // A link that cannot be followed might still lead anywhere.
      struct stat st;
      if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
      std::fprintf(stderr, "[Error] Cannot follow the link '%s'.\n", path.c_str());
      return std::string();
    }
    case FolderPlace::kOutside:
      break;
  }
  std::fprintf(stderr, "[Error] '%s' is a link that leads outside '%s'.\n", path.c_str(), folder.c_str());
  return std::string();
}

}  // namespace zepa
