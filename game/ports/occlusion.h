#pragma once

namespace gfx {
struct Camera;
}
namespace game {
struct EnvironmentBuckets;
}

namespace game::ports {

// The two occlusion systems as the game's other parts reach them; installed
// by their start-up entry, absent (calls do nothing) without it.
class Occlusion {
 public:
  // A view's share, before its draw lists: the spheres' culling, then the
  // grid's query, each writing the level meshes' visible words.
  virtual void renderView(const gfx::Camera& camera) = 0;
  // Then the level meshes either system holds, each once: the render nodes
  // their visible words leave on, into the level mesh's lists.
  virtual void addVisibleMeshItems(const EnvironmentBuckets& buckets) = 0;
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
