/*
 * Owns one movie instance, advances and draws it, and plays its root timeline or nested clips. The
 * constructor only requests the movie; ensureInstance, reached from ticks, plays and
 * getFlashInstance, builds the instance once the cache has it. Root plays are announced at their
 * start and their end is noticed by polling in OnTimer, while nested plays go straight to the
 * clip's node.
 */
#include "gui/widget/flash_widget.h"

#include <new>

#include "core/cstl/strings.h"
#include "gui/swf/movie_cache.h"
#include "gui/swf/movie_instance.h"
#include "gui/widget/widget_proto.h"
#include "gui/widget/widget_signal.h"

namespace widget::gui {

namespace {

const char* movieNameOf(const WidgetProto* proto) { return proto ? proto->flash.flashName : nullptr; }

bool present(const char* token) { return token && token[0] != '\0'; }

}  // namespace

FlashWidget::FlashWidget(WidgetProto* prototype) : Widget(prototype, nullptr) {
  setClassId(kClassId);
  if (swf::MovieCache::exists()) swf::MovieCache::get()->getMovie(movieNameOf(prototype));
}

// The instance's own destructor releases it, which tells the listeners of
// the widgets below that their plays are over.
FlashWidget::~FlashWidget() { delete instance_; }

void FlashWidget::ensureInstance() {
  if (created_ || instance_) return;
  const char* name = movieNameOf(getProto());
  // This and each later early return leave both created_ and instance_ unset, so the next call
  // starts over.
  if (!name || !swf::MovieCache::exists()) return;
  swf::FlashInstanceCreationData* movie = swf::MovieCache::get()->getLoadedMovie(name);
  if (!movie) return;
  auto* instance = new (std::nothrow) swf::MovieInstance;
  if (!instance) return;
  if (!instance->init(movie)) {
    delete instance;
    return;
  }
  instance_ = instance;
  instance_->play(0, 0, true);
  created_ = 1;
  // Comes last, with instance_ and created_ already set: a handler that asks for the instance gets
  // this one, and a nested ensureInstance returns at once.
  onCreated();
}

swf::MovieInstance* FlashWidget::getFlashInstance() {
  ensureInstance();
  return instance_;
}

void FlashWidget::OnTimer(float dt) {
  if (!created_) ensureInstance();
  // Children tick before the movie advances, so what they start or write in this tick is in place
  // for the update below.
  Widget::OnTimer(dt);
  if (!instance_) return;
  instance_->update(dt);
  // The root is played without a listener, so its end shows only as a widget still marked
  // animating over an instance that has stopped.
  if (isAnimating() && !instance_->isPlaying()) onAnimationStopped();
}

void FlashWidget::draw() {
  if (!instance_) return;
  instance_->setScreenRect(0.0f, 0.0f, 1.0f, 1.0f);
  instance_->refreshDisplay();
}

void FlashWidget::startAnimation(const WidgetSignalRecord& signal) {
  if (!instance_) return;
  char command[WidgetSignalRecord::kTextCapacity];
  // The split below writes terminators into the text, so it works on a copy of the signal's data.
  cstl::copyStringBounded(command, signal.data, sizeof command);
  const char* tokens[kCommandTokens] = {command, nullptr, nullptr, nullptr};
  std::int32_t count = 1;
  // For "logo in out 1" the tokens are logo, in, out and 1. The split ends at the fourth token,
  // which keeps any remaining text. Two spaces in a row make an empty token, which present()
  // rejects, so the clip gets the plain play.
  for (char* c = command; *c && count < kCommandTokens; ++c)
    if (*c == ' ') {
      *c = '\0';
      tokens[count++] = c + 1;
    }
  swf::MovieInstanceNode* node = instance_->findNode(tokens[0]);
  if (!node) return;
  if (present(tokens[1]) && present(tokens[2]) && present(tokens[3])) {
    // Only the first character of the loop token is read: "1" loops, and "0" or "true" does not.
    node->playLabels(tokens[1], tokens[2], tokens[3][0] == '1', nullptr);
    return;
  }
  node->play(0, -1, false, nullptr);
}

void FlashWidget::play(std::int32_t start, std::int32_t end, bool loop) {
  ensureInstance();
  // The request is dropped, not queued, and no start is announced.
  if (!instance_) return;
  instance_->play(start, end, loop);
  onAnimationStarted();
}

void FlashWidget::playLabels(const char* startLabel, const char* endLabel, bool loop) {
  ensureInstance();
  if (!instance_) return;
  instance_->playLabels(startLabel, endLabel, loop);
  onAnimationStarted();
}

void FlashWidget::playMovie(const char* path, std::int32_t start, std::int32_t end, bool loop) {
  ensureInstance();
  if (!instance_) return;
  if (swf::MovieInstanceNode* node = instance_->findNode(path)) node->play(start, end, loop, nullptr);
}

void FlashWidget::playMovieLabels(const char* path, const char* startLabel, const char* endLabel, bool loop) {
  ensureInstance();
  if (!instance_) return;
  if (swf::MovieInstanceNode* node = instance_->findNode(path)) node->playLabels(startLabel, endLabel, loop, nullptr);
}

}  // namespace widget::gui
