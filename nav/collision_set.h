#pragma once

#include <cstdint>

#include "datacompile/type/describe.h"
#include "math/r3d/records.h"
#include "nav/vector.h"

// What a walking character keeps clear of: convex parts of the ground plane,
// each bounded by half-planes whose lines the queries move outward by the
// character's radius first. Every test works in x and z; y is ignored.
namespace nav {

class CollisionSet {
 public:
  static constexpr const char* kRttiName = "nav::CollisionSet";
  template <typename F>
  static void fields(F& f) {
    f(&CollisionSet::parts);
  }

  // A half-plane: signed distance nx*px + nz*pz - (nx*x + nz*z), positive outside.
  struct Plane {
    static constexpr const char* kRttiName = "nav::CollisionSet::Plane";
    template <typename F>
    static void fields(F& f) {
      f(&Plane::baseX, &Plane::baseZ, &Plane::x, &Plane::z, &Plane::nx, &Plane::nz, &Plane::fixed);
    }
    float distance(const r3dV& p) const { return nx * p.x + nz * p.z - (nx * x + nz * z); }

    float baseX = 0, baseZ = 0;  // a point of the line at radius 0
    float x = 0, z = 0;          // that point for the radius last applied
    float nx = 0, nz = 0;        // the outward normal
    std::uint8_t fixed = 0;      // the line does not move, and offers no free point
  };

  // A convex region: the points no plane has outside. Its planes are ordered
  // by the angle of their normals, so neighbours meet at corners.
  struct Part {
    static constexpr const char* kRttiName = "nav::CollisionSet::Part";
    template <typename F>
    static void fields(F& f) {
      f(&Part::planes);
    }

    void inflate(float radius);
    // No plane but skip (-1 for none) has p outside.
    bool contains(const r3dV& p, std::int32_t skip = -1) const;
    // 0: the segment enters the part, 1: it starts inside and leaves, 2: it
    // misses. Reports the crossing's distance from a, point and plane normal;
    // any out argument may be null.
    int clipSegment(const r3dV& a, const r3dV& b, float* distance, r3dV* point, r3dV* normal) const;
    // The foot of p on plane index, when the part holds it.
    bool projectOntoPlane(std::int32_t index, const r3dV& p, float* distance, r3dV* point) const;
    // The nearest point of the part's boundary.
    bool closestPoint(const r3dV& p, float* distance, r3dV* point) const;

    Vector<Plane> planes;
  };

  // The caller's own test of a free-point candidate (x, 0, z).
  class ExternalChecker {
   public:
    virtual bool accept(const r3dV& point) = 0;
    virtual ~ExternalChecker() = default;
  };

  // At most kCapacity parts, gathered on the caller's stack for one query.
  struct PartList {
    static constexpr std::uint32_t kCapacity = 100;
    bool push(Part* part);
    void addUnique(Part* part);
    bool contains(const r3dV& p) const;
    void inflate(float radius);
    // The closest point near p outside every listed part that the checker
    // (when given) accepts, written as (x, 0, z); out is untouched when none.
    bool findFreePoint(const r3dV& p, float radius, float maxDistance, float margin, ExternalChecker* checker,
                       r3dV* out);

    std::uint32_t count = 0;
    Part* parts[kCapacity] = {};
  };

  bool containsPoint(const r3dV& p, float radius);
  bool isSegmentBlocked(const r3dV& a, const r3dV& b, float radius);
  // The nearest crossing of the segment with any part: distance, point
  // (x, 0, z) and normal (nx, 0, nz); nothing is written when none.
  bool castSegment(const r3dV& from, const r3dV& to, float radius, float* distance, r3dV* point, r3dV* normal);
  void collectPartsNear(const r3dV& p, float radius, float maxDistance, PartList* list);
  void inflate(float radius);

  // Building, for sets that own their storage. reserve replaces the storage
  // with room for `parts` parts of `planes` planes each; false when memory
  // runs out, the parts reserved so far keeping theirs.
  bool reserve(std::uint32_t partCount, std::uint32_t planeCount);
  void addPart();
  void addPlane(const Plane& plane);
  void sortPlanes();
  // Frees each part's planes, then the parts; never for a loaded set.
  void freeStorage();

  static Plane makePlane(const r3dV& point, const r3dV& normal, bool fixed);
  static Plane makeSegmentPlane(const r3dV& a, const r3dV& b);
  static Plane makeFixedSegmentPlane(const r3dV& a, const r3dV& b);
  static Plane makeEndPlane(const r3dV& a, const r3dV& b);

  Vector<Part> parts;
};

}  // namespace nav
