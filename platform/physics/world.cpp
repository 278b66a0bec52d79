/*
 * Runs a Bullet dynamics world behind the layer's own bodies, phantoms, actions and constraints,
 * holding a reference to each one while it is inside. A step moves keyframed bodies, lets the
 * library simulate, checks the border and then walks the contacts. What the walk finds is gathered
 * into lists first and told to the listeners afterwards, so they may change the world without
 * disturbing the walk. Adding refuses an object that already belongs to a world, and removing
 * refuses one that belongs to another.
 */
#include "platform/physics/world.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include <algorithm>

#include "core/log/log_sink.h"
#include "platform/physics/action_adapter.h"
#include "platform/physics/break_off_parts.h"
#include "platform/physics/filter_callback.h"

namespace platform::physics {

using detail::fromBt;
using detail::toBt;

namespace {

// The broadphase reserves its handles when it is made, so this bounds the bodies and phantoms of
// one world together.
constexpr int kMaxProxies = 16384;
// The library threads its free list through every pooled manifold and
// algorithm when the world is made, so each one is resident from the start. A
// race of six cars holds a few dozen; past the pool they come from the
// allocation hooks one by one.
constexpr int kManifoldPool = 256;
constexpr int kAlgorithmPool = 256;
// Shared by all worlds, so the notice is logged once per process.
bool gThreadedStepReported = false;

// Removes in constant time by moving the last element into the gap, so the order is not kept. Each
// element stores its own index, which must follow the move: taking index 1 out of a, b, c, d
// leaves a, d, c, with d's slot set to 1. The removed element's slot is left for the caller to
// reset.
template <typename T, typename List>
void eraseAt(List& list, int index, int T::*slot) {
  auto* last = list.back();
  list[index] = last;
  last->*slot = index;
  list.pop_back();
}

// The library's own integration caps the turn of a step at an eighth of a
// circle; a keyframed body must reach its target whatever the turn.
btTransform integrateKeyframe(const btTransform& now, const btVector3& linear, const btVector3& angular, float h) {
  btTransform next(now.getBasis(), now.getOrigin() + linear * h);
  btScalar speed = angular.length();
  // For a negligible turn the axis would come from dividing by almost zero; the orientation stays
  // as it was.
  if (speed * h > btScalar(1e-7)) {
    btQuaternion turn(angular / speed, speed * h);
    // The turn is applied on the left because the angular velocity is given in world axes. At 120
    // rad/s and a step of 1/60 s it is 2 rad, well past the library's cap.
    btQuaternion orientation = turn * now.getRotation();
    next.setRotation(orientation.normalized());
  }
  return next;
}

// A phantom keeps the objects whose bounds overlap its own and nothing more:
// the narrow phase of its pairs would find contact points nobody reads (and
// the collision listeners would hear of them).
class BoundsOnlyPhantomDispatcher : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;
  // Only the narrow phase is refused here. The overlapping pair itself stays in the broadphase,
  // which is what feeds a phantom's list of overlaps.
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
    if (a->getInternalType() == btCollisionObject::CO_GHOST_OBJECT ||
        b->getInternalType() == btCollisionObject::CO_GHOST_OBJECT)
      return false;
    return btCollisionDispatcher::needsCollision(a, b);
  }
};

// Measured on the unrotated bounds: a box of 2 by 0.5 by 4 gives 0.25.
float smallestHalfExtent(const Shape& shape) {
  Vector4 lo, hi;
  shape.getAabb(Transform::identity(), lo, hi);
  return 0.5f * std::min({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
}

btVector3 velocityAt(const btCollisionObject* object, const btVector3& point) {
  const btRigidBody* body = btRigidBody::upcast(object);
  // The library wants the point relative to the centre of mass. Anything that is not a body counts
  // as standing still.
  return body ? body->getVelocityInLocalPoint(point - body->getCenterOfMassPosition()) : btVector3(0, 0, 0);
}

// The number a library point carries in its user slot.
std::uintptr_t pointIdOf(const btManifoldPoint& point) {
  // The slot holds the number itself, not an address, and must not be dereferenced. A slot nobody
  // filled reads as 0.
  return reinterpret_cast<std::uintptr_t>(point.m_userPersistentData);
}

}  // namespace

// The library's one contact-added hook, for every world of the layer.
struct ContactCallbacks {
  // The library calls this both for new points and for points it refreshes in place, and only for
  // pairs where an object carries the custom material flag. Since the hook is global, the world is
  // found through the objects.
  static bool contactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) {
    auto* a = static_cast<CollisionObject*>(w0->getCollisionObject()->getUserPointer());
    auto* b = static_cast<CollisionObject*>(w1->getCollisionObject()->getUserPointer());
    if (!a || !b) return false;
    World* world = a->world() ? a->world() : b->world();
    if (world) world->contactPointMade(point, *a, *b);
    return true;
  }
};

