// Feeds arbitrary bytes to the "NavMesh" importer as one section: it must
// refuse the section or take an image whose counts and indices the queries
// can trust. The collision-set queries then run over every set it took, and
// the point and path queries from the polygons' first corners.
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/log/log_tracer.h"
#include "datacompile/writer/image_buffer.h"
#include "scene/hdl_import.h"
#include "fs/streams/file_bin_reader.h"
#include "nav/nav_mesh.h"
#include "nav/navigation_data.h"

namespace {

class Quiet : public vel::LogTracer {
 public:
  void trace(const vel::LogRecord&) override {}
};

float gSeen = 0;

void probe(nav::CollisionSet& set, const r3dV& p) {
  float d = 0;
  r3dV at{}, n{};
  nav::CollisionSet::PartList list;
  gSeen += set.containsPoint(p, 0.5f) ? 1.0f : 0.0f;
  gSeen += set.castSegment(p, r3dV{p.x + 3, p.y, p.z - 2}, 0.25f, &d, &at, &n) ? d : 0.0f;
  set.collectPartsNear(p, 0.5f, 4, &list);
  if (list.findFreePoint(p, 0.5f, 4, 0.05f, nullptr, &at)) gSeen += at.x;
}

// What the walking characters will read: polygons with their corners and
// sets, the obstacles of both lists, the corners of the visibility graph.
void walk(nav::NavigationData& data) {
  nav::navgrh::NavigationGraph& g = *data.navigationGraph;
  for (std::uint32_t i = 0; i < g.vertexCount; ++i) {
    nav::navgrh::Polygon& polygon = g.vertices[i].value;
    r3dV p = polygon.corners.count ? g.points[static_cast<std::uint32_t>(polygon.corners[0])] : polygon.normal;
    probe(polygon.collision, p);
    for (nav::Ptr<nav::Obstacle>& o : polygon.obstacles) gSeen += o->isActive() ? 1.0f : 0.0f;
  }
  for (nav::Ptr<nav::Obstacle>& o : g.polygonObstacles) {
    auto& crate = static_cast<nav::AvoidableObstacle&>(*o.get());
    probe(crate.collisionSet, crate.outline.count ? crate.outline[0] : r3dV{});
  }
  for (nav::Ptr<nav::Obstacle>& o : g.borderObstacles) {
    auto& gate = static_cast<nav::UnavoidableObstacle&>(*o.get());
    probe(gate.collisionSet, gate.position);
  }
  nav::visgrh::VisibilityGraph& v = *data.visibilityGraph;
  nav::visgrh::RadiusClass cls = v.selectRadiusClass(0.5f);
  r3dV previous{};
  for (std::uint32_t i = 0; i < g.vertexCount && i < 8; ++i) {
    const nav::navgrh::Polygon& polygon = g.vertices[i].value;
    if (polygon.corners.count == 0) continue;
    r3dV p = g.points[static_cast<std::uint32_t>(polygon.corners[0])];
    std::int32_t found;
    r3dV at;
    if (g.findClosestPolygon(p, &found, &at)) gSeen += at.y;
    if (g.placePoint(p, 0.5f, 1, &at, &found)) gSeen += at.x;
    nav::StraightPath path;
    if (data.findPath(previous, p, cls, false, &path)) gSeen += path.length;
    previous = p;
  }
  for (std::uint32_t i = 0; i < v.vertexCount; ++i) {
    const nav::visgrh::Vertex& corner = v.vertices[i].value;
    if (corner.owner && corner.corner >= 0) gSeen += corner.owner->outline[static_cast<std::uint32_t>(corner.corner)].x;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Quiet quiet;
  static const bool ready =
      (vel::registerLogTracer(&quiet), sbf2::HDL_IMPORT_CLASS::createInstance()) && nav::NavMesh::create();
  if (!ready) return 0;
  datacompile::ImageBuffer section;
  if (!section.allocate(size ? size : 1, 16)) return 0;
  if (size) std::memcpy(section.data(), data, size);
  std::unique_ptr<fs::FILE_BIN_READER> reader(fs::FILE_BIN_READER::createOnMemory(section.data(), size, false));
  nav::NavMesh* mesh = nav::NavMesh::get();
  if (!mesh->OnDataImport(nullptr, nav::NavMesh::kVersion, section.data(), reader.get(), 0, nullptr)) return 0;
  walk(*mesh->data());
  reader->InitRead(section.data(), size);
  mesh->OnRelease(nullptr, nav::NavMesh::kVersion, section.data(), reader.get(), 0);
  return 0;
}
