#pragma once
// Progress over the units of a bank. When standard error is a terminal, a bar
// (units done / total, time left) stays on its last line: the program's own
// output lines pass through a relay that prints each one above the bar,
// unchanged. Otherwise every finished unit prints one plain line on standard
// error: "Progress: <done>/<total> units, <m:ss> left".

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

class Progress {
 public:
  // `show` false: nothing is printed at all (a single unit).
  Progress(int total, bool show);
  ~Progress();  // Finish()
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // One more unit done (from any thread).
  void UnitDone();
  // Ends the bar and gives standard output and error back; idempotent.
  void Finish();

  // "1:05" or "1:02:03".
  static std::string Duration(double seconds);

 private:
  std::string Bar() const;  // with mutex_ held
  void Relay();
  void Pass(int target, std::string* pending, const char* data, size_t n, bool end);

  const int total_;
  int done_ = 0;
  bool terminal_ = false;
  bool finished_ = false;
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  // Terminal mode: the real standard output and error, and the pipes that
  // stand in for them while the bar is shown.
  int real_out_ = -1, real_err_ = -1;
  int out_pipe_ = -1, err_pipe_ = -1;  // read ends
  std::thread relay_;
};
