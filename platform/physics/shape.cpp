/*
 * Builds collision shapes on the Bullet library and keeps, beside each native shape, the data it
 * was made from. The makers check their input first and answer null when it is refused. A shape
 * made of others holds counted references to them, since the native side keeps only plain
 * pointers. A list also records which key sits at each index of its compound; switching a child on
 * or off changes both together, so that a contact's index can be turned back into a key.
 */
#include "platform/physics/shape.h"

#include <algorithm>

#include "platform/physics/detail_bullet.h"

namespace platform::physics {

using detail::fromBt;
using detail::toBt;

Shape::~Shape() {
  // A tree borrows its child's native shape and must not delete it. The native shape goes before
  // the mesh array it reads, and children_ is released after this body, so a compound is gone
  // before the shapes it points at.
  if (ownsNative_) delete native_;
  delete meshArray_;
}

float Shape::convexRadius() const { return native_ ? native_->getMargin() : 0.0f; }

void Shape::getAabb(const Transform& placement, Vector4& min, Vector4& max) const {
  btVector3 lo, hi;
  native_->getAabb(toBt(placement), lo, hi);
  min = fromBt(lo);
  max = fromBt(hi);
}

Vector4 Shape::localInertia(float mass) const {
  // A tree is judged by its child, so a tree over a mesh gives zero as the mesh does. The negated
  // mass test turns away NaN as well as zero and negative masses.
  const Shape* inner = type_ == ShapeType::kBvTree ? child(0) : this;
  if (!inner || inner->type_ == ShapeType::kTriangleMesh || !(mass > 0)) return {0, 0, 0, 0};
  btVector3 inertia(0, 0, 0);
  native_->calculateLocalInertia(mass, inertia);
  return fromBt(inertia);
}

cstl::RefPtr<Shape> Shape::createBox(const Vector4& halfExtents) {
  // Negated so that NaN extents are refused too; a plain "<= 0" test would let them through.
  if (!(halfExtents.x > 0 && halfExtents.y > 0 && halfExtents.z > 0)) return {};
  cstl::RefPtr<Shape> shape = create<Shape>(ShapeType::kBox);
  if (!shape) return {};
  shape->vector_ = {halfExtents.x, halfExtents.y, halfExtents.z, 0};
  shape->native_ = new btBoxShape(toBt(halfExtents));
  return shape;
}

cstl::RefPtr<Shape> Shape::createConvexVertices(const Vector4* vertices, int count, float convexRadius) {
  if (!vertices || count <= 0) return {};
  cstl::RefPtr<Shape> shape = create<Shape>(ShapeType::kConvexVertices);
  if (!shape) return {};
  shape->vertices_.reserve(static_cast<std::size_t>(count) * 3);
  auto* hull = new btConvexHullShape();
  for (int i = 0; i < count; ++i) {
    shape->vertices_.insert(shape->vertices_.end(), {vertices[i].x, vertices[i].y, vertices[i].z});
    // The false puts off the bounds, which would otherwise be worked out again for each point;
    // recalcLocalAabb does it once at the end.
    hull->addPoint(toBt(vertices[i]), false);
  }
  // The cached bounds are taken with the margin.
  hull->setMargin(convexRadius);
  hull->recalcLocalAabb();
  shape->native_ = hull;
  return shape;
}

cstl::RefPtr<Shape> Shape::createConvexTranslate(Shape* child, const Vector4& translation) {
  if (!child || !child->isConvex()) return {};
  cstl::RefPtr<Shape> shape = create<Shape>(ShapeType::kConvexTranslate);
  if (!shape) return {};
  shape->vector_ = {translation.x, translation.y, translation.z, 0};
  shape->children_.emplace_back(child);
  // The compound serves only to offset its one child, so it is made without a bounding-volume
  // tree.
  auto* compound = new btCompoundShape(false, 1);
  compound->addChildShape(btTransform(btMatrix3x3::getIdentity(), toBt(translation)), child->native());
  shape->native_ = compound;
  return shape;
}

namespace {

// A list child's own shape and place: a translated convex child goes in at
// its translation, so the list needs no compound per child.
void addListChild(btCompoundShape& compound, const Shape& child) {
  if (child.type() == ShapeType::kConvexTranslate) {
    btTransform at(btMatrix3x3::getIdentity(), toBt(child.vector()));
    compound.addChildShape(at, child.child(0)->native());
  } else {
    compound.addChildShape(btTransform::getIdentity(), child.native());
  }
}

}  // namespace

cstl::RefPtr<Shape> Shape::createList(Shape* const* children, int count) {
  if (!children || count <= 0) return {};
  // All children are checked before anything is allocated, so a refused list leaves nothing half
  // built.
  for (int i = 0; i < count; ++i)
    if (!children[i] || !(children[i]->isConvex() || children[i]->type() == ShapeType::kList)) return {};
  cstl::RefPtr<Shape> shape = create<Shape>(ShapeType::kList);
  if (!shape) return {};
  auto* compound = new btCompoundShape(true, count);
  for (int i = 0; i < count; ++i) {
    shape->children_.emplace_back(children[i]);
    shape->enabled_.push_back(1);
    // Key and compound index start out equal and part only once a child has been disabled.
    shape->nativeKeys_.push_back(i);
    addListChild(*compound, *children[i]);
  }
  shape->native_ = compound;
  return shape;
}

Shape* Shape::keyedList() {
  if (type_ == ShapeType::kList) return this;
  if (type_ == ShapeType::kBvTree && children_[0]->type_ == ShapeType::kList) return children_[0].get();
  return nullptr;
}

const Shape* Shape::keyedList() const { return const_cast<Shape*>(this)->keyedList(); }

bool Shape::isChildEnabled(int key) const {
  const Shape* list = keyedList();
  return list && key >= 0 && key < list->childCount() && list->enabled_[static_cast<std::size_t>(key)];
}

bool Shape::setChildEnabled(int key, bool enabled) {
  Shape* list = keyedList();
  if (!list || key < 0 || key >= list->childCount()) return false;
  auto& bit = list->enabled_[static_cast<std::size_t>(key)];
  // Setting the state a child already has succeeds without touching the compound; adding it again
  // would put it in twice.
  if (static_cast<bool>(bit) == enabled) return true;
  bit = enabled ? 1 : 0;
  auto* compound = static_cast<btCompoundShape*>(list->native_);
  auto& keys = list->nativeKeys_;
  if (enabled) {
    addListChild(*compound, *list->children_[static_cast<std::size_t>(key)]);
    // The compound appends the child, so its key goes to the end as well, not back to its old
    // place.
    keys.push_back(key);
    return true;
  }
  // The library moves its last child into the freed index.
  auto at = static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin());
  compound->removeChildShapeByIndex(static_cast<int>(at));
  // Mirrors that move: with keys {0, 1, 2}, disabling 1 leaves {0, 2}, so index 1 now means key 2.
  // Enabling 1 again gives {0, 2, 1}.
  keys[at] = keys.back();
  keys.pop_back();
  return true;
}

