#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/physics/rigid_body.h"

namespace platform::physics {

class World;

// A point of a breaking body's contacts: where it lies on the body, the
// normal pointing out of the body, the impulse the last step applied there,
// the list key of the body's part there (-1 without one) and the other object.
struct BreakOffPoint {
  // The point lies on a part already taken out of the list.
  static constexpr std::uint8_t kOnDisabledPart = 1;

  Vector4 position;
  Vector4 normal;
  float impulse;
  int key;
  std::uint8_t flags;
  CollisionObject* other;
};

// The points of one body whose impulse passed the body's mark (or its part's).
struct BreakOffEvent {
  RigidBody* body;
  const BreakOffPoint* points;
  int count;
};

using BreakOffKeys = std::vector<int>;
using BreakOffBodies = std::vector<cstl::RefPtr<RigidBody>>;

// The game side of breaking: cuts what the event asks for out of the body,
// naming the keys it took in keys and the new bodies in bodies, which the
// utility then adds to the world.
class BreakOffPartsListener {
 public:
  static constexpr int kSuccess = 0;
  static constexpr int kFailure = 1;
  virtual int breakOffSubPart(const BreakOffEvent& event, BreakOffKeys& keys, BreakOffBodies& bodies) = 0;

 protected:
  ~BreakOffPartsListener() = default;
};

// Watches the contact impulses of the bodies marked breakable, whole or by
// list key, in one world. After each step of the world it hands the points
// over a mark to the listener, one event a body, and adds the bodies the
// listener made. A body whose event succeeded is no longer watched for the
// keys it lost (nor at all when it was marked whole); after a failure its
// marks stay. The utility holds the bodies it watches.
class BreakOffPartsUtil : public Object {
 public:
  // The world hands the utility its contacts from now on; one utility a world.
  static cstl::RefPtr<BreakOffPartsUtil> create(World& world, BreakOffPartsListener* listener);
  ~BreakOffPartsUtil() override;

  void markBody(RigidBody* body, float maxImpulse);
  void markPart(RigidBody* body, int key, float maxImpulse);
  // The mark a point of the body on the key must pass; false when it has none.
  bool markOf(const RigidBody& body, int key, float* maxImpulse) const;
  int markedBodyCount() const { return static_cast<int>(marks_.size()); }
  World* world() const { return world_; }

 private:
  template <typename T, typename... Args>
  friend cstl::RefPtr<T> physics::create(Args&&...);
  friend class World;
  BreakOffPartsUtil(World& world, BreakOffPartsListener* listener);

  struct Marks {
    cstl::RefPtr<RigidBody> body;
    float whole = -1.0f;
    std::vector<std::pair<int, float>> parts;
  };
  struct Pending {
    cstl::RefPtr<RigidBody> body;
    std::vector<BreakOffPoint> points;
    std::vector<cstl::RefPtr<CollisionObject>> others;
  };

  bool watches(const CollisionObject* object) const { return marks_.count(object) != 0; }
  // A point of the body over its mark joins the body's event of this step.
  void offer(RigidBody& body, const BreakOffPoint& point);
  // The step's events, in the order their bodies first came up.
  void dispatch();

  World* world_;
  BreakOffPartsListener* listener_;
  std::unordered_map<const CollisionObject*, Marks> marks_;
  std::vector<Pending> pending_;
  std::unordered_map<const RigidBody*, std::size_t> pendingIndex_;
};

}  // namespace platform::physics
