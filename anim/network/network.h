#pragma once

#include <cstdint>

#include "core/cstl/exclusive_bidirectional_list.h"
#include "datacompile/cstl/compiled_cstl.h"
#include "datacompile/image/create_context.h"
#include "datacompile/type/describe.h"

namespace anim {

class EventListener;
class FiredEvents;
class GlobalParameterHolder;
class ListenerRegistry;
class Node;
class OperationQueue;
class Pose;
class StateMachineNode;
class TransitionConditionChecker;

// One running instance of an animation graph: owns the tree and its
// parameters, gathers the time since its last evaluation, and switches all
// its listed state machines by state name.
class Network {
 public:
  static constexpr const char* kRttiName = "anim::Network";
  template <typename F>
  static void fields(F& f) {
    f(&Network::root_, &Network::time_, &Network::speed_, &Network::stateMachines_, &Network::parameters_,
      datacompile::runtime(&Network::listeners_));
  }
  // What running a loaded network added: its listener registry.
  static void undo(Network* network) { network->releaseListenerRegistry(); }
  // The queue every evaluation shares.
  static constexpr std::uint32_t kSharedQueueCapacity = 2048;

  // Takes both; resets the root.
  Network(Node* root, GlobalParameterHolder* parameters);
  // The listener registry, the tree (and with it the listed machines), the parameters.
  ~Network();
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;

  void advance(float dt) { time_ = speed_ * dt + time_; }
  // Runs the tree for the gathered time into out; the nodes append the
  // events they pass to fired. Needs a root. Evaluations never nest.
  void evaluate(Pose& out, FiredEvents& fired, void* scratch, std::size_t scratchSize);
  void reset();

  void setState(const char* name);
  // All listed machines or none: false when one cannot.
  bool transitionTo(const char* name);
  // False when the machine is listed here or already has an owner.
  bool addStateMachine(StateMachineNode* machine);
  // The machine keeps this network as its owner.
  void removeStateMachine(StateMachineNode* machine);
  void setConditionChecker(TransitionConditionChecker* checker);
  void swap(Network& other);

  void addListener(EventListener* listener, const char* name);
  void removeListener(EventListener* listener, const char* name);
  void dispatchEvents(const FiredEvents& fired);
  void releaseListenerRegistry();

  // A copy of the network for the running system (see Node::clone).
  Network* clone(datacompile::CreateContext* context);
  void destroyInContext(datacompile::CreateContext* context);

  Node* root() const { return root_; }
  float time() const { return time_; }
  float speed() const { return speed_; }
  void setSpeed(float speed) { speed_ = speed; }
  GlobalParameterHolder* parameters() const { return parameters_; }
  const cstl::ExclusiveBidirectionalList<StateMachineNode>& stateMachines() const { return stateMachines_; }
  const ListenerRegistry* listenerRegistry() const { return listeners_; }

 private:
  bool lists(const StateMachineNode* machine) const;
  void append(StateMachineNode* machine);

  Node* root_ = nullptr;
  float time_ = 0;
  float speed_ = 1.0f;
  cstl::ExclusiveBidirectionalList<StateMachineNode> stateMachines_;
  GlobalParameterHolder* parameters_ = nullptr;
  ListenerRegistry* listeners_ = nullptr;
};

}  // namespace anim
