/*
 * Makes the static shadow grid of a level and writes it as a section. buildStaticShadows is the
 * entry: it does nothing without a staticshadows line, and otherwise has buildShadowImage fill a
 * ShadowImage and shadowSection write it. The grid comes either from a grey PNG or from
 * bakeShadows, which puts the level's triangles into a temporary physics world and casts rays
 * through it. Both ways end in setGrid, which ties the record to the finished values.
 */
#include "tools/levelc/static_shadows_bake.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/environment/environment_object.h"
#include "game/render/render_settings.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/shape.h"
#include "platform/physics/world.h"
#include "tools/image_writer/image_writer.h"
#include "tools/meshc/obj_mesh.h"
#include "tools/scene/scene_writer.h"

// An own copy of the PNG reader: the texture converter keeps its copy to itself.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace levelc {

namespace {

namespace pp = platform::physics;

// The bake writes this value to all cells first, so only shaded cells are touched afterwards.
constexpr std::uint8_t kLit = 255;
// Where the ray toward the light starts above the ground it found.
constexpr float kLift = 0.05f;
// Cells along one side; more would not fit the grid's 32-bit count.
constexpr double kMaxCells = 65536.0;

// Call this after the values have their final size: the record keeps a bare pointer into the
// vector, which a later resize could leave dangling.
void setGrid(ShadowImage* out, std::uint32_t width, std::uint32_t height, float minX, float minZ, float maxX,
             float maxZ) {
  out->grid.values.count = static_cast<std::uint32_t>(out->values.size());
  out->grid.values.items = out->values.data();
  out->grid.width = width;
  out->grid.height = height;
  out->grid.minX = minX;
  out->grid.minZ = minZ;
  out->grid.maxX = maxX;
  out->grid.maxZ = maxZ;
}

}  // namespace

bool bakeShadows(const GroundMesh& ground, float cell, std::uint8_t shade, float xzAngle, float yAngle,
                 ShadowImage* out, std::string* error) {
  std::size_t vertexCount = ground.vertices.size() / 3;
  if (ground.indices.size() < 3 || vertexCount == 0) return *error = "no triangles to bake the shadows over", false;
  float lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    lo[k] = std::numeric_limits<float>::max();
    hi[k] = std::numeric_limits<float>::lowest();
  }
  for (std::size_t i = 0; i < vertexCount; ++i)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], ground.vertices[3 * i + k]);
      hi[k] = std::max(hi[k], ground.vertices[3 * i + k]);
    }
  // Rounded up to whole cells: an extent of 10 with cells of 4 gives 3 columns, which cover 12. An
  // extent of 0 would give no column, so the count is raised to 1 below.
  double columns = std::ceil((static_cast<double>(hi[0]) - lo[0]) / cell);
  double rows = std::ceil((static_cast<double>(hi[2]) - lo[2]) / cell);
  columns = std::max(columns, 1.0);
  rows = std::max(rows, 1.0);
  // Tested while the counts are still doubles, because converting a double that does not fit to a
  // 32-bit integer is undefined.
  if (columns > kMaxCells || rows > kMaxCells) return *error = "the shadow cells are too small for the level", false;
  auto width = static_cast<std::uint32_t>(columns), height = static_cast<std::uint32_t>(rows);

  cstl::RefPtr<pp::Shape> mesh = pp::Shape::createTriangleMesh(
      ground.vertices.data(), static_cast<int>(vertexCount), ground.indices.data(),
      static_cast<int>(ground.indices.size() / 3));
  cstl::RefPtr<pp::Shape> tree = mesh ? pp::Shape::createBvTree(mesh.get()) : cstl::RefPtr<pp::Shape>();
  if (!tree) return *error = "the level's triangles make no mesh to bake the shadows over", false;
  float reach = 0;
  // The largest coordinate by size on any axis sets the world's extent, so a level far from the
  // origin still lies inside it: a reach of 100 gives a half extent of 210.
  for (int k = 0; k < 3; ++k) reach = std::max({reach, std::fabs(lo[k]), std::fabs(hi[k])});
  pp::WorldCinfo cinfo;
  cinfo.broadPhaseHalfExtent = 2 * reach + 10;
  cinfo.broadPhaseBorderBehaviour = pp::kBorderDoNothing;
  cstl::RefPtr<pp::World> world = pp::World::create(cinfo);
  pp::RigidBodyInfo info;
  info.shape = tree.get();
  info.motionType = pp::kMotionFixed;
  info.mass = 0;
  cstl::RefPtr<pp::RigidBody> body = pp::RigidBody::create(info);
  if (!world || !body || !world->addRigidBody(body.get()))
    return *error = "no physics world to bake the shadows in", false;

  // The presets' rule turns (0, 0, 1) up by the second angle: the vector
  // points from the ground toward a light above the horizon.
  math::Vector4 light = game::lightDirection(xzAngle, yAngle);
  // Far enough to leave the level's box from any point in it.
  float span = std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]) + 1;
  // The margin of 1 on both sides starts the downward ray clear of the highest triangle and gives
  // it a length even over perfectly flat ground, where hi[1] equals lo[1].
  float top = hi[1] + 1, bottom = lo[1] - 1;
  out->values.assign(std::size_t{width} * height, static_cast<char>(kLit));
  for (std::uint32_t r = 0; r < height; ++r)
    for (std::uint32_t c = 0; c < width; ++c) {
      // Samples the middle of the cell: with lo[0] 0 and cells of 2, column 3 is tested at x 7.
      float x = lo[0] + (static_cast<float>(c) + 0.5f) * cell;
      float z = lo[2] + (static_cast<float>(r) + 0.5f) * cell;
      pp::CastHit down{};
      // No ground below the centre: the cell keeps the lit value.
      if (!world->castRay({x, top, z, 0}, {x, bottom, z, 0}, 0, down)) continue;
      // Without the lift the second ray would start on the very triangle just found and could hit
      // it at once.
      pp::Vector4 from = {x, down.point.y + kLift, z, 0};
      pp::Vector4 to = {from.x + light.x * span, from.y + light.y * span, from.z + light.z * span, 0};
      pp::CastHit blocked{};
      // Any hit on the way counts, however far off. Rows follow one another: with a width of 5,
      // row 2 and column 3 is value 13.
      if (world->castRay(from, to, 0, blocked)) out->values[std::size_t{r} * width + c] = static_cast<char>(shade);
    }
  world->removeRigidBody(body.get());
  // The upper bounds come from the cell counts, not from the triangles, so that the bounds divided
  // by width and height give back the cell size.
  setGrid(out, width, height, lo[0], lo[2], lo[0] + static_cast<float>(width) * cell,
          lo[2] + static_cast<float>(height) * cell);
  return true;
}

