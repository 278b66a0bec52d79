// Feeds arbitrary bytes to the image relocator: it must refuse or relocate,
// never read or write outside the image.
#include <cstdint>
#include <cstring>

#include "core/log/tracers.h"
#include "datacompile/image/image_relocator.h"
#include "datacompile/writer/image_buffer.h"
#include "relocator_types.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Refusals are the expected outcome here; a silent tracer keeps them off standard error.
  // Never destroyed: the registrations' shutdown at exit still logs through it.
  static vel::LogTracerOutput* quiet = new vel::LogTracerOutput;
  static const bool registered = (vel::registerLogTracer(quiet), true);
  static_cast<void>(registered);
  datacompile::ImageBuffer buffer;
  if (!buffer.allocate(size ? size : 1, 64)) return 0;
  if (size) std::memcpy(buffer.data(), data, size);
  fuzztypes::emptyHandleSlots(buffer.data(), size);
  datacompile::ImageRelocator relocator;
  if (relocator.relocate(buffer.data(), size)) relocator.unrelocate(buffer.data(), size);
  return 0;
}
