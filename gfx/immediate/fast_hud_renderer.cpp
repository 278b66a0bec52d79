/*
 * Batches 2D triangles on the CPU and submits them as one triangle list. Input becomes pixel
 * vertices in pieces of at most 129, which addRun appends to a batch keyed by texture and colour
 * transform; a changed key or a full batch first draws what is pending. The transform stack acts
 * on normalized input as it arrives, whereas the colour transform reaches the material only at
 * draw time. Nothing is collected until init has succeeded, and the last batch waits for a flush
 * or a transform operation, since shutdown discards pending vertices.
 */
#include "gfx/immediate/fast_hud_renderer.h"

#include <algorithm>
#include <cstring>

#include "core/mem/allocation.h"
#include "gfx/device/render_device.h"
#include "gfx/material/material.h"
#include "gfx/shader/shader.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/tex/default_textures.h"
#include "gfx/tex/texture.h"
#include "math/types/matrix44.h"

namespace gfx {

namespace gpu = platform::gpu;

namespace {

// Blending on, colour and alpha each source × source alpha + destination × (1 − source alpha).
constexpr std::uint32_t kAlphaBlend = 1 | 2u << 4 | 3u << 9 | 2u << 17 | 3u << 22;
// Alpha test on, passing alpha greater than 0.
constexpr std::uint32_t kAlphaAboveZero = 0x100 | 4u << 9;

constexpr HudColorTransform kIdentityColor{{1, 1, 1, 1}, {0, 0, 0, 0}};
constexpr HudTransform kBaseTransform{0, 0, 1, 1, {1, 0, 0, 0, 1, 0, 0, 0, 1}};

// a × b for row vectors: b's map after a's.
void multiply(float out[9], const float a[9], const float b[9]) {
  // The product is built aside because combineTransforms passes the same array as b and out.
  float r[9];
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      r[row * 3 + col] = a[row * 3] * b[col] + a[row * 3 + 1] * b[3 + col] + a[row * 3 + 2] * b[6 + col];
  std::memcpy(out, r, sizeof r);
}

struct ViewportSize {
  float width, height;
};

ViewportSize viewportSize() {
  // With no render device, 1 × 1 keeps the divisions in drawBatch defined.
  if (!system::RenderDevice::exists()) return {1, 1};
  gpu::Viewport v = system::RenderDevice::get()->getViewport();
  return {static_cast<float>(v.width), static_cast<float>(v.height)};
}

}  // namespace

bool FastHUDRenderer::init() {
  // Releases what an earlier init made, so init can be run again.
  shutdown();
  current_ = HudTransform{0, 0, 0, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
  Shader* shader = ShaderManager::exists() ? ShaderManager::get()->findShader("FastHUDRenderer") : nullptr;
  material_ = shader ? shader->createMaterial() : nullptr;
  if (!material_) return false;
  transformParam_ = material_->getParamIndex("Transform");
  textureParam_ = material_->getParamIndex("polyTexture");
  mulColorParam_ = material_->getParamIndex("MulColor");
  addColorParam_ = material_->getParamIndex("AddColor");
  material_->setPassState(0, Material::kCullWord, 0);
  // A zero depth word neither tests nor writes depth, so overlapping triangles are settled by draw
  // order.
  material_->setPassState(0, Material::kDepthWord, 0);
  material_->setPassState(0, Material::kBlendWord, kAlphaBlend);
  material_->setPassState(0, Material::kAlphaTestWord, kAlphaAboveZero);

  vertices_ = new (mem::kPool, mem::ownCodeAddress(), mem::getSystemDefaultPool(), 16) PolyVertex[kBatchVertices];
  // The material already exists at this point, so shutdown is needed to release it.
  if (!vertices_) {
    shutdown();
    return false;
  }
  batch_ = kIdentityColor;
  // pushColor refuses an empty stack, so the base entry has to be placed here directly.
  colors_[0] = kIdentityColor;
  colorCount_ = 1;
  // The transform stack is empty after shutdown, so this creates its base entry.
  setTransform(kBaseTransform);
  resetBounds();
  return true;
}

void FastHUDRenderer::shutdown() {
  delete material_;
  material_ = nullptr;
  mem::deleteArrayFromPool(vertices_, mem::getSystemDefaultPool(), mem::ownCodeAddress());
  vertices_ = nullptr;
  vertexCount_ = 0;
  batchTexture_ = nullptr;
  colorCount_ = 0;
  transformCount_ = 0;
}

void FastHUDRenderer::drawTriangles(const HudInputVertex* vertices, std::uint32_t count, std::uint32_t color,
                                    const tex::Texture* texture, float depth, std::uint32_t kind) {
  addInput(vertices, count, color, texture, depth, kind, false);
}

void FastHUDRenderer::drawTrianglesNormalized(const HudInputVertex* vertices, std::uint32_t count,
                                              std::uint32_t color, const tex::Texture* texture, float depth,
                                              std::uint32_t kind) {
  addInput(vertices, count, color, texture, depth, kind, true);
}

void FastHUDRenderer::addInput(const HudInputVertex* vertices, std::uint32_t count, std::uint32_t color,
                               const tex::Texture* texture, float depth, std::uint32_t kind, bool normalized) {
  if (count < 1 || !vertices_) return;
  // A negative or NaN depth becomes 0.
  float z = depth >= 0 ? depth : 0;
  ViewportSize size = normalized ? viewportSize() : ViewportSize{1, 1};
  const float* m = current_.m;
  // Pixel input bypasses the transform stack; only normalized input is mapped.
  bool mapped = normalized && transformCount_ != 1;
  // 129 is a multiple of three, so a long list is cut between triangles, 43 to a full piece.
  PolyVertex run[kRunVertices];
  auto convert = [&](const HudInputVertex& in) {
    float x = in.x, y = in.y;
    if (mapped) {
      x = m[0] * in.x + m[3] * in.y + m[6];
      y = m[1] * in.x + m[4] * in.y + m[7];
    }
    return PolyVertex{x * size.width, y * size.height, z, color, in.u, in.v};
  };
  // A fan's later pieces begin again at its first vertex, so any length gives
  // the same triangles as one fan would.
  bool fan = kind == kPolyFan;
  // A fan of 200 goes as vertices 0 to 128, then vertex 0 again with 128 to 199: 127 + 71
  // triangles, the 198 of the whole fan.
  std::uint32_t next = 0;
  while (next < count) {
    std::uint32_t n = 0;
    if (fan && next > 0) {
      run[n++] = convert(vertices[0]);
      --next;  // the last vertex of the previous piece opens this one
    }
    while (n < kRunVertices && next < count) run[n++] = convert(vertices[next++]);
    addRun(run, n, texture, kind);
  }
}

void FastHUDRenderer::addRun(const PolyVertex* run, std::uint32_t n, const tex::Texture* texture,
                             std::uint32_t kind) {
  // A fan is stored as separate triangles, 3 · (n − 2) vertices: a full piece of 129 takes 381.
  // The test for three keeps the unsigned subtraction from wrapping.
  std::uint32_t incoming = kind == kPolyFan ? (n >= 3 ? 3 * n - 6 : 0) : n;
  // Reaching 1024 counts as full, so a batch holds at most 1023 vertices, or 341 triangles. One
  // run needs at most 381, so it fits once the batch is emptied.
  if (texture != batchTexture_ || vertexCount_ + incoming >= kBatchVertices || batchColorsDiffer()) {
    // The draw comes before the new texture and colours are stored, because drawBatch reads both
    // from the members.
    drawBatch();
    vertexCount_ = 0;
    batchTexture_ = texture;
    batch_ = topColor();
  }
  // minX above maxX marks empty bounds; they start from the first vertex so that the marker values
  // do not widen them.
  if (bounds_[0] > bounds_[2]) {
    bounds_[0] = bounds_[2] = run[0].x;
    bounds_[1] = bounds_[3] = run[0].y;
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    bounds_[0] = std::min(bounds_[0], run[i].x);
    bounds_[1] = std::min(bounds_[1], run[i].y);
    bounds_[2] = std::max(bounds_[2], run[i].x);
    bounds_[3] = std::max(bounds_[3], run[i].y);
  }
  if (kind == kPolyList) {
    std::copy(run, run + n, vertices_ + vertexCount_);
    vertexCount_ += n;
  } else if (kind == kPolyFan) {
    for (std::uint32_t i = 1; i + 1 < n; ++i) {
      vertices_[vertexCount_++] = run[0];
      vertices_[vertexCount_++] = run[i];
      vertices_[vertexCount_++] = run[i + 1];
    }
  }
}

bool FastHUDRenderer::batchColorsDiffer() const {
  // The comparison is exact, and a NaN component counts as different, so it ends the batch at each
  // run. Colours pushed and popped with no drawing between them do not split a batch.
  const HudColorTransform& top = topColor();
  for (int i = 0; i < 4; ++i)
    if (!(top.mul[i] == batch_.mul[i]) || !(top.add[i] == batch_.add[i])) return true;
  return false;
}

const HudColorTransform& FastHUDRenderer::topColor() const {
  return colorCount_ > 0 ? colors_[colorCount_ - 1] : kIdentityColor;
}

// Leaves vertexCount_ alone; addRun and flush reset it afterwards.
gpu::Result FastHUDRenderer::drawBatch() {
  if (vertexCount_ == 0 || !material_ || !PolyRenderer::exists()) return gpu::OK;
  // The viewport is read again here, while normalized input was scaled when added, so flush before
  // changing the viewport. At 1280 × 720, pixel (640, 360) maps to (0, 0) and pixel (0, 0) to (−1,
  // 1).
  ViewportSize size = viewportSize();
  // Pixels to clip space, y downwards.
  math::Matrix44 toClip{{{2 / size.width, 0, 0, 0}, {0, -2 / size.height, 0, 0}, {0, 0, 1, 0}, {-1, 1, 0, 1}}};
  material_->setMatrixArray(transformParam_, &toClip, 1);
  const tex::Texture* texture = batchTexture_;
  // Untextured triangles take the white texture, so the material has a texture to sample whenever
  // the defaults exist.
  if (!texture && tex::DefaultTextures::exists()) texture = tex::DefaultTextures::get()->white;
  material_->setTexture(textureParam_, texture);
  material_->setFloatArray(mulColorParam_, batch_.mul, 4);
  material_->setFloatArray(addColorParam_, batch_.add, 4);
  return PolyRenderer::get()->drawWithMaterial(vertices_, vertexCount_, kPolyList, material_);
}

gpu::Result FastHUDRenderer::flush() {
  gpu::Result result = drawBatch();
  // The vertices are dropped even if the draw failed; the caller learns of it only from the
  // result.
  vertexCount_ = 0;
  return result;
}

void FastHUDRenderer::setTransform(const HudTransform& record) {
  flush();
  // On an empty stack the record becomes the base entry; otherwise it replaces the top one.
  if (transformCount_ == 0) transformCount_ = 1;
  transforms_[transformCount_ - 1] = record;
  combineTransforms();
}

void FastHUDRenderer::pushTransform(const HudTransform& record) {
  flush();
  // At 64 entries the record is dropped and the combined transform stays as it was.
  if (transformCount_ < kStackDepth) transforms_[transformCount_++] = record;
  combineTransforms();
}

void FastHUDRenderer::popTransform() {
  flush();
  // Unlike the colour stack, this one can lose its base entry; the combined transform is then the
  // identity.
  if (transformCount_ > 0) --transformCount_;
  combineTransforms();
}

// Each entry is expressed in the frame of those below it: the top one maps first.
void FastHUDRenderer::combineTransforms() {
  float combined[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // If entry 0 shifts x by 0.5 and entry 1 doubles it, x = 0.1 becomes 0.2, then 0.7.
  for (std::uint32_t i = 0; i < transformCount_; ++i) multiply(combined, transforms_[i].m, combined);
  std::memcpy(current_.m, combined, sizeof combined);
  current_.p0x = combined[6];
  current_.p0y = combined[7];
  current_.p1x = combined[0] + combined[3] + combined[6];
  current_.p1y = combined[1] + combined[4] + combined[7];
}

// c·M + A, then ·mul + add, is c·(M·mul) + (A·mul + add).
void FastHUDRenderer::pushColor(const float mul[4], const float add[4]) {
  // Ignored at 64 entries and before init. No flush is needed, because addRun compares the new top
  // with the batch's colours.
  if (colorCount_ >= kStackDepth || colorCount_ == 0) return;
  const HudColorTransform& top = colors_[colorCount_ - 1];
  HudColorTransform next;
  for (int i = 0; i < 4; ++i) {
    // A top of mul 0.5, add 0.1 under a pushed mul 0.5, add 0.2 gives mul 0.25 and add 0.1 · 0.5 +
    // 0.2 = 0.25.
    next.mul[i] = top.mul[i] * mul[i];
    next.add[i] = top.add[i] * mul[i] + add[i];
  }
  colors_[colorCount_++] = next;
}

// The base entry stays, whatever an unmatched pop asks.
void FastHUDRenderer::popColor() {
  if (colorCount_ > 1) --colorCount_;
}

void FastHUDRenderer::resetBounds() {
  // The x pair alone marks the bounds empty; addRun overwrites the y pair with the next vertex.
  bounds_[0] = 1;
  bounds_[2] = 0;
}

}  // namespace gfx
