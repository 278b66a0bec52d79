// The water drawn on llvmpipe through SDL's offscreen driver, with the render
// buckets and queue passes through the water's own cameras: what the
// reflection keeps and what it clips, one-sided geometry under the mirror,
// and the "Water" surface over constant targets against the CPU's program.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <glm/glm.hpp>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "game/render/render_settings.h"
#include "game/water/tests/water_fixture.h"
#include "game/water/water_importer.h"
#include "gfx/device/render_device.h"
#include "gfx/geo/vertex_attribute_tables.h"
#include "gfx/geo/vertex_layout.h"
#include "gfx/material/material.h"
#include "gfx/queue/render_buckets.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/dynamic_object.h"
#include "gfx/scene/render_item.h"
#include "gfx/scene/scene_node.h"
#include "gfx/shader/shader.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/state/render_state.h"
#include "gfx/tests/render_device_fixture.h"
#include "gfx/tests/water_surface_reference.h"
#include "gfx/tex/texture.h"
#include "platform/gpu/testing/gpu_fixture.h"
#include "scene/hdl_import.h"

namespace game {
namespace {

namespace gpu = platform::gpu;
using gfx::testing::CpuTexture;
using gfx::testing::WaterMeshVertex;
using gpu::testing::Image;

// Width and height of the back buffer and of every image compared with it.
constexpr std::uint32_t kSize = 32;
// Opaque black, which no box or quad here is drawn in, so a pixel that still holds it was left
// undrawn.
constexpr std::uint32_t kClear = 0xFF000000;
constexpr std::uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;
// The frame renderer draws the reflection on queue 2 from layer 5.
constexpr std::uint32_t kReflectionQueue = 2;
constexpr std::uint32_t kReflectedLayer = 5;
constexpr std::uint32_t kWaterLayer = 3;
// Cull word modes: none, and the one that keeps a face wound counter-clockwise towards the viewer.
constexpr std::uint32_t kCullNone = 0, kCullBack = 1;

// Laid out as colourLayout_ describes it: three position floats in bytes 0 to 11 and the colour
// word at byte 12, 16 bytes in all.
struct ColourVertex {
  float x, y, z;
  std::uint32_t argb;
};

// glm calls g[r] a column, so the engine's rows become glm's columns, and a row vector times the
// engine's matrix equals g * v in glm.
glm::mat4 toGlm(const math::Matrix44& m) {
  glm::mat4 g;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) g[r][c] = m.m[r][c];
  return g;
}

// World position to clip space, before the division by w, so that callers can test w and the depth
// range as well.
glm::vec4 clipOf(const gfx::Camera& camera, const glm::vec3& p) {
  return gfx::testing::timesRows(glm::vec4(p, 1), toGlm(camera.viewProjection));
}

// The twelve triangles of an axis-aligned box, faces wound counter-clockwise seen from outside.
std::vector<glm::vec3> box(glm::vec3 lo, glm::vec3 hi) {
  // Bits 0, 1 and 2 of k choose the high x, y and z: corner 5 is (hi.x, lo.y, hi.z).
  auto corner = [&](int k) { return glm::vec3(k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z); };
  // Two triangles for each face, in the order low z, high z, low y, high y, low x, high x. The
  // culling of a box depends on the order of the corners, so keep it when changing the table.
  static const int faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                   {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  std::vector<glm::vec3> triangles;
  for (const auto& f : faces)
    for (int k : f) triangles.push_back(corner(k));
  return triangles;
}

// Upright, facing -z (towards the cameras), wound counter-clockwise from there unless reversed.
std::vector<glm::vec3> quad(float x0, float x1, float y0, float y1, float z, bool reversed) {
  std::vector<glm::vec3> t = {{x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x0, y0, z}, {x1, y1, z}, {x1, y0, z}};
  // Swapping the last two corners of each triangle turns its winding round and leaves the covered
  // area as it was.
  if (reversed)
    for (std::size_t i = 0; i < t.size(); i += 3) std::swap(t[i + 1], t[i + 2]);
  return t;
}

// Brings up the device, shaders, water importer and render buckets for each test, and owns the
// vertices, nodes and textures the tests draw with until TearDown.
class WaterDrawTest : public ::testing::Test {
 protected:
  // Later steps rest on earlier ones: the shader lookup needs the started shaders, and those need
  // the device. TearDown therefore stops the shaders and the device last.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startRenderDevice("water drawn", kSize, kSize));
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startShaders());
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    ASSERT_TRUE(WaterImporter::create());
    buckets_ = gfx::RenderBuckets::create();
    ASSERT_NE(buckets_, nullptr);
    ASSERT_TRUE(buckets_->setLayerCapacity(kReflectedLayer, 8));
    ASSERT_TRUE(buckets_->setLayerCapacity(kWaterLayer, 8));
    // Queue 0 takes the water surface, kReflectionQueue the passes of drawPass.
    buckets_->createQueues(0, 1, 64);
    buckets_->createQueues(kReflectionQueue, 1, 64);
    colourShader_ = gfx::ShaderManager::get()->findShader("DynObjColor");
    ASSERT_NE(colourShader_, nullptr);
    // The attributes follow the fields of ColourVertex in order, because item copies the vertices
    // as raw bytes.
    ASSERT_TRUE(colourLayout_.addAttribute(gfx::geo::kSemanticPosition, 0, gfx::geo::kTypeFloat3));
    ASSERT_TRUE(colourLayout_.addAttribute(gfx::geo::kSemanticColor, 0, gfx::geo::kTypeColor));
    namespace geo = gfx::geo;
    // Has to describe WaterMeshVertex byte for byte, since its vertices are uploaded as they
    // stand. An attribute added or moved here needs the same change in that struct.
    ASSERT_TRUE(waterLayout_.addAttribute(geo::kSemanticPosition, 0, geo::kTypeFloat3));
    ASSERT_TRUE(waterLayout_.addAttribute(geo::kSemanticTexCoord, 1, geo::kTypeFloat2));
    ASSERT_TRUE(waterLayout_.addAttribute(geo::kSemanticTexCoord, 2, geo::kTypeFloat2));
    ASSERT_TRUE(waterLayout_.addAttribute(geo::kSemanticTangent, 0, geo::kTypeFloat3));
    ASSERT_TRUE(waterLayout_.addAttribute(geo::kSemanticBinormal, 0, geo::kTypeFloat3));
    ASSERT_TRUE(waterLayout_.addAttribute(geo::kSemanticNormal, 0, geo::kTypeFloat3));
  }

