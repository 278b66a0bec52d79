#pragma once

#include <cstdint>
#include <vector>

#include "platform/physics/collision_object.h"
#include "platform/physics/contact_listeners.h"

class btRigidBody;
class btCompoundShape;

namespace platform::physics {

// The motion types; 6 and 7 are the keyframed and the fixed body, every
// other valid type a dynamic one.
enum MotionType : std::uint8_t {
  kMotionInvalid = 0,
  kMotionDynamic = 1,
  kMotionSphereInertia = 2,
  kMotionStabilizedSphereInertia = 3,
  kMotionBoxInertia = 4,
  kMotionStabilizedBoxInertia = 5,
  kMotionKeyframed = 6,
  kMotionFixed = 7,
  kMotionThinBoxInertia = 8,
  kMotionCharacter = 9,
};

struct RigidBodyInfo {
  Shape* shape = nullptr;
  // Zero-terminated; longer names are cut to 31 bytes.
  const char* name = nullptr;
  Transform transform = Transform::identity();
  std::uint8_t motionType = kMotionDynamic;
  float mass = 1.0f;
  // Zero: computed from the shape and the mass.
  Vector4 inertia = {0, 0, 0, 0};
  // In the body's own frame; the body turns about it.
  Vector4 centreOfMass = {0, 0, 0, 0};
  Vector4 linearVelocity = {0, 0, 0, 0};
  Vector4 angularVelocity = {0, 0, 0, 0};
  float friction = 0.5f;
  float restitution = 0.4f;
  float linearDamping = 0.0f;
  float angularDamping = 0.05f;
  std::uint32_t filterWord = 0;
  void* owner = nullptr;
  // The world's gravity passes it by; it still moves with what it hangs on.
  bool weightless = false;
};

// A named 8-byte value on a body, under a 32-bit key.
struct BodyProperty {
  std::uint32_t key;
  std::uint64_t value;
};

// A rigid body. A keyframed body is moved by the world with its own
// velocities before each step; a fixed one never moves. Placements are the
// body's own frame; the library's frame sits at the centre of mass, with the
// shape held at minus the centre.
class RigidBody : public CollisionObject {
 public:
  // Null without a shape or with a motion type out of range.
  static cstl::RefPtr<RigidBody> create(const RigidBodyInfo& info);
  // A body of the same shape (shared), name, kind, mass properties, place,
  // filter word and properties, in no world.
  cstl::RefPtr<RigidBody> clone() const;
  ~RigidBody() override;

  const char* name() const { return name_; }
  float friction() const;
  float restitution() const;
  float linearDamping() const;
  float angularDamping() const;

  // Sorted by key. Adding a key the body has keeps the old value and answers false.
  bool findProperty(std::uint32_t key, std::uint64_t* out) const;
  bool addProperty(std::uint32_t key, std::uint64_t value);
  bool removeProperty(std::uint32_t key);
  int propertyCount() const { return static_cast<int>(properties_.size()); }
  const BodyProperty& property(int i) const { return properties_[static_cast<std::size_t>(i)]; }

  const Vector4& inertia() const { return inertia_; }
  const Vector4& centreOfMass() const { return centre_; }
  // The centre of mass in world space.
  Vector4 centreOfMassInWorld() const;
  // The own frame stays where it is; a body in a world is taken out and put back.
  void setMassProperties(float mass, const Vector4& inertia, const Vector4& centreOfMass);
  // The mass alone, the inertia scaled with it; the body stays in its world
  // and keeps its contacts. Only for a moving body with a mass above 0.
  void setMass(float mass);
  // The same, with the new shape; mass properties stay.
  void setShape(Shape* shape);

  std::uint8_t motionType() const { return motionType_; }
  // A body in a world is taken out and put back so the world sees the change.
  void setMotionType(std::uint8_t type);
  bool isFixed() const { return motionType_ == kMotionFixed; }
  bool isKeyframed() const { return motionType_ == kMotionKeyframed; }
  bool isMoving() const { return !isFixed(); }

  float mass() const { return mass_; }
  // Moves the body at once (no sweep); the interpolation starts over from here.
  void setTransform(const Transform& transform);
  Vector4 linearVelocity() const;
  Vector4 angularVelocity() const;
  void setLinearVelocity(const Vector4& v);
  void setAngularVelocity(const Vector4& v);
  void applyLinearImpulse(const Vector4& impulse);
  // A turn impulse about the centre of mass, in world axes.
  void applyAngularImpulse(const Vector4& impulse);
  // An impulse at a point in world space, which also turns the body.
  void applyPointImpulse(const Vector4& impulse, const Vector4& point);
  // The rotation of the body's frame as a unit quaternion (x, y, z, w).
  Vector4 rotation() const;
  // The velocities that take the body to the target in 1 / invDeltaTime seconds.
  void applyHardKeyFrame(const Transform& target, float invDeltaTime);
  // Awake: simulated by its world, whether or not it is about to sleep.
  bool isActive() const;
  // Wakes a moving body; one that never sleeps stays so.
  void activate();
  // Puts a moving body to sleep at once, velocities kept; the next wake or a
  // touch of an awake body sets it going again.
  void deactivate();
  // Lets a moving body sleep at its world's next step, with whatever its
  // island holds, unless it is woken before; awake until then.
  void requestDeactivation();

  // Listeners are not owned; a listener is added once.
  void addEntityListener(EntityListener* listener);
  void removeEntityListener(EntityListener* listener);
  int entityListenerCount() const { return static_cast<int>(entityListeners_.size()); }
  void addCollisionListener(CollisionListener* listener);
  void removeCollisionListener(CollisionListener* listener);
  bool hasCollisionListeners() const { return !collisionListeners_.empty(); }
  // One listener at a time, null for none: the body's points take the
  // library's combined material until one is set.
  void setContactMaterialListener(ContactMaterialListener* listener);
  ContactMaterialListener* contactMaterialListener() const { return materialListener_; }

  btRigidBody* nativeBody() const;

 private:
  template <typename T, typename... Args>
  friend cstl::RefPtr<T> physics::create(Args&&...);
  friend class World;
  explicit RigidBody(const RigidBodyInfo& info);
  void applyMotionType();
  // The library asks for the contact callback while either is set.
  void updateContactFlags();
  // Puts the shape at minus the centre of mass when that is not zero.
  void buildNativeShape();
  template <typename Change>
  void outOfWorldWhile(Change change);

  using PropertyList = std::vector<BodyProperty, Allocator<BodyProperty>>;
  enum class EntityChange { kAdded, kRemoved, kShapeSet, kDeleted };
  void tellEntityListeners(EntityChange change);

  RigidBodyInfo info_;
  char name_[32] = {};
  PropertyList properties_;
  Vector4 inertia_;
  btCompoundShape* offsetShape_ = nullptr;
  std::uint8_t motionType_;
  float mass_;
  // A keyframed body's own velocities (the library recomputes its copies
  // from the motion).
  Vector4 keyLinear_ = {0, 0, 0, 0};
  Vector4 keyAngular_ = {0, 0, 0, 0};
  // Placement before the last step, for the interpolation.
  alignas(16) unsigned char previous_[64];
  int movingIndex_ = -1;
  // Set while the body leaves and re-enters its world for a change of its own.
  bool reinserting_ = false;
  std::vector<EntityListener*, Allocator<EntityListener*>> entityListeners_;
  std::vector<CollisionListener*, Allocator<CollisionListener*>> collisionListeners_;
  ContactMaterialListener* materialListener_ = nullptr;
};

}  // namespace platform::physics