World::World(const WorldCinfo& cinfo) : cinfo_(cinfo), simulationType_(cinfo.simulationType) {
  if (simulationType_ == kSimulationMultithreaded) {
    // A threaded world is run as a continuous one, so later tests of the type see the mode really
    // in use.
    simulationType_ = kSimulationContinuous;
    if (!gThreadedStepReported) {
      gThreadedStepReported = true;
      vel::logSinkf(vel::MSG_INFO, "physics", "The physics library has no threaded step: worlds step on one thread");
    }
  }
  btDefaultCollisionConstructionInfo ci;
  ci.m_defaultMaxPersistentManifoldPoolSize = kManifoldPool;
  ci.m_defaultMaxCollisionAlgorithmPoolSize = kAlgorithmPool;
  config_ = new btDefaultCollisionConfiguration(ci);
  dispatcher_ = new BoundsOnlyPhantomDispatcher(config_);
  // One contact tolerance for every pair, not one scaled by the shapes.
  dispatcher_->setDispatcherFlags(dispatcher_->getDispatcherFlags() &
                                  ~btCollisionDispatcher::CD_USE_RELATIVE_CONTACT_BREAKING_THRESHOLD);
  // This is a library global: the world made last sets the tolerance for all of them.
  gContactBreakingThreshold = cinfo.collisionTolerance;
  float e = cinfo.broadPhaseHalfExtent;
  broadphase_ = new btAxisSweep3(btVector3(-e, -e, -e), btVector3(e, e, e), kMaxProxies);
  filterCallback_ = new detail::FilterCallback();
  // Without this callback the library would not maintain the overlap lists of ghost objects, and
  // phantoms would find nothing.
  ghostCallback_ = new btGhostPairCallback();
  // With a filter callback installed, the pair cache asks it instead of comparing groups and masks
  // itself.
  broadphase_->getOverlappingPairCache()->setOverlapFilterCallback(filterCallback_);
  broadphase_->getOverlappingPairCache()->setInternalGhostPairCallback(ghostCallback_);
  solver_ = new btSequentialImpulseConstraintSolver();
  world_ = new btDiscreteDynamicsWorld(dispatcher_, broadphase_, solver_, config_);
  world_->setGravity(toBt(cinfo.gravity));
  btContactSolverInfo& solverInfo = world_->getSolverInfo();
  solverInfo.m_numIterations = cinfo.solverIterations;
  solverInfo.m_tau = cinfo.solverTau;
  solverInfo.m_damping = cinfo.solverDamping;
  world_->setWorldUserInfo(this);
  gContactAddedCallback = &ContactCallbacks::contactAdded;
}

World::~World() {
  // The break-off object may outlive the world, so its pointer back is cut first.
  if (breakOff_) breakOff_->world_ = nullptr;
  // The tracked points hold references to their objects. Constraints and actions go next, before
  // the bodies, so no action is told of the removals below.
  points_.clear();
  while (!constraints_.empty()) removeConstraint(constraints_.back());
  while (!actions_.empty()) removeAction(actions_.back());
  btCollisionObjectArray& objects = world_->getCollisionObjectArray();
  // Each removal shrinks the library's array, so the loop takes the last object until none is
  // left. Entity listeners still hear of these removals.
  while (objects.size() > 0) {
    auto* object = static_cast<CollisionObject*>(objects[objects.size() - 1]->getUserPointer());
    if (RigidBody* body = object->asRigidBody())
      removeRigidBody(body);
    else
      removePhantom(object->asPhantom());
  }
  border_.reset();
  // Deleted in the reverse order of construction: the world uses all the other parts, and the
  // dispatcher uses the pools owned by the configuration.
  delete world_;
  delete solver_;
  delete broadphase_;
  delete ghostCallback_;
  delete filterCallback_;
  delete dispatcher_;
  delete config_;
}

