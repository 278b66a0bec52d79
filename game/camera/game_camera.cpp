#include "game/camera/game_camera.h"

#include "game/camera/zero_camera.h"

namespace camera {

GameCamera::GameCamera() : ornp::HDL_TIMER(kTimerOrder, ornp::getTimerCollection()) {}

GameCamera::~GameCamera() = default;

void GameCamera::OnTimer(float dt) {
  if (ZeroCamera* free = ZeroCamera::get()) free->updateGameCamera(dt, camera);
}

namespace {

bool start() { return GameCamera::create() && ZeroCamera::create(); }

void stop() {
  ZeroCamera::destroy();
  GameCamera::destroy();
}

}  // namespace

gprj::SubsystemEntry camerasEntry() {
  return {&start, &stop, nullptr, nullptr, "Failed to create the game camera and the free camera"};
}

}  // namespace camera
