#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/device/render_device.h"
#include "gfx/font/font_library.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/material/material.h"
#include "gfx/material/material_system.h"
#include "gfx/particle/particle_system.h"
#include "gfx/particle/particle_system_manager.h"
#include "gfx/particle/tests/particle_records.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/render_item.h"
#include "gfx/scene/scene_node.h"
#include "gfx/shader/shader.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/shadow/render_texture.h"
#include "gfx/shadow/shadow_map.h"
#include "gfx/state/render_state.h"
#include "gfx/state/render_state_words.h"
#include "gfx/system/render_core.h"
#include "gfx/tests/geometry_fixture.h"
#include "gfx/tex/default_textures.h"
#include "gfx/tex/texture.h"
#include "tools/shaderspec/shader_blob.h"
#include "tools/shaderspec/shader_spec.h"

namespace gfx::testing {

// A frame the way the game draws one: a textured box turned on a ground
// plane, both lit by the sun through the scene's own program, the box's
// shadow from the sun's shadow map on the ground, three textured particles
// and a line of text. Made after the render device, the shaders, the
// immediate renderers and the data tables; the same scene for the frame
// test and the benchmark.
class SceneFrame {
 public:
  static constexpr std::uint32_t kWidth = 160, kHeight = 120;
  static constexpr std::uint32_t kShadowMapSize = 512;
  static constexpr std::uint32_t kSky = 0xFF6C8CC0;
  static constexpr std::uint32_t kTextColour = 0xFFFFF070;
  static constexpr const char16_t* kText = u"LAP 2/3 1:07.25";
  static constexpr float kTextLeft = 4, kTextTop = 3;
  static constexpr float kAmbient = 0.35f;
  static constexpr float kShadowBias = 0.01f;
  static constexpr float kGroundHalf = 7.0f;
  // The box in its node's space: x and z within +-kBoxHalf, y from 0 to kBoxHeight.
  static constexpr float kBoxHalf = 1.0f, kBoxHeight = 2.0f;
  static constexpr float kBoxTurn = 0.6f;  // radians about y
  static constexpr float kBoxAt[3] = {-0.3f, 0.0f, 0.4f};
  static constexpr std::uint32_t kGroundColour = 0xFFB8A888;
  // The box texture's four quadrants (u, v < 0.5 first, then u >= 0.5, then the lower half).
  static constexpr std::uint32_t kBoxColours[4] = {0xFFC04830, 0xFFF0E0B0, 0xFF30A090, 0xFF283C90};
  static constexpr std::uint32_t kAtlasSize = 8;
  static constexpr float kParticleSize = 1.5f;
  struct ParticleSpot {
    float x, y, z;
    std::uint32_t argb;
  };
  static constexpr ParticleSpot kParticles[3] = {
      {-2.9f, 1.5f, -1.2f, 0xFFFFFFFF}, {-2.2f, 2.4f, 2.6f, 0xFF80FFFF}, {2.8f, 2.2f, 3.2f, 0xFFFFC0C0}};

  // The mesh vertex: position, normal, texture coordinate.
  struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
  };

  // The sun's direction of travel, of unit length.
  static math::Vector4 sun() {
    const float x = -0.9f, y = -1.0f, z = -0.25f, n = std::sqrt(x * x + y * y + z * z);
    return {x / n, y / n, z / n, 0};
  }

  // The atlas: an opaque disc, its middle four by four texels one colour,
  // transparent outside.
  static std::uint32_t atlasTexel(std::uint32_t x, std::uint32_t y) {
    const float dx = x + 0.5f - kAtlasSize / 2.0f, dy = y + 0.5f - kAtlasSize / 2.0f;
    if (dx * dx + dy * dy > 3.6f * 3.6f) return 0;
    if (x >= 2 && x < 6 && y >= 2 && y < 6) return 0xFFFFD070;
    return 0xFFE06030;
  }

  // The box texture: 4 x 4 texels in four quadrants.
  static std::uint32_t boxTexel(std::uint32_t x, std::uint32_t y) { return kBoxColours[(y / 2) * 2 + x / 2]; }

  SceneFrame() {
    camera.setNearPlane(0.5f);
    camera.setFarPlane(60.0f);
    camera.setFov(0.9f);
    camera.setAspect(static_cast<float>(kWidth) / kHeight);
    camera.setPosition({3.4f, 4.2f, -6.2f, 0});
    camera.lookAt({-0.4f, 0.9f, 0.6f, 0}, {0, 1, 0, 0});
  }
  ~SceneFrame() { stop(); }
  SceneFrame(const SceneFrame&) = delete;
  SceneFrame& operator=(const SceneFrame&) = delete;