cstl::RefPtr<World> World::create(const WorldCinfo& cinfo) { return physics::create<World>(cinfo); }

void World::setCollisionFilter(GroupFilter* filter) {
  filter_.reset(filter);
  // The callback keeps a plain pointer; the reference in filter_ keeps the filter alive.
  filterCallback_->filter = filter;
  btCollisionObjectArray& objects = world_->getCollisionObjectArray();
  // Pairs already found were decided by the old filter. Refreshing each proxy makes the broadphase
  // decide them again.
  for (int i = 0; i < objects.size(); ++i) world_->refreshBroadphaseProxy(objects[i]);
}

void World::setBroadPhaseBorder(BroadPhaseBorder* border) { border_.reset(border); }

void World::addToLibrary(CollisionObject& object, bool moving) {
  // This is the world's reference, given back by release in removeRigidBody or removePhantom.
  object.addRef();
  object.world_ = this;
  object.outside_ = false;
  int group = detail::proxyGroup(object.filterWord(), moving);
  if (RigidBody* body = object.asRigidBody())
    world_->addRigidBody(body->nativeBody(), group, detail::kMaskAll);
  else
    world_->addCollisionObject(object.native(), group, detail::kMaskAll);
}

bool World::addRigidBody(RigidBody* body) {
  if (!body || body->world_) return false;
  btRigidBody* native = body->nativeBody();
  bool moving = !body->isFixed();
  bool dynamic = moving && !body->isKeyframed();
  if (dynamic && simulationType_ >= kSimulationContinuous) {
    // Sweeping starts when a body moves further in one step than its smallest half extent. With a
    // half extent of 0.2, a move beyond 0.2 is swept with a sphere of radius 0.18, which stays
    // inside the shape.
    float r = smallestHalfExtent(*body->shape());
    native->setCcdMotionThreshold(r);
    native->setCcdSweptSphereRadius(0.9f * r);
  } else {
    // Zero turns sweeping off; set explicitly because the body may have been in a continuous world
    // before.
    native->setCcdMotionThreshold(0);
  }
  // Interpolation starts from the present placement instead of one left from earlier.
  detail::store(body->previous_, native->getWorldTransform());
  // A keyframed body is put in the broadphase group as not moving, although it joins the moving
  // list below.
  addToLibrary(*body, dynamic);
  if (moving) {
    body->movingIndex_ = static_cast<int>(moving_.size());
    moving_.push_back(body);
  }
  // A body taken out and put straight back is no news to its listeners.
  if (!body->reinserting_) body->tellEntityListeners(RigidBody::EntityChange::kAdded);
  return true;
}

bool World::removeRigidBody(RigidBody* body) {
  if (!body || body->world_ != this) return false;
  world_->removeRigidBody(body->nativeBody());
  if (body->movingIndex_ >= 0) {
    eraseAt(moving_, body->movingIndex_, &RigidBody::movingIndex_);
    body->movingIndex_ = -1;
  }
  // Cleared before the actions and listeners are told, so they already see the body as outside any
  // world.
  body->world_ = nullptr;
  body->outside_ = false;
  // A body taken out to go back in at once stays valid.
  if (!body->reinserting_)
    for (Action* action : actions_) action->objectRemoved(*body);
  // The listeners hear of it while the world's reference still holds the body.
  if (!body->reinserting_) body->tellEntityListeners(RigidBody::EntityChange::kRemoved);
  // This may be the last reference, so the body must not be touched afterwards.
  body->release();
  return true;
}

bool World::addPhantom(Phantom* phantom) {
  if (!phantom || phantom->world_) return false;
  // A phantom is always grouped as moving.
  addToLibrary(*phantom, true);
  phantom->checkedIndex_ = static_cast<int>(phantoms_.size());
  phantoms_.push_back(phantom);
  return true;
}

