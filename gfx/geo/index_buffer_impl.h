#pragma once

#include <cstdint>
#include <memory>

#include "gfx/device/device_lost_resource.h"
#include "gfx/geo/dynamic_buffer_pair.h"

namespace gfx {

// A dynamic index buffer of the default pool, made again after a device reset
// with the same size, format and buffering.
class IndexBufferImpl : public win32::IDeviceLostResource {
 public:
  static constexpr std::uint32_t kIndex16 = 0;
  static constexpr std::uint32_t kIndex32 = 1;

  // Null (reported) for another kind, a size past 32 bits or buffers the device cannot make.
  static std::unique_ptr<IndexBufferImpl> create(std::uint32_t elementCount, std::uint32_t kind,
                                                 bool doubleBuffered);
  ~IndexBufferImpl() override;

  // On failure nothing is left made.
  bool createBuffers();
  int onDeviceLost() override;
  int onDeviceReset() override;

  DynamicBufferPair buffers;

 private:
  IndexBufferImpl() = default;
};

}  // namespace gfx
