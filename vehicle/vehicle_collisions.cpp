// How a car meets walls, props and other cars: the contact material, the
// turn along walls, the table of partners, the game events, vibration,
// sounds and shakes of a hit, the virus-run bomb passing, and the body
// overhead.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/orn/game_event_manager.h"
#include "game/environment/environment.h"
#include "game/environment/environment_object.h"
#include "game/gs/virus_run.h"
#include "game/level/level.h"
#include "game/physics/body_properties.h"
#include "game/physics/conversions.h"
#include "game/physics/physics_world.h"
#include "game/ports/network.h"
#include "game/ports/vehicles.h"
#include "input/vdm/joystick_vibra_system.h"
#include "platform/physics/quaternion.h"
#include "vehicle/camera/vehicle_camera.h"
#include "vehicle/controller/vehicle_contact_listener.h"
#include "vehicle/controller/vehicle_controller.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_importer.h"
#include "vehicle/vehicle_vectors.h"

namespace game {

namespace pp = platform::physics;

namespace {

// These names are looked up on the bodies as they stand, so they must match the names the
// properties were stored under.
constexpr char kObjectGameType[] = "velValueEditor_objectHasValue_ObjectGameType";
constexpr char kSurfaceType[] = "velValueEditor_objectHasValue_SurfaceType";
constexpr char kMovingCar[] = "velValueEditor_objectHasValue_MovingCar";
constexpr char kStaticCar[] = "velValueEditor_objectHasValue_StaticCar";
constexpr char kHitStars[] = "velValueEditor_objectHasValue_ObjectHoldsHitStars";
constexpr char kBounceFriction[] = "vehicleBounceFriction";
constexpr char kBounceRestitution[] = "vehicleBounceRestitution";

// Object types the report gives partners without one of their own.
constexpr int kTypeMovingCar = 35;
constexpr int kTypePlayerCar = 36;
constexpr int kTypeAiCar = 37;
// The collision sound's type of a car partner.
constexpr int kTypeCarSound = 25;
// What a car, a wall or a moving platform weighs in a hit (kg).
constexpr float kHeavyPartnerMass = 10000.0f;
// Brings mass times speed over the car's mass down to the range the vibration and the events work
// with; collisionResponse has the sum.
constexpr float kIntensityScale = 0.001f;
constexpr int kVibrationHit = 0;
constexpr float kVibrationMinIntensity = 0.1f;
constexpr float kSoundMinSpeed = 5.0f;
constexpr float kDamagingSpeed = 20.0f;
// A wall turns the car only at this speed (m/s) or more.
constexpr float kDeflectMinSpeed = 10.0f;
constexpr float kDeflectMinCosine = -0.9f;
constexpr float kDeflectStrength = 0.7f;
constexpr float kDeflectDamping = 0.04f;
constexpr float kDeflectTime = 0.5f;
constexpr float kOverheadRay = 5.0f;
constexpr float kOverheadMovingSpeed = 1.0f;

// Asked first by all three contact callbacks. Without a level the contacts are handled; with one,
// the level decides.
bool reportingCollisions() { return !Level::exists() || Level::get()->reportsCollisions(); }

// Integer properties hold their value in the first 32 bits, float ones the float's bits there.
bool intProperty(const pp::RigidBody& body, const char* name, int* out) {
  std::uint64_t value;
  // A missing property leaves the caller's value untouched, so a default set beforehand survives
  // and two lookups can be chained.
  if (!physics::findBodyProperty(body, name, &value)) return false;
  *out = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  return true;
}

bool floatProperty(const pp::RigidBody& body, const char* name, float* out) {
  std::uint64_t value;
  if (!physics::findBodyProperty(body, name, &value)) return false;
  // The bits are copied, not converted: 0x3F800000 must come out as 1.0, while a cast would give
  // 1065353216.
  auto bits = static_cast<std::uint32_t>(value);
  std::memcpy(out, &bits, sizeof *out);
  return true;
}

// Asks only for presence; a property stored with the value 0 counts as well.
bool hasProperty(const pp::RigidBody& body, const char* name) {
  std::uint64_t value;
  return physics::findBodyProperty(body, name, &value);
}

bool isFixedOrKeyframed(const pp::RigidBody& body) { return body.isFixed() || body.isKeyframed(); }

// A listed prop that sounds its own hits (the people and animals do).
bool ownerSoundsItsHits(const pp::RigidBody& body) {
  // The owner is looked for in the environment's list by address, and only a listed object is
  // asked whether it is an NPC. An owner of some other kind is therefore never treated as an
  // environment object; it gives false.
  Environment* environment = Level::exists() ? Level::get()->environment() : nullptr;
  if (!environment || !body.owner()) return false;
  for (std::uint32_t i = 0; i < environment->count(); ++i)
    if (environment->at(i) == body.owner()) return environment->at(i)->isNpc();
  return false;
}

// Types 2 to 9 share the roof sound. Null means the type has no sound of its own, and
// playCollisionSound then chooses a fallback.
const char* collisionSoundOfType(int type) {
  if (type >= 2 && type <= 9) return "play_vehicle_roof_hit";
  switch (type) {
    case 10: return "play_collision_vehicle_cone";
    case 11: return "play_collision_vehicle_barrel";
    case 12: return "play_collision_vehicle_ball";
    case 13: return "play_collision_vehicle_dummy";
    case 14: return "play_collision_vehicle_stone";
    case 15: return "play_collision_vehicle_wood";
    case 18: return "play_collision_vehicle_cola";
    case 20: return "play_collision_neon_barrier";
    case 21: return "play_collision_vehicle_carton_box";
    case 22: return "play_collision_vehicle_metal_fence";
    case 23: return "play_collision_metal_barell";
    case 24: return "play_collision_surfboard";
    case 25: return "play_collision_vehicle_metal";
    case 26: return "play_collision_plastic_border";
    case 28: return "play_collision_vehicle_leg";
    case 29: return "play_collision_stolb";
    default: return nullptr;
  }
}

// These types must be tested before the sound table: it has no entry for them, so they would
// otherwise end up with the default sound.
bool isSilentType(int type) { return type == 16 || type == 17 || type == 19 || type == 33 || type == 34; }

// The partner and the contact as this car sees them: the normal points from
// the partner towards the car, the point lies on the partner.
struct Seen {
  // Null when the contact names no body on the other side; the callbacks leave on that before
  // using the rest.
  pp::RigidBody* partner;
  pp::Vector4 point;
  pp::Vector4 normal;
};

// The engine's normal points towards bodies[0]. If the car is bodies[1], the point is moved along
// the normal by the distance and the normal is turned round. Normal (0, 0, 1), distance -0.02 and
// a point at z 5 become normal (0, 0, -1) and a point at z 4.98.
Seen fromCarSide(const pp::RigidBody* chassis, pp::RigidBody* const bodies[2], const pp::Vector4& point,
                 const pp::Vector4& normal, float distance) {
  if (bodies[1] != chassis) return {bodies[1], point, normal};
  return {bodies[0], add3(point, scaled(normal, distance)), scaled(normal, -1.0f)};
}

orn::GameEventManager* events() { return orn::GameEventManager::get(); }

}  // namespace

// Edits the contact's material in place, by the kind of partner: another car, the fixed world, or
// a loose or moving body that may carry its own bounce values.
void Vehicle::contactMaterialCallback(pp::ContactMaterial& material) {
  if (!reportingCollisions()) return;
  Seen seen = fromCarSide(chassis(), material.bodies, material.point, material.normal, material.distance);
  if (!seen.partner) return;
  if (Vehicle* other = findVehicleByChassis(seen.partner)) {
    // A computer car bounces off the player's as the player's data says.
    if (aiControlled() && other->isLocalPlayer()) {
      material.friction = other->gameData().playerVsAiBounceFriction;
      material.setRestitution128(128);
    }
    // Any other pairing of cars keeps the material it came with.
    return;
  }
  if (seen.partner->isFixed()) {
    // Only steep surfaces get the wall values. With a threshold of 0.5, a wall whose normal has y
    // 0.1 is changed, while a floor with y 1 or a ceiling with y -1 is left alone.
    if (std::fabs(seen.normal.y) >= data_->verticalContactThreshold) return;
    material.friction = data_->verticalContactFriction;
    material.setRestitution128(pp::ContactMaterial::restitution128(data_->verticalContactRestitution));
    return;
  }
  // The two properties are independent: a body that has just one of them changes just that half of
  // the material.
  float value;
  if (floatProperty(*seen.partner, kBounceFriction, &value)) material.friction = value;
  if (floatProperty(*seen.partner, kBounceRestitution, &value))
    material.setRestitution128(pp::ContactMaterial::restitution128(value));
}

// Runs for every new contact point. The partner table, the mass, the wall turn, the effects and
// the landing are handled per point; the events, sound, vibration and bomb passing in
// collisionResponse come only when the table calls it a new hit.
void Vehicle::contactPointAddedCallback(const pp::ContactPointEvent& event) {
  if (!reportingCollisions()) return;
  Seen seen = fromCarSide(chassis(), event.bodies, event.point, event.normal, event.distance);
  if (!seen.partner) return;
  // Must be called for each point, even when the answer is not needed, because
  // contactPointRemovedCallback takes one off for each point that ends.
  bool isNew = contacts_.add(seen.partner);
  Vehicle* other = findVehicleByChassis(seen.partner);
  // The computer car is heavier while it touches the player's; from the
  // saved mass, so that many points do not multiply it again.
  if (other && aiControlled() && other->isLocalPlayer())
    chassis()->setMass(savedMass_ * other->gameData().playerVsAiBounceMassMultiplier);
  else if (!other && seen.partner->isFixed())
    wallContact(seen.normal);
  collisionEffects(seen.partner, physics::toVector4(seen.point), physics::toVector4(seen.normal), event.impulse);
  landingContact(seen.normal);
  if (isNew) collisionResponse(seen.partner, other, seen.normal, event.separatingSpeed);
}

// The partner is worked out in the same way as when the point was added, so the table's count goes
// down for the same body. The steps after that are for computer cars and net ghosts alone.
void Vehicle::contactPointRemovedCallback(const pp::ContactPointEvent& event) {
  if (!reportingCollisions()) return;
  Seen seen = fromCarSide(chassis(), event.bodies, event.point, event.normal, event.distance);
  if (!seen.partner) return;
  contacts_.remove(seen.partner);
  int kind = controllerKind();
  if (kind != ports::kAiController && kind != ports::kNetGhostController) return;
  // A controller that does not listen for contacts, or none at all, gives null here and is
  // skipped. The impulse over the mass is a change of speed, and it is taken before the mass is
  // put back below.
  if (auto* listener = dynamic_cast<VehicleContactListener*>(controller_))
    listener->onContactRemoved(seen.partner, event.impulse / chassis()->mass());
  if (chassis()->mass() != savedMass_) chassis()->setMass(savedMass_);
}

// Starts turning the local player's car along a wall it brushes. The surface must be steep, every
// wheel on the ground and the speed at least 10 m/s.
void Vehicle::wallContact(const pp::Vector4& normal) {
  if (std::fabs(normal.y) >= data_->verticalContactThreshold) return;
  pp::RigidBody* body = chassis();
  if (!allWheelsOnGround() || length3(body->linearVelocity()) < kDeflectMinSpeed) return;
  pp::Transform t = body->transform();
  const pp::Vector4& side = t.axis[0];
  pp::Vector4 n = unit3(without(normal, t.axis[2]));
  float c = dot3(n, side);
  // Only a cosine strictly between -0.9 and 0 turns the car: -0.5 does, while -0.95 and 0.3 do
  // not.
  if (c <= kDeflectMinCosine || c >= 0) return;
  // A turn in progress is left to finish, so the many points of one scrape along a wall do not
  // restart it.
  if (!isLocalPlayer() || wallDeflectTime_ > 0) return;
  // Looking along the wall, upright as the car is.
  pp::Transform target = t;
  target.axis[2] = unit3(without(side, n));
  // Axis 0 is built from the new axis 2, and axis 1 from both, so the three end up at right
  // angles. The order matters, as each line uses the one before.
  target.axis[0] = unit3(cross3(t.axis[1], target.axis[2]));
  target.axis[1] = cross3(target.axis[2], target.axis[0]);
  // Measured from the identity, so the target is an orientation in the world and not a turn
  // relative to the car.
  wallDeflect_->target = pp::relativeRotation(pp::Transform::identity(), target);
  wallDeflect_->strength = kDeflectStrength;
  wallDeflect_->damping = kDeflectDamping;
  deflectFromWall(kDeflectTime);
}

// The once-per-hit part of a collision: it rates the hit, then hands the rating to the events and
// the vibration. The separating speed may have either sign, so the thresholds look at its size.
void Vehicle::collisionResponse(pp::RigidBody* partner, Vehicle* other, const pp::Vector4& normal,
                                float separatingSpeed) {
  // Another car counts as heavy as a wall whatever it weighs, and a fixed or keyframed body's own
  // mass is not asked for.
  bool heavy = other || isFixedOrKeyframed(*partner);
  float mass = heavy ? kHeavyPartnerMass : partner->mass();
  // A wall hit at 15 m/s by a car of 1000 kg gives 10000 * 15 / 1000 * 0.001 = 0.15. That is over
  // the vibration's minimum of 0.1 and plays at 4 * 0.15 = 0.6; from 0.25 on the power is full.
  float intensity = mass * separatingSpeed / chassis()->mass() * kIntensityScale;
  reportCollision(partner, other, intensity);
  bool local = isLocalPlayer();
  if (local && std::fabs(intensity) > kVibrationMinIntensity)
    playVibration(kVibrationHit, std::clamp(4.0f * std::fabs(intensity), 0.0f, 1.0f));
  if (std::fabs(separatingSpeed) > kSoundMinSpeed && local) playCollisionSound(partner, other);
  if (isFixedOrKeyframed(*partner)) sideHitShake(normal);
  if (other) passBomb(other);
}

// Sends up to two events: the player damaging another car, and the collision itself with the
// partner's type, serial number, intensity and stars.
void Vehicle::reportCollision(pp::RigidBody* partner, Vehicle* other, float intensity) {
  orn::GameEventManager* hub = events();
  if (!hub) return;
  bool local = isLocalPlayer();
  if (local && other) {
    pp::Vector4 v = chassis()->linearVelocity();
    v.y = 0;
    pp::Vector4 toPartner = sub(partner->position(), chassis()->position());
    toPartner.y = 0;
    // The player does the damage only when driving at the other car: over 20 m/s on the level,
    // with the partner less than 90 degrees off the direction of travel. Heights are zeroed so
    // that a slope or a jump does not count. The speed test comes first, so a zero velocity is
    // never normalised.
    if (length3(v) > kDamagingSpeed && dot3(unit3(toPartner), unit3(v)) > 0) hub->onPlayerDamagedAi(this, other);
  }
  int type = -1;
  // The partner's own type wins, then the moving-car mark, then the kind of vehicle. A body with
  // none of these is reported as -1.
  if (!intProperty(*partner, kObjectGameType, &type)) {
    if (hasProperty(*partner, kMovingCar))
      type = kTypeMovingCar;
    else if (other)
      type = other->aiControlled() ? kTypeAiCar : kTypePlayerCar;
  }
  int stars = 0;
  if (!intProperty(*partner, kHitStars, &stars)) stars = 0;
  auto identity = static_cast<float>(partner->serial());
  if (local)
    hub->onPlayerCollidedWithObject(this, type, identity, std::fabs(intensity), stars);
  else
    hub->onAiCollidedWithObject(this, type, identity, std::fabs(intensity), stars);
}

// Chooses the sound by the partner's game type, or its surface type if it has none; a car with
// neither gets type 25, the metal sound.
void Vehicle::playCollisionSound(const pp::RigidBody* partner, const Vehicle* other) {
  int type = -1;
  if (!intProperty(*partner, kObjectGameType, &type) && !intProperty(*partner, kSurfaceType, &type) && other)
    type = kTypeCarSound;
  if (isSilentType(type)) return;
  const char* sound = collisionSoundOfType(type);
  // No sound for this type. The order of the fallbacks matters: a moving car is settled by its
  // mark before the environment is searched, and a prop that sounds its own hits must leave before
  // the default is posted.
  if (!sound) {
    if (hasProperty(*partner, kMovingCar))
      sound = "play_collision_vehicle_ball";
    else if (ownerSoundsItsHits(*partner))
      return;
    else
      sound = "play_collision_default";
  }
  emitter_.postEvent(sound);
}

// The server alone passes the bomb: the holder's touch infects the partner.
void Vehicle::passBomb(Vehicle* other) {
  if (!isVirusRunActive() || ports::sessionMode() != ports::kServer) return;
  ports::Vehicles* vehicles = ports::vehicles();
  // This car must hold the bomb and the partner must not, so a touch between two holders or two
  // clean cars changes nothing.
  if (!vehicles || !vehicles->holdsBomb(this) || vehicles->holdsBomb(other)) return;
  vehicles->acquireBomb(other);
  // The server's own listeners and the network are given the same figures.
  if (orn::GameEventManager* hub = events()) hub->onPlayerVirusStatsUpdate(this, 1, 0.0f);
  if (ports::Network* network = ports::network())
    network->broadcastPlayerVirusStatsUpdate(network->findPlayerIdByName(name()), 1, 0.0f);
}

// Tells of a pass under a car when it ends, not when it begins: the event is sent for the body
// that was overhead once the ray finds another body or none. A car standing under the same body
// sends nothing.
void Vehicle::updateOverheadTracker() {
  PhysicsWorld* physics = PhysicsWorld::get();
  if (!physics) return;
  math::Vector4 from = physics::toVector4(chassis()->position()), to = from;
  to.y += kOverheadRay;
  PhysicsRayHit hit;
  // The ray goes 5 m straight up from the chassis and carries the chassis's own collision filter.
  pp::CollisionObject* above = physics->castRay(from, to, hit, chassis()->filterWord()) ? hit.collidable : nullptr;
  if (above == overhead_.get()) return;
  orn::GameEventManager* hub = events();
  if (const pp::RigidBody* was = overhead_ ? overhead_->asRigidBody() : nullptr; was && hub) {
    // The last argument is 1 only for a marked moving car faster than 1 m/s as the pass ends; a
    // static or almost standing one gives 0.
    if (hasProperty(*was, kStaticCar)) hub->onPlayerPassUnderneathCar(this, 0);
    if (hasProperty(*was, kMovingCar))
      hub->onPlayerPassUnderneathCar(this, length3(was->linearVelocity()) > kOverheadMovingSpeed ? 1 : 0);
  }
  // Replaced last, because the body held until now is still read above.
  overhead_.reset(above);
}

// A car without a controller, or whose controller has no vibration, plays nothing.
void Vehicle::playVibration(int action, float power) {
  vdm::JoystickVibraSystem* player = controller_ ? controller_->getVibration() : nullptr;
  if (player) player->playAction(action, power);
}

void Vehicle::shakeCamera(int kind, float strength) {
  if (camera_) camera_->startShake(kind, strength);
}

}  // namespace game
