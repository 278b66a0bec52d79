#pragma once

namespace game {
class Vehicle;
}

namespace car_path {

// The computer drivers from start-up to shutdown: controller kind 1 of the
// controller factory. The respawn-profile importer and the profile writer
// are among the game's subsystems.
bool startAiDrivers();
void stopAiDrivers();

// Gives the vehicle a computer driver of its own, tuned and routed like the
// model's (a car a computer drives): headless runs drive the players' cars
// this way. False, changing nothing, when the model has no computer driver.
bool giveComputerDriver(game::Vehicle* vehicle, const game::Vehicle* model);

}  // namespace car_path
