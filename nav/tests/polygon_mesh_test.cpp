/*
 * Checks a half-edge mesh built from lists of polygon corners: how edges pair up, how arrays grow,
 * which input is refused, and how the mesh is validated, cut into parts and matched against
 * another. Most tests gather corner rings in a small builder, build a mesh and compare it with
 * numbers worked out by hand. Half-edges are numbered in the order the corners were added, which
 * makes those numbers predictable. The last test draws random cell layouts and lets GEOS compute
 * the border to compare with.
 */
#include <gtest/gtest.h>
#include <geos_c.h>

#include <random>
#include <vector>

#include "nav/navgrh/polygon_mesh.h"

namespace {

using nav::navgrh::FlagArray;
using nav::navgrh::IndexMap;
using nav::navgrh::PolygonMesh;

// Polygons as corner rings, one after another.
struct Rings {
  std::int32_t points = 0;
  std::vector<std::int32_t> counts, indices;
  // Returns itself so that calls can be chained: {0, 1, 2} and then {2, 1, 3} leave counts 3, 3
  // and points 4.
  Rings& add(std::initializer_list<std::int32_t> ring) {
    counts.push_back(static_cast<std::int32_t>(ring.size()));
    for (std::int32_t i : ring) {
      indices.push_back(i);
      points = std::max(points, i + 1);
    }
    return *this;
  }
  bool build(PolygonMesh* mesh) const {
    return mesh->buildFromPolygons(points, static_cast<std::int32_t>(counts.size()), counts.data(),
                                   static_cast<std::int32_t>(indices.size()), indices.data());
  }
};

// Two triangles on the edge 1-2, run once each way.
Rings twoTriangles() { return Rings().add({0, 1, 2}).add({2, 1, 3}); }

// Lists the twin of each half-edge in index order, -1 for a border. Half-edge h starts at corner h
// of the joined rings and runs to the next corner of its ring.
std::vector<std::int32_t> twins(const PolygonMesh& m) {
  std::vector<std::int32_t> out;
  for (std::int32_t h = 0; h < m.halfEdgeCount; ++h) out.push_back(m.halfEdges[h].twin);
  return out;
}

// Two half-edges pair when they are alone on their edge and run opposite ways: in the first case
// half-edge 1 runs 1 -> 2 and half-edge 3 runs 2 -> 1. A third triangle on that edge leaves all of
// them unpaired, and so do two runs in the same direction. In the last case the quad takes
// half-edges 0 to 3, so its 2 -> 3 is number 2 and the triangle's 3 -> 2 is number 4.
TEST(PolygonMesh, Twins) {
  struct Case {
    const char* name;
    Rings rings;
    std::vector<std::int32_t> twins;
  } cases[] = {
      {"shared edge", twoTriangles(), {-1, 3, -1, 1, -1, -1}},
      {"three on one edge", Rings().add({0, 1, 2}).add({2, 1, 3}).add({1, 2, 4}), {-1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"same direction", Rings().add({0, 1, 2}).add({1, 2, 3}), {-1, -1, -1, -1, -1, -1}},
      {"quad and triangle", Rings().add({0, 1, 2, 3}).add({3, 2, 4}), {-1, -1, 4, -1, 2, -1, -1}},
  };
  for (const Case& c : cases) {
    PolygonMesh m;
    ASSERT_TRUE(c.rings.build(&m)) << c.name;
    EXPECT_EQ(twins(m), c.twins) << c.name;
    EXPECT_TRUE(m.validate()) << c.name;
  }
}

// In these rows growth takes the largest of the need, a floor of 10 and 1.2 times the old
// capacity: from 100, a need of 101 gives 120 but 500 gives 500. A capacity that already suffices
// stays, as 7 does for 3.
TEST(PolygonMesh, CapacityGrowth) {
  struct Case {
    std::int32_t capacity, needed, grown;
  } cases[] = {{0, 5, 10}, {0, 10, 10}, {0, 11, 11}, {100, 101, 120}, {100, 120, 120}, {100, 500, 500}, {7, 3, 7}};
  for (const Case& c : cases)
    EXPECT_EQ(nav::navgrh::detail::grownCapacity(c.capacity, c.needed), c.grown) << c.capacity << " " << c.needed;
  FlagArray flags;
  ASSERT_TRUE(flags.reserve(5));
  EXPECT_EQ(flags.capacity, 10);
  ASSERT_TRUE(flags.resize(100));
  ASSERT_TRUE(flags.reserve(101));
  EXPECT_EQ(flags.capacity, 120);
}

TEST(PolygonMesh, BuildAndStorage) {
  PolygonMesh m;
  EXPECT_TRUE(m.isStorageValid());
  EXPECT_TRUE(m.validate());
  ASSERT_TRUE(Rings().add({0, 1, 2}).build(&m));
  EXPECT_EQ(m.vertexCapacity, 10);
  EXPECT_TRUE(m.isStorageValid());
  ASSERT_TRUE(m.shrinkToFit());
  EXPECT_EQ(m.vertexCapacity, 3);
  EXPECT_EQ(m.halfEdgeCapacity, 3);
  EXPECT_TRUE(m.isStorageValid());
  // Built again over the same arrays, with a vertex nothing starts at.
  Rings unused;
  unused.add({0, 1, 2}).add({2, 1, 3});
  // The rings use vertices 0 to 3, so 4 and 5 exist without a half-edge and are recorded as -1.
  unused.points = 6;
  ASSERT_TRUE(unused.build(&m));
  EXPECT_EQ(m.vertexHalfEdge[5], -1);
  EXPECT_EQ(m.vertexHalfEdge[1], 4);  // the last half-edge starting there
  EXPECT_EQ(m.faceOfHalfEdge(4), 1);
  EXPECT_EQ(m.halfEdges[0].endVertex, 1);
  EXPECT_EQ(m.halfEdges[2].next, 0);
  EXPECT_EQ(m.halfEdges[3].prev, 5);
  PolygonMesh copy;
  ASSERT_TRUE(copy.copyFrom(m));
  EXPECT_EQ(twins(copy), twins(m));
  EXPECT_EQ(copy.vertexCount, 6);
  // Destroying the source before the copy is checked shows that the copy does not lean on the
  // source's arrays.
  m.destroy();
  EXPECT_EQ(m.halfEdges, nullptr);
  EXPECT_EQ(m.vertexCapacity, 0);
  EXPECT_TRUE(copy.validate());
  // Half-edge 3 still names 1 as its twin, so pointing 0 at 3 breaks the rule that twins name each
  // other.
  copy.set(&PolygonMesh::HalfEdge::twin, 0, 3);
  EXPECT_EQ(*copy.address(&PolygonMesh::HalfEdge::twin, 0), 3);
  EXPECT_FALSE(copy.validate());
}

// Each refused row differs from the good one in a single argument, so a row that gets built anyway
// tells which check let it through.
TEST(PolygonMesh, BuildRefusesListsItCannotRead) {
  const std::int32_t one[] = {1}, two[] = {2}, minus[] = {-1}, three[] = {3};
  const std::int32_t good[] = {0, 1, 2}, outside[] = {0, 1, 3}, below[] = {0, -1, 2};
  struct Case {
    const char* name;
    std::int32_t vertices, faces;
    const std::int32_t* loopsPerFace;
    std::int32_t loops;
    const std::int32_t* perLoop;
    std::int32_t halfEdges;
    const std::int32_t* vertexOf;
    bool built;
  } cases[] = {
      {"good", 3, 1, one, 1, three, 3, good, true},
      {"vertex past the count", 3, 1, one, 1, three, 3, outside, false},
      {"negative vertex", 3, 1, one, 1, three, 3, below, false},
      {"loops per face above the loops", 3, 1, two, 1, three, 3, good, false},
      {"negative loops per face", 3, 1, minus, 1, three, 3, good, false},
      {"half-edges per loop above the half-edges", 3, 1, one, 1, three, 2, good, false},
      {"negative count", -1, 1, one, 1, three, 3, good, false},
  };
  for (const Case& c : cases) {
    PolygonMesh m;
    EXPECT_EQ(m.build(c.vertices, c.faces, c.loopsPerFace, c.loops, c.perLoop, c.halfEdges, c.vertexOf), c.built)
        << c.name;
  }
}

TEST(PolygonMesh, RingCountsAndNumbering) {
  PolygonMesh m;
  ASSERT_TRUE(twoTriangles().build(&m));
  std::int32_t out[8];
  // Eight entries are asked for but there are only six half-edges; the surplus is filled with -1.
  m.numberHalfEdgesInFaces(8, out);
  EXPECT_EQ(std::vector<std::int32_t>(out, out + 8), (std::vector<std::int32_t>{0, 1, 2, 0, 1, 2, -1, -1}));
  m.numberHalfEdgesInLoops(6, out);
  EXPECT_EQ(std::vector<std::int32_t>(out, out + 6), (std::vector<std::int32_t>{0, 1, 2, 0, 1, 2}));
  m.numberLoopsInFaces(3, out);
  EXPECT_EQ(std::vector<std::int32_t>(out, out + 3), (std::vector<std::int32_t>{0, 0, -1}));
  EXPECT_EQ(m.halfEdgeCountOfFace(1), 3);
  // One face of two loops, the second empty.
  const std::int32_t loopsPerFace[] = {2}, perLoop[] = {3, 0}, vertexOf[] = {0, 1, 2};
  // Rebuilds the same mesh. An empty loop still counts as a loop of its face, but it has no first
  // half-edge and adds nothing to the face's 3 + 0 half-edges.
  ASSERT_TRUE(m.build(3, 1, loopsPerFace, 2, perLoop, 3, vertexOf));
  EXPECT_EQ(m.loops[1].firstHalfEdge, -1);
  EXPECT_EQ(m.halfEdgeCountOfLoop(1), 0);
  EXPECT_EQ(m.loopCountOfFace(0), 2);
  EXPECT_EQ(m.halfEdgeCountOfFace(0), 3);
  EXPECT_TRUE(m.validate());
}

// Each row starts from fresh triangles with half-edges 0 to 5, loops and faces 0 and 1, and the
// twins 1 and 3. Index 6 and face 2 are thus just past the end, and twin 2 fails because half-edge
// 2 names no twin.
TEST(PolygonMesh, Validate) {
  struct Case {
    const char* name;
    void (*breakIt)(PolygonMesh&);
    bool valid;
  } cases[] = {
      {"as built", [](PolygonMesh&) {}, true},
      {"twin not pointing back", [](PolygonMesh& m) { m.halfEdges[1].twin = 2; }, false},
      {"vertex's half-edge starts elsewhere", [](PolygonMesh& m) { m.vertexHalfEdge[0] = 1; }, false},
      {"next out of range", [](PolygonMesh& m) { m.halfEdges[0].next = 6; }, false},
      {"loop's face out of range", [](PolygonMesh& m) { m.loops[0].face = 2; }, false},
      {"face's loop of another face", [](PolygonMesh& m) { m.faceLoops[0] = 1; }, false},
      // A triangle taken off its loop: its ring stays whole but names no loop.
      {"half-edges on no loop", [](PolygonMesh& m) {
         for (int h = 3; h < 6; ++h) m.halfEdges[h].loop = -1;
         m.halfEdges[1].twin = m.halfEdges[3].twin = -1;
         m.loops[1].firstHalfEdge = -1;
       }, true},
      // The loop forgets its ring: its half-edges name it but lie on none.
      {"named loop, no ring", [](PolygonMesh& m) { m.loops[1].firstHalfEdge = -1; }, false},
  };
  for (const Case& c : cases) {
    PolygonMesh m;
    ASSERT_TRUE(twoTriangles().build(&m));
    c.breakIt(m);
    EXPECT_EQ(m.validate(), c.valid) << c.name;
  }
}

TEST(IndexMap, FlagsMapsAndComposition) {
  FlagArray flags;
  const std::int32_t list[] = {0, 2, 3};
  ASSERT_TRUE(flags.resetFromList(4, 3, list));
  IndexMap compact, inverse, composed;
  // Numbers the flagged entries in order and gives the others -1: flags on 0, 2 and 3 become 0, 1
  // and 2. The gap at 1 is why the map is not total.
  ASSERT_TRUE(compact.compactFromFlags(flags));
  EXPECT_EQ(std::vector<std::int32_t>(compact.entries, compact.entries + 4), (std::vector<std::int32_t>{0, -1, 1, 2}));
  EXPECT_EQ(compact.targetCount, 3);
  EXPECT_FALSE(compact.isTotal());
  ASSERT_TRUE(inverse.invert(compact));
  EXPECT_EQ(std::vector<std::int32_t>(inverse.entries, inverse.entries + 3), (std::vector<std::int32_t>{0, 2, 3}));
  EXPECT_EQ(inverse.count, 3);
  EXPECT_EQ(inverse.targetCount, 4);
  EXPECT_TRUE(inverse.isTotal());
  // Applies compact first and then its inverse, so kept indices return to themselves (3 to 2 to 3)
  // while the dropped 1 stays -1.
  ASSERT_TRUE(composed.compose(compact, inverse));
  EXPECT_EQ(std::vector<std::int32_t>(composed.entries, composed.entries + 4),
            (std::vector<std::int32_t>{0, -1, 2, 3}));
  EXPECT_EQ(composed.apply(-1), -1);
  const std::int32_t outside[] = {4};
  EXPECT_FALSE(flags.resetFromList(4, 1, outside));
  EXPECT_EQ(flags.count, 4);
  nav::navgrh::IndexQueue queue;
  ASSERT_TRUE(queue.reserve(2));
  queue.push(7);
  EXPECT_EQ(queue.pop(), 7);
  EXPECT_TRUE(queue.isEmpty());
  EXPECT_TRUE(queue.isValid());
}

TEST(PolygonMesh, ExtractFaces) {
  PolygonMesh source, part;
  ASSERT_TRUE(twoTriangles().build(&source));
  PolygonMesh::IndexMapSet maps;
  const std::int32_t second[] = {1};
  // Keeps half-edges 3, 4 and 5 as 0, 1 and 2. The shared edge loses its partner in face 0 and
  // becomes a border, and vertex 0, used only by that face, maps to -1.
  ASSERT_TRUE(part.extractFaces(source, 1, second, &maps));
  EXPECT_EQ(part.halfEdgeCount, 3);
  EXPECT_EQ(part.loopCount, 1);
  EXPECT_EQ(part.faceCount, 1);
  EXPECT_EQ(part.vertexCount, 3);
  EXPECT_EQ(twins(part), (std::vector<std::int32_t>{-1, -1, -1}));
  EXPECT_TRUE(part.validate());
  EXPECT_EQ(maps.halfEdges.get(4), 1);
  EXPECT_EQ(maps.vertices.get(0), -1);
  // The kept vertex 1 recorded half-edge 4, which was kept.
  EXPECT_EQ(part.vertexHalfEdge[maps.vertices.get(1)], 1);
  const std::int32_t noFace[] = {2};
  EXPECT_FALSE(part.extractFaces(source, 1, noFace, &maps));
}

// Half-edges 0 and 4 of the two triangles are both borders, but 0 is followed by the paired
// half-edge 1 and 4 by the border 5, so the turned case fails. Two separate triangles fail even
// against themselves, since next and twin links from one seed reach only one of them.
TEST(PolygonMesh, Match) {
  PolygonMesh two, one, apart;
  ASSERT_TRUE(twoTriangles().build(&two));
  ASSERT_TRUE(Rings().add({0, 1, 2}).build(&one));
  ASSERT_TRUE(Rings().add({0, 1, 2}).add({3, 4, 5}).build(&apart));
  // One triangle against the same triangle set apart from a second: the
  // half-edge 1 -> 2 of `one` is a border, its image in `two` has a twin.
  struct Case {
    const char* name;
    const PolygonMesh* a;
    std::int32_t seed;
    const PolygonMesh* b;
    std::int32_t otherSeed;
    bool matched;
  } cases[] = {
      {"itself", &two, 0, &two, 0, true},
      {"itself, turned", &two, 0, &two, 4, false},
      {"unconnected triangles", &apart, 0, &apart, 0, false},
      {"one side none", &two, 0, &two, -1, false},
      {"both none", &one, -1, &one, -1, false},
      {"one triangle against two", &one, 0, &two, 0, false},
      {"a triangle against the second of two", &one, 0, &two, 3, false},
  };
  for (const Case& c : cases) {
    PolygonMesh::IndexMapSet maps;
    // Starts out as the wrong answer, so a call that returns true without setting it is caught.
    bool matched = !c.matched;
    ASSERT_TRUE(c.a->match(c.seed, *c.b, c.otherSeed, &matched, &maps)) << c.name;
    EXPECT_EQ(matched, c.matched) << c.name;
  }
  PolygonMesh::IndexMapSet maps;
  bool matched = false;
  ASSERT_TRUE(two.match(0, two, 0, &matched, &maps));
  for (std::int32_t h = 0; h < two.halfEdgeCount; ++h) EXPECT_EQ(maps.halfEdges.get(h), h);
  for (std::int32_t v = 0; v < two.vertexCount; ++v) EXPECT_EQ(maps.vertices.get(v), v);
}

// GEOS judges the border: the half-edges without twin are the boundary of
// the union of the polygons, on random cell layouts with holes.
class Geos {
 public:
  Geos() : h_(GEOS_init_r()) {}
  ~Geos() { GEOS_finish_r(h_); }
  // A copy would hold the same context, and both destructors would finish it.
  Geos(const Geos&) = delete;
  Geos& operator=(const Geos&) = delete;
  GEOSGeometry* line(double x0, double z0, double x1, double z1) const {
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(h_, 2, 2);
    GEOSCoordSeq_setXY_r(h_, s, 0, x0, z0);
    GEOSCoordSeq_setXY_r(h_, s, 1, x1, z1);
    return GEOSGeom_createLineString_r(h_, s);
  }
  // A ring must end on its first point, so one point more is written and the modulo wraps the last
  // index back to corner 0.
  GEOSGeometry* ring(const std::vector<std::pair<double, double>>& corners) const {
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(h_, static_cast<unsigned>(corners.size() + 1), 2);
    for (std::size_t i = 0; i <= corners.size(); ++i)
      GEOSCoordSeq_setXY_r(h_, s, static_cast<unsigned>(i), corners[i % corners.size()].first,
                           corners[i % corners.size()].second);
    return GEOSGeom_createPolygon_r(h_, GEOSGeom_createLinearRing_r(h_, s), nullptr, 0);
  }
  // Takes the parts.
  GEOSGeometry* unionOf(std::vector<GEOSGeometry*>& parts, int type) const {
    // The collection owns the parts from here, so destroying it below frees them too and the
    // caller must not touch the pointers again.
    GEOSGeometry* all = GEOSGeom_createCollection_r(h_, type, parts.data(), static_cast<unsigned>(parts.size()));
    GEOSGeometry* u = GEOSUnaryUnion_r(h_, all);
    GEOSGeom_destroy_r(h_, all);
    return u;
  }
  GEOSContextHandle_t h_;
};

TEST(PolygonMesh, BorderIsTheBoundaryOfTheUnion) {
  Geos geos;
  std::mt19937 random(62);
  constexpr int kSide = 6;
  // Numbers the lattice points row by row, seven to a row, so x = 2, z = 1 is 9; v % 7 and v / 7
  // give the coordinates back when the border lines are drawn.
  auto point = [](int x, int z) { return z * (kSide + 1) + x; };
  for (int layout = 0; layout < 20; ++layout) {
    Rings rings;
    // Set to all 49 points up front, since add() counts only up to the highest corner used and
    // holes can leave the last points out.
    rings.points = (kSide + 1) * (kSide + 1);
    std::vector<GEOSGeometry*> polygons;
    for (int z = 0; z < kSide; ++z)
      for (int x = 0; x < kSide; ++x) {
        if (random() % 4 == 0) continue;  // a hole
        // Clockwise with x to the right and z up; some cells split in two.
        std::int32_t a = point(x, z), b = point(x, z + 1), c = point(x + 1, z + 1), d = point(x + 1, z);
        // The split runs along a-c, once each way, so the diagonal is paired and stays off the
        // border. GEOS is handed the whole cell in both cases.
        if (random() % 2) {
          rings.add({a, b, c, d});
        } else {
          rings.add({a, b, c}).add({a, c, d});
        }
        polygons.push_back(geos.ring({{x, z}, {x, z + 1}, {x + 1, z + 1}, {x + 1, z}}));
      }
    if (polygons.empty()) continue;
    PolygonMesh m;
    ASSERT_TRUE(rings.build(&m));
    ASSERT_TRUE(m.validate());
    std::vector<GEOSGeometry*> border;
    for (std::int32_t h = 0; h < m.halfEdgeCount; ++h) {
      if (m.halfEdges[h].twin != -1) continue;
      std::int32_t v = m.halfEdges[h].vertex, w = m.halfEdges[h].endVertex;
      border.push_back(geos.line(v % (kSide + 1), v / (kSide + 1), w % (kSide + 1), w / (kSide + 1)));
    }
    GEOSGeometry* area = geos.unionOf(polygons, GEOS_MULTIPOLYGON);
    GEOSGeometry* boundary = GEOSBoundary_r(geos.h_, area);
    GEOSGeometry* edges = geos.unionOf(border, GEOS_MULTILINESTRING);
    // GEOSEquals_r returns 1 for equal, 0 for different and 2 on an exception, hence the
    // comparison with 1.
    EXPECT_EQ(GEOSEquals_r(geos.h_, boundary, edges), 1) << layout;
    double a = 0, b = 0;
    GEOSLength_r(geos.h_, boundary, &a);
    GEOSLength_r(geos.h_, edges, &b);
    EXPECT_DOUBLE_EQ(a, b) << layout;
    GEOSGeom_destroy_r(geos.h_, area);
    GEOSGeom_destroy_r(geos.h_, boundary);
    GEOSGeom_destroy_r(geos.h_, edges);
  }
}

}  // namespace
