/*
 * Turns a string into lines of words, bakes their glyphs and replays the baked glyphs on render.
 * Words hold no characters of their own: they point into the block's copy of the text, so
 * replacing the text must be followed by a new layout before anything is drawn. Changes of text,
 * font, style or size run rebuildLines, which breaks the text and then bakes; a plain move only
 * bakes. Line and word records come zeroed from the pool and are reused by later layouts, and a
 * null slot means "not allocated yet".
 */
#include "gfx/font/text_block.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/mem/allocation.h"
#include "gfx/device/render_device.h"
#include "gfx/font/font_library.h"
#include "gfx/rhw/render_target.h"

namespace font3 {

namespace {

constexpr std::uint32_t kLayoutKind = 5;
constexpr char16_t kEmptyText[1] = {0};
// In pixels; absorbs float rounding both when setRect compares sizes and when breakLine tests
// whether a word still fits.
constexpr float kSizeTolerance = 0.01f;
constexpr std::uint32_t kBakedColour = 0xFF000000;

bool isSpace(char16_t c) { return c == u' '; }
const char16_t* skipSpaces(const char16_t* p) {
  while (isSpace(*p)) ++p;
  return p;
}
// The terminator counts as an end, so the scan for a word's end cannot run past the text.
bool endsWord(char16_t c) { return c == 0 || c == u'\t' || c == u'\n' || c == u' '; }

std::size_t lengthOf(const char16_t* text) {
  std::size_t n = 0;
  while (text[n]) ++n;
  return n;
}

struct TargetSize {
  float width, height;
};

// The bound target's viewport, or the back buffer's size.
TargetSize targetSize() {
  // Zero stands for an unknown size: the normalized getters test for it before dividing, while
  // setNormalizedRect collapses the rectangle to zero.
  if (!gfx::system::RenderDevice::exists()) return {0, 0};
  gfx::system::RenderDevice& rd = *gfx::system::RenderDevice::get();
  if (rd.getBoundTarget(0)) {
    platform::gpu::Viewport v = rd.getViewport();
    return {static_cast<float>(v.width), static_cast<float>(v.height)};
  }
  const gfx::rhw::RenderTarget* back = rd.getBackBuffer();
  return back ? TargetSize{static_cast<float>(back->width), static_cast<float>(back->height)} : TargetSize{0, 0};
}

}  // namespace

TextBlock::TextBlock(Font* font, const char16_t* text, TextStyle style, const Rect* rect)
    : font_(font), style_(std::move(style)), text_(kEmptyText) {
  // Must come before setText, which allocates the text copy and the line records from this pool.
  if (FontLibrary::exists()) pool_ = FontLibrary::get()->pool();
  setText(text);
  if (rect)
    setRect(rect->left, rect->top, rect->right, rect->bottom);
  else
    setNormalizedRect(0, 0, 1, 1);
}

// Words go before the line that holds their pointers, and all of it while pool_ is still held,
// since members are destroyed only after this body.
TextBlock::~TextBlock() {
  for (Line*& line : lines_) {
    if (!line) continue;
    for (Word* word : line->words) release(word);
    release(line);
    line = nullptr;
  }
  freeText();
  style_.tabs.clear();
}

void* TextBlock::allocate(std::size_t bytes) {
  void* block = pool_ ? pool_->allocate(bytes, 16, mem::ownCodeAddress(), kLayoutKind) : nullptr;
  // breakLine and rebuildLines take a null pointer for a free slot, so a new Line must start with
  // all its word pointers null.
  if (block) std::memset(block, 0, bytes);
  return block;
}

void TextBlock::release(void* block) {
  // A non-null block implies a pool, because allocate returns null without one.
  if (block) pool_->free(block, mem::ownCodeAddress(), kLayoutKind);
}

void TextBlock::freeText() {
  // kEmptyText is a static array and must never reach the pool. Using it instead of null keeps
  // text_ readable at all times.
  if (text_ != kEmptyText) release(const_cast<char16_t*>(text_));
  text_ = kEmptyText;
}

void TextBlock::setText(const char16_t* text) {
  if (!text) {
    if (!text_[0]) return;
    freeText();
    rebuildLines();
    return;
  }
  std::size_t length = lengthOf(text);
  // Both ranges include the terminator and must match in length, so a mere prefix is not taken for
  // an equal text.
  if (std::equal(text, text + length + 1, text_, text_ + lengthOf(text_) + 1)) return;
  // Copied before the old text goes: the new one may lie inside it.
  auto* copy = static_cast<char16_t*>(allocate(mem::arrayBytes(length + 1, sizeof(char16_t))));
  if (copy) std::memcpy(copy, text, (length + 1) * sizeof(char16_t));
  freeText();
  // If the copy could not be allocated, text_ stays at the empty text and the layout below
  // produces no lines.
  if (copy) text_ = copy;
  rebuildLines();
}

void TextBlock::setStyle(const TextStyle& style) {
  if (style == style_) return;
  style_ = style;
  rebuildLines();
}

void TextBlock::setFont(Font* font) {
  if (font == font_) return;
  font_ = font;
  rebuildLines();
}

void TextBlock::setWrap(bool wrap) {
  if (wrap == style_.wrap) return;
  style_.wrap = wrap;
  rebuildLines();
}

void TextBlock::setAlignment(std::int32_t horizontal, std::int32_t vertical) {
  if (horizontal == style_.horizontal && vertical == style_.vertical) return;
  style_.horizontal = horizontal;
  style_.vertical = vertical;
  rebuildLines();
}

void TextBlock::setRect(float left, float top, float right, float bottom) {
  const Rect next{left, top, right, bottom};
  if (next == rect_) return;
  const Rect old = rect_;
  rect_ = next;
  clip_.setClipRect(left, top, right, bottom);
  // Line breaks and word widths depend on the rectangle's size, not its place. Going from 0..100
  // to 10..110 keeps the width of 100, so the existing lines only need baking at their new
  // position.
  bool sameSize = std::fabs((right - left) - (old.right - old.left)) <= kSizeTolerance &&
                  std::fabs((bottom - top) - (old.bottom - old.top)) <= kSizeTolerance;
  if (sameSize)
    bake();
  else
    rebuildLines();
}

void TextBlock::setNormalizedRect(float left, float top, float right, float bottom) {
  TargetSize size = targetSize();
  setRect(left * size.width, top * size.height, right * size.width, bottom * size.height);
}

TextBlock::Rect TextBlock::getNormalizedRect() const {
  TargetSize size = targetSize();
  if (size.width == 0 || size.height == 0) return {0, 0, 0, 0};
  return {rect_.left / size.width, rect_.top / size.height, rect_.right / size.width, rect_.bottom / size.height};
}

// Between two words of a line.
float TextBlock::gap() const { return font_->getSpaceWidth() + 2 * font_->getSpacing(); }

void TextBlock::rebuildLines() {
  if (!font_) return;
  ++layouts_;
  lineCount_ = 0;
  const char16_t* p = text_;
  // A newline at the very end opens no further line, because the loop stops at the terminator
  // behind it: "a\n" gives one line.
  while (*p && lineCount_ < kMaxLines) {
    Line*& slot = lines_[lineCount_];
    if (!slot) slot = static_cast<Line*>(allocate(sizeof(Line)));
    if (!slot) break;
    p = breakLine(p, *slot);
    ++lineCount_;
  }
  // Records left from a longer earlier text go back to the pool. Their words are released first,
  // as only the line knows them.
  for (std::uint32_t i = lineCount_; i < kMaxLines; ++i) {
    if (!lines_[i]) continue;
    for (Word*& word : lines_[i]->words) {
      release(word);
      word = nullptr;
    }
    release(lines_[i]);
    lines_[i] = nullptr;
  }
  // render compares against this value, so it has to be stored with every layout or each frame
  // would lay out again.
  layoutScale_ = font_->getScreenScale();
  bake();
}

// Fills one line from p and returns where the next one starts. During the loop line.width holds
// the words alone; the gaps are added once the word count is final.
const char16_t* TextBlock::breakLine(const char16_t* p, Line& line) {
  const float g = gap();
  const float available = std::fabs(rect_.right - rect_.left);
  line.start = p;
  line.characters = 0;
  line.width = 0;
  line.wordCount = 0;
  p = skipSpaces(p);
  bool lineFeed = *p == u'\n';
  while (*p && !lineFeed && line.wordCount < kMaxWords) {
    Word*& slot = line.words[line.wordCount];
    if (!slot) slot = static_cast<Word*>(allocate(sizeof(Word)));
    if (!slot) break;
    Word& word = *slot;
    word.start = p;
    if (*p == u'\t') {
      word.characters = 0;
      p = skipSpaces(p + 1);
      float x = line.width + g * static_cast<float>(line.wordCount > 0 ? line.wordCount - 1 : 0);
      // A tab is stored as a word without characters whose width fills up to the stop. The gaps on
      // both sides of it are taken off: with the line ending at x = 30, a gap of 5 and a stop at
      // 64, the width is 24, and the next word starts at 30 + 5 + 24 + 5 = 64.
      word.width = style_.tabs.nextStop(x, font_->getSpaceWidth()) - x - 2 * g;
    } else {
      const char16_t* end = p;
      while (!endsWord(*end)) ++end;
      word.characters = static_cast<std::uint32_t>(end - p);
      // The count is passed because a word inside the text has no terminator of its own.
      layoutTextWithKerning(*font_, p, &word.width, nullptr, nullptr, static_cast<std::int32_t>(word.characters));
      p = skipSpaces(end);
    }
    line.width += word.width;
    ++line.wordCount;
    // The first word is kept however wide it is, otherwise p would never advance. With 100
    // available, a gap of 5 and words of 60 and 40, the line would need 105, so the second word is
    // taken back and starts the next line.
    if (style_.wrap && line.wordCount > 1 &&
        line.width + g * static_cast<float>(line.wordCount - 1) > available + kSizeTolerance) {
      --line.wordCount;
      line.width -= word.width;
      p = word.start;
      break;
    }
    lineFeed = *p == u'\n';
  }
  for (std::uint32_t i = line.wordCount; i < kMaxWords; ++i) {
    release(line.words[i]);
    line.words[i] = nullptr;
  }
  line.width += g * static_cast<float>(line.wordCount > 0 ? line.wordCount - 1 : 0);
  if (line.wordCount > 0) {
    const Word& last = *line.words[line.wordCount - 1];
    // Leading spaces count, trailing ones do not: " ab cd" gives 4 + 2 = 6.
    line.characters = static_cast<std::uint32_t>(last.start - line.start) + last.characters;
  }
  // Steps over the newline that ended the line; after a wrap or a full line p already stands at
  // the next word.
  return lineFeed ? p + 1 : p;
}

// Distance of line i from the rectangle's top. With ascent 20, descent 5, scaled leading 4 and
// three lines, the total is 60 + 5 + 8 = 73; in a height of 100 the bottom alignment shifts all
// lines by 27 and the centred one by 13.5.
float TextBlock::lineOffset(std::uint32_t i) const {
  const float s = font_->getScale();
  const float ascent = static_cast<float>(font_->getData()->getAscent()) * s;
  const float descent = static_cast<float>(font_->getData()->getDescent()) * s;
  const float leading = static_cast<float>(font_->getData()->getLeading()) * s * style_.lineSpacing;
  const float n = static_cast<float>(lineCount_);
  const float pitch = ascent + leading;
  const float total = n * ascent + descent + std::max(n - 1, 0.0f) * leading;
  const float h = rect_.bottom - rect_.top;
  const float at = static_cast<float>(i) * pitch;
  switch (style_.vertical) {
    case TextStyle::kTop: return at;
    case TextStyle::kBottom: return at + (h - total);
    case TextStyle::kCentredV: return (h - total) * 0.5f + at;
    default: return 0;
  }
}

bool TextBlock::drawLine(std::uint32_t i, FontRenderer* renderer) {
  if (i >= kMaxLines || !lines_[i] || !lines_[i]->start) return false;
  const Line& line = *lines_[i];
  const float y = rect_.top + font_->getAscent() + lineOffset(i);
  float x = rect_.left;
  if (style_.horizontal == TextStyle::kRight)
    x = rect_.right - line.width;
  else if (style_.horizontal == TextStyle::kCentredH)
    x = (rect_.right - rect_.left - line.width) * 0.5f + rect_.left;
  float step = gap();
  // The space the words leave free replaces the normal gap, on the last line too: three words
  // totalling 70 in a width of 100 get steps of 15.
  if (style_.horizontal == TextStyle::kJustified) {
    float words = 0;
    for (std::uint32_t w = 0; w < line.wordCount; ++w) words += line.words[w]->width;
    // A single word stays at the left edge.
    step = line.wordCount > 1 ? (rect_.right - rect_.left - words) / static_cast<float>(line.wordCount - 1) : 0;
  }
  for (std::uint32_t w = 0; w < line.wordCount; ++w) {
    const Word& word = *line.words[w];
    // drawString sees only the word, so the baker is told where that word starts within the whole
    // text.
    if (renderer == &baker_) baker_.indexOffset = static_cast<std::int32_t>(word.start - text_);
    font_->drawString(word.start, x, y, kBakedColour, static_cast<std::int32_t>(word.characters), renderer);
    x += word.width + step;
  }
  return true;
}

void TextBlock::bake() {
  baker_.reserve(static_cast<std::int32_t>(std::min<std::size_t>(lengthOf(text_), INT32_MAX)));
  if (!font_) return;
  for (std::uint32_t i = 0; i < lineCount_; ++i) drawLine(i, &baker_);
}

void TextBlock::render() {
  if (font_ && font_->getScreenScale() != layoutScale_) rebuildLines();
  baker_.render(&translation_);
}

TextBlock::Rect TextBlock::getBox() const {
  FontBBOXCaluclator box;
  // The box receives the glyphs in place of the translation chain, so neither translation nor
  // clipping affects the result.
  baker_.GlyphRuns::render(&box);
  return {box.minX, box.minY, box.maxX, box.maxY};
}

TextBlock::Rect TextBlock::getNormalizedBox() const {
  TargetSize size = targetSize();
  if (size.width == 0 || size.height == 0) return {0, 0, 0, 0};
  Rect box = getBox();
  return {box.left / size.width, box.top / size.height, box.right / size.width, box.bottom / size.height};
}

// Sums the words with normal gaps, so justified text reports its width before stretching.
float TextBlock::getTextWidth() const {
  if (!font_) return 0;
  const float g = gap();
  float widest = 0;
  for (std::uint32_t i = 0; i < lineCount_; ++i) {
    const Line& line = *lines_[i];
    float w = g * static_cast<float>(line.wordCount > 1 ? line.wordCount - 1 : 0);
    for (std::uint32_t k = 0; k < line.wordCount; ++k) w += line.words[k]->width;
    widest = std::max(widest, w);
  }
  return widest;
}

float TextBlock::getTextHeight() const {
  if (!font_) return 0;
  const float s = font_->getScale();
  float h = font_->getLineHeight() + static_cast<float>(font_->getData()->getLeading()) * s * style_.lineSpacing;
  // The alignment shift is the same for both lines and cancels out, leaving one pitch per further
  // line. A block without lines still reports the height of one.
  if (lineCount_ >= 2) h += lineOffset(lineCount_ - 1) - lineOffset(0);
  return h;
}

}  // namespace font3
