/*
 * Answers spatial questions against the world's current contents: the nearest hit of a ray, the
 * nearest hit of a swept shape, and the nearest point to a placed shape. Each query builds a
 * library result callback holding the world's filter and the caller's filter word, lets the
 * library feed it candidates, and converts the winner to the layer's own types. Swept shapes are
 * first broken into convex pieces that share one running best hit. The caller's result is written
 * only when something was hit.
 */
#include <cfloat>

#include "platform/physics/filter_callback.h"
#include "platform/physics/world.h"

namespace platform::physics {

using detail::fromBt;
using detail::toBt;

namespace {

// The least penetration a swept shape may start with.
constexpr float kCastTolerance = FLT_EPSILON;

// The user pointer is untyped, so the cast holds only if it was stored as a CollisionObject
// pointer, not as one to a derived class at another address.
CollisionObject* ownerOf(const btCollisionObject* object) {
  return static_cast<CollisionObject*>(object->getUserPointer());
}

struct RayCallback final : btCollisionWorld::ClosestRayResultCallback {
  // The two ends must be those later given to the ray test, because the base class interpolates
  // the hit point between them.
  RayCallback(const btVector3& from, const btVector3& to, const GroupFilter* filter, std::uint32_t word)
      : ClosestRayResultCallback(from, to), filter_(filter), word_(static_cast<int>(word)) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    // Replaces the library's group and mask test: the proxy's group field is read as the object's
    // whole filter word.
    return detail::wordsCollide(filter_, word_, proxy->m_collisionFilterGroup);
  }
  const GroupFilter* filter_;
  int word_;
};

struct SweepCallback final : btCollisionWorld::ClosestConvexResultCallback {
  SweepCallback(const btVector3& from, const btVector3& to, const GroupFilter* filter, std::uint32_t word)
      : ClosestConvexResultCallback(from, to), filter_(filter), word_(static_cast<int>(word)) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return detail::wordsCollide(filter_, word_, proxy->m_collisionFilterGroup);
  }
  const GroupFilter* filter_;
  int word_;
};

struct ClosestCallback final : btCollisionWorld::ContactResultCallback {
  ClosestCallback(const btCollisionObject* query, const GroupFilter* filter, std::uint32_t word, float tolerance)
      : query_(query), filter_(filter), word_(static_cast<int>(word)) {
    m_closestDistanceThreshold = tolerance;
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return proxy->m_clientObject != query_ && detail::wordsCollide(filter_, word_, proxy->m_collisionFilterGroup);
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                           const btCollisionObjectWrapper* b, int, int) override {
    if (cp.getDistance() > m_closestDistanceThreshold) return 0;
    // Penetration counts as nearer than any gap, and ties keep the earlier point. Distances 0.05,
    // -0.02, 0.01 leave -0.02 as the best.
    if (hit && cp.getDistance() >= best.distance) return 0;
    // The normal on B points from B towards A; the point is taken on the other object.
    bool queryIsA = a->getCollisionObject() == query_;
    best.point = fromBt(queryIsA ? cp.getPositionWorldOnB() : cp.getPositionWorldOnA());
    // Either side may be the query, so the sign flips when it is B; the normal then still points
    // towards the query.
    best.normal = fromBt(queryIsA ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB);
    best.distance = cp.getDistance();
    best.object = ownerOf((queryIsA ? b : a)->getCollisionObject());
    hit = true;
    return 0;
  }
  const btCollisionObject* query_;
  const GroupFilter* filter_;
  int word_;
  bool hit = false;
  ClosestHit best{};
};

