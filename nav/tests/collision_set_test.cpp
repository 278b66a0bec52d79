/*
 * Checks the ground-plane geometry of collision sets and edge-plane sets in two ways. Hand-worked
 * cases, mostly on a square of side 2, sit in a table of named lambdas and pin down borders,
 * misses and degenerate input with exact numbers. Random convex polygons and walls are then
 * compared point by point with GEOS, with fixed seeds so that a failure repeats. Sets are built in
 * a fixed order: reserve room, open a part, add its planes, sort them.
 */
#include "nav/collision_set.h"

#include <geos_c.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "nav/navgrh/edge_plane_set.h"

namespace {

using nav::CollisionSet;
using nav::navgrh::EdgePlaneSet;
using Plane = CollisionSet::Plane;

// Sets built through the build operations, freed with the test.
struct OwnedSet : CollisionSet {
  // Storage is released explicitly, as the obstacles' destructors do it too. A case that reserves
  // nothing can use a plain CollisionSet.
  ~OwnedSet() { freeStorage(); }
};

// The square x and z in [x0, x0 + 2].
void addSquare(CollisionSet* set, float x0, float z0);

// A set of one square part at the origin.
struct Square : OwnedSet {
  Square() {
    // EXPECT and not ASSERT: a fatal assertion returns from its function and cannot be used in a
    // constructor.
    EXPECT_TRUE(reserve(1, 4));
    addSquare(this, 0, 0);
  }
};

// Adds a part from planes given by point and outward normal.
void addPart(CollisionSet* set, std::initializer_list<Plane> planes) {
  // Planes go into the part opened before them, and sorting waits until they are in. Planes beyond
  // the reserved room are dropped without an error, so callers must reserve enough first.
  set->addPart();
  for (const Plane& p : planes) set->addPlane(p);
  set->sortPlanes();
}

// Callers pass normals of length 1, so that a radius of 0.5 moves the line by 0.5.
Plane plane(float x, float z, float nx, float nz, bool fixed = false) {
  return CollisionSet::makePlane(r3dV{x, 0, z}, r3dV{nx, 0, nz}, fixed);
}

// The square x and z in [x0, x0 + 2].
void addSquare(CollisionSet* set, float x0, float z0) {
  // The square is what lies behind four walls: x0 = 3 and z0 = 0 cover x from 3 to 5 and z from 0
  // to 2.
  addPart(set, {plane(x0 + 2, z0, 1, 0), plane(x0, z0 + 2, 0, 1), plane(x0, z0, -1, 0), plane(x0, z0, 0, -1)});
}

// Accepts no candidate with x below a limit, and counts what it was asked.
struct RightOf : CollisionSet::ExternalChecker {
  explicit RightOf(float limit) : limit(limit) {}
  bool accept(const r3dV& p) override {
    // Counted before the test, so rejected candidates are included.
    ++asked;
    return p.x >= limit;
  }
  float limit;
  int asked = 0;
};

EdgePlaneSet squareEdges() {
  // Clockwise seen with x to the right and z upward.
  const r3dV ring[] = {{0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}};
  EdgePlaneSet set;
  // Edge i runs from corner i - 1 to corner i, and (i + 3) % 4 wraps 0 to 3. Edge 1 is therefore x
  // = 0, edge 2 is z = 2 and edge 3 is x = 2, numbers the cases below rely on.
  for (int i = 0; i < 4; ++i) set.addEdge(ring[(i + 3) % 4], ring[i], (i + 3) % 4, i);
  return set;
}

struct EdgeCase {
  const char* name;
  std::function<bool()> holds;
};

TEST(CollisionSetTest, EdgeCases) {
  const EdgeCase cases[] = {
      {"a part with no planes contains every point and is never near",
       [] {
         // With no plane to exclude it, even a far point is inside; with no wall to measure to,
         // closestPoint fails and the part is not listed.
         OwnedSet set;
         EXPECT_TRUE(set.reserve(1, 0));
         set.addPart();
         CollisionSet::PartList list;
         set.collectPartsNear(r3dV{5, 0, 5}, 0, 1e9f, &list);
         float d;
         r3dV at;
         return set.containsPoint(r3dV{1e6f, 0, -1e6f}, 1) && list.count == 0 &&
                !set.parts[0].closestPoint(r3dV{0, 0, 0}, &d, &at);
       }},
      {"a point on an inflated line is inside",
       [] {
         Square set;
         // A radius of 0.5 moves the wall x = 2 to exactly 2.5, which still counts as inside; 0.25
         // moves it to 2.25 and leaves the point out.
         return set.containsPoint(r3dV{2.5f, 0, 1}, 0.5f) && !set.containsPoint(r3dV{2.5f, 0, 1}, 0.25f);
       }},
      {"a point on an edge line of an edge-plane set is inside",
       [] {
         EdgePlaneSet edges = squareEdges();
         return edges.contains(r3dV{2, 0, 1}) && edges.contains(r3dV{0, 0, 0}) && !edges.contains(r3dV{2.001f, 0, 1});
       }},
      {"a segment with an end inside is blocked though it leaves",
       [] {
         Square set;
         // In turn: the start inside, the end inside, both ends outside but the square crossed,
         // and a line at z = 3 that passes beside it.
         return set.isSegmentBlocked(r3dV{1, 0, 1}, r3dV{9, 0, 1}, 0) &&
                set.isSegmentBlocked(r3dV{9, 0, 1}, r3dV{1, 0, 1}, 0) &&
                set.isSegmentBlocked(r3dV{-1, 0, 1}, r3dV{3, 0, 1}, 0) &&
                !set.isSegmentBlocked(r3dV{-1, 0, 3}, r3dV{3, 0, 3}, 0);
       }},
      {"an empty set blocks nothing",
       [] {
         CollisionSet set;
         return !set.isSegmentBlocked(r3dV{0, 0, 0}, r3dV{1, 0, 1}, 1) && !set.containsPoint(r3dV{0, 0, 0}, 1);
       }},
      {"a segment parallel to a plane and outside it misses; inside, the plane is ignored",
       [] {
         Square set;
         r3dV at{};
         // The walls z = 0 and z = 2 are parallel to both segments. At z = 3 the segment is
         // outside one of them, which gives 2; at z = 1 neither matters and the entry is (0, 1) on
         // the wall x = 0.
         int outside = set.parts[0].clipSegment(r3dV{-1, 0, 3}, r3dV{3, 0, 3}, nullptr, nullptr, nullptr);
         int inside = set.parts[0].clipSegment(r3dV{-1, 0, 1}, r3dV{1, 0, 1}, nullptr, &at, nullptr);
         return outside == 2 && inside == 0 && at.x == 0 && at.z == 1;
       }},
      {"castSegment from inside a part reports its exit with the leaving normal",
       [] {
         Square set;
         float d = 0;
         r3dV at{}, n{};
         // The exit is at x = 2, so d is the distance 1 and not the fraction 1/4 of the segment.
         return set.castSegment(r3dV{1, 0, 1}, r3dV{5, 0, 1}, 0, &d, &at, &n) && d == 1 && at.x == 2 && at.z == 1 &&
                n.x == 1 && n.z == 0;
       }},
      {"castSegment takes the nearest part and writes nothing on a miss",
       [] {
         OwnedSet set;
         EXPECT_TRUE(set.reserve(2, 4));
         // The farther square goes in first, so taking the first part hit would give 6 instead of
         // 3.
         addSquare(&set, 6, 0);
         addSquare(&set, 3, 0);
         float d = -1;
         r3dV at{}, n{};
         bool hit = set.castSegment(r3dV{0, 0, 1}, r3dV{10, 0, 1}, 0, &d, &at, &n) && d == 3 && n.x == -1;
         float untouched = -1;
         return hit && !set.castSegment(r3dV{0, 0, 5}, r3dV{10, 0, 5}, 0, &untouched, &at, &n) && untouched == -1;
       }},
      {"closestPoint with every foot outside answers the nearest corner",
       [] {
         Square set;
         float d = 0;
         r3dV at{};
         // The feet (2, 6) and (5, 2) both lie off the square, which leaves the corner (2, 2) at
         // sqrt(9 + 16) = 5.
         return set.parts[0].closestPoint(r3dV{5, 0, 6}, &d, &at) && at.x == 2 && at.z == 2 && d == 5;
       }},
      {"closestPoint takes the nearest foot on the part",
       [] {
         Square set;
         float d = 0;
         r3dV at{};
         // From inside, the walls are 0.5, 1, 1 and 1.5 away; the distance is reported as
         // positive.
         return set.parts[0].closestPoint(r3dV{1.5f, 0, 1}, &d, &at) && at.x == 2 && at.z == 1 && d == 0.5f;
       }},
      {"a fixed plane keeps its line and yields no free point but bounds the part",
       [] {
         OwnedSet set;
         EXPECT_TRUE(set.reserve(1, 4));
         addPart(&set, {plane(2, 0, 1, 0, true), plane(0, 2, 0, 1, true), plane(0, 0, -1, 0, true),
                        plane(0, 0, 0, -1, true)});
         CollisionSet::PartList list;
         list.push(&set.parts[0]);
         r3dV out{7, 7, 7};
         // A radius of 10 leaves the wall at x = 2, so 2.5 stays outside and 2 inside. With no
         // movable wall to leave by, the search fails and out keeps its 7.
         return !set.containsPoint(r3dV{2.5f, 0, 1}, 10) && set.containsPoint(r3dV{2, 0, 1}, 10) &&
                !list.findFreePoint(r3dV{1, 0, 1}, 1, 10, 0.05f, nullptr, &out) && out.x == 7;
       }},
      {"findFreePoint leaves the part by its nearest wall, past the margin",
       [] {
         Square set;
         CollisionSet::PartList list;
         list.push(&set.parts[0]);
         r3dV out{};
         // The wall x = 2 moves out by the radius to 2.5 and the margin adds 0.05, giving 2.55; z
         // stays as it was.
         return list.findFreePoint(r3dV{1.8f, 0, 1}, 0.5f, 10, 0.05f, nullptr, &out) &&
                std::fabs(out.x - 2.55f) < 1e-5f && std::fabs(out.z - 1) < 1e-5f && out.y == 0;
       }},
      {"a candidate the checker rejects is passed over for the next best",
       [] {
         Square set;
         CollisionSet::PartList list;
         list.push(&set.parts[0]);
         // The ways out past x = 0, z = 0 and z = 2 have x = -0.05, 0.3 and 0.3, each below the
         // limit, so four questions are needed to reach x = 2.05.
         RightOf checker(1.0f);
         r3dV out{};
         // The nearest walls are x = 0 (0.3 away) and z = 0 (0.5); the checker takes only x = 2.
         return list.findFreePoint(r3dV{0.3f, 0, 0.5f}, 0, 10, 0.05f, &checker, &out) && checker.asked == 4 &&
                std::fabs(out.x - 2.05f) < 1e-5f && std::fabs(out.z - 0.5f) < 1e-5f;
       }},
      {"with no part listed there is no free point",
       [] {
         CollisionSet::PartList list;
         r3dV out{};
         return !list.findFreePoint(r3dV{0, 0, 0}, 1, 10, 0.05f, nullptr, &out);
       }},
      {"two parts meeting offer their corner",
       [] {
         OwnedSet set;
         EXPECT_TRUE(set.reserve(2, 4));
         // An L of two parts: from inside the bend the way out is past the inner corner (1, 1).
         addPart(&set, {plane(0, 0, -1, 0), plane(4, 0, 1, 0), plane(0, 0, 0, -1), plane(0, 1, 0, 1)});
         addPart(&set, {plane(0, 0, -1, 0), plane(1, 0, 1, 0), plane(0, 0, 0, -1), plane(0, 4, 0, 1)});
         // Both parts contain the start. Stepping straight past z = 1 or x = 1 leaves one part but
         // lands in the other, so no single wall near the bend gives a way out.
         CollisionSet::PartList list;
         list.push(&set.parts[0]);
         list.push(&set.parts[1]);
         r3dV out{};
         // The margin is measured along the diagonal, so each coordinate gets 0.05 / sqrt(2),
         // about 0.035.
         float away = 1 + 0.05f / std::sqrt(2.0f);
         return list.findFreePoint(r3dV{0.9f, 0, 0.9f}, 0, 10, 0.05f, nullptr, &out) && std::fabs(out.x - away) < 1e-5f &&
                std::fabs(out.z - away) < 1e-5f;
       }},
      {"the part list holds 100 parts; collectPartsNear lists each once",
       [] {
         OwnedSet set;
         // One part more than the list can take, so that the last push has to fail.
         EXPECT_TRUE(set.reserve(101, 4));
         for (int i = 0; i < 100; ++i) addSquare(&set, 0, 0);
         // The last part covers the way out to the left of the squares.
         addPart(&set, {plane(0.5f, 0, 1, 0), plane(0, 2, 0, 1), plane(-1, 0, -1, 0), plane(0, 0, 0, -1)});
         CollisionSet::PartList list;
         // The second call meets the same parts again and must not list any twice.
         set.collectPartsNear(r3dV{0.2f, 0, 1}, 0, 5, &list);
         set.collectPartsNear(r3dV{0.2f, 0, 1}, 0, 5, &list);
         bool full = list.count == 100 && list.parts[99] == &set.parts[99] && !list.push(&set.parts[100]);
         r3dV out{};
         // The answer x = -0.05 lies inside the 101st part, which spans x from -1 to 0.5: parts
         // that are not listed do not block a free point.
         return full && list.findFreePoint(r3dV{0.2f, 0, 1}, 0, 5, 0.05f, nullptr, &out) &&
                std::fabs(out.x + 0.05f) < 1e-6f && out.z == 1;
       }},
      {"clipLine finds crossings behind the start; clipSegment only between the points",
       [] {
         EdgePlaneSet edges = squareEdges();
         r3dV in{}, out{};
         std::int32_t inEdge = -1, outEdge = -1;
         // The line runs toward +x, so it enters at x = 0 and leaves at x = 2, both behind its
         // start at x = 5. The same two points taken as a segment touch nothing.
         unsigned line = edges.clipLine(r3dV{5, 0, 1}, r3dV{6, 0, 1}, &in, &inEdge, &out, &outEdge);
         unsigned segment = edges.clipSegment(r3dV{5, 0, 1}, r3dV{6, 0, 1}, nullptr, nullptr, nullptr, nullptr);
         return line == (EdgePlaneSet::kEntered | EdgePlaneSet::kLeft) && in.x == 0 && out.x == 2 &&
                edges.planes[inEdge].normal.x == -1 && edges.planes[outEdge].normal.x == 1 && segment == 0;
       }},
      {"clipSegment reports the edge it leaves by",
       [] {
         EdgePlaneSet edges = squareEdges();
         r3dV out{};
         std::int32_t edge = -1;
         // The start is inside, so there is no entry bit; the way out is the edge z = 2 between
         // corners 1 and 2.
         unsigned bits = edges.clipSegment(r3dV{1, 0, 1}, r3dV{1, 0, 5}, nullptr, nullptr, &out, &edge);
         return bits == EdgePlaneSet::kLeft && out.z == 2 && edge == 2 && edges.planes[edge].firstVertex == 1 &&
                edges.planes[edge].secondVertex == 2;
       }},
      {"an edge of length 0 neither crosses nor rejects",
       [] {
         EdgePlaneSet edges = squareEdges();
         // Becomes edge 4 with a zero normal, as both ends are the same point.
         edges.addEdge(r3dV{2, 0, 0}, r3dV{2, 0, 0}, 3, 3);
         r3dV in{};
         std::int32_t inEdge = -1;
         unsigned bits = edges.clipLine(r3dV{5, 0, 1}, r3dV{6, 0, 1}, &in, &inEdge, nullptr, nullptr);
         const nav::navgrh::EdgePlane& e = edges.planes[4];
         return e.length == 0 && e.normal.x == 0 && e.normal.z == 0 && edges.contains(r3dV{1, 0, 1}) &&
                bits == (EdgePlaneSet::kEntered | EdgePlaneSet::kLeft) && inEdge != 4;
       }},
      {"an edge-plane set without edges clips nothing",
       [] {
         EdgePlaneSet edges;
         return edges.clipLine(r3dV{0, 0, 0}, r3dV{1, 0, 0}, nullptr, nullptr, nullptr, nullptr) == 0;
       }},
  };
  for (const EdgeCase& c : cases) EXPECT_TRUE(c.holds()) << c.name;
}

TEST(CollisionSetTest, PlaneConstructors) {
  // The heights 5 and 0 play no part. Going from z = 1 to z = 4 the normal points left, to -x,
  // which is the outside of a clockwise outline.
  Plane s = CollisionSet::makeSegmentPlane(r3dV{1, 5, 1}, r3dV{1, 0, 4});
  EXPECT_EQ(s.baseX, 1);
  EXPECT_EQ(s.z, 1);
  EXPECT_FLOAT_EQ(s.nx, -1);
  EXPECT_FLOAT_EQ(s.nz, 0);
  EXPECT_EQ(s.fixed, 0);
  EXPECT_EQ(CollisionSet::makeFixedSegmentPlane(r3dV{1, 5, 1}, r3dV{1, 0, 4}).fixed, 1);
  // The plane stands at the second point and faces along the segment: (3, 4) / 5 = (0.6, 0.8). It
  // is fixed, so a radius does not lengthen a wall.
  Plane e = CollisionSet::makeEndPlane(r3dV{0, 0, 0}, r3dV{3, 0, 4});
  EXPECT_EQ(e.x, 3);
  EXPECT_FLOAT_EQ(e.nx, 0.6f);
  EXPECT_FLOAT_EQ(e.nz, 0.8f);
  EXPECT_EQ(e.fixed, 1);
  // Points that differ in height alone have no direction on the ground and get a zero normal.
  Plane zero = CollisionSet::makeSegmentPlane(r3dV{2, 0, 2}, r3dV{2, 9, 2});
  EXPECT_EQ(zero.nx, 0);
  EXPECT_EQ(zero.nz, 0);
}

TEST(CollisionSetTest, BuildingStopsAtTheReservedRoomAndSortsByNormalAngle) {
  OwnedSet set;
  ASSERT_TRUE(set.reserve(1, 2));
  set.addPlane(plane(0, 0, 1, 0));  // no part yet: nothing
  set.addPart();
  set.addPart();  // no room: nothing
  set.addPlane(plane(0, 0, 0, 1));
  set.addPlane(plane(0, 0, 0, -1));
  set.addPlane(plane(0, 0, -1, 0));  // full: nothing
  set.sortPlanes();
  ASSERT_EQ(set.parts.count, 1u);
  ASSERT_EQ(set.parts[0].planes.count, 2u);
  // Added as +z then -z, they come out the other way round, -90 degrees before 90.
  EXPECT_EQ(set.parts[0].planes[0].nz, -1);
  EXPECT_EQ(set.parts[0].planes[1].nz, 1);
  // Reserving again empties the set, so earlier parts are gone.
  ASSERT_TRUE(set.reserve(3, 1));
  EXPECT_EQ(set.parts.count, 0u);
  EXPECT_EQ(set.parts.capacity, 3u);
}

// GEOS as the independent judge of the ground-plane geometry.
class Geos {
 public:
  Geos() : h_(GEOS_init_r()) {}
  ~Geos() { GEOS_finish_r(h_); }
  // A copy would finish the same GEOS context a second time.
  Geos(const Geos&) = delete;
  Geos& operator=(const Geos&) = delete;

