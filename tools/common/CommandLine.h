#pragma once
// Pieces of the programs' command lines: numbers read strictly, texts quoted
// on one line, and the --help option.
//
// Header only, so the fuzz targets of the option parsers can include it as
// the programs do.

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace zepa {

// Reads the whole of `text` as a T (a signed integer type, in decimal, or a
// floating-point type) within [lo, hi]: no blank before or after it, nothing
// else after it, finite and representable in T. False otherwise, and *out is
// left as it was.
template <typename T>
bool ParseNumber(const char* text, T lo, T hi, T* out) {
  static_assert(std::is_signed_v<T>, "signed integers and floating-point types");
  if (!text || !*text || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  errno = 0;
  T value;
  if constexpr (std::is_integral_v<T>) {
    const long long v = std::strtoll(text, &end, 10);
    if (errno == ERANGE || *end != '\0' || v < static_cast<long long>(lo) || v > static_cast<long long>(hi))
      return false;
    value = static_cast<T>(v);
  } else {
    // ERANGE also marks an underflow: the text names a value T cannot hold.
    const double v = std::strtod(text, &end);
    if (errno == ERANGE || *end != '\0' || !std::isfinite(v)) return false;
    if (!(v >= static_cast<double>(lo) && v <= static_cast<double>(hi))) return false;
    value = static_cast<T>(v);
  }
  *out = value;
  return true;
}

// Writes `text` to `to`, control bytes as \xNN, so a message stays one line.
inline void PutEscaped(const char* text, FILE* to) {
  for (const char* p = text; p && *p; p++) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7f)
      std::fprintf(to, "\\x%02X", c);
    else
      std::fputc(c, to);
  }
}

// ParseNumber for the value of an option; on failure prints
// "[Error] Invalid <what> as '<text>'." on standard error.
template <typename T>
bool ReadNumberOption(const char* what, const char* text, T lo, T hi, T* out) {
  if (ParseNumber(text, lo, hi, out)) return true;
  std::fprintf(stderr, "[Error] Invalid %s as '", what);
  PutEscaped(text, stderr);
  std::fputs("'.\n", stderr);
  return false;
}

// The long options of a program that has no others: --help, which
// getopt_long reports as 'h' (abbreviations such as --he included).
inline const option kHelpOnly[] = {{"help", no_argument, nullptr, 'h'}, {nullptr, 0, nullptr, 0}};

// The error line for what getopt_long returned as `c` ('?': an unknown
// option, ':': an option without its value, with an option string that
// begins with ':' and opterr 0, so getopt itself prints nothing).
inline void ReportOptionError(int c, int argc, char** argv) {
  const char* last = optind > 0 && optind <= argc ? argv[optind - 1] : "";
  if (c == ':') {
    std::fprintf(stderr, "[Error] Missing value of option '-%c'.\n", optopt);
  } else if (optopt == 0 || (last[0] == '-' && last[1] == '-')) {
    std::fputs("[Error] Unknown option '", stderr);
    PutEscaped(last, stderr);
    std::fputs("'.\n", stderr);
  } else if (optopt > 0x20 && optopt < 0x7f) {
    std::fprintf(stderr, "[Error] Unknown option '-%c'.\n", optopt);
  } else {
    std::fprintf(stderr, "[Error] Unknown option '-\\x%02X'.\n", static_cast<unsigned char>(optopt));
  }
}

// The cases an option switch of the programs ends with, for what
// getopt_long returned as `c`: 'v' prints the version line (when the program
// has one) and gives 1, 'h' prints the usage on standard output and gives 0;
// anything else is an option error: its line (ReportOptionError) and the
// usage on standard error, 1. The program exits with the result.
inline int EndOptions(int c, int argc, char** argv, const char* usage, const char* version) {
  if (c == 'v' && version) {
    std::puts(version);
    return 1;
  }
  if (c == 'h') {
    std::fputs(usage, stdout);
    return 0;
  }
  ReportOptionError(c, argc, argv);
  std::fputs(usage, stderr);
  return 1;
}

// The one positional argument left after the options (argv[optind]). When
// there is none: "[Error] Missing argument '<name>'." and the usage text on
// standard error, and null. A surplus argument is reported ("[Error]
// Redundant argument '<text>'.") and ignored.
inline const char* TakeArgument(int argc, char** argv, const char* name, const char* usage) {
  if (optind >= argc) {
    std::fprintf(stderr, "[Error] Missing argument '%s'.\n", name);
    std::fputs(usage, stderr);
    return nullptr;
  }
  if (optind + 1 < argc) std::fprintf(stderr, "[Error] Redundant argument '%s'.\n", argv[optind + 1]);
  return argv[optind];
}

}  // namespace zepa
