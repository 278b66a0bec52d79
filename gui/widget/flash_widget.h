#pragma once

#include <cstdint>

#include "gui/widget/widget.h"

namespace swf {
class MovieInstance;
}

namespace widget::gui {

// A movie in the widget's rectangle: the widget owns an instance of the
// movie its prototype's FlashName names, made once the movie is in the cache.
// The widgets below it play the instance's clips and fill its texts by path.
class FlashWidget : public Widget {
 public:
  static constexpr std::int32_t kClassId = 4;
  // The command of a start-animation signal: path, start label, end label, loop.
  static constexpr std::int32_t kCommandTokens = 4;

  // Asks the cache for the movie, which loads it when it is not there yet.
  explicit FlashWidget(WidgetProto* prototype);
  // The instance goes; the movie stays cached for widgets built later.
  ~FlashWidget() override;

  void OnTimer(float dt) override;
  // The signal's data is "path startLabel endLabel loop"; without both
  // labels and the loop the clip plays once. No animation signal follows.
  void startAnimation(const WidgetSignalRecord& signal) override;
  FlashWidget* getAsFlashWidget() override { return this; }
  // The instance fills the widget's unit square; no debug square.
  void draw() override;

  // Once, from the cached movie without loading it: the root held on frame
  // 0, then wstCreated. A movie not cached yet is tried again next time.
  void ensureInstance();
  // Null until the movie is cached.
  swf::MovieInstance* getFlashInstance();
  // The root timeline, then wstAnimationStarted.
  void play(std::int32_t start, std::int32_t end, bool loop);
  void playLabels(const char* startLabel, const char* endLabel, bool loop);
  // A nested clip by path, without a listener or an animation signal.
  void playMovie(const char* path, std::int32_t start, std::int32_t end, bool loop);
  void playMovieLabels(const char* path, const char* startLabel, const char* endLabel, bool loop);

  // The instance as it is, never made here.
  swf::MovieInstance* instance() const { return instance_; }
  bool isCreated() const { return created_ != 0; }

 private:
  std::uint8_t created_ = 0;
  swf::MovieInstance* instance_ = nullptr;  // owned
};

}  // namespace widget::gui