int Shape::keyOfNativeChild(int index) const {
  const Shape* list = keyedList();
  if (!list || index < 0 || index >= static_cast<int>(list->nativeKeys_.size())) return -1;
  return list->nativeKeys_[static_cast<std::size_t>(index)];
}

cstl::RefPtr<Shape> Shape::createBvTree(Shape* child) {
  if (!child || !(child->type() == ShapeType::kList || child->type() == ShapeType::kTriangleMesh)) return {};
  cstl::RefPtr<Shape> shape = create<Shape>(ShapeType::kBvTree);
  if (!shape) return {};
  shape->children_.emplace_back(child);
  // Both objects now point at one native shape, so a child switched through the tree is switched
  // for the list too. The counted reference above keeps that shape alive.
  shape->native_ = child->native();
  shape->ownsNative_ = false;
  return shape;
}

cstl::RefPtr<Shape> Shape::createTriangleMesh(const float* vertices, int vertexCount, const std::uint32_t* indices,
                                              int triangleCount) {
  if (!vertices || !indices || vertexCount <= 0 || triangleCount <= 0) return {};
  std::size_t indexCount = static_cast<std::size_t>(triangleCount) * 3;
  for (std::size_t i = 0; i < indexCount; ++i)
    if (indices[i] >= static_cast<std::uint32_t>(vertexCount)) return {};
  cstl::RefPtr<Shape> shape = create<Shape>(ShapeType::kTriangleMesh);
  if (!shape) return {};
  shape->vertices_.assign(vertices, vertices + static_cast<std::size_t>(vertexCount) * 3);
  shape->indices_.assign(indices, indices + indexCount);
  // The array refers to these buffers without copying them, so vertices_ and indices_ must not be
  // resized or moved while the native shape lives.
  shape->meshArray_ = new btTriangleIndexVertexArray(
      triangleCount, reinterpret_cast<int*>(shape->indices_.data()), 3 * sizeof(std::uint32_t), vertexCount,
      shape->vertices_.data(), 3 * sizeof(float));
  shape->native_ = new btBvhTriangleMeshShape(shape->meshArray_, true, true);
  return shape;
}

}  // namespace platform::physics
