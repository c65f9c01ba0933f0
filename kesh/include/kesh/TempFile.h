#pragma once
// Replacing a file atomically: the new content goes to a temporary file beside
// the target, which is then renamed over it, so a failed or interrupted write
// never leaves a half-written file (the old one stays until the rename).
//
// What a target path may name:
//   nothing or a regular file   replaced as above; an existing file keeps its
//                               permission bits (and, where allowed, its owner
//                               and group);
//   a symbolic link             followed to its end; the file it leads to is
//                               replaced and the link stays a link. For a file
//                               a program names itself inside a folder (unit
//                               waves, database files, oto.ini), the link must
//                               lead to a file inside that folder, else the
//                               output is refused;
//   a character device, FIFO    (only for an output the user named) written
//   or socket                   in place (a Unix socket through a stream
//                               connection): the content is made in a temporary
//                               file first and then copied into the node in
//                               order, so formats written with seeks work and
//                               the node stays what it is (/dev/null stays a
//                               device). The staging
//                               file is "zepa-out-<name>.tmp-XXXXXX" in
//                               $TMPDIR (else /tmp), where only stale files
//                               of that prefix are swept;
//   anything else (a folder)    refused.
//
// Temporary files are named "<file>.tmp-XXXXXX" (six letters or digits). One
// left by a killed run is removed by the next run that writes into the same
// folder: only files of that pattern, owned by this user and untouched for
// kStaleTempSeconds.
//
// Typical use:
//   kesh::OutputFile out(path);            // or OutputFile(path, folder)
//   if (!out.ok()) fail(out.error());
//   write the whole content to out.path();
//   if (!out.Commit()) fail(out.error());  // nothing of the target changed
// The destructor removes a temporary file that was not committed.

#include <string>

#include "kesh/Compiler.h"

namespace kesh {

// Age after which a temporary file of ours counts as left by a killed run.
inline constexpr long kStaleTempSeconds = 3600;

class KESH_API OutputFile {
 public:
  // Prepares the output `target` and creates its temporary file. With an
  // empty `folder` the target was named by the user: links are followed
  // wherever they lead and devices, FIFOs and sockets are written in place.
  // Otherwise `target` is a file the program names inside `folder`: it must
  // be (or lead to) a regular file inside that folder, or not exist.
  explicit OutputFile(const std::string& target, const std::string& folder = std::string());
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False when the output is refused or its temporary file cannot be made.
  bool ok() const { return !temp_.empty(); }
  // Why it was refused or the commit failed, e.g. "it is a folder".
  const std::string& error() const { return error_; }
  // True for a device, FIFO or socket written in place.
  bool direct() const { return direct_; }
  // Where the whole new content is to be written (the temporary file).
  const std::string& path() const { return temp_; }
  // The file or node that receives it (links resolved).
  const std::string& target() const { return resolved_; }

  // Makes what was written to path() the target's content: flushes it to
  // disk and renames it over the target, or copies it into the node. True
  // on success; on failure the temporary file is removed, a replaced file is
  // unchanged, and error() says why. Call once.
  bool Commit();

 private:
  std::string resolved_;
  std::string temp_;
  std::string error_;
  bool direct_ = false;
  bool socket_ = false;
};

// The path a write to `target` reaches: symbolic links followed to their end
// (the last one may be dangling); relative link texts are taken from the
// link's folder. `target` itself when it is not a link; empty for a loop.
KESH_API std::string ResolveLinks(const std::string& target);

// Removes the stale temporary files of ours in `folder` (see above); returns
// how many were removed.
KESH_API int RemoveStaleTemps(const std::string& folder);

// The older pair of calls, kept for the writers built on it, with the rules
// of a user-named output for regular files: CreateTempBeside creates the
// empty temporary file beside the file `target` leads to and returns its
// path, or empty when it cannot be created or `target` names something that
// is not a regular file; ReplaceWithTemp flushes `temp` and renames it over
// that file (on failure it removes `temp`). True on success.
KESH_API std::string CreateTempBeside(const std::string& target);
KESH_API bool ReplaceWithTemp(const std::string& temp, const std::string& target);

}  // namespace kesh
