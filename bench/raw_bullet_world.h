// Raw Bullet set up as platform/physics sets up its world, the peer of the
// physics benchmarks: the same contact threshold, manifold pools, broad phase,
// solver settings and body defaults. Bodies added here are owned and freed
// with the world.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <vector>

namespace bench {

class RawBulletWorld {
 public:
  RawBulletWorld() : config_(constructionInfo()), dispatcher_(&config_), world_(&dispatcher_, &broadphase_, &solver_, &config_) {
    dispatcher_.setDispatcherFlags(dispatcher_.getDispatcherFlags() &
                                   ~btCollisionDispatcher::CD_USE_RELATIVE_CONTACT_BREAKING_THRESHOLD);
    world_.setGravity(btVector3(0, -9.8f, 0));
    world_.getSolverInfo().m_numIterations = 4;
    world_.getSolverInfo().m_tau = 0.6f;
    world_.getSolverInfo().m_damping = 1.0f;
  }

  ~RawBulletWorld() {
    for (btRigidBody* body : bodies_) {
      world_.removeRigidBody(body);
      delete body;
    }
  }

  RawBulletWorld(const RawBulletWorld&) = delete;
  RawBulletWorld& operator=(const RawBulletWorld&) = delete;

  // A body of the layer's defaults; a moving one gets continuous collision
  // sized by its smallest half extent, as the layer gives it.
  btRigidBody* add(btCollisionShape* shape, float mass, const btVector3& at) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_startWorldTransform.setOrigin(at);
    info.m_friction = 0.5f;
    info.m_restitution = 0.4f;
    info.m_angularDamping = 0.05f;
    auto* body = new btRigidBody(info);
    if (mass > 0) {
      btVector3 lo, hi;
      shape->getAabb(btTransform::getIdentity(), lo, hi);
      btVector3 extent = hi - lo;
      float r = 0.5f * std::min({extent.x(), extent.y(), extent.z()});
      body->setCcdMotionThreshold(r);
      body->setCcdSweptSphereRadius(0.9f * r);
    }
    world_.addRigidBody(body);
    bodies_.push_back(body);
    return body;
  }

  // A massless body moved by the caller.
  btRigidBody* addKinematic(btCollisionShape* shape, const btVector3& at) {
    btRigidBody* body = add(shape, 0, at);
    body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    body->setActivationState(DISABLE_DEACTIVATION);
    return body;
  }

  btDiscreteDynamicsWorld& world() { return world_; }

 private:
  static btDefaultCollisionConstructionInfo constructionInfo() {
    gContactBreakingThreshold = 0.05f;
    btDefaultCollisionConstructionInfo ci;
    ci.m_defaultMaxPersistentManifoldPoolSize = 2048;
    ci.m_defaultMaxCollisionAlgorithmPoolSize = 2048;
    return ci;
  }

  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_;
  btAxisSweep3 broadphase_{btVector3(-2500, -2500, -2500), btVector3(2500, 2500, 2500), 16384};
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld world_;
  std::vector<btRigidBody*> bodies_;
};

}  // namespace bench
