#pragma once

namespace game::ports {

// The level's share of systems built above the props: the volume checker
// (the occlusion and the water rings have ports of their own).
// They install this at start-up; without it the level's calls do nothing.
class WorldSystems {
 public:
  // The volume checker tests the cars only while the level says it is active.
  virtual void setVolumeCheckerActive(bool) {}

 protected:
  ~WorldSystems() = default;
};

void installWorldSystems(WorldSystems* systems);
WorldSystems* worldSystems();

}  // namespace game::ports
