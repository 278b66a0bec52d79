/*
 * Runs the physics through one shared instance that owns the memory, the main world, and
 * optionally a net world and a break-off utility. create comes first, then createWorld, then
 * createNetWorld, which needs the main world. Each frame, step moves the main world's time marker
 * and runs fixed steps until the simulation reaches it, with the listener called before each step
 * and the net world stepped after it. Ray, shape and closest-point queries ask the main world
 * only. Without the world they need, calls do nothing or answer false or null.
 */
#include "game/physics/physics_world.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "app/vels/options.h"
#include "core/cstl/singleton.h"
#include "core/log/log_sink.h"
#include "game/physics/conversions.h"
#include "game/physics/game_phys_interaction_object.h"
#include "gfx/debug/helper.h"
#include "gfx/scene/camera.h"

namespace game {

namespace pp = platform::physics;
using physics::toHkTransform;
using physics::toHkVector4;
using physics::toVector4;

namespace {

constexpr char kChannel[] = "physics";
// 180 divided by pi: showCamera prints a field of view of 1 radian as 57.2958.
constexpr float kRadiansToDegrees = 57.295776f;
constexpr std::uint32_t kCameraColor = 0xFFFFFF00u;

int intOption(const char* name, std::int32_t fallback) {
  std::int32_t value = fallback;
  // value already holds the fallback, which stands if nothing is written to it.
  vels::getIntOption(nullptr, name, &value);
  return value;
}

r3dV toR3d(const pp::Vector4& v) { return {v.x, v.y, v.z}; }
r3dV toR3d(const math::Vector4& v) { return {v.x, v.y, v.z}; }

// Lets the world draw through the debug helper: postStep passes one to debugDraw, and each line
// the world reports is converted and forwarded.
struct HelperLines final : pp::DebugLines {
  void drawLine(const pp::Vector4& from, const pp::Vector4& to, std::uint32_t argb) override {
    debug::Helper::addLine(toR3d(from), toR3d(to), argb, 0);
  }
};

// The direction is not normalized, so length is a true distance only for a unit direction: (0, 2,
// 0) with length 5 ends 10 units away.
math::Vector4 along(const math::Vector4& start, const math::Vector4& direction, float length) {
  return {start.x + direction.x * length, start.y + direction.y * length, start.z + direction.z * length, 0};
}

// The queries call this after a hit is certain, so a miss leaves the caller's record as it was.
void fill(PhysicsRayHit& out, const pp::Vector4& point, const pp::Vector4& normal, float distance,
          pp::CollisionObject* object) {
  out.point = toVector4(point);
  out.normal = toVector4(normal);
  out.distance = distance;
  out.collidable = object;
}

}  // namespace

bool PhysicsWorld::create(std::size_t memoryBlockSize, std::size_t /*stackAreaSize*/) {
  // A second call succeeds without looking at its sizes; the first instance stays.
  if (instance_) return true;
  std::int32_t debugMemory = intOption("UseHavokDebugMemory", 0);
  // Read as the options are written; the kit here steps on the calling thread only.
  if (intOption("HavokMultithreaded", 1) != 0) {
    intOption("HavokNumThreads", 0);
    intOption("HavokNumSpus", 5);
  }
  bool visualDebugger = intOption("EnableVisualDebugger", 0) != 0;
  std::unique_ptr<pp::Memory> memory = pp::Memory::create(memoryBlockSize, debugMemory != 0);
  if (!memory) {
    vel::logSinkf(vel::MSG_ERROR, kChannel, "The physics could not be set up: the game runs without physics");
    return false;
  }
  instance_ = new (std::nothrow) PhysicsWorld(std::move(memory), visualDebugger);
  if (!instance_) return false;
  cstl::notifySingletonCreated(typeid(PhysicsWorld));
  return true;
}

void PhysicsWorld::destroy() {
  if (!instance_) return;
  // instance_ is cleared after the delete, so it is still set while the destructor releases the
  // worlds.
  delete instance_;
  instance_ = nullptr;
  cstl::notifySingletonDestroyed(typeid(PhysicsWorld));
}

PhysicsWorld::PhysicsWorld(std::unique_ptr<pp::Memory> memory, bool visualDebugger)
    : memory_(std::move(memory)), visualDebugger_(visualDebugger) {}

PhysicsWorld::~PhysicsWorld() {
  // Releasing here, in the destructor's body, puts both worlds' release ahead of the destruction
  // of memory_, whatever the order of the members.
  releaseNetWorld();
  releaseWorld();
}

void PhysicsWorld::step(float dt) {
  if (!world_) return;
  world_->advanceMarker(dt);
  // A marker 2.5 steps ahead takes three passes and leaves the simulation half a step past it, a
  // lead the next frame starts with. world_ must outlast the listener's calls, because this
  // condition reads it again after them.
  while (world_->simulatedTime() < world_->frameMarker()) {
    if (stepListener_) stepListener_->prePhysicsSubStep(kFixedStep);
    // The first call may have taken the listener away.
    if (stepListener_) stepListener_->physicsSubStep(kFixedStep);
    stepWorldOnce();
  }
  // Drawn once a frame after the last step, not once for each step.
  postStep();
}

void PhysicsWorld::postStep() {
  if (!visualDebugger_ || !world_) return;
  HelperLines lines;
  world_->debugDraw(lines);
}

void PhysicsWorld::stepWorldOnce() {
  if (!world_) return;
  world_->stepOnce(kFixedStep);
  if (!netWorld_) return;
  // The number of net steps for one main step, rounded up: a product of 2.1 gives 3, and 0 or less
  // gives none. The net world thus moves on by that many fixed steps while the main world moves by
  // one.
  double steps = std::ceil(static_cast<double>(netWorldStepTime_) * static_cast<double>(kNetStepRate));
  for (int i = 0; i < static_cast<int>(steps); ++i) {
    // The net world's marker advances with each of its steps, as step moves only the main world's
    // marker.
    netWorld_->advanceMarker(kFixedStep);
    netWorld_->stepOnce(kFixedStep);
  }
}

GamePhysInteractionObject* PhysicsWorld::setStepListener(GamePhysInteractionObject* listener) {
  stepListener_ = listener;
  // Answers the listener just set, not the one it replaced.
  return listener;
}

void PhysicsWorld::createWorld(const pp::WorldCinfo& cinfo, pp::GroupFilter* filter,
                               pp::BreakOffPartsListener* breakOffListener) {
  // An existing world is kept and the new record, filter and listener are ignored; releaseWorld
  // has to come first to change them.
  if (world_) return;
  // Read as written: no constraint is ever solved on a worker thread here.
  if (cinfo.simulationType == pp::kSimulationMultithreaded) intOption("HavokNumSingleThreadedConstrs", 70);
  world_ = pp::World::create(cinfo);
  if (!world_) return;
  world_->setCollisionFilter(filter);
  // Without a listener there is no utility, and setBodyBreakable and setPartBreakable then have no
  // effect.
  if (breakOffListener) breakOffUtil_ = pp::BreakOffPartsUtil::create(*world_, breakOffListener);
}

void PhysicsWorld::createNetWorld() {
  if (!world_ || netWorld_) return;
  pp::WorldCinfo cinfo = world_->cinfo();
  // Only the stepping type differs from the main world's record.
  cinfo.simulationType = pp::kSimulationContinuous;
  netWorld_ = pp::World::create(cinfo);
  // Both worlds use the same filter object, so a change to its layer pairs concerns both.
  if (netWorld_) netWorld_->setCollisionFilter(world_->collisionFilter());
}

void PhysicsWorld::releaseWorld() {
  // The utility was created on the world, so it goes before the world does.
  breakOffUtil_.reset();
  world_.reset();
}
void PhysicsWorld::releaseNetWorld() { netWorld_.reset(); }

pp::GroupFilter* PhysicsWorld::getGroupFilter() const { return world_ ? world_->collisionFilter() : nullptr; }

void PhysicsWorld::recollideAll() {
  if (world_) world_->recollideAll();
}

void PhysicsWorld::addPhysicsSystem(pp::System* system) {
  // A missing world or system is passed over in silence, unlike the calls for single objects
  // below, which answer false without a world.
  if (world_ && system) world_->addSystem(*system);
}
void PhysicsWorld::removePhysicsSystem(pp::System* system) {
  if (world_ && system) world_->removeSystem(*system);
}
bool PhysicsWorld::addEntity(pp::RigidBody* entity) { return world_ && world_->addRigidBody(entity); }
bool PhysicsWorld::removeEntity(pp::RigidBody* entity) { return world_ && world_->removeRigidBody(entity); }
bool PhysicsWorld::addPhantom(pp::Phantom* phantom) { return world_ && world_->addPhantom(phantom); }
bool PhysicsWorld::removePhantom(pp::Phantom* phantom) { return world_ && world_->removePhantom(phantom); }
bool PhysicsWorld::addAction(pp::Action* action) { return world_ && world_->addAction(action); }
bool PhysicsWorld::removeAction(pp::Action* action) { return world_ && world_->removeAction(action); }

void PhysicsWorld::addPhysicsSystemToNetWorld(pp::System* system) {
  if (netWorld_ && system) netWorld_->addSystem(*system);
}
void PhysicsWorld::removePhysicsSystemFromNetWorld(pp::System* system) {
  if (netWorld_ && system) netWorld_->removeSystem(*system);
}

void PhysicsWorld::addFixedBodiesToNetWorld(pp::System* system) {
  if (!netWorld_ || !system) return;
  for (const auto& body : system->rigidBodies()) {
    if (!body->isFixed()) continue;
    // Clones are added, so the system's own bodies stay out of the net world. The local reference
    // ends with each pass and no handle to a clone is kept here.
    if (cstl::RefPtr<pp::RigidBody> clone = body->clone()) netWorld_->addRigidBody(clone.get());
  }
}

// The mode and shape collection arguments have no effect, and the net world is not updated.
void PhysicsWorld::updateCollisionFilter(pp::CollisionObject* entity, int /*mode*/, bool /*shapeCollections*/) {
  if (world_) world_->updateCollisionFilter(entity);
}

void PhysicsWorld::setBodyBreakable(pp::RigidBody* body, float maxImpulse) {
  if (breakOffUtil_) breakOffUtil_->markBody(body, maxImpulse);
}

void PhysicsWorld::setPartBreakable(pp::RigidBody* body, int shapeKey, float maxImpulse) {
  if (breakOffUtil_) breakOffUtil_->markPart(body, shapeKey, maxImpulse);
}

bool PhysicsWorld::castRay(const math::Vector4& from, const math::Vector4& to, PhysicsRayHit& out,
                           std::uint32_t filterValue) const {
  pp::CastHit hit;
  if (!world_ || !world_->castRay(toHkVector4(from), toHkVector4(to), filterValue, hit)) return false;
  float f = hit.fraction;
  // Blends the two ends by the hit fraction: from (0, 0, 0) to (8, 0, 0) with 0.25 gives (2, 0, 0)
  // and a distance of 2.
  pp::Vector4 point = {from.x * (1 - f) + to.x * f, from.y * (1 - f) + to.y * f, from.z * (1 - f) + to.z * f, 0};
  float distance = std::sqrt((from.x - point.x) * (from.x - point.x) + (from.y - point.y) * (from.y - point.y) +
                             (from.z - point.z) * (from.z - point.z));
  fill(out, point, hit.normal, distance, hit.object);
  return true;
}

bool PhysicsWorld::castRayAlong(const math::Vector4& start, const math::Vector4& direction, float length,
                                PhysicsRayHit& out, std::uint32_t filterValue) const {
  return castRay(start, along(start, direction, length), out, filterValue);
}

bool PhysicsWorld::linearCast(const math::Vector4& from, const math::Vector4& to, const math::Matrix44& transform,
                              const pp::Shape& shape, std::uint32_t filterValue, PhysicsRayHit& out) const {
  if (!world_) return false;
  pp::Transform start = toHkTransform(transform);
  // from replaces the matrix's translation, so only the axes of transform count.
  start.translation = toHkVector4(from);
  pp::CastHit hit;
  if (!world_->linearCast(shape, start, toHkVector4(to), filterValue, hit)) return false;
  float length = std::sqrt((to.x - from.x) * (to.x - from.x) + (to.y - from.y) * (to.y - from.y) +
                           (to.z - from.z) * (to.z - from.z));
  // The distance is how far the shape travelled, not how far the contact point lies from the
  // start: a path of 10 with fraction 0.3 gives 3.
  fill(out, hit.point, hit.normal, length * hit.fraction, hit.object);
  return true;
}

bool PhysicsWorld::linearCastAlong(const math::Vector4& from, const math::Vector4& direction, float length,
                                   const math::Matrix44& transform, const pp::Shape& shape, std::uint32_t filterValue,
                                   PhysicsRayHit& out) const {
  return linearCast(from, along(from, direction, length), transform, shape, filterValue, out);
}

bool PhysicsWorld::getClosestPoints(const pp::Shape& shape, const math::Matrix44& transform, std::uint32_t filterValue,
                                    float tolerance, PhysicsRayHit& out) const {
  pp::ClosestHit hit;
  // Here the matrix's own translation places the shape, unlike in linearCast, and the distance
  // comes straight from the hit.
  if (!world_ || !world_->getClosestPoints(shape, toHkTransform(transform), filterValue, tolerance, hit)) return false;
  fill(out, hit.point, hit.normal, hit.distance, hit.object);
  return true;
}

void PhysicsWorld::showCamera(const gfx::Camera& camera, const char* name) const {
  if (!visualDebugger_) return;
  const math::Vector4& eye = camera.position;
  // The camera looks down the negative z axis of its placement, y up.
  const float* z = camera.cameraToWorld.m[2];
  const float* y = camera.cameraToWorld.m[1];
  math::Vector4 ahead = {eye.x - z[0], eye.y - z[1], eye.z - z[2], 0};
  math::Vector4 up = {eye.x + y[0], eye.y + y[1], eye.z + y[2], 0};
  debug::Helper::addLine(toR3d(eye), toR3d(ahead), kCameraColor, 0);
  debug::Helper::addLine(toR3d(eye), toR3d(up), kCameraColor, 0);
  char text[160];
  // snprintf cuts a long name to fit the buffer and still ends the text with a null; a null name
  // prints as empty.
  std::snprintf(text, sizeof text, "%s: near %g, far %g, fov %g", name ? name : "", camera.nearPlane,
                camera.farPlane, camera.fov * kRadiansToDegrees);
  debug::Helper::addText(text, kCameraColor, camera.farPlane, toR3d(eye));
}

}  // namespace game
