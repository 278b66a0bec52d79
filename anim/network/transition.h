#pragma once

#include <cstdint>

#include "anim/node/parameters.h"
#include "core/cstl/exclusive_bidirectional_list.h"
#include "datacompile/image/create_context.h"
#include "datacompile/image/field_visitor.h"
#include "datacompile/type/describe.h"

namespace anim {

class BlendNodeList;
class FiredEvents;
class Node;
class OperationQueue;
class State;

// A way out of a state: taken on request, or by itself once armed when auto.
// Armed means its event was raised by the state's subtree in the last
// evaluation, or it names no event.
class Transition : public cstl::ExclusiveBidirectionalListItem<Transition, Transition> {
 public:
  static constexpr const char* kRttiName = "anim::Transition";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<cstl::ExclusiveBidirectionalListItem<Transition, Transition>>, &Transition::armed_,
      &Transition::auto_, &Transition::target_, &Transition::eventName_, &Transition::conditionName_,
      datacompile::anyObject(&Transition::extra_));
  }

  // With copies of both texts in the transition's own block; a null or empty
  // event name means no event, a null condition name no condition.
  static Transition* create(State* target, const char* eventName, const char* conditionName, bool isAuto);
  explicit Transition(const datacompile::FieldVisitor&) {}
  // The texts go with the block.
  virtual ~Transition() = default;
  Transition(const Transition&) = delete;
  Transition& operator=(const Transition&) = delete;

  virtual bool isBlending() const { return false; }
  virtual void reset();
  virtual void evaluate(const BlendNodeList&, OperationQueue*, FiredEvents&, float) {}
  virtual float mixTime() const { return 0; }
  virtual float elapsed() const { return 0; }
  // Copies into the context, the target state found or cloned there.
  virtual Transition* clone(datacompile::CreateContext& context);
  virtual void destroyInContext(datacompile::CreateContext& context);
  virtual void compiledDataHook(void*, void*) {}

  State* target() const { return target_; }
  const char* eventName() const { return eventName_; }
  const char* conditionName() const { return conditionName_; }
  bool isAuto() const { return auto_ != 0; }
  bool armed() const { return armed_ != 0; }
  // Armed when it names no event, or one of hits [from, to) has its name.
  void arm(const FiredEvents* fired, std::uint32_t from, std::uint32_t to);
  const void* extra() const { return extra_; }
  void setExtra(const void* extra) { extra_ = extra; }

 protected:
  // The texts lie in the object's block, behind it (see place).
  Transition(State* target, char* eventName, char* conditionName, bool isAuto);
  void copyInto(Transition& copy, datacompile::CreateContext& context) const;
  // A block for a T and copies of both texts; T's constructor gets the copies.
  template <typename T, typename... Args>
  static T* place(State* target, const char* eventName, const char* conditionName, bool isAuto, Args&&... args);

 private:
  std::uint8_t armed_ = 0;
  std::uint8_t auto_ = 0;
  State* target_ = nullptr;
  char* eventName_ = nullptr;
  char* conditionName_ = nullptr;
  const void* extra_ = nullptr;  // carried along, never read
};

// A transition that cross-fades from the frozen poses of the state it leaves
// to the live pose of its target over the mix time.
class MixTransition : public Transition {
 public:
  static constexpr const char* kRttiName = "anim::MixTransition";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<Transition>, &MixTransition::elapsed_, &MixTransition::mixTime_, &MixTransition::sourceNode_,
      &MixTransition::targetNode_);
  }

  static MixTransition* create(State* target, const char* eventName, const char* conditionName, bool isAuto,
                               const Accessor<float>& mixTime, Node* sourceNode, Node* targetNode);
  explicit MixTransition(const datacompile::FieldVisitor& v) : Transition(v) {}

  bool isBlending() const override { return mixTime_.value() > elapsed_; }
  void reset() override;
  void evaluate(const BlendNodeList& records, OperationQueue* queue, FiredEvents& fired, float dt) override;
  float mixTime() const override { return mixTime_.value(); }
  float elapsed() const override { return elapsed_; }
  Transition* clone(datacompile::CreateContext& context) override;
  void destroyInContext(datacompile::CreateContext& context) override;

 private:
  friend class Transition;
  MixTransition(State* target, char* eventName, char* conditionName, bool isAuto, const Accessor<float>& mixTime,
                Node* sourceNode, Node* targetNode);

  float elapsed_ = 0;
  Accessor<float> mixTime_;
  Node* sourceNode_ = nullptr;  // the states own their nodes
  Node* targetNode_ = nullptr;
};

}  // namespace anim
