/*
 * Draws the statistics as a character grid over the frame. At the end of a frame the display
 * checks that a visible manager exists, then passes a small record through ornd::drawOverFrame to
 * a callback. That callback borrows the default font, lets the manager's layout send text pieces
 * to the renderer, and gives the font back.
 */
#include "gfx/stats/text_mode_renderer.h"

#include <algorithm>

#include "gfx/device/render_device.h"
#include "gfx/font/font_library.h"
#include "gfx/ornd/screen_draw.h"

namespace stats {

namespace {

class TextModeRenderer {
 public:
  static constexpr int kOriginColumn = 5;
  static constexpr int kOriginRow = 1;

  explicit TextModeRenderer(font3::Font* font) : font_(font) {
    platform::gpu::Viewport vp = gfx::system::RenderDevice::get()->getViewport();
    font_->setSize(1.0f);
    float charWidth = font_->getMaxWidth(), lineHeight = font_->getLineHeight();
    float scale = 0.0f;
    // Fonts without a usable size keep scale 0, which avoids dividing by zero. A grid measuring
    // 640 by 480 at size 1 on a 1280 by 720 viewport gets min(2, 1.5) = 1.5.
    if (charWidth > 0 && lineHeight > 0)
      scale = std::min(static_cast<float>(vp.width) / (charWidth * kDisplayWidth),
                       static_cast<float>(vp.height) / (lineHeight * kDisplayHeight));
    cellWidth_ = charWidth * scale;
    cellHeight_ = lineHeight * scale;
    font_->setSize(scale);
  }

  static void piece(void* self, int column, int row, const char* text, std::uint32_t argb) {
    auto* r = static_cast<TextModeRenderer*>(self);
    r->font_->drawString(text, static_cast<float>(kOriginColumn + column) * r->cellWidth_,
                         static_cast<float>(kOriginRow + row) * r->cellHeight_, argb, -1, nullptr);
  }

 private:
  font3::Font* font_;
  float cellWidth_ = 0, cellHeight_ = 0;
};

// Lives on drawTextMode's stack, so the callback must run before drawOverFrame returns.
struct DrawCall {
  const StatManager* manager;
  bool drawn;
};

void drawWithFont(void* user) {
  auto* call = static_cast<DrawCall*>(user);
  font3::FontLibrary* library = font3::FontLibrary::get();
  font3::Font* font = library ? library->createDefaultFont() : nullptr;
  if (!font) return;
  TextModeRenderer renderer(font);
  call->manager->layout(&TextModeRenderer::piece, &renderer);
  // Released after layout, since the renderer keeps a bare pointer to it.
  library->releaseFont(font);
  call->drawn = true;
}

}  // namespace

bool drawTextMode(const StatManager& manager) {
  DrawCall call{&manager, false};
  ornd::drawOverFrame(&drawWithFont, &call);
  return call.drawn;
}

StatDisplay::StatDisplay() : HDL_END_FRAME(ornp::getEndFrameCollection()) {}

StatDisplay::~StatDisplay() = default;

void StatDisplay::OnEndFrame() {
  if (StatManager* manager = StatManager::get(); manager && manager->visible()) drawTextMode(*manager);
}

}  // namespace stats
