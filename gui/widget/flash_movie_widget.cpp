/*
 * Binds a widget to a clip inside an ancestor's movie and plays it. OnTimer finds the clip's node;
 * until then plays and focus changes leave the movie alone. Each play names this widget as
 * listener, so the node reports back through onStateChange, which turns the states into the base's
 * animation calls.
 */
#include "gui/widget/flash_movie_widget.h"

#include "gui/swf/movie_instance.h"
#include "gui/swf/movie_instance_node.h"
#include "gui/widget/flash_widget.h"
#include "gui/widget/widget_proto.h"

namespace widget::gui {

FlashMovieWidget::FlashMovieWidget(WidgetProto* prototype) : Widget(prototype, nullptr) { setClassId(kClassId); }

void FlashMovieWidget::OnTimer(float dt) {
  Widget::OnTimer(dt);
  if (node_) return;
  Widget* ancestor = getParent();
  while (ancestor && ancestor->getClass() != FlashWidget::kClassId) ancestor = ancestor->getParent();
  // Asking for the instance may itself create it, if the movie has reached the cache by now.
  FlashWidget* flash = ancestor ? ancestor->getAsFlashWidget() : nullptr;
  swf::MovieInstance* instance = flash ? flash->getFlashInstance() : nullptr;
  if (instance) node_ = instance->findNode(getProto() ? getProto()->flash.flashName : nullptr);
}

void FlashMovieWidget::onFocusIn() {
  // Tested before the base call, so isFocused still tells the state before this event and a
  // repeated focus-in does not restart the clip. Frame -1 stands for the last one.
  if (!isFocusLocked() && !isFocused() && node_) node_->play(0, -1, false, this);
  Widget::onFocusIn();
}

void FlashMovieWidget::onFocusOut() {
  if (!isFocusLocked() && isFocused() && node_) node_->play(-1, 0, false, this);
  Widget::onFocusOut();
}

void FlashMovieWidget::onClicked() {
  if (isFocused()) Widget::onClicked();
}

void FlashMovieWidget::onStateChange(swf::MovieInstanceNode*, std::int32_t state) {
  switch (state) {
    case swf::kPlayStarted: onAnimationStarted(); break;
    case swf::kPlayEnded: onAnimationStopped(); break;
    case swf::kPlayReplaced: onAnimationInterrupted(); break;
    default: break;
  }
}

void FlashMovieWidget::play(std::int32_t start, std::int32_t end, bool loop) {
  if (node_) node_->play(start, end, loop, this);
}

void FlashMovieWidget::playLabels(const char* startLabel, const char* endLabel, bool loop) {
  if (node_) node_->playLabels(startLabel, endLabel, loop, this);
}

// The listener test leaves out plays started by others on the same clip, such as those of
// FlashWidget::playMovie, which pass no listener.
bool FlashMovieWidget::isPlaying() const { return node_ && node_->isPlaying() && node_->listener() == this; }

std::int32_t FlashMovieWidget::getCurrentFrame() const { return node_ ? node_->getCurrentFrame() : 0; }

}  // namespace widget::gui
