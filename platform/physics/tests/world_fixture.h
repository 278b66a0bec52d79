/*
 * Gives the physics tests one fixed step of 1/60 s and short builders for worlds, boxes and
 * bodies. A built body belongs to no world until the test adds it, and run() then advances that
 * world.
 */
#pragma once

#include "platform/physics/world.h"

namespace physics_test {

namespace pp = platform::physics;

inline constexpr float kStep = 1.0f / 60.0f;

inline pp::Vector4 v(float x, float y, float z) { return {x, y, z, 0}; }

inline cstl::RefPtr<pp::World> makeWorld(float halfExtent = 100.0f) {
  pp::WorldCinfo cinfo;
  cinfo.collisionTolerance = 0.05f;
  cinfo.broadPhaseHalfExtent = halfExtent;
  return pp::World::create(cinfo);
}

inline cstl::RefPtr<pp::RigidBody> makeBody(pp::Shape* shape, float x, float y, float z,
                                            std::uint8_t motion = pp::kMotionDynamic, std::uint32_t word = 0) {
  pp::RigidBodyInfo info;
  info.shape = shape;
  info.transform = pp::Transform::translated(x, y, z);
  info.motionType = motion;
  info.filterWord = word;
  return pp::RigidBody::create(info);
}

// Takes half the edge: box(0.5f) is a cube one metre wide.
inline cstl::RefPtr<pp::Shape> box(float h) { return pp::Shape::createBox(v(h, h, h)); }

// A fixed floor whose top is at y = 0.
inline cstl::RefPtr<pp::RigidBody> makeFloor(std::uint32_t word = 0) {
  // Half the height is 1, so a centre at y = -1 puts the top at 0.
  cstl::RefPtr<pp::Shape> slab = pp::Shape::createBox(v(50, 1, 50));
  return makeBody(slab.get(), 0, -1, 0, pp::kMotionFixed, word);
}

inline void run(pp::World& world, int steps) {
  for (int i = 0; i < steps; ++i) world.stepOnce(kStep);
}

}  // namespace physics_test
