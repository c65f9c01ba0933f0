// Quor_CLI: renders one note for a singing-synthesis editor. The working is
// in Resampler.cpp so tests and benchmarks can reach it.
//
// Running out of memory anywhere (the libraries included) ends the program
// with "[Error] Out of memory ..." and status 5: the allocation functions of
// the process are wrapped here, and a request that cannot be met removes the
// note's temporary file and exits at once rather than hand back a null
// pointer that some path might use. Sanitizer builds keep their own
// allocator.

#include <unistd.h>

#include <cstddef>

#include "Resampler.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUOR_CLI_OWN_ALLOCATOR 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define QUOR_CLI_OWN_ALLOCATOR 0
#endif
#endif
#ifndef QUOR_CLI_OWN_ALLOCATOR
#define QUOR_CLI_OWN_ALLOCATOR 1
#endif

#if QUOR_CLI_OWN_ALLOCATOR
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);

namespace {

[[noreturn]] void OutOfMemory() {
  resampler::AbandonOnOutOfMemory();
  static const char kMessage[] = "[Error] Out of memory while rendering the note.\n";
  ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  static_cast<void>(written);
  _exit(resampler::kRenderFailed);
}

}  // namespace

void* malloc(size_t size) {
  void* p = __libc_malloc(size);
  if (!p && size > 0) OutOfMemory();
  return p;
}

void* calloc(size_t count, size_t size) {
  void* p = __libc_calloc(count, size);
  if (!p && count > 0 && size > 0) OutOfMemory();
  return p;
}

void* realloc(void* old, size_t size) {
  void* p = __libc_realloc(old, size);
  if (!p && size > 0) OutOfMemory();
  return p;
}
}
#endif

int main(int argc, char** argv) { return resampler::Main(argc, argv); }
