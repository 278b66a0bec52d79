/*
 * Finds, counts, rebuilds and scales the collision shapes of rigid bodies and sets the mass
 * properties that go with them. Lists are handled bare or under a tree, and both rebuilding and
 * scaling gather the children in key order for listLike, so every key keeps its meaning. Shapes
 * are replaced, not edited: the new one is made first, and a body whose shape gives nothing new
 * keeps the old one. rebuildListShape sets no mass properties itself; the recompute functions do
 * that from whatever shape the body has when they run.
 */
#include "game/physics/shape_functions.h"

#include <vector>

namespace game::physics {

namespace pp = platform::physics;
using pp::ShapeType;

namespace {

// Keys above this have no enabled bit of their own.
constexpr int kLastKeyWithBit = 255;

pp::Vector4 scaled(const pp::Vector4& v, float f) { return {v.x * f, v.y * f, v.z * f, v.w * f}; }

// A list over the children, with their enabled bits, under a tree when asked.
cstl::RefPtr<pp::Shape> listLike(const pp::Shape& old, const std::vector<pp::Shape*>& children, bool tree) {
  cstl::RefPtr<pp::Shape> list = pp::Shape::createList(children.data(), static_cast<int>(children.size()));
  if (!list) return {};
  // The bit is read from the old list under the same key, so the children must come in the old
  // list's order.
  for (int key = 0; key < list->childCount(); ++key)
    if (!old.isChildEnabled(key)) list->setChildEnabled(key, false);
  return tree ? pp::Shape::createBvTree(list.get()) : list;
}

}  // namespace

pp::Shape* getListShape(const pp::RigidBody& body) {
  pp::Shape* shape = body.shape();
  if (shape->type() == ShapeType::kList) return shape;
  if (shape->type() == ShapeType::kBvTree && shape->child(0)->type() == ShapeType::kList) return shape->child(0);
  return nullptr;
}

pp::Shape* getBvTreeShape(const pp::RigidBody& body) {
  return body.shape()->type() == ShapeType::kBvTree ? body.shape() : nullptr;
}

// Key 255 is the last one whose bit is asked. With 300 children and keys 0 to 255 all disabled,
// the result is still 44, from keys 256 to 299. A shape without a keyed list counts 0.
int countEnabledChildren(const pp::Shape& list) {
  const pp::Shape* keyed = list.keyedList();
  if (!keyed) return 0;
  int count = 0;
  for (int key = 0; key < keyed->childCount(); ++key)
    if (key > kLastKeyWithBit || keyed->isChildEnabled(key)) ++count;
  return count;
}

void recomputeMassProperties(pp::RigidBody& body) {
  body.setMassProperties(body.mass(), body.shape()->localInertia(body.mass()), body.centreOfMass());
}

void recomputeBoxMassProperties(pp::RigidBody& body) {
  pp::Vector4 lo, hi;
  body.shape()->getAabb(pp::Transform::identity(), lo, hi);
  // A list with every child taken out has no box: the body keeps what it has.
  if (!(hi.x >= lo.x && hi.y >= lo.y && hi.z >= lo.z)) return;
  // Half extents, hence the division by 3 below instead of 12. Mass 12 and bounds of 2 by 4 by 6
  // give halves 1, 2, 3 and a third of 4, so the inertia is 52, 40, 20.
  float x = 0.5f * (hi.x - lo.x), y = 0.5f * (hi.y - lo.y), z = 0.5f * (hi.z - lo.z);
  float third = body.mass() / 3.0f;
  pp::Vector4 inertia = {third * (y * y + z * z), third * (x * x + z * z), third * (x * x + y * y), 0};
  pp::Vector4 centre = {0.5f * (hi.x + lo.x), 0.5f * (hi.y + lo.y), 0.5f * (hi.z + lo.z), 0};
  body.setMassProperties(body.mass(), inertia, centre);
}

void rebuildListShape(pp::RigidBody& body) {
  pp::Shape* list = getListShape(body);
  if (!list) return;
  std::vector<pp::Shape*> children;
  for (int key = 0; key < list->childCount(); ++key) children.push_back(list->child(key));
  cstl::RefPtr<pp::Shape> rebuilt = listLike(*list, children, getBvTreeShape(body) != nullptr);
  if (rebuilt) body.setShape(rebuilt.get());
}

cstl::RefPtr<pp::Shape> scaleShape(pp::Shape& shape, float factor) {
  switch (shape.type()) {
    case ShapeType::kBox:
      return pp::Shape::createBox(scaled(shape.vector(), factor));
    case ShapeType::kConvexVertices: {
      std::vector<pp::Vector4> points;
      for (int i = 0; i < shape.vertexCount(); ++i) {
        // The vertices are packed three floats each, without a w: vertex 2 starts at float 6.
        const float* v = shape.vertices() + 3 * i;
        points.push_back({v[0] * factor, v[1] * factor, v[2] * factor, 0});
      }
      return pp::Shape::createConvexVertices(points.data(), static_cast<int>(points.size()),
                                             shape.convexRadius() * factor);
    }
    case ShapeType::kConvexTranslate: {
      cstl::RefPtr<pp::Shape> child = scaleShape(*shape.child(0), factor);
      return pp::Shape::createConvexTranslate(child.get(), scaled(shape.vector(), factor));
    }
    case ShapeType::kList:
    case ShapeType::kBvTree: {
      pp::Shape* list = shape.keyedList();
      if (!list) return cstl::RefPtr<pp::Shape>(&shape);
      // Holds the references to the scaled children until the new list is built; the second vector
      // has the bare pointers createList takes.
      std::vector<cstl::RefPtr<pp::Shape>> held;
      std::vector<pp::Shape*> children;
      bool changed = false;
      for (int key = 0; key < list->childCount(); ++key) {
        held.push_back(scaleShape(*list->child(key), factor));
        // scaleShape hands back the very same shape when it has nothing to scale, so comparing
        // pointers is enough to see a change.
        changed = changed || held.back().get() != list->child(key);
        children.push_back(held.back().get());
      }
      if (!changed) return cstl::RefPtr<pp::Shape>(&shape);
      return listLike(*list, children, shape.type() == ShapeType::kBvTree);
    }
    case ShapeType::kTriangleMesh:
      break;
  }
  return cstl::RefPtr<pp::Shape>(&shape);
}

void scaleRigidBody(pp::RigidBody& body, float factor) {
  cstl::RefPtr<pp::Shape> shape = scaleShape(*body.shape(), factor);
  // The same pointer means nothing was scaled, so the centre of mass must not move either.
  if (!shape || shape.get() == body.shape()) return;
  body.setShape(shape.get());
  body.setMassProperties(body.mass(), body.inertia(), scaled(body.centreOfMass(), factor));
}

}  // namespace game::physics
