/*
 * Turns a level's decal block into section bytes and, with a shader list, a geometry file.
 * scatterDecals gathers ground triangles, measures the prototypes, draws the decals and fills a
 * DecalImages whose records point into one another; buildDecals writes those records as images
 * while that set is still alive. Grass takes a further step, a sort into grid cells, and yields
 * two images where rubbish yields one. The random draws share one generator seeded once per block,
 * so the order of triangles and draws decides the result.
 */
#include "tools/levelc/decal_sections.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "datacompile/writer/image_buffer.h"
#include "game/rubbish_grass/decal_data.h"
#include "gfx/geo/vertex_attribute_tables.h"
#include "gfx/shader/shader.h"
#include "gfx/state/render_state_words.h"
#include "math/types/color.h"
#include "math/random/random.h"
#include "tools/image_writer/image_writer.h"
#include "tools/meshc/obj_mesh.h"
#include "tools/scene/scene_writer.h"

namespace levelc {

namespace {

namespace rg = game::rubbish_grass;
using Point = std::array<float, 3>;

Point minus(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Point crossed(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float length(const Point& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// A call advances the shared generator, so adding, dropping or reordering one shifts the draws
// that follow it.
float uniform() { return static_cast<float>(math::rand15()) / static_cast<float>(math::kRand15Max); }
// Linear between the two ends: {0.8, 1.2} with a draw of 0.25 gives 0.9. Equal ends still use up a
// draw.
float drawn(const float (&range)[2]) { return range[0] + (range[1] - range[0]) * uniform(); }

// Corners keep the mesh's index order, since scatter reads the facing from the winding.
struct Triangle {
  Point a, b, c;
};

// Appends triangles in the order of the block's entries, then of the mesh's groups; scatter draws
// in that same order, so reordering the entries moves decals.
bool groundOf(const DecalSource& source, const LevelSource& level, const std::filesystem::path& folder,
              tools::RunFiles& run, std::vector<Triangle>* out, std::string* error) {
  for (const auto& [meshName, material] : source.ground) {
    auto mesh = std::find_if(level.meshes.begin(), level.meshes.end(),
                             [&name = meshName](const MeshSource& m) { return m.name == name; });
    if (mesh == level.meshes.end()) return *error = "no mesh \"" + meshName + "\" for the ground", false;
    std::vector<meshc::ObjObject> objects;
    if (!meshc::loadObjObjects((folder / mesh->obj).string(), &objects, error)) return false;
    run.addInput((folder / mesh->obj).string());
    std::size_t before = out->size();
    for (const meshc::ObjObject& o : objects)
      for (const meshc::MaterialGroup& g : o.mesh.groups) {
        if (g.material != material) continue;
        auto at = [&](std::uint32_t i) {
          const float* p = o.mesh.vertices[i].position;
          return Point{p[0], p[1], p[2]};
        };
        // Written as i + 2 < size so that an incomplete last triple is skipped and an empty list
        // does not wrap below zero.
        for (std::size_t i = 0; i + 2 < g.indices.size(); i += 3)
          out->push_back({at(g.indices[i]), at(g.indices[i + 1]), at(g.indices[i + 2])});
      }
    // An entry that added nothing is an error, so a misspelt material is reported instead of
    // leaving its ground bare.
    if (out->size() == before) return *error = "the mesh \"" + meshName + "\" has no \"" + material + "\" triangles", false;
  }
  return true;
}

// The largest distance of a prototype's vertices from its origin.
bool reachOf(const DecalSource& source, const std::filesystem::path& folder, tools::RunFiles& run, float* reach,
             std::string* error) {
  *reach = 0;
  for (const auto& [obj, material] : source.prototypes) {
    meshc::ObjMesh mesh;
    if (!meshc::loadObj((folder / obj).string(), &mesh, error)) return false;
    run.addInput((folder / obj).string());
    if (std::none_of(mesh.groups.begin(), mesh.groups.end(),
                     [&wanted = material](const meshc::MaterialGroup& g) { return g.material == wanted; }))
      return *error = obj + ": no material \"" + material + "\"", false;
    // Vertices of other materials count too, so the reach can exceed the drawn part but not fall
    // short of it. The larger magnitude of the two scale ends then covers the scales drawn between
    // them.
    for (const meshc::Vertex& v : mesh.vertices)
      *reach = std::max(*reach, length({v.position[0], v.position[1], v.position[2]}));
  }
  *reach *= std::max(std::abs(source.scale[0]), std::abs(source.scale[1]));
  return true;
}

bool scatter(const DecalSource& source, const std::vector<Triangle>& ground, std::vector<rg::Decal>* out,
             std::string* error) {
  // Reseeding here makes the block independent of whatever was drawn before it.
  math::srand15(source.seed);
  const auto prototypes = static_cast<std::uint32_t>(source.prototypes.size());
  for (const Triangle& t : ground) {
    const Point ab = minus(t.b, t.a), ac = minus(t.c, t.a);
    // Front faces wind clockwise, as the level meshes do.
    Point up = crossed(ac, ab);
    // The cross product's length is twice the triangle's area, hence the 0.5 in the expected
    // count.
    const float twiceArea = length(up);
    // Drops degenerate, vertical and downward triangles before they use a draw. The negated
    // comparisons also reject NaN, and the division below needs a nonzero length.
    if (!(twiceArea > 0) || !(up[1] > 0)) continue;
    for (float& u : up) u /= twiceArea;
    const double expected = 0.5 * twiceArea * source.density;
    double whole = std::floor(expected);
    // The fraction becomes a chance of one more decal: an expected 2.3 gives 2, and 3 in about
    // three cases of ten. Small triangles thus keep the density on average instead of rounding to
    // none.
    std::uint64_t count = static_cast<std::uint64_t>(whole) + (uniform() < expected - whole ? 1 : 0);
    // Tested before the triangle's decals are appended, so the list does not grow past the limit.
    if (out->size() + count > kMaxDecals) return *error = "more than " + std::to_string(kMaxDecals) + " decals", false;
    for (std::uint64_t n = 0; n < count; ++n) {
      float r = uniform(), s = uniform();
      // Folds the far half of the parallelogram back onto the triangle: r 0.8 and s 0.6 become 0.2
      // and 0.4. Unlike redrawing, this keeps the number of draws per decal fixed.
      if (r + s > 1) r = 1 - r, s = 1 - s;
      rg::Decal d{};
      for (int k = 0; k < 3; ++k) d.position[k] = t.a[k] + r * ab[k] + s * ac[k], d.up[k] = up[k];
      // Needs at least one prototype. The index refers to source.prototypes, whose order the
      // prototype records and meshes follow.
      d.prototype = static_cast<std::uint32_t>(math::rand15()) % prototypes;
      d.a = drawn(source.scale);
      d.b = drawn(source.turn);
      d.c = drawn(source.tint);
      out->push_back(d);
    }
  }
  return true;
}

// The prototypes' meshes (only their material's triangles, about their own
// origin) in one geometry file, each drawn by an instanced mesh over its
// range in a material of the block's program.
bool buildPrototypes(const DecalSource& source, const LevelSource& level, const std::filesystem::path& folder,
                     tools::RunFiles& run, DecalImages* out, std::string* error) {
  const char* program = source.grass ? "GrassInstanced" : "RubbishInstanced";
  const std::string list = (folder / source.shader).string();
  out->shader = std::make_unique<meshc::MeshShader>();
  if (!out->shader->load(list, program, error)) return false;
  run.addInput(list);
  std::vector<meshc::ObjObject> objects;
  for (const auto& [obj, material] : source.prototypes) {
    meshc::ObjObject& o = objects.emplace_back();
    o.name = obj;
    if (!meshc::loadObj((folder / obj).string(), &o.mesh, error)) return false;
    // Leaves the wanted material's groups. reachOf has already refused a prototype without one,
    // which is why at(0) below finds a group.
    std::erase_if(o.mesh.groups, [&wanted = material](const meshc::MaterialGroup& g) { return g.material != wanted; });
  }
  out->geometryName = decalGeometryName(level, source.grass);
  if (!buildMeshGeometry(objects, std::vector<math::Vector4>(objects.size(), {0, 0, 0, 0}), out->geometryName,
                         &out->geometry, error))
    return false;
  // Borrows the string's characters, so geometryName must not change while the record is in use.
  out->geometryRecord.name = out->geometryName.c_str();
  gfx::geo::VertexLayout layout;
  layout.addAttribute(gfx::geo::kSemanticPosition, 0, gfx::geo::kTypeFloat3);
  layout.addAttribute(gfx::geo::kSemanticNormal, 0, gfx::geo::kTypeFloat3);
  layout.addAttribute(gfx::geo::kSemanticTexCoord, 0, gfx::geo::kTypeFloat2);
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const meshc::MaterialGroup& group = objects[i].mesh.groups.at(0);
    const GroupRange& range = out->geometry.groups[i].at(0);
    // protos is a deque because the prototype records keep pointers to its elements; a vector
    // would move them as it grows.
    gfx::InstanceProto& proto = out->protos.emplace_back();
    proto.geometry = &out->geometryRecord.handle;
    proto.vertexOffset = range.vertexOffset;
    proto.vertexCount = range.vertexCount;
    proto.indexOffset = range.indexOffset;
    proto.indexCount = range.indexCount;
    proto.indexSize = out->geometry.indexSize;
    proto.layout = layout;
    std::unique_ptr<gfx::Material> material(out->shader->shader()->createMaterial());
    if (!material) return *error = std::string("no material of \"") + program + "\" can be made", false;
    const float* c = group.diffuse;
    material->setColorByName("DiffuseColor", math::Color{c[0], c[1], c[2], c[3]});
    material->setPassState(0, gfx::Material::kCullWord, 0);
    material->setPassState(0, gfx::Material::kDepthWord, gfx::state_words::kDepthLessEqualWrite);
    material->setPassState(0, gfx::Material::kBlendWord, gfx::state_words::kBlendOff);
    material->setPassState(0, gfx::Material::kAlphaTestWord, gfx::state_words::kNone);
    if (source.grass) {
      float height = 0;
      // Measures just the vertices the group's triangles use, from the origin up; a mesh wholly
      // below its origin gives 0.
      for (std::uint32_t index : group.indices) height = std::max(height, objects[i].mesh.vertices[index].position[1]);
      material->setVector4ByName("TuftHeight", {height, 0, 0, 0});
    }
    // Relies on scatterDecals having sized prototypes to the same list. The raw material pointer
    // stays valid after the move below, as only its owner changes place.
    out->prototypes[i].proto = &proto;
    out->prototypes[i].material = material.get();
    out->materials.push_back(std::move(material));
  }
  return true;
}

// Writes root as a stream image that continues the section. The position handed to the writer is
// the section's present size, so offsets and padding are worked out for the final place.
template <typename T>
bool appendImage(const T& root, std::vector<std::uint8_t>* section, const DecalImages* prototypes = nullptr) {
  datacompile::ImageWriter writer;
  if (prototypes) addDecalPrototypes(*prototypes, writer);
  writer.add(&root);
  datacompile::ImageBuffer image;
  if (!writer.writeStream(image, section->size(), &root)) return false;
  auto* bytes = reinterpret_cast<const std::uint8_t*>(image.data());
  // The buffer counts from the section's first byte, so its leading part is skipped. With 10 bytes
  // present the root offset lies at 12, and the padding at 10 and 11 is copied along.
  section->insert(section->end(), bytes + section->size(), bytes + image.size());
  return true;
}

// Room for the cells of one grid.
constexpr double kMaxCells = 1 << 24;

// The grid over the decals: sorts them by cell and fills the cells. False
// for more cells than kMaxCells.
bool layOut(float cell, float reach, std::vector<rg::Decal>& decals, std::vector<rg::DecalsVoxel>* cells,
            rg::DecalsVoxels* grid) {
  Point low{}, high{};
  for (int k = 0; k < 3; ++k) low[k] = std::numeric_limits<float>::max(), high[k] = -low[k];
  for (const rg::Decal& d : decals)
    for (int k = 0; k < 3; ++k) low[k] = std::min(low[k], d.position[k]), high[k] = std::max(high[k], d.position[k]);
  // Without decals the box would stay inside out; a point at the origin gives a grid of one empty
  // cell.
  if (decals.empty()) low = high = {0, 0, 0};
  double total = 1;
  for (int k = 0; k < 3; ++k) {
    // A span of 10 with cells of 4 gives 3. A flat axis gives 0, raised to 1 so that the grid
    // keeps a cell.
    const double count = std::max(1.0, std::ceil((static_cast<double>(high[k]) - low[k]) / cell));
    total *= count;
    // Checked in double before the cast, so neither the count nor the product of counts can
    // overflow 32 bits.
    if (total > kMaxCells) return false;
    grid->origin[k] = low[k];
    grid->cellSize[k] = cell;
    grid->counts[k] = static_cast<std::uint32_t>(count);
  }
  // A decal on the upper face would land one past the end: span 8 and cell 4 give 2 cells but
  // index 2, which the min brings back to 1.
  auto cellOf = [&](const rg::Decal& d) {
    std::uint32_t at[3];
    for (int k = 0; k < 3; ++k)
      at[k] = std::min(grid->counts[k] - 1, static_cast<std::uint32_t>((d.position[k] - low[k]) / cell));
    return grid->cellIndex(at[0], at[1], at[2]);
  };
  // Stable, so decals of one cell keep their scattered order and the output does not depend on the
  // library's sort.
  std::stable_sort(decals.begin(), decals.end(), [&](const rg::Decal& a, const rg::Decal& b) { return cellOf(a) < cellOf(b); });
  cells->assign(std::size_t{grid->counts[0]} * grid->counts[1] * grid->counts[2], rg::DecalsVoxel{});
  // Gives the cells their geometric centre, which remains for empty ones. The index is split with
  // the first axis fastest: with counts 4, 3, 2, cell 17 is (1, 1, 1).
  for (std::uint32_t c = 0; c < cells->size(); ++c) {
    const std::uint32_t at[3] = {c % grid->counts[0], c / grid->counts[0] % grid->counts[1],
                                 c / (grid->counts[0] * grid->counts[1])};
    for (int k = 0; k < 3; ++k) (*cells)[c].centre[k] = low[k] + (at[k] + 0.5f) * cell;
  }
  // After the sort a cell's decals form one run, so each pass handles one occupied cell and
  // continues at the run's end.
  for (std::uint32_t i = 0; i < decals.size();) {
    const std::uint32_t c = cellOf(decals[i]);
    std::uint32_t end = i;
    Point lo = {decals[i].position[0], decals[i].position[1], decals[i].position[2]}, hi = lo;
    for (; end < decals.size() && cellOf(decals[end]) == c; ++end)
      for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], decals[end].position[k]), hi[k] = std::max(hi[k], decals[end].position[k]);
    rg::DecalsVoxel& v = (*cells)[c];
    for (int k = 0; k < 3; ++k) v.centre[k] = (lo[k] + hi[k]) * 0.5f;
    // Half the diagonal of the box around the decals' positions, plus the reach of a mesh standing
    // at its edge. Positions spanning 3 by 4 by 0 give 2.5 plus reach; a lone decal gives the
    // reach alone.
    v.radius = 0.5f * length(minus(hi, lo)) + reach;
    v.first = i;
    v.count = end - i;
    i = end;
  }
  grid->cellCount = static_cast<std::uint32_t>(cells->size());
  // Borrows the vector's storage, so cells must not be resized once the grid is filled.
  grid->cells = cells->data();
  grid->margin = 0;
  return true;
}

}  // namespace

bool scatterDecals(const DecalSource& source, const LevelSource& level, const std::filesystem::path& folder,
                   tools::RunFiles& run, DecalImages* out, std::string* error) {
  out->grass = source.grass;
  std::vector<Triangle> ground;
  float reach = 0;
  if (!groundOf(source, level, folder, run, &ground, error) || !reachOf(source, folder, run, &reach, error) ||
      !scatter(source, ground, &out->decals, error))
    return false;
  std::vector<rg::Decal>& decals = out->decals;
  // Sized once, before the lists take its address and buildPrototypes fills it by index. Without a
  // shader list the mesh and material pointers stay null.
  out->prototypes.assign(source.prototypes.size(), rg::DecalPrototype{nullptr, nullptr, 0, nullptr});
  for (const rg::Decal& d : decals) ++out->prototypes[d.prototype].decalCount;
  if (!source.shader.empty() && !buildPrototypes(source, level, folder, run, out, error)) return false;
  // Holds pointers into the vectors. layOut may still reorder the decals, since it sorts in place
  // and leaves their storage where it is.
  const rg::Decals lists{static_cast<std::uint32_t>(out->prototypes.size()), out->prototypes.data(),
                         static_cast<std::uint32_t>(decals.size()), decals.empty() ? nullptr : decals.data()};
  if (!source.grass) {
    out->rubbish = lists;
    return true;
  }
  if (!layOut(source.cell, reach, decals, &out->cells, &out->grid))
    return *error = "more than " + std::to_string(static_cast<std::uint32_t>(kMaxCells)) + " grass cells", false;
  out->grid.decals = lists;
  out->parameters = {source.recovery, source.hold, source.distance, source.strength};
  return true;
}

bool buildDecals(const DecalSource& source, const LevelSource& level, const std::filesystem::path& folder,
                 tools::RunFiles& run, BuiltDecals* out, std::string* error) {
  *out = BuiltDecals{};
  DecalImages images;
  if (!scatterDecals(source, level, folder, run, &images, error)) return false;
  out->grass = images.grass;
  out->decalCount = static_cast<std::uint32_t>(images.decals.size());
  // The parameters must go first, because the grid's image is laid out from the section's size
  // after them. Only the image with the prototype lists carries the meshes' records.
  const bool written = images.grass ? appendImage(images.parameters, &out->section) &&
                                          appendImage(images.grid, &out->section, &images)
                                    : appendImage(images.rubbish, &out->section, &images);
  if (!written) return *error = "the decals cannot be written as images", false;
  if (images.shader) {
    out->geometryFileName = std::filesystem::path(images.geometryName).filename().string();
    // Moved out after the images are written; the records refer to the geometry by name and range,
    // not to these bytes.
    out->geometryFile = std::move(images.geometry.file);
  }
  return true;
}

void addDecalPrototypes(const DecalImages& images, datacompile::ImageWriter& writer) {
  if (!images.shader) return;
  // The geometry record leads, so that its handle is bound before the
  // prototypes' load pass reads it; the program goes before the materials
  // that point at it through their base.
  writer.add(&images.geometryRecord);
  writer.add(images.shader->shader());
  // Added in source order, which is also the order of the decals' prototype indices.
  for (const gfx::InstanceProto& p : images.protos) writer.add(&p);
}

// A level named "harbour" gives "scenes/harbour/grass_decals.geo" for grass. buildDecals keeps the
// last part as the file's name.
std::string decalGeometryName(const LevelSource& level, bool grass) {
  return "scenes/" + level.name + "/" + (grass ? "grass" : "rubbish") + "_decals.geo";
}

}  // namespace levelc