  void TearDown() override {
    // The release gets the same bytes and reader that load passed to the import, so it has to come
    // before section_ is reset and before the importer is destroyed. A test that loaded nothing
    // skips it.
    if (WaterImporter::exists() && section_)
      water().OnRelease(nullptr, WaterImporter::kVersion, section_->bytes.data(), section_->reader.get(), 0);
    section_.reset();
    WaterImporter::destroy();
    RenderSettings::destroy();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
    gfx::RenderBuckets::destroy(buckets_);
    // The items were built from bare pointers to the objects and materials, so they go before
    // both.
    items_.clear();
    objects_.clear();
    materials_.clear();
    // These textures are released by hand, which needs a live device; when SetUp failed before
    // making one, the loop is skipped.
    if (gfx::system::RenderDevice::exists())
      for (gpu::TextureHandle t : deviceTextures_) gfx::system::RenderDevice::get()->device->release(t);
    gfx::testing::stopShaders();
    gfx::testing::stopRenderDevice();
  }

  static WaterImporter& water() { return *WaterImporter::get(); }
  gfx::system::RenderDevice& rd() { return *gfx::system::RenderDevice::get(); }

  // section_ keeps the bytes and their reader alive while the importer works with them, up to the
  // release in TearDown.
  void load(const watertest::WaterImage& image) {
    section_ = watertest::section(image);
    ASSERT_TRUE(water().OnDataImport(nullptr, WaterImporter::kVersion, section_->bytes.data(), section_->reader.get(),
                                     0, nullptr));
  }

