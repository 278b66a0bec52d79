/*
 * Turns a parsed source into two linked graphs, writes them as an image section and can load that
 * section again to test it. build() makes the polygon mesh, then the navigation graph with its
 * obstacles, then the visibility graph from both. write() dereferences the navigation graph, so it
 * must follow a successful build(). checkSection() uses none of the builder's state and works from
 * the written bytes alone. The builder owns the graphs and the name strings, while root only
 * points at the graphs.
 */
#include "tools/navbuild/nav_build.h"

#include <cstring>
#include <random>

#include "scene/hdl_import.h"
#include "fs/streams/file_bin_reader.h"
#include "nav/nav_mesh.h"
#include "tools/image_writer/image_writer.h"
#include "tools/image_writer/nav_writer.h"

namespace tools::navbuild {

namespace {

// How far an obstacle may stand off the polygons and still be placed.
constexpr float kPlacement = 0.5f;

}  // namespace

// The graphs are freed in the body and names_ only after it, so the obstacles' userData stays
// valid as long as the graphs do. The visibility graph was built on the navigation graph and goes
// first.
NavBuild::~NavBuild() {
  // The graphs are the builder's, not the root's.
  root.navigationGraph = nullptr;
  root.visibilityGraph = nullptr;
  visibility_.reset();
  navigation_.reset();
}

bool NavBuild::build(const NavSource& source, std::string* error, unsigned threads) {
  // The rings are flattened for the mesh: counts holds the corners per polygon, indices all rings
  // end to end. Rings 0 1 2 and 2 1 3 4 give counts 3 4 and indices 0 1 2 2 1 3 4.
  std::vector<std::int32_t> counts, indices;
  for (const auto& ring : source.polygons) {
    counts.push_back(static_cast<std::int32_t>(ring.size()));
    indices.insert(indices.end(), ring.begin(), ring.end());
  }
  nav::navgrh::PolygonMesh mesh;
  navigation_ = std::make_unique<nav::navgrh::NavigationGraph>();
  visibility_ = std::make_unique<nav::visgrh::VisibilityGraph>();
  root.navigationGraph = navigation_.get();
  root.visibilityGraph = visibility_.get();
  if (!mesh.buildFromPolygons(source.pointCount(), source.polygonCount(), counts.data(),
                              static_cast<std::int32_t>(indices.size()), indices.data()) ||
      !navigation_->build(source, mesh, source.cellX, source.cellZ) ||
      !navigation_->reserveObstacles(static_cast<std::uint32_t>(source.avoidable.size()),
                                     static_cast<std::uint32_t>(source.unavoidable.size()))) {
    *error = "the navigation graph cannot be built (out of memory or a grid too fine)";
    return false;
  }
  // Copies the text with its terminator into a buffer of its own. When names_ grows it moves the
  // owning pointers, not the characters, so the addresses handed out earlier stay good.
  auto name = [&](const std::string& text) {
    names_.push_back(std::make_unique<char[]>(text.size() + 1));
    std::memcpy(names_.back().get(), text.c_str(), text.size() + 1);
    return names_.back().get();
  };
  for (const Avoidable& a : source.avoidable) {
    auto obstacle = std::make_unique<nav::AvoidableObstacle>();
    obstacle->userData = name(a.name);
    obstacle->height = a.height;
    if (!obstacle->outline.reserve(static_cast<std::uint32_t>(a.outline.size())) ||
        !obstacle->polygons.reserve(static_cast<std::uint32_t>(a.outline.size()))) {
      *error = "out of memory";
      return false;
    }
    for (const r3dV& p : a.outline) obstacle->outline.push(p), obstacle->polygons.push(-1);
    // Until this succeeds the unique_ptr owns the obstacle, so a refused one is freed on return.
    // Without the release() below, an accepted one would have two owners.
    if (!navigation_->addPolygonObstacle(obstacle.get(), kPlacement)) {
      *error = "the avoidable obstacle \"" + a.name + "\" stands on no polygon";
      return false;
    }
    obstacle.release();  // the graph owns it now
  }
  for (const Unavoidable& u : source.unavoidable) {
    auto obstacle = std::make_unique<nav::UnavoidableObstacle>();
    obstacle->userData = name(u.name);
    obstacle->radius = u.radius;
    obstacle->position = u.position;
    if (!navigation_->addBorderObstacle(obstacle.get(), kPlacement)) {
      *error = "the unavoidable obstacle \"" + u.name + "\" stands on no polygon";
      return false;
    }
    obstacle.release();
  }
  // The walls come after the border obstacles are placed, and the visibility graph after the
  // walls, since it reads the navigation graph. The path buffers come last because their sizes are
  // taken from the graphs' capacities.
  if (!navigation_->addBorderObstacleWalls() ||
      !visibility_->build(mesh, navigation_.get(), source.queries, source.classes.data(),
                          static_cast<std::uint32_t>(source.classes.size()), threads) ||
      !root.vertexPath.reserve(visibility_->vertexCapacity) || !root.polygonPath.reserve(navigation_->vertexCapacity)) {
    *error = "the visibility graph cannot be built (out of memory)";
    return false;
  }
  return true;
}

bool NavBuild::write(datacompile::ImageBuffer* section, std::string* error) {
  datacompile::ImageWriter writer;
  writer.add(&root);
  // The lists hold base pointers and the cast is unchecked, so it relies on build() passing only
  // avoidable obstacles to addPolygonObstacle() and only unavoidable ones to addBorderObstacle().
  for (const nav::Ptr<nav::Obstacle>& o : navigation_->polygonObstacles)
    writer.add(static_cast<const nav::AvoidableObstacle*>(o.get()));
  for (const nav::Ptr<nav::Obstacle>& o : navigation_->borderObstacles)
    writer.add(static_cast<const nav::UnavoidableObstacle*>(o.get()));
  if (writer.writeStream(*section, 0, &root)) return true;
  *error = "the image writer refused the graphs";
  return false;
}

namespace {

// The registry and the importer for one check.
struct Importer {
  Importer() { ok = sbf2::HDL_IMPORT_CLASS::createInstance() && nav::NavMesh::create(); }
  ~Importer() {
    nav::NavMesh::destroy();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
  }
  bool ok;
};

}  // namespace

bool checkSection(const datacompile::ImageBuffer& written, std::uint32_t seed, int queries, std::string* error) {
  // The importer relocates the section in place: it gets a copy.
  datacompile::ImageBuffer section;
  if (!section.allocate(written.size(), 16)) {
    *error = "out of memory";
    return false;
  }
  std::memcpy(section.data(), written.data(), written.size());
  // Locals die in reverse order: the reader, then the importer, then the section, so the bytes
  // outlive both of their users.
  Importer importer;
  std::unique_ptr<fs::FILE_BIN_READER> reader(
      fs::FILE_BIN_READER::createOnMemory(section.data(), section.size(), false));
  if (!importer.ok || !nav::NavMesh::get()->OnDataImport(nullptr, nav::NavMesh::kVersion, section.data(),
                                                         reader.get(), 0, nullptr)) {
    *error = "the importer refused the section";
    return false;
  }
  nav::NavigationData& data = *nav::NavMesh::get()->data();
  nav::navgrh::NavigationGraph& g = *data.navigationGraph;
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::uint32_t> pick(0, g.vertexCount - 1);
  std::uniform_real_distribution<float> weight(0.1f, 1);
  // A random point inside polygon p, kept clear of the walls for the radius.
  auto pointIn = [&](std::uint32_t p, float radius, r3dV* out) {
    nav::navgrh::PolygonVertices ring;
    g.getPolygonVertices(static_cast<std::int32_t>(p), &ring);
    r3dV sum{};
    float total = 0;
    for (std::int32_t k = 0; k < ring.count; ++k) {
      // Weights from 0.1 up to 1 put the average strictly inside a convex ring and keep total
      // above zero. In a triangle with weights 0.8, 0.4 and 0.4, the first corner counts for half.
      float w = weight(random);
      sum = r3dV{sum.x + w * ring.points[k].x, sum.y + w * ring.points[k].y, sum.z + w * ring.points[k].z};
      total += w;
    }
    std::int32_t placed;
    return g.placePoint(r3dV{sum.x / total, sum.y / total, sum.z / total}, radius, 3 * radius + 1, out, &placed);
  };
  for (float radius : data.visibilityGraph->radiusClasses) {
    nav::visgrh::RadiusClass cls = data.visibilityGraph->selectRadiusClass(radius);
    for (int i = 0; i < queries; ++i) {
      std::uint32_t a = pick(random), b = pick(random);
      r3dV from, to;
      // Unconnected polygons or a point that cannot be placed say nothing about findPath(), so the
      // pair is skipped. It still uses up its turn, so fewer than `queries` paths may be tried.
      if (!g.polygonsConnected(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b)) ||
          !pointIn(a, radius, &from) || !pointIn(b, radius, &to))
        continue;
      nav::StraightPath path;
      if (data.findPath(from, to, cls, false, &path)) continue;
      *error = "no path for radius " + std::to_string(radius) + " from (" + std::to_string(from.x) + ", " +
               std::to_string(from.z) + ") to (" + std::to_string(to.x) + ", " + std::to_string(to.z) + ")";
      return false;
    }
  }
  nav::NavMesh::get()->OnRelease(nullptr, nav::NavMesh::kVersion, section.data(), reader.get(), 0);
  return true;
}

}  // namespace tools::navbuild
