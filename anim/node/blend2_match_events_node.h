#pragma once

#include <cstdint>

#include "anim/event/event.h"
#include "anim/node/animation_node.h"
#include "anim/node/node.h"
#include "anim/node/parameters.h"

namespace anim {

// Blends two clip nodes kept in step at the occurrences of one event of
// their clips: between two occurrences each plays at the rate that brings
// both to their next occurrence together, over a cycle whose length the
// weight blends.
class Blend2MatchEventsNode : public Node {
 public:
  static constexpr const char* kRttiName = "anim::Blend2MatchEventsNode";

  struct Animation {
    static constexpr const char* kRttiName = "anim::Blend2MatchEventsNode::Animation";
    template <typename F>
    static void fields(F& f) {
      f(&Animation::node, &Animation::event, &Animation::first, &Animation::last, &Animation::current,
        &Animation::next, &Animation::scale);
    }
    // The occurrences a stored record names are segments of its event.
    static bool checkLinks(const Animation& r);
    AnimationNode* node = nullptr;
    const Event* event = nullptr;  // of the node's clip
    std::int32_t first = 0;
    std::int32_t last = -1;
    std::int32_t current = 0;
    std::int32_t next = 0;
    float scale = 1.0f;
  };

  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<Node>, &Blend2MatchEventsNode::a_, &Blend2MatchEventsNode::b_,
      &Blend2MatchEventsNode::weight_, &Blend2MatchEventsNode::done_, &Blend2MatchEventsNode::mode_);
  }

  // Null, leaving both nodes to the caller, when a clip lacks the event or
  // has no occurrence of it inside its node's play range. Takes both otherwise.
  static Blend2MatchEventsNode* create(AnimationNode* a, AnimationNode* b, const Accessor<float>& weight,
                                       const char* eventName, std::uint32_t mode);
  explicit Blend2MatchEventsNode(const datacompile::FieldVisitor& v) : Node(v) {}
  ~Blend2MatchEventsNode() override;

  std::uint32_t typeName() const override;
  Node* clone(datacompile::CreateContext* context) override;
  void destroyInContext(datacompile::CreateContext* context) override;
  void reset() override;
  void evaluate(OperationQueue* queue, FiredEvents& fired, float dt) override;
  void accept(NodeVisitor& visitor) override;
  void visitChildren(NodeVisitor& visitor, std::uint32_t order) override;

  const Animation& a() const { return a_; }
  const Animation& b() const { return b_; }
  bool done() const { return done_ != 0; }

 private:
  Blend2MatchEventsNode(const Accessor<float>& weight, std::uint32_t mode) : weight_(weight), mode_(mode) {}
  static bool setUp(Animation& r, AnimationNode* node, const char* eventName);
  static void resetRecord(Animation& r);
  static bool distance(const Animation& r, float& d);
  static bool stepOn(Animation& r);

  Animation a_;
  Animation b_;
  Accessor<float> weight_;
  std::uint8_t done_ = 0;
  std::uint32_t mode_ = 0;
};

}  // namespace anim