  // The scene's programs from their list, its textures, meshes, nodes,
  // items, particles and font; false with the reason.
  bool start(const std::string& programList, std::string* error) {
    if (!registerPrograms(programList, error)) return false;
    lit = ShaderManager::get()->findShader("SunLitMesh");
    caster = ShaderManager::get()->findShader("SunShadowCaster");
    if (!lit || !caster) return fail(error, "the scene's programs are not registered");

    tex::TextureList& textures = tex::DefaultTextures::get()->registry;
    std::vector<std::uint32_t> box, atlas;
    for (std::uint32_t y = 0; y < 4; ++y)
      for (std::uint32_t x = 0; x < 4; ++x) box.push_back(boxTexel(x, y));
    for (std::uint32_t y = 0; y < kAtlasSize; ++y)
      for (std::uint32_t x = 0; x < kAtlasSize; ++x) atlas.push_back(atlasTexel(x, y));
    const std::uint32_t ground[4] = {kGroundColour, kGroundColour, kGroundColour, kGroundColour};
    boxTexture = textures.createTexture(4, 4, box.data(), "box");
    groundTexture = textures.createTexture(2, 2, ground, "ground");
    atlasTexture = textures.createTexture(kAtlasSize, kAtlasSize, atlas.data(), "particles");
    if (!boxTexture || !groundTexture || !atlasTexture) return fail(error, "a texture cannot be made");

    groundMaterial.reset(litMaterial(groundTexture));
    boxMaterial.reset(litMaterial(boxTexture));
    casterMaterial.reset(caster->createMaterial());
    if (!groundMaterial || !boxMaterial || !casterMaterial) return fail(error, "a material cannot be made");
    casterMaterial->setPassState(0, Material::kDepthWord, 0x103);
    casterMaterial->setPassState(0, Material::kCullWord, CULL_NONE);

    groundMesh.rawName = "scene.ground.raw";
    boxMesh.rawName = "scene.box.raw";
    if (!loadMesh(groundMesh, groundVertices()) || !loadMesh(boxMesh, boxVertices()))
      return fail(error, "a mesh cannot be loaded");

    SceneNode* root = system::rootSceneNode();
    if (!root) return fail(error, "no root node");
    groundNode.attachTo(root, true);
    boxNode.attachTo(root, true);
    math::Matrix44 turned;
    math::Matrix44::setRotationY(turned, kBoxTurn);
    turned.m[3][0] = kBoxAt[0];
    turned.m[3][1] = kBoxAt[1];
    turned.m[3][2] = kBoxAt[2];
    boxNode.setLocalMatrix(turned);
    root->updateWorldMatrix();
    groundItem = RenderItem(&groundNode, groundMesh.loadedEntity, groundMaterial.get());
    boxItem = RenderItem(&boxNode, boxMesh.loadedEntity, boxMaterial.get());

    if (!shadowMap.create(kShadowMapSize, kShadowMapSize, RenderTexture::kDepth24 | RenderTexture::kReadable))
      return fail(error, "the shadow map cannot be made");
    fitShadow();

    particles = std::make_unique<part::ParticleSystemManager>(4, 16, 0);
    for (const ParticleSpot& spot : kParticles)
      if (!addParticle(spot)) return fail(error, "a particle system cannot be made");

    if (!font3::FontLibrary::create(font3::FontLibrary::kGamePoolSize, true)) return fail(error, "no font library");
    font = font3::FontLibrary::get()->createDefaultFont();
    if (!font) return fail(error, "no default font");
    // One texel a pixel, whatever the viewport's width.
    font->setSize(1.0f / font->getScreenScale());
    return true;
  }

  void stop() {
    if (font3::FontLibrary::exists()) {
      if (font) font3::FontLibrary::get()->releaseFont(font);
      font3::FontLibrary::destroy();
    }
    font = nullptr;
    particles.reset();
    records.clear();
    shadowMap.destroy();
    groundNode.detach();
    boxNode.detach();
    groundMesh.unload();
    boxMesh.unload();
    groundMaterial.reset();
    boxMaterial.reset();
    casterMaterial.reset();
    if (tex::DefaultTextures::exists())
      for (const tex::Texture* t : {boxTexture, groundTexture, atlasTexture})
        if (t) tex::DefaultTextures::get()->destroyTexture(t);
    boxTexture = groundTexture = atlasTexture = nullptr;
  }

