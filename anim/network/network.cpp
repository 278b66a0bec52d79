/*
 * Runs one animation graph and keeps its state machines in step. Evaluation has two stages: the
 * node tree appends operations to a queue shared by all networks, then those operations are
 * executed into the pose. The listed machines are the same nodes that hang in the tree, so cloning
 * and destruction go through a context that remembers which objects were already handled. State
 * changes by name are passed to every listed machine.
 */
#include "anim/network/network.h"

#include <cassert>
#include <thread>
#include <vector>

#include "anim/event/listener_registry.h"
#include "anim/network/condition_checker.h"
#include "anim/network/state_machine_node.h"
#include "anim/node/animation_node.h"
#include "anim/node/node.h"
#include "anim/node/parameters.h"
#include "anim/pose/execute.h"
#include "anim/pose/operation_queue.h"
#include "core/mem/allocation.h"

namespace anim {

namespace {

// One queue for every network: made on first use, freed at exit. Being
// shared, it allows no nested evaluation and none off the evaluating thread.
OperationQueue& sharedQueue() {
  static OperationQueue queue(Network::kSharedQueueCapacity);
  return queue;
}

// A plain flag is enough because evaluation stays on one thread.
bool gEvaluating = false;

[[maybe_unused]] bool onEvaluatingThread() {
  // The first call fixes the thread: whichever one evaluates first is the one later calls are
  // compared with. In builds without asserts nothing calls this function.
  static const std::thread::id first = std::this_thread::get_id();
  return std::this_thread::get_id() == first;
}

}  // namespace

Network::Network(Node* root, GlobalParameterHolder* parameters) : root_(root), parameters_(parameters) {
  if (root_) root_->reset();
}

Network::~Network() {
  releaseListenerRegistry();
  delete root_;
  root_ = nullptr;
  delete parameters_;
  parameters_ = nullptr;
}

void Network::evaluate(Pose& out, FiredEvents& fired, void* scratch, std::size_t scratchSize) {
  assert(!gEvaluating && "evaluations share one queue and must not nest");
  assert(onEvaluatingThread() && "networks are evaluated on one thread");
  gEvaluating = true;
  OperationQueue& queue = sharedQueue();
  // The queue outlives each evaluation, so the operations of the previous network must go first.
  queue.clear();
  // The root gets all the time gathered since the last evaluation. At speed 2, two advances of
  // 0.016 hand it 0.064, and the sum then starts again from 0.
  root_->evaluate(&queue, fired, time_);
  time_ = 0;
  executeOperations(out, queue, scratch, scratchSize);
  gEvaluating = false;
}

void Network::reset() { root_->reset(); }

void Network::setState(const char* name) {
  // A machine that has no state of this name stays as it was, and its false result is dropped.
  for (StateMachineNode* m = stateMachines_.head(); m; m = m->nextItem()) m->setState(name);
}

bool Network::transitionTo(const char* name) {
  // Without this test an empty list would pass the loop below and report success.
  if (stateMachines_.empty()) return false;
  for (StateMachineNode* m = stateMachines_.head(); m; m = m->nextItem())
    if (!m->canTransitionTo(name)) return false;
  // Machines move only after every one of them has agreed, so a refusal by the last leaves the
  // first untouched.
  for (StateMachineNode* m = stateMachines_.head(); m; m = m->nextItem()) m->transitionTo(name);
  return true;
}

bool Network::lists(const StateMachineNode* machine) const {
  for (StateMachineNode* m = stateMachines_.head(); m; m = m->nextItem())
    if (m == machine) return true;
  return false;
}

void Network::append(StateMachineNode* machine) {
  machine->setOwner(this);
  stateMachines_.pushBack(machine);
}

bool Network::addStateMachine(StateMachineNode* machine) {
  // Removal does not clear the owner, so a machine taken out of a network is refused here until
  // its owner is set to null.
  if (!machine || lists(machine) || machine->owner()) return false;
  append(machine);
  return true;
}

void Network::removeStateMachine(StateMachineNode* machine) {
  if (lists(machine)) stateMachines_.remove(machine);
}

void Network::setConditionChecker(TransitionConditionChecker* checker) {
  for (StateMachineNode* m = stateMachines_.head(); m; m = m->nextItem()) m->setConditionChecker(checker);
}

void Network::swap(Network& other) {
  if (&other == this) return;
  std::vector<StateMachineNode*> mine, theirs;
  // Both lists are emptied before either is refilled, because a machine's link fits only one list
  // at a time. Refilling through append also corrects each machine's owner and keeps the order.
  while (StateMachineNode* m = stateMachines_.head()) {
    stateMachines_.remove(m);
    mine.push_back(m);
  }
  while (StateMachineNode* m = other.stateMachines_.head()) {
    other.stateMachines_.remove(m);
    theirs.push_back(m);
  }
  for (StateMachineNode* m : theirs) append(m);
  for (StateMachineNode* m : mine) other.append(m);
  std::swap(root_, other.root_);
  std::swap(time_, other.time_);
  std::swap(parameters_, other.parameters_);
  std::swap(listeners_, other.listeners_);
}

void Network::addListener(EventListener* listener, const char* name) {
  if (!listeners_) listeners_ = new ListenerRegistry;
  listeners_->addListener(listener, name);
}

void Network::removeListener(EventListener* listener, const char* name) {
  if (listeners_) listeners_->removeListener(listener, name);
}

void Network::dispatchEvents(const FiredEvents& fired) {
  if (listeners_) listeners_->dispatch(fired);
}

void Network::releaseListenerRegistry() {
  delete listeners_;
  // Nulling the pointer makes a second release harmless and lets addListener build a new registry
  // later.
  listeners_ = nullptr;
}

Network* Network::clone(datacompile::CreateContext* given) {
  ContextScope scope(given);
  datacompile::CreateContext& c = scope.get();
  if (void* found = c.findInstance(this)) return static_cast<Network*>(found);
  auto* copy = new (MEM_NEW_IN(c.pool())) Network(nullptr, nullptr);
  if (!copy) return nullptr;
  // Registered before anything below is cloned, so a path leading back to this network finds the
  // copy. The copy starts with no listeners.
  c.registerInstance(this, copy);
  copy->time_ = time_;
  copy->speed_ = speed_;
  // The machines are cloned ahead of the tree. When the root is cloned below, the context supplies
  // these same copies, so the copy's list and its tree refer to the same nodes.
  for (StateMachineNode* m = stateMachines_.head(); m; m = m->nextItem()) {
    auto* cm = static_cast<StateMachineNode*>(findOrClone(static_cast<Node*>(m), c));
    if (cm && !copy->lists(cm)) copy->append(cm);
  }
  if (parameters_) {
    // A holder already cloned in this context is reused, so networks that shared one still share
    // its copy.
    if (void* found = c.findInstance(parameters_)) {
      copy->parameters_ = static_cast<GlobalParameterHolder*>(found);
    } else {
      copy->parameters_ = new GlobalParameterHolder(cloneHolder(parameters_->floats(), c),
                                                    cloneHolder(parameters_->strings(), c),
                                                    cloneHolder(parameters_->unsignedInts(), c));
      c.registerInstance(parameters_, copy->parameters_);
    }
  }
  copy->root_ = findOrClone(root_, c);
  return copy;
}

void Network::destroyInContext(datacompile::CreateContext* given) {
  ContextScope scope(given);
  datacompile::CreateContext& c = scope.get();
  c.registerInstance(this, this);
  while (StateMachineNode* m = stateMachines_.head()) {
    // Each machine is unlinked while it still exists; the walk from the root afterwards skips
    // those already met.
    stateMachines_.remove(m);
    Node* node = m;
    destroyUnlessMet(node, c);
  }
  destroyUnlessMet(root_, c);
  if (parameters_ && !c.findInstance(parameters_)) delete parameters_;
  parameters_ = nullptr;
  releaseListenerRegistry();
  mem::deleteFromPool(this, c.pool(), mem::ownCodeAddress());
}

}  // namespace anim
