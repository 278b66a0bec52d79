#pragma once

#include <cstdint>

#include "anim/event/event.h"
#include "anim/network/transition.h"
#include "anim/node/blend_node_list.h"
#include "anim/node/node.h"
#include "core/cstl/exclusive_bidirectional_list.h"
#include "datacompile/cstl/compiled_cstl.h"

namespace anim {

class Network;
class TransitionConditionChecker;

// A named state of a machine: the subtree it plays and the ways out of it.
// Its own events lie on the range 0 to 1.
class State : public EventOwner, public cstl::ExclusiveBidirectionalListItem<State, State> {
 public:
  static constexpr const char* kRttiName = "anim::State";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<EventOwner>, datacompile::base<cstl::ExclusiveBidirectionalListItem<State, State>>,
      &State::name_, &State::node_, &State::transitions_);
  }

  // Takes node; a copy of the name, and a list of copies of the events when
  // there are any, lie in the state's own block.
  static State* create(const char* name, Node* node, const EventList::Entry* events = nullptr,
                       std::uint32_t eventCount = 0);
  explicit State(const datacompile::FieldVisitor& v) : EventOwner(v) {}
  // Frees the node and the transitions, first to last; the name goes with the block.
  ~State() override;

  // Appends a transition from `from` to `to`. The mix time is the accessor's
  // value; a fade into a state without node becomes a plain transition and
  // writes 0 through the accessor.
  static Transition* addTransition(State* from, const char* eventName, State* to, ParameterHolder<float>* mixHolder,
                                   std::uint32_t mixIndex, float mixDefault, bool mixBound, bool isAuto,
                                   const char* conditionName);

  const char* name() const { return name_; }
  Node* node() const { return node_; }
  cstl::ExclusiveBidirectionalList<Transition>& transitions() { return transitions_; }
  const cstl::ExclusiveBidirectionalList<Transition>& transitions() const { return transitions_; }
  // Every transition armed from hits [from, to) of fired; null arms only
  // those without an event name.
  void armTransitions(const FiredEvents* fired, std::uint32_t from, std::uint32_t to);

  State* clone(datacompile::CreateContext& context);
  void destroyInContext(datacompile::CreateContext& context);

 private:
  State(char* name, Node* node) : name_(name), node_(node) {}

  char* name_ = nullptr;
  Node* node_ = nullptr;
  cstl::ExclusiveBidirectionalList<Transition> transitions_;
};

State* findOrCloneState(State* loaded, datacompile::CreateContext& context);

// Plays one of its states and moves between them by transitions; a fade
// freezes the pose it leaves as stored operations and blends the target's
// live pose over them.
class StateMachineNode : public Node, public cstl::ExclusiveBidirectionalListItem<StateMachineNode, StateMachineNode> {
 public:
  static constexpr const char* kRttiName = "anim::StateMachineNode";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<Node>,
      datacompile::base<cstl::ExclusiveBidirectionalListItem<StateMachineNode, StateMachineNode>>,
      &StateMachineNode::states_, &StateMachineNode::initial_, &StateMachineNode::current_,
      &StateMachineNode::running_, &StateMachineNode::owner_, &StateMachineNode::checker_,
      &StateMachineNode::records_, &StateMachineNode::eventCapacity_, &StateMachineNode::queueCapacity_);
  }

  // The game and the reader build machines of 10 records, 1024-byte frozen
  // queues and 10 events.
  StateMachineNode(std::uint32_t recordCapacity, std::uint32_t queueCapacity, std::uint32_t eventCapacity);
  explicit StateMachineNode(const datacompile::FieldVisitor& v) : Node(v), records_(0) {}
  ~StateMachineNode() override;

  // Null, and node left to the caller, when a state has that name already.
  State* addState(const char* name, Node* node);
  // The same without the search, for a builder that has made sure already
  // that no state of the machine has the name.
  State* appendState(const char* name, Node* node, const EventList::Entry* events = nullptr,
                     std::uint32_t eventCount = 0);
  State* findState(const char* name) const;
  // False, changing nothing, when no state has the name.
  bool setInitialState(const char* name);
  bool setState(const char* name);
  bool canTransitionTo(const char* name) const;
  bool transitionTo(const char* name);
  // Moves the conditional transitions to the new checker and keeps a
  // reference to it, dropping the one to the old.
  void setConditionChecker(TransitionConditionChecker* checker);

  std::uint32_t typeName() const override;
  Node* clone(datacompile::CreateContext* context) override;
  void destroyInContext(datacompile::CreateContext* context) override;
  void reset() override;
  void evaluate(OperationQueue* queue, FiredEvents& fired, float dt) override;
  void accept(NodeVisitor& visitor) override;
  void visitChildren(NodeVisitor& visitor, std::uint32_t order) override;

  State* initialState() const { return initial_; }
  State* currentState() const { return current_; }
  Transition* runningTransition() const;
  Network* owner() const { return owner_; }
  void setOwner(Network* network) { owner_ = network; }
  TransitionConditionChecker* conditionChecker() const { return checker_; }
  const BlendNodeList& records() const { return records_; }
  std::uint32_t eventCapacity() const { return eventCapacity_; }
  std::uint32_t queueCapacity() const { return queueCapacity_; }
  const cstl::ExclusiveBidirectionalList<State>& states() const { return states_; }

 private:
  // The first armed transition of the current state to the named state.
  Transition* findTransition(const char* name) const;
  bool allows(const Transition& t) const;
  void start(Transition& t);
  void armAll();

  cstl::ExclusiveBidirectionalList<State> states_;
  State* initial_ = nullptr;
  State* current_ = nullptr;
  MixTransition* running_ = nullptr;
  Network* owner_ = nullptr;
  TransitionConditionChecker* checker_ = nullptr;
  BlendNodeList records_;
  std::uint32_t eventCapacity_ = 0;
  std::uint32_t queueCapacity_ = 0;
};

}  // namespace anim
