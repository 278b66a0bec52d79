/*
 * Turns a key or a ready text into UTF-16 for the text block and UTF-8 for callers, and draws it
 * in the widget's rectangle. setText tries the current language first, and both setters end in
 * showWide, which keeps the two stored forms and the block in step. The font is made on the first
 * draw that can make one, after inheritFontName has had its chance to supply a name.
 */
#include "gui/widget/text_widget.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "app/game/gprj/language_io.h"
#include "core/txtparam/wide_string.h"
#include "core/utf/utf.h"
#include "gfx/font/font_library.h"
#include "gfx/font/text_block.h"
#include "gui/widget/widget_proto.h"

namespace widget::gui {

namespace {

constexpr std::uint8_t kReplacementUtf8[] = {0xEF, 0xBF, 0xBD};

// UTF-8 to UTF-16 into at most capacity - 1 units and a terminator; a
// malformed or cut sequence shows as U+FFFD and the rest goes on.
void decodeLenient(const char* text, char16_t* out, std::size_t capacity) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text);
  const std::uint8_t* end = p + std::strlen(text);
  char16_t* t = out;
  char16_t* last = out + capacity - 1;
  while (p < end) {
    utf::Result r = utf::utf8ToUtf16(&p, end, &t, last, utf::kLenient);
    // The test on t keeps the replacement out of the last unit, which belongs to the terminator.
    if (r == utf::kConversionOk || r == utf::kTargetExhausted || t >= last) break;
    *t++ = u'\uFFFD';
    // Only one byte is skipped, so decoding resumes as early as it can: "A", a stray 0xFF and "B"
    // become A, U+FFFD, B.
    ++p;
  }
  *t = u'\0';
}

// UTF-16 to UTF-8 into at most capacity - 1 bytes and a terminator; an
// unpaired surrogate becomes U+FFFD.
void encodeLenient(const char16_t* text, char* out, std::size_t capacity) {
  const char16_t* p = text;
  const char16_t* end = p + txtparam::wideLength(text);
  auto* t = reinterpret_cast<std::uint8_t*>(out);
  std::uint8_t* last = t + capacity - 1;
  while (p < end) {
    // Strict mode makes an unpaired surrogate stop the conversion, so that it can be replaced
    // below.
    utf::Result r = utf::utf16ToUtf8(&p, end, &t, last, utf::kStrict);
    if (r == utf::kConversionOk || r == utf::kTargetExhausted) break;
    // The replacement takes three bytes; with fewer left, the text ends here and not inside a
    // character.
    if (last - t < static_cast<std::ptrdiff_t>(sizeof kReplacementUtf8)) break;
    std::memcpy(t, kReplacementUtf8, sizeof kReplacementUtf8);
    t += sizeof kReplacementUtf8;
    ++p;
  }
  *t = 0;
}

std::int32_t horizontalOf(std::uint8_t a) {
  // Justified text is centred.
  return a == kAlignLeft || a == kAlignRight ? std::int32_t{a} : std::int32_t{kAlignCentre};
}

std::int32_t verticalOf(std::uint8_t a) {
  return a == kAlignTop || a == kAlignBottom ? std::int32_t{a} : std::int32_t{kAlignCentre};
}

bool hasText(const char* s) { return s && *s; }

}  // namespace

TextWidget::TextWidget(WidgetProto* prototype) : Widget(prototype, nullptr) {
  // The allocation may fail, so the other methods test block_ before using it.
  block_.reset(new (std::nothrow) font3::TextBlock(nullptr, nullptr, font3::TextStyle{}, nullptr));
  setClassId(kClassId);
  // A derived class is not yet constructed, so its override does not run here: a TextInputWidget
  // starts with an empty edit buffer.
  TextWidget::setText(prototype ? prototype->text.text : nullptr);
}

