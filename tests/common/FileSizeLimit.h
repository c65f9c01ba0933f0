#pragma once
// Lowers the file-size limit of this process (and of the programs it starts
// while the guard lives) so writes past `bytes` fail as on a full disk, with
// SIGXFSZ ignored so they fail with EFBIG instead of killing the writer.
// Files meant to be read afterwards must be written before the guard.

#include <sys/resource.h>

#include <csignal>

namespace zepa_test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes < saved_.rlim_max ? bytes : saved_.rlim_max;
    active_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  // False when the limit could not be set (the test should then skip).
  bool active() const { return active_; }

 private:
  rlimit saved_{};
  void (*old_handler_)(int) = SIG_DFL;
  bool active_ = false;
};

}  // namespace zepa_test
