// Feeds arbitrary bytes to the image relocator: it must refuse or relocate,
// never read or write outside the image.
#include <cstdint>
#include <cstring>

#include "datacompile/image/image_relocator.h"
#include "datacompile/writer/image_buffer.h"
#include "relocator_types.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (datacompile::setErrorSink([](const char*) {}), true);
  static_cast<void>(quiet);
  datacompile::ImageBuffer buffer;
  if (!buffer.allocate(size ? size : 1, 64)) return 0;
  if (size) std::memcpy(buffer.data(), data, size);
  datacompile::ImageRelocator relocator;
  if (relocator.relocate(buffer.data(), size)) relocator.unrelocate(buffer.data(), size);
  return 0;
}
