#pragma once

#include "platform/physics/rigid_body.h"

// What breakable props and vehicles do to the shapes and masses of bodies.
namespace game::physics {

// The body's list, directly or under a tree; null for other shapes.
platform::physics::Shape* getListShape(const platform::physics::RigidBody& body);
// The body's shape when it is a tree, else null.
platform::physics::Shape* getBvTreeShape(const platform::physics::RigidBody& body);
// Enabled children; children with a key above 255 always count.
int countEnabledChildren(const platform::physics::Shape& list);

// The inertia of the body's shape for its mass, from the library's own
// computation (for lists and trees over them, that of their box); the
// centre of mass stays.
void recomputeMassProperties(platform::physics::RigidBody& body);
// A solid box over the shape's bounds for the body's mass, the centre of mass
// at the box's centre.
void recomputeBoxMassProperties(platform::physics::RigidBody& body);
// A new list over the same children in key order (each keeps its enabled
// bit), under a new tree when the body's shape was one; the body takes it.
void rebuildListShape(platform::physics::RigidBody& body);

// A copy scaled by factor about the shape's origin: boxes' half extents;
// hulls' points and radius; a translate's child and translation; a list's
// (or a tree over a list's) children, a new list only when a child changed.
// Any other shape comes back as it is.
cstl::RefPtr<platform::physics::Shape> scaleShape(platform::physics::Shape& shape, float factor);
// When the scaled shape is new, the body takes it and its centre of mass
// moves by the factor; the mass stays.
void scaleRigidBody(platform::physics::RigidBody& body, float factor);

}  // namespace game::physics
