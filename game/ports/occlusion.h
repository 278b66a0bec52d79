#pragma once

namespace game::ports {

// The two occlusion systems as the game's other parts reach them; installed
// by their start-up entry, absent (calls do nothing) without it.
class Occlusion {
 public:
  // The voxel occlusion's object instances go when the common data is unloaded.
  virtual void destroyAllObjectInstances() = 0;
  // A round of common data has loaded; the occlusion has nothing to do then.
  virtual void loadingFinished() {}

 protected:
  ~Occlusion() = default;
};

void installOcclusion(Occlusion* occlusion);
Occlusion* occlusion();

}  // namespace game::ports
