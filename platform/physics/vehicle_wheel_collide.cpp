/*
 * Finds the ground under each wheel by casting rays against the bodies that a chassis-bound
 * phantom overlaps, and makes wheel collides by class name from a table. The phantom is built once
 * as a box over all the wheels' reach; it must be in a world before a ray can hit anything. In
 * each pass it is moved to the chassis first, then one ray per wheel runs from the hard point
 * along the suspension.
 */
#include "platform/physics/vehicle_wheel_collide.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include <algorithm>
#include <map>
#include <string>

#include "platform/physics/filter_callback.h"
#include "platform/physics/vehicle_instance.h"
#include "platform/physics/world.h"

namespace platform::physics {

using detail::fromBt;
using detail::toBt;

namespace {

constexpr char kBaseClassName[] = "VehicleRaycastWheelCollide";

cstl::RefPtr<VehicleRaycastWheelCollide> createBase() { return VehicleRaycastWheelCollide::create(); }

std::map<std::string, VehicleRaycastWheelCollide::Factory>& classes() {
  // Built on first use, so a class can be registered during static initialisation whatever the
  // order of the files.
  static std::map<std::string, VehicleRaycastWheelCollide::Factory> table = {{kBaseClassName, &createBase}};
  return table;
}

}  // namespace

cstl::RefPtr<VehicleRaycastWheelCollide> VehicleRaycastWheelCollide::create() {
  return physics::create<VehicleRaycastWheelCollide>();
}

bool VehicleRaycastWheelCollide::registerClass(const char* name, Factory factory) {
  if (!name || !factory) return false;
  // An existing entry is left as it was and the answer is false.
  return classes().emplace(name, factory).second;
}

bool VehicleRaycastWheelCollide::unregisterClass(const char* name) { return name && classes().erase(name) != 0; }

cstl::RefPtr<VehicleRaycastWheelCollide> VehicleRaycastWheelCollide::createByName(const char* name) {
  if (!name) return {};
  auto at = classes().find(name);
  return at == classes().end() ? cstl::RefPtr<VehicleRaycastWheelCollide>() : at->second();
}

const char* VehicleRaycastWheelCollide::className() const { return kBaseClassName; }

void VehicleRaycastWheelCollide::setFilterWord(std::uint32_t word) {
  filterWord_ = word;
  if (!phantom_) return;
  // The phantom takes only the system group from the word; the rays in castRay test the whole
  // word.
  phantom_->setFilterWord(GroupFilter::calcFilterInfo(kPhantomLayer, GroupFilter::systemGroupOf(word)));
  if (World* world = phantom_->world()) world->updateCollisionFilter(phantom_.get());
}

bool VehicleRaycastWheelCollide::init(const VehicleInstance& vehicle) {
  // A phantom already attached, such as one handed over by copyInto, is kept as it stands.
  if (phantom_) return true;
  if (vehicle.wheelCount() == 0) return false;
  // The bounds start inside out, so the first wheel sets both corners.
  btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
  for (int i = 0; i < vehicle.wheelCount(); ++i) {
    const VehicleSuspensionWheel& s = vehicle.suspension.wheels[static_cast<std::size_t>(i)];
    float radius = vehicle.data.wheels[static_cast<std::size_t>(i)].radius;
    btVector3 from = toBt(s.hardpointChassisSpace);
    btVector3 to = from + toBt(s.directionChassisSpace) * (s.length + radius);
    // Both ray ends are widened by the radius. A hard point at height 0 pointing straight down
    // with length 0.3 and radius 0.35 gives a box from -1.0 to 0.35 in height.
    btVector3 margin(radius, radius, radius);
    lo.setMin(from - margin);
    lo.setMin(to - margin);
    hi.setMax(from + margin);
    hi.setMax(to + margin);
  }
  btVector3 half = 0.5f * (hi - lo), centre = 0.5f * (hi + lo);
  cstl::RefPtr<Shape> box = Shape::createBox(fromBt(half));
  // The box is centred on its own origin; shifting it within the shape lets the phantom use the
  // chassis transform unchanged.
  cstl::RefPtr<Shape> reach = Shape::createConvexTranslate(box.get(), fromBt(centre));
  phantom_ = Phantom::create(reach.get(), vehicle.chassis()->transform(),
                             GroupFilter::calcFilterInfo(kPhantomLayer, GroupFilter::systemGroupOf(filterWord_)));
  return phantom_ != nullptr;
}

void VehicleRaycastWheelCollide::addToWorld(World& world) {
  if (phantom_ && !phantom_->world()) world.addPhantom(phantom_.get());
}

void VehicleRaycastWheelCollide::removeFromWorld(World& world) {
  if (phantom_ && phantom_->world() == &world) world.removePhantom(phantom_.get());
}

bool VehicleRaycastWheelCollide::castRay(const Vector4& from, const Vector4& to, WheelRayHit& out,
                                         const CollisionObject* skip) const {
  // The candidates come from the phantom's overlaps, which need a world.
  if (!phantom_ || !phantom_->world()) return false;
  const GroupFilter* filter = phantom_->world()->collisionFilter();
  btVector3 a = toBt(from), b = toBt(to);
  btTransform fromT(btMatrix3x3::getIdentity(), a), toT(btMatrix3x3::getIdentity(), b);
  // One result serves all the objects: it keeps the closest fraction so far, so a later object
  // counts only if it is hit nearer.
  btCollisionWorld::ClosestRayResultCallback result(a, b);
  auto* ghost = static_cast<btGhostObject*>(phantom_->native());
  for (int i = 0; i < ghost->getNumOverlappingObjects(); ++i) {
    btCollisionObject* object = ghost->getOverlappingObject(i);
    auto* owner = static_cast<CollisionObject*>(object->getUserPointer());
    // Other phantoms are no ground, and neither is the skipped object.
    if (!owner || owner == skip || !owner->isRigidBody()) continue;
    if (!detail::wordsCollide(filter, static_cast<int>(filterWord_), static_cast<int>(owner->filterWord()))) continue;
    btCollisionWorld::rayTestSingle(fromT, toT, object, object->getCollisionShape(), object->getWorldTransform(),
                                    result);
  }
  if (!result.hasHit()) return false;
  out = {fromBt(result.m_hitPointWorld), fromBt(result.m_hitNormalWorld.normalized()), result.m_closestHitFraction,
         static_cast<CollisionObject*>(result.m_collisionObject->getUserPointer())};
  return true;
}

void VehicleRaycastWheelCollide::collideWheels(const VehicleInstance& vehicle, WheelRayHit* hits,
                                               std::uint8_t* found) const {
  Transform placed = vehicle.chassis()->transform();
  if (phantom_) phantom_->setTransform(placed);
  btTransform t = toBt(placed);
  for (int i = 0; i < vehicle.wheelCount(); ++i) {
    const VehicleSuspensionWheel& s = vehicle.suspension.wheels[static_cast<std::size_t>(i)];
    float reach = s.length + vehicle.data.wheels[static_cast<std::size_t>(i)].radius;
    btVector3 from = t * toBt(s.hardpointChassisSpace);
    // The direction is only rotated; the hard point above also takes the chassis position.
    btVector3 to = from + t.getBasis() * toBt(s.directionChassisSpace) * reach;
    // Without a hit hits[i] is left untouched, so found[i] must be read first. Both arrays need an
    // entry per wheel.
    found[i] = castRay(fromBt(from), fromBt(to), hits[i], vehicle.chassis());
  }
}

void VehicleRaycastWheelCollide::copyInto(VehicleRaycastWheelCollide& copy, Phantom* phantom) const {
  copy.phantom_.reset(phantom);
  // Set after the phantom is attached, so that the phantom gets its layer and group from the word
  // too.
  copy.setFilterWord(filterWord_);
}

cstl::RefPtr<VehicleRaycastWheelCollide> VehicleRaycastWheelCollide::clone(Phantom* const* phantoms, int count) const {
  if (!phantoms || count < 1 || !phantoms[0]) return {};
  cstl::RefPtr<VehicleRaycastWheelCollide> copy = create();
  if (copy) copyInto(*copy, phantoms[0]);
  return copy;
}

float VehicleRaycastWheelCollide::wheelCollisionOutput(const VehicleInstance&, int, const WheelRayHit&) const {
  return 1.0f;
}

}  // namespace platform::physics