  // Each call makes a new material, because the cull word is a state of the material and must not
  // carry over from one shape to another.
  gfx::Material* colourMaterial(std::uint32_t cull) {
    materials_.emplace_back(colourShader_->createMaterial());
    gfx::Material* m = materials_.back().get();
    m->setPassState(0, gfx::Material::kCullWord, cull);
    return m;
  }

  // A triangle list at the origin, in one colour, as a render item.
  gfx::RenderItem* colourItem(const std::vector<glm::vec3>& triangles, std::uint32_t argb, std::uint32_t cull) {
    std::vector<ColourVertex> v;
    for (const glm::vec3& p : triangles) v.push_back({p.x, p.y, p.z, argb});
    return item(v.data(), v.size(), sizeof(ColourVertex), colourLayout_, colourMaterial(cull), identity());
  }

  // Copies the vertices into a dynamic object of their exact size and ties it to a node holding
  // the world matrix. The fixture owns the object and the node; the material must outlive the
  // item. The returned pointer stays good until TearDown clears items_.
  gfx::RenderItem* item(const void* vertices, std::size_t count, std::size_t stride, const gfx::geo::VertexLayout& layout,
                        gfx::Material* material, const math::Matrix44& world) {
    const auto bytes = static_cast<std::uint32_t>(count * stride);
    auto object = std::make_unique<gfx::DynamicObject>(bytes, gfx::DynamicObject::kTriangleList, 0);
    object->setVertexLayout(layout);
    if (void* to = object->lock(true)) std::memcpy(to, vertices, bytes);
    object->unlock(static_cast<std::uint32_t>(count));
    nodes_.emplace_back();
    nodes_.back().world = world;
    objects_.push_back(std::move(object));
    items_.emplace_back(&nodes_.back(), objects_.back().get(), material);
    return &items_.back();
  }

  static math::Matrix44 identity() {
    math::Matrix44 m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
  }

  // The layer's opaque list holding these items only.
  const gfx::RenderItemList* layer(std::uint32_t index, std::initializer_list<gfx::RenderItem*> items) {
    std::vector<MeshDrawEntry> entries;
    for (gfx::RenderItem* i : items) entries.push_back({i, &geometryMark_, 0});
    // Cleared first, so that a test which calls this once per case does not draw the earlier
    // cases' shapes again.
    buckets_->getOpaqueList(index)->clear();
    buckets_->addMeshItems(index, entries);
    return buckets_->getOpaqueList(index);
  }

  // One opaque pass of the list on the reflection's queue, culling flipped or not.
  Image drawPass(const gfx::Camera& camera, const gfx::RenderItemList* list, bool flip) {
    rd().beginScene(rd().getBackBuffer(), rd().getDepthBuffer());
    rd().clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, kClear, 1.0f, 0);
    // Starts the queue afresh, so that this frame holds the given list and nothing from an earlier
    // pass.
    buckets_->resetQueue(kReflectionQueue, 0);
    // The flip is shared render state rather than part of the pass, so it is set before the pass
    // begins and put back after it ends. Left on, it would turn the culling of the next frame
    // round too.
    gfx::RenderState::get()->setCullFlip(flip);
    EXPECT_NE(buckets_->beginPass(kReflectionQueue, 0, gfx::RenderBuckets::kOpaquePass, camera), nullptr);
    buckets_->addList(kReflectionQueue, 0, list, nullptr);
    buckets_->endPass(kReflectionQueue, 0);
    gfx::RenderState::get()->setCullFlip(false);
    rd().endScene(0);
    // The frame is read between endScene and present, while the back buffer still holds it.
    Image frame = gfx::testing::readBackBuffer(kSize, kSize);
    rd().present();
    return frame;
  }

  // Makes a one-level device texture from the same ARGB words that the CPU reference samples, with
  // four bytes to a texel in each row. The handle is noted for release in TearDown.
  gpu::TextureHandle deviceTexture(const CpuTexture& t) {
    gpu::Device& device = *rd().device;
    gpu::TextureHandle handle;
    EXPECT_EQ(device.createTexture(t.size, t.size, 1, 0, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED, &handle), gpu::OK);
    EXPECT_EQ(device.loadLevel(handle, gpu::CUBEMAP_FACE_POSITIVE_X, 0, t.argb.data(), t.size * 4), gpu::OK);
    deviceTextures_.push_back(handle);
    return handle;
  }

  gfx::RenderBuckets* buckets_ = nullptr;
  std::unique_ptr<watertest::Section> section_;
  gfx::geo::VertexLayout waterLayout_;
  // Outlive the materials, which the water's release destroys.
  using DeviceTexture = gfx::tex::win32::Texture;
  // The surface test sets deviceTexture in each of these three before it draws.
  DeviceTexture normalTexture_{4, 4, "normal", gpu::FMT_A8R8G8B8, false, 1};
  DeviceTexture reflectionTexture_{4, 4, "reflection", gpu::FMT_A8R8G8B8, false, 1};
  DeviceTexture refractionTexture_{4, 4, "refraction", gpu::FMT_A8R8G8B8, false, 1};

 private:
  int geometryMark_ = 0;
  gfx::Shader* colourShader_ = nullptr;
  gfx::geo::VertexLayout colourLayout_;
  std::vector<std::unique_ptr<gfx::Material>> materials_;
  std::vector<std::unique_ptr<gfx::DynamicObject>> objects_;
  // Deques, because item takes the addresses of their elements and adding at the end of a deque
  // moves none of them. A vector would move its elements when it grows and leave earlier items
  // pointing at freed memory.
  std::deque<gfx::SceneNode> nodes_;
  std::deque<gfx::RenderItem> items_;
  std::vector<gpu::TextureHandle> deviceTextures_;
};

