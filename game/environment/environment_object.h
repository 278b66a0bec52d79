#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "anim/event/fired_events.h"
#include "anim/pose/pose.h"
#include "core/cstl/ref_object.h"
#include "game/environment/breakable_parts.h"
#include "game/environment/sound_collision_listener.h"
#include "game/physics/physics_packfile_resource.h"
#include "game/level/mesh_layout.h"
#include "math/r3d/records.h"
#include "math/types/matrix44.h"
#include "math/types/vector4.h"
#include "sound/emitter_handle.h"

struct r3dBVOL;

namespace anim {
class Network;
class Clip;
}  // namespace anim
namespace gfx {
struct Camera;
struct SceneInstance;
class RenderItemList;
}  // namespace gfx
namespace platform::physics {
class System;
class RigidBody;
}  // namespace platform::physics

namespace game {

struct EnvironmentGameData;
class NodeFadeRegistry;


// A prop kind as its section brought it: the mesh description (drawn in
// place by the objects that share it), the physics system and the game data.
struct EnvironmentEntry {
  LevelMesh* mesh = nullptr;
  PhysicsPackfileResource physics;
  const EnvironmentGameData* gameData = nullptr;
};

// Where a prop's items go in a frame: two groups (the second the level
// mesh's) of a list per value of an item's bucket bit, and the separate pair
// for the third item list. A null list takes nothing.
struct EnvironmentBuckets {
  gfx::RenderItemList* groups[2][2] = {};
  gfx::RenderItemList* separate[2] = {};
};

// A physical prop: a render instance of a mesh description joined to a
// physics system, each body bound to the node of its name. Keyframed bodies
// follow their animated nodes, dynamic bodies' nodes follow the bodies; the
// prop fades with its distance from the camera and adds its items to the
// frame's buckets. People, animals and water rings derive from it.
class EnvironmentObject {
 public:
  // Render-state words (depth, blend) of pass 0 in the materials' encoding.
  static constexpr std::uint32_t kDepthState = 0x00000103;
  static constexpr std::uint32_t kOpaqueBlendState = 0x00020010;
  static constexpr std::uint32_t kBlendedBlendState = 0x00C40621;
  static constexpr std::uint32_t kScrollingBlendState = 0x00440221;
  // The operation memory of an animated prop's evaluations.
  static constexpr std::uint32_t kQueueBytes = 131072;
  static constexpr std::uint32_t kFiredEventCapacity = 8;
  static constexpr float kTransformAnimationStep = 0.016f;
  // The instance name that marks the level's own mesh (letter case ignored).
  static constexpr const char* kLevelMeshName = "l_1_mediterranean";

  // shared: the entry's description and system as they are (objects the
  // importer makes); otherwise an own instance and a clone of the system.
  // registerAnimation: a description with clips gets a network.
  EnvironmentObject(const EnvironmentEntry* entry, bool shared, bool registerAnimation);
  virtual ~EnvironmentObject();
  EnvironmentObject(const EnvironmentObject&) = delete;
  EnvironmentObject& operator=(const EnvironmentObject&) = delete;

  // Told first of every prop's destruction, by whoever destroys it (a level
  // unload, a script): holders that outlive props (the script bindings)
  // forget it there. One for the program; null for none.
  using DestroyHook = void (*)(EnvironmentObject* object);
  static void setDestroyHook(DestroyHook hook);

  // A turn about the vertical axis by atan2(direction.x, direction.z), at position.
  virtual void placeFacing(const math::Vector4& position, const math::Vector4& direction);
  // The root takes the matrix, the nodes move, the bodies are teleported to them.
  virtual void setTransform(const math::Matrix44& matrix);
  // The xyz of the marker's four rows.
  virtual void setTransformFromMarker(const r3dMATR& marker);
  // After the frame's physics step: dynamic bodies' nodes take the bodies' places.
  virtual void postPhysics(float dt);
  // Before the physics step: animates (unless culled) and drives keyframed bodies.
  virtual void update(float dt);
  virtual void resetAnimation();
  virtual void physicsSubStep(float dt);
  virtual void prePhysicsSubStep(float dt);
  virtual void render(const EnvironmentBuckets& buckets, const gfx::Camera& camera,
                      const math::Vector4& cameraPosition, float dt);
  // A hook of derived kinds; nothing in the base.
  virtual void refresh();
  virtual bool isNpc() const;
  virtual void animate(float dt);
  virtual void onAnimationEvents(const anim::FiredEvents& events);

