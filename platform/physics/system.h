#pragma once

#include <vector>

#include "platform/physics/action.h"
#include "platform/physics/phantom.h"
#include "platform/physics/rigid_body.h"

namespace platform::physics {

// The rigid bodies, phantoms and actions of one thing of the game (a prop,
// a vehicle), added to and removed from a world together.
class System : public Object {
 public:
  template <typename T>
  using List = std::vector<cstl::RefPtr<T>, Allocator<cstl::RefPtr<T>>>;

  static cstl::RefPtr<System> create();

  void addRigidBody(RigidBody* body);
  void addPhantom(Phantom* phantom);
  void addAction(Action* action);

  const List<RigidBody>& rigidBodies() const { return bodies_; }
  const List<Phantom>& phantoms() const { return phantoms_; }
  const List<Action>& actions() const { return actions_; }

 private:
  template <typename T, typename... Args>
  friend cstl::RefPtr<T> physics::create(Args&&...);
  System() = default;

  List<RigidBody> bodies_;
  List<Phantom> phantoms_;
  List<Action> actions_;
};

}  // namespace platform::physics
