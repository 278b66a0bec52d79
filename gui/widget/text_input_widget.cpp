/*
 * Keeps an editable UTF-16 copy of the text, in which length_ is the index of the terminator. Each
 * typed character changes that buffer, then the prototype's text, and last goes out as a signal,
 * so listeners find the new text in place.
 */
#include "gui/widget/text_input_widget.h"

#include <cstdint>
#include <cstring>

#include "core/txtparam/wide_string.h"
#include "core/utf/utf.h"
#include "core/vel/utf_strings.h"
#include "gui/widget/widget_input.h"
#include "gui/widget/widget_proto.h"
#include "gui/widget/widget_signal.h"

namespace widget::gui {

TextInputWidget::TextInputWidget(WidgetProto* prototype) : TextWidget(prototype) { setClassId(kClassId); }

TextInputWidget::~TextInputWidget() = default;

void TextInputWidget::setText(const char* text) {
  TextWidget::setText(text);
  length_ = 0;
  edit_[0] = u'\0';
  if (!text) return;
  const auto* p = reinterpret_cast<const std::uint8_t*>(text);
  char16_t* t = edit_;
  // One unit is held back for the terminator. A malformed sequence ends the conversion, and what
  // was converted before it is kept.
  utf::utf8ToUtf16(&p, p + std::strlen(text), &t, edit_ + kEditCapacity - 1, utf::kStrict);
  *t = u'\0';
  length_ = static_cast<std::int32_t>(t - edit_);
}

const char16_t* TextInputWidget::getEditText() {
  static char16_t shared[kEditCapacity];
  return txtparam::wideCopyBounded(shared, edit_, kEditCapacity);
}

// The edited text is copied into the prototype's own text: the prototype
// frees its texts itself and outlives the widget.
void TextInputWidget::onInputChar(const WidgetInputEvent& event) {
  if (event.character == kBackspace) {
    // Backspace on an empty text changes nothing, but the signal below is still sent.
    if (length_ > 0) --length_;
  } else if (length_ < kEditCapacity - 1) {
    // At 1023 units the buffer is full and further characters are not stored.
    edit_[length_++] = static_cast<char16_t>(event.character);
  }
  edit_[length_] = u'\0';
  char utf8[kUtf8Capacity];
  vel::convertUtf16ToUtf8(edit_, utf8, sizeof utf8);
  if (WidgetProto* proto = getProto()) WidgetProto::setString(proto->text.text, utf8);
  const char data[2] = {static_cast<char>(event.character & 0xFF), '\0'};
  if (WidgetSignal* signals = WidgetSignal::get())
    signals->emit(WidgetSignalRecord::make(wstInputChar, 0, getPathName(), "", data));
}

}  // namespace widget::gui
