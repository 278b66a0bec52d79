#pragma once

#include <cstdint>

#include "gfx/scene/camera.h"

namespace game {

class Vehicle;

// The level's game-mode record, which "getGameMode" gives the scripts.
struct GameMode {
  static constexpr std::uint32_t kSplitScreen = 1;

  // 1: two players on a split screen; any other value one view.
  std::uint32_t currentMode = 0;
  // The vehicle on screen 0 and screen 1; null stands for the n-th locally driven one.
  Vehicle* screenPlayer[2] = {};
  gfx::Camera overrideCamera;
  // While set, every screen shows overrideCamera.
  bool cameraOverride = false;
};

}  // namespace game
