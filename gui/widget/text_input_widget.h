#pragma once

#include "gui/widget/text_widget.h"

namespace widget::gui {

// A text widget that collects typed characters into an edit buffer,
// announces each one as an input-character signal and keeps the edited text
// as UTF-8 in its prototype.
class TextInputWidget : public TextWidget {
 public:
  static constexpr std::int32_t kClassId = 7;
  static constexpr std::int32_t kEditCapacity = 1024;  // units, the terminator included
  static constexpr std::size_t kUtf8Capacity = 2048;
  static constexpr char16_t kBackspace = 8;

  explicit TextInputWidget(WidgetProto* prototype);
  ~TextInputWidget() override;

  void onInputChar(const WidgetInputEvent& event) override;
  TextInputWidget* getAsTextInputWidget() override { return this; }
  // Shows the text as a text widget does and puts the text itself, taken as
  // UTF-8, into the edit buffer.
  void setText(const char* text) override;
  // The edit buffer in one buffer shared by every text input: the next call
  // overwrites it. Main thread only. (getText stays the key's: the two
  // cannot share one name with different text types.)
  const char16_t* getEditText();

  std::int32_t editLength() const { return length_; }

 private:
  std::int32_t length_ = 0;
  char16_t edit_[kEditCapacity] = {};
};

}  // namespace widget::gui
