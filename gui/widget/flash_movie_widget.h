#pragma once

#include <cstdint>

#include "gui/swf/movie_controller_listener.h"
#include "gui/widget/widget.h"

namespace swf {
class MovieInstanceNode;
}

namespace widget::gui {

// A nested clip of the nearest flash widget above, found by the FlashName
// path once that widget's movie is shown. Focus plays the clip to its last
// frame and back; the clip's plays come back as the animation signals.
class FlashMovieWidget : public Widget, public swf::MovieControllerListener {
 public:
  static constexpr std::int32_t kClassId = 5;

  explicit FlashMovieWidget(WidgetProto* prototype);

  // Looks for the clip every tick until it is found.
  void OnTimer(float dt) override;
  void onFocusIn() override;
  void onFocusOut() override;
  // Only while focused.
  void onClicked() override;
  FlashMovieWidget* getAsFlashMovieWidget() override { return this; }
  // Started, ended, replaced: wstAnimationStarted, Stopped, Interrupted.
  void onStateChange(swf::MovieInstanceNode* node, std::int32_t state) override;

  // With this widget as the play's listener; nothing before the clip is found.
  void play(std::int32_t start, std::int32_t end, bool loop);
  void playLabels(const char* startLabel, const char* endLabel, bool loop);
  // The clip plays a range this widget started.
  bool isPlaying() const;
  // 0 before the clip is found.
  std::int32_t getCurrentFrame() const;

  swf::MovieInstanceNode* movieNode() const { return node_; }

 private:
  swf::MovieInstanceNode* node_ = nullptr;  // in an ancestor's instance
};

}  // namespace widget::gui