  // The sun's view over the ground and the box as the camera sees them; the
  // matrix the lit program reads takes the map's clip space to its texture
  // space (v downwards).
  void fitShadow() {
    ShadowPointList cover;
    for (float x : {-kGroundHalf, kGroundHalf})
      for (float z : {-kGroundHalf, kGroundHalf})
        for (float y : {0.0f, kBoxHeight + 0.5f}) cover.add({x, y, z, 0});
    ShadowMap::computeLightViewProjection(shadow, sun(), cover, camera, 2.0f);
    sunCamera.viewProjection = shadow.viewProjection;
    const math::Matrix44 toTexture{{{0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 1, 0}, {0.5f, 0.5f, 0, 1}}};
    math::Matrix44::multiply(shadowTexture, shadow.viewProjection, toTexture);
  }

  // One frame into the back buffer: the casters into the shadow map, then
  // the lit meshes, the particles and, when asked, the text. Counts the draws.
  void draw(bool withText = true) {
    draws = 0;
    system::RenderDevice& rd = *system::RenderDevice::get();
    RenderState::get()->setDefaults();
    ShadowMap::beginRender(shadowMap, shadow);
    boxItem.renderWithMaterial(sunCamera, casterMaterial.get());
    ++draws;
    ShadowMap::endRender(shadowMap);

    MaterialSystem::get()->setShadowMap(shadowMap.depthTexture);
    MaterialSystem::get()->setShadowMatrix(shadowTexture);
    rd.beginScene(rd.getBackBuffer(), rd.getDepthBuffer());
    rd.clear(platform::gpu::CLEAR_TARGET | platform::gpu::CLEAR_ZBUFFER, kSky, 1.0f, 0);
    RenderState::get()->setDefaults();
    groundItem.render(camera);
    boxItem.render(camera);
    draws += 2;
    RenderState::get()->setDefaults();
    particles->render(camera, ~0u);
    ++draws;
    if (withText) {
      font->drawString(kText, kTextLeft, kTextTop + font->getAscent(), kTextColour, -1, nullptr);
      FastHUDRenderer::get()->flush();
      ++draws;
    }
    rd.endScene(0);
  }

  math::Matrix44 boxWorld() const { return boxNode.world; }

  Camera camera;
  Camera sunCamera;
  ShadowProjection shadow;
  math::Matrix44 shadowTexture;
  Shader* lit = nullptr;
  Shader* caster = nullptr;
  tex::win32::Texture *boxTexture = nullptr, *groundTexture = nullptr, *atlasTexture = nullptr;
  std::unique_ptr<Material> groundMaterial, boxMaterial, casterMaterial;
  MeshImages groundMesh, boxMesh;
  SceneNode groundNode, boxNode;
  RenderItem groundItem, boxItem;
  RenderTexture shadowMap;
  std::vector<std::unique_ptr<parttest::Record>> records;
  std::unique_ptr<part::ParticleSystemManager> particles;
  font3::Font* font = nullptr;
  std::uint32_t draws = 0;

  // The programs of a list (those not registered yet), and a mesh of the
  // scene's vertices: for a scene of many items made the same way.
  static bool registerPrograms(const std::string& path, std::string* error) {
    ::tools::shaderspec::Spec spec;
    if (!::tools::shaderspec::readSpec(path, &spec, error)) return false;
    ::tools::shaderspec::BlobOptions options;
    options.debugFolder = "gfx/tests/data/scene_frame";
    for (const ::tools::shaderspec::ShaderDef& def : spec.shaders) {
      if (ShaderManager::get()->findShader(def.name.c_str())) continue;
      std::vector<std::uint8_t> blob;
      if (!::tools::shaderspec::buildBlob(spec, def, options, &blob, error)) return false;
      if (!ShaderManager::get()->registerShaderCopy(def.name.c_str(), blob.data(), blob.size()))
        return fail(error, "a program of the scene is refused");
    }
    return true;
  }

  static bool loadMesh(MeshImages& mesh, const std::vector<Vertex>& vertices) {
    const std::vector<std::uint16_t> indices = quadIndices(vertices.size());
    mesh.layout = geo::VertexLayout();
    mesh.layout.addAttribute(geo::kSemanticPosition, 0, geo::kTypeFloat3);
    mesh.layout.addAttribute(geo::kSemanticNormal, 0, geo::kTypeFloat3);
    mesh.layout.addAttribute(geo::kSemanticTexCoord, 0, geo::kTypeFloat2);
    mesh.setSource(vertices, indices);
    return mesh.load() && mesh.loadedEntity->isDrawable();
  }

 private:
  static bool fail(std::string* error, const char* what) {
    *error = what;
    return false;
  }

