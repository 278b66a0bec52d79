/*
 * Draws a run of particle instances as copies of one shared quad, and looks after the GPU buffers
 * this needs. Instances are written between lock() and unlock() into the current one of two
 * buffers, and render() reads from that same buffer; flip() changes to the other only when the
 * count is not zero. The buffers live in the default pool, so they are released when the device is
 * lost and made again on reset, while the material lasts as long as the renderer.
 */
#include "gfx/particle/screen_aligned_renderer.h"

#include <cstring>

#include "gfx/device/device_lost_handler.h"
#include "gfx/device/render_device.h"
#include "gfx/device/vertex_declaration_setter.h"
#include "gfx/geo/vertex_attribute_tables.h"
#include "gfx/geo/vertex_declaration_cache.h"
#include "gfx/geo/vertex_layout.h"
#include "gfx/material/material.h"
#include "gfx/scene/scene_node.h"
#include "gfx/shader/shader.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/state/render_state.h"
#include "gfx/tex/default_textures.h"
#include "gfx/tex/texture.h"

namespace part::win32 {

namespace gpu = platform::gpu;

namespace {

// The corners as colours: red and green give (0, 0), (1, 0), (0, 1), (1, 1).
constexpr std::uint32_t kCorners[4] = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00};
// Two triangles that share the edge between corners 1 and 2.
constexpr std::uint32_t kIndices[6] = {0, 1, 2, 2, 1, 3};
// Blending on; colour source x ONE + destination x SRCALPHA, alpha source x
// ZERO + destination x SRCALPHA: the program writes premultiplied colour and
// what the target keeps of itself.
constexpr std::uint32_t kBlend = 0x800411;
// Depth test LESS, no depth writes.
constexpr std::uint32_t kDepth = 2;
constexpr std::uint32_t kAlphaTestOn = 0x100;

gpu::Device* device() { return gfx::system::RenderDevice::currentDevice(); }

// Stream 0 the corner, stream 1 the instance in the order of its bytes.
void layouts(gfx::geo::VertexLayout out[2]) {
  using namespace gfx::geo;
  out[0].addAttribute(kSemanticTexCoord, 0, kTypeColor);
  // The attributes take 8, 8, 8, 4 and 4 bytes, 32 in all; this must stay equal to kInstanceSize,
  // the stride render() gives stream 1.
  out[1].addAttribute(kSemanticPosition, 0, kTypeFloat16x4);
  out[1].addAttribute(kSemanticTexCoord, 1, kTypeFloat16x4);
  out[1].addAttribute(kSemanticTexCoord, 2, kTypeShort4N);
  out[1].addAttribute(kSemanticTexCoord, 3, kTypeFloat1);
  out[1].addAttribute(kSemanticColor, 0, kTypeColor);
}

// Copies the whole array into the buffer. With a null handle or a failed lock nothing is written
// and no error is reported.
template <typename T, std::size_t N>
void fill(gpu::Device& d, gpu::BufferHandle b, const T (&data)[N]) {
  void* p = nullptr;
  if (b && d.lock(b, 0, sizeof data, &p, 0) == gpu::OK) {
    std::memcpy(p, data, sizeof data);
    d.unlock(b);
  }
}

}  // namespace

ScreenAlignedRenderer::ScreenAlignedRenderer(std::uint32_t capacity, gfx::Shader* shader)
    : capacity(capacity), shader(shader) {
  // If no shader is found either way, no material is made and render() returns at once.
  if (!this->shader && gfx::ShaderManager::exists()) this->shader = gfx::ShaderManager::get()->findShader(kShaderName);
  createResources();
  if (this->shader) material = this->shader->createMaterial();
  if (material) {
    if (material->hasParam("ParticleTexture") && gfx::tex::DefaultTextures::exists())
      material->setTexture(material->getParamIndex("ParticleTexture"), gfx::tex::DefaultTextures::get()->white);
    material->setPassState(0, gfx::Material::kCullWord, gfx::CULL_NONE);
    material->setPassState(0, gfx::Material::kDepthWord, kDepth);
    material->setPassState(0, gfx::Material::kBlendWord, kBlend);
    // Only the alpha test bit is cleared; the rest of the word keeps what the material set.
    material->setPassState(0, gfx::Material::kAlphaTestWord,
                           material->getPassState(0, gfx::Material::kAlphaTestWord) & ~kAlphaTestOn);
  }
  gfx::win32::DeviceLostHandler::add(this);
}

ScreenAlignedRenderer::~ScreenAlignedRenderer() {
  if (instanceBuffers[0]) releaseResources();
  delete material;
  gfx::win32::DeviceLostHandler::remove(this);
}

