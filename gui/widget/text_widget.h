#pragma once

#include <cstddef>
#include <memory>

#include "gui/widget/widget.h"

namespace font3 {
class Font;
class TextBlock;
}  // namespace font3

namespace widget::gui {

// One text in the widget's rectangle, in the prototype's font. The text
// set is a key looked up in the current language first, so UI files carry
// keys and the player sees their translations.
class TextWidget : public Widget {
 public:
  static constexpr std::int32_t kClassId = 3;
  static constexpr std::size_t kTextCapacity = 8192;  // units or bytes, the terminator included

  explicit TextWidget(WidgetProto* prototype);
  ~TextWidget() override;

  TextWidget* getAsTextWidget() override { return this; }
  void draw() override;

  // Null blanks the stored text only: what is shown stays.
  virtual void setText(const char* text);
  // The same for a text that needs no translation.
  virtual void setWText(const char16_t* text);
  // The prototype's key, not its translation.
  virtual const char* getText();

  // What is shown, as UTF-8.
  const char* getCurrentText() const { return current_; }
  const char16_t* getWideText() const { return wide_; }
  void setYoffset(float y);
  void setFontScale(float scale);
  font3::Font* getFont() const { return font_; }
  font3::TextBlock* getTextBlock() const { return block_.get(); }

 private:
  // The shown text becomes the stored one.
  void showWide();
  void inheritFontName();
  bool createFont();

  char16_t wide_[kTextCapacity] = {};
  char current_[kTextCapacity] = {};
  std::unique_ptr<font3::TextBlock> block_;
  font3::Font* font_ = nullptr;
};

}  // namespace widget::gui