bool World::removePhantom(Phantom* phantom) {
  if (!phantom || phantom->world_ != this) return false;
  world_->removeCollisionObject(phantom->native());
  eraseAt(phantoms_, phantom->checkedIndex_, &Phantom::checkedIndex_);
  phantom->checkedIndex_ = -1;
  phantom->world_ = nullptr;
  phantom->outside_ = false;
  // Actions may keep pointers to the phantom and must drop them before the reference goes.
  for (Action* action : actions_) action->objectRemoved(*phantom);
  phantom->release();
  return true;
}

bool World::addAction(Action* action) {
  if (!action || action->world_) return false;
  action->addRef();
  action->world_ = this;
  actions_.push_back(action);
  // From here on the library calls the adapter in each step.
  world_->addAction(action->adapter_);
  return true;
}

bool World::removeAction(Action* action) {
  if (!action || action->world_ != this) return false;
  world_->removeAction(action->adapter_);
  // The search cannot miss, since world_ was checked above. Erasing in place keeps the order of
  // the remaining actions.
  actions_.erase(std::find(actions_.begin(), actions_.end(), action));
  action->world_ = nullptr;
  action->release();
  return true;
}

bool World::addConstraint(Constraint* constraint) {
  if (!constraint || constraint->world_) return false;
  constraint->addRef();
  constraint->world_ = this;
  constraints_.push_back(constraint);
  // The flag switches off collisions between the two linked bodies.
  world_->addConstraint(constraint->native_, true);
  return true;
}

bool World::removeConstraint(Constraint* constraint) {
  if (!constraint || constraint->world_ != this) return false;
  world_->removeConstraint(constraint->native_);
  constraints_.erase(std::find(constraints_.begin(), constraints_.end(), constraint));
  constraint->world_ = nullptr;
  constraint->release();
  return true;
}

void World::addSystem(const System& system) {
  // Bodies come first because constraints and actions refer to them. A member that is already in a
  // world is passed over.
  for (const auto& body : system.rigidBodies()) addRigidBody(body.get());
  for (const auto& constraint : system.constraints()) addConstraint(constraint.get());
  for (const auto& phantom : system.phantoms()) addPhantom(phantom.get());
  for (const auto& action : system.actions()) addAction(action.get());
}

void World::removeSystem(const System& system) {
  // Actions leave first, so they are not told of the system's own phantoms and bodies going.
  for (const auto& action : system.actions()) removeAction(action.get());
  for (const auto& constraint : system.constraints()) removeConstraint(constraint.get());
  for (const auto& phantom : system.phantoms()) removePhantom(phantom.get());
  for (const auto& body : system.rigidBodies()) removeRigidBody(body.get());
}

// Whatever in the library's list is not a phantom is a body.
int World::rigidBodyCount() const { return world_->getNumCollisionObjects() - phantomCount(); }

void World::updateCollisionFilter(CollisionObject* object) {
  if (!object || object->world_ != this) return;
  // Changing the filter word alone leaves existing pairs as they were; the proxy has to be renewed
  // for them to be decided again.
  world_->refreshBroadphaseProxy(object->native());
}

void World::refreshAabb(CollisionObject& object) { world_->updateSingleAabb(object.native()); }

// Finds overlaps and contacts for the current placements without advancing time.
void World::recollideAll() { world_->performDiscreteCollisionDetection(); }

void World::stepOnce(float h) {
  for (RigidBody* body : moving_) {
    btRigidBody* native = body->nativeBody();
    const btTransform& now = native->getWorldTransform();
    // Stored before anything moves: interpolatedTransform blends from here to the placement after
    // the step.
    detail::store(body->previous_, now);
    if (!body->isKeyframed()) continue;
    // Keyframed bodies are already at their new placement when the library looks for contacts.
    native->setWorldTransform(integrateKeyframe(now, toBt(body->keyLinear_), toBt(body->keyAngular_), h));
  }
  // Zero substeps makes the library take one step of exactly h, with no time accumulated inside
  // it.
  world_->stepSimulation(h, 0, h);
  simulated_ += static_cast<double>(h);
  lastStep_ = h;
  // Counted before the contact walk, which stamps the points it meets with this number.
  ++steps_;
  if (border_) checkBorder();
  // Runs after the border check, so objects the border handling removed are out before the
  // contacts are read.
  reactToContacts();
}

