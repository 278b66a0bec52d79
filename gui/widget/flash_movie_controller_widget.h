#pragma once

#include <cstdint>

#include "gui/widget/flash_movie_widget.h"

namespace widget::gui {

// A clip played over the range its UI file fixes, on start-animation
// signals and script calls only: focus and clicks leave it alone. Its clip's
// path comes from Movie_name.
class FlashMovieControllerWidget : public FlashMovieWidget {
 public:
  static constexpr std::int32_t kClassId = 8;

  // Writes Movie_name over FlashName in the shared prototype, so every
  // widget of that prototype looks for the Movie_name clip.
  explicit FlashMovieControllerWidget(WidgetProto* prototype);

  void onFocusIn() override {}
  void onFocusOut() override {}
  void onClicked() override {}
  void startAnimation(const WidgetSignalRecord& signal) override;
  // The clip's listener, this widget, is told the play ended.
  void stopAnimation(const WidgetSignalRecord& signal) override;
  FlashMovieControllerWidget* getAsFlashMovieControllerWidget() override { return this; }

  // Between startLabel and endLabel when both are given, else startFrame
  // to endFrame; looping when cycled.
  void playMovie();
};

}  // namespace widget::gui
