/*
 * Checks, for a table of navigation types, the size each has with four-byte pointers, its type
 * key, and that a record can be found by that key. Expected keys are rebuilt here from CRC-32
 * values of type names, with template arguments folded in, so they do not come from the code under
 * test. Sizes are asked of a layout description and not of sizeof, which lets a build with wider
 * pointers check them. A second test pins a few native sizes.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "datacompile/type/compiled_type.h"
#include "datacompile/type/layout.h"
#include "nav/navigation_data.h"
#include "nav/shape.h"
#include "nav_fixture.h"

namespace {

using nav::CollisionSet;
using nav::Obstacle;
using nav::Ptr;
using nav::Vector;
using navtest::NavBase;
using navtest::VisBase;

// CRC-32 of the name's bytes without the terminating null, so the spelling must match to the
// character, namespaces included.
std::uint32_t crc(const char* name) {
  return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(name), static_cast<uInt>(std::strlen(name))));
}

// The template rule: the template's key, 3 times the first argument's, 17 times the second's.
std::uint32_t key(const char* name, std::uint32_t first, std::uint32_t second = 0) {
  // Unsigned arithmetic wraps modulo 2^32, and that is part of the result. A template with one
  // argument leaves the last term at 0. An argument that is itself a template passes in its own
  // key, so for a vector of pointers the factor 3 applies twice and the innermost name counts 9
  // times.
  return crc(name) + 3u * first + 17u * second;
}

// One row of the table. The type itself is gone once a row is built; the two function pointers
// stand in for it, which lets rows for unrelated types share one array.
struct Expected {
  const char* name;
  std::uint32_t (*rttiDef)();
  datacompile::TypeLayout (*layout)(const datacompile::Layout&);
  std::uint64_t size32;
  std::uint32_t key;
};

template <typename T>
Expected expect(const char* name, std::uint64_t size32, std::uint32_t key) {
  return {name, &datacompile::rttiDefOf<T>, &datacompile::layoutOf<T>, size32, key};
}

TEST(RecordLayoutTest, EveryTypeHasItsSizeInTheFourByteLayoutAndItsKey) {
  // Keys that serve as template arguments further down are worked out once here. Their order
  // matters, as the first argument is weighted 3 and the second 17.
  const std::uint32_t polygon = crc("nav::navgrh::Polygon"), navLink = crc("nav::navgrh::DirectLink");
  const std::uint32_t vertex = crc("nav::visgrh::Vertex"), visLink = crc("nav::visgrh::DirectLink");
  const std::uint32_t obstaclePtr = key("nav::Ptr", crc("nav::Obstacle"));
  // Some sizes move together: both _Vertex rows are 16 bytes above their value type (60 to 76 and
  // 36 to 52), and both _Edge rows equal their link type (12 and 16). Changing the size of Polygon
  // or of a link therefore touches more than one row.
  const Expected cases[] = {
      expect<nav::NavigationData>("NavigationData", 36, crc("nav::NavigationData")),
      expect<nav::navgrh::NavigationGraph>("NavigationGraph", 152, crc("nav::navgrh::NavigationGraph")),
      expect<nav::navgrh::Polygon>("Polygon", 60, polygon),
      expect<nav::navgrh::DirectLink>("navgrh::DirectLink", 12, navLink),
      expect<nav::navgrh::DirectLink::Edge>("DirectLink::Edge", 8, crc("nav::navgrh::DirectLink::Edge")),
      expect<nav::visgrh::VisibilityGraph>("VisibilityGraph", 92, crc("nav::visgrh::VisibilityGraph")),
      expect<nav::visgrh::VisibilityGraph::_Query>("_Query", 48, crc("nav::visgrh::VisibilityGraph::_Query")),
      expect<nav::visgrh::Vertex>("Vertex", 36, vertex),
      expect<nav::visgrh::DirectLink>("visgrh::DirectLink", 16, visLink),
      expect<nav::visgrh::DirectLink::PreprocessedInfo>("PreprocessedInfo", 20,
                                                        crc("nav::visgrh::DirectLink::PreprocessedInfo")),
      expect<NavBase>("Graph of polygons", 64, key("grh::Graph", polygon, navLink)),
      expect<VisBase>("Graph of vertices", 64, key("grh::Graph", vertex, visLink)),
      expect<NavBase::_Vertex>("_Vertex of polygons", 76, key("grh::Graph::_Vertex", polygon, navLink)),
      expect<VisBase::_Vertex>("_Vertex of vertices", 52, key("grh::Graph::_Vertex", vertex, visLink)),
      expect<NavBase::_Edge>("_Edge of polygons", 12, key("grh::Graph::_Edge", polygon, navLink)),
      expect<VisBase::_Edge>("_Edge of vertices", 16, key("grh::Graph::_Edge", vertex, visLink)),
      expect<NavBase::_AdjVertex>("_AdjVertex", 8, key("grh::Graph::_AdjVertex", polygon, navLink)),
      expect<VisBase::_AdjVertex>("_AdjVertex", 8, key("grh::Graph::_AdjVertex", vertex, visLink)),
      expect<NavBase::PathFindingData>("PathFindingData", 16, key("grh::Graph::PathFindingData", polygon, navLink)),
      expect<VisBase::PathFindingData>("PathFindingData", 16, key("grh::Graph::PathFindingData", vertex, visLink)),
      expect<NavBase::Path>("Path", 12, key("grh::Graph::Path", polygon, navLink)),
      expect<VisBase::Path>("Path", 12, key("grh::Graph::Path", vertex, visLink)),
      expect<NavBase::Queue>("Queue", 12, key("grh::Graph::Queue", polygon, navLink)),
      expect<VisBase::Queue>("Queue", 12, key("grh::Graph::Queue", vertex, visLink)),
      expect<NavBase::PathFinder>("PathFinder", 28, key("grh::Graph::PathFinder", polygon, navLink)),
      expect<VisBase::PathFinder>("PathFinder", 28, key("grh::Graph::PathFinder", vertex, visLink)),
      expect<nav::VoxelGrid>("VoxelGrid", 52, crc("nav::VoxelGrid")),
      expect<nav::Voxel>("Voxel", 12, crc("nav::Voxel")),
      expect<CollisionSet>("CollisionSet", 12, crc("nav::CollisionSet")),
      expect<CollisionSet::Part>("Part", 12, crc("nav::CollisionSet::Part")),
      expect<CollisionSet::Plane>("Plane", 28, crc("nav::CollisionSet::Plane")),
      expect<Obstacle>("Obstacle", 12, crc("nav::Obstacle")),
      expect<nav::AvoidableObstacle>("AvoidableObstacle", 52, crc("nav::AvoidableObstacle")),
      expect<nav::UnavoidableObstacle>("UnavoidableObstacle", 44, crc("nav::UnavoidableObstacle")),
      expect<Ptr<Obstacle>>("Ptr<Obstacle>", 4, obstaclePtr),
      expect<nav::Shape>("Shape", 8, crc("nav::Shape")),
      expect<r3dV>("r3dV", 12, crc("r3dV")),
      expect<Vector<r3dV>>("Vector<r3dV>", 12, 0x32FBA484u),
      expect<Vector<std::uint32_t>>("Vector<unsigned int>", 12, key("nav::Vector", crc("unsigned int"))),
      expect<Vector<std::int32_t>>("Vector<int>", 12, key("nav::Vector", crc("int"))),
      expect<Vector<float>>("Vector<float>", 12, key("nav::Vector", crc("float"))),
      expect<Vector<CollisionSet::Part>>("Vector<Part>", 12, key("nav::Vector", crc("nav::CollisionSet::Part"))),
      expect<Vector<CollisionSet::Plane>>("Vector<Plane>", 12, key("nav::Vector", crc("nav::CollisionSet::Plane"))),
      expect<Vector<nav::Voxel>>("Vector<Voxel>", 12, key("nav::Vector", crc("nav::Voxel"))),
      expect<Vector<nav::visgrh::VisibilityGraph::_Query>>(
          "Vector<_Query>", 12, key("nav::Vector", crc("nav::visgrh::VisibilityGraph::_Query"))),
      expect<Vector<nav::visgrh::DirectLink::PreprocessedInfo>>(
          "Vector<PreprocessedInfo>", 12, key("nav::Vector", crc("nav::visgrh::DirectLink::PreprocessedInfo"))),
      expect<Vector<Ptr<Obstacle>>>("Vector<Ptr<Obstacle>>", 12,
                                    crc("nav::Vector") + 3u * crc("nav::Ptr") + 9u * crc("nav::Obstacle")),
  };
  // Ties the helper to a fixed number, the one written out in the Vector<r3dV> row, so a mistake
  // in key() cannot hide behind expectations it produced itself.
  EXPECT_EQ(key("nav::Vector", crc("r3dV")), 0x32FBA484u);
  for (const Expected& c : cases) {
    // The checks in this loop do not stop the test, so a failing type is reported by name and the
    // remaining rows still run.
    datacompile::TypeLayout l = c.layout(datacompile::layout32());
    EXPECT_TRUE(l.valid) << c.name;
    EXPECT_EQ(l.size, c.size32) << c.name;
    EXPECT_EQ(c.rttiDef(), c.key) << c.name;
    EXPECT_NE(datacompile::findRttiRecord(c.key), nullptr) << c.name << " is not registered";
  }
}

// References, item pointers and virtual-table words take a pointer each here.
TEST(RecordLayoutTest, NativeRecordsWidenOnlyThePointerSizedFields) {
  // The fixed numbers here hold for pointers of 8 bytes. Vector<r3dV> goes from 12 to 16, as one
  // field widens by 4, while Plane is 28 in both layouts.
  EXPECT_EQ(sizeof(Vector<r3dV>), 16u);
  EXPECT_EQ(sizeof(Ptr<Obstacle>), sizeof(void*));
  EXPECT_EQ(sizeof(CollisionSet::Plane), 28u);
  EXPECT_EQ(sizeof(nav::Obstacle), 24u);
  EXPECT_EQ(sizeof(nav::NavigationData), 56u);
}

}  // namespace
