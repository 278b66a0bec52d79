#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/tests/log_capture.h"
#include "scene/hdl_import.h"
#include "nav/nav_mesh.h"
#include "nav_fixture.h"

namespace {

using navtest::Level;
using navtest::NavMeshTest;

bool inside(const void* p, const datacompile::ImageBuffer& b) {
  auto at = reinterpret_cast<std::uintptr_t>(p), start = reinterpret_cast<std::uintptr_t>(b.data());
  return at >= start && at < start + b.size();
}

TEST_F(NavMeshTest, TheImporterTakesNavMeshSections) {
  EXPECT_EQ(sbf2::findImportHandler("NavMesh"), mesh());
  EXPECT_EQ(nav::NavMesh::getNavigationData(), nullptr);
  EXPECT_EQ(nav::NavMesh::getNavigationGraph(), nullptr);
  EXPECT_EQ(nav::NavMesh::getVisibilityGraph(), nullptr);
}

TEST_F(NavMeshTest, OnlyVersion239IsTaken) {
  Level level;
  datacompile::ImageBuffer section;
  ASSERT_TRUE(level.write(&section));
  {
    testing_output::LogCapture log("nav");
    EXPECT_FALSE(import(section, 238));
    EXPECT_FALSE(import(section, 240));
    EXPECT_EQ(log.lines.size(), 2u) << log.text();
  }
  EXPECT_EQ(mesh()->data(), nullptr);
  ASSERT_TRUE(import(section));
  nav::NavigationData* data = nav::NavMesh::getNavigationData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(inside(data, section));
  EXPECT_EQ(nav::NavMesh::getNavigationGraph(), data->navigationGraph);
  EXPECT_EQ(nav::NavMesh::getVisibilityGraph(), data->visibilityGraph);
  datacompile::ImageBuffer other;
  ASSERT_TRUE(level.write(&other));
  EXPECT_FALSE(import(other, 240));
  EXPECT_EQ(nav::NavMesh::getNavigationData(), data);
}

TEST_F(NavMeshTest, ALoadedImageIsAnObjectGraphInPlace) {
  Level level;
  datacompile::ImageBuffer section;
  ASSERT_TRUE(level.write(&section));
  ASSERT_TRUE(import(section));
  nav::NavigationData* data = mesh()->data();
  EXPECT_STREQ(data->getTypeName(), "nav::NavigationData");
  nav::navgrh::NavigationGraph* g = data->navigationGraph;
  EXPECT_STREQ(g->getTypeName(), "nav::navgrh::NavigationGraph");
  EXPECT_STREQ(data->visibilityGraph->getTypeName(), "nav::visgrh::VisibilityGraph");
  EXPECT_EQ(data->visibilityGraph->navigationGraph, g);
  ASSERT_EQ(g->vertexCount, 2u);
  EXPECT_EQ(g->vertices[1].value.corners[2], 4);
  EXPECT_FLOAT_EQ(g->points[4].x, 20);
  EXPECT_EQ(g->edges[0].link.obstacle, dynamic_cast<nav::UnavoidableObstacle*>(g->borderObstacles[0].get()));
  EXPECT_TRUE(inside(g->grid.cells[1].polygons.items, section));
  EXPECT_EQ(data->vertexPath.capacity, 6);
  EXPECT_TRUE(inside(data->vertexPath.items, section));
  EXPECT_EQ(data->vertexPath.items[5], -1);
  // The room past the counts is there for temporaries and search records.
  EXPECT_EQ(data->visibilityGraph->vertexCapacity, 6u);
  EXPECT_EQ(data->visibilityGraph->vertices[5].adjacencyCapacity, 4);
  EXPECT_FLOAT_EQ(data->visibilityGraph->pathFinder.records[5].cost, 2000000.0f);
}

TEST_F(NavMeshTest, LoadingResetsObstaclesAndQuerySlots) {
  Level level;
  level.gate.active = 0;
  datacompile::ImageBuffer section;
  ASSERT_TRUE(level.write(&section));
  ASSERT_TRUE(import(section));
  nav::navgrh::NavigationGraph* g = nav::NavMesh::getNavigationGraph();
  nav::Obstacle* crate = g->polygonObstacles[0].get();
  nav::Obstacle* gate = g->borderObstacles[0].get();
  EXPECT_EQ(crate->active, 1u);
  EXPECT_EQ(gate->active, 1u);
  EXPECT_TRUE(crate->isActive());
  EXPECT_STREQ(crate->userData, "crate");
  EXPECT_NE(dynamic_cast<nav::AvoidableObstacle*>(crate), nullptr);
  EXPECT_NE(dynamic_cast<nav::UnavoidableObstacle*>(gate), nullptr);
  crate->setActive(0);
  EXPECT_FALSE(crate->isActive());
  nav::visgrh::VisibilityGraph* v = nav::NavMesh::getVisibilityGraph();
  EXPECT_EQ(v->vertices[0].value.owner, crate);
  ASSERT_EQ(v->queries.count, 1u);
  EXPECT_EQ(v->queries[0].inUse, 0u);
  EXPECT_EQ(v->queries[0].pathFinder.current, -1);
}

TEST_F(NavMeshTest, ReleaseForgetsOnlyTheReleasedSectionsRoot) {
  Level level;
  datacompile::ImageBuffer first, second;
  ASSERT_TRUE(level.write(&first));
  ASSERT_TRUE(level.write(&second));
  ASSERT_TRUE(import(first));
  ASSERT_TRUE(import(second));
  nav::NavigationData* secondRoot = mesh()->data();
  EXPECT_TRUE(inside(secondRoot, second));
  release(first);
  EXPECT_EQ(mesh()->data(), secondRoot);
  release(second);
  EXPECT_EQ(mesh()->data(), nullptr);
  datacompile::ImageBuffer third;
  ASSERT_TRUE(level.write(&third));
  ASSERT_TRUE(import(third));
  release(third);
  EXPECT_EQ(mesh()->data(), nullptr);
}

TEST(NavMeshSingletonTest, CreateRegistersTheImporterAndDestroyRemovesIt) {
  ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
  ASSERT_TRUE(nav::NavMesh::create());
  EXPECT_NE(sbf2::findImportHandler("NavMesh"), nullptr);
  nav::NavMesh::destroy();
  EXPECT_FALSE(nav::NavMesh::exists());
  EXPECT_EQ(nav::NavMesh::getNavigationData(), nullptr);
  EXPECT_EQ(sbf2::findImportHandler("NavMesh"), nullptr);
  sbf2::HDL_IMPORT_CLASS::destroyInstance();
}

}  // namespace
