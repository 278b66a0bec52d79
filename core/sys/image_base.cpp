#include "core/sys/image_base.h"

#include <link.h>

namespace sys {

namespace {

// The first object dl_iterate_phdr reports is the executable itself.
int takeFirst(dl_phdr_info* info, size_t, void* data) {
  *static_cast<std::uintptr_t*>(data) = info->dlpi_addr;
  return 1;
}

}  // namespace

std::uintptr_t getImageBase() {
  static const std::uintptr_t base = [] {
    std::uintptr_t b = 0;
    dl_iterate_phdr(takeFirst, &b);
    return b;
  }();
  return base;
}

std::uintptr_t toImageOffset(std::uintptr_t address) { return address ? address - getImageBase() : 0; }

}  // namespace sys
