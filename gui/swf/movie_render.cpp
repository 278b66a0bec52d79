/*
 * Draws an instance and records where its shapes landed. MovieInstance::render lays down the
 * background, builds the root RenderState and hands it to the root character; a movie then walks
 * the display list of its current frame, combining each entry's matrix and colour with its own
 * before drawing the entry's character. Shapes turn their triangles into screen coordinates,
 * submit them to the HUD renderer and keep the box it measured. Named shapes also go into the
 * program-wide pick list, which must be reserved before it takes records.
 */
#include "gui/swf/movie_render.h"

#include <algorithm>

#include "core/mem/allocation.h"
#include "gfx/device/display_settings.h"
#include "gfx/device/render_device.h"
#include "gfx/effects/texture_reference.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/immediate/poly_renderer.h"
#include "gui/swf/charaster.h"
#include "gui/swf/movie_instance.h"

namespace swf {

namespace {

// Three vertices for each triangle a part may draw; Shape::render clamps to the same limit, so its
// scratch array cannot overrun.
constexpr std::uint32_t kScratchVertices = 3 * Shape::kMaxTriangles;

PickList::Record* gPicks = nullptr;
std::uint32_t gPickCount = 0;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The entry's matrix maps first, then the parent's.
Matrix compose(const Matrix& parent, const Matrix& entry) {
  Matrix m;
  m.m00 = parent.m00 * entry.m00 + parent.m01 * entry.m10;
  m.m01 = parent.m00 * entry.m01 + parent.m01 * entry.m11;
  m.m10 = parent.m10 * entry.m00 + parent.m11 * entry.m10;
  m.m11 = parent.m10 * entry.m01 + parent.m11 * entry.m11;
  // The entry's shift is itself mapped by the parent. With a parent that scales x by 2 and shifts
  // it by 10, an entry shifted by 3 gets tx = 2 * 3 + 10 = 16.
  m.tx = parent.m00 * entry.tx + parent.m01 * entry.ty + parent.tx;
  m.ty = parent.m10 * entry.tx + parent.m11 * entry.ty + parent.ty;
  return m;
}

}  // namespace

RenderState RenderState::forInstance(const Rect& bounds, float x, float y, float width, float height, float depth) {
  RenderState s;
  s.depth = depth;
  // Bounds 640 units wide drawn at width 0.5 give m00 = 0.5 / 640, so x = 640 lands half a screen
  // right of x = 0. Both extents of the bounds are divisors and must not be zero.
  s.transform = Matrix{width / (bounds.xMax - bounds.xMin), 0, 0, height / (bounds.yMax - bounds.yMin), x, y};
  s.rootScale = s.transform.m00;
  // A rectangle partly off screen keeps only its visible span: x = -0.25 with width 1 clips to
  // 0..0.75.
  s.clipX1 = clamp01(x);
  s.clipY1 = clamp01(y);
  s.clipX2 = clamp01(x + width);
  s.clipY2 = clamp01(y + height);
  return s;
}

bool PickList::reserve() {
  // A repeated call keeps the list and its records as they are.
  if (gPicks) return true;
  gPicks = static_cast<Record*>(
      mem::allocateArray(sizeof(Record) * kCapacity, mem::kPool, mem::ownCodeAddress(), mem::getSystemDefaultPool()));
  gPickCount = 0;
  return gPicks != nullptr;
}

void PickList::release() {
  if (gPicks) mem::deallocate(gPicks, mem::systemDefaultPool(), mem::ownCodeAddress(), mem::kKindArray);
  gPicks = nullptr;
  gPickCount = 0;
}

void PickList::add(Shape* character, const float box[4], float depth) {
  if (!gPicks || gPickCount >= kCapacity) return;
  gPicks[gPickCount++] = Record{character, box[0], box[1], box[2], box[3], depth};
}

void PickList::clear() { gPickCount = 0; }

Shape* PickList::pick(float x, float y) {
  const Record* best = nullptr;
  for (std::uint32_t i = 0; i < gPickCount; ++i) {
    const Record& r = gPicks[i];
    // With strict comparisons a point on an edge misses, and a box without width or height cannot
    // be hit.
    if (!(r.minX < x && x < r.maxX && r.minY < y && y < r.maxY)) continue;
    if (!best || r.depth >= best->depth) best = &r;
  }
  return best ? best->character : nullptr;
}

std::uint32_t PickList::count() { return gPickCount; }

// Empty bodies let Movie::render call every entry alike, without asking which kind of character it
// holds.
void Charaster::render(std::byte*, RenderState&) {}
void NullCharaster::render(std::byte*, RenderState&) {}
void Sound::render(std::byte*, RenderState&) {}

void Movie::render(std::byte* data, RenderState& state) {
  // As an unsigned number a negative frame becomes huge, so one comparison rejects it, a frame
  // past the end and a movie without frames.
  const auto current = static_cast<std::uint32_t>(slice(data).currentFrame);
  if (current >= frameCount) return;
  gfx::FastHUDRenderer* hud = gfx::FastHUDRenderer::get();
  for (const RenderChar* e = frames[current].displayList; e; e = e->next) {
    // Each entry starts from the movie's own transform, which is put back after the draw so that
    // siblings do not add up.
    const Matrix saved = state.transform;
    if (e->matrix) state.transform = compose(saved, *e->matrix);
    // Past the HUD's stack a push would be ignored and its pop would take
    // an outer entry: such nesting draws in the deepest colour that fits.
    bool pushed = false;
    if (hud && e->colorTransform && hud->colorDepth() < gfx::FastHUDRenderer::kStackDepth) {
      float mul[4], add[4];
      for (int i = 0; i < 4; ++i) {
        // Multipliers count in 256ths and additions in 255ths: a multiply of 128 becomes 0.5, an
        // add of 51 becomes 0.2.
        mul[i] = static_cast<float>(e->colorTransform->multiply[i]) / 256.0f;
        add[i] = static_cast<float>(e->colorTransform->add[i]) / 255.0f;
      }
      hud->pushColor(mul, add);
      pushed = true;
    }
    e->character->render(data, state);
    if (pushed) hud->popColor();
    state.transform = saved;
  }
}

void Shape::render(std::byte* data, RenderState& state) {
  gfx::FastHUDRenderer* hud = gfx::FastHUDRenderer::get();
  if (!hud) return;
  // Starts the measured box afresh, so that the bounds read at the end belong to this shape alone.
  hud->resetBounds();
  const Matrix& m = state.transform;
  gfx::HudInputVertex scratch[kScratchVertices];
  for (std::uint32_t s = 0; s < simpleShapeCount; ++s) {
    const SimpleShape& part = simpleShapes[s];
    const std::uint32_t n = 3 * std::min(part.triangleCount, kMaxTriangles);
    if (n == 0) continue;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      const Vertex& v = part.vertices[i];
      const float x = m.m00 * v.x + m.m01 * v.y + m.tx;
      const float y = m.m10 * v.x + m.m11 * v.y + m.ty;
      scratch[i] = gfx::HudInputVertex{x, y, v.u, v.v};
      // The first vertex seeds the box; growing it from the zeros above would stretch it to the
      // screen's corner.
      if (i == 0) {
        minX = maxX = x;
        minY = maxY = y;
      } else {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
    }
    // Only a part wholly outside the clip is dropped, by its transformed box; one that overlaps or
    // touches it is submitted whole.
    if (maxX < state.clipX1 || minX > state.clipX2 || maxY < state.clipY1 || minY > state.clipY2) continue;
    const gfx::tex::Texture* texture = part.texture ? gfx::textureOf(part.texture->handle) : nullptr;
    hud->drawTrianglesNormalized(scratch, n, part.color, texture, state.depth, gfx::kPolyList);
  }
  const float* box = hud->getBounds();
  // Stored on every draw, even with all parts dropped, so the box of an earlier draw does not
  // linger.
  ShapeSlice& drawn = slice(data);
  drawn = ShapeSlice{box[0], box[1], box[2], box[3]};
  if (name) PickList::add(this, box, state.depth);
}

void MovieInstance::render(float x1, float y1, float x2, float y2) {
  if (!root_) return;
  // The top byte is the alpha; a fully transparent background is not drawn.
  if ((background_ >> 24) != 0)
    if (gfx::FastHUDRenderer* hud = gfx::FastHUDRenderer::get()) {
      const gfx::HudInputVertex quad[6] = {{x1, y1, 0, 0}, {x1, y2, 0, 1}, {x2, y2, 1, 1},
                                           {x1, y1, 0, 0}, {x2, y2, 1, 1}, {x2, y1, 1, 0}};
      hud->drawTrianglesNormalized(quad, 6, background_, nullptr, 0.0f, gfx::kPolyList);
    }
  RenderState state = RenderState::forInstance(bounds_, x1, y1, x2 - x1, y2 - y1, depth_);
  root_->render(data_, state);
}

void MovieInstance::refreshDisplay() { render(screen_.x1, screen_.y1, screen_.x2, screen_.y2); }

void MovieInstance::centreAt(float x, float y) {
  if (!gfx::system::RenderDevice::exists()) return;
  gfx::system::DisplaySettings settings{};
  gfx::system::RenderDevice::get()->getDisplaySettings(&settings);
  // Without a display size there is nothing to divide by, and the stored rectangle stays as it
  // was.
  if (settings.width == 0 || settings.height == 0) return;
  // A movie 640 units wide on a display 1280 pixels wide has a half width of 0.25, so centred at x
  // = 0.5 it spans 0.25 to 0.75.
  const float halfWidth = getWidth() / (2.0f * static_cast<float>(settings.width));
  const float halfHeight = getHeight() / (2.0f * static_cast<float>(settings.height));
  screen_ = ScreenRect{x - halfWidth, y - halfHeight, x + halfWidth, y + halfHeight};
}

Charaster* MovieInstance::hitTest(float x, float y) { return root_ ? root_->hitTest(x, y, data_) : nullptr; }

}  // namespace swf
