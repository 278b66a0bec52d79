/*
 * Exercises the way from a level text or an OBJ text through NavSource and NavBuild to a finished
 * section, and for one level on to paths found in the loaded section. The refusal tests compare
 * whole error strings, so both wording and line numbers are fixed here. Generated fields feed the
 * tests that compare hashes across thread counts and bytes across repeated builds. The last test
 * loads a section through the process-wide import and mesh instances, which must be created before
 * the load and destroyed after the release, and lets GEOS judge the paths independently of the
 * navigation code.
 */
#include <geos_c.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fs/streams/file_bin_reader.h"
#include "nav/nav_mesh.h"
#include "scene/hdl_import.h"
#include "tools/navbuild/nav_build.h"
#include "tools/navbuild/obj_walkable.h"

namespace {

using tools::navbuild::NavSource;

// A 30 x 30 square round a 10 x 10 hole on a lattice of 10, a crate in the
// upper right cell, a gate on a border of the left column, two classes.
const char kLevel[] =
    "# the demo square\n"
    "point 0 0 0\npoint 10 0 0\npoint 20 0 0\npoint 30 0 0\n"
    "point 0 0 10\npoint 10 0 10\npoint 20 0 10\npoint 30 0 10\n"
    "point 0 0 20\npoint 10 0 20\npoint 20 0 20\npoint 30 0 20\n"
    "point 0 0 30\npoint 10 0 30\npoint 20 0 30\npoint 30 0 30\n"
    "polygon 0 4 5 1\npolygon 1 5 6 2\npolygon 2 6 7 3\n"
    "polygon 4 8 9 5\npolygon 6 10 11 7\n"
    "polygon 8 12 13 9\npolygon 9 13 14 10\npolygon 10 14 15 11\n"
    "avoidable crate 2 24 0 24  24 0 26  26 0 26  26 0 24\n"
    "unavoidable gate 1 5 0 20.2\n"
    "class 0.5\nclass 1\n"
    "cells 10 10\nqueries 1\n";

TEST(NavSource, MalformedLinesAreRefusedWithTheirLine) {
  const std::string points = "point 0 0 0\npoint 0 0 1\npoint 1 0 1\npoint 1 0 0\npoint 0.5 0 0.2\n";
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  } cases[] = {
      {"wound the wrong way", points + "polygon 0 3 2 1\n", "lvl:6: a polygon wound the wrong way (it must run clockwise)"},
      {"not convex", points + "polygon 0 1 2 3 4\n", "lvl:6: a polygon that is not convex"},
      {"missing point", points + "polygon 0 1 9\n", "lvl:6: a polygon names a point that is not there"},
      {"negative point", points + "polygon 0 -1 2\n", "lvl:6: a polygon names a point that is not there"},
      {"two corners", points + "polygon 0 1\n", "lvl:6: a polygon needs at least 3 corners"},
      {"on one spot", points + "polygon 0 0 1 2\n", "lvl:6: a degenerate polygon (two corners on one spot)"},
      {"no area", "point 0 0 0\npoint 1 0 0\npoint 2 0 0\npolygon 0 1 2\n", "lvl:4: a degenerate polygon (no area)"},
      {"short point", "point 1 2\n", "lvl:1: point takes three numbers"},
      {"not a number", "point 1 2 x\n", "lvl:1: point takes three numbers"},
      {"unknown", points + "\n\nwall 1\n", "lvl:8: unknown line \"wall\""},
      {"class of 0", points + "class 0\n", "lvl:6: class takes a radius above 0"},
      {"cells", points + "cells 0 1\n", "lvl:6: cells takes two sizes above 0"},
      {"queries", points + "queries 0\n", "lvl:6: queries takes a count from 1 to 64"},
      {"short outline", points + "avoidable box 1 0 0 0 1 0 0\n",
       "lvl:6: avoidable takes an outline of at least 3 points"},
      {"gate without position", points + "unavoidable gate 1 2 3\n",
       "lvl:6: unavoidable takes a name, a radius and a position"},
      {"no polygons", points, "lvl:0: no polygons"},
  };
  // Each case parses into a fresh source, so nothing a refused text left behind can reach the next
  // one.
  for (const Case& c : cases) {
    NavSource s;
    std::string error;
    EXPECT_FALSE(s.parse(c.text, "lvl", &error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
  NavSource three;
  std::string error;
  ASSERT_TRUE(three.parse(points + "point 0.5 0 1.5\npoint 0.5 0 -0.5\n"
                                   "polygon 0 1 3\npolygon 3 1 2\npolygon 1 3 6\n", "lvl", &error)) << error;
  ASSERT_EQ(three.sharedEdgeWarnings().size(), 1u);
  EXPECT_EQ(three.sharedEdgeWarnings()[0], "lvl:10: the edge 1-3 is shared by 3 polygons; it becomes border");
}

// Two floor quads, a wall standing on their far edge and the floor's
// underside: only the floor is walkable.
const char kObj[] =
    "# floor, wall and underside\n"
    "v 0 0 0\nv 10 0 0\nv 20 0 0\nv 0 0 -10\nv 10 0 -10\nv 20 0 -10\n"
    "v 0 5 -10\nv 20 5 -10\nv 99 9 99\nvt 0 0\n"
    "o floor\n"
    "f 1 2 5 4\n"
    "f 2/1 3/1 6/1 5/1\n"
    "o wall\n"
    "f 4 6 8 7\n"
    "o under\n"
    "f 1 4 5 2\n";

// Points are numbered from 0 in the order the kept faces first use them, not by their OBJ index.
// The first face, 1 2 5 4, takes points 0 to 3. The second, 2 3 6 5, finds vertices 2 and 5
// already taken as points 1 and 2 and adds 3 and 6 as points 4 and 5, hence the polygon 1 4 5 2.
TEST(ObjWalkable, UpwardFacesBecomePolygonsOverTheVerticesTheyUse) {
  NavSource s;
  std::string error;
  ASSERT_TRUE(tools::navbuild::readWalkableObj(kObj, "floor.obj", &s, &error)) << error;
  ASSERT_EQ(s.polygons.size(), 2u);
  EXPECT_EQ(s.points.size(), 6u);  // neither the wall's top nor the unused vertex
  EXPECT_EQ(s.polygonPlaces, (std::vector<std::string>{"floor.obj:13", "floor.obj:14"}));
  EXPECT_EQ(s.polygons[1], (std::vector<std::int32_t>{1, 4, 5, 2}));
  EXPECT_EQ(s.points[5].x, 20);
  EXPECT_EQ(s.points[5].z, -10);
  // The text's points follow the OBJ's, its obstacles and classes join them.
  ASSERT_TRUE(s.parse("point 30 0 0\npolygon 4 6 5\nclass 1\n", "floor.nav", &error)) << error;
  // Six points came from the OBJ, so the text's own point is number 6. The triangle 4 6 5 joins
  // the second quad along the edge 4-5, which shows that a text can refer to points it did not
  // define.
  EXPECT_EQ(s.polygons.size(), 3u);
  tools::navbuild::NavBuild build;
  ASSERT_TRUE(build.build(s, &error)) << error;
  datacompile::ImageBuffer section;
  ASSERT_TRUE(build.write(&section, &error)) << error;
  EXPECT_TRUE(tools::navbuild::checkSection(section, 2, 50, &error)) << error;
}

TEST(ObjWalkable, FacesThatCannotBeWalkableAreRefusedWithTheirLine) {
  const std::string v = "v 0 0 0\nv 10 0 0\nv 10 0 -10\nv 0 0 -10\nv 5 0 -2\n";
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  } cases[] = {
      {"not convex", v + "f 1 5 2 3 4\n", "a.obj:6: a polygon that is not convex"},
      {"on one spot", v + "f 1 1 2 3\n", "a.obj:6: a degenerate polygon (two corners on one spot)"},
      {"missing vertex", v + "\nf 1 2 9\n", "a.obj:7: a face names a vertex that is not there"},
      {"two corners", v + "f 1 2\n", "a.obj:6: a face needs at least 3 corners"},
      {"too many corners", "", "a.obj:52: a polygon has at most 50 corners"},
  };
  // A convex ring of 51 corners, clockwise over x and z.
  std::string& ring = cases[4].text;
  std::string face = "f";
  for (int i = 0; i < 51; ++i) {
    double a = -2 * 3.14159265358979 * i / 51;
    ring += "v " + std::to_string(10 * std::cos(a)) + " 0 " + std::to_string(10 * std::sin(a)) + "\n";
    face += " " + std::to_string(i + 1);
  }
  ring += face + "\n";
  for (const Case& c : cases) {
    NavSource s;
    std::string error;
    EXPECT_FALSE(tools::navbuild::readWalkableObj(c.text, "a.obj", &s, &error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

// The area GEOS judges paths against.
class Area {
 public:
  // The handle is set in the initializer list because ring() already needs it in the body. The
  // polygon takes ownership of the outer ring and the hole, so neither is destroyed separately;
  // the boundary is a geometry of its own. The shape repeats the floor of kLevel, and must change
  // with it.
  Area() : h_(GEOS_init_r()) {
    GEOSGeometry* hole[] = {ring({{10, 10}, {20, 10}, {20, 20}, {10, 20}})};
    area_ = GEOSGeom_createPolygon_r(h_, ring({{0, 0}, {30, 0}, {30, 30}, {0, 30}}), hole, 1);
    boundary_ = GEOSBoundary_r(h_, area_);
  }
  // Geometries are destroyed through the handle, so the handle goes last.
  ~Area() {
    GEOSGeom_destroy_r(h_, boundary_);
    GEOSGeom_destroy_r(h_, area_);
    GEOS_finish_r(h_);
  }
  // A copy would destroy the same geometries and handle a second time.
  Area(const Area&) = delete;
  Area& operator=(const Area&) = delete;
  // World x and z become the plane's x and y; height is ignored. Covering, unlike containing, also
  // accepts a segment that runs along the boundary. GEOS answers 2 when it fails, so comparing
  // with 1 counts a failure as not covered. The line owns the coordinate sequence, so destroying
  // the line is enough.
  bool covers(const r3dV& a, const r3dV& b) const {
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(h_, 2, 2);
    GEOSCoordSeq_setXY_r(h_, s, 0, a.x, a.z);
    GEOSCoordSeq_setXY_r(h_, s, 1, b.x, b.z);
    GEOSGeometry* line = GEOSGeom_createLineString_r(h_, s);
    bool covered = GEOSCovers_r(h_, area_, line) == 1;
    GEOSGeom_destroy_r(h_, line);
    return covered;
  }
  // The distance is taken to the boundary, outer ring and hole alike, because the distance from a
  // point inside the polygon to the polygon itself is 0.
  double clearance(const r3dV& p) const {
    GEOSGeometry* point = GEOSGeom_createPointFromXY_r(h_, p.x, p.z);
    double d = 0;
    GEOSDistance_r(h_, boundary_, point, &d);
    GEOSGeom_destroy_r(h_, point);
    return d;
  }

 private:
  // GEOS wants a closed ring, so the first corner is written again at the end: four corners make a
  // sequence of five. The caller owns the ring until it hands it to a polygon.
  GEOSGeometry* ring(std::initializer_list<std::pair<double, double>> corners) const {
    GEOSCoordSequence* q = GEOSCoordSeq_create_r(h_, static_cast<unsigned>(corners.size() + 1), 2);
    unsigned i = 0;
    for (const auto& c : corners) GEOSCoordSeq_setXY_r(h_, q, i++, c.first, c.second);
    GEOSCoordSeq_setXY_r(h_, q, i, corners.begin()->first, corners.begin()->second);
    return GEOSGeom_createLinearRing_r(h_, q);
  }
  GEOSContextHandle_t h_;
  GEOSGeometry* area_;
  GEOSGeometry* boundary_;
};

// A field of cells, each a square or two triangles cut either way, some
// left out as holes, inner corners moved off the lattice; crates stand in
// a few cells and gates on a few borders, two classes.
NavSource fieldLevel(unsigned seed, int columns, int rows) {
  // The order of the draws is part of the result. One draw more or less shifts all the later ones,
  // which changes the field and with it the hashes recorded below.
  std::mt19937 random(seed);
  NavSource s;
  std::uniform_int_distribution<int> jitter(-20, 20);
  for (int z = 0; z <= rows; ++z)
    for (int x = 0; x <= columns; ++x) {
      // Points on the rim stay on the lattice, so the field's outline is a straight rectangle.
      // Inner points move by at most 0.2 on a spacing of 2, too little to make a cell lose its
      // convexity.
      bool edge = x == 0 || z == 0 || x == columns || z == rows;
      s.points.push_back(
          r3dV{2.0f * x + (edge ? 0 : jitter(random) / 100.0f), 0, 2.0f * z + (edge ? 0 : jitter(random) / 100.0f)});
    }
  // Points are stored row by row with one more per row than there are columns: with 2 columns, the
  // point at x 1, z 1 is 1 * 3 + 1 = 4.
  auto at = [columns](int x, int z) { return z * (columns + 1) + x; };
  std::uniform_int_distribution<int> kind(0, 11);
  for (int z = 0; z < rows; ++z)
    for (int x = 0; x < columns; ++x) {
      // The order a, b, c, d goes up the left side and down the right, which is the clockwise
      // winding polygons need. The triangles below keep it.
      std::int32_t a = at(x, z), b = at(x, z + 1), c = at(x + 1, z + 1), d = at(x + 1, z);
      // Of twelve equally likely kinds, 0 leaves a hole, 1 to 3 cut along a-c, 4 and 5 cut along
      // b-d, and 6 to 11 stay whole. Gates (10) and crates (11) therefore stand only in whole
      // cells.
      int k = kind(random);
      float cx = 2.0f * x + 1, cz = 2.0f * z + 1;
      if (k == 0) continue;  // a hole
      if (k <= 3) {
        s.polygons.push_back({a, b, c});
        s.polygons.push_back({a, c, d});
      } else if (k <= 5) {
        s.polygons.push_back({a, b, d});
        s.polygons.push_back({b, c, d});
      } else {
        s.polygons.push_back({a, b, c, d});
      }
      if (k == 11)
        s.avoidable.push_back({"crate" + std::to_string(s.avoidable.size()),
                               1,
                               {{cx - 0.3f, 0, cz - 0.3f},
                                {cx - 0.3f, 0, cz + 0.3f},
                                {cx + 0.3f, 0, cz + 0.3f},
                                {cx + 0.3f, 0, cz - 0.3f}}});
      // The centre lies 0.1 above the cell's lower lattice line, so a radius of 0.2 reaches across
      // it. In the row z = 3 the line is at 6 and the gate at 6.1.
      if (k == 10) s.unavoidable.push_back({"gate" + std::to_string(s.unavoidable.size()), 0.2f, {cx, 0, cz - 0.9f}});
    }
  // This list runs parallel to the polygons, one place for each. No parser fills it here, so it is
  // sized once all cells are in.
  s.polygonPlaces.assign(s.polygons.size(), "field");
  s.classes = {0.2f, 0.45f};
  s.cellX = s.cellZ = 3;
  return s;
}

// FNV-1a over every value the build leaves in both graphs, the navigation
// graph's search state among them, which the section keeps.
class BuildHash {
 public:
  // Hashes the value's bytes as they lie in memory. A struct with padding would bring in bytes of
  // no fixed value, so structs are taken apart and added field by field.
  template <typename T>
  void add(const T& value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (unsigned char b : bytes) hash_ = (hash_ ^ b) * 1099511628211ull;
  }
  // As a non-template overload this wins over the template for vectors.
  void add(const r3dV& v) { add(v.x), add(v.y), add(v.z); }
  template <typename Finder>
  void addFinder(const Finder& f) {
    add(f.recordCount), add(f.current), add(f.cursor);
    for (std::uint32_t i = 0; i < f.recordCount; ++i)
      add(f.records[i].state), add(f.records[i].parent), add(f.records[i].cost), add(f.records[i].estimate);
    add(f.open.count), add(f.open.capacity);
    // Runs to the capacity and not to the count, so entries left behind the end of the open list
    // count as well.
    for (std::int32_t i = 0; i < f.open.capacity; ++i) add(f.open.items[i]);
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 14695981039346656037ull;
};

// A failed build is recorded as a test failure and gives 0. ASSERT macros cannot be used here
// because they return without a value.
std::uint64_t buildHash(const NavSource& source, unsigned threads) {
  tools::navbuild::NavBuild build;
  std::string error;
  if (!build.build(source, &error, threads)) {
    ADD_FAILURE() << error;
    return 0;
  }
  BuildHash h;
  const nav::visgrh::VisibilityGraph& g = *build.root.visibilityGraph;
  h.add(g.vertexCapacity), h.add(g.edgeCapacity), h.add(g.vertexCount), h.add(g.edgeCount);
  for (std::uint32_t i = 0; i < g.vertexCount; ++i) {
    const auto& v = g.vertices[i];
    h.add(v.value.polygon), h.add(v.value.corner), h.add(v.value.position), h.add(v.value.direction);
    h.add(v.adjacencyCapacity), h.add(v.adjacencyCount);
    for (std::int32_t k = 0; k < v.adjacencyCount; ++k) h.add(v.adjacency[k].vertex), h.add(v.adjacency[k].edge);
  }
  for (std::uint32_t i = 0; i < g.edgeCount; ++i) {
    const nav::visgrh::DirectLink& link = g.edges[i].link;
    h.add(link.cost), h.add(link.perClass.count);
    for (const auto& verdict : link.perClass) {
      h.add(verdict.status), h.add(verdict.cost), h.add(verdict.obstacles.count);
      // Obstacles enter by the characters of their names, since a pointer would differ from run to
      // run.
      for (const auto& o : verdict.obstacles)
        for (const char* name = o.get()->userData; *name; ++name) h.add(*name);
    }
  }
  h.addFinder(g.pathFinder);
  const nav::navgrh::NavigationGraph& n = *build.root.navigationGraph;
  for (std::uint32_t p = 0; p < n.vertexCount; ++p) {
    h.add(n.vertices[p].value.visibleVertices.count);
    for (std::uint32_t v : n.vertices[p].value.visibleVertices) h.add(v);
  }
  h.addFinder(n.pathFinder);
  return h.value();
}

// The visibility build's walks and floods run on several threads, and the
// section stays byte for byte what one thread writes, search state and all:
// the hashes are those of the build that floods each link's polygons on the
// graph right after trying the link. The small fields' floods fill most of
// their graph, the larger fields' do not.
TEST(NavBuild, SectionsAreTheSameOnAnyNumberOfThreads) {
  struct Case {
    unsigned seed;
    int columns, rows;
    std::uint64_t hash;
  };
  // The hashes are recorded results: a change to any value the hash covers needs new ones. A
  // mismatch on every thread count points to a changed result, one on some counts only to the
  // threading.
  const Case cases[] = {
      {1, 2, 1, 2472210745509109191ull},   {2, 3, 2, 5327678861122676433ull},    {3, 3, 3, 3493102197541614569ull},
      {4, 12, 9, 9602389201483078784ull},  {5, 14, 10, 17738443173476749155ull}, {6, 16, 8, 14129104191929265611ull},
      {7, 9, 12, 15415603259729506875ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    NavSource source = fieldLevel(c.seed, c.columns, c.rows);
    for (unsigned threads : {1u, 2u, 3u, 8u}) EXPECT_EQ(buildHash(source, threads), c.hash) << threads;
  }
}

// A section holds its arrays at full capacity. Builds after the first in one
// process get blocks the pool used before, and the room past each count must
// not carry what those held.
TEST(NavBuild, EveryBuildOfOneSourceWritesTheSameBytes) {
  NavSource source = fieldLevel(4, 12, 9);
  std::vector<std::vector<std::byte>> sections;
  // The build goes out of scope at the end of each round, so the next one can be given its blocks
  // again. The section's bytes are copied out because the section goes with it.
  for (int k = 0; k < 3; ++k) {
    tools::navbuild::NavBuild build;
    std::string error;
    ASSERT_TRUE(build.build(source, &error)) << error;
    datacompile::ImageBuffer section;
    ASSERT_TRUE(build.write(&section, &error)) << error;
    sections.emplace_back(section.data(), section.data() + section.size());
  }
  EXPECT_TRUE(sections[1] == sections[0]);
  EXPECT_TRUE(sections[2] == sections[0]);
}

// Takes the section through the import path, then asks for random paths and checks each one found
// against the GEOS area.
TEST(NavBuild, PathsOfTheLoadedSectionStayInTheArea) {
  NavSource source;
  std::string error;
  ASSERT_TRUE(source.parse(kLevel, "level.nav", &error)) << error;
  tools::navbuild::NavBuild build;
  ASSERT_TRUE(build.build(source, &error)) << error;
  datacompile::ImageBuffer section;
  ASSERT_TRUE(build.write(&section, &error)) << error;
  ASSERT_TRUE(tools::navbuild::checkSection(section, 1, 100, &error)) << error;

  ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
  ASSERT_TRUE(nav::NavMesh::create());
  std::unique_ptr<fs::FILE_BIN_READER> reader(
      fs::FILE_BIN_READER::createOnMemory(section.data(), section.size(), false));
  // The section and the reader are passed here and again to OnRelease, so both must live until
  // then.
  ASSERT_TRUE(nav::NavMesh::get()->OnDataImport(nullptr, nav::NavMesh::kVersion, section.data(), reader.get(), 0,
                                                nullptr));
  nav::NavigationData& data = *nav::NavMesh::get()->data();
  // The GEOS area knows only the square and its hole, so the gate is disabled before any path is
  // asked for.
  ASSERT_TRUE(data.navigationGraph->disableObstacle("gate"));
  Area area;
  std::mt19937 random(63);
  std::uniform_real_distribution<float> coordinate(0, 30);
  int found = 0;
  for (float radius : {0.5f, 1.0f}) {
    nav::visgrh::RadiusClass cls = data.visibilityGraph->selectRadiusClass(radius);
    for (int i = 0; i < 150; ++i) {
      r3dV from{coordinate(random), 0, coordinate(random)}, to{coordinate(random), 0, coordinate(random)};
      nav::StraightPath path;
      // No path is a valid answer, as random points also fall in the hole or too near a border.
      // The clearance check covers both ends, so such a start or end has to be refused rather than
      // moved.
      if (!data.findPath(from, to, cls, false, &path)) continue;
      ++found;
      ASSERT_GE(path.count, 2);
      EXPECT_FLOAT_EQ(path.points[0].x, from.x);
      EXPECT_FLOAT_EQ(path.points[0].z, from.z);
      EXPECT_FLOAT_EQ(path.last().x, to.x);
      EXPECT_FLOAT_EQ(path.last().z, to.z);
      for (int k = 0; k + 1 < path.count; ++k)
        EXPECT_TRUE(area.covers(path.points[k].position(), path.points[k + 1].position())) << i << " " << k;
      // Clearance is measured at the path's points, not along the segments between them. The 0.01
      // allows for rounding: radius 0.5 passes from 0.49.
      for (int k = 0; k < path.count; ++k)
        EXPECT_GE(area.clearance(path.points[k].position()), radius - 0.01) << i << " " << k;
    }
  }
  // Of 300 tries more than 100 must give a path; otherwise the checks above could pass with hardly
  // anything to check.
  EXPECT_GT(found, 100);
  nav::NavMesh::get()->OnRelease(nullptr, nav::NavMesh::kVersion, section.data(), reader.get(), 0);
  nav::NavMesh::destroy();
  sbf2::HDL_IMPORT_CLASS::destroyInstance();
}

}  // namespace
