#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "math/types/matrix44.h"
#include "math/types/vector4.h"
#include "platform/physics/break_off_parts.h"
#include "platform/physics/memory.h"
#include "platform/physics/world.h"

namespace gfx {
struct Camera;
}

namespace game {

class GamePhysInteractionObject;

// What the queries find: the hit point and the normal there (w 0), the
// distance from the query's start and the object hit.
struct PhysicsRayHit {
  math::Vector4 point;
  math::Vector4 normal;
  float distance;
  platform::physics::CollisionObject* collidable;
};

// The game's one owner of the physics kit: its memory for the whole run, the
// main world from map init to map unload, the second world of network
// games, and the fixed steps of 1/60 s that follow the frames.
class PhysicsWorld {
 public:
  static constexpr float kFixedStep = 0.016666668f;
  // The second world's steps per second of netWorldStepTime.
  static constexpr float kNetStepRate = 59.999996f;
  static constexpr std::size_t kMemoryBlockSize = 16777216;
  static constexpr std::size_t kStackAreaSize = 2097152;

  // The instance in the global pointer. False, reported, when the kit's
  // memory block cannot be had; true when one exists already.
  static bool create(std::size_t memoryBlockSize, std::size_t stackAreaSize);
  static void destroy();
  static PhysicsWorld* get() { return instance_; }

  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // Runs fixed steps until the simulated time reaches the frame's marker,
  // each after the listener's two calls; then postStep. Nothing without a world.
  void step(float dt);
  // Draws the main world into the debug lines when "EnableVisualDebugger" was set.
  void postStep();
  // One fixed step of the main world and the second world's share.
  void stepWorldOnce();
  GamePhysInteractionObject* setStepListener(GamePhysInteractionObject* listener);
  GamePhysInteractionObject* stepListener() const { return stepListener_; }
  void setNetWorldStepTime(float seconds) { netWorldStepTime_ = seconds; }
  float netWorldStepTime() const { return netWorldStepTime_; }

  // Nothing when a main world exists. The world keeps a reference to the
  // filter; with a break-off listener the world gets its break-off utility.
  void createWorld(const platform::physics::WorldCinfo& cinfo, platform::physics::GroupFilter* filter,
                   platform::physics::BreakOffPartsListener* breakOffListener);
  // A continuous world with the main world's record and filter; nothing without a main world.
  void createNetWorld();
  // The break-off utility first, then the main world.
  void releaseWorld();
  void releaseNetWorld();
  platform::physics::GroupFilter* getGroupFilter() const;
  void recollideAll();

  void addPhysicsSystem(platform::physics::System* system);
  void removePhysicsSystem(platform::physics::System* system);
  bool addEntity(platform::physics::RigidBody* entity);
  bool removeEntity(platform::physics::RigidBody* entity);
  bool addPhantom(platform::physics::Phantom* phantom);
  bool removePhantom(platform::physics::Phantom* phantom);
  bool addAction(platform::physics::Action* action);
  bool removeAction(platform::physics::Action* action);
  void addPhysicsSystemToNetWorld(platform::physics::System* system);
  void removePhysicsSystemFromNetWorld(platform::physics::System* system);
  // A clone of every fixed body of the system goes into the second world.
  void addFixedBodiesToNetWorld(platform::physics::System* system);
  // The kit here always re-checks all of the object's pairs, whatever the mode.
  void updateCollisionFilter(platform::physics::CollisionObject* entity, int mode, bool shapeCollections);
  // A whole body, or one key of its list, breaks above the impulse; nothing
  // without the break-off utility.
  void setBodyBreakable(platform::physics::RigidBody* body, float maxImpulse);
  void setPartBreakable(platform::physics::RigidBody* body, int shapeKey, float maxImpulse);

  // Each false, out untouched, without a world or a hit.
  bool castRay(const math::Vector4& from, const math::Vector4& to, PhysicsRayHit& out, std::uint32_t filterValue) const;
  bool castRayAlong(const math::Vector4& start, const math::Vector4& direction, float length, PhysicsRayHit& out,
                    std::uint32_t filterValue) const;
  // The shape, turned as the transform says, swept from one point to another.
  bool linearCast(const math::Vector4& from, const math::Vector4& to, const math::Matrix44& transform,
                  const platform::physics::Shape& shape, std::uint32_t filterValue, PhysicsRayHit& out) const;
  bool linearCastAlong(const math::Vector4& from, const math::Vector4& direction, float length,
                       const math::Matrix44& transform, const platform::physics::Shape& shape,
                       std::uint32_t filterValue, PhysicsRayHit& out) const;
  bool getClosestPoints(const platform::physics::Shape& shape, const math::Matrix44& transform,
                        std::uint32_t filterValue, float tolerance, PhysicsRayHit& out) const;
  // With the visual debugger on, marks the camera in the debug lines under the name.
  void showCamera(const gfx::Camera& camera, const char* name) const;

  platform::physics::World* world() const { return world_.get(); }
  platform::physics::World* netWorld() const { return netWorld_.get(); }
  platform::physics::BreakOffPartsUtil* breakOffUtil() const { return breakOffUtil_.get(); }
  const platform::physics::Memory& memory() const { return *memory_; }
  bool visualDebugger() const { return visualDebugger_; }
  // The developer keys turn the debug lines on and off while the game runs.
  void setVisualDebugger(bool on) { visualDebugger_ = on; }

 private:
  PhysicsWorld(std::unique_ptr<platform::physics::Memory> memory, bool visualDebugger);

  static inline PhysicsWorld* instance_ = nullptr;

  std::unique_ptr<platform::physics::Memory> memory_;
  cstl::RefPtr<platform::physics::World> world_;
  cstl::RefPtr<platform::physics::World> netWorld_;
  cstl::RefPtr<platform::physics::BreakOffPartsUtil> breakOffUtil_;
  float netWorldStepTime_ = kFixedStep;
  GamePhysInteractionObject* stepListener_ = nullptr;
  bool visualDebugger_;
};

}  // namespace game
