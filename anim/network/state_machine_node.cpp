/*
 * Plays one state at a time and switches between states by transitions. Each evaluation produces
 * the pose operations of the running fade or the current state, arms that state's transitions from
 * the events just fired, and then starts at most one automatic transition. Starting a transition
 * may store the pose being left in records_, which a fade blends from and a state without a node
 * replays. Switching by name takes the same path through start, while setState jumps without any
 * fade.
 */
#include "anim/network/state_machine_node.h"

#include <cstring>
#include <new>

#include "anim/event/fired_events.h"
#include "anim/network/condition_checker.h"
#include "anim/pose/operation_queue.h"
#include "core/mem/allocation.h"
#include "datacompile/block/block.h"
#include "datacompile/rtti/rtti_table.h"

namespace anim {

namespace {
// A null name matches nothing, not even another null, so states without a name cannot be found.
bool sameName(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }
}  // namespace

// State, event list and name share one block, in that order. The list offset is rounded up to the
// list's alignment: a size of 100 with alignment 16 gives (100 + 15) / 16 * 16 = 112. The name
// needs no alignment and follows directly; "run" takes 4 bytes with its terminator.
State* State::create(const char* name, Node* node, const EventList::Entry* events, std::uint32_t eventCount) {
  constexpr std::size_t listAt = (sizeof(State) + alignof(EventList) - 1) / alignof(EventList) * alignof(EventList);
  const std::size_t list = eventCount ? EventList::bytesFor(events, eventCount) : 0;
  const std::size_t nameAt = eventCount ? listAt + list : sizeof(State);
  const std::size_t n = name ? std::strlen(name) + 1 : 0;
  auto* block = static_cast<char*>(::operator new(nameAt + n));
  char* copy = name ? static_cast<char*>(std::memcpy(block + nameAt, name, n)) : nullptr;
  auto* s = new (block) State(copy, node);
  if (eventCount) s->keepListInBlock(EventList::createAt(block + listAt, events, eventCount));
  return s;
}

State::~State() {
  delete node_;
  // The list dies with the state: its transitions go first to last without
  // being unlinked one by one.
  for (Transition* t = transitions_.head(); t;) {
    // The link lies inside the transition, so it must be read before the delete.
    Transition* next = t->nextItem();
    delete t;
    t = next;
  }
}

Transition* State::addTransition(State* from, const char* eventName, State* to, ParameterHolder<float>* mixHolder,
                                 std::uint32_t mixIndex, float mixDefault, bool mixBound, bool isAuto,
                                 const char* conditionName) {
  if (!from || !to) return nullptr;
  Accessor<float> mix(mixHolder, mixIndex, mixDefault, mixBound);
  // The value is read again below, so a mix time of 0.3 into a state without a node becomes 0 and
  // selects the plain transition.
  if (mix.value() != 0 && !to->node_) mix.set(0);
  Transition* t = nullptr;
  if (mix.value() != 0)
    t = MixTransition::create(to, eventName, conditionName, isAuto, mix, from->node_, to->node_);
  else
    t = Transition::create(to, eventName, conditionName, isAuto);
  from->transitions_.pushBack(t);
  return t;
}

void State::armTransitions(const FiredEvents* fired, std::uint32_t from, std::uint32_t to) {
  for (Transition* t = transitions_.head(); t; t = t->nextItem()) t->arm(fired, from, to);
}

State* State::clone(datacompile::CreateContext& context) {
  if (void* found = context.findInstance(this)) return static_cast<State*>(found);
  auto* copy = create(name_, nullptr);
  // Registered before the node and transitions are cloned, since a transition can lead back to
  // this state. The event list is shared with the original, not copied.
  context.registerInstance(this, copy);
  copy->shareEventList(eventList());
  copy->node_ = findOrClone(node_, context);
  for (Transition* t = transitions_.head(); t; t = t->nextItem())
    if (Transition* c = t->clone(context)) copy->transitions_.pushBack(c);
  return copy;
}

// Empties the state but does not free its own memory, so the machine's loop can still read the
// link to the next state afterwards.
void State::destroyInContext(datacompile::CreateContext& context) {
  context.registerInstance(this, this);
  destroyUnlessMet(node_, context);
  while (Transition* t = transitions_.head()) {
    transitions_.remove(t);
    t->destroyInContext(context);
  }
  shareEventList(nullptr);
}

State* findOrCloneState(State* loaded, datacompile::CreateContext& context) {
  if (!loaded) return nullptr;
  if (void* found = context.findInstance(loaded)) return static_cast<State*>(found);
  return loaded->clone(context);
}

StateMachineNode::StateMachineNode(std::uint32_t recordCapacity, std::uint32_t queueCapacity,
                                   std::uint32_t eventCapacity)
    : records_(recordCapacity), eventCapacity_(eventCapacity), queueCapacity_(queueCapacity) {}

StateMachineNode::~StateMachineNode() {
  for (State* s = states_.head(); s;) {
    State* next = s->nextItem();
    delete s;
    s = next;
  }
  if (checker_) checker_->release();
}

std::uint32_t StateMachineNode::typeName() const { return datacompile::makeRttiDef(kRttiName); }

State* StateMachineNode::findState(const char* name) const {
  for (State* s = states_.head(); s; s = s->nextItem())
    if (sameName(s->name(), name)) return s;
  return nullptr;
}

State* StateMachineNode::addState(const char* name, Node* node) {
  return findState(name) ? nullptr : appendState(name, node);
}

State* StateMachineNode::appendState(const char* name, Node* node, const EventList::Entry* events,
                                     std::uint32_t eventCount) {
  auto* s = State::create(name, node, events, eventCount);
  states_.pushBack(s);
  // The first state added becomes both the current and the initial one; later additions change
  // neither.
  if (!current_) current_ = s;
  if (!initial_) initial_ = s;
  return s;
}

Transition* StateMachineNode::runningTransition() const { return running_; }

bool StateMachineNode::allows(const Transition& t) const {
  // The checker is asked only about transitions with a condition name; without a checker those
  // pass too.
  return !t.conditionName() || !checker_ || checker_->check(*this, t);
}

Transition* StateMachineNode::findTransition(const char* name) const {
  State* target = findState(name);
  if (!target || !current_) return nullptr;
  // Only transitions leaving the current state count, and an unarmed one is passed over even if
  // its target fits.
  for (Transition* t = current_->transitions().head(); t; t = t->nextItem())
    if (t->target() == target && t->armed()) return t;
  return nullptr;
}

bool StateMachineNode::canTransitionTo(const char* name) const {
  Transition* t = findTransition(name);
  return t && allows(*t);
}

bool StateMachineNode::transitionTo(const char* name) {
  Transition* t = findTransition(name);
  if (!t || !allows(*t)) return false;
  start(*t);
  return true;
}

bool StateMachineNode::setInitialState(const char* name) {
  State* s = findState(name);
  if (!s) return false;
  initial_ = s;
  return true;
}

bool StateMachineNode::setState(const char* name) {
  State* s = findState(name);
  if (!s) return false;
  current_ = s;
  // Null events arm just the transitions without an event name, so an event heard before the jump
  // cannot trigger one after it.
  s->armTransitions(nullptr, 0, 0);
  running_ = nullptr;
  records_.clear();
  if (s->node()) s->node()->reset();
  return true;
}

void StateMachineNode::setConditionChecker(TransitionConditionChecker* checker) {
  for (State* s = states_.head(); s; s = s->nextItem()) {
    for (Transition* t = s->transitions().head(); t; t = t->nextItem()) {
      if (!t->conditionName()) continue;
      // The old checker lets go of each transition before the new one takes it, so setting the
      // same checker again ends attached.
      if (checker_) checker_->detach(*this, *t);
      if (checker) checker->attach(*this, *t);
    }
  }
  // Taking the new reference first keeps the checker alive when old and new are the same object
  // and this machine holds the last reference.
  if (checker) checker->addRef();
  if (checker_) checker_->release();
  checker_ = checker;
}

void StateMachineNode::armAll() {
  for (State* s = states_.head(); s; s = s->nextItem()) s->armTransitions(nullptr, 0, 0);
}

void StateMachineNode::reset() {
  current_ = initial_;
  if (current_) current_->armTransitions(nullptr, 0, 0);
  running_ = nullptr;
  if (initial_ && initial_->node()) initial_->node()->reset();
  armAll();
}

// Leaves the current state through t. A fade, or a target without a node, needs the old pose, so
// it is stored; a plain switch to a state with a node drops all stored poses. If the state being
// left has no node, the records stay as they are, since they are what it was showing.
void StateMachineNode::start(Transition& t) {
  t.reset();
  Node* node = current_->node();
  Node* targetNode = t.target()->node();
  if (node && (t.isBlending() || !targetNode)) {
    OperationQueue frozen(queueCapacity_);
    FiredEvents dropped(eventCapacity_);
    // The stored weight is the progress of the fade being interrupted: 0.1 elapsed of 0.4 gives
    // 0.25. With no fade running it is 0.
    float weight = running_ ? running_->elapsed() / running_->mixTime() : 0.0f;
    // Run with no time step and a throwaway event list: the node only supplies its pose, and
    // events it raises reach nobody.
    node->evaluate(&frozen, dropped, 0);
    records_.push(weight, frozen);
  }
  if (node && targetNode && !t.isBlending()) records_.clear();
  current_ = t.target();
  current_->armTransitions(nullptr, 0, 0);
  running_ = t.isBlending() ? static_cast<MixTransition*>(&t) : nullptr;
}

void StateMachineNode::evaluate(OperationQueue* queue, FiredEvents& fired, float dt) {
  // Marks where this machine's events begin, as fired may already hold those of other nodes.
  std::uint32_t a = fired.count();
  if (running_ && running_->isBlending()) {
    running_->evaluate(records_, queue, fired, dt);
  } else {
    running_ = nullptr;
    current_->raiseStartEventsOnce(fired);
    current_->raiseWholeSpanEvents(fired);
    if (Node* node = current_->node()) {
      // A live node supplies the whole pose, so stored ones are no longer needed. A state without
      // a node replays them instead, or pushes an empty pose when there are none.
      records_.clear();
      node->evaluate(queue, fired, dt);
    } else if (records_.count() != 0) {
      if (queue) records_.replay(*queue);
    } else if (queue) {
      queue->pushEmpty();
    }
  }
  std::uint32_t b = fired.count();
  // Grows to the largest total seen, so the list built in start is sized for it: from 10, a count
  // of 12 raises it to 12.
  if (b > eventCapacity_) eventCapacity_ = b;
  // Only events in [a, b) arm the transitions; those fired earlier by other nodes do not count.
  current_->armTransitions(&fired, a, b);
  for (Transition* t = current_->transitions().head(); t; t = t->nextItem()) {
    if (!t->armed() || !t->isAuto() || !allows(*t)) continue;
    current_->raiseEndEvents(fired, 0);
    start(*t);
    // start has changed the current state, while t still walks the list of the old one, so the
    // loop must end here.
    return;
  }
}

void StateMachineNode::accept(NodeVisitor& visitor) { visitor.visitStateMachine(this); }

void StateMachineNode::visitChildren(NodeVisitor& visitor, std::uint32_t order) {
  // Visits the subtrees of all states, not only the one playing.
  for (State* s = states_.head(); s; s = s->nextItem()) visitChild(s->node(), visitor, order);
}

Node* StateMachineNode::clone(datacompile::CreateContext* given) {
  ContextScope scope(given);
  datacompile::CreateContext& c = scope.get();
  if (void* found = c.findInstance(this)) return static_cast<Node*>(found);
  auto* copy = new (MEM_NEW_IN(c.pool())) StateMachineNode(records_.capacity(), queueCapacity_, eventCapacity_);
  if (!copy) return nullptr;
  // Stored as Node, the type the lookup above casts back to. It must come before the states, whose
  // subtrees could refer to this machine.
  c.registerInstance(this, static_cast<Node*>(copy));
  // A state may already have been cloned as the target of an earlier transition; the lookup then
  // returns that copy.
  for (State* s = states_.head(); s; s = s->nextItem())
    if (State* cs = findOrCloneState(s, c)) copy->states_.pushBack(cs);
  // These pointers are translated once all states are cloned, so they lead into the copy and not
  // back to the original.
  copy->initial_ = static_cast<State*>(c.findInstance(initial_));
  copy->current_ = static_cast<State*>(c.findInstance(current_));
  copy->running_ = running_ ? static_cast<MixTransition*>(static_cast<Transition*>(c.findInstance(running_))) : nullptr;
  copy->owner_ = nullptr;
  if (checker_) {
    // The checker is shared between both machines, each holding its own reference.
    checker_->addRef();
    copy->checker_ = checker_;
  }
  // Stored poses are copied too, so a copy made in the middle of a fade has the same poses to
  // blend from.
  for (std::uint32_t i = 0; i < records_.count(); ++i)
    copy->records_.push(records_.record(i).weight, records_.record(i).operations);
  return copy;
}

void StateMachineNode::destroyInContext(datacompile::CreateContext* given) {
  ContextScope scope(given);
  datacompile::CreateContext& c = scope.get();
  c.registerInstance(this, static_cast<Node*>(this));
  for (State* s = states_.head(); s; s = s->nextItem()) s->destroyInContext(c);
  mem::deleteFromPool(static_cast<Node*>(this), c.pool(), mem::ownCodeAddress());
}

}  // namespace anim