  GEOSGeometry* polygon(const std::vector<r3dV>& ring) const {
    // GEOS wants a closed ring, so there is one coordinate more than corners and i % size repeats
    // the first. The ring takes over the sequence and the polygon the ring; the caller destroys
    // the polygon.
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(h_, static_cast<unsigned>(ring.size() + 1), 2);
    for (std::size_t i = 0; i <= ring.size(); ++i)
      GEOSCoordSeq_setXY_r(h_, s, static_cast<unsigned>(i), ring[i % ring.size()].x, ring[i % ring.size()].z);
    return GEOSGeom_createPolygon_r(h_, GEOSGeom_createLinearRing_r(h_, s), nullptr, 0);
  }
  GEOSGeometry* point(const r3dV& p) const { return GEOSGeom_createPointFromXY_r(h_, p.x, p.z); }
  // The convex hull of the points as a ring, clockwise seen with x right and z up.
  std::vector<r3dV> hull(const std::vector<r3dV>& points) const {
    std::vector<GEOSGeometry*> parts;
    for (const r3dV& p : points) parts.push_back(point(p));
    // The collection takes over the points, so destroying it frees them as well.
    GEOSGeometry* cloud = GEOSGeom_createCollection_r(h_, GEOS_MULTIPOINT, parts.data(), static_cast<unsigned>(parts.size()));
    GEOSGeometry* h = GEOSConvexHull_r(h_, cloud);
    // The ring and its coordinates belong to the hull and must be read before the hull is
    // destroyed.
    const GEOSCoordSequence* s = GEOSGeom_getCoordSeq_r(h_, GEOSGetExteriorRing_r(h_, h));
    unsigned n = 0;
    GEOSCoordSeq_getSize_r(h_, s, &n);
    std::vector<r3dV> ring;
    // Stops one short, since the last coordinate repeats the first.
    for (unsigned i = 0; i + 1 < n; ++i) {
      double x, z;
      GEOSCoordSeq_getXY_r(h_, s, i, &x, &z);
      ring.push_back(r3dV{static_cast<float>(x), 0, static_cast<float>(z)});
    }
    double area = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const r3dV& a = ring[i];
      const r3dV& b = ring[(i + 1) % ring.size()];
      area += a.x * b.z - b.x * a.z;
    }
    // The sum is twice the signed area. It is positive for a counterclockwise ring such as (0, 0),
    // (2, 0), (2, 2), which gives 4; addEdge needs clockwise order for outward normals.
    if (area > 0) std::reverse(ring.begin(), ring.end());
    GEOSGeom_destroy_r(h_, h);
    GEOSGeom_destroy_r(h_, cloud);
    return ring;
  }
  // Whether the area covers p, or -1 when p lies too near its boundary to tell.
  int covers(const GEOSGeometry* area, const r3dV& p) const {
    GEOSGeometry* q = point(p);
    GEOSGeometry* boundary = GEOSBoundary_r(h_, area);
    double d = 0;
    GEOSDistance_r(h_, boundary, q, &d);
    // The tested code works in float and GEOS in double, so within 0.001 of the boundary the two
    // may rightly differ.
    int answer = d < 1e-3 ? -1 : GEOSCovers_r(h_, area, q);
    GEOSGeom_destroy_r(h_, boundary);
    GEOSGeom_destroy_r(h_, q);
    return answer;
  }
  void destroy(GEOSGeometry* g) const { GEOSGeom_destroy_r(h_, g); }