  // Adds the system to the main world or takes it out; nothing when unchanged.
  void setVisible(bool visible);
  // The first body's position; false without a body.
  bool getPosition(math::Vector4& out) const;
  platform::physics::System* getPhysicsSystem() const { return physics_; }
  // The clip of that name in the instance's clip set; null without one.
  anim::Clip* findClip(const char* name) const;
  // Every keyframed body is woken and stopped.
  void stopKeyframedBodies();
  // Binds the body's list children to the node's children as breakable
  // parts and marks them (or the whole body) breakable at the kind's
  // impulse, on the breakable layer. Nothing for a body without a list, a
  // list of another child count than the data's, or a body already prepared.
  void makeBreakable(platform::physics::RigidBody* body, gfx::SceneNode* node);
  // Once in a life: the splash sound, the splash effect 2 m up and, when
  // the level has the kind "waterRing", a ring on the water.
  void splash(const math::Vector4& point);
  // Never splashes from now on (water rings are born in the water).
  void markSplashed() { splashed_ = 1; }
  bool splashed() const { return splashed_ != 0; }
  // The collision sounds of a single loose body.
  void enableSoundProcessing(bool enabled) { soundListener_.setEnabled(enabled); }
  const SoundCollisionListener& soundListener() const { return soundListener_; }
  std::uint32_t partCount() const { return static_cast<std::uint32_t>(parts_.size()); }
  const BreakablePart& part(std::uint32_t i) const { return *parts_[i]; }
  // Every moving body not made breakable offers its node and centre of mass
  // to the registry's near-camera list. Dynamic objects only.
  void collectNearCamera(NodeFadeRegistry& registry) const;

  const EnvironmentEntry* entry() const { return entry_; }
  bool ownsCopies() const { return ownedEntry_ != nullptr; }
  const EnvironmentGameData* gameData() const { return gameData_; }
  gfx::SceneInstance* instance() const { return instance_; }
  gfx::SceneNode* bodyNode(std::uint32_t body) const;
  std::uint32_t bodyCount() const { return bodyCount_; }
  anim::Network* network() const { return network_; }
  sound::EmitterHandle& emitter() { return emitter_; }
  bool isDynamic() const { return isDynamic_ != 0; }
  bool isLevelMesh() const { return isLevelMesh_ != 0; }
  bool isVisible() const { return isVisible_ != 0; }
  bool isCulled() const { return isCulled_ != 0; }
  float lastStepTime() const { return lastStepTime_; }

 protected:
  // An extra block a derived kind hands the object, freed with it.
  struct OwnedExtra {
    virtual ~OwnedExtra() = default;
  };
  void setOwnedExtra(std::unique_ptr<OwnedExtra> extra) { ownedExtra_ = std::move(extra); }
  // Replaces the network (the old one is destroyed).
  void setNetwork(anim::Network* network);
  // Every body that has a node takes the node's world matrix.
  void teleportBodies();
  // Keyframed bodies move toward their nodes over dt (nothing for dt 0).
  void followAnimatedNodes(float dt);

 private:
  void bindBodies();
  void createAnimation();
  void lookUpItemParameters();
  // Whether the instance's animation drives the node.
  bool isAnimated(const gfx::SceneNode* node) const;
  float fadeFactor(const math::Vector4& cameraPosition) const;
  void renderItems(const EnvironmentBuckets& buckets, float dt, float fade);
  void checkWater();
  // The break-off bookkeeping leaves the bodies (a clone's would point at
  // the template's parts) and the parts go back home.
  void dropBreakBookkeeping();
  platform::physics::RigidBody* body(std::uint32_t i) const;

  sound::EmitterHandle emitter_;
  const EnvironmentEntry* entry_;
  const EnvironmentEntry* ownedEntry_;
  const EnvironmentGameData* gameData_;
  gfx::SceneInstance* instance_ = nullptr;
  platform::physics::System* physics_ = nullptr;
  cstl::RefPtr<platform::physics::System> ownedPhysics_;
  gfx::SceneNode** bodyNodes_ = nullptr;
  std::uint32_t bodyCount_ = 0;
  std::uint8_t isDynamic_ = 0;
  std::uint8_t isLevelMesh_ = 0;
  std::uint8_t isVisible_ = 1;
  std::uint8_t isCulled_ = 0;
  float lastStepTime_ = 0;
  anim::Network* network_ = nullptr;
  anim::Pose pose_;
  void* poseMemory_ = nullptr;
  void* queueMemory_ = nullptr;
  std::int32_t queueSize_ = -1;
  anim::FiredEvents* fired_ = nullptr;
  std::unique_ptr<OwnedExtra> ownedExtra_;
  std::vector<std::unique_ptr<BreakablePart>> parts_;
  std::uint8_t splashed_ = 0;
  const r3dBVOL* waterVolume_ = nullptr;
  SoundCollisionListener soundListener_{&emitter_};
};

}  // namespace game