void World::checkOutside(CollisionObject& object) {
  btCollisionObject* native = object.native();
  btVector3 lo, hi;
  native->getCollisionShape()->getAabb(native->getWorldTransform(), lo, hi);
  float e = cinfo_.broadPhaseHalfExtent;
  // The bounds must lie wholly inside the cube. With a half extent of 500, a box reaching 1 to
  // each side is outside at x = 499.5, since it ends at 500.5.
  bool outside = lo.x() < -e || lo.y() < -e || lo.z() < -e || hi.x() > e || hi.y() > e || hi.z() > e;
  // Reported only on the crossing; the object must come back inside before it can be listed again.
  if (outside && !object.outside_) exceeded_.emplace_back(&object);
  object.outside_ = outside;
}

void World::checkBorder() {
  // A sleeping body does not move, so it cannot cross the border.
  for (RigidBody* body : moving_)
    if (body->nativeBody()->isActive()) checkOutside(*body);
  for (Phantom* phantom : phantoms_) checkOutside(*phantom);
  // The handling may take objects out of the world: the list holds them meanwhile.
  for (const auto& object : exceeded_)
    if (object->world_ == this && border_) border_->maxPositionExceededCallback(*object);
  // Letting go of the references may destroy objects that the handling took out.
  exceeded_.clear();
}

Transform World::interpolatedTransform(const RigidBody& body) const {
  const btTransform& now = body.nativeBody()->getWorldTransform();
  // Without a step of this world behind it there is nothing to blend, and a fixed body has no
  // motion.
  if (body.world_ != this || body.isFixed() || lastStep_ <= 0) return body.transform();
  double start = simulated_ - static_cast<double>(lastStep_);
  // With 1.00 s simulated, a last step of 0.02 s and a current time of 0.995 s, the step began at
  // 0.98 s and t is 0.75.
  float t = static_cast<float>((currentTime() - start) / static_cast<double>(lastStep_));
  // The current time may lie outside the last step; the body is then held at one end, not
  // extrapolated.
  t = std::clamp(t, 0.0f, 1.0f);
  btTransform before = detail::load(body.previous_);
  btTransform out;
  out.setOrigin(before.getOrigin().lerp(now.getOrigin(), t));
  out.setRotation(before.getRotation().slerp(now.getRotation(), t));
  // The blend runs on the library's centre-of-mass placements, so the result is converted back to
  // the body's own frame at the end.
  return fromBt(detail::ownFrom(out, body.centreOfMass()));
}

namespace {

// Passes the library's debug drawing on to the layer's line sink. It borrows the sink, so it must
// not outlive it.
class LineAdapter final : public btIDebugDraw {
 public:
  explicit LineAdapter(DebugLines& lines) : lines_(lines) {}
  void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override {
    // Clamped, then rounded to the nearest step: 0.5 becomes 128. The alpha is always opaque, with
    // red above green above blue.
    auto channel = [](btScalar c) { return static_cast<std::uint32_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f); };
    std::uint32_t argb = 0xFF000000u | channel(color.x()) << 16 | channel(color.y()) << 8 | channel(color.z());
    lines_.drawLine(fromBt(from), fromBt(to), argb);
  }
  void drawContactPoint(const btVector3& point, const btVector3& normal, btScalar distance, int,
                        const btVector3& color) override {
    // A contact is drawn as a line along its normal, as long as its distance.
    drawLine(point, point + normal * distance, color);
  }
  void reportErrorWarning(const char* text) override { vel::logSink(vel::MSG_WARNING, "physics", text); }
  void draw3dText(const btVector3&, const char*) override {}
  void setDebugMode(int mode) override { mode_ = mode; }
  int getDebugMode() const override { return mode_; }

 private:
  DebugLines& lines_;
  int mode_ = DBG_DrawWireframe;
};

}  // namespace

