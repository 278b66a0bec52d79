#include "nav_level.h"

#include "grid_graph.h"

#include "tools/image_writer/image_writer.h"
#include "tools/image_writer/nav_writer.h"

namespace navtest {

namespace {

using nav::CollisionSet;

template <typename T>
void point(nav::Vector<T>* v, std::vector<T>& storage) {
  v->items = storage.empty() ? nullptr : storage.data();
  v->capacity = v->count = static_cast<std::uint32_t>(storage.size());
}

template <typename P, typename R>
void pointFinder(P* finder, std::vector<R>& records, std::vector<std::int32_t>& open) {
  finder->records = records.data();
  finder->recordCount = static_cast<std::uint32_t>(records.size());
  finder->open.items = open.data();
  finder->open.capacity = static_cast<std::int32_t>(open.size());
}

}  // namespace

Level::Level() {
  points = {{0, 0, 0}, {0, 0, 10}, {10, 0, 10}, {10, 0, 0}, {20, 0, 10}, {20, 0, 0}};
  corners = {{0, 1, 2, 3}, {3, 2, 4, 5}};
  polygons.resize(2);
  polygonAdjacency = {{{1, 0}}, {{0, 1}}};
  borders.resize(2);
  borders[0].link.edge = {2, 3};
  borders[1].link.edge = {3, 2};
  for (NavBase::_Edge& e : borders) e.link.obstacle = &gate;
  visible = {{0, 1, 2, 3}, {}};
  polygonObstacleLists = {{{&crate}}, {}};
  polygonRecords.resize(2);
  polygonOpen.assign(2, -1);
  cellLists = {{0}, {1}};
  cells.resize(2);
  polygonObstacles = {{&crate}};
  borderObstacles = {{&gate}};
  for (NavBase::_Vertex& p : polygons) ok = p.value.collision.reserve(1, 4) && ok;
  addWall(&polygons[0].value.collision, points[0], points[1]);
  addWall(&polygons[1].value.collision, points[4], points[5]);

  // The crate's outline runs clockwise; it was stored switched off.
  crate.userData = "crate";
  crate.active = 0;
  crate.height = 2;
  const r3dV outline[] = {{3, 0, 3}, {3, 0, 6}, {6, 0, 6}, {6, 0, 3}};
  ok = crate.outline.reserve(4) && ok;
  ok = crate.polygons.reserve(4) && ok;
  for (const r3dV& p : outline) crate.outline.push(p), crate.polygons.push(0);
  ok = crate.buildCollisionSet() && ok;

  gate.userData = "gate";
  gate.radius = 1;
  gate.position = {10, 0, 5};
  gate.polygon = 0;
  ok = gate.collisionSet.reserve(1, 4) && ok;
  addWall(&gate.collisionSet, points[2], points[3]);

  navigation.grid.min = {0, 0, 0};
  navigation.grid.max = {20, 0, 10};
  navigation.grid.cellSizeX = navigation.grid.cellSizeZ = 10;
  navigation.grid.columns = 2;
  navigation.grid.rows = 1;
  navigation.vertexCount = navigation.savedVertexCount = 2;
  navigation.edgeCount = navigation.savedEdgeCount = 2;

  // The crate's corners, just outside it; each sees its two neighbours.
  const r3dV away[] = {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}};
  vertices.resize(6);
  vertexAdjacency.assign(6, std::vector<VisBase::_AdjVertex>(4));
  for (int i = 0; i < 4; ++i) {
    nav::visgrh::Vertex& v = vertices[static_cast<std::size_t>(i)].value;
    v.polygon = 0;
    v.corner = i;
    v.position = {outline[i].x + 0.01f * away[i].x, 0, outline[i].z + 0.01f * away[i].z};
    v.direction = away[i];
    v.owner = &crate;
    vertexAdjacency[static_cast<std::size_t>(i)][0] = {(i + 1) % 4, i};
    vertexAdjacency[static_cast<std::size_t>(i)][1] = {(i + 3) % 4, (i + 3) % 4};
    vertices[static_cast<std::size_t>(i)].adjacencyCount = 2;
    vertices[static_cast<std::size_t>(i)].savedAdjacencyCount = 2;
  }
  links.resize(12);
  verdicts.assign(4, std::vector<nav::visgrh::DirectLink::PreprocessedInfo>(2));
  blockers = {{&crate}, {&gate}};
  for (auto& classes : verdicts) {
    classes[0].status = 0;
    classes[0].cost = 3;
    classes[1].status = 2;
  }
  visibility.vertexCount = visibility.savedVertexCount = 4;
  visibility.edgeCount = visibility.savedEdgeCount = 4;
  vertexRecords.resize(6);
  vertexOpen.assign(6, -1);
  // The stored slot says busy and searching: loading frees it.
  queries.resize(1);
  queries[0].inUse = 1;
  queryRecords.resize(6);
  queryOpen.assign(6, -1);
  radiusClasses = {0.5f, 1.0f};
  visibility.navigationGraph = &navigation;

