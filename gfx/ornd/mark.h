#pragma once

#include <cstdint>

#include "gfx/ornd/primitive.h"

namespace font3 {
class Font;
}

namespace ornd {

// Lines of text written at a world point projected into the view.
class Mark : public PrimitiveBase<Mark>,
             public PrimitiveColorMixin,
             public PrimitivePointSize3dMixin {
 public:
  static constexpr std::uint32_t kTextCapacity = 512;
  // Lines past this many are not drawn.
  static constexpr std::uint32_t kMaxLines = 32;

  // With the default font.
  Mark();
  // Without a font.
  explicit Mark(StaticTag);
  ~Mark() override;

  // printf style; results past 511 characters are cut, an empty one leaves no text.
  [[gnu::format(printf, 2, 3)]] void setText(const char* format, ...);
  // A font by name, or the default one for null; a font not to be had keeps the current one.
  void setFont(const char* name);

  // context: the camera whose view the point is projected into; nothing without one.
  void draw(const gfx::Camera* context) override;

  const char* getText() const { return text_; }
  std::uint32_t getLineCount() const { return lineCount_; }
  font3::Font* getFont() const { return font_; }

  static Mark* dummy();

 private:
  void freeText();

  font3::Font* font_ = nullptr;
  char* text_ = nullptr;
  std::uint32_t lineCount_ = 0;
  std::uint32_t lineStarts_[kMaxLines] = {};
};

}  // namespace ornd
