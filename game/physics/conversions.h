#pragma once

#include "math/types/matrix44.h"
#include "math/types/vector3.h"
#include "math/types/vector4.h"
#include "platform/physics/rigid_body.h"

// Between the engine's vectors and matrices and the physics kit's. Engine
// matrices act on row vectors: rows 0 to 2 are the axes, row 3 the
// translation; the kit keeps the same axes as its rotation's columns.
namespace game::physics {

platform::physics::Vector4 toHkVector4(const math::Vector3& v);
platform::physics::Vector4 toHkVector4(const math::Vector4& v);
math::Vector4 toVector4(const platform::physics::Vector4& v);

// From the engine's identity constant, whose fourth components are 0 on all
// four rows: the three axes and the translation copied in.
math::Matrix44 toMatrix44(const platform::physics::Transform& transform);
// Three floats of each row; every fourth lane 0.
platform::physics::Transform toHkTransform(const math::Matrix44& matrix);
// Axis i (0 to 2) or, for 3, the translation of the kit transform made from
// the matrix; zero for any other i.
platform::physics::Vector4 transformAxis(const math::Matrix44& matrix, int i);

// The body's placement at its world's current time, between its last two
// simulated ones; a body in no world gives its placement.
platform::physics::Transform getInterpolatedTransform(const platform::physics::RigidBody& body);

}  // namespace game::physics