 private:
  GEOSContextHandle_t h_;
};

TEST(EdgePlaneSetTest, ContainsAgreesWithGeosOnRandomConvexPolygons) {
  Geos geos;
  std::mt19937 rng(61);
  std::uniform_real_distribution<float> coordinate(-10, 10);
  int decided = 0;
  for (int polygon = 0; polygon < 60; ++polygon) {
    std::vector<r3dV> cloud;
    // Clouds of 3 to 32 points, so a hull has at most 32 corners.
    for (int i = 0; i < 3 + polygon % 30; ++i) cloud.push_back(r3dV{coordinate(rng), 0, coordinate(rng)});
    std::vector<r3dV> ring = geos.hull(cloud);
    if (ring.size() < 3) continue;
    ASSERT_LE(ring.size(), static_cast<std::size_t>(EdgePlaneSet::kCapacity));
    EdgePlaneSet edges;
    for (std::size_t i = 0; i < ring.size(); ++i) {
      std::size_t prev = i == 0 ? ring.size() - 1 : i - 1;
      edges.addEdge(ring[prev], ring[i], static_cast<std::int32_t>(prev), static_cast<std::int32_t>(i));
    }
    GEOSGeometry* area = geos.polygon(ring);
    for (int k = 0; k < 200; ++k) {
      // The random height has to make no difference to contains.
      r3dV p{coordinate(rng), coordinate(rng), coordinate(rng)};
      int expected = geos.covers(area, p);
      if (expected < 0) continue;
      ++decided;
      ASSERT_EQ(edges.contains(p), expected == 1) << "polygon " << polygon << " at " << p.x << ", " << p.z;
    }
    geos.destroy(area);
  }
  // Out of at most 60 * 200 = 12000 points; keeps the skips above from hollowing out the test.
  EXPECT_GT(decided, 10000);
}

