#pragma once

namespace game::ports {

// The game service and the achievements, which are built above the game
// world; without them nothing is dispatched and the service is not running.
class Online {
 public:
  // The achievements manager's frame step.
  virtual void updateAchievements() {}
  // The service's pending callbacks, once per level tick.
  virtual void runCallbacks() {}
  virtual bool serviceRunning() const { return false; }
  // UTF-8; empty without a service.
  virtual const char* personaName() const { return ""; }

 protected:
  ~Online() = default;
};

void installOnline(Online* online);
Online* online();

}  // namespace game::ports
