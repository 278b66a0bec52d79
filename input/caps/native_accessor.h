#pragma once

#include <cstdint>

namespace caps {

// Where the controller capabilities come from on a platform.
class INativeAccessor {
 public:
  virtual ~INativeAccessor() = default;
  virtual void update() {}
  virtual bool isPortConnected(std::int32_t) { return true; }
  virtual bool isSixAxis(std::int32_t) { return false; }
};

}  // namespace caps
