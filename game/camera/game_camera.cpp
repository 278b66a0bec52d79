/*
 * Joins the game camera to the timer collection and, on each step, hands it to the free camera if
 * one exists.
 */
#include "game/camera/game_camera.h"

#include "game/camera/zero_camera.h"

namespace camera {

GameCamera::GameCamera() : ornp::HDL_TIMER(kTimerOrder, ornp::getTimerCollection()) {}

GameCamera::~GameCamera() = default;

void GameCamera::OnTimer(float dt) {
  if (ZeroCamera* free = ZeroCamera::get()) free->updateGameCamera(dt, camera);
}

}  // namespace camera