  Material* litMaterial(const tex::Texture* texture) {
    Material* m = lit->createMaterial();
    if (!m) return nullptr;
    const math::Vector4 s = sun();
    m->setVector4ByName("SunDirection", s);
    m->setVector4ByName("Ambient", {kAmbient, 0, 0, 0});
    m->setVector4ByName("ShadowBias", {kShadowBias, 0, 0, 0});
    const std::int32_t slot = m->getParamIndex("DiffuseTexture");
    m->setTexture(slot, texture);
    m->setSamplerState(slot, state_words::kSamplerPoint);
    m->setPassState(0, Material::kDepthWord, 0x103);
    m->setPassState(0, Material::kCullWord, CULL_NONE);
    return m;
  }

 public:
  // Two triangles a quad: corners 0 1 2 and 2 1 3 of each four.
  static std::vector<std::uint16_t> quadIndices(std::size_t vertexCount) {
    std::vector<std::uint16_t> indices;
    for (std::size_t q = 0; q < vertexCount; q += 4)
      for (std::size_t i : {0, 1, 2, 2, 1, 3}) indices.push_back(static_cast<std::uint16_t>(q + i));
    return indices;
  }

 private:
  // Quads of four corners each: a, b, c, d with a-b along u and a-c along v.
  static void quad(std::vector<Vertex>& out, const float (&a)[3], const float (&b)[3], const float (&c)[3],
                   const float (&n)[3], float uScale = 1.0f) {
    const float d[3] = {b[0] + c[0] - a[0], b[1] + c[1] - a[1], b[2] + c[2] - a[2]};
    out.push_back({a[0], a[1], a[2], n[0], n[1], n[2], 0, 0});
    out.push_back({b[0], b[1], b[2], n[0], n[1], n[2], uScale, 0});
    out.push_back({c[0], c[1], c[2], n[0], n[1], n[2], 0, uScale});
    out.push_back({d[0], d[1], d[2], n[0], n[1], n[2], uScale, uScale});
  }


 public:
  // The ground: one quad at y = 0.
  static std::vector<Vertex> groundVertices() {
    std::vector<Vertex> v;
    const float g = kGroundHalf;
    quad(v, {-g, 0, g}, {g, 0, g}, {-g, 0, -g}, {0, 1, 0});
    return v;
  }

  // The box's six faces, each with the whole texture; in the node's space.
  static std::vector<Vertex> boxVertices() {
    std::vector<Vertex> v;
    const float h = kBoxHalf, t = kBoxHeight;
    quad(v, {-h, t, h}, {h, t, h}, {-h, t, -h}, {0, 1, 0});     // top
    quad(v, {-h, 0, -h}, {h, 0, -h}, {-h, 0, h}, {0, -1, 0});   // bottom
    quad(v, {-h, t, -h}, {h, t, -h}, {-h, 0, -h}, {0, 0, -1});  // front (-z)
    quad(v, {h, t, h}, {-h, t, h}, {h, 0, h}, {0, 0, 1});       // back (+z)
    quad(v, {h, t, -h}, {h, t, h}, {h, 0, -h}, {1, 0, 0});      // right (+x)
    quad(v, {-h, t, h}, {-h, t, -h}, {-h, 0, h}, {-1, 0, 0});   // left (-x)
    return v;
  }

 private:
  bool addParticle(const ParticleSpot& spot) {
    records.push_back(std::make_unique<parttest::Record>());
    parttest::Record& r = *records.back();
    r.params.texture.setStatic(atlasTexture);
    r.params.drawDepthMax = 1000;
    r.params.quadWidth = r.params.quadHeight = kParticleSize;
    if (!r.params.buildCurveTable()) return false;
    part::AnimDirectionalParticleSystem* s =
        particles->createAnimDirectionalSystem(4, &r.params, &groundNode, nullptr, ~0u);
    if (!s) return false;
    part::ParticleVertexBuffer& store = particles->store();
    part::ParticleRecord p{};
    p.x = spot.x, p.y = spot.y, p.z = spot.z;
    p.lifetime = p.remaining = 1;
    p.size = p.sizeMultiplier = 1;
    p.color = spot.argb;
    s->particlesBegin = store.writePointer;
    *store.writePointer++ = p;
    s->particlesEnd = store.writePointer;
    s->particleCount = 1;
    s->boundsMin = {spot.x - 2, spot.y - 2, spot.z - 2, 0};
    s->boundsMax = {spot.x + 2, spot.y + 2, spot.z + 2, 0};
    return true;
  }

};

}  // namespace gfx::testing
