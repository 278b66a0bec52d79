// Faults with a write through a bad pointer after arming a watch on the heap:
// every malloc-family call and free from then on (the crash handler is all
// that runs) writes a marker to standard output. The project's new and delete
// reach the heap through malloc and free, so they are watched too. Its one
// argument names the crash handling ("simple" or "full").
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/crash/exception_filter.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t align, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
void __libc_free(void* p);
}

namespace {

volatile sig_atomic_t gWatching = 0;
int* volatile gBadPointer = reinterpret_cast<int*>(0x10);

void noteHeapUse(const char* what) {
  if (!gWatching) return;
  char line[64] = "heap use in the crash handler: ";
  std::strncat(line, what, sizeof line - std::strlen(line) - 2);
  std::strcat(line, "\n");
  ssize_t ignored = write(STDOUT_FILENO, line, std::strlen(line));
  (void)ignored;
}

[[gnu::noinline]] void watchedWriteFault() {
  gWatching = 1;
  *gBadPointer = 1;
}

}  // namespace

// Defined in the executable, these stand in for the C library's own in every
// library the process loads.
extern "C" {
void* malloc(std::size_t size) {
  noteHeapUse("malloc");
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  noteHeapUse("calloc");
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
  noteHeapUse("realloc");
  return __libc_realloc(p, size);
}
void* reallocarray(void* p, std::size_t count, std::size_t size) {
  noteHeapUse("reallocarray");
  std::size_t bytes;
  if (__builtin_mul_overflow(count, size, &bytes)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(p, bytes);
}
void* memalign(std::size_t align, std::size_t size) {
  noteHeapUse("memalign");
  return __libc_memalign(align, size);
}
void* aligned_alloc(std::size_t align, std::size_t size) {
  noteHeapUse("aligned_alloc");
  return __libc_memalign(align, size);
}
int posix_memalign(void** out, std::size_t align, std::size_t size) {
  noteHeapUse("posix_memalign");
  if (align < sizeof(void*) || (align & (align - 1)) != 0) return EINVAL;
  void* p = __libc_memalign(align, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
void* valloc(std::size_t size) {
  noteHeapUse("valloc");
  return __libc_valloc(size);
}
void* pvalloc(std::size_t size) {
  noteHeapUse("pvalloc");
  return __libc_pvalloc(size);
}
void free(void* p) {
  if (p) noteHeapUse("free");
  __libc_free(p);
}
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (std::strcmp(argv[1], "simple") == 0)
    sys::installSimpleExceptionFilter();
  else
    sys::setUnhandledExceptionFilter(sys::reportingExceptionFilter);
  watchedWriteFault();
  return 0;
}
