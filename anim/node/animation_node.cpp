/*
 * Plays one clip over a range. The node's time counts from the range start, not from the clip
 * start, and becomes clip time only when a sample is queued. An evaluation first advances the time
 * and raises events, then queues a sample at the new time; callers that use the two halves
 * separately must keep that order. Speed, range and playback bits are read through accessors at
 * each use.
 */
#include "anim/node/animation_node.h"

#include <algorithm>
#include <cmath>

#include "anim/clip/clip.h"
#include "anim/event/fired_events.h"
#include "anim/pose/operation_queue.h"
#include "core/mem/allocation.h"
#include "datacompile/rtti/rtti_table.h"

namespace anim {

namespace {

// Without a clip the range is empty, which keeps the time at 0.
float duration(const Clip* clip) { return clip ? clip->duration : 0.0f; }

}  // namespace

AnimationNode::AnimationNode(const Clip* clip, const NodeMapping* mapping,
                             ParameterHolder<unsigned int>* playbackHolder, std::uint32_t playbackIndex,
                             unsigned int playback, bool playbackBound, ParameterHolder<float>* speedHolder,
                             std::uint32_t speedIndex, float speed, bool speedBound, EventList* events)
    : AnimationNode(clip, mapping, Accessor<unsigned int>(playbackHolder, playbackIndex, playback, playbackBound),
                    Accessor<float>(speedHolder, speedIndex, speed, speedBound), Accessor<float>(0.0f),
                    Accessor<float>(duration(clip)), events) {}

AnimationNode::AnimationNode(const Clip* clip, const NodeMapping* mapping, const Accessor<unsigned int>& playback,
                             const Accessor<float>& speed, const Accessor<float>& start, const Accessor<float>& end,
                             EventList* events)
    : EventOwner(events), clip_(clip), mapping_(mapping), playback_(playback), speed_(speed), start_(start), end_(end) {
  // Runs after the members are initialised, since the starting time depends on playback and range.
  reset();
}

std::uint32_t AnimationNode::typeName() const { return datacompile::makeRttiDef(kRttiName); }

void AnimationNode::reset() {
  // Backwards play starts at the far end: a range of 2 to 5 gives 3, which is clip time 5.
  time_ = (playback_.value() & kBackwards) ? end_.value() - start_.value() : 0.0f;
}

// With length 2 and looping, 5 becomes 1 and -0.5 becomes 1.5; without looping, 5 becomes 2 and
// -0.5 becomes 0.
float AnimationNode::place(float t, std::uint32_t mode, float len) const {
  // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
  if (!(mode & kLoop)) return std::clamp(t, 0.0f, std::max(len, 0.0f));
  // A loop over no length stays at its start.
  if (!(len > 0)) return 0.0f;
  return t >= 0 ? std::fmod(t, len) : len - std::fmod(-t, len);
}

void AnimationNode::evaluate(OperationQueue* queue, FiredEvents& fired, float dt) {
  advance(fired, dt);
  appendSample(queue, dt);
}

void AnimationNode::advance(FiredEvents& fired, float dt) {
  std::uint32_t mode = playback_.value();
  float start = start_.value();
  float end = end_.value();
  float step = speed_.value() * dt;
  time_ = (mode & kBackwards) ? time_ - step : time_ + step;
  // Events get the time before it is wrapped or clamped. On a loop of length 2, a step of 0.3 from
  // 1.9 passes 2.2 here, and only afterwards does the time become 0.2.
  if (clip_) clip_->raiseEvents(fired, start, end, time_, step, mode);
  raiseEvents(fired, start, end, time_, step, mode);
  time_ = place(time_, mode, end - start);
}

// Pass the dt that was advanced in total, as the step queued with the sample is worked out from
// it; backwards play negates it.
void AnimationNode::appendSample(OperationQueue* queue, float dt) const {
  if (!queue) return;
  float step = speed_.value() * dt;
  queue->pushSample(clip_, mapping_, start_.value() + time_, (playback_.value() & kBackwards) ? -step : step);
}

void AnimationNode::setTime(float t) { time_ = place(speed_.value() * t, playback_.value(), end_.value() - start_.value()); }

void AnimationNode::addEndEvent() {
  auto* list = new EventList(1);
  // A segment of no length, in clip time: for a range of 2 to 5 it lies at 5, where the node's own
  // time is 3.
  TimeSeg at{end_.value(), end_.value()};
  list->setEvent(0, kEndEventName, &at, 1);
  setEventList(list);
}

void AnimationNode::accept(NodeVisitor& visitor) { visitor.visitAnimation(this); }

Node* AnimationNode::clone(datacompile::CreateContext* given) {
  ContextScope scope(given);
  datacompile::CreateContext& c = scope.get();
  if (void* found = c.findInstance(this)) return static_cast<AnimationNode*>(found);
  auto* copy = new (MEM_NEW_IN(c.pool()))
      AnimationNode(clip_, mapping_, cloneAccessor(playback_, c), cloneAccessor(speed_, c), cloneAccessor(start_, c),
                    cloneAccessor(end_, c), nullptr);
  if (!copy) return nullptr;
  c.registerInstance(this, static_cast<Node*>(copy));
  copy->shareEventList(eventList());
  // The constructor has reset the copy's time, so the current one is put in afterwards.
  copy->time_ = time_;
  return copy;
}

void AnimationNode::destroyInContext(datacompile::CreateContext* given) {
  ContextScope scope(given);
  datacompile::CreateContext& c = scope.get();
  c.registerInstance(this, static_cast<Node*>(this));
  shareEventList(nullptr);
  mem::deleteFromPool(static_cast<Node*>(this), c.pool(), mem::ownCodeAddress());
}

}  // namespace anim
