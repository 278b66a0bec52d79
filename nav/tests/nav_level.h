#pragma once

#include <cstdint>
#include <vector>

#include "datacompile/writer/image_buffer.h"
#include "nav/navigation_data.h"

namespace navtest {

using NavBase = grh::Graph<nav::navgrh::Polygon, nav::navgrh::DirectLink>;
using VisBase = grh::Graph<nav::visgrh::Vertex, nav::visgrh::DirectLink>;

// A small level built natively, for the image writer: two square polygons
// side by side, x 0..10 and 10..20, z 0..10, with a 2 x 1 grid; a crate (an
// avoidable obstacle, x and z 3..6) in the first polygon and a gate (an
// unavoidable obstacle) on their border; a visibility graph over the crate's
// four corners with room for two temporary vertices, two radius classes and
// one query slot. Tests change it before they write it.
struct Level {
  Level();
  ~Level();
  Level(const Level&) = delete;
  Level& operator=(const Level&) = delete;

  bool ok = true;  // every reservation succeeded

  // The stream-form section the importer reads.
  bool write(datacompile::ImageBuffer* section);

  std::vector<r3dV> points;
  std::vector<NavBase::_Vertex> polygons;
  std::vector<std::vector<NavBase::_AdjVertex>> polygonAdjacency;
  std::vector<NavBase::_Edge> borders;
  std::vector<std::vector<std::int32_t>> corners;
  std::vector<std::vector<std::uint32_t>> visible;
  std::vector<std::vector<nav::Ptr<nav::Obstacle>>> polygonObstacleLists;
  std::vector<NavBase::PathFindingData> polygonRecords;
  std::vector<std::int32_t> polygonOpen;
  std::vector<nav::Voxel> cells;
  std::vector<std::vector<std::uint32_t>> cellLists;
  std::vector<nav::Ptr<nav::Obstacle>> polygonObstacles, borderObstacles;

  std::vector<VisBase::_Vertex> vertices;
  std::vector<std::vector<VisBase::_AdjVertex>> vertexAdjacency;
  std::vector<VisBase::_Edge> links;
  std::vector<std::vector<nav::visgrh::DirectLink::PreprocessedInfo>> verdicts;
  std::vector<nav::Ptr<nav::Obstacle>> blockers;
  std::vector<VisBase::PathFindingData> vertexRecords, queryRecords;
  std::vector<std::int32_t> vertexOpen, queryOpen;
  std::vector<nav::visgrh::VisibilityGraph::_Query> queries;
  std::vector<float> radiusClasses;

  nav::AvoidableObstacle crate;
  nav::UnavoidableObstacle gate;
  nav::navgrh::NavigationGraph navigation;
  nav::visgrh::VisibilityGraph visibility;
  nav::NavigationData root;

  // Points the vectors and arrays at the storage above (the constructor does;
  // call it again after resizing any of it).
  void link();
};

}  // namespace navtest