// Where each triangle of the list lands through the camera, in its colour;
// unsure marks the pixels along the edges.
void expectedShapes(const gfx::Camera& camera, const std::vector<std::pair<std::vector<glm::vec3>, std::uint32_t>>& shapes,
                    Image* expected, std::vector<bool>* unsure) {
  // Shapes are painted in order, without depth test or culling. That is enough for the callers,
  // which pass one shape in one colour at a time.
  for (const auto& [triangles, argb] : shapes)
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
      glm::vec2 ndc[3];
      for (int k = 0; k < 3; ++k) {
        const glm::vec4 c = clipOf(camera, triangles[t + k]);
        // Nothing is clipped here, so each corner must have w above 0; a corner behind the camera
        // would land on the wrong side of the image.
        ndc[k] = glm::vec2(c) / c.w;
      }
      // A pixel near an edge is painted and also marked. Marks are only ever set, so an edge
      // covered by a later triangle still counts as unsure. Pixel (5, 2) is entry 2 * 32 + 5 = 69.
      gfx::testing::rasterize(ndc, kSize, [&, colour = argb](const gfx::testing::Covered& p) {
        expected->at(p.x, p.y) = colour;
        if (p.nearEdge) (*unsure)[p.y * kSize + p.x] = true;
      });
    }
}

// Counts exact matches of the whole word, alpha included; a shade one step off is left out.
std::uint32_t count(const Image& image, std::uint32_t argb) {
  std::uint32_t n = 0;
  for (std::uint32_t p : image.pixels) n += p == argb;
  return n;
}

// Boxes side by side seen from above the water (height 1.5): the red one
// above the surface, the blue one under it.
const std::vector<glm::vec3> kRedBox = box({-2.5f, 2.5f, -0.5f}, {-0.5f, 3.5f, 1.5f});
// Its top at y = 1 stays half a unit below the water, as the red box's bottom at 2.5 stays one
// unit above it, so neither box touches the clipping plane.
const std::vector<glm::vec3> kBlueBox = box({0.5f, 0.0f, -1.5f}, {2.5f, 1.0f, 0.5f});

// Looks down at the point of the water surface above the origin, dropping 4.5 units over a
// distance of 10. The aspect of 1 fits the square back buffer.
gfx::Camera sceneCamera() {
  gfx::Camera scene;
  scene.setAspect(1.0f);
  scene.setPosition({0, 6, -10, 1});
  scene.lookAt({0, 1.5f, 0, 1}, {0, 1, 0, 0});
  return scene;
}

