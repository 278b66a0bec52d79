#pragma once

#include <vector>

#include "platform/physics/action.h"
#include "platform/physics/constraint.h"
#include "platform/physics/phantom.h"
#include "platform/physics/rigid_body.h"

namespace platform::physics {

// The rigid bodies, constraints, phantoms and actions of one thing of the
// game (a prop, a vehicle), added to and removed from a world together.
class System : public Object {
 public:
  template <typename T>
  using List = std::vector<cstl::RefPtr<T>, Allocator<cstl::RefPtr<T>>>;

  static cstl::RefPtr<System> create();
  // Bodies cloned over the same shapes with their properties, constraints
  // re-pointed to the cloned bodies, phantoms over the same shapes, and the
  // actions that can be made for the copy (Action::cloneFor).
  cstl::RefPtr<System> clone() const;

  void addRigidBody(RigidBody* body);
  void addConstraint(Constraint* constraint);
  void addPhantom(Phantom* phantom);
  void addAction(Action* action);

  const List<RigidBody>& rigidBodies() const { return bodies_; }
  const List<Constraint>& constraints() const { return constraints_; }
  const List<Phantom>& phantoms() const { return phantoms_; }
  const List<Action>& actions() const { return actions_; }

 private:
  template <typename T, typename... Args>
  friend cstl::RefPtr<T> physics::create(Args&&...);
  System() = default;

  List<RigidBody> bodies_;
  List<Constraint> constraints_;
  List<Phantom> phantoms_;
  List<Action> actions_;
};

}  // namespace platform::physics
