#include "core/vel/process_arguments.h"

#include <cstdlib>
#include <cstring>

namespace vel {

namespace {

constexpr std::size_t kInlineText = 2048;

// Plain data, zero-initialised: a dynamic initialiser would run after fillStore and wipe it.
struct ArgumentStore {
  char inlineText[kInlineText];
  char* text;
  int count;
  char** args;
};

ArgumentStore gStore;

bool needsQuotes(const char* a) { return *a == '\0' || std::strpbrk(a, " \t") != nullptr; }

// glibc hands every .init_array entry the process's own argc and argv, so the
// store is filled before any constructor or main, without re-splitting a
// joined text (which would break arguments holding blanks or UTF-8).
void fillStore(int argc, char** argv, char**) {
  gStore.count = argc;
  gStore.args = argv;
  std::size_t size = 1;
  for (int i = 0; i < argc; ++i) size += std::strlen(argv[i]) + 3;
  char* text = size <= kInlineText ? gStore.inlineText : static_cast<char*>(std::malloc(size));
  if (!text) {
    gStore.inlineText[0] = '\0';
    gStore.text = gStore.inlineText;
    return;
  }
  char* p = text;
  for (int i = 0; i < argc; ++i) {
    if (i) *p++ = ' ';
    bool quote = needsQuotes(argv[i]);
    if (quote) *p++ = '"';
    std::size_t n = std::strlen(argv[i]);
    std::memcpy(p, argv[i], n);
    p += n;
    if (quote) *p++ = '"';
  }
  *p = '\0';
  gStore.text = text;
}

[[gnu::used, gnu::section(".init_array.00101")]] void (*const gFillStore)(int, char**, char**) = fillStore;

}  // namespace

const char* getCommandLineText() { return gStore.text ? gStore.text : ""; }

std::uint32_t getArgCount() { return static_cast<std::uint32_t>(gStore.count); }

const char* getArg(std::uint32_t index) {
  return index < static_cast<std::uint32_t>(gStore.count) ? gStore.args[index] : nullptr;
}

}  // namespace vel