bool shadowsFromPicture(const std::string& file, const std::string& bytes, const float (&bounds)[4],
                        ShadowImage* out, std::string* error) {
  int w = 0, h = 0, channels = 0;
  // Asked before loading, because stb_image's 8-bit loader quietly reduces 16-bit pictures to 8
  // bits.
  if (stbi_is_16_bit_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size())))
    return *error = file + ": not an 8-bit grey picture", false;
  stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                          static_cast<int>(bytes.size()), &w, &h, &channels, 1);
  if (!pixels) return *error = file + ": not a picture stb_image reads", false;
  // channels holds the file's own count even though one channel was requested, so a colour picture
  // is refused here instead of being taken as converted to grey.
  if (channels != 1) {
    stbi_image_free(pixels);
    return *error = file + ": not an 8-bit grey picture", false;
  }
  out->values.assign(reinterpret_cast<const char*>(pixels), reinterpret_cast<const char*>(pixels) + std::size_t(w) * h);
  stbi_image_free(pixels);
  setGrid(out, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), bounds[0], bounds[1], bounds[2],
          bounds[3]);
  return true;
}

bool shadowSection(const ShadowImage& image, std::vector<std::uint8_t>* section, std::string* error) {
  datacompile::ImageWriter writer;
  writer.add(&image.grid);
  // The record's values pointer leads into the image, which must therefore stay alive and
  // unchanged until the section is written.
  if (!tools::scene::imageSection(writer, &image.grid, section))
    return *error = "the static shadows cannot be written as an image", false;
  return true;
}

bool buildShadowImage(const LevelSource& level, const std::filesystem::path& folder, tools::RunFiles& run,
                      ShadowImage* out, std::string* error) {
  const StaticShadowSource& s = level.shadows;
  if (s.image) {
    std::string bytes;
    if (!run.read((folder / s.picture).string(), &bytes)) return *error = run.error(), false;
    return shadowsFromPicture(s.picture, bytes, s.bounds, out, error);
  }
  GroundMesh ground;
  for (const MeshSource& m : level.meshes) {
    // Props are left out, except the one whose name matches the level mesh, compared without
    // regard to case.
    if (m.prop && strcasecmp(m.name.c_str(), game::EnvironmentObject::kLevelMeshName) != 0) continue;
    std::vector<meshc::ObjObject> objects;
    if (!meshc::loadObjObjects((folder / m.obj).string(), &objects, error)) return false;
    // loadObjObjects takes the path and not the run, so the file is reported to the run as an
    // input separately.
    run.addInput((folder / m.obj).string());
    for (const meshc::ObjObject& o : objects) {
      // An object's indices count from its own first vertex. Adding the number of vertices
      // gathered so far makes them fit the joined list: after 8 earlier vertices, index 2 becomes
      // 10.
      auto base = static_cast<std::uint32_t>(ground.vertices.size() / 3);
      for (const meshc::Vertex& v : o.mesh.vertices)
        ground.vertices.insert(ground.vertices.end(), v.position, v.position + 3);
      for (const meshc::MaterialGroup& g : o.mesh.groups)
        for (std::uint32_t i : g.indices) ground.indices.push_back(base + i);
    }
  }
  // Only errors of the bake get the staticshadows line's number; those about a picture or an OBJ
  // file are passed on as they come.
  if (!bakeShadows(ground, s.cell, static_cast<std::uint8_t>(s.shade), s.xzAngle, s.yAngle, out, error)) {
    *error = "line " + std::to_string(s.line) + ": " + *error;
    return false;
  }
  return true;
}

bool buildStaticShadows(const LevelSource& level, const std::filesystem::path& folder, tools::RunFiles& run,
                        std::vector<std::uint8_t>* section, std::string* error) {
  section->clear();
  if (!level.shadows.line) return true;
  ShadowImage image;
  return buildShadowImage(level, folder, run, &image, error) && shadowSection(image, section, error);
}

}  // namespace levelc