  root.navigationGraph = &navigation;
  root.visibilityGraph = &visibility;
  root.polygonPath.items = nav::detail::allocateArray<std::int32_t>(2);
  root.polygonPath.capacity = 2;
  root.vertexPath.items = nav::detail::allocateArray<std::int32_t>(6);
  root.vertexPath.capacity = 6;
  // Reserved path buffers hold -1 throughout.
  ok = root.polygonPath.items && root.vertexPath.items && ok;
  for (int i = 0; ok && i < 6; ++i) root.vertexPath.items[i] = root.polygonPath.items[i % 2] = -1;
  link();
  queries[0].pathFinder.current = 3;
}

// The graphs free what they reserved; this level's arrays are the vectors
// above, so the graphs let go of them first.
Level::~Level() {
  for (NavBase::_Vertex& p : polygons) {
    p.value.collision.freeStorage();
    p.value.corners = {};
    p.value.obstacles = {};
    p.value.visibleVertices = {};
  }
  navigation.vertices = nullptr;
  navigation.edges = nullptr;
  navigation.pathFinder.records = nullptr;
  navigation.pathFinder.open.items = nullptr;
  navigation.points = {};
  navigation.polygonObstacles = {};
  navigation.borderObstacles = {};
  navigation.grid.cells = {};
  visibility.vertices = nullptr;
  visibility.edges = nullptr;
  visibility.pathFinder.records = nullptr;
  visibility.pathFinder.open.items = nullptr;
  for (auto& q : queries) q.pathFinder.records = nullptr, q.pathFinder.open.items = nullptr;
  visibility.queries = {};
  visibility.radiusClasses = {};
}

void Level::link() {
  for (std::size_t i = 0; i < polygons.size(); ++i) {
    nav::navgrh::Polygon& p = polygons[i].value;
    point(&p.corners, corners[i]);
    point(&p.visibleVertices, visible[i]);
    point(&p.obstacles, polygonObstacleLists[i]);
    polygons[i].adjacency = polygonAdjacency[i].data();
    polygons[i].adjacencyCapacity = polygons[i].adjacencyCount = polygons[i].savedAdjacencyCount =
        static_cast<std::int32_t>(polygonAdjacency[i].size());
  }
  navigation.vertices = polygons.data();
  navigation.vertexCapacity = static_cast<std::uint32_t>(polygons.size());
  navigation.edges = borders.data();
  navigation.edgeCapacity = static_cast<std::uint32_t>(borders.size());
  pointFinder(&navigation.pathFinder, polygonRecords, polygonOpen);
  point(&navigation.points, points);
  point(&navigation.polygonObstacles, polygonObstacles);
  point(&navigation.borderObstacles, borderObstacles);
  for (std::size_t i = 0; i < cells.size(); ++i) point(&cells[i].polygons, cellLists[i]);
  point(&navigation.grid.cells, cells);

  for (std::size_t i = 0; i < vertices.size(); ++i) {
    vertices[i].adjacency = vertexAdjacency[i].data();
    vertices[i].adjacencyCapacity = static_cast<std::int32_t>(vertexAdjacency[i].size());
  }
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    point(&links[i].link.perClass, verdicts[i]);
    for (auto& verdict : verdicts[i]) point(&verdict.obstacles, blockers);
  }
  visibility.vertices = vertices.data();
  visibility.vertexCapacity = static_cast<std::uint32_t>(vertices.size());
  visibility.edges = links.data();
  visibility.edgeCapacity = static_cast<std::uint32_t>(links.size());
  pointFinder(&visibility.pathFinder, vertexRecords, vertexOpen);
  for (auto& q : queries) pointFinder(&q.pathFinder, queryRecords, queryOpen);
  point(&visibility.queries, queries);
  point(&visibility.radiusClasses, radiusClasses);
}

bool Level::write(datacompile::ImageBuffer* section) {
  datacompile::ImageWriter writer;
  writer.add(&root);
  writer.add(&crate);
  writer.add(&gate);
  return ok && writer.writeStream(*section, 0, &root);
}

}  // namespace navtest
