/*
 * Reads and writes one text field of the movie shown by the direct parent. Every access fetches
 * the parent's instance anew and names the field by the prototype's label, so no pointer into the
 * movie is kept. The tick writes the prototype's text once; later texts come from the setters.
 */
#include "gui/widget/flash_text_controller_widget.h"

#include "gui/swf/movie_instance.h"
#include "gui/widget/flash_widget.h"
#include "gui/widget/widget_proto.h"

namespace widget::gui {

FlashTextControllerWidget::FlashTextControllerWidget(WidgetProto* prototype) : Widget(prototype, nullptr) {
  setClassId(kClassId);
}

swf::MovieInstance* FlashTextControllerWidget::parentInstance() {
  // Only the direct parent counts; unlike FlashMovieWidget, this does not climb to a farther
  // ancestor.
  FlashWidget* flash = getParent() ? getParent()->getAsFlashWidget() : nullptr;
  return flash ? flash->getFlashInstance() : nullptr;
}

const char* FlashTextControllerWidget::label() const { return getProto() ? getProto()->text.label : nullptr; }

// Applied whether or not the field is there: a missing field is not looked
// for again.
void FlashTextControllerWidget::OnTimer(float) {
  if (applied_ || !parentInstance()) return;
  const char* text = getProto() ? getProto()->text.text : nullptr;
  // setText ignores null, so a missing text becomes an empty one, which still reaches the movie.
  setText(text ? text : "");
  applied_ = 1;
}

void FlashTextControllerWidget::setText(const char* text) {
  swf::MovieInstance* instance = parentInstance();
  if (instance && text && label()) instance->setText(label(), text);
}

const char* FlashTextControllerWidget::getText() {
  swf::MovieInstance* instance = parentInstance();
  return instance && label() ? instance->getText(label()) : nullptr;
}

void FlashTextControllerWidget::setTextOnInstance(const char16_t* text) {
  swf::MovieInstance* instance = parentInstance();
  if (instance && text && label()) instance->setTextWide(label(), text);
}

void FlashTextControllerWidget::setColorARGB(std::int32_t a, std::int32_t r, std::int32_t g, std::int32_t b) {
  swf::MovieInstance* instance = parentInstance();
  if (!instance || !label()) return;
  // The base call goes first because it updates the colour word read on the next line. A label
  // that is not null also proves that the prototype exists, so getProto() needs no test there.
  Widget::setColorARGB(a, r, g, b);
  instance->setTextColor(label(), getProto()->colorARGB);
}

}  // namespace widget::gui
