#pragma once

#include <cstdint>

#include "app/ornp/hdl_timer.h"
#include "core/cstl/singleton.h"
#include "gfx/scene/camera.h"

namespace camera {

// The camera the game is seen from. The level fills it every frame from the
// active vehicle camera or the animated one; the screen-camera query,
// vehicles and water read it. Its users read and write the camera directly.
class GameCamera : public cstl::Singleton<GameCamera>, public ornp::HDL_TIMER {
 public:
  static constexpr std::uint32_t kTimerOrder = 501;

  GameCamera();
  ~GameCamera() override;

  // Offers the step and the camera to the free camera when one exists.
  void OnTimer(float dt) override;

  gfx::Camera camera;
};

}  // namespace camera
