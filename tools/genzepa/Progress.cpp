/*
 * Shows how many units of a run are done, as a bar on a terminal or as plain lines elsewhere. For
 * the bar, the constructor puts a pipe in place of descriptor 2, and of 1 when that is a terminal
 * too, and starts a relay thread that reads the pipes and hands the text to Pass. Pass and
 * UnitDone write to the saved descriptors under mutex_, so lines and bar do not mix. Finish, which
 * the destructor also calls, restores the descriptors, and the resulting end of input stops the
 * relay.
 */
#include "Progress.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kBarWidth = 30;
const char kClearLine[] = "\r\033[K";

void WriteAll(int fd, const std::string& text) {
  size_t at = 0;
  while (at < text.size()) {
    const ssize_t n = write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

// Moves `fd` onto a fresh pipe: returns the read end and keeps the original in
// *saved; -1 when that fails (the stream then stays as it was).
int Divert(int fd, int* saved) {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  *saved = dup(fd);
  if (*saved < 0 || dup2(ends[1], fd) < 0) {
    if (*saved >= 0) close(*saved);
    *saved = -1;
    close(ends[0]);
    close(ends[1]);
    return -1;
  }
  // fd is now a write end itself; a second one left open here would keep the reader from ever
  // seeing the end of input.
  close(ends[1]);
  return ends[0];
}

}  // namespace

std::string Progress::Duration(double seconds) {
  long s = seconds > 0 ? std::lround(seconds) : 0;
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

Progress::Progress(int total, bool show) : total_(total), start_(std::chrono::steady_clock::now()) {
  if (!show || total <= 0) {
    // Makes UnitDone and Finish return at once.
    finished_ = true;
    return;
  }
  terminal_ = isatty(2) == 1;
  if (!terminal_) return;
  std::fflush(stdout);
  std::fflush(stderr);
  err_pipe_ = Divert(2, &real_err_);
  if (err_pipe_ < 0) {
    terminal_ = false;
    return;
  }
  if (isatty(1) == 1) {
    out_pipe_ = Divert(1, &real_out_);
    // A pipe would make standard output fully buffered; its lines must reach
    // the relay as they are printed.
    if (out_pipe_ >= 0) std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    WriteAll(real_err_, Bar());
  }
  relay_ = std::thread(&Progress::Relay, this);
}

Progress::~Progress() { Finish(); }

std::string Progress::Bar() const {
  // 3 of 8 units give 90 / 8 = 11 marks and 19 dashes. done_ must not pass total_, or the number
  // of dashes would turn negative.
  const int filled = total_ > 0 ? done_ * kBarWidth / total_ : kBarWidth;
  std::string bar = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] " +
                    std::to_string(done_) + "/" + std::to_string(total_) + " units";
  if (done_ > 0 && done_ < total_) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // With 2 of 10 units done in 30 seconds, 15 seconds each for the other 8 give 2:00.
    bar += ", " + Duration(elapsed / done_ * (total_ - done_)) + " left";
  }
  return bar;
}

void Progress::UnitDone() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (finished_) return;
  done_++;
  if (terminal_) {
    WriteAll(real_err_, kClearLine + Bar());
  } else {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::fprintf(stderr, "Progress: %d/%d units, %s left\n", done_, total_,
                 Duration(elapsed / done_ * (total_ - done_)).c_str());
  }
}

// Whole lines from a diverted stream go above the bar, which is drawn again.
void Progress::Pass(int target, std::string* pending, const char* data, size_t n, bool end) {
  pending->append(data, n);
  size_t from = 0, nl;
  std::lock_guard<std::mutex> lock(mutex_);
  // Of "ab", a newline and "cd", the first round prints "ab" while "cd" waits for its newline;
  // with end set, "cd" goes out too, with a newline added.
  while ((nl = pending->find('\n', from)) != std::string::npos || (end && from < pending->size())) {
    if (nl == std::string::npos) nl = pending->size();
    WriteAll(target, kClearLine + pending->substr(from, nl - from) + "\n" + Bar());
    from = nl + 1;
  }
  pending->erase(0, from < pending->size() ? from : pending->size());
}

void Progress::Relay() {
  std::string out_pending, err_pending;
  pollfd fds[2] = {{err_pipe_, POLLIN, 0}, {out_pipe_, POLLIN, 0}};
  int open_streams = out_pipe_ >= 0 ? 2 : 1;
  char buffer[4096];
  while (open_streams > 0) {
    if (poll(fds, out_pipe_ >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; i++) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      const int target = i == 0 ? real_err_ : real_out_;
      std::string* pending = i == 0 ? &err_pending : &out_pending;
      if (n <= 0) {
        Pass(target, pending, buffer, 0, true);
        // poll ignores a negative descriptor, so a finished stream no longer wakes the loop.
        fds[i].fd = -1;
        open_streams--;
      } else {
        Pass(target, pending, buffer, static_cast<size_t>(n), false);
      }
    }
  }
}

void Progress::Finish() {
  {
    // The lock is released before the join below: the relay takes it in Pass, and the two threads
    // would otherwise wait for each other forever.
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_) return;
    finished_ = true;
  }
  if (!terminal_) return;
  // The streams are still diverted, so the relay prints this buffered text above the bar.
  std::fflush(stdout);
  std::fflush(stderr);
  // Giving the streams back closes the pipes' last write ends: the relay
  // passes what is left and stops.
  if (real_out_ >= 0) dup2(real_out_, 1);
  dup2(real_err_, 2);
  if (relay_.joinable()) relay_.join();
  WriteAll(real_err_, kClearLine + Bar() + "\n");
  for (int fd : {real_out_, real_err_, out_pipe_, err_pipe_})
    if (fd >= 0) close(fd);
}
