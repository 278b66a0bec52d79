/*
 * Receives glyph quads one at a time and draws, stores, measures or filters them. An affector asks
 * decide() about a glyph and hands it, or a modified copy, to the next renderer, so affectors can
 * be chained with a drawing, storing or measuring renderer at the end. Stored glyphs can be
 * replayed into such a chain later. The next renderer is held by bare pointer and must outlive the
 * affector in front of it.
 */
#include "gfx/font/font_renderers.h"

#include <algorithm>

#include "gfx/font/font_library.h"
#include "gfx/immediate/fast_hud_renderer.h"

namespace font3 {

namespace {

// What the pool calls the storage of baked glyphs.
constexpr std::uint32_t kBakerKind = 5;

FontFastHudRenderer gHudRenderer;

std::uint32_t cornersOf(const GlyphRun& run) { return std::min<std::uint32_t>(run.cornerCount, 4); }

}  // namespace

FontRenderer* defaultFontRenderer() { return &gHudRenderer; }

void FontFastHudRenderer::render(const GlyphRun& run) {
  if (!gfx::FastHUDRenderer::exists()) return;
  gfx::HudInputVertex corners[4];
  std::uint32_t n = cornersOf(run);
  for (std::uint32_t i = 0; i < n; ++i)
    corners[i] = {run.corners[i].x, run.corners[i].y, run.corners[i].u, run.corners[i].v};
  gfx::FastHUDRenderer::get()->drawTriangles(corners, n, run.colour, run.texture, 0.0f, gfx::kPolyFan);
}

GlyphRuns::~GlyphRuns() {
  if (runs) pool_->free(runs, mem::ownCodeAddress(), kBakerKind);
}

void GlyphRuns::reserve(std::int32_t n) {
  indexOffset = 0;
  count = 0;
  if (n < 0) return;
  // Chosen only while there is no block, because a block has to go back to the pool it came from.
  if (!runs) pool_ = FontLibrary::exists() ? FontLibrary::get()->pool() : mem::PoolRef();
  // Zero until the new block is in hand, so store() drops glyphs after a failure.
  capacity = 0;
  if (!pool_) {
    runs = nullptr;
    return;
  }
  void* block = pool_->reallocate(runs, static_cast<std::size_t>(n) * sizeof(GlyphRun), alignof(GlyphRun),
                                  mem::ownCodeAddress(), kBakerKind);
  // A failed reallocation leaves the old block to us.
  if (!block && runs && n > 0) pool_->free(runs, mem::ownCodeAddress(), kBakerKind);
  runs = static_cast<GlyphRun*>(block);
  if (runs) capacity = static_cast<std::uint32_t>(n);
}

void GlyphRuns::store(const GlyphRun& run) {
  if (count >= capacity) return;
  runs[count] = run;
  // With offset 10, index 3 is stored as 13. A negative offset works through unsigned wrap-around:
  // 5 with -2 gives 3.
  runs[count].index += static_cast<std::uint32_t>(indexOffset);
  ++count;
}

void GlyphRuns::render(FontRenderer* renderer) const {
  if (!renderer) renderer = defaultFontRenderer();
  for (std::uint32_t i = 0; i < count; ++i) renderer->render(runs[i]);
}

void FontRenderAffector::render(const GlyphRun& run) {
  switch (decide(run)) {
    case kAlter: {
      // The run may belong to a GlyphRuns store, where a change would show in the next replay.
      GlyphRun copy = run;
      modify(copy);
      next_->render(copy);
      break;
    }
    case kPass: next_->render(run); break;
    default: break;
  }
}

FontRenderAffector::Decision FontClipRenderAffector::decide(const GlyphRun& run) {
  float x0 = run.corners[0].x, x1 = x0, y0 = run.corners[0].y, y1 = y0;
  for (std::uint32_t i = 1; i < cornersOf(run); ++i) {
    x0 = std::min(x0, run.corners[i].x);
    x1 = std::max(x1, run.corners[i].x);
    y0 = std::min(y0, run.corners[i].y);
    y1 = std::max(y1, run.corners[i].y);
  }
  // Strict comparisons keep touching glyphs: with left at 100, a glyph from 88 to 100 passes and
  // one from 88 to 99 is dropped.
  if (x0 > right || left > x1 || y0 > bottom || top > y1) return kDrop;
  return kPass;
}

void FontClipRenderAffector::setClipRect(float x0, float y0, float x1, float y1) {
  left = std::min(x0, x1);
  right = std::max(x0, x1);
  top = std::min(y0, y1);
  bottom = std::max(y0, y1);
}

void FontTranslationRenderAffector::modify(GlyphRun& run) {
  for (std::uint32_t i = 0; i < cornersOf(run); ++i) {
    run.corners[i].x += dx;
    run.corners[i].y += dy;
  }
}

void FontCustomRecolorRenderAffector::modify(GlyphRun& run) {
  // The range found carries over between glyphs, so rising indices only step forward; an index
  // before it starts the search again. With starts 5 and 10, index 3 takes the default colour, 7
  // the first range and 12 the second.
  if (current >= 0 && run.index < ranges[current].start) current = -1;
  while (static_cast<std::uint32_t>(current + 1) < rangeCount && run.index >= ranges[current + 1].start) ++current;
  run.colour = current >= 0 ? ranges[current].colour : colour;
}

bool FontCustomRecolorRenderAffector::addRange(std::uint32_t start, std::uint32_t rangeColour) {
  // Equal starts are accepted, and the later range then wins.
  if (rangeCount >= kMaxRanges || (rangeCount > 0 && start < ranges[rangeCount - 1].start)) return false;
  ranges[rangeCount++] = {start, rangeColour};
  return true;
}

void FontBBOXCaluclator::render(const GlyphRun& run) {
  const std::uint32_t n = std::min<std::uint32_t>(run.cornerCount, 4);
  if (n == 0) return;
  // Seeding from a real corner keeps the initial zeros out of the box, which then grows over calls
  // until hasPoint is cleared.
  if (!hasPoint) {
    minX = maxX = run.corners[0].x;
    minY = maxY = run.corners[0].y;
    hasPoint = true;
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    minX = std::min(minX, run.corners[i].x);
    minY = std::min(minY, run.corners[i].y);
    maxX = std::max(maxX, run.corners[i].x);
    maxY = std::max(maxY, run.corners[i].y);
  }
}

}  // namespace font3
