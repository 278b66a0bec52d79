#pragma once

#include <cstdint>
#include <vector>

#include "platform/physics/object.h"

class btCollisionShape;
class btTriangleIndexVertexArray;

namespace platform::physics {

enum class ShapeType : std::uint8_t { kBox, kConvexVertices, kConvexTranslate, kList, kBvTree, kTriangleMesh };

// A collision shape, shared by the bodies, phantoms and casts that use it.
// A list holds its children at their own places (a translated child at its
// translation); a tree is the bounding-volume tree over a list or a
// triangle mesh, which the library keeps with the shape itself.
class Shape : public Object {
 public:
  using ShapeList = std::vector<cstl::RefPtr<Shape>, Allocator<cstl::RefPtr<Shape>>>;

  // Every maker answers null for input it cannot build (a null child, no
  // vertices, a list with a tree or a mesh in it).
  static cstl::RefPtr<Shape> createBox(const Vector4& halfExtents);
  // The convex hull of the points, grown by the radius.
  static cstl::RefPtr<Shape> createConvexVertices(const Vector4* vertices, int count, float convexRadius);
  static cstl::RefPtr<Shape> createConvexTranslate(Shape* child, const Vector4& translation);
  static cstl::RefPtr<Shape> createList(Shape* const* children, int count);
  static cstl::RefPtr<Shape> createBvTree(Shape* child);
  // xyz triples and three indices a triangle; an index past the vertices is refused.
  static cstl::RefPtr<Shape> createTriangleMesh(const float* vertices, int vertexCount, const std::uint32_t* indices,
                                                int triangleCount);

  ~Shape() override;

  ShapeType type() const { return type_; }
  bool isConvex() const {
    return type_ == ShapeType::kBox || type_ == ShapeType::kConvexVertices || type_ == ShapeType::kConvexTranslate;
  }
  // Box half extents, or a translated shape's translation.
  const Vector4& vector() const { return vector_; }
  float convexRadius() const;
  // A list's children, a translated shape's or a tree's one child.
  int childCount() const { return static_cast<int>(children_.size()); }
  Shape* child(int i) const { return i >= 0 && i < childCount() ? children_[i].get() : nullptr; }
  int vertexCount() const { return static_cast<int>(vertices_.size() / 3); }
  const float* vertices() const { return vertices_.data(); }
  int triangleCount() const { return static_cast<int>(indices_.size() / 3); }
  const std::uint32_t* indices() const { return indices_.data(); }

  void getAabb(const Transform& placement, Vector4& min, Vector4& max) const;
  // The library's inertia of the shape for the mass (for a list, that of its
  // box); zero for meshes, which have no volume.
  Vector4 localInertia(float mass) const;

  // A list's children are its keys, in order. A disabled child leaves the
  // library's compound, which renumbers what it holds: keyOfNativeChild maps
  // the compound's index (a contact's) back to the key. A tree over a list
  // answers for its list; other shapes have no keys.
  Shape* keyedList();
  const Shape* keyedList() const;
  bool isChildEnabled(int key) const;
  // False for a shape without keys or a key it lacks.
  bool setChildEnabled(int key, bool enabled);
  int keyOfNativeChild(int index) const;

  btCollisionShape* native() const { return native_; }

 private:
  template <typename T, typename... Args>
  friend cstl::RefPtr<T> create(Args&&...);
  explicit Shape(ShapeType type) : type_(type) {}

  ShapeType type_;
  Vector4 vector_ = {0, 0, 0, 0};
  ShapeList children_;
  std::vector<float, Allocator<float>> vertices_;
  std::vector<std::uint32_t, Allocator<std::uint32_t>> indices_;
  std::vector<std::uint8_t, Allocator<std::uint8_t>> enabled_;
  std::vector<int, Allocator<int>> nativeKeys_;
  btTriangleIndexVertexArray* meshArray_ = nullptr;
  btCollisionShape* native_ = nullptr;
  // A tree shares its child's native shape.
  bool ownsNative_ = true;
};

}  // namespace platform::physics