// Checks the geometry first and the pixels after: the corners of both boxes are put through the
// reflection camera, then both boxes are drawn and the frame must show the red one alone.
TEST_F(WaterDrawTest, TheReflectionShowsTheMirroredBoxAboveTheWaterAndClipsTheOneBelow) {
  watertest::WaterImage image;
  load(image);
  const gfx::Camera scene = sceneCamera();
  gfx::Camera reflection;
  water().setupReflectionCamera(reflection, scene);

  // The plain mirror would show the blue box, in front of the camera and on screen.
  gfx::Camera mirrorOnly = scene;
  // The mirror is applied first, then the scene's view, then the projection. At height 1.5 it
  // takes y to 3 - y, so the blue box from 0 to 1 would appear from 2 to 3, above the water.
  math::Matrix44::multiply(mirrorOnly.view, WaterImporter::mirror(image.record.height), scene.view);
  math::Matrix44::multiply(mirrorOnly.viewProjection, mirrorOnly.view, mirrorOnly.projection);
  Image plain(kSize, kSize, kClear);
  std::vector<bool> ignored(kSize * kSize, false);
  // Without this control, a blue box that simply lay off screen would also pass the final check
  // for no blue pixels.
  expectedShapes(mirrorOnly, {{kBlueBox, kBlue}}, &plain, &ignored);
  EXPECT_GT(count(plain, kBlue), 40u) << "the blue box would be seen without the oblique plane";
  for (const glm::vec3& p : kRedBox) {
    // Clip-space depth runs from 0 to w. With every corner in that range no plane cuts the box in
    // depth, so the expected image, which is made without clipping, holds for it.
    const glm::vec4 c = clipOf(reflection, p);
    EXPECT_TRUE(c.w > 0 && c.z >= 0 && c.z <= c.w) << "the red box lies wholly inside the reflection's depth range";
  }
  // Clip z is linear across a triangle, so when all its corners are below 0 no part of it can
  // reach the visible range.
  for (const glm::vec3& p : kBlueBox) EXPECT_LT(clipOf(reflection, p).z, 0.0f) << "the blue box lies before the near plane";

  // Both materials cull nothing, so the winding that the mirror turns round has no say in this
  // test, whatever the flip.
  const gfx::RenderItemList* list =
      layer(kReflectedLayer, {colourItem(kRedBox, kRed, kCullNone), colourItem(kBlueBox, kBlue, kCullNone)});
  const Image frame = drawPass(reflection, list, true);
  Image expected(kSize, kSize, kClear);
  std::vector<bool> unsure(kSize * kSize, false);
  expectedShapes(reflection, {{kRedBox, kRed}}, &expected, &unsure);
  // Guards against an expected image that is empty or nearly so, which a blank frame would match.
  EXPECT_GT(count(expected, kRed), 40u);
  EXPECT_TRUE(gpu::testing::colourMatches(frame, expected, 3, &unsure));
  // Counted over the whole frame, unsure pixels included, so that a single pure blue pixel along
  // an edge fails too.
  EXPECT_EQ(count(frame, kBlue), 0u);
}