// Sweeps every convex piece of the shape, placed at `start` and moved by
// `delta`, keeping the nearest hit.
void sweepPieces(const btCollisionWorld& world, const Shape& shape, const btTransform& start, const btVector3& delta,
                 const GroupFilter* filter, std::uint32_t word, CastHit& best, bool& hit) {
  switch (shape.type()) {
    case ShapeType::kBox:
    case ShapeType::kConvexVertices: {
      // Both ends share one basis, so the piece slides without turning.
      btTransform end(start.getBasis(), start.getOrigin() + delta);
      SweepCallback callback(start.getOrigin(), end.getOrigin(), filter, word);
      world.convexSweepTest(static_cast<const btConvexShape*>(shape.native()), start, end, callback, kCastTolerance);
      // Fractions of different pieces compare directly because all move by the same delta. With
      // 0.6, 0.3 and 0.3, the second piece's hit is kept.
      if (!callback.hasHit() || (hit && callback.m_closestHitFraction >= best.fraction)) return;
      best = {fromBt(callback.m_hitPointWorld), fromBt(callback.m_hitNormalWorld), callback.m_closestHitFraction,
              ownerOf(callback.m_hitCollisionObject)};
      hit = true;
      return;
    }
    case ShapeType::kConvexTranslate: {
      // Multiplying on the right applies the offset in the shape's own frame. A start at (5,0,0)
      // turned 90 degrees about y with offset (1,0,0) places the child at (5,0,-1).
      btTransform at = start * btTransform(btMatrix3x3::getIdentity(), toBt(shape.vector()));
      sweepPieces(world, *shape.child(0), at, delta, filter, word, best, hit);
      return;
    }
    case ShapeType::kList:
    case ShapeType::kBvTree:
      for (int i = 0; i < shape.childCount(); ++i)
        sweepPieces(world, *shape.child(i), start, delta, filter, word, best, hit);
      return;
    // The sweep takes convex shapes only, so a mesh adds no hit, alone or inside a list.
    case ShapeType::kTriangleMesh:
      return;
  }
}

}  // namespace

bool World::castRay(const Vector4& from, const Vector4& to, std::uint32_t filterWord, CastHit& out) const {
  btVector3 a = toBt(from), b = toBt(to);
  RayCallback callback(a, b, filter_.get(), filterWord);
  world_->rayTest(a, b, callback);
  if (!callback.hasHit()) return false;
  out = {fromBt(callback.m_hitPointWorld), fromBt(callback.m_hitNormalWorld), callback.m_closestHitFraction,
         ownerOf(callback.m_collisionObject)};
  return true;
}

bool World::linearCast(const Shape& shape, const Transform& start, const Vector4& to, std::uint32_t filterWord,
                       CastHit& out) const {
  btTransform placed = toBt(start);
  // The target is an absolute position: from (1,0,0) to (4,0,0) the delta is (3,0,0), and a
  // fraction of 0.5 means 1.5 travelled.
  btVector3 delta = toBt(to) - placed.getOrigin();
  CastHit best{};
  bool hit = false;
  sweepPieces(*world_, shape, placed, delta, filter_.get(), filterWord, best, hit);
  if (hit) out = best;
  return hit;
}

bool World::getClosestPoints(const Shape& shape, const Transform& placement, std::uint32_t filterWord, float tolerance,
                             ClosestHit& out) const {
  // A temporary that is never added to the world; it only lends the shape and placement to the
  // pair tests below.
  btCollisionObject query;
  query.setCollisionShape(shape.native());
  query.setWorldTransform(toBt(placement));
  ClosestCallback callback(&query, filter_.get(), filterWord, tolerance);
  // The library's contact test looks only inside the shape's own bounds.
  struct Candidates final : btBroadphaseAabbCallback {
    bool process(const btBroadphaseProxy* proxy) override {
      auto* other = static_cast<btCollisionObject*>(proxy->m_clientObject);
      // The pair test does not consult the filter itself, so it must be asked here.
      if (callback->needsCollision(const_cast<btBroadphaseProxy*>(proxy)))
        world->contactPairTest(query, other, *callback);
      return true;
    }
    btCollisionWorld* world;
    btCollisionObject* query;
    ClosestCallback* callback;
  } candidates;
  candidates.world = world_;
  candidates.query = &query;
  candidates.callback = &callback;
  btVector3 lo, hi;
  shape.native()->getAabb(query.getWorldTransform(), lo, hi);
  // Without this margin, objects near but not touching the bounds would be missed. Bounds of -1 to
  // 1 with tolerance 0.5 search -1.5 to 1.5, which reaches a face at 1.3.
  btVector3 grow(tolerance, tolerance, tolerance);
  world_->getBroadphase()->aabbTest(lo - grow, hi + grow, candidates);
  if (!callback.hit) return false;
  out = callback.best;
  return true;
}

}  // namespace platform::physics
