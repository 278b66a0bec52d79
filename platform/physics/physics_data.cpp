/*
 * Turns a binary blob of tables into shapes and systems of bodies, constraints, phantoms and
 * actions, in two passes over one Blob. Checker tests the header, the table ranges, the numbers
 * and the references between records, and leaves the table ranges in the Blob. Builder then
 * follows those references without testing them again, so it must run only on a blob that Checker
 * accepted. Action payloads are decoded by readers registered per kind, which must be in place
 * before a blob that uses them is read.
 */
#include "platform/physics/physics_data.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "core/log/log_sink.h"
#include "platform/physics/detail_bullet.h"
#include "platform/physics/physics_data_format.h"

namespace platform::physics {

namespace d = data;

namespace {

// The map is made on first use, so a kind can be registered even during the start-up of other
// static objects.
std::map<std::uint32_t, ActionReader>& actionReaders() {
  static std::map<std::uint32_t, ActionReader> readers;
  return readers;
}

// For a whole table first is a byte offset into the blob; inside a record it is the index of a
// record in another table.
struct Range {
  std::uint32_t first, count;
};

// Reads fields by offset; every table was checked to lie inside the blob.
class Blob {
 public:
  // Keeps only the pointer, so the caller's bytes must outlive the Blob.
  Blob(const unsigned char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

  // Puts the number together from single bytes, lowest first, so neither the alignment of the
  // offset nor the byte order of the machine matters: bytes 01 02 00 00 give 513.
  std::uint32_t u32(std::size_t at) const {
    const unsigned char* p = bytes_ + at;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
  }
  std::uint64_t u64(std::size_t at) const { return std::uint64_t(u32(at)) | std::uint64_t(u32(at + 4)) << 32; }
  float f32(std::size_t at) const {
    std::uint32_t bits = u32(at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  Vector4 vec3(std::size_t at) const { return {f32(at), f32(at + 4), f32(at + 8), 0}; }
  Vector4 vec4(std::size_t at) const { return {f32(at), f32(at + 4), f32(at + 8), f32(at + 12)}; }
  Range range(std::size_t at) const { return {u32(at), u32(at + 4)}; }
  const unsigned char* bytes(std::size_t at) const { return bytes_ + at; }
  std::size_t size() const { return size_; }

  Range table(d::TableIndex t) const { return tables_[t]; }
  // Gives a byte offset and does not test i. In a table at byte 200 with records of 16 bytes,
  // record 3 starts at 248.
  std::size_t record(d::TableIndex t, std::uint32_t i) const {
    return std::size_t(tables_[t].first) + std::size_t(i) * d::recordSize(t);
  }

  // All ranges are empty until Checker::run() fills them in, so table() and record() mean nothing
  // before that.
  Range tables_[d::kTableCount] = {};

 private:
  const unsigned char* bytes_;
  std::size_t size_;
};

bool finite(float f) { return std::isfinite(f); }
bool finite(const Vector4& v) { return finite(v.x) && finite(v.y) && finite(v.z) && finite(v.w); }

// Subtracting instead of adding first and count keeps huge values from wrapping round. With 6
// records, 4+2 passes, 4+3 fails because 3 is above 2, and an empty range may start at 6.
bool inside(Range r, std::uint32_t count) { return r.first <= count && r.count <= count - r.first; }

bool terminatedName(const Blob& blob, std::size_t at) {
  return std::memchr(blob.bytes(at), 0, d::kNameSize) != nullptr;
}

// A translate counts as convex because shapes() lets it move only a convex child.
bool isConvexKind(std::uint32_t kind) {
  return kind == d::kShapeBox || kind == d::kShapeHull || kind == d::kShapeTranslate;
}

class Checker {
 public:
  Checker(Blob& blob, std::string* why, bool anyKind) : blob_(blob), why_(why), anyKind_(anyKind) {}

  // Stops at the first failure. The size test comes first because the reads after it need a whole
  // header, and every table range is stored before any record is read.
  bool run() {
    if (blob_.size() < d::kHeaderSize) return fail("the blob of %zu bytes is shorter than its header", blob_.size());
    if (std::memcmp(blob_.bytes(0), d::kMagic, 4) != 0) return fail("the blob does not start with \"VPHY\"");
    if (blob_.u32(4) != d::kVersion) return fail("the version %u is not %u", blob_.u32(4), d::kVersion);
    // The blob may be followed by other bytes: the tables are held to this total, not to the size
    // given.
    std::uint32_t total = blob_.u32(8);
    if (total < d::kHeaderSize || total > blob_.size())
      return fail("the total size %u lies outside the %zu bytes given", total, blob_.size());
    for (std::uint32_t t = 0; t < d::kTableCount; ++t) {
      Range r = blob_.range(16 + 8 * t);
      // Computed in 64 bits so that it cannot wrap: 0x10000000 records of 16 bytes at offset 64
      // end at 4294967360, which in 32 bits would look like 64.
      std::uint64_t end = std::uint64_t(r.first) + std::uint64_t(r.count) * d::recordSize(d::TableIndex(t));
      if (r.count && (r.first < d::kHeaderSize || end > total))
        return fail("table %u (%u records at %u) runs past the blob's %u bytes", t, r.count, r.first, total);
      blob_.tables_[t] = r;
    }
    return vertices() && shapes() && bodies() && systems();
  }

 private:
  // The implicit object counts as the first argument, hence format 2 and values from 3. It returns
  // false so that a check can report and leave in one statement; a longer text is cut at 255
  // characters.
  [[gnu::format(printf, 2, 3)]] bool fail(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    *why_ = text;
    return false;
  }

  std::uint32_t count(d::TableIndex t) const { return blob_.table(t).count; }

  // Every vertex is tested here, used or not, so hulls and meshes need only have their ranges
  // checked.
  bool vertices() {
    for (std::uint32_t i = 0; i < count(d::kTableVertices); ++i)
      if (!finite(blob_.vec3(blob_.record(d::kTableVertices, i)))) return fail("vertex %u is not a finite number", i);
    return true;
  }

  // A shape may name only shapes before it in the table. That rules out cycles and lets Builder
  // make the shapes in one pass: shape 4 can refer to 0 to 3, which exist by then.
  bool shapes() {
    for (std::uint32_t i = 0; i < count(d::kTableShapes); ++i) {
      std::size_t at = blob_.record(d::kTableShapes, i);
      std::uint32_t kind = blob_.u32(at);
      Range items{blob_.u32(at + 4), blob_.u32(at + 8)};
      Range triangles{blob_.u32(at + 12), blob_.u32(at + 16)};
      float radius = blob_.f32(at + 20);
      Vector4 vector = blob_.vec4(at + 32);
      // The radius and the vector are tested for every kind, even one that makes no use of them.
      if (!finite(radius) || radius < 0 || !finite(vector)) return fail("shape %u holds a number that is not finite", i);
      switch (kind) {
        case d::kShapeBox:
          if (!(vector.x > 0 && vector.y > 0 && vector.z > 0)) return fail("box %u has a half extent not above 0", i);
          // The library keeps a box's radius inside its extents.
          if (radius > std::min({vector.x, vector.y, vector.z}))
            return fail("box %u has a radius above its half extents", i);
          break;
        case d::kShapeHull:
          if (!items.count || !inside(items, count(d::kTableVertices)))
            return fail("hull %u names vertices %u+%u outside the %u there are", i, items.first, items.count,
                        count(d::kTableVertices));
          break;
        case d::kShapeTranslate:
        case d::kShapeTree:
          // For these two kinds items.first is itself the index of the one child, and the count is
          // not read. This test must come before kindOf(), which does not check its index.
          if (items.first >= i) return fail("shape %u names the child %u, which does not precede it", i, items.first);
          if (kind == d::kShapeTranslate && !isConvexKind(kindOf(items.first)))
            return fail("translate %u moves the shape %u, which is not convex", i, items.first);
          if (kind == d::kShapeTree && kindOf(items.first) != d::kShapeList && kindOf(items.first) != d::kShapeMesh)
            return fail("tree %u is built over the shape %u, neither a list nor a mesh", i, items.first);
          break;
        case d::kShapeList:
          if (!items.count || !inside(items, count(d::kTableChildren)))
            return fail("list %u names children %u+%u outside the %u there are", i, items.first, items.count,
                        count(d::kTableChildren));
          // The range selects entries of the children table, and each entry is a shape index.
          // Lists may nest, but a tree or a mesh cannot be put in a list.
          for (std::uint32_t c = 0; c < items.count; ++c) {
            std::uint32_t child = blob_.u32(blob_.record(d::kTableChildren, items.first + c));
            if (child >= i) return fail("list %u names the child %u, which does not precede it", i, child);
            if (!isConvexKind(kindOf(child)) && kindOf(child) != d::kShapeList)
              return fail("list %u holds the shape %u, neither convex nor a list", i, child);
          }
          break;
        case d::kShapeMesh:
          if (!items.count || !inside(items, count(d::kTableVertices)))
            return fail("mesh %u names vertices %u+%u outside the %u there are", i, items.first, items.count,
                        count(d::kTableVertices));
          if (!triangles.count || !inside(triangles, count(d::kTableTriangles)))
            return fail("mesh %u names triangles %u+%u outside the %u there are", i, triangles.first, triangles.count,
                        count(d::kTableTriangles));
          // Triangle corners count from the mesh's own first vertex, not from the start of the
          // vertex table. A mesh with vertices 100+8 may use corners 0 to 7, and corner 7 is
          // vertex 107.
          for (std::uint32_t t = 0; t < triangles.count; ++t) {
            std::size_t tri = blob_.record(d::kTableTriangles, triangles.first + t);
            for (int k = 0; k < 3; ++k)
              if (blob_.u32(tri + 4 * k) >= items.count)
                return fail("mesh %u: triangle %u names the vertex %u of %u", i, t, blob_.u32(tri + 4 * k),
                            items.count);
          }
          break;
        default:
          return fail("shape %u is of the unknown kind %u", i, kind);
      }
    }
    return true;
  }

  // The caller must already know that the index lies inside the shape table.
  std::uint32_t kindOf(std::uint32_t shape) const { return blob_.u32(blob_.record(d::kTableShapes, shape)); }

  // Covers the body table and then the phantom table, whether or not a system names the records.
  bool bodies() {
    for (std::uint32_t i = 0; i < count(d::kTableBodies); ++i) {
      std::size_t at = blob_.record(d::kTableBodies, i);
      if (!terminatedName(blob_, at)) return fail("the name of body %u is not ended in 32 bytes", i);
      if (blob_.u32(at + 32) >= count(d::kTableShapes))
        return fail("body %u names the shape %u of %u", i, blob_.u32(at + 32), count(d::kTableShapes));
      std::uint32_t motion = blob_.u32(at + 36);
      if (motion == kMotionInvalid || motion > kMotionCharacter) return fail("body %u has the motion type %u", i, motion);
      // Bytes 44 to 103 are 15 floats in a row: mass, friction, restitution, two dampings,
      // position, rotation and centre of mass.
      for (std::size_t f = 44; f < 104; f += 4)
        if (!finite(blob_.f32(at + f))) return fail("body %u holds a number that is not finite", i);
      // Fixed and keyframed bodies may have a mass of 0; for them it only has to be finite.
      bool moving = motion != kMotionFixed && motion != kMotionKeyframed;
      if (moving && !(blob_.f32(at + 44) > 0)) return fail("the dynamic body %u has no mass above 0", i);
      if (!rotation(blob_.vec4(at + 76))) return fail("body %u has a rotation of no length", i);
      Range props = blob_.range(at + 104);
      if (!inside(props, count(d::kTableProperties)))
        return fail("body %u names properties %u+%u outside the %u there are", i, props.first, props.count,
                    count(d::kTableProperties));
      // Sorting puts equal keys side by side, so comparing neighbours finds a repeat: 7, 3, 7
      // becomes 3, 7, 7 and key 7 is reported.
      std::vector<std::uint32_t> keys;
      for (std::uint32_t p = 0; p < props.count; ++p) keys.push_back(keyOf(props.first + p));
      std::sort(keys.begin(), keys.end());
      auto twice = std::adjacent_find(keys.begin(), keys.end());
      if (twice != keys.end()) return fail("body %u has two properties of the key 0x%08x", i, *twice);
    }
    for (std::uint32_t i = 0; i < count(d::kTablePhantoms); ++i) {
      std::size_t at = blob_.record(d::kTablePhantoms, i);
      if (blob_.u32(at) >= count(d::kTableShapes))
        return fail("phantom %u names the shape %u of %u", i, blob_.u32(at), count(d::kTableShapes));
      if (!finite(blob_.vec4(at + 16)) || !finite(blob_.vec4(at + 32)))
        return fail("phantom %u holds a number that is not finite", i);
      if (!rotation(blob_.vec4(at + 32))) return fail("phantom %u has a rotation of no length", i);
    }
    return true;
  }

  // A quaternion that can be made a unit one.
  static bool rotation(const Vector4& q) {
    float length = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Finite parts can still overflow when squared: 1e20 gives 1e40, beyond a float. The lower
    // bound, a length of about 1e-6, keeps placement() from dividing by nearly nothing.
    return std::isfinite(length) && length > 1e-12f;
  }

  std::uint32_t keyOf(std::uint32_t property) const {
    return blob_.u32(blob_.record(d::kTableProperties, property));
  }

  // Constraints and actions are checked only through the systems that name them, and Builder
  // reaches them the same way.
  bool systems() {
    for (std::uint32_t i = 0; i < count(d::kTableSystems); ++i) {
      std::size_t at = blob_.record(d::kTableSystems, i);
      if (!terminatedName(blob_, at)) return fail("the name of system %u is not ended in 32 bytes", i);
      Range bodies = blob_.range(at + 32), constraints = blob_.range(at + 40);
      Range phantoms = blob_.range(at + 48), actions = blob_.range(at + 56);
      if (!inside(bodies, count(d::kTableBodies)) || !inside(constraints, count(d::kTableConstraints)) ||
          !inside(phantoms, count(d::kTablePhantoms)) || !inside(actions, count(d::kTableActions)))
        return fail("system %u names records past its tables", i);
      for (std::uint32_t c = 0; c < constraints.count; ++c)
        if (!constraint(constraints.first + c, bodies.count)) return false;
      for (std::uint32_t a = 0; a < actions.count; ++a)
        if (!action(actions.first + a)) return false;
    }
    return true;
  }

  // The two body numbers count within the system's own range, so in a system with bodies 10+3 the
  // number 2 means body 12 of the table. Only the second may be kNoBody.
  bool constraint(std::uint32_t i, std::uint32_t bodies) {
    std::size_t at = blob_.record(d::kTableConstraints, i);
    std::uint32_t kind = blob_.u32(at), a = blob_.u32(at + 4), b = blob_.u32(at + 8);
    if (kind != d::kConstraintBallAndSocket && kind != d::kConstraintHinge)
      return fail("constraint %u is of the unknown kind %u", i, kind);
    if (a >= bodies || (b != d::kNoBody && b >= bodies) || a == b)
      return fail("constraint %u joins the bodies %u and %u of its system's %u", i, a, b, bodies);
    // Two pivots and two axes of four floats each, at 16, 32, 48 and 64. All are tested for both
    // kinds, but only a hinge must have axes that are not zero.
    for (std::size_t f = 16; f < 80; f += 16)
      if (!finite(blob_.vec4(at + f))) return fail("constraint %u holds a number that is not finite", i);
    if (kind == d::kConstraintHinge) {
      Vector4 axisA = blob_.vec4(at + 48), axisB = blob_.vec4(at + 64);
      if ((axisA.x == 0 && axisA.y == 0 && axisA.z == 0) || (axisB.x == 0 && axisB.y == 0 && axisB.z == 0))
        return fail("hinge %u has a zero axis", i);
    }
    return true;
  }

  bool action(std::uint32_t i) {
    std::size_t at = blob_.record(d::kTableActions, i);
    std::uint32_t kind = blob_.u32(at);
    Range payload = blob_.range(at + 4);
    // With anyKind_ set the kind is not looked up, though the payload range is still checked.
    // Reading needs the lookup, because Builder fetches the reader with at(), which throws on an
    // unknown kind.
    if (!anyKind_ && !actionReaders().count(kind)) return fail("action %u is of the unknown kind %u", i, kind);
    if (!inside(payload, count(d::kTablePayload)))
      return fail("action %u names payload bytes %u+%u outside the %u there are", i, payload.first, payload.count,
                  count(d::kTablePayload));
    return true;
  }

  // Not const, because run() writes the table ranges into it.
  Blob& blob_;
  std::string* why_;
  bool anyKind_;
};

// The stored quaternion may have any usable length and is scaled to 1 here: (0, 0, 0, 2) becomes
// (0, 0, 0, 1), no turn. It must have passed Checker::rotation().
Transform placement(const Blob& blob, std::size_t position, std::size_t rotation) {
  Vector4 q = blob.vec4(rotation);
  btQuaternion turn(q.x, q.y, q.z, q.w);
  return detail::fromBt(btTransform(turn.normalized(), detail::toBt(blob.vec3(position))));
}

class Builder {
 public:
  explicit Builder(const Blob& blob) : blob_(blob) {}

  // The reason in *why when something could not be built.
  bool run(Shape::ShapeList& shapes, System::List<System>& systems, std::string* why) {
    // Shapes are appended in table order, so while shape i is made, the list holds exactly shapes
    // 0 to i-1 at their own indices.
    for (std::uint32_t i = 0; i < blob_.table(d::kTableShapes).count; ++i) {
      cstl::RefPtr<Shape> shape = makeShape(i, shapes);
      if (!shape) return failed(why, "shape %u cannot be built", i);
      shapes.push_back(shape);
    }
    for (std::uint32_t i = 0; i < blob_.table(d::kTableSystems).count; ++i) {
      // makeSystem() has already written the reason. What was built so far stays in the two lists,
      // for the caller to drop.
      cstl::RefPtr<System> system = makeSystem(i, shapes, why);
      if (!system) return false;
      systems.push_back(system);
    }
    return true;
  }

 private:
  // Being static it has no implicit object, so why is argument 1 and the format is again argument
  // 2.
  [[gnu::format(printf, 2, 3)]] static bool failed(std::string* why, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    *why = text;
    return false;
  }

  // Copies the vertices as a flat run of x, y, z: two vertices give six floats.
  std::vector<float> floats(Range vertices) const {
    std::vector<float> out;
    out.reserve(std::size_t(vertices.count) * 3);
    for (std::uint32_t v = 0; v < vertices.count; ++v) {
      std::size_t at = blob_.record(d::kTableVertices, vertices.first + v);
      for (int k = 0; k < 3; ++k) out.push_back(blob_.f32(at + 4 * k));
    }
    return out;
  }

  cstl::RefPtr<Shape> makeShape(std::uint32_t i, const Shape::ShapeList& built) const {
    std::size_t at = blob_.record(d::kTableShapes, i);
    Range items{blob_.u32(at + 4), blob_.u32(at + 8)};
    float radius = blob_.f32(at + 20);
    Vector4 vector = blob_.vec4(at + 32);
    switch (blob_.u32(at)) {
      case d::kShapeBox: {
        cstl::RefPtr<Shape> box = Shape::createBox(vector);
        // The radius becomes the box's collision margin, which the check has kept from exceeding
        // the smallest half extent.
        if (box) box->native()->setMargin(radius);
        return box;
      }
      case d::kShapeHull: {
        std::vector<float> xyz = floats(items);
        std::vector<Vector4> points;
        for (std::size_t v = 0; v < xyz.size(); v += 3) points.push_back({xyz[v], xyz[v + 1], xyz[v + 2], 0});
        return Shape::createConvexVertices(points.data(), static_cast<int>(points.size()), radius);
      }
      case d::kShapeTranslate:
        return Shape::createConvexTranslate(built[items.first].get(), vector);
      case d::kShapeList: {
        std::vector<Shape*> children;
        for (std::uint32_t c = 0; c < items.count; ++c)
          children.push_back(built[blob_.u32(blob_.record(d::kTableChildren, items.first + c))].get());
        return Shape::createList(children.data(), static_cast<int>(children.size()));
      }
      case d::kShapeTree:
        return Shape::createBvTree(built[items.first].get());
      case d::kShapeMesh: {
        std::vector<float> xyz = floats(items);
        Range triangles{blob_.u32(at + 12), blob_.u32(at + 16)};
        std::vector<std::uint32_t> indices;
        for (std::uint32_t t = 0; t < triangles.count; ++t) {
          std::size_t tri = blob_.record(d::kTableTriangles, triangles.first + t);
          for (int k = 0; k < 3; ++k) indices.push_back(blob_.u32(tri + 4 * k));
        }
        // The indices go in unchanged because they already count from the first vertex copied into
        // xyz.
        return Shape::createTriangleMesh(xyz.data(), static_cast<int>(items.count), indices.data(),
                                         static_cast<int>(triangles.count));
      }
      default:
        return {};
    }
  }

  cstl::RefPtr<RigidBody> makeBody(std::uint32_t i, const Shape::ShapeList& shapes) const {
    std::size_t at = blob_.record(d::kTableBodies, i);
    char name[d::kNameSize];
    // The copy is a proper C string because the check found a zero within these bytes.
    std::memcpy(name, blob_.bytes(at), d::kNameSize);
    RigidBodyInfo info;
    info.name = name;
    info.shape = shapes[blob_.u32(at + 32)].get();
    info.motionType = static_cast<std::uint8_t>(blob_.u32(at + 36));
    info.filterWord = blob_.u32(at + 40);
    info.mass = blob_.f32(at + 44);
    info.friction = blob_.f32(at + 48);
    info.restitution = blob_.f32(at + 52);
    info.linearDamping = blob_.f32(at + 56);
    info.angularDamping = blob_.f32(at + 60);
    info.transform = placement(blob_, at + 64, at + 76);
    info.centreOfMass = blob_.vec3(at + 92);
    cstl::RefPtr<RigidBody> body = RigidBody::create(info);
    if (!body) return {};
    Range props = blob_.range(at + 104);
    // A property is a 32-bit key at offset 0 and a 64-bit value at offset 8. Keys are unique
    // within the body, as checked.
    for (std::uint32_t p = 0; p < props.count; ++p) {
      std::size_t prop = blob_.record(d::kTableProperties, props.first + p);
      body->addProperty(blob_.u32(prop), blob_.u64(prop + 8));
    }
    return body;
  }

  // Bodies come first because constraints look them up in the system by index. Actions come last,
  // so that their readers get a system that already holds its bodies, constraints and phantoms.
  cstl::RefPtr<System> makeSystem(std::uint32_t i, const Shape::ShapeList& shapes, std::string* why) const {
    std::size_t at = blob_.record(d::kTableSystems, i);
    Range bodies = blob_.range(at + 32), constraints = blob_.range(at + 40);
    Range phantoms = blob_.range(at + 48), actions = blob_.range(at + 56);
    cstl::RefPtr<System> system = System::create();
    // The comma drops the false that failed() returns and yields an empty reference; the call is
    // there to write the reason.
    if (!system) return failed(why, "system %u cannot be built", i), cstl::RefPtr<System>();
    for (std::uint32_t b = 0; b < bodies.count; ++b) {
      cstl::RefPtr<RigidBody> body = makeBody(bodies.first + b, shapes);
      if (!body) return failed(why, "body %u cannot be built", bodies.first + b), cstl::RefPtr<System>();
      system->addRigidBody(body.get());
    }
    for (std::uint32_t c = 0; c < constraints.count; ++c) {
      std::size_t rec = blob_.record(d::kTableConstraints, constraints.first + c);
      std::uint32_t b = blob_.u32(rec + 8);
      ConstraintInfo info;
      // The stored kind goes in as it stands, so the data format and ConstraintInfo must number
      // the types alike.
      info.type = static_cast<std::uint8_t>(blob_.u32(rec));
      // Relies on rigidBodies() keeping the order in which the bodies were added above.
      info.bodyA = system->rigidBodies()[blob_.u32(rec + 4)].get();
      info.bodyB = b == d::kNoBody ? nullptr : system->rigidBodies()[b].get();
      info.pivotA = blob_.vec4(rec + 16);
      info.pivotB = blob_.vec4(rec + 32);
      info.axisA = blob_.vec4(rec + 48);
      info.axisB = blob_.vec4(rec + 64);
      cstl::RefPtr<Constraint> constraint = Constraint::create(info);
      if (!constraint)
        return failed(why, "constraint %u cannot be built", constraints.first + c), cstl::RefPtr<System>();
      system->addConstraint(constraint.get());
    }
    for (std::uint32_t p = 0; p < phantoms.count; ++p) {
      std::size_t rec = blob_.record(d::kTablePhantoms, phantoms.first + p);
      cstl::RefPtr<Phantom> phantom =
          Phantom::create(shapes[blob_.u32(rec)].get(), placement(blob_, rec + 16, rec + 32), blob_.u32(rec + 4));
      if (!phantom) return failed(why, "phantom %u cannot be built", phantoms.first + p), cstl::RefPtr<System>();
      system->addPhantom(phantom.get());
    }
    for (std::uint32_t a = 0; a < actions.count; ++a) {
      std::size_t rec = blob_.record(d::kTableActions, actions.first + a);
      std::uint32_t kind = blob_.u32(rec);
      Range payload = blob_.range(rec + 4);
      const unsigned char* bytes = blob_.bytes(blob_.record(d::kTablePayload, payload.first));
      // The reader gets a pointer straight into the caller's blob, so it must copy whatever the
      // action needs after loading. An empty result counts as a refusal and fails the whole load.
      cstl::RefPtr<Action> action = actionReaders().at(kind)(bytes, payload.count, *system);
      if (!action)
        return failed(why, "the reader of kind %u refuses action %u", kind, actions.first + a), cstl::RefPtr<System>();
      system->addAction(action.get());
    }
    return system;
  }

  const Blob& blob_;
};

}  // namespace

// Kind 0 and a null reader are refused. A kind already registered keeps its first reader, because
// emplace() does not replace, and the result is false.
bool registerActionKind(std::uint32_t kind, ActionReader reader) {
  if (kind == 0 || !reader) return false;
  return actionReaders().emplace(kind, reader).second;
}

// False when the kind was not registered.
bool unregisterActionKind(std::uint32_t kind) { return actionReaders().erase(kind) != 0; }

// On failure the reason is written through why without a test, so it must point to a string; on
// success the string is left as it was.
bool checkPhysicsData(const void* blob, std::size_t size, std::string* why, ActionKinds kinds) {
  if (!blob) {
    *why = "there is no blob";
    return false;
  }
  Blob bytes(static_cast<const unsigned char*>(blob), size);
  return Checker(bytes, why, kinds == ActionKinds::kAny).run();
}

cstl::RefPtr<PhysicsData> readPhysicsData(const void* blob, std::size_t size) {
  std::string why;
  Blob bytes(static_cast<const unsigned char*>(blob), size);
  // Without a blob the comma expression sets the reason and yields false, so the null pointer is
  // never read.
  bool good = blob ? Checker(bytes, &why, false).run() : (why = "there is no blob", false);
  cstl::RefPtr<PhysicsData> data;
  if (good) {
    data = physics::create<PhysicsData>();
    if (!data) why = "no memory for it";
    // Any failure drops the partly filled data, so the caller gets either everything or null with
    // one logged reason.
    if (!data || !Builder(bytes).run(data->shapes_, data->systems_, &why)) data.reset();
  }
  if (!data) vel::logSinkf(vel::MSG_ERROR, "physics", "The physics data is refused: %s", why.c_str());
  return data;
}

}  // namespace platform::physics
