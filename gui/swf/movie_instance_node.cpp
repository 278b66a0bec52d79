/*
 * Runs playback for one node and keeps the listener of its current play in step with it. Playback
 * calls go to the node's movie along with the node's data pointer, so the timeline state sits in
 * the instance block and not in the node. A node with a listener stands in two lists, the
 * listener's holders and the instance's active nodes; setListener and detachListener change both
 * together. On a replaced or ended play the node is detached before the old listener hears of it,
 * except in destroy, which tells it first.
 */
#include "gui/swf/movie_instance_node.h"

#include "gui/swf/charaster.h"
#include "gui/swf/movie_instance.h"

namespace swf {

Movie* MovieInstanceNode::movie() const { return record_->character ? record_->character->asMovie() : nullptr; }

std::uint32_t MovieInstanceNode::play(std::int32_t start, std::int32_t end, bool loop,
                                      MovieControllerListener* listener) {
  Movie* m = movie();
  if (!m) return 0;
  setListener(listener);
  // A listener that read the timeline from its callbacks saw the old range.
  return m->playRange(data_, start, end, loop);
}

std::uint32_t MovieInstanceNode::playLabels(const char* startLabel, const char* endLabel, bool loop,
                                            MovieControllerListener* listener) {
  Movie* m = movie();
  if (!m) return 0;
  return play(m->findLabel(startLabel), m->findLabel(endLabel), loop, listener);
}

void MovieInstanceNode::playKeepFrame(std::int32_t start, std::int32_t end, bool loop,
                                      MovieControllerListener* listener) {
  Movie* m = movie();
  if (!m) return;
  // Read before play, which sets the new range and may run listener callbacks; the frame is put
  // back once both are done.
  std::int32_t kept = m->getCurrentFrame(data_);
  play(start, end, loop, listener);
  setCurrentFrame(kept);
}

void MovieInstanceNode::playLabelsKeepFrame(const char* startLabel, const char* endLabel, bool loop,
                                            MovieControllerListener* listener) {
  Movie* m = movie();
  if (!m) return;
  playKeepFrame(m->findLabel(startLabel), m->findLabel(endLabel), loop, listener);
}

void MovieInstanceNode::stop() {
  Movie* m = movie();
  if (!m) return;
  if (MovieControllerListener* told = listener_) {
    // Detached before the callback, so a listener attached from inside it is not thrown away here.
    detachListener();
    told->onStateChange(this, kPlayEnded);
  }
  m->stop(data_);
}

bool MovieInstanceNode::isPlaying() const {
  Movie* m = movie();
  return m && m->isPlaying(data_);
}

std::int32_t MovieInstanceNode::getCurrentFrame() const {
  Movie* m = movie();
  return m ? m->getCurrentFrame(data_) : -1;
}

void MovieInstanceNode::setCurrentFrame(std::int32_t frame) {
  if (Movie* m = movie()) m->setCurrentFrame(data_, frame);
}

std::int32_t MovieInstanceNode::findLabel(const char* label) const {
  Movie* m = movie();
  return m ? m->findLabel(label) : -1;
}

const char* MovieInstanceNode::getFrameLabel(std::uint32_t frame) const {
  Movie* m = movie();
  const Frame* f = m ? m->getFrame(frame) : nullptr;
  return f ? f->label : nullptr;
}

const Frame* MovieInstanceNode::getLastFrame() const {
  Movie* m = movie();
  return m ? m->getFrame(m->lastFrame()) : nullptr;
}

void MovieInstanceNode::setListener(MovieControllerListener* listener) {
  MovieControllerListener* old = listener_;
  // Detaching works through listener_, so it must come before the new pointer is stored. Passing
  // the listener the node already has is allowed: it hears kPlayReplaced, then kPlayStarted.
  if (old) detachListener();
  listener_ = listener;
  if (listener) {
    listener->holders_.pushBack(this);
    instance_->activate(this);
  }
  if (old) old->onStateChange(this, kPlayReplaced);
  // The old listener's callback may have exchanged it again.
  if (listener_) listener_->onStateChange(this, kPlayStarted);
}

void MovieInstanceNode::detachListener() {
  if (!listener_) return;
  instance_->deactivate(this);
  listener_->holders_.remove(this);
  listener_ = nullptr;
}

void MovieInstanceNode::checkFinished() {
  MovieControllerListener* told = listener_;
  if (!told || isPlaying()) return;
  detachListener();
  told->onStateChange(this, kPlayEnded);
}

void MovieInstanceNode::destroy() {
  // The callback runs while the listener is still attached, so listener() still returns it there.
  if (MovieControllerListener* told = listener_) told->onStateChange(this, kPlayReplaced);
  // Whatever the callback attached goes too: the node is about to be freed.
  detachListener();
}

}  // namespace swf