// The mirror turns every triangle's winding round: a face that culls its back
// keeps its front in the reflection only while culling is flipped.
TEST_F(WaterDrawTest, AOneSidedQuadStaysInTheReflectionWithCullingFlipped) {
  watertest::WaterImage image;
  load(image);
  const gfx::Camera scene = sceneCamera();
  gfx::Camera reflection;
  water().setupReflectionCamera(reflection, scene);
  struct Case {
    const char* name;
    const gfx::Camera* camera;
    // reversed turns the quad's winding, flip turns the culling, and seen is the outcome wanted
    // through that camera. The mirror, the reversal and the flip each swap the outcome once, so
    // mirror and flip together cancel out and the last case shows the front again.
    bool reversed, flip, seen;
  } cases[] = {
      {"the scene sees the front", &scene, false, false, true},
      {"the scene culls the back", &scene, true, false, false},
      {"the mirror alone culls the front", &reflection, false, false, false},
      {"flipped culling keeps the front in the mirror", &reflection, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Spans y from 2 to 4, above the water at 1.5, so the reflection's clipping leaves it whole
    // and culling alone decides whether it shows.
    const std::vector<glm::vec3> shape = quad(-2.5f, 2.5f, 2.0f, 4.0f, 1.0f, c.reversed);
    const Image frame = drawPass(*c.camera, layer(kReflectedLayer, {colourItem(shape, kGreen, kCullBack)}), c.flip);
    Image expected(kSize, kSize, kClear);
    std::vector<bool> unsure(kSize * kSize, false);
    // For an unseen quad the expected image stays at the clear colour, so the comparison then asks
    // for an empty frame.
    if (c.seen) expectedShapes(*c.camera, {{shape, kGreen}}, &expected, &unsure);
    if (c.seen) {
      EXPECT_GT(count(expected, kGreen), 40u);
    }
    EXPECT_TRUE(gpu::testing::colourMatches(frame, expected, 3, &unsure));
  }
}

// A grid over object x and z in -2..2 facing up, wound counter-clockwise
// seen from above, its tangent frame leaning a little from vertex to vertex.
std::vector<WaterMeshVertex> surfaceGrid(int n) {
  // The vertex at grid corner (i, j). With n = 4 the corners lie 1 apart, from -2 to 2. Fields not
  // set here stay zero.
  auto vertex = [&](int i, int j) {
    const float x = -2 + 4.0f * i / n, z = -2 + 4.0f * j / n;
    WaterMeshVertex v{};
    v.position = {x, 0, z};
    // At x = 2, z = -2 this gives the tangent (1, 0.2, 0), the binormal (0, -0.2, 1) and the
    // normal (-0.1, 1, -0.1). Since the three differ and vary over the grid, mixing them up
    // changes the picture.
    v.tangent = {1, 0.1f * x, 0};
    v.binormal = {0, 0.1f * z, 1};
    v.normal = {0.05f * z, 1, -0.05f * x};
    return v;
  };
  std::vector<WaterMeshVertex> triangles;
  // Six vertices to a cell, as two triangles that share the diagonal from (0, 1) to (1, 0); n = 4
  // gives 16 cells and 96 vertices.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      for (auto [a, b] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 0}, std::pair{1, 0}, std::pair{0, 1},
                          std::pair{1, 1}})
        triangles.push_back(vertex(i + a, j + b));
  return triangles;
}

// With all texels alike, the distortion of a lookup cannot change the colour read, so the
// comparison does not hang on the exact place a lookup lands.
CpuTexture constantTexture(std::uint32_t argb) {
  CpuTexture t;
  t.argb.assign(t.size * t.size, argb);
  t.linearWrapped = true;
  return t;
}

// Looking down at the water at a slant, without perspective, so that the
// CPU may interpolate linearly as the GPU does.
gfx::Camera orthographicCamera() {
  gfx::Camera scene;
  scene.setPosition({0.5f, 7, -4, 1});
  scene.lookAt({0, 1.5f, 0, 1}, {0, 1, 0, 0});
  constexpr float kHalfWidth = 2.5f, kNear = 1, kFar = 50;
  math::Matrix44 ortho{};
  // View x and y from -2.5 to 2.5 fill the screen from -1 to 1.
  ortho.m[0][0] = 1 / kHalfWidth;
  ortho.m[1][1] = 1 / kHalfWidth;
  // The camera looks along -z: z = -1 gives depth 1/49 - 1/49 = 0 and z = -50 gives 50/49 - 1/49 =
  // 1. The offset stands in row 3 because vectors multiply from the left, and w stays 1.
  ortho.m[2][2] = -1 / (kFar - kNear);
  ortho.m[3][2] = -kNear / (kFar - kNear);
  ortho.m[3][3] = 1;
  scene.setProjectionMatrix(&ortho);
  return scene;
}

glm::vec4 four(const float* v) { return {v[0], v[1], v[2], v[3]}; }
// A scalar parameter travels in x, with zeros after it.
glm::vec4 one(float v) { return {v, 0, 0, 0}; }
glm::vec4 four(const math::Vector4& v) { return {v.x, v.y, v.z, v.w}; }

