#pragma once

#include <cstdint>

#include "anim/clip/clip.h"
#include "anim/event/event.h"
#include "anim/node/node.h"
#include "anim/node/parameters.h"

namespace anim {

// The leaf that plays one clip over a range, forwards or backwards, once or
// looping, raising the clip's events and its own as its time passes them.
class AnimationNode : public Node, public EventOwner {
 public:
  static constexpr const char* kRttiName = "anim::AnimationNode";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<Node>, datacompile::base<EventOwner>, &AnimationNode::time_, &AnimationNode::clip_,
      &AnimationNode::mapping_, &AnimationNode::playback_, &AnimationNode::speed_, &AnimationNode::start_,
      &AnimationNode::end_);
  }
  // Bits of the playback setting.
  static constexpr std::uint32_t kBackwards = EventOwner::kBackwards;
  static constexpr std::uint32_t kLoop = EventOwner::kLoop;

  // Plays the whole clip. Takes events.
  AnimationNode(const Clip* clip, const NodeMapping* mapping, ParameterHolder<unsigned int>* playbackHolder,
                std::uint32_t playbackIndex, unsigned int playback, bool playbackBound,
                ParameterHolder<float>* speedHolder, std::uint32_t speedIndex, float speed, bool speedBound,
                EventList* events);
  AnimationNode(const Clip* clip, const NodeMapping* mapping, const Accessor<unsigned int>& playback,
                const Accessor<float>& speed, const Accessor<float>& start, const Accessor<float>& end,
                EventList* events);
  explicit AnimationNode(const datacompile::FieldVisitor& v) : Node(v), EventOwner(v) {}
  ~AnimationNode() override = default;

  std::uint32_t typeName() const override;
  Node* clone(datacompile::CreateContext* context) override;
  void destroyInContext(datacompile::CreateContext* context) override;
  void reset() override;
  void evaluate(OperationQueue* queue, FiredEvents& fired, float dt) override;
  void accept(NodeVisitor& visitor) override;
  void visitChildren(NodeVisitor&, std::uint32_t) override {}

  // The two halves of evaluate: moving the time by speed × dt with the
  // events it passes, and the sample at the new time with its root step.
  void advance(FiredEvents& fired, float dt);
  void appendSample(OperationQueue* queue, float dt) const;

  // One event "end" at the range end as it is now, in place of the node's events.
  void addEndEvent();
  // Places the node at speed × t, wrapped when looping, else clamped.
  void setTime(float t);

  float time() const { return time_; }
  const Clip* clip() const { return clip_; }
  const NodeMapping* mapping() const { return mapping_; }
  Accessor<unsigned int>& playback() { return playback_; }
  Accessor<float>& speed() { return speed_; }
  Accessor<float>& rangeStart() { return start_; }
  Accessor<float>& rangeEnd() { return end_; }

  static constexpr const char* kEndEventName = "end";

 private:
  // Wraps or clamps a time relative to the range start into the range.
  float place(float t, std::uint32_t mode, float len) const;

  float time_ = 0;
  const Clip* clip_ = nullptr;
  const NodeMapping* mapping_ = nullptr;
  Accessor<unsigned int> playback_;
  Accessor<float> speed_;
  Accessor<float> start_;
  Accessor<float> end_;
};

}  // namespace anim