// A wall from a to b: moves out by r to the left of a -> b, stays on its line
// to the right, and keeps its length.
TEST(CollisionSetTest, AnInflatedWallIsTheRWideRectangleBesideIt) {
  Geos geos;
  std::mt19937 rng(1161);
  std::uniform_real_distribution<float> coordinate(-8, 8), radius(0.1f, 3);
  for (int wall = 0; wall < 40; ++wall) {
    r3dV a{coordinate(rng), 0, coordinate(rng)}, b{coordinate(rng), 0, coordinate(rng)};
    float r = radius(rng);
    OwnedSet set;
    ASSERT_TRUE(set.reserve(1, 4));
    // The first plane moves out with the radius, the second is the back of the wall, and the end
    // planes close it at b and at a.
    addPart(&set, {CollisionSet::makeSegmentPlane(a, b), CollisionSet::makeFixedSegmentPlane(b, a),
                   CollisionSet::makeEndPlane(a, b), CollisionSet::makeEndPlane(b, a)});
    float dx = b.x - a.x, dz = b.z - a.z, length = std::sqrt(dx * dx + dz * dz);
    // Very short walls have a poorly defined direction and are left out.
    if (length < 0.5f) continue;
    // The direction turned a quarter to the left and scaled to r: a = (0, 0), b = (0, 4) and r = 1
    // give (-1, 0).
    r3dV n{-dz / length * r, 0, dx / length * r};
    GEOSGeometry* rectangle = geos.polygon({a, b, r3dV{b.x + n.x, 0, b.z + n.z}, r3dV{a.x + n.x, 0, a.z + n.z}});
    for (int k = 0; k < 300; ++k) {
      r3dV p{coordinate(rng), 0, coordinate(rng)};
      int expected = geos.covers(rectangle, p);
      if (expected < 0) continue;
      ASSERT_EQ(set.containsPoint(p, r), expected == 1) << "wall " << wall << " at " << p.x << ", " << p.z;
    }
    geos.destroy(rectangle);
  }
}

}  // namespace
