#pragma once

#include <cstdint>

#include "platform/physics/phantom.h"

namespace platform::physics {

class VehicleInstance;
class World;

// A wheel ray's nearest hit: the point, the surface's normal, the fraction
// of the ray and the object hit.
struct WheelRayHit {
  Vector4 point;
  Vector4 normal;
  float fraction;
  CollisionObject* object;
};

// Finds what each wheel stands on: a ray per wheel from its hard point along
// the suspension over length + radius, tested only against the objects the
// wheel-collide phantom overlaps. The phantom covers the wheels' reach and
// moves with the chassis. A derived class gives every hit its friction
// multiplier; kit classes are made by name so that stored vehicles can name theirs.
class VehicleRaycastWheelCollide : public Object {
 public:
  using Factory = cstl::RefPtr<VehicleRaycastWheelCollide> (*)();
  static constexpr int kPhantomLayer = 7;

  static cstl::RefPtr<VehicleRaycastWheelCollide> create();
  // The kit-class table. Registering a name twice answers false; the base
  // class is there as "VehicleRaycastWheelCollide".
  static bool registerClass(const char* name, Factory factory);
  static bool unregisterClass(const char* name);
  // Null for a name nobody registered.
  static cstl::RefPtr<VehicleRaycastWheelCollide> createByName(const char* name);
  virtual const char* className() const;

  // The chassis's filter word: rays skip the car's own parts. The phantom
  // sits on kPhantomLayer of the same system group.
  std::uint32_t filterWord() const { return filterWord_; }
  void setFilterWord(std::uint32_t word);
  Phantom* phantom() const { return phantom_.get(); }

  // Builds the phantom over the wheels' reach unless one is attached.
  bool init(const VehicleInstance& vehicle);
  void addToWorld(World& world);
  void removeFromWorld(World& world);
  // Moves the phantom with the chassis and casts every wheel's ray.
  // hits[i] holds wheel i's nearest hit where found[i] is set.
  void collideWheels(const VehicleInstance& vehicle, WheelRayHit* hits, std::uint8_t* found) const;
  // A ray's nearest hit among the phantom's overlaps that the filter word
  // lets it hit, skipping one object (the chassis).
  bool castRay(const Vector4& from, const Vector4& to, WheelRayHit& out, const CollisionObject* skip = nullptr) const;

  // A new collide of the same class and filter word on the first phantom
  // of the list; null for an empty list.
  virtual cstl::RefPtr<VehicleRaycastWheelCollide> clone(Phantom* const* phantoms, int count) const;
  // The friction multiplier of a wheel's nearest hit: 1 here.
  virtual float wheelCollisionOutput(const VehicleInstance& vehicle, int wheel, const WheelRayHit& hit) const;

 protected:
  template <typename T, typename... Args>
  friend cstl::RefPtr<T> physics::create(Args&&...);
  VehicleRaycastWheelCollide() = default;
  // What a derived clone does after making its object.
  void copyInto(VehicleRaycastWheelCollide& copy, Phantom* phantom) const;

 private:
  cstl::RefPtr<Phantom> phantom_;
  std::uint32_t filterWord_ = 0;
};

}  // namespace platform::physics
