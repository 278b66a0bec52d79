#include "core/mem/code_address.h"

#include <link.h>

namespace mem {

namespace {

// The first object dl_iterate_phdr reports is the executable itself.
int takeFirstBias(dl_phdr_info* info, size_t, void* data) {
  *static_cast<CodeAddress*>(data) = info->dlpi_addr;
  return 1;
}

}  // namespace

CodeAddress getImageLoadBase() {
  static const CodeAddress base = [] {
    CodeAddress bias = 0;
    dl_iterate_phdr(takeFirstBias, &bias);
    return bias;
  }();
  return base;
}

}  // namespace mem