void World::debugDraw(DebugLines& lines) const {
  LineAdapter adapter(lines);
  world_->setDebugDrawer(&adapter);
  world_->debugDrawWorld();
  // The adapter lives on the stack, so the library must forget it before this returns.
  world_->setDebugDrawer(nullptr);
}

namespace {

// A contact's compound child index or triangle index as the shape's key.
int keyOf(const Shape& shape, int index) {
  // In a keyed list the library's child index need not equal the key, so the shape translates it.
  if (shape.keyedList()) return shape.keyOfNativeChild(index);
  // A tree is only a wrapper: the kind of its first child decides whether the index names a
  // triangle. Shapes without parts give -1.
  const Shape* inner = shape.type() == ShapeType::kBvTree ? shape.child(0) : &shape;
  return inner && inner->type() == ShapeType::kTriangleMesh ? index : -1;
}

}  // namespace

void World::collectEvent(const btPersistentManifold& manifold, CollisionObject* a, CollisionObject* b) {
  // The points are recorded by start index, not by address, because the shared list may move as it
  // grows. After a manifold with 4 points, one with 3 gets start 4 and count 3. The references
  // keep both objects alive until the listeners are told.
  PendingEvent event{{cstl::RefPtr<CollisionObject>(a), cstl::RefPtr<CollisionObject>(b)},
                     static_cast<int>(eventPoints_.size()), manifold.getNumContacts()};
  for (int p = 0; p < manifold.getNumContacts(); ++p) {
    const btManifoldPoint& cp = manifold.getContactPoint(p);
    eventPoints_.push_back({fromBt(cp.getPositionWorldOnB()), fromBt(cp.m_normalWorldOnB), cp.getDistance(),
                            cp.getAppliedImpulse(), keyOf(*a->shape(), cp.m_index0),
                            b ? keyOf(*b->shape(), cp.m_index1) : -1, b, cp.m_combinedFriction,
                            cp.m_combinedRestitution});
  }
  events_.push_back(std::move(event));
}

void World::offerBreakPoints(const btPersistentManifold& manifold, RigidBody& body, bool first,
                             CollisionObject* other) {
  const Shape& shape = *body.shape();
  for (int p = 0; p < manifold.getNumContacts(); ++p) {
    const btManifoldPoint& cp = manifold.getContactPoint(p);
    // The manifold stores an index for each side; first says which side the watched body is on.
    int key = keyOf(shape, first ? cp.m_index0 : cp.m_index1);
    // The normal on the second object points out of it, towards the first.
    btVector3 normal = first ? -cp.m_normalWorldOnB : cp.m_normalWorldOnB;
    // A point on a disabled part is still offered, but marked so that the receiver can tell.
    std::uint8_t flags = key >= 0 && shape.keyedList() && !shape.isChildEnabled(key) ? BreakOffPoint::kOnDisabledPart : 0;
    breakOff_->offer(body, {fromBt(first ? cp.getPositionWorldOnA() : cp.getPositionWorldOnB()), fromBt(normal),
                            cp.getAppliedImpulse(), key, flags, other});
  }
}

void World::contactPointMade(btManifoldPoint& point, CollisionObject& a, CollisionObject& b) {
  RigidBody* bodies[2] = {a.asRigidBody(), b.asRigidBody()};
  bool listened = (bodies[0] && bodies[0]->hasCollisionListeners()) || (bodies[1] && bodies[1]->hasCollisionListeners());
  // A refreshed point that is already tracked keeps its record, and with it the speed from when it
  // was made.
  if (listened && !points_.count(pointIdOf(point))) {
    // Taken along the normal, which points from b towards a, so approaching is negative: a falling
    // at 3 m/s onto resting ground gives -3. The hook runs before the solver, so this is the speed
    // before the impact is resolved.
    btScalar separating = (velocityAt(a.native(), point.getPositionWorldOnA()) -
                           velocityAt(b.native(), point.getPositionWorldOnB()))
                              .dot(point.m_normalWorldOnB);
    std::uintptr_t id = ++lastPointId_;
    points_[id] = {{cstl::RefPtr<CollisionObject>(&a), cstl::RefPtr<CollisionObject>(&b)},
                   fromBt(point.getPositionWorldOnB()),
                   fromBt(point.m_normalWorldOnB),
                   point.getDistance(),
                   separating,
                   0,
                   0,
                   false};
    // The number stays with the library's point, so later steps can find its record again.
    point.m_userPersistentData = reinterpret_cast<void*>(id);
  }
  for (RigidBody* body : bodies) {
    ContactMaterialListener* listener = body ? body->contactMaterialListener() : nullptr;
    if (!listener) continue;
    // Built afresh for each listener, so the second body's listener sees the friction and
    // restitution the first one left.
    ContactMaterial material{{bodies[0], bodies[1]}, {&a, &b}, fromBt(point.getPositionWorldOnB()),
                             fromBt(point.m_normalWorldOnB), point.getDistance(), point.m_combinedFriction,
                             point.m_combinedRestitution};
    listener->contactMaterialCallback(material);
    // Written to this one point, where the solver reads them.
    point.m_combinedFriction = material.friction;
    point.m_combinedRestitution = material.restitution;
  }
}

