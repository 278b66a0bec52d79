#pragma once

#include <cstdint>

#include "gfx/font/text_block.h"
#include "gfx/ornd/primitive.h"

namespace ornd {

// A screen text laid out in a text block, optionally framed.
class Text : public PrimitiveBase<Text>, public PrimitiveColorMixin {
 public:
  // Texts are cut to this many UTF-16 units.
  static constexpr std::uint32_t kMaxCharacters = 511;

  // Centred in the whole target, from UTF-8.
  explicit Text(const char* text);
  // Top left, no text.
  explicit Text(StaticTag);
  ~Text() override;

  // UTF-8, or null for no text.
  void setText(const char* text);
  void setTextW(const char16_t* text);
  // A font by name, or the default one for null; a font not to be had keeps the current one.
  void setFont(const char* name);
  void setScale(float scale);
  void setAlignment(std::int32_t horizontal, std::int32_t vertical);
  void setWrap(bool wrap);
  void setNormalizedRect(float left, float top, float right, float bottom);
  void setNormalizedRect(const font3::TextBlock::Rect& rect);
  void setFrame(bool on) { frame_ = on ? 1 : 0; }
  float getNormalizedWidth() const;
  float getNormalizedHeight() const;

  void draw(const gfx::Camera* context) override;

  font3::Font* getFont() const { return font_; }
  const font3::TextBlock& getBlock() const { return block_; }
  bool hasDefaultFont() const { return defaultFont_ != 0; }

  static Text* dummy();

 private:
  Text(bool isStatic, const char16_t* text);
  void useFont(font3::Font* font, bool isDefault);

  font3::Font* font_ = nullptr;
  font3::TextBlock block_;
  std::uint8_t frame_ = 0;
  std::uint8_t defaultFont_ = 0;
};

}  // namespace ornd
