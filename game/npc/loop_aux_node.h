#pragma once

#include <cstdint>
#include <memory>

#include "anim/node/node.h"

namespace anim {
class AnimationNode;
class Clip;
class EventList;
struct NodeMapping;
}  // namespace anim

namespace game::npc {

// Plays one clip over and over and raises its own event once every `loops`
// times round, so that a state machine moves on after so many loops.
class LoopAuxNode : public anim::Node {
 public:
  // The event the inner clip raises at its end, every time round.
  static constexpr const char* kLoopEndEvent = "__looop_end__";

  // The clip looping at speed 1 through the skeleton's mapping.
  LoopAuxNode(const anim::Clip* clip, const anim::NodeMapping* skeleton, const char* eventName, std::int32_t loops);
  ~LoopAuxNode() override;

  // Answers as any node.
  std::uint32_t typeName() const override;
  // The inner clip's clone with the same loops and event name, counting from 0.
  anim::Node* clone(datacompile::CreateContext* context) override;
  void destroyInContext(datacompile::CreateContext* context) override;
  void reset() override;
  void evaluate(anim::OperationQueue* queue, anim::FiredEvents& fired, float dt) override;
  void accept(anim::NodeVisitor&) override {}
  void visitChildren(anim::NodeVisitor&, std::uint32_t) override {}

  anim::AnimationNode* inner() const { return inner_; }
  std::int32_t count() const { return count_; }
  std::int32_t loops() const { return loops_; }
  const char* eventName() const;

 private:
  LoopAuxNode(anim::AnimationNode* inner, const char* eventName, std::int32_t loops);

  anim::AnimationNode* inner_ = nullptr;
  std::int32_t count_ = 0;
  std::int32_t loops_ = 0;
  // Holds the one event raised, with its own copy of the name.
  std::unique_ptr<anim::EventList> event_;
};

}  // namespace game::npc
