/*
 * Draws a multi-line label at the screen position of a world point. setText formats the string
 * into the library pool and splits it in place into terminated lines, recording their offsets;
 * draw projects the point and writes the lines downwards from there.
 */
#include "gfx/ornd/mark.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gfx/device/render_device.h"
#include "gfx/font/font_library.h"
#include "gfx/scene/camera.h"

namespace ornd {

namespace {
DummyHolder<Mark> gDummy;

void releaseFont(font3::Font* font) {
  // The font library may already be gone when a mark is destroyed.
  if (font && font3::FontLibrary::exists()) font3::FontLibrary::get()->releaseFont(font);
}
}  // namespace

Mark* Mark::dummy() { return gDummy.dummy; }

Mark::Mark() : PrimitiveBase(false) { setFont(nullptr); }

Mark::Mark(StaticTag) : PrimitiveBase(true) {}

Mark::~Mark() {
  releaseFont(font_);
  freeText();
}

void Mark::freeText() {
  if (text_) mem::deallocate(text_, libraryPool(), mem::ownCodeAddress(), mem::kKindArray);
  text_ = nullptr;
  lineCount_ = 0;
}

void Mark::setText(const char* format, ...) {
  freeText();
  if (!format) return;
  char buffer[kTextCapacity];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n <= 0 || !libraryPool()) return;
  // Measured anew because n is the untruncated length and can exceed the buffer.
  std::size_t length = std::strlen(buffer);
  text_ = static_cast<char*>(mem::allocateArray(length + 1, mem::kPool, mem::ownCodeAddress(), libraryPool(), 1));
  if (!text_) return;
  std::memcpy(text_, buffer, length + 1);
  lineStarts_[lineCount_++] = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (text_[i] != '\n') continue;
    // "ab\ncd" becomes two strings starting at 0 and 3. Newlines past the line limit are still
    // replaced, so the last kept line ends where it should.
    text_[i] = '\0';
    if (lineCount_ < kMaxLines) lineStarts_[lineCount_++] = static_cast<std::uint32_t>(i + 1);
  }
}

void Mark::setFont(const char* name) {
  font3::FontLibrary* library = font3::FontLibrary::get();
  if (!library) return;
  font3::Font* font = name ? library->createFont(name) : library->createDefaultFont();
  if (!font) return;
  // The old font is released only once the new one is in hand.
  releaseFont(font_);
  font_ = font;
}

void Mark::draw(const gfx::Camera* context) {
  gfx::system::RenderDevice* rd = gfx::system::RenderDevice::get();
  if (!text_ || !font_ || !context || !rd) return;
  platform::gpu::Viewport vp = rd->getViewport();
  math::Vector4 at = context->projectToScreen(position, vp.width, vp.height);
  // Set before the loop, so the line height is read at this mark's size.
  font_->setSize(size);
  float y = at.y;
  for (std::uint32_t i = 0; i < lineCount_; ++i) {
    font_->drawString(text_ + lineStarts_[i], at.x, y, color, -1, nullptr);
    y += font_->getLineHeight();
  }
}

}  // namespace ornd
