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
  // Seconds a car may hold the virus run's bomb before it explodes; 0 for no limit.
  float bombTime = 0.0f;

  void setCurrentMode(std::int32_t mode) { currentMode = static_cast<std::uint32_t>(mode); }
  // A screen other than 0 or 1 changes nothing: there are two.
  void assignPlayerToScreen(Vehicle* vehicle, std::int32_t screen) {
    if (screen == 0 || screen == 1) screenPlayer[screen] = vehicle;
  }
  void clear() {
    screenPlayer[0] = screenPlayer[1] = nullptr;
    cameraOverride = false;
  }
};

}  // namespace game
