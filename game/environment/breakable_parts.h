#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "math/types/matrix44.h"
#include "platform/physics/break_off_parts.h"

namespace gfx {
struct SceneNode;
}

namespace game {

// One breakable part of a prop: its node with the parent it came from, the
// mass it gets when it breaks off, its node's matrix relative to the body's
// node (its scale, and its place when the node does not sit at the body's
// origin), and after the break the piece's body, the body it came off and
// the body that broke it.
struct BreakablePart {
  gfx::SceneNode* node = nullptr;
  gfx::SceneNode* homeParent = nullptr;
  float mass = 0;
  math::Matrix44 local = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  platform::physics::RigidBody* newBody = nullptr;
  platform::physics::RigidBody* sourceBody = nullptr;
  platform::physics::RigidBody* collider = nullptr;
};

// Told of every piece that joins the world.
class BreakOffPartsListener {
 public:
  virtual ~BreakOffPartsListener() = default;
  virtual void onPartBrokenOff(BreakablePart& part) = 0;
};

// Cuts the parts that the physics reports out of their bodies' lists, makes
// each a body of its own that flies for 10 s while its node, hung under the
// props' scene root, follows it and fades; then takes it out of the world. One for the level: made with it
// (create), handed to the main world at map init as its break-off listener,
// stepped by the level after the physics step and cleared at map unload.
class BreakOffPartsSystem : public cstl::Singleton<BreakOffPartsSystem>,
                            public platform::physics::BreakOffPartsListener,
                            public platform::physics::EntityListener {
 public:
  static constexpr std::uint32_t kMaxPieces = 256;
  static constexpr float kFlightSeconds = 10.0f;

  struct Piece {
    BreakablePart* part;
    // 0 once the piece has left the world.
    float remaining;
  };

  BreakOffPartsSystem();
  virtual ~BreakOffPartsSystem();

  int breakOffSubPart(const platform::physics::BreakOffEvent& event, platform::physics::BreakOffKeys& keys,
                      platform::physics::BreakOffBodies& bodies) override;
  void entityAddedCallback(platform::physics::RigidBody& body) override;
  void entityRemovedCallback(platform::physics::RigidBody& body) override;
  void entityShapeSetCallback(platform::physics::RigidBody& body) override;
  void entityDeletedCallback(platform::physics::RigidBody& body) override;

  // Flying nodes follow their bodies; a piece whose time is up leaves the world.
  void update(float dt);
  // Every node back to its home parent (detached when it had none); the
  // pieces, the counters and the listener forgotten.
  void clear();
  void setListener(game::BreakOffPartsListener* listener) { listener_ = listener; }
  game::BreakOffPartsListener* listener() const { return listener_; }
  // A prop that goes takes its parts with it: their pieces leave the world
  // and are no longer tracked.
  void forget(const BreakablePart* part);

  std::uint32_t pieceCount() const { return count_; }
  const Piece& piece(std::uint32_t i) const { return pieces_[i]; }
  // Pieces made and not yet in the world.
  int pendingCount() const { return pending_; }

 private:
  void breakOff(platform::physics::RigidBody& body, platform::physics::Shape& list, int key,
                const platform::physics::BreakOffPoint* point, platform::physics::BreakOffKeys& keys,
                platform::physics::BreakOffBodies& bodies);
  void follow(const BreakablePart& part) const;

  game::BreakOffPartsListener* listener_ = nullptr;
  std::uint32_t count_ = 0;
  Piece pieces_[kMaxPieces] = {};
  int pending_ = 0;
};

}  // namespace game