TextWidget::~TextWidget() {
  // The block points to the font, so it goes before the font is released.
  block_.reset();
  if (font_)
    if (font3::FontLibrary* library = font3::FontLibrary::get()) library->releaseFont(font_);
}

void TextWidget::setText(const char* text) {
  if (!text) {
    wide_[0] = u'\0';
    return;
  }
  const char16_t* translation = nullptr;
  // Without a language table or an entry for the key, the key itself is shown.
  if (gprj::LANGUAGE_IO::isCreated() && gprj::LANGUAGE_IO::currentTable()) translation = gprj::LANGUAGE_IO::findText(text);
  if (translation)
    txtparam::wideCopyBounded(wide_, translation, kTextCapacity);
  else
    decodeLenient(text, wide_, kTextCapacity);
  showWide();
}

void TextWidget::setWText(const char16_t* text) {
  if (!text) {
    wide_[0] = u'\0';
    return;
  }
  txtparam::wideCopyBounded(wide_, text, kTextCapacity);
  showWide();
}

void TextWidget::showWide() {
  encodeLenient(wide_, current_, kTextCapacity);
  if (block_) block_->setText(wide_);
}

const char* TextWidget::getText() {
  WidgetProto* proto = getProto();
  return proto ? proto->text.text : nullptr;
}

void TextWidget::setYoffset(float y) {
  if (!block_) return;
  block_->getTranslation().dx = 0;
  block_->getTranslation().dy = y;
}

void TextWidget::setFontScale(float scale) {
  // Kept in the prototype as well, because createFont takes the size from there if the font does
  // not exist yet.
  if (WidgetProto* proto = getProto()) proto->text.fontScale = scale;
  if (font_) font_->setSize(scale);
  // The line breaks were worked out for the old size.
  if (block_) block_->rebuildLines();
}

// The name goes into the shared prototype, so every widget of it uses the
// ancestor's font from now on.
void TextWidget::inheritFontName() {
  WidgetProto* proto = getProto();
  if (!proto || hasText(proto->text.fontName)) return;
  // The nearest ancestor with a font name wins; if there is none, createFont falls back to the
  // default font.
  for (Widget* w = getParent(); w; w = w->getParent()) {
    WidgetProto* p = w->getProto();
    if (p && hasText(p->text.fontName)) {
      WidgetProto::setString(proto->text.fontName, p->text.fontName);
      return;
    }
  }
}

bool TextWidget::createFont() {
  font3::FontLibrary* library = font3::FontLibrary::get();
  WidgetProto* proto = getProto();
  if (!library || !proto || !block_) return false;
  font_ = hasText(proto->text.fontName) ? library->createFont(proto->text.fontName) : library->createDefaultFont();
  // font_ stays null after a failure, so the next draw tries again.
  if (!font_) return false;
  // The fraction is cut off: a spacing of 1.9 becomes 1.
  font_->setSpacing(static_cast<std::int32_t>(proto->text.charSpacing));
  font_->setSize(proto->text.fontScale);
  if (block_->getFont() != font_) {
    block_->setFont(font_);
    block_->rebuildLines();
  }
  block_->setColor(proto->colorARGB);
  // Starts from the present style, so that members not set here keep their values.
  font3::TextStyle style = block_->getStyle();
  style.horizontal = horizontalOf(proto->alignment.horizontal);
  style.vertical = verticalOf(proto->alignment.vertical);
  style.lineSpacing = 1.0f;
  block_->setStyle(style);
  return true;
}

void TextWidget::draw() {
  if (!isVisible()) return;
  Widget::draw();
  inheritFontName();
  if (!font_ && !createFont()) return;
  // Set on every draw, so a colour changed in the prototype after the font was made still shows.
  // The block needs no test: font_ is only set once createFont has found one.
  block_->setColor(getProto()->colorARGB);
  const float* r = screenRect();
  block_->setNormalizedRect(r[0], r[1], r[2], r[3]);
  block_->render();
}

}  // namespace widget::gui
