#pragma once

#include <cstdint>

#include "input/caps/native_accessor.h"

namespace caps::internal {

// The fixed answers of this platform: port 1 is the PC player, always there,
// and nothing senses motion.
class DummyAccessor : public INativeAccessor {
 public:
  void update() override {}
  bool isPortConnected(std::int32_t port) override { return port == 1; }
  bool isSixAxis(std::int32_t) override { return false; }
};

}  // namespace caps::internal
