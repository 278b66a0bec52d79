#pragma once

#include <cstdint>
#include <vector>

#include "game/environment/breakable_parts.h"
#include "math/types/vector4.h"
#include "sound/emitter_handle.h"

namespace gfx {
struct Camera;
struct SceneNode;
}  // namespace gfx

namespace game {

class EnvironmentObject;
class NodeFadeRegistry;
struct EnvironmentBuckets;

// A weak reference to a live object: it reads null once the object is gone,
// so that a holder that outlives it (a script) never follows a freed object.
struct EnvironmentHandle {
  std::uint32_t slot = 0;
  std::uint32_t generation = 0;  // 0: no object
  bool operator==(const EnvironmentHandle&) const = default;
};

// The live props in creation order, through which the level steps, renders
// and unloads them, and the 20 emitters that break sounds take in turn. As
// the break-off system's listener it tells the game of broken props and
// plays their sounds and effects.
class Environment : public BreakOffPartsListener {
 public:
  static constexpr std::uint32_t kBreakEmitters = 20;

  Environment();
  // Destroys the objects still listed, then releases the emitters.
  ~Environment() override;
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  // The object joins the list with a handle, its instance's root under the scene root.
  void add(EnvironmentObject* object);
  // Leaves the list (its handle reads null from now on), its root detached.
  void remove(EnvironmentObject* object);
  // Destroys every object whose entry is the given one.
  void destroyObjectsOf(const void* entry);

  void postPhysics(float dt);
  void update(float dt);
  void resetAnimation();
  void prePhysicsSubStep(float dt);
  void physicsSubStep(float dt);
  void render(const EnvironmentBuckets& buckets, const gfx::Camera& camera, const math::Vector4& cameraPosition,
              float dt);
  void collectNearCamera(NodeFadeRegistry& registry);

  // The node the props' roots hang under; null leaves them unattached.
  void setSceneRoot(gfx::SceneNode* root) { sceneRoot_ = root; }
  gfx::SceneNode* sceneRoot() const { return sceneRoot_; }

  // Break sounds use the emitters in turn: the current one, and the next
  // taken once it has sounded.
  sound::EmitterHandle& breakEmitter() { return emitters_[nextEmitter_]; }
  std::uint32_t breakEmitterIndex() const { return nextEmitter_; }
  void advanceBreakEmitter() { nextEmitter_ = (nextEmitter_ + 1) % kBreakEmitters; }

  // A car that broke a typed prop raises onPlayerBrokeObject (the local
  // player's) or onAiBrokeObject (any other); the piece's sound and effect
  // by the prop's game type.
  void onPartBrokenOff(BreakablePart& part) override;
  // At map unload.
  void releaseEmitters();

  EnvironmentHandle handleOf(const EnvironmentObject* object) const;
  // Null once the object is destroyed.
  EnvironmentObject* find(EnvironmentHandle handle) const;

  std::uint32_t count() const { return static_cast<std::uint32_t>(objects_.size()); }
  EnvironmentObject* at(std::uint32_t i) const { return objects_[i]; }

 private:
  struct Slot {
    EnvironmentObject* object = nullptr;
    std::uint32_t generation = 1;
  };

  std::vector<EnvironmentObject*> objects_;
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> freeSlots_;
  gfx::SceneNode* sceneRoot_ = nullptr;
  sound::EmitterHandle emitters_[kBreakEmitters];
  std::uint32_t nextEmitter_ = 0;
};

}  // namespace game