void ScreenAlignedRenderer::createResources() {
  gpu::Device* d = device();
  if (!d) return;
  for (gpu::BufferHandle& b : instanceBuffers)
    d->createVertexBuffer(capacity * kInstanceSize, gpu::USAGE_DYNAMIC | gpu::USAGE_WRITEONLY, gpu::POOL_DEFAULT, &b);
  d->createVertexBuffer(sizeof kCorners, gpu::USAGE_WRITEONLY, gpu::POOL_DEFAULT, &cornerBuffer);
  fill(*d, cornerBuffer, kCorners);
  d->createIndexBuffer(sizeof kIndices, gpu::USAGE_WRITEONLY, gpu::FMT_INDEX32, gpu::POOL_DEFAULT, &indexBuffer);
  fill(*d, indexBuffer, kIndices);
  gfx::geo::VertexLayout streams[2];
  layouts(streams);
  if (gfx::VertexDeclarationCache* cache = gfx::VertexDeclarationCache::get())
    declaration = cache->getDeclaration(streams, 2);
}

void ScreenAlignedRenderer::releaseResources() {
  gpu::Device* d = device();
  if (!d) return;
  for (gpu::BufferHandle& b : instanceBuffers) {
    if (b) d->release(b);
    // A cleared handle keeps a second call from releasing the same buffer again.
    b = {};
  }
  if (cornerBuffer) d->release(cornerBuffer);
  if (indexBuffer) d->release(indexBuffer);
  cornerBuffer = indexBuffer = {};
  locked = nullptr;
}

int ScreenAlignedRenderer::onDeviceLost() {
  if (instanceBuffers[0]) releaseResources();
  return 0;
}

int ScreenAlignedRenderer::onDeviceReset() {
  createResources();
  // The new buffers hold nothing: the next lock starts the buffer afresh.
  lockFlags = gpu::LOCK_DISCARD;
  instanceCount = 0;
  return 0;
}

// The buffer index goes 0, 1, 0 and so on. Discarding at the next lock gives fresh memory, so
// writing need not wait for draws that still read the old contents.
void ScreenAlignedRenderer::flip() {
  if (instanceCount != 0) {
    previous = current;
    current = (current + 1) % 2;
    lockFlags = gpu::LOCK_DISCARD;
  }
  instanceCount = 0;
}

void ScreenAlignedRenderer::lock() {
  gpu::Device* d = device();
  void* p = nullptr;
  gpu::BufferHandle b = instanceBuffers[current];
  locked = d && b && d->lock(b, 0, 0, &p, lockFlags) == gpu::OK ? static_cast<std::uint8_t*>(p) : nullptr;
  // Until the next flip, further locks of this buffer promise to leave the instances already
  // written alone, so new ones must go after them.
  lockFlags = gpu::LOCK_NOOVERWRITE;
}

void ScreenAlignedRenderer::unlock() {
  gpu::Device* d = device();
  // A lock that failed left no pointer, and must not be matched by an unlock.
  if (d && locked) d->unlock(instanceBuffers[current]);
  locked = nullptr;
}

void ScreenAlignedRenderer::render(std::uint32_t first, std::uint32_t count, const gfx::Camera& camera, bool) {
  gpu::Device* d = device();
  if (!d || !shader || !material || count == 0 || !instanceBuffers[current]) return;
  // One draw mixes the particles of many systems, so no single emitter's transform can apply; a
  // default node supplies the object constants.
  static const gfx::SceneNode kIdentity;
  shader->applyMaterial(*material, 0);
  shader->setCameraConstants(camera, 0);
  shader->setObjectConstants(kIdentity, camera, 0);
  if (gfx::VertexDeclarationSetter* setter = gfx::VertexDeclarationSetter::get())
    setter->set(declaration);
  else
    d->setVertexDeclaration(declaration);
  d->setStreamSource(0, cornerBuffer, 0, sizeof kCorners[0]);
  // Stream 0 is gone through once for each of the count instances, while stream 1 moves on one
  // element per instance. Three particles give 0x40000003 here and 0x80000001 below.
  d->setStreamSourceFreq(0, gpu::kStreamIndexedData | count);
  // The first instance is chosen by byte offset: first = 10 starts reading at byte 320.
  d->setStreamSource(1, instanceBuffers[current], first * kInstanceSize, kInstanceSize);
  d->setStreamSourceFreq(1, gpu::kStreamInstanceData | 1);
  d->setIndices(indexBuffer);
  d->drawIndexedPrimitive(gpu::PT_TRIANGLELIST, 0, 0, 4, 0, 2);
  // Back to the ordinary frequency, or later draws that are not instanced would still use these
  // settings.
  d->setStreamSourceFreq(0, 1);
  d->setStreamSourceFreq(1, 1);
}

}  // namespace part::win32
