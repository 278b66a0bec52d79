/*
 * Keeps and draws the text fields of a movie, with each field's state in a TextSlice inside the
 * instance block. initInstance gets the font, builds the text block and sets the first text; the
 * setters then change that state, and releaseInstance gives everything back. Setting 8-bit text
 * keeps a copy for getText and gives the block either a translation or the text converted through
 * the code page. Rendering derives the box and font size from the transform on each draw, then
 * records the box that was hit on screen.
 */
#include <cstring>
#include <new>

#include "app/game/gprj/language_io.h"
#include "core/mem/allocation.h"
#include "core/vel/lang_cp.h"
#include "gfx/font/font_library.h"
#include "gfx/font/text_block.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/immediate/line_renderer.h"
#include "gui/swf/charaster.h"
#include "gui/swf/movie_render.h"
#include "math/types/matrix44.h"

namespace swf {

namespace {

constexpr std::uint32_t kTextKind = 5;
constexpr std::uint32_t kDebugRed = 0xFFFF0000;
constexpr std::uint32_t kDebugArrow = 0xFF880000;
constexpr float kArrowLength = 0.03f;
constexpr std::size_t kWideCapacity = 2048;

// One buffer for every conversion: texts are set on one thread at a time.
char16_t gWide[kWideCapacity];

// The 8-bit copies live with the fonts.
mem::Pool* textPool() {
  // The pool is chosen anew on each call, so a copy must be freed under the same conditions it was
  // allocated in: the font library may not come or go while a field holds text.
  return font3::FontLibrary::exists() ? font3::FontLibrary::get()->pool().get() : mem::systemDefaultPool();
}

void freeText(TextSlice& s) {
  if (s.text) textPool()->free(s.text, mem::ownCodeAddress(), kTextKind);
  s.text = nullptr;
}

font3::Font* createFont(const char* name) {
  if (!font3::FontLibrary::exists()) return nullptr;
  font3::FontLibrary& library = *font3::FontLibrary::get();
  // A null name or one the library cannot serve falls back to the default font. The caller owns
  // the result and hands it back through releaseFont.
  font3::Font* font = name ? library.createFont(name) : nullptr;
  return font ? font : library.createDefaultFont();
}

void releaseFont(font3::Font* font) {
  if (font && font3::FontLibrary::exists()) font3::FontLibrary::get()->releaseFont(font);
}

gfx::LineVertex debugVertex(float x, float y, std::uint32_t colour) {
  // Maps 0..1 with y downwards to -1..1 with y upwards: (0, 0) becomes (-1, 1), (0.5, 0.5) becomes
  // (0, 0).
  return {2 * x - 1, 1 - 2 * y, 0.5f, colour};
}

// Outlines the glyphs and shows from the anchor which ways the box grows.
void drawDebugFrame(const font3::TextBlock& block, float x, float y) {
  if (!gfx::LineRenderer::exists()) return;
  const font3::TextBlock::Rect box = block.getNormalizedBox();
  // The fifth vertex repeats the first, since a line strip does not close itself.
  const gfx::LineVertex loop[5] = {debugVertex(box.left, box.top, kDebugRed), debugVertex(box.right, box.top, kDebugRed),
                                   debugVertex(box.right, box.bottom, kDebugRed),
                                   debugVertex(box.left, box.bottom, kDebugRed), debugVertex(box.left, box.top, kDebugRed)};
  static const math::Matrix44 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  gfx::LineRenderer& lines = *gfx::LineRenderer::get();
  lines.draw(loop, 5, gfx::kLineStrip, identity, true);
  const std::int32_t h = block.getStyle().horizontal, v = block.getStyle().vertical;
  // Room for the largest case: centring on both axes gives four arrows of two vertices each.
  gfx::LineVertex arrows[8];
  std::uint32_t n = 0;
  auto arrow = [&](float dx, float dy) {
    arrows[n++] = debugVertex(x, y, kDebugArrow);
    arrows[n++] = debugVertex(x + dx, y + dy, kDebugArrow);
  };
  if (h == 0 || h == 4) arrow(kArrowLength, 0);
  if (h == 1 || h == 4) arrow(-kArrowLength, 0);
  if (v == 2 || v == 4) arrow(0, kArrowLength);
  if (v == 3 || v == 4) arrow(0, -kArrowLength);
  if (n) lines.draw(arrows, n, gfx::kLineList, identity, true);
}

}  // namespace

void Text::initInstance(std::byte* data) {
  TextSlice& s = slice(data);
  // A second run would lose the font and block already held. The flag and the text pointer must
  // both be zero in a new block, because setText below reads the pointer before anything here sets
  // it.
  if (s.initialised) return;
  s.debugFrame = 0;
  s.color = color;
  s.font = createFont(fontName);
  if (s.font) s.font->setSize(fontSize);
  s.block = new (std::nothrow) font3::TextBlock(s.font, nullptr, font3::TextStyle(), nullptr);
  s.width = 1.0f;
  s.height = 1.0f;
  if (s.block) {
    font3::TextStyle styled;
    styled.horizontal = horizontalAlignment;
    styled.vertical = verticalAlignment;
    if (style && style->capacity) styled.tabs.init(style->capacity, false, 0.0f, style->items);
    s.block->setStyle(styled);
  }
  // The field first shows its own name, translated if the language table has it. This comes after
  // the block and its style are made, as setText fills the block.
  setText(data, name);
  s.initialised = 1;
}

void Text::releaseInstance(std::byte* data) {
  TextSlice& s = slice(data);
  if (!s.initialised) return;
  s.initialised = 0;
  // The block was built on the font, so it goes before the font is released.
  delete s.block;
  s.block = nullptr;
  releaseFont(s.font);
  s.font = nullptr;
  freeText(s);
}

void Text::setText(std::byte* data, const char* text) {
  TextSlice& s = slice(data);
  if (!text) text = "";
  // Text equal to the kept copy costs no allocation, lookup or conversion.
  if (s.text && std::strcmp(s.text, text) == 0) return;
  const std::size_t length = std::strlen(text);
  auto* copy = static_cast<char*>(textPool()->allocate(length + 1, 1, mem::ownCodeAddress(), kTextKind));
  if (copy) std::memcpy(copy, text, length + 1);
  freeText(s);
  // If the allocation failed this is null: getText then returns "", while the block still gets the
  // new text.
  s.text = copy;
  if (!s.block) return;
  // The text itself is the lookup key. Empty text, a missing table or a key without an entry goes
  // on to the code page conversion.
  if (text[0] && gprj::LANGUAGE_IO::isCreated() && gprj::LANGUAGE_IO::currentTable())
    if (const char16_t* translated = gprj::LANGUAGE_IO::findText(text)) {
      s.block->setText(translated);
      return;
    }
  vel::globalCodePage().ToUnicode(text, gWide, static_cast<int>(kWideCapacity));
  s.block->setText(gWide);
}

void Text::setTextWide(std::byte* data, const char16_t* text) {
  TextSlice& s = slice(data);
  // Without the 8-bit copy getText returns "", and setText cannot mistake a later return to the
  // old text for no change.
  freeText(s);
  if (s.block) s.block->setText(text);
}

const char* Text::getText(std::byte* data) const {
  const TextSlice& s = slice(data);
  return s.text ? s.text : "";
}

const char16_t* Text::getTextWide(std::byte* data) const {
  const TextSlice& s = slice(data);
  return s.block ? s.block->getText() : u"";
}

void Text::setFont(std::byte* data, font3::Font* font) {
  TextSlice& s = slice(data);
  // Releasing the font it already has would leave it none.
  if (font != s.font) {
    // The slice takes the font over: the next different font or releaseInstance releases it.
    releaseFont(s.font);
    s.font = font;
  }
  if (s.block && s.block->getFont() != font) s.block->setFont(font);
}

void Text::setFontByName(std::byte* data, const char* name) {
  if (!name || !font3::FontLibrary::exists()) return;
  // Unlike at creation there is no default here: a name that yields no font leaves the current one
  // in place.
  if (font3::Font* font = font3::FontLibrary::get()->createFont(name)) setFont(data, font);
}

void Text::setAlignment(std::byte* data, std::int32_t horizontal, std::int32_t vertical) {
  TextSlice& s = slice(data);
  if (!s.block) return;
  // Changes a copy of the whole style, so the tabs and other settings survive.
  font3::TextStyle next = s.block->getStyle();
  next.horizontal = horizontal;
  next.vertical = vertical;
  s.block->setStyle(next);
}

void Text::setBoxSize(std::byte* data, float width, float height) {
  TextSlice& s = slice(data);
  // Normalised screen units, used from the next render on; the starting size of 1 by 1 is the full
  // screen.
  s.width = width;
  s.height = height;
}

void Text::render(std::byte* data, RenderState& state) {
  TextSlice& s = slice(data);
  gfx::FastHUDRenderer* hud = gfx::FastHUDRenderer::get();
  if (!s.block || !s.font || !hud) return;
  const float x = state.transform.tx, y = state.transform.ty;
  // Only the scale gained below the root counts. With fontSize 20, a rootScale of 0.001 and an m00
  // of 0.002 the size is 40; directly at the root it is 20 however large the instance is drawn.
  // rootScale must not be zero.
  const float size = fontSize / state.rootScale * state.transform.m00;
  float x1 = x, x2 = x, y1 = y, y2 = y;
  const std::int32_t h = s.block->getStyle().horizontal, v = s.block->getStyle().vertical;
  // The anchor is the left edge for 0, the right edge for 1 and the middle for 4. With x = 0.5 and
  // width 0.2 the box spans 0.5 to 0.7, 0.3 to 0.5 or 0.4 to 0.6; another value leaves it without
  // width.
  if (h == 0) x2 = x + s.width;
  if (h == 1) x1 = x - s.width;
  if (h == 4) {
    x1 = x - s.width / 2;
    x2 = x + s.width / 2;
  }
  if (v == 2) y2 = y + s.height;
  if (v == 3) y1 = y - s.height;
  if (v == 4) {
    y1 = y - s.height / 2;
    y2 = y + s.height / 2;
  }
  const gfx::HudTransform& t = hud->getTransform();
  s.block->setColor(s.color);
  // Places the box within the HUD's current rectangle: with p0x = 0.2 and p1x = 0.6, an x of 0.5
  // becomes 0.4.
  s.block->setNormalizedRect(t.p0x + (t.p1x - t.p0x) * x1, t.p0y + (t.p1y - t.p0y) * y1, t.p0x + (t.p1x - t.p0x) * x2,
                             t.p0y + (t.p1y - t.p0y) * y2);
  // The block is without its font while the size changes, then gets it back at the new size; an
  // unchanged size skips this.
  if (size != s.font->getSize()) {
    s.block->setFont(nullptr);
    s.font->setSize(size);
    s.block->setFont(s.font);
  }
  hud->resetBounds();
  s.block->render();
  const float* box = hud->getBounds();
  s.hitMinX = box[0];
  s.hitMinY = box[1];
  s.hitMaxX = box[2];
  s.hitMaxY = box[3];
  // The hit box is already stored, so the extra draw below does not alter it. The shift by one and
  // the red colour do not carry over, because each render sets the rectangle and colour again.
  if (!s.debugFrame) return;
  const font3::TextBlock::Rect r = s.block->getRect();
  s.block->setRect(r.left + 1, r.top + 1, r.right + 1, r.bottom + 1);
  s.block->setColor(kDebugRed);
  s.block->render();
  // Sends out the queued glyphs before the line renderer draws the frame.
  hud->flush();
  drawDebugFrame(*s.block, x, y);
}

}  // namespace swf
