#include "vehicle/antenna.h"

#include <algorithm>
#include <cmath>

#include "game/physics/conversions.h"
#include "game/physics/physics_world.h"
#include "game/physics/shape_functions.h"
#include "gfx/scene/scene_node.h"
#include "platform/physics/quaternion.h"

namespace game {

namespace pp = platform::physics;

namespace {

math::Vector4 translationOf(const math::Matrix44& m) { return {m.m[3][0], m.m[3][1], m.m[3][2], 0}; }

pp::Vector4 scaled(const pp::Vector4& v, float g) { return {v.x * g, v.y * g, v.z * g, 0}; }

// The point p (w 1) of the first frame seen in the second.
pp::Vector4 pointIn(const math::Matrix44& frame, const math::Vector4& p) {
  math::Matrix44 inverse;
  math::Matrix44::inverseRigid(inverse, frame);
  math::Vector4 out;
  math::Matrix44::transformVector4(out, {p.x, p.y, p.z, 1}, inverse);
  return {out.x, out.y, out.z, 0};
}

// What a link weighs against turning about a joint's pivot: its mass at the
// pivot's distance from its centre plus its own inertia against bending.
float inertiaAbout(const pp::RigidBody& body, const pp::Vector4& pivot) {
  const pp::Vector4& c = body.centreOfMass();
  const pp::Vector4& own = body.inertia();
  float dx = pivot.x - c.x, dy = pivot.y - c.y, dz = pivot.z - c.z;
  return body.mass() * (dx * dx + dy * dy + dz * dz) + std::max(own.x, std::max(own.y, own.z));
}

}  // namespace

Antenna::~Antenna() { removeFromWorld(); }

bool Antenna::build(pp::RigidBody* chassis, gfx::SceneNode* root, float scale, const Params& values) {
  if (built() || !chassis || !root) return false;
  int n = 0;
  for (gfx::SceneNode* node = root; node; node = node->firstChild) ++n;

  // The root hangs on the mesh root, which stands where the chassis does.
  std::vector<Link> links;
  math::Matrix44 rest = root->local;
  math::Matrix44 chassisPlacement = physics::toMatrix44(chassis->transform());
  int k = 0;
  for (gfx::SceneNode* node = root; node; node = node->firstChild, ++k) {
    if (node != root) math::Matrix44::multiplyAffine(rest, node->local, rest);
    math::Vector4 t = translationOf(node->local);
    float h = 0.5f * std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
    // A link of no length is still a plate as thick as the convex shell.
    float halfLength = std::max(kLinkLengthShare * h, kConvexShell);
    cstl::RefPtr<pp::Shape> box = pp::Shape::createBox({halfLength, kLinkHalfWidth, kLinkHalfWidth, 0});
    cstl::RefPtr<pp::Shape> shape = box ? pp::Shape::createConvexTranslate(box.get(), {h, 0, 0, 0}) : nullptr;
    if (!shape) return false;
    pp::RigidBodyInfo info;
    info.shape = shape.get();
    math::Matrix44 world;
    math::Matrix44::multiplyAffine(world, rest, chassisPlacement);
    info.transform = physics::toHkTransform(world);
    info.mass = kLinkMassUnit * std::ldexp(1.0f, n - k);
    info.centreOfMass = {h, 0, 0, 0};
    info.filterWord = chassis->filterWord();
    // Springs soft enough for the fixed step cannot carry the links' weight:
    // they would hang limp. What shows is the swing from the car's motion.
    info.weightless = true;
    cstl::RefPtr<pp::RigidBody> body = pp::RigidBody::create(info);
    if (!body) return false;
    links.push_back({rest, body});
  }

  std::vector<cstl::RefPtr<pp::Constraint>> constraints;
  const pp::Transform firstRest = physics::toHkTransform(links[0].rest);
  pp::ConstraintInfo ball;
  ball.bodyA = chassis;
  ball.bodyB = links[0].body.get();
  ball.pivotA = physics::toHkVector4(translationOf(links[0].rest));
  constraints.push_back(pp::Constraint::create(ball));
  pp::ConstraintInfo turn;
  turn.type = pp::kConstraintSpring6Dof;
  turn.bodyA = links[0].body.get();
  turn.bodyB = chassis;
  turn.freeLinear = true;
  turn.restRotation = pp::relativeRotation(firstRest, pp::Transform::identity());
  constraints.push_back(pp::Constraint::create(turn));
  for (std::size_t i = 0; i + 1 < links.size(); ++i) {
    pp::ConstraintInfo chain;
    chain.type = pp::kConstraintSpring6Dof;
    chain.bodyA = links[i].body.get();
    chain.bodyB = links[i + 1].body.get();
    chain.pivotB = pointIn(links[i + 1].rest, translationOf(links[i].rest));
    chain.restRotation =
        pp::relativeRotation(physics::toHkTransform(links[i].rest), physics::toHkTransform(links[i + 1].rest));
    constraints.push_back(pp::Constraint::create(chain));
  }
  for (const auto& c : constraints)
    if (!c) return false;

  system_ = pp::System::create();
  for (Link& link : links) system_->addRigidBody(link.body.get());
  for (const auto& c : constraints) system_->addConstraint(c.get());
  links_ = std::move(links);
  constraints_ = std::move(constraints);
  values_ = values;
  applyValues();
  this->scale(scale);
  addToWorld();
  return true;
}

// Springs as stiff and as damped as strength and damping say, 1 being the
// most the world's fixed step carries for the two links turning about their
// joint; a larger angular multiplier softens them, and one of 0 or less leaves
// them as tuned. Scaled to the lighter link's own inertia alone they were so
// weak that the chain took seconds to settle.
void Antenna::applyValues() {
  float dt = PhysicsWorld::kFixedStep;
  float soften = values_.antennaCfmAngMul > 0 ? 1.0f / values_.antennaCfmAngMul : 1.0f;
  for (std::size_t i = kHoldConstraints; i < constraints_.size(); ++i) {
    pp::Constraint& c = *constraints_[i];
    float a = inertiaAbout(*c.bodyA(), c.info().pivotA), b = inertiaAbout(*c.bodyB(), c.info().pivotB);
    float inertia = a * b / (a + b);
    float stiffness = std::max(values_.antennaStrength, 0.0f) * inertia / (16 * dt * dt) * soften;
    float damping = std::max(values_.antennaDamping, 0.0f) * inertia / dt * soften;
    c.setAngularSprings(stiffness, damping);
  }
}

void Antenna::setValues(const Params& values) {
  values_ = values;
  applyValues();
}

void Antenna::scale(float g) {
  for (Link& link : links_) {
    link.rest.m[3][0] *= g;
    link.rest.m[3][1] *= g;
    link.rest.m[3][2] *= g;
    physics::scaleRigidBody(*link.body, g);
  }
  for (const auto& c : constraints_) c->setPivots(scaled(c->info().pivotA, g), scaled(c->info().pivotB, g));
}

void Antenna::repose(const math::Matrix44& chassis) {
  for (Link& link : links_) {
    math::Matrix44 world;
    math::Matrix44::multiplyAffine(world, link.rest, chassis);
    link.body->setTransform(physics::toHkTransform(world));
  }
}

void Antenna::stop() {
  for (Link& link : links_) {
    link.body->setLinearVelocity({0, 0, 0, 0});
    link.body->setAngularVelocity({0, 0, 0, 0});
  }
}

void Antenna::setFilterWord(std::uint32_t word) {
  PhysicsWorld* physics = PhysicsWorld::get();
  for (Link& link : links_) {
    link.body->setFilterWord(word);
    if (physics && link.body->world()) physics->updateCollisionFilter(link.body.get(), 0, false);
  }
}

void Antenna::addToWorld() {
  PhysicsWorld* physics = PhysicsWorld::get();
  if (inWorld_ || !system_ || !physics || !physics->world()) return;
  // Held to a chassis outside the world (a hidden car placed anew), its
  // joints would name a body the world's step does not know.
  if (!constraints_.empty() && !constraints_.front()->bodyA()->world()) return;
  physics->addPhysicsSystem(system_.get());
  inWorld_ = true;
}

void Antenna::removeFromWorld() {
  PhysicsWorld* physics = PhysicsWorld::get();
  if (!inWorld_ || !physics) return;
  physics->removePhysicsSystem(system_.get());
  inWorld_ = false;
}

}  // namespace game
