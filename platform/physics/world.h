#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "platform/physics/action.h"
#include "platform/physics/broad_phase_border.h"
#include "platform/physics/constraint.h"
#include "platform/physics/group_filter.h"
#include "platform/physics/phantom.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/system.h"

class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
class btAxisSweep3;
class btSequentialImpulseConstraintSolver;
class btDiscreteDynamicsWorld;
class btGhostPairCallback;
class btPersistentManifold;
class btManifoldPoint;

namespace platform::physics {

namespace detail {
class FilterCallback;
}
class BreakOffPartsUtil;

enum SimulationType : std::uint8_t {
  kSimulationInvalid = 0,
  kSimulationDiscrete = 1,
  // Fast moving bodies are swept.
  kSimulationContinuous = 2,
  // Stepped as continuous: the library here has no threaded step.
  kSimulationMultithreaded = 3,
};

struct WorldCinfo {
  Vector4 gravity = {0, -9.8f, 0, 0};
  // Contacts are kept up to this distance.
  float collisionTolerance = 0.1f;
  std::uint8_t simulationType = kSimulationContinuous;
  std::uint8_t broadPhaseBorderBehaviour = kBorderAssert;
  // The broad phase covers a cube of this half edge about the origin.
  float broadPhaseHalfExtent = 1000.0f;
  int solverIterations = 4;
  float solverTau = 0.6f;
  float solverDamping = 1.0f;
};

// The nearest hit of a ray or a swept shape: the point, the normal of the
// surface hit, the fraction of the path and the object.
struct CastHit {
  Vector4 point;
  Vector4 normal;
  float fraction;
  CollisionObject* object;
};

// The nearest point of the world to a placed shape: on the other object's
// surface, its normal towards the shape, and the distance (negative inside).
struct ClosestHit {
  Vector4 point;
  Vector4 normal;
  float distance;
  CollisionObject* object;
};

// A contact of an object as the last step left it: the point on the other
// object, the normal pointing towards the object, the distance (negative
// inside), the impulse the solver applied there, the key of each side's
// shape there (a list's child, a mesh's triangle; -1 for other shapes), and
// the material the solver used.
struct ContactPoint {
  Vector4 point;
  Vector4 normal;
  float distance;
  float impulse;
  int key;
  int otherKey;
  CollisionObject* other;
  float friction;
  float restitution;
};

// Where the world draws itself.
class DebugLines {
 public:
  virtual void drawLine(const Vector4& from, const Vector4& to, std::uint32_t argb) = 0;

 protected:
  ~DebugLines() = default;
};

// A rigid-body world: a sweep-and-prune broad phase over a cube, the filter
// on the filter words, and steps of a fixed length that the caller runs.
// The world holds a reference to everything added to it. Main thread only.
class World : public Object {
 public:
  static cstl::RefPtr<World> create(const WorldCinfo& cinfo);
  ~World() override;

  const WorldCinfo& cinfo() const { return cinfo_; }
  // What it steps as: continuous for the multithreaded type.
  std::uint8_t simulationType() const { return simulationType_; }

  // Null lets every pair collide. The world keeps a reference; existing
  // pairs are looked at again.
  void setCollisionFilter(GroupFilter* filter);
  GroupFilter* collisionFilter() const { return filter_.get(); }
  void setBroadPhaseBorder(BroadPhaseBorder* border);
  BroadPhaseBorder* broadPhaseBorder() const { return border_.get(); }

  // False when the object is already in a world (add) or not in this one (remove).
  bool addRigidBody(RigidBody* body);
  bool removeRigidBody(RigidBody* body);
  bool addPhantom(Phantom* phantom);
  bool removePhantom(Phantom* phantom);
  bool addAction(Action* action);
  bool removeAction(Action* action);
  bool addConstraint(Constraint* constraint);
  bool removeConstraint(Constraint* constraint);
  // Each of the system's objects by the rules above.
  void addSystem(const System& system);
  void removeSystem(const System& system);

  // After an object's filter word changed: its pairs are found anew.
  void updateCollisionFilter(CollisionObject* object);
  // A collision pass over every object without advancing time.
  void recollideAll();

  // Time. The marker is where the caller wants the world shown; steps move
  // the simulated time past it; bodies are shown at the earlier of the two.
  void advanceMarker(float dt) { marker_ += static_cast<double>(dt); }
  double frameMarker() const { return marker_; }
  double simulatedTime() const { return simulated_; }
  double currentTime() const { return marker_ < simulated_ ? marker_ : simulated_; }
  // One step of h seconds: keyframed bodies move by their velocities, then
  // the library's step; then the broad-phase border hears of what left, and
  // the collision listeners and the break-off utility of what touches.
  void stepOnce(float h);
  std::uint64_t stepCount() const { return steps_; }
  // Between the placements before and after the last step, at currentTime;
  // a body in another world or none, or a fixed one, gives its placement.
  Transform interpolatedTransform(const RigidBody& body) const;

