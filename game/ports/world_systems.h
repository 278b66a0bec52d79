#pragma once

namespace game::ports {

// The level's share of systems built above the props: the volume checker
// and the two occlusion systems (the water rings have a port of their own).
// They install this at start-up; without it the level's calls do nothing.
class WorldSystems {
 public:
  // The volume checker tests the cars only while the level says it is active.
  virtual void setVolumeCheckerActive(bool) {}
  // Each occlusion system's part of a view, when the system exists.
  virtual void renderOcclusion(const void* /*visibleSet*/) {}

 protected:
  ~WorldSystems() = default;
};

void installWorldSystems(WorldSystems* systems);
WorldSystems* worldSystems();

}  // namespace game::ports