// Points the step made are told once; points the library dropped, or whose
// pair went, are told at the first walk that misses them.
void World::trackPoints(btPersistentManifold& manifold, CollisionObject* a, CollisionObject* b) {
  for (int p = 0; p < manifold.getNumContacts(); ++p) {
    btManifoldPoint& cp = manifold.getContactPoint(p);
    auto found = points_.find(pointIdOf(cp));
    if (found == points_.end()) {
      // Made outside the hook (before the body listened): its speed is the one now.
      contactPointMade(cp, *a, *b);
      found = points_.find(pointIdOf(cp));
      // No record is made unless one of the bodies has collision listeners.
      if (found == points_.end()) continue;
    }
    TrackedPoint& tracked = found->second;
    // Refreshed in every walk, so a removal event can tell the last known place and impulse after
    // the library's point is gone.
    tracked.point = fromBt(cp.getPositionWorldOnB());
    tracked.normal = fromBt(cp.m_normalWorldOnB);
    tracked.distance = cp.getDistance();
    tracked.impulse = cp.getAppliedImpulse();
    // The stamp shows tellPointEvents that the point still exists.
    tracked.seen = steps_;
    if (tracked.reported) continue;
    tracked.reported = true;
    pointEvents_.push_back({{tracked.objects[0], tracked.objects[1]},
                            {{a->asRigidBody(), b->asRigidBody()}, {a, b}, tracked.point, tracked.normal,
                             tracked.distance, tracked.separatingSpeed, tracked.impulse},
                            true});
  }
}

void World::tellPointEvents() {
  for (auto it = points_.begin(); it != points_.end();) {
    TrackedPoint& tracked = it->second;
    // A record without this step's stamp was not met in the walk, so its point is gone or no
    // longer followed.
    if (tracked.seen == steps_) {
      ++it;
      continue;
    }
    // Only a point whose addition was told has its removal told.
    if (tracked.reported) {
      CollisionObject* a = tracked.objects[0].get();
      CollisionObject* b = tracked.objects[1].get();
      pointEvents_.push_back({{tracked.objects[0], tracked.objects[1]},
                              {{a->asRigidBody(), b->asRigidBody()}, {a, b}, tracked.point, tracked.normal,
                               tracked.distance, tracked.separatingSpeed, tracked.impulse},
                              false});
    }
    it = points_.erase(it);
  }
  if (pointEvents_.empty()) return;
  // The listeners are told from a separate list, so events gathered meanwhile do not disturb the
  // loop.
  pointEventsOut_.swap(pointEvents_);
  for (const PendingPoint& pending : pointEventsOut_) {
    for (const auto& side : pending.objects) {
      RigidBody* body = side ? side->asRigidBody() : nullptr;
      if (!body) continue;
      auto& listeners = body->collisionListeners_;
      // The size is read again each time because a listener may leave the list during the call.
      for (std::size_t i = 0; i < listeners.size(); ++i) {
        if (pending.added)
          listeners[i]->contactPointAddedCallback(pending.event);
        else
          listeners[i]->contactPointRemovedCallback(pending.event);
      }
    }
  }
  pointEventsOut_.clear();
}