// Draws a grid with the importer's own water material, works out the same picture on the CPU from
// the record, the light, the cameras and the textures, and compares the two pixel by pixel.
TEST_F(WaterDrawTest, TheWaterSurfaceOverConstantTargetsMatchesTheProgramWorkedOutOnTheCpu) {
  ASSERT_TRUE(RenderSettings::create());
  RenderSettingsEIData preset{};
  preset.xzAngDirectLightDirection0 = 30;
  preset.yAngDirectLightDirection0 = -50;
  RenderSettings::get()->presets[0] = &preset;
  RenderSettings::get()->current = 0;
  // The preset and the current index have to be in place before this call, and the light is read
  // after it.
  RenderSettings::get()->applyLighting();
  const math::Vector4 light = RenderSettings::get()->lighting()[1];

  watertest::WaterImage image;
  // A highlight and a fog that the 8-bit target still shows.
  image.record.cosinePower = 3;
  image.record.fogDensity = 0.05f;
  // The changes above go into the image before the import reads it. The same record later supplies
  // the expected parameters, so both sides start from one set of values.
  load(image);
  CpuTexture normal = gfx::testing::codedTexture(1);
  normal.linearWrapped = true;  // as the normal map's sampler word asks
  // The two colours differ in every channel, alpha included, so reading one target in place of the
  // other would show.
  const CpuTexture reflected = constantTexture(0x30C08040), refracted = constantTexture(0xD0306090);
  normalTexture_.deviceTexture = deviceTexture(normal);
  reflectionTexture_.deviceTexture = deviceTexture(reflected);
  refractionTexture_.deviceTexture = deviceTexture(refracted);
  // data() gives read-only access, so the cast is what lets the test put its own normal map behind
  // the loaded handle.
  const_cast<WaterData*>(water().data())->normalMap->handle.setStatic(&normalTexture_);
  constexpr float kStep = 0.25f;
  // One step of a quarter second moves each wave on by its speed times 0.25; the expected phases
  // below are worked out from the same kStep.
  water().OnTimer(kStep);

  const gfx::Camera scene = orthographicCamera();
  gfx::Camera reflection, refraction;
  water().setupReflectionCamera(reflection, scene);
  water().setupRefractionCamera(refraction, scene);
  math::Matrix44 world;
  // A turn about y together with the shift in row 3 keeps object space and world space apart, so
  // using a position or normal in the wrong space changes the picture.
  math::Matrix44::setRotationY(world, 0.3f);
  world.m[3][0] = 0.1f, world.m[3][1] = image.record.height, world.m[3][2] = -0.1f;
  const std::vector<WaterMeshVertex> triangles = surfaceGrid(4);
  // This material belongs to the importer, not to the fixture's materials_, so the draw uses the
  // parameters the importer has set on it.
  gfx::Material* surface = water().material(WaterImporter::kWater);
  ASSERT_NE(surface, nullptr);
  const gfx::RenderItemList* list =
      layer(kWaterLayer, {item(triangles.data(), triangles.size(), sizeof(WaterMeshVertex), waterLayout_, surface, world)});

  rd().beginScene(rd().getBackBuffer(), rd().getDepthBuffer());
  rd().clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, kClear, 1.0f, 0);
  buckets_->resetQueue(0, 0);
  // The two constant textures take the place of rendered targets, so no reflection or refraction
  // pass has to run first.
  water().drawSurfaces(*buckets_, 0, list, nullptr, scene, reflection, refraction, &reflectionTexture_,
                       &refractionTexture_);
  rd().endScene(0);
  const Image frame = gfx::testing::readBackBuffer(kSize, kSize);
  rd().present();

  // The parameters from the record, not from the material, so that a value in the wrong slot shows.
  const WaterData& d = image.record;
  math::Vector4 wave[4];
  WaterImporter::waveTransform(d.wave1, d.wave1.speed * kStep, &wave[0], &wave[1]);
  // The second wave begins at kWave2StartPhase and not at 0. With a speed of 2, the first wave
  // would stand at 0.5 after the step and the second at its start phase plus 0.5.
  WaterImporter::waveTransform(d.wave2, WaterImporter::kWave2StartPhase + d.wave2.speed * kStep, &wave[2], &wave[3]);
  // The parameter carries this factor and its complement: a factor of 0.02 goes in as 0.02 and
  // 0.98.
  const float fresnel = WaterImporter::fresnelFactor(d.fresnelIndex);
  const gfx::testing::WaterParams params = {
      {"Wave1Transform0", four(wave[0])},
      {"Wave1Transform1", four(wave[1])},
      {"Wave2Transform0", four(wave[2])},
      {"Wave2Transform1", four(wave[3])},
      {"LightDirInWorldSpace", four(light)},
      {"Color", four(d.color)},
      {"Specular", four(d.specular)},
      {"FogColor", four(d.fogColor)},
      {"FresnelPowerFactors", {fresnel, 1 - fresnel, 0, 0}},
      {"WaveBlendFactor", one(d.waveBlendFactor)},
      {"SpecularDistortion", one(d.specularDistortion)},
      {"CosinePower", one(d.cosinePower)},
      {"DiffuseInfluence", one(d.diffuseInfluence)},
      {"ReflectionAmount", one(d.reflectionAmount)},
      {"ReflectionDistortionAmount", one(d.reflectionDistortionAmount)},
      {"RefractionAmount", one(d.refractionAmount)},
      {"RefractionDistortionAmount", one(d.refractionDistortionAmount)},
      {"FresnelMinValue", one(d.fresnelMinValue)},
      {"FresnelMaxValue", one(d.fresnelMaxValue)},
      {"FogDensity", one(d.fogDensity)},
      {"FogMaxValue", one(d.fogMaxValue)},
  };
  // The matrices come from the cameras as the importer set them up, so this test checks the
  // surface and leaves the mirror and its clipping to the reflection test.
  const gfx::testing::WaterMatrices matrices = {{"ReflectionViewProjection", toGlm(reflection.viewProjection)},
                                                {"RefractionViewProjection", toGlm(refraction.viewProjection)}};
  const gfx::testing::WaterSurfaceReference reference{params,
                                                      matrices,
                                                      toGlm(world),
                                                      toGlm(scene.viewProjection),
                                                      glm::vec3(scene.position.x, scene.position.y, scene.position.z),
                                                      normal,
                                                      reflected,
                                                      refracted};
  Image expected(kSize, kSize, kClear);
  std::vector<bool> unsure(kSize * kSize, false);
  // The first function gives the varyings of one corner, the second the colour of a covered pixel
  // and whether that colour is uncertain, as it may be where a small shift of a lookup changes it.
  gfx::testing::shadeTriangles(
      triangles, kSize, [&](const WaterMeshVertex& v) { return reference.vertex(v.position, v); },
      [&](const gfx::testing::WaterVaryings& v, bool* uncertain) {
        glm::vec3 n;
        return glm::vec4(reference.colour(v, &n, uncertain), 1);
      },
      &expected, &unsure);
  // Counts the pixels really checked, so that the test cannot pass by skipping all of them.
  std::uint32_t compared = 0;
  for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
    // Leaves out the uncertain pixels and those the expected image keeps at the clear colour,
    // where the water does not reach.
    if (unsure[i] || expected.pixels[i] == kClear) continue;
    ++compared;
    // A distance of 2 leaves room for rounding between the CPU's arithmetic and the 8-bit target.
    EXPECT_LE(gfx::testing::channelDistance(frame.pixels[i], expected.pixels[i]), 2)
        << "pixel " << i % kSize << ", " << i / kSize << std::hex << " got " << frame.pixels[i] << " want "
        << expected.pixels[i];
  }
  // 1024 / 3 is 341 in whole numbers, so at least 342 pixels must have been compared.
  EXPECT_GT(compared, kSize * kSize / 3) << "most of the view is the water";
  // The settings live on until TearDown while the preset is a local of this test, so the pointer
  // is cleared before the preset goes.
  RenderSettings::get()->presets[0] = nullptr;
}

}  // namespace
}  // namespace game
