/*
 * Builds localised texts and hands them to whichever of two widget kinds the target is. The two
 * functions that take a key assemble their result in a local TextWithParams. All three end in
 * putOnWidget, which picks the setter by down-cast query.
 */
#include "gui/txtparam/widget_text.h"

#include "app/game/txtparam/text_with_params.h"
#include "gui/widget/flash_text_controller_widget.h"
#include "gui/widget/text_widget.h"
#include "gui/widget/widget.h"

namespace txtparam {

namespace {

// A text widget takes a null text too; a movie's text field does not.
void putOnWidget(widget::gui::Widget* widget, const char16_t* text) {
  if (widget::gui::TextWidget* t = widget->getAsTextWidget()) {
    t->setWText(text);
    return;
  }
  if (widget::gui::FlashTextControllerWidget* c = widget->getAsFlashTextControllerWidget()) c->setTextOnInstance(text);
}

}  // namespace

void setWidgetText(widget::gui::Widget* widget, const char16_t* text) {
  // Null text is stopped here and not in putOnWidget, because the two builders below must let a
  // null result through to a text widget.
  if (!widget || !text) return;
  putOnWidget(widget, text);
}

void setTextWithParams(widget::gui::Widget* widget, const char* key, const char* p1, const char* p2, const char* p3,
                       const char* p4, const char* p5, const char* p6, const char* p7, const char* p8,
                       const char* p9, const char* p10) {
  if (!widget || !key) return;
  TextWithParams text(key);
  const char* keys[kWidgetTextKeys] = {p1, p2, p3, p4, p5, p6, p7, p8, p9, p10};
  // Slots count from 0 and parameters from 1: p3 sits in keys[2] and fills parameter 3. A null key
  // is skipped without shifting the later ones.
  for (int i = 0; i < kWidgetTextKeys; ++i)
    if (keys[i]) text.setParameterFromKey(keys[i], i + 1);
  putOnWidget(widget, text.text());
}

void setText2Params(widget::gui::Widget* widget, const char* key, const char* parameter1Key,
                    const char16_t* parameter2) {
  if (!widget || !key) return;
  TextWithParams text(key);
  if (parameter1Key) text.setParameterFromKey(parameter1Key, 1);
  if (parameter2) text.setParameter(2, parameter2);
  putOnWidget(widget, text.text());
}

}  // namespace txtparam
