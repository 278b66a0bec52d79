/*
 * Plays a fixed range of a nested clip on request. The constructor sets the path, the base class's
 * tick finds the clip by it, and playMovie then reads the range from the prototype at each call. A
 * call made before the clip is found is dropped, not kept for later.
 */
#include "gui/widget/flash_movie_controller_widget.h"

#include "gui/swf/movie_instance_node.h"
#include "gui/widget/widget_proto.h"

namespace widget::gui {

namespace {

bool present(const char* text) { return text && text[0] != '\0'; }

}  // namespace

FlashMovieControllerWidget::FlashMovieControllerWidget(WidgetProto* prototype) : FlashMovieWidget(prototype) {
  if (prototype) WidgetProto::setString(prototype->flash.flashName, prototype->animation.movieName);
  setClassId(kClassId);
}

void FlashMovieControllerWidget::playMovie() {
  swf::MovieInstanceNode* node = movieNode();
  const WidgetProto* proto = getProto();
  if (!node || !proto) return;
  const Animation& range = proto->animation;
  // One label alone is not enough: with only startLabel given, the frame numbers decide.
  if (present(range.startLabel) && present(range.endLabel)) {
    node->playLabels(range.startLabel, range.endLabel, range.cycled, this);
    return;
  }
  node->play(range.startFrame, range.endFrame, range.cycled, this);
}

void FlashMovieControllerWidget::startAnimation(const WidgetSignalRecord&) { playMovie(); }

void FlashMovieControllerWidget::stopAnimation(const WidgetSignalRecord&) {
  if (swf::MovieInstanceNode* node = movieNode()) node->stop();
}

}  // namespace widget::gui