  bool castRay(const Vector4& from, const Vector4& to, std::uint32_t filterWord, CastHit& out) const;
  // The shape placed by `start` swept by (to - start's translation); a list
  // sweeps each convex child and answers the nearest hit.
  bool linearCast(const Shape& shape, const Transform& start, const Vector4& to, std::uint32_t filterWord,
                  CastHit& out) const;
  bool getClosestPoints(const Shape& shape, const Transform& placement, std::uint32_t filterWord, float tolerance,
                        ClosestHit& out) const;

  void debugDraw(DebugLines& lines) const;

  // Up to capacity of the object's contacts into out; the number it has.
  int getContacts(const CollisionObject& object, ContactPoint* out, int capacity) const;
  // The utility that watches this world's breakable bodies, or null.
  BreakOffPartsUtil* breakOffPartsUtil() const { return breakOff_; }

  int rigidBodyCount() const;
  int phantomCount() const { return static_cast<int>(phantoms_.size()); }
  int actionCount() const { return static_cast<int>(actions_.size()); }
  int constraintCount() const { return static_cast<int>(constraints_.size()); }

  // The library's objects, for the layer's sources.
  void refreshAabb(CollisionObject& object);
  btDiscreteDynamicsWorld* native() const { return world_; }

 private:
  template <typename T, typename... Args>
  friend cstl::RefPtr<T> physics::create(Args&&...);
  explicit World(const WorldCinfo& cinfo);
  void addToLibrary(CollisionObject& object, bool moving);
  void checkBorder();
  void checkOutside(CollisionObject& object);
  // One walk over the library's touching pairs after a step: the collision
  // listeners' events and the break-off utility's points, handed out once
  // the walk is over (they may take bodies out of the world).
  void reactToContacts();
  void collectEvent(const btPersistentManifold& manifold, CollisionObject* a, CollisionObject* b);
  void offerBreakPoints(const btPersistentManifold& manifold, RigidBody& body, bool first, CollisionObject* other);
  // Inside the step, for every point the library makes or renews between
  // the two: a listener's new point is entered with its separating speed,
  // and the material listeners set the point's material.
  void contactPointMade(btManifoldPoint& point, CollisionObject& a, CollisionObject& b);
  void trackPoints(btPersistentManifold& manifold, CollisionObject* a, CollisionObject* b);
  void tellPointEvents();
  friend class BreakOffPartsUtil;
  friend struct ContactCallbacks;

  template <typename T>
  using List = std::vector<T, Allocator<T>>;

  WorldCinfo cinfo_;
  std::uint8_t simulationType_;
  btDefaultCollisionConfiguration* config_ = nullptr;
  btCollisionDispatcher* dispatcher_ = nullptr;
  btAxisSweep3* broadphase_ = nullptr;
  btSequentialImpulseConstraintSolver* solver_ = nullptr;
  btDiscreteDynamicsWorld* world_ = nullptr;
  btGhostPairCallback* ghostCallback_ = nullptr;
  detail::FilterCallback* filterCallback_ = nullptr;
  cstl::RefPtr<GroupFilter> filter_;
  cstl::RefPtr<BroadPhaseBorder> border_;
  List<RigidBody*> moving_;
  List<Phantom*> phantoms_;
  List<Action*> actions_;
  List<Constraint*> constraints_;
  List<cstl::RefPtr<CollisionObject>> exceeded_;
  BreakOffPartsUtil* breakOff_ = nullptr;
  struct PendingEvent {
    cstl::RefPtr<CollisionObject> objects[2];
    int first;
    int count;
  };
  // Filled by the walk, then handed out from the second pair; both keep
  // their room from step to step.
  List<PendingEvent> events_, eventsOut_;
  List<ContactPoint> eventPoints_, eventPointsOut_;
  // The points of bodies with collision listeners, by the number each
  // library point carries, from the step that made them to the walk after
  // the one that no longer finds them.
  struct TrackedPoint {
    cstl::RefPtr<CollisionObject> objects[2];
    Vector4 point;
    Vector4 normal;
    float distance;
    float separatingSpeed;
    float impulse;
    std::uint64_t seen;
    bool reported;
  };
  using PointMap = std::unordered_map<std::uintptr_t, TrackedPoint, std::hash<std::uintptr_t>,
                                      std::equal_to<std::uintptr_t>,
                                      Allocator<std::pair<const std::uintptr_t, TrackedPoint>>>;
  PointMap points_;
  std::uintptr_t lastPointId_ = 0;
  struct PendingPoint {
    cstl::RefPtr<CollisionObject> objects[2];
    ContactPointEvent event;
    bool added;
  };
  List<PendingPoint> pointEvents_, pointEventsOut_;
  double marker_ = 0;
  double simulated_ = 0;
  float lastStep_ = 0;
  std::uint64_t steps_ = 0;
};

}  // namespace platform::physics
