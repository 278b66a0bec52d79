/*
 * Holds a group of bodies, constraints, phantoms and actions by counted reference and clones the
 * group as a whole. Cloning takes the bodies first, since constraints are then re-pointed to the
 * copied bodies, and the actions last, since they are remade against the filled copy. The adders
 * pass over null.
 */
#include "platform/physics/system.h"

#include <algorithm>

namespace platform::physics {

cstl::RefPtr<System> System::create() { return physics::create<System>(); }

cstl::RefPtr<System> System::clone() const {
  cstl::RefPtr<System> copy = create();
  if (!copy) return {};
  for (const auto& body : bodies_) copy->addRigidBody(body->clone().get());
  // A constraint's bodies outside this system stay the ones it had.
  auto counterpart = [&](RigidBody* body) -> RigidBody* {
    // Bodies are matched by position: body i here stands for body i of the copy, which relies on
    // both lists having the same order.
    auto at = std::find_if(bodies_.begin(), bodies_.end(), [&](const auto& b) { return b.get() == body; });
    return at == bodies_.end() ? body : copy->bodies_[static_cast<std::size_t>(at - bodies_.begin())].get();
  };
  for (const auto& constraint : constraints_)
    copy->addConstraint(constraint->cloneFor(counterpart(constraint->bodyA()), counterpart(constraint->bodyB())).get());
  for (const auto& phantom : phantoms_)
    copy->addPhantom(Phantom::create(phantom->shape(), phantom->transform(), phantom->filterWord()).get());
  // An action that gives null for the copy is left out of it.
  for (const auto& action : actions_)
    if (cstl::RefPtr<Action> made = action->cloneFor(*this, *copy)) copy->addAction(made.get());
  return copy;
}

void System::addRigidBody(RigidBody* body) {
  if (body) bodies_.emplace_back(body);
}
void System::addConstraint(Constraint* constraint) {
  if (constraint) constraints_.emplace_back(constraint);
}
void System::addPhantom(Phantom* phantom) {
  if (phantom) phantoms_.emplace_back(phantom);
}
void System::addAction(Action* action) {
  if (action) actions_.emplace_back(action);
}

}  // namespace platform::physics