void World::reactToContacts() {
  btDispatcher* dispatcher = world_->getDispatcher();
  for (int m = 0; m < dispatcher->getNumManifolds(); ++m) {
    btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
    // An empty manifold means the bounds overlap but nothing touches.
    if (manifold->getNumContacts() == 0) continue;
    auto* a = static_cast<CollisionObject*>(manifold->getBody0()->getUserPointer());
    auto* b = static_cast<CollisionObject*>(manifold->getBody1()->getUserPointer());
    RigidBody* ra = a ? a->asRigidBody() : nullptr;
    RigidBody* rb = b ? b->asRigidBody() : nullptr;
    // Events are gathered only for pairs somebody listens to, which spares the copying for the
    // rest.
    if ((ra && ra->hasCollisionListeners()) || (rb && rb->hasCollisionListeners())) {
      collectEvent(*manifold, a, b);
      if (a && b) trackPoints(*manifold, a, b);
    }
    if (!breakOff_) continue;
    // The flag tells which side of the manifold the body is on. Both sides may be watched, and
    // then each is offered the points from its own view.
    if (ra && breakOff_->watches(ra)) offerBreakPoints(*manifold, *ra, true, b);
    if (rb && breakOff_->watches(rb)) offerBreakPoints(*manifold, *rb, false, a);
  }
  if (!events_.empty()) {
    // The listeners may change the world: they hear of the walk once it is over.
    eventsOut_.swap(events_);
    // Swapped together with the events, whose start indices refer to this list.
    eventPointsOut_.swap(eventPoints_);
    for (const PendingEvent& pending : eventsOut_) {
      CollisionObject* a = pending.objects[0].get();
      CollisionObject* b = pending.objects[1].get();
      ContactEvent event{{a->asRigidBody(), b ? b->asRigidBody() : nullptr}, {a, b},
                         eventPointsOut_.data() + pending.first, pending.count};
      // Both sides are told, so a listener registered on both bodies hears the event twice.
      for (CollisionObject* side : {a, b}) {
        RigidBody* body = side ? side->asRigidBody() : nullptr;
        if (!body) continue;
        // By index: a listener may leave the list while it is told.
        auto& listeners = body->collisionListeners_;
        for (std::size_t i = 0; i < listeners.size(); ++i) listeners[i]->contactProcessCallback(event);
      }
    }
    // Drops the references that kept the objects alive during the calls.
    eventsOut_.clear();
    eventPointsOut_.clear();
  }
  tellPointEvents();
  // Comes last, after all the contact listeners have been told.
  if (breakOff_) breakOff_->dispatch();
}

int World::getContacts(const CollisionObject& object, ContactPoint* out, int capacity) const {
  btDispatcher* dispatcher = world_->getDispatcher();
  int found = 0;
  for (int m = 0; m < dispatcher->getNumManifolds(); ++m) {
    const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
    // The object may be on either side of the manifold; the points below are turned to its view.
    bool first = manifold->getBody0() == object.native();
    if (!first && manifold->getBody1() != object.native()) continue;
    auto* other = static_cast<CollisionObject*>((first ? manifold->getBody1() : manifold->getBody0())->getUserPointer());
    for (int p = 0; p < manifold->getNumContacts(); ++p, ++found) {
      // Counting goes on past the capacity, so the answer is the full number: with room for 4 and
      // 6 contacts, 4 are written and 6 returned. A capacity of 0 just counts.
      if (found >= capacity) continue;
      const btManifoldPoint& cp = manifold->getContactPoint(p);
      // The normal on body 1 points towards body 0.
      btVector3 normal = first ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
      out[found] = {fromBt(first ? cp.getPositionWorldOnB() : cp.getPositionWorldOnA()),
                    fromBt(normal),
                    cp.getDistance(),
                    cp.getAppliedImpulse(),
                    keyOf(*object.shape(), first ? cp.m_index0 : cp.m_index1),
                    other ? keyOf(*other->shape(), first ? cp.m_index1 : cp.m_index0) : -1,
                    other,
                    cp.m_combinedFriction,
                    cp.m_combinedRestitution};
    }
  }
  return found;
}

}  // namespace platform::physics
