/*
 * Draws one screen text through a font3::TextBlock, with a font taken from the font library and an
 * optional frame around the block's rectangle. UTF-8 text is converted to UTF-16 on the stack
 * before it reaches the block. A font change runs through useFont, which detaches the block,
 * releases the old font and attaches the new one, in that order. Without a font library font_
 * stays null and the measured sizes read as 0.
 */
#include "gfx/ornd/text.h"

#include "gfx/device/render_device.h"
#include "gfx/font/font_library.h"
#include "gfx/ornd/screen_draw.h"

namespace ornd {

namespace {

DummyHolder<Text> gDummy;

font3::TextStyle topLeft() { return font3::TextStyle{}; }

font3::TextStyle centred() {
  font3::TextStyle style;
  style.horizontal = font3::TextStyle::kCentredH;
  style.vertical = font3::TextStyle::kCentredV;
  style.tabs.minimumGap = 4.0f;
  return style;
}

// Decodes UTF-8 into at most capacity - 1 units and terminates them. A
// malformed sequence becomes U+FFFD; a pair that does not fit whole is left out.
void utf8ToUtf16(const char* in, char16_t* out, std::size_t capacity) {
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  std::size_t n = 0;
  while (*p) {
    std::uint32_t code = *p++;
    int follow = code >= 0xF0 && code < 0xF5 ? 3 : code >= 0xE0 ? 2 : code >= 0xC2 && code < 0xE0 ? 1 : 0;
    if (code >= 0x80 && follow == 0) code = 0xFFFD;
    // Keeps the payload bits of the lead byte. For E2 82 AC follow is 2, so the mask is 0x0F and
    // leaves 0x2; the loop then makes it 0x82 and 0x20AC.
    if (follow) code &= 0x3Fu >> follow;
    for (int i = 0; i < follow; ++i) {
      // The offending byte is not consumed, so it is decoded afresh as the next lead. If it is the
      // terminator, the outer loop stops on it instead of reading past the string.
      if ((*p & 0xC0) != 0x80) {
        code = 0xFFFD;
        break;
      }
      code = code << 6 | (*p++ & 0x3Fu);
    }
    bool overlong = (follow == 2 && code < 0x800) || (follow == 3 && (code < 0x10000 || code > 0x10FFFF));
    if (overlong || (code >= 0xD800 && code < 0xE000)) code = 0xFFFD;
    std::size_t units = code >= 0x10000 ? 2 : 1;
    if (n + units > capacity - 1) break;
    if (units == 2) {
      out[n++] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out[n++] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out[n++] = static_cast<char16_t>(code);
    }
  }
  out[n] = u'\0';
}

platform::gpu::Viewport viewport() {
  gfx::system::RenderDevice* rd = gfx::system::RenderDevice::get();
  return rd ? rd->getViewport() : platform::gpu::Viewport{0, 0, 0, 0, 0.0f, 1.0f};
}

}  // namespace

Text* Text::dummy() { return gDummy.dummy; }

Text::Text(bool isStatic, const char16_t* text) : PrimitiveBase(isStatic), block_(nullptr, text, topLeft(), nullptr) {
  if (font3::FontLibrary* library = font3::FontLibrary::get()) useFont(library->createDefaultFont(), true);
}

Text::Text(StaticTag) : Text(true, nullptr) {}

Text::Text(const char* text) : Text(false, nullptr) {
  block_.setNormalizedRect(0, 0, 1, 1);
  setText(text);
  block_.setStyle(centred());
}

Text::~Text() {
  block_.setFont(nullptr);
  if (font_ && font3::FontLibrary::exists()) font3::FontLibrary::get()->releaseFont(font_);
}

// Takes over a font the library handed out and releases it at the next change or in the
// destructor. A null leaves the current font and flag as they are, which is how setFont keeps its
// font when a name yields none.
void Text::useFont(font3::Font* font, bool isDefault) {
  if (!font) return;
  block_.setFont(nullptr);
  if (font_ && font3::FontLibrary::exists()) font3::FontLibrary::get()->releaseFont(font_);
  font_ = font;
  block_.setFont(font_);
  defaultFont_ = isDefault ? 1 : 0;
}

void Text::setText(const char* text) {
  if (!text) {
    block_.setText(nullptr);
    return;
  }
  char16_t wide[kMaxCharacters + 1];
  utf8ToUtf16(text, wide, kMaxCharacters + 1);
  block_.setText(wide);
}

void Text::setTextW(const char16_t* text) { block_.setText(text); }

void Text::setFont(const char* name) {
  font3::FontLibrary* library = font3::FontLibrary::get();
  if (!library) return;
  if (!name) {
    if (!defaultFont_) useFont(library->createDefaultFont(), true);
    return;
  }
  useFont(library->createFont(name), false);
}

void Text::setScale(float scale) {
  // The size is set on the font itself, so the block's lines must be laid out again. Without a
  // font the scale is dropped, not kept for later.
  if (!font_) return;
  font_->setSize(scale);
  block_.rebuildLines();
}

void Text::setAlignment(std::int32_t horizontal, std::int32_t vertical) { block_.setAlignment(horizontal, vertical); }

void Text::setWrap(bool wrap) { block_.setWrap(wrap); }

void Text::setNormalizedRect(float left, float top, float right, float bottom) {
  block_.setNormalizedRect(left, top, right, bottom);
}

void Text::setNormalizedRect(const font3::TextBlock::Rect& rect) {
  block_.setNormalizedRect(rect.left, rect.top, rect.right, rect.bottom);
}

float Text::getNormalizedWidth() const {
  platform::gpu::Viewport vp = viewport();
  // Without a device the viewport is 0 wide, and the test below avoids dividing by it. A text
  // width of 320 in a 1280-wide viewport gives 0.25.
  return font_ && vp.width ? block_.getTextWidth() / static_cast<float>(vp.width) : 0.0f;
}

float Text::getNormalizedHeight() const {
  platform::gpu::Viewport vp = viewport();
  return font_ && vp.height ? block_.getTextHeight() / static_cast<float>(vp.height) : 0.0f;
}

void Text::draw(const gfx::Camera*) {
  block_.setColor(color);
  block_.render();
  if (!frame_) return;
  font3::TextBlock::Rect r = block_.getNormalizedRect();
  drawScreenRect(r.left, r.top, r.right, r.bottom, color, false);
}

}  // namespace ornd
