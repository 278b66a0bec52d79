/*
 * Writes a text into a field of the direct parent's movie. Nothing is kept here, so a text set
 * before the parent has its instance is dropped and must be set again.
 */
#include "gui/widget/flash_text_widget.h"

#include "gui/swf/movie_instance.h"
#include "gui/widget/flash_widget.h"
#include "gui/widget/widget_proto.h"

namespace widget::gui {

FlashTextWidget::FlashTextWidget(WidgetProto* prototype) : Widget(prototype, nullptr) { setClassId(kClassId); }

void FlashTextWidget::setText(const char* text) {
  FlashWidget* flash = getParent() ? getParent()->getAsFlashWidget() : nullptr;
  swf::MovieInstance* instance = flash ? flash->getFlashInstance() : nullptr;
  if (instance && getProto()) instance->setText(getProto()->flash.flashName, text);
}

}  // namespace widget::gui
