#pragma once

#include <cstdint>

#include "app/ornp/hdl_timer.h"
#include "core/cstl/singleton.h"
#include "input/caps/native_accessor.h"

namespace caps {

inline constexpr std::uint32_t kCapsTimerOrder = 500;

// What the scripts ask of the controllers: which ports are connected and
// whether a controller senses motion. The accessor is updated every frame.
class ControllerCaps : public cstl::Singleton<ControllerCaps>, public ornp::HDL_TIMER {
 public:
  ControllerCaps();
  ~ControllerCaps() override;
  ControllerCaps(const ControllerCaps&) = delete;
  ControllerCaps& operator=(const ControllerCaps&) = delete;

  // False without an accessor.
  bool isPortConnected(std::int32_t port) const;
  bool isSixAxis(std::int32_t port) const;

  void OnTimer(float step) override;

 private:
  INativeAccessor* accessor_ = nullptr;
};

}  // namespace caps
